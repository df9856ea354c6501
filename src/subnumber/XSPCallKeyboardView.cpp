/*
 * A phone dial pad: build lays out a number row (a label, a hidden text field holding the same
 * text, and add and delete buttons) over a 4x3 grid of keys, and the pad keeps the typed number in
 * inputNumberString_. Key taps and a long press on zero go through typeKey, which appends to the
 * number, shows its shortened form in both display views and then tells the delegate. A delete tap
 * drops the last unit and a long press on delete clears the number. After a "clearInputNumber"
 * notification the number is dropped but the display stays, so the next key resumes from the
 * hidden text field's text. Use create, since build needs shared_from_this.
 */
#include "subnumber/XSPCallKeyboardView.h"

#include "platform/foundation/text.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"

namespace kvn {

namespace {

// Name of the notification that build subscribes to; its handler only drops the kept number and
// leaves the display as it is.
constexpr const char* kClearNotification = "clearInputNumber";
// The key face colour, which the number row also uses; the highlight colour below becomes a 1x1
// image because buttons take a background image for each state.
const ui::Color kKeyBackground = ui::Color::rgba(249 / 255.0, 249 / 255.0, 249 / 255.0);
const ui::Color kKeyHighlight = ui::Color::rgba(226 / 255.0, 226 / 255.0, 226 / 255.0);

// tag identifies the key to keyTextOf, letters is the small caption under the main glyph, and
// fontSize sizes the main glyph only.
struct Key {
    const char* main;
    int tag;
    const char* letters;
    double fontSize;
};

// Row-major order, so index i sits in column i % 3 and row i / 3; tags 201 to 209 stand for 1 to
// 9, 200 for 0, 210 for * and 211 for #.
constexpr Key kKeys[12] = {
    {"1", 201, "", 28},    {"2", 202, "ABC", 28}, {"3", 203, "DEF", 28},  {"4", 204, "GHI", 28},
    {"5", 205, "JKL", 28}, {"6", 206, "MNO", 28}, {"7", 207, "PQRS", 28}, {"8", 208, "TUV", 28},
    {"9", 209, "WXYZ", 28}, {"*", 210, "", 40},   {"0", 200, "+", 28},    {"#", 211, "", 26},
};

// 200 to 209 map to tag - 200, so 205 gives "5"; any other tag gives "", which typeKey still
// appends and reports.
std::string keyTextOf(int tag) {
    if (tag >= 200 && tag <= 209) return std::to_string(tag - 200);
    if (tag == XSPCallKeyboardView::kStarTag) return "*";
    if (tag == XSPCallKeyboardView::kHashTag) return "#";
    return "";
}

}  // namespace

XSPCallKeyboardView::XSPCallKeyboardView(ui::Rect frame) : ui::View(frame) {}

// build runs only after make_shared because it calls shared_from_this, which cannot work inside
// the constructor.
std::shared_ptr<XSPCallKeyboardView> XSPCallKeyboardView::create(ui::Rect frame) {
    auto pad = std::make_shared<XSPCallKeyboardView>(frame);
    pad->build();
    return pad;
}

std::shared_ptr<ui::Image> XSPCallKeyboardView::imageWithColor(const ui::Color& color) {
    return ui::Image::filled(color, {1, 1}, 1);
}

void XSPCallKeyboardView::build() {
    const double width = frame().width();
    // The closures capture a weak pointer because the pad owns the buttons, the buttons own the
    // closures, and a strong capture would keep the pad alive for ever.
    std::weak_ptr<XSPCallKeyboardView> weak = std::static_pointer_cast<XSPCallKeyboardView>(shared_from_this());

    opView_ = ui::View::create(ui::Rect::make(0, 0, width, kRowHeight));
    opView_->setBackgroundColor(kKeyBackground);
    addSubview(opView_);
    numberDisplayLabel_ = ui::Label::create(ui::Rect::make(20, 10, width - 40, 40));
    numberDisplayLabel_->setFont(ui::Font::system(33));
    numberDisplayLabel_->setTextColor(ui::Color::black());
    numberDisplayLabel_->setTextAlignment(ui::TextAlignment::Center);
    opView_->addSubview(numberDisplayLabel_);
    // Same frame and font as the label but hidden and untouchable; typeKey reads its text when no
    // number is kept.
    numberDisplayText_ = ui::TextField::create(ui::Rect::make(20, 10, width - 40, 40));
    numberDisplayText_->setFont(ui::Font::system(33));
    numberDisplayText_->setTextColor(ui::Color::black());
    numberDisplayText_->setTextAlignment(ui::TextAlignment::Center);
    numberDisplayText_->setUserInteractionEnabled(false);
    numberDisplayText_->setHidden(true);
    opView_->addSubview(numberDisplayText_);

    addButton_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(10, 10, 45, 45));
    addButton_->setImage(ui::Image::named("添加-常态.png"));
    addButton_->setImage(ui::Image::named("添加-点击.png"), ui::ControlStateHighlighted);
    addButton_->addTarget(
        [weak](ui::Control&) {
            if (auto self = weak.lock()) self->addButtonClick();
        },
        ui::ControlEventTouchUpInside);
    opView_->addSubview(addButton_);
    deleteButton_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(width - 55, 10, 45, 45));
    deleteButton_->setImage(ui::Image::named("删掉-常态.png"));
    deleteButton_->setImage(ui::Image::named("删掉-点击.png"), ui::ControlStateHighlighted);
    deleteButton_->addTarget(
        [weak](ui::Control&) {
            if (auto self = weak.lock()) self->deleteButtonClick();
        },
        ui::ControlEventTouchUpInside);
    deleteButton_->addGestureRecognizer(ui::LongPressGestureRecognizer::create([weak](ui::GestureRecognizer& r) {
        if (auto self = weak.lock()) self->deleteButtonLongPress(r.state());
    }));
    opView_->addSubview(deleteButton_);

    const auto highlight = imageWithColor(kKeyHighlight);
    for (int i = 0; i < 12; ++i) {
        const Key& key = kKeys[i];
        // For i = 7 (the "8" key): column 1 and row 2, so x = width / 3 and y = 65 + 2 * 65 = 195.
        const ui::Rect frame = ui::Rect::make((i % 3) * width / 3, kRowHeight + (i / 3) * kRowHeight, width / 3,
                                              kRowHeight);
        auto button = ui::Button::create(ui::ButtonType::Custom, frame);
        button->setTag(key.tag);
        button->setBackgroundColor(kKeyBackground);
        button->setBackgroundImage(highlight, ui::ControlStateHighlighted);
        auto main = ui::Label::create(
            ui::Rect::make((frame.width() - 30) / 2, key.tag == kStarTag ? 20 : 10, 30, 30));
        main->setFont(ui::Font::system(key.fontSize));
        main->setTextColor(ui::Color::rgba(51 / 255.0, 51 / 255.0, 51 / 255.0));
        main->setTextAlignment(ui::TextAlignment::Center);
        main->setText(key.main);
        button->addSubview(main);
        auto letters = ui::Label::create(ui::Rect::make((frame.width() - 48) / 2, 43, 48, 12));
        letters->setFont(ui::Font::system(12));
        letters->setTextColor(ui::Color::rgba(119 / 255.0, 119 / 255.0, 119 / 255.0));
        letters->setTextAlignment(ui::TextAlignment::Center);
        letters->setText(key.letters);
        button->addSubview(letters);
        button->addTarget(
            [weak](ui::Control& control) {
                if (auto self = weak.lock()) self->numberButtonClick(static_cast<ui::Button&>(control));
            },
            ui::ControlEventTouchUpInside);
        // Only the zero key gets a long press, which types "+".
        if (key.tag == kZeroTag)
            button->addGestureRecognizer(ui::LongPressGestureRecognizer::create([weak](ui::GestureRecognizer& r) {
                if (auto self = weak.lock()) self->zeroButtonLongPressAction(r.state());
            }));
        addSubview(button);
        keys_.push_back(std::move(button));
    }

    // The number row stays hidden until showDisplay receives non-empty text.
    opView_->setHidden(true);
    addButton_->setHidden(true);
    deleteButton_->setHidden(true);
    // The observer token is kept in clearObserver_ for as long as the pad lives.
    clearObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kClearNotification, [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) self->clearInputNumber();
        });
}

