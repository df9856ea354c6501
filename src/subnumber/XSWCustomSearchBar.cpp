/*
 * A search bar for list screens. build creates a rounded background, a text field and a cancel
 * button parked off screen; customInit then styles them and makes the grey cover. The field's
 * delegate callbacks drive the bar: beginning to edit narrows the field, slides cancel in and puts
 * the cover into the bar's superview; text changes show or hide the cover and forward committed
 * text; return forwards and hides the cover; cancel forwards, clears the field, restores the idle
 * layout and removes the cover. Call customInit after create, since it needs the parts that build
 * made.
 */
#include "subnumber/XSWCustomSearchBar.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Screen.h"

namespace kvn {

namespace {

// Brand red is the field's cursor colour, the grey fills the cover, and the dark grey is the
// cancel title.
const ui::Color kBrandRed = ui::Color::hex(0xF64141);
const ui::Color kCoverGrey = ui::Color::hex(0xE7E7E7);
const ui::Color kCancelTitle = ui::Color::hex(0x333333);
constexpr double kPlaceholderDrop = 5;
constexpr double kCornerRadius = 10;

// Widths come from the main screen, not from the bar's own frame.
double screenWidth() { return ui::Screen::main().size().width; }

}  // namespace

// ---- the field ----

UCCustomSearchBarTextField::UCCustomSearchBarTextField(ui::Rect frame) : ui::TextField(frame) {
    setTintColor(kBrandRed);
    setPlaceholderColor(ui::Color::white(2.0 / 3.0));  // light grey
}

// Moves the placeholder down by kPlaceholderDrop from the field's default rect.
ui::Rect UCCustomSearchBarTextField::placeholderRect() const {
    auto rect = ui::TextField::placeholderRect();
    rect.origin.y += kPlaceholderDrop;
    return rect;
}

// Draws the placeholder on one line in 15-point type and the placeholder colour, cutting off the
// tail when it is too long.
void UCCustomSearchBarTextField::drawPlaceholder(ui::Painter& painter, const std::string& text,
                                                 const ui::Rect& rect) const {
    ui::TextStyle style;
    style.font = ui::Font::system(15);
    style.color = placeholderColor();
    style.numberOfLines = 1;
    style.lineBreakMode = ui::LineBreakMode::TruncateTail;
    painter.drawText(text, rect, style);
}

// ---- the bar ----

std::shared_ptr<XSWCustomSearchBar> XSWCustomSearchBar::create(ui::Rect frame) {
    // build runs after construction because it calls shared_from_this.
    auto bar = ui::View::make<XSWCustomSearchBar>(frame);
    bar->build();
    return bar;
}

void XSWCustomSearchBar::build() {
    // Idle layout: the background spans x 14 to W - 14, the field spans 42 to W - 28, and cancel
    // starts at x = W, just past the right edge.
    const double W = screenWidth();
    background_ = ui::ImageView::create(ui::Rect::make(kBackgroundX, kPartTop, W - 28, kPartHeight));
    addSubview(background_);
    field_ = ui::View::make<UCCustomSearchBarTextField>(ui::Rect::make(kFieldX, kPartTop, W - 70, kPartHeight));
    field_->setFont(ui::Font::system(15));
    field_->setReturnKeyType(ui::ReturnKeyType::Search);
    addSubview(field_);
    cancel_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(W, kPartTop, kCancelWidth, kPartHeight));
    cancel_->setFont(ui::Font::system(15));
    addSubview(cancel_);

    const std::weak_ptr<XSWCustomSearchBar> weak = std::static_pointer_cast<XSWCustomSearchBar>(shared_from_this());
    field_->addTarget([weak](ui::Control&) { if (auto self = weak.lock()) self->searchTxtChanged(); },
                      ui::ControlEventEditingChanged);
    cancel_->addTarget([weak](ui::Control&) { if (auto self = weak.lock()) self->cancelButtonClick(); },
                       ui::ControlEventTouchUpInside);
    // A tap anywhere on the bar focuses the field, but only once the tap has ended.
    addGestureRecognizer(ui::TapGestureRecognizer::create([weak](ui::GestureRecognizer& tap) {
        if (tap.state() != ui::GestureState::Ended) return;
        if (auto self = weak.lock()) self->tapAction();
    }));
}

// With W = 375 while editing, the field spans 42 to 321, the background spans 14 to 324, and
// cancel spans 324 to 375; when idle they are 305 and 347 wide and cancel sits at 375.
void XSWCustomSearchBar::applySizes(bool editing) {
    const double W = screenWidth();
    auto frame = field_->frame();
    frame.size.width = editing ? W - 96 : W - 70;
    field_->setFrame(frame);
    frame = background_->frame();
    frame.size.width = editing ? W - 65 : W - 28;
    background_->setFrame(frame);
    frame = cancel_->frame();
    frame.origin.x = editing ? W - kCancelWidth : W;
    frame.size.width = kCancelWidth;
    cancel_->setFrame(frame);
}

