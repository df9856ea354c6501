/*
 * Keeps per-state titles, title colours, pictures and background pictures in maps keyed by exact
 * ControlState bits; lookup() falls back to the Normal entry. Every setter, state change and
 * geometry change ends in updateContent(), which copies the current state's values into the title
 * label and image view and then lays them out. Setters that can change the shown title, picture,
 * font or content insets invalidate the intrinsic size only when it may differ. draw() paints just
 * the background picture or the info glyph.
 */
#include "platform/ui/Button.h"

#include "platform/ui/ContentAlignment.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Painter.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

const Color kSystemTint = Color::hex(0x007AFF);
constexpr double kInfoGlyphSize = 22;

}  // namespace

std::shared_ptr<Button> Button::create(ButtonType type, Rect frame) { return View::make<Button>(type, frame); }

void Button::setup() {
    Control::setup();
    imageView_ = ImageView::create();
    imageView_->setContentMode(ContentMode::ScaleToFill);
    titleLabel_ = Label::create();
    titleLabel_->setFont(Font::system(15));
    titleLabel_->setLineBreakMode(LineBreakMode::TruncateMiddle);
    titleLabel_->setBackgroundColor(Color::clear());
    addSubview(imageView_);
    addSubview(titleLabel_);
    updateContent();
}

template <class T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& values, unsigned state) {
    // Only an exact match of the state bits counts. For example, Selected|Highlighted with only a
    // Selected entry falls back to Normal, not to Selected.
    if (auto it = values.find(state); it != values.end()) return it->second;
    if (auto it = values.find(ControlStateNormal); it != values.end()) return it->second;
    return std::nullopt;
}

void Button::setTitle(const std::optional<std::string>& title, unsigned state) {
    // Only a change to the title shown now invalidates the intrinsic size; setting another state's
    // title just refreshes the subviews.
    const auto before = currentTitle();
    if (title)
        titles_[state] = *title;
    else
        titles_.erase(state);
    updateContent();
    if (currentTitle() != before) invalidateIntrinsicContentSize();
}

void Button::setTitleColor(const std::optional<Color>& color, unsigned state) {
    if (color)
        titleColors_[state] = *color;
    else
        titleColors_.erase(state);
    // Colour does not affect the size, so nothing is invalidated.
    updateContent();
}

void Button::setImage(const std::shared_ptr<Image>& image, unsigned state) {
    const auto before = currentImage();
    if (image)
        images_[state] = image;
    else
        images_.erase(state);
    updateContent();
    if (currentImage() != before) invalidateIntrinsicContentSize();
}

void Button::setBackgroundImage(const std::shared_ptr<Image>& image, unsigned state) {
    if (image)
        backgroundImages_[state] = image;
    else
        backgroundImages_.erase(state);
    updateContent();
}

std::optional<std::string> Button::titleForState(unsigned state) const { return lookup(titles_, state); }

Color Button::titleColorForState(unsigned state) const {
    if (auto color = lookup(titleColors_, state)) {
        // A System button in a highlighted state with no colour of its own shows the fallback
        // colour at a fifth of its alpha, so alpha 1 shows as 0.2. A colour set for that exact
        // state is used as is.
        if (type_ == ButtonType::System && (state & ControlStateHighlighted) && !titleColors_.count(state))
            return color->withAlpha(color->a * 0.2);
        return *color;
    }
    // With no colour set at all, Custom buttons are white. Other types check Disabled before
    // Highlighted, so Disabled|Highlighted gets Color::white(0.56).
    if (type_ == ButtonType::Custom) return Color::white();
    if (state & ControlStateDisabled) return Color::white(0.56);
    if (state & ControlStateHighlighted) return kSystemTint.withAlpha(0.2);
    return kSystemTint;
}

std::shared_ptr<Image> Button::imageForState(unsigned state) const { return lookup(images_, state).value_or(nullptr); }

std::shared_ptr<Image> Button::backgroundImageForState(unsigned state) const {
    return lookup(backgroundImages_, state).value_or(nullptr);
}

const Font& Button::font() const { return titleLabel_->font(); }

void Button::setFont(const Font& font) {
    const bool changed = titleLabel_->font() != font;
    titleLabel_->setFont(font);
    updateContent();
    if (changed) invalidateIntrinsicContentSize();
}

void Button::setContentEdgeInsets(const EdgeInsets& insets) {
    const bool changed = contentInsets_ != insets;
    contentInsets_ = insets;
    updateContent();
    if (changed) invalidateIntrinsicContentSize();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets) {
    // Title and image insets only move their subview, so unlike content insets they leave the
    // intrinsic size alone.
    titleInsets_ = insets;
    updateContent();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets) {
    imageInsets_ = insets;
    updateContent();
}

void Button::setAdjustsImageWhenHighlighted(bool on) {
    adjustsImageWhenHighlighted_ = on;
    updateContent();
}

std::shared_ptr<Label> Button::titleLabel() {
    updateContent();  // the label's font may have been changed through it
    return titleLabel_;
}

std::shared_ptr<ImageView> Button::imageView() {
    updateContent();
    return imageView_;
}

void Button::setFrame(const Rect& frame) {
    Control::setFrame(frame);
    // Skips layout while setup() has not yet created the subviews.
    if (titleLabel_) updateContent();
}

void Button::setBounds(const Rect& bounds) {
    Control::setBounds(bounds);
    if (titleLabel_) updateContent();
}

void Button::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    if (titleLabel_) updateContent();
}

void Button::setSelected(bool selected) {
    Control::setSelected(selected);
    if (titleLabel_) updateContent();
}

void Button::setHighlighted(bool highlighted) {
    Control::setHighlighted(highlighted);
    if (titleLabel_) updateContent();
}