// On a 375-point screen the limit is 13, so a 15-digit number shows as "..." followed by its last
// 13 digits; on a 320-point screen the limit is 11.
std::string XSPCallKeyboardView::displayForm(const std::string& number) {
    const std::size_t limit = ui::Screen::main().size().width <= 320 ? 11 : 13;
    const std::size_t length = fnd::utf16Length(number);
    if (length <= limit) return number;
    return "..." + fnd::utf16SubstringFrom(number, length - limit).value_or("");
}

void XSPCallKeyboardView::showDisplay(const std::string& text) {
    numberDisplayLabel_->setText(text);
    numberDisplayText_->setText(text);
    // An empty text hides the whole row, the add and delete buttons included.
    const bool hidden = text.empty();
    opView_->setHidden(hidden);
    addButton_->setHidden(hidden);
    deleteButton_->setHidden(hidden);
}

void XSPCallKeyboardView::typeKey(const std::string& key) {
    // With no kept number the pad restarts from whatever the hidden field shows, for example after
    // clearInputNumber.
    if (!inputNumberString_) inputNumberString_ = numberDisplayText_->text();
    inputNumberString_->append(key);
    currentText_ = displayForm(*inputNumberString_);
    showDisplay(*currentText_);
    // Holds the pad alive while the delegate runs, in case the delegate drops its last reference
    // to the pad.
    auto keep = shared_from_this();
    if (auto delegate = keyboardDelegate_.lock(); delegate && delegate->implementsDidClickNumber())
        delegate->didClickNumber(*this, key);
    // currentText_ only carries the display text during one update.
    currentText_.reset();
}