// placeHolder is read here, so it has to be set before this call.
void XSWCustomSearchBar::customInit() {
    applySizes(false);
    shouldHideCoverViewWhenEditing = true;
    shouldUseCoverView = true;
    cancel_->setTitle(std::string("取消"));
    cancel_->setTitleColor(kCancelTitle);
    field_->setDelegate(std::static_pointer_cast<XSWCustomSearchBar>(shared_from_this()));
    field_->setPlaceholder(placeHolder);
    background_->setBackgroundColor(ui::Color::white());
    background_->setCornerRadius(kCornerRadius);
    background_->setClipsToBounds(true);
    // The cover runs from the bar's bottom edge down, a full screen height tall; it enters the
    // view tree only when editing begins.
    cover_ = ui::Button::create(ui::ButtonType::Custom,
                                ui::Rect::make(0, frame().maxY(), screenWidth(), ui::Screen::main().size().height));
    cover_->setBackgroundColor(kCoverGrey);
    const std::weak_ptr<XSWCustomSearchBar> weak = std::static_pointer_cast<XSWCustomSearchBar>(shared_from_this());
    // The cover reacts on touch-down, so the first touch on it cancels the search.
    cover_->addTarget([weak](ui::Control&) { if (auto self = weak.lock()) self->coverButtonClick(); },
                      ui::ControlEventTouchDown);
}

void XSWCustomSearchBar::setFrame(const ui::Rect& frame) {
    ui::View::setFrame(frame);
    // Keeps the cover under the bar when the bar moves; cover_ stays null until customInit.
    if (cover_)
        cover_->setFrame(ui::Rect::make(0, frame.maxY(), screenWidth(), ui::Screen::main().size().height));
}

bool XSWCustomSearchBar::becomeFirstResponder() { return field_->becomeFirstResponder(); }
bool XSWCustomSearchBar::isFirstResponder() const { return field_->isFirstResponder(); }

bool XSWCustomSearchBar::resignFirstResponder() {
    const bool resigned = ui::View::resignFirstResponder();
    // Both resigns always run, because the field's call is evaluated before the &&.
    return field_->resignFirstResponder() && resigned;
}

std::string XSWCustomSearchBar::text() const { return field_->text(); }
void XSWCustomSearchBar::resetSearchBar() { cancelButtonClick(); }
bool XSWCustomSearchBar::isSearching() const { return !field_->text().empty() || field_->isFirstResponder(); }
bool XSWCustomSearchBar::coverViewHidden() const { return !cover_ || cover_->isHidden(); }

void XSWCustomSearchBar::tapAction() {
    if (!field_->isFirstResponder()) field_->becomeFirstResponder();
}

// A missing delegate, or a delegate with no answer, grants focus.
bool XSWCustomSearchBar::textFieldShouldBeginEditing(ui::TextField&) {
    auto target = owner();
    const auto answer = target ? target->customSearchBarTextShouldBeginEditing(*this) : std::nullopt;
    return answer.value_or(true);
}

void XSWCustomSearchBar::textFieldDidBeginEditing(ui::TextField&) {
    auto keep = shared_from_this();
    // After a return the cover is still in the superview, so refocusing skips this block and the
    // cover stays hidden until the text changes.
    if (cover_ && !cover_->superview()) {
        applySizes(true);
        cover_->setHidden(false);
        // With shouldUseCoverView off, the cover is unhidden but never added, so nothing shows.
        if (shouldUseCoverView)
            if (auto parent = superview()) parent->addSubview(cover_);
    }
    if (auto target = owner()) target->customSearchBarTextDidBeginEditing(*this);
}

void XSWCustomSearchBar::searchTxtChanged() {
    auto keep = shared_from_this();
    const auto& text = field_->text();
    const auto marked = field_->markedTextRange();
    if (marked.length == 0) {
        if (text.empty()) {
            if (cover_) cover_->setHidden(false);
        } else if (shouldHideCoverViewWhenEditing && cover_) {
            cover_->setHidden(true);
        }
        if (auto target = owner()) target->customSearchBar(*this, text);
        return;
    }
    // A composition: the delegate hears of the text once it is committed.
    const bool wholeField = marked.location == 0 && marked.length == fnd::utf16Length(text);
    if (wholeField) {
        if (cover_) cover_->setHidden(false);
    } else if (shouldHideCoverViewWhenEditing && cover_) {
        cover_->setHidden(true);
    }
}

bool XSWCustomSearchBar::textFieldShouldReturn(ui::TextField&) {
    auto keep = shared_from_this();
    if (auto target = owner()) target->customSearchBarSearchButtonClicked(*this);
    // The cover hides but stays in the superview, and the editing layout stays.
    if (cover_) cover_->setHidden(true);
    field_->resignFirstResponder();
    return true;
}

void XSWCustomSearchBar::textFieldDidEndEditing(ui::TextField&) {
    // Finishing the edit with an empty field counts as a cancel.
    if (field_->text().empty()) cancelButtonClick();
}

void XSWCustomSearchBar::cancelButtonClick() {
    auto keep = shared_from_this();
    // The delegate hears before the field is cleared, so it can still read text().
    if (auto target = owner()) target->customSearchBarCancelButtonClicked(*this);
    field_->setText("");
    applySizes(false);
    // Removing the cover lets the next begin-editing install it again and redo the layout.
    if (cover_) cover_->removeFromSuperview();
    field_->resignFirstResponder();
}

void XSWCustomSearchBar::coverButtonClick() { cancelButtonClick(); }

}  // namespace kvn