void Button::setContentHorizontalAlignment(ContentHorizontalAlignment a) {
    Control::setContentHorizontalAlignment(a);
    if (titleLabel_) updateContent();
}

void Button::setContentVerticalAlignment(ContentVerticalAlignment a) {
    Control::setContentVerticalAlignment(a);
    if (titleLabel_) updateContent();
}

void Button::layoutSubviews() {
    Control::layoutSubviews();
    updateContent();
}

Size Button::titleSize() const {
    // An empty title takes no room, so a picture-only button is sized and placed by its picture
    // alone.
    if (titleLabel_->text().empty()) return Size{0, 0};
    return titleLabel_->sizeThatFits(Size{0, 0});
}

Size Button::imageSize() const {
    const auto& image = imageView_->image();
    return image ? image->size() : Size{0, 0};
}

Rect Button::contentRectForBounds(const Rect& bounds) const { return insetRect(bounds, contentInsets_); }

Rect Button::imageRectForContentRect(const Rect& content) const {
    const Size image = imageSize();
    // The picture keeps its own width, cut to the content width, and the title gets what is left.
    // For example, content 100 wide, a picture 120 wide and a title 50 wide give a picture 100
    // wide and a title 0 wide.
    const double w = std::min(image.width, std::max(0.0, content.width()));
    const double h = contentVerticalAlignment() == ContentVerticalAlignment::Fill
                         ? std::max(0.0, content.height())
                         : std::min(image.height, std::max(0.0, content.height()));
    const double titleW = std::min(titleSize().width, std::max(0.0, content.width() - w));
    const Rect area = insetRect(content, imageInsets_);
    // Picture and title are aligned as one group of width w + titleW inside the area shrunk by the
    // image insets. The picture sits at the group's left edge.
    return Rect::make(alignedX(area, w + titleW, contentHorizontalAlignment()),
                      alignedY(area, h, contentVerticalAlignment()), w, h);
}

Rect Button::titleRectForContentRect(const Rect& content) const {
    const Size image = imageSize();
    const Size title = titleSize();
    const double imageW = std::min(image.width, std::max(0.0, content.width()));
    const double w = std::min(title.width, std::max(0.0, content.width() - imageW));
    const double h = contentVerticalAlignment() == ContentVerticalAlignment::Fill
                         ? std::max(0.0, content.height())
                         : std::min(title.height, std::max(0.0, content.height()));
    const Rect area = insetRect(content, titleInsets_);
    // The same group is aligned inside the area shrunk by the title insets, and the title starts
    // imageW after the group's left edge. This way each set of insets moves only its own subview.
    return Rect::make(alignedX(area, imageW + w, contentHorizontalAlignment()) + imageW,
                      alignedY(area, h, contentVerticalAlignment()), w, h);
}

void Button::updateContent() {
    const unsigned s = state();
    // Text and picture go in before the frames, because titleSize() and imageSize() read them back
    // from the subviews.
    titleLabel_->setText(currentTitle().value_or(""));
    titleLabel_->setTextColor(titleColorForState(s));
    imageView_->setImage(currentImage());
    // Dimmed only while highlighted, and only when neither the exact current state nor Highlighted
    // has its own picture. For example, Highlighted|Selected with only a Normal picture is dimmed.
    imageView_->setDimmed(adjustsImageWhenHighlighted_ && isHighlighted() && !images_.count(s) &&
                          !images_.count(ControlStateHighlighted));
    const Rect content = contentRectForBounds(bounds());
    imageView_->setFrame(imageRectForContentRect(content));
    titleLabel_->setFrame(titleRectForContentRect(content));
}

Size Button::sizeThatFits(Size) const {
    // The proposed size is ignored.
    if (type_ == ButtonType::InfoLight) return Size{kInfoGlyphSize, kInfoGlyphSize};
    const Size image = imageSize();
    const Size title = titleSize();
    // For example, a 20 x 20 picture, a 50 x 18 title and insets of 5 on each side give 80 x 30;
    // title and image insets are not counted.
    return Size{image.width + title.width + contentInsets_.left + contentInsets_.right,
                std::max(image.height, title.height) + contentInsets_.top + contentInsets_.bottom};
}

std::optional<Size> Button::intrinsicContentSize() const { return sizeThatFits(Size{0, 0}); }

void Button::draw(Painter& painter, const Rect& bounds) const {
    if (type_ == ButtonType::InfoLight) {
        // A ring with a dotted "i", 22 points across whatever the frame.
        const Color tint = isHighlighted() ? kSystemTint.withAlpha(0.2) : kSystemTint;
        const Point c{bounds.x() + bounds.width() / 2, bounds.y() + bounds.height() / 2};
        // A radius of 10.5 with a 1-point line keeps the ring's outer edge at 22 points across.
        painter.strokeCircle(c, kInfoGlyphSize / 2 - 0.5, tint, 1);
        painter.fillCircle(Point{c.x, c.y - 5}, 1.25, tint);
        painter.drawLine(Point{c.x, c.y - 2}, Point{c.x, c.y + 6}, tint, 2);
        return;
    }
    const auto background = currentBackgroundImage();
    // Without a background picture nothing is drawn here.
    if (!background) return;
    painter.drawImage(*background, bounds);
    const unsigned s = state();
    // Follows the same rule as the picture's dimming: a black overlay at alpha 0.3 drawn through
    // the background's mask.
    if (adjustsImageWhenHighlighted_ && isHighlighted() && !backgroundImages_.count(s) &&
        !backgroundImages_.count(ControlStateHighlighted))
        painter.fillImageMask(*background, bounds, Color::black().withAlpha(0.3));
}

}  // namespace ui