void XSPCallKeyboardView::numberButtonClick(ui::Button& key) { typeKey(keyTextOf(key.tag())); }

void XSPCallKeyboardView::zeroButtonLongPressAction(ui::GestureState state) {
    // Acts only on Began, so one press types a single "+".
    if (state == ui::GestureState::Began) typeKey("+");
}

// "123" becomes "12"; with no number, or an empty one, the display becomes "" and the row hides.
void XSPCallKeyboardView::deleteButtonClick() {
    if (inputNumberString_ && !inputNumberString_->empty()) {
        // One UTF-16 unit, as the phone deletes; the pad only types ASCII.
        const std::size_t length = fnd::utf16Length(*inputNumberString_);
        inputNumberString_ = fnd::utf16SubstringTo(*inputNumberString_, length - 1).value_or("");
        currentText_ = displayForm(*inputNumberString_);
    } else {
        currentText_ = std::string();
    }
    showDisplay(*currentText_);
    currentText_.reset();
    auto keep = shared_from_this();
    if (auto delegate = keyboardDelegate_.lock(); delegate && delegate->implementsDidClickDeleteButton())
        delegate->didClickDeleteButton(*this, *deleteButton_);
}

void XSPCallKeyboardView::deleteButtonLongPress(ui::GestureState state) {
    // Both views are cleared on Began, but the row hides only when the delegate implements the
    // delete call, and only after that call returns.
    if (state == ui::GestureState::Began) {
        numberDisplayLabel_->setText("");
        numberDisplayText_->setText("");
        // The number goes before the host hears of it, so the host searches the empty number.
        inputNumberString_.reset();
        auto keep = shared_from_this();
        if (auto delegate = keyboardDelegate_.lock(); delegate && delegate->implementsDidClickDeleteButton()) {
            delegate->didClickDeleteButton(*this, *deleteButton_);
            opView_->setHidden(true);
            addButton_->setHidden(true);
            deleteButton_->setHidden(true);
        }
    }
    // Runs for every gesture state, not just Began.
    inputNumberString_.reset();
}

void XSPCallKeyboardView::addButtonClick() {
    // The add tap reaches the delegate only while the display shows a number.
    if (numberDisplayText_->text().empty()) return;
    auto keep = shared_from_this();
    if (auto delegate = keyboardDelegate_.lock(); delegate && delegate->implementsDidClickAddButton())
        delegate->didClickAddButton(*this, *addButton_);
}

void XSPCallKeyboardView::clearInputNumber() { inputNumberString_.reset(); }

}  // namespace kvn
