/*
 * A HUD view that covers its superview and draws a rounded box around a stacked indicator, label
 * and details text. Static helpers create HUDs, find them among a view's subviews and hide them.
 * Setters store a value, push it into the labels and ask for layout. computeLayout derives every
 * frame from the stored text, fonts, margin, offsets and minimum size. show and hide fade alpha,
 * and a generation counter stops a stale fade-out from finishing a later state; done() then
 * optionally detaches the HUD and runs the completion block.
 */
#include "platform/ui/ProgressHUD.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextMeasure.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// Colour of the whole-area dimming drawn behind the box when dimBackground is on.
const Color kDimColor = Color::white(0, 0.5);
}

// --- making and finding ---

std::shared_ptr<ProgressHUD> ProgressHUD::create(const std::shared_ptr<View>& view) {
    // A null view gives an empty frame; didMoveToSuperview and layoutSubviews resize it once it
    // has a parent.
    return View::make<ProgressHUD>(view ? view->bounds() : Rect{});
}

std::shared_ptr<ProgressHUD> ProgressHUD::create(Rect frame) { return View::make<ProgressHUD>(frame); }

std::shared_ptr<ProgressHUD> ProgressHUD::showHUDAddedTo(const std::shared_ptr<View>& view, bool animated) {
    auto hud = create(view);
    hud->setRemoveFromSuperViewOnHide(true);
    // With a null view the HUD is still shown, just not attached anywhere.
    if (view) view->addSubview(hud);
    hud->show(animated);
    return hud;
}

std::shared_ptr<ProgressHUD> ProgressHUD::HUDForView(const std::shared_ptr<View>& view) {
    if (!view) return nullptr;
    const auto& subs = view->subviews();
    // Walks from the end, so the most recently added HUD, the topmost, is returned.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        if (auto hud = std::dynamic_pointer_cast<ProgressHUD>(*it)) return hud;
    return nullptr;
}

bool ProgressHUD::hideHUDForView(const std::shared_ptr<View>& view, bool animated) {
    auto hud = HUDForView(view);
    if (!hud) return false;
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(animated);
    return true;
}

int ProgressHUD::hideAllHUDsForView(const std::shared_ptr<View>& view, bool animated) {
    if (!view) return 0;
    // HUDs are collected first because a non-animated hide removes each one from the subviews at
    // once, which would disturb the loop.
    std::vector<std::shared_ptr<ProgressHUD>> huds;
    for (const auto& sub : view->subviews())
        if (auto hud = std::dynamic_pointer_cast<ProgressHUD>(sub)) huds.push_back(hud);
    for (auto& hud : huds) {
        hud->setRemoveFromSuperViewOnHide(true);
        hud->hide(animated);
    }
    return static_cast<int>(huds.size());
}

// --- set-up ---

void ProgressHUD::setup() {
    View::setup();
    setBackgroundColor(Color::clear());
    setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin |
                        AutoresizingFlexibleTopMargin | AutoresizingFlexibleBottomMargin |
                        AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Starts fully transparent; only show() makes it visible.
    setAlpha(0);

    label_ = Label::create();
    label_->setFont(labelFont_);
    label_->setTextColor(labelColor_);
    label_->setTextAlignment(TextAlignment::Center);
    label_->setNumberOfLines(1);
    addSubview(label_);

    detailsLabel_ = Label::create();
    detailsLabel_->setFont(detailsFont_);
    detailsLabel_->setTextColor(detailsColor_);
    detailsLabel_->setTextAlignment(TextAlignment::Center);
    // The details label takes any number of lines, wrapped at words, while the main label stays on
    // one line.
    detailsLabel_->setNumberOfLines(0);
    detailsLabel_->setLineBreakMode(LineBreakMode::WordWrap);
    addSubview(detailsLabel_);

    // In the default Indeterminate mode this creates the spinner and adds it as a subview.
    updateIndicator();
}

void ProgressHUD::didMoveToSuperview() {
    View::didMoveToSuperview();
    if (auto parent = superview()) setFrame(parent->bounds());
}

// --- content and look ---

void ProgressHUD::setMode(ProgressHUDMode mode) {
    mode_ = mode;
    updateIndicator();
}

void ProgressHUD::setLabelText(const std::string& text) {
    labelText_ = text;
    // The text is also stored so computeLayout can measure it without asking the label.
    label_->setText(text);
    setNeedsLayout();
}

void ProgressHUD::setDetailsLabelText(const std::string& text) {
    detailsText_ = text;
    detailsLabel_->setText(text);
    setNeedsLayout();
}

void ProgressHUD::setCustomView(std::shared_ptr<View> view) {
    customView_ = std::move(view);
    updateIndicator();
}

void ProgressHUD::setLabelFont(const Font& font) {
    labelFont_ = font;
    label_->setFont(font);
    setNeedsLayout();
}

void ProgressHUD::setDetailsLabelFont(const Font& font) {
    detailsFont_ = font;
    detailsLabel_->setFont(font);
    setNeedsLayout();
}

void ProgressHUD::setLabelColor(const Color& color) {
    labelColor_ = color;
    // A colour change alters no size, so no layout is requested.
    label_->setTextColor(color);
}

void ProgressHUD::setDetailsLabelColor(const Color& color) {
    detailsColor_ = color;
    detailsLabel_->setTextColor(color);
}

void ProgressHUD::setMargin(double margin) {
    margin_ = margin;
    setNeedsLayout();
}

void ProgressHUD::setXOffset(double offset) {
    xOffset_ = offset;
    setNeedsLayout();
}

void ProgressHUD::setYOffset(double offset) {
    yOffset_ = offset;
    setNeedsLayout();
}

void ProgressHUD::setMinSize(Size size) {
    minSize_ = size;
    setNeedsLayout();
}

void ProgressHUD::setSquare(bool square) {
    square_ = square;
    setNeedsLayout();
}

std::shared_ptr<View> ProgressHUD::indicatorView() const {
    switch (mode_) {
        case ProgressHUDMode::Indeterminate: return spinner_;
        // Text mode has no indicator; in CustomView mode the custom view may itself be null.
        case ProgressHUDMode::Text: return nullptr;
        case ProgressHUDMode::CustomView: return customView_;
    }
    return nullptr;
}

void ProgressHUD::updateIndicator() {
    // The spinner is made once, on first need, and kept across mode switches.
    if (mode_ == ProgressHUDMode::Indeterminate && !spinner_) {
        spinner_ = ActivityIndicator::create(ActivityIndicatorStyle::WhiteLarge);
        spinner_->startAnimating();
    }
    auto wanted = indicatorView();
    if (wanted != shownIndicator_) {
        // The old indicator is removed only while it is still this HUD's child, so a custom view
        // moved elsewhere is left alone.
        if (shownIndicator_ && shownIndicator_->superview().get() == this) shownIndicator_->removeFromSuperview();
        shownIndicator_ = wanted;
        if (shownIndicator_) addSubview(shownIndicator_);
    }
    setNeedsLayout();
}

std::shared_ptr<ActivityIndicator> ProgressHUD::activityIndicator() const {
    return mode_ == ProgressHUDMode::Indeterminate ? spinner_ : nullptr;
}

// --- layout ---

ProgressHUD::Layout ProgressHUD::computeLayout() const {
    const Rect b = bounds();
    // Content may use the bounds less a margin inside and outside the box on each side: 320 points
    // wide with margin 20 leaves 240.
    const double maxWidth = std::max(0.0, b.width() - 4 * margin_);
    Size total;

    Size indicator;
    if (auto view = indicatorView()) indicator = view->bounds().size;
    indicator.width = std::min(indicator.width, maxWidth);
    total.width = std::max(total.width, indicator.width);
    total.height += indicator.height;

    // Empty text measures as zero, so no padding is added for it below.
    Size label = labelText_.empty() ? Size{} : TextMeasure::sizeOfText(labelText_, labelFont_);
    label.width = std::min(label.width, maxWidth);
    total.width = std::max(total.width, label.width);
    total.height += label.height;
    if (label.height > 0 && indicator.height > 0) total.height += kPadding;

    // Details may only take the height left after the items above, one padding and four margins;
    // longer text is cut to that height.
    const double remainingHeight = std::max(0.0, b.height() - total.height - kPadding - 4 * margin_);
    // Details are measured wrapped to maxWidth; with no usable width they are skipped.
    Size details = detailsText_.empty() || maxWidth <= 0
                       ? Size{}
                       : TextMeasure::sizeOfText(detailsText_, detailsFont_, maxWidth, 0, LineBreakMode::WordWrap);
    details.width = std::min(details.width, maxWidth);
    details.height = std::min(details.height, remainingHeight);
    total.width = std::max(total.width, details.width);
    total.height += details.height;
    if (details.height > 0 && (indicator.height > 0 || label.height > 0)) total.height += kPadding;

    total.width += 2 * margin_;
    total.height += 2 * margin_;

    Layout out;
    // Content starts one margin below the box top: a height of 480 and a total of 120 give 180 +
    // 20 = 200 before yOffset.
    double y = std::round((b.height() - total.height) / 2) + margin_ + yOffset_;
    const double x = xOffset_;
    out.indicator = Rect::make(b.x() + std::round((b.width() - indicator.width) / 2) + x, b.y() + y, indicator.width,
                               indicator.height);
    y += indicator.height;
    if (label.height > 0 && indicator.height > 0) y += kPadding;
    out.label = Rect::make(b.x() + std::round((b.width() - label.width) / 2) + x, b.y() + y, label.width, label.height);
    y += label.height;
    if (details.height > 0 && (indicator.height > 0 || label.height > 0)) y += kPadding;
    out.details =
        Rect::make(b.x() + std::round((b.width() - details.width) / 2) + x, b.y() + y, details.width, details.height);

    // Each side grows to the larger one only where it still fits within the bounds less two
    // margins, so a square may fall back to a rectangle.
    if (square_) {
        const double side = std::max(total.width, total.height);
        if (side <= b.width() - 2 * margin_) total.width = side;
        if (side <= b.height() - 2 * margin_) total.height = side;
    }
    // The minimum size is applied after squaring and can undo it; the content stays centred
    // because both it and the box are centred.
    total.width = std::max(total.width, minSize_.width);
    total.height = std::max(total.height, minSize_.height);
    out.bezel = Rect::make(b.x() + std::round((b.width() - total.width) / 2) + xOffset_,
                           b.y() + std::round((b.height() - total.height) / 2) + yOffset_, total.width, total.height);
    return out;
}

// Runs the whole layout again on each call.
Rect ProgressHUD::bezelRect() const { return computeLayout().bezel; }

void ProgressHUD::layoutSubviews() {
    if (auto parent = superview()) {
        const Rect host = parent->bounds();
        // Keeps the HUD covering its parent, setting the frame only when it differs.
        if (frame() != host) setFrame(host);
    }
    const Layout l = computeLayout();
    if (auto indicator = indicatorView()) indicator->setFrame(l.indicator);
    label_->setFrame(l.label);
    detailsLabel_->setFrame(l.details);
}

void ProgressHUD::draw(Painter& painter, const Rect& bounds) const {
    if (dimBackground_) painter.fillRect(bounds, kDimColor);
    painter.fillRoundedRect(bezelRect(), boxCornerRadius_, color_);
}

// --- showing and hiding ---

void ProgressHUD::show(bool animated) {
    showing_ = true;
    // Bumping the generation makes the completion of any earlier animated hide skip done().
    ++hideGeneration_;
    setNeedsLayout();
    if (animated)
        Animation::animate(kAnimationDuration, 0, [this]() { setAlpha(1); });
    else
        setAlpha(1);
}

void ProgressHUD::hide(bool animated) {
    showing_ = false;
    // Each hide takes a new generation; only the latest fade-out may finish.
    const unsigned generation = ++hideGeneration_;
    if (!animated) {
        setAlpha(0);
        done();
        return;
    }
    // The completion holds a strong reference, so the HUD stays alive until the fade ends.
    auto self = std::static_pointer_cast<ProgressHUD>(shared_from_this());
    Animation::animate(kAnimationDuration, 0, [this]() { setAlpha(0); }, [self, generation](bool) {
        // A show() or another hide() in the meantime changed the generation, so this fade-out no
        // longer counts.
        if (self->hideGeneration_ == generation) self->done();
    });
}

void ProgressHUD::hide(bool animated, double delay) {
    auto self = std::static_pointer_cast<ProgressHUD>(shared_from_this());
    // The delayed call keeps the HUD alive; a show() in the meantime does not cancel it.
    fnd::RunLoop::main().performAfter(delay, [self, animated]() { self->hide(animated); });
}

void ProgressHUD::done() {
    // Keeps the HUD alive while removeFromSuperview may drop the parent's reference.
    auto keep = shared_from_this();
    setAlpha(0);
    if (removeOnHide_) removeFromSuperview();
    // A copy of the block is run, so the block may replace or clear the completion.
    if (auto block = completion_) block();
}

}  // namespace ui
