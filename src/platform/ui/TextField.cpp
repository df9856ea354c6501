/*
 * Draws and lays out a one-line text field on the editing hooks it overrides from TextInput,
 * forwarding each hook to an optional weak delegate and to the control's actions. Geometry flows
 * from textRect (bounds minus border padding and the clear button) to shownTextOrigin, which
 * caretRect, cursorIndexAtPoint and draw all use, so text, caret and hit testing agree. Secure
 * entry shows a dot per keystroke, and shownIndex and textIndex convert cursor positions between
 * UTF-16 text indices and dot counts. touchesEnded either triggers the clear button or begins
 * editing and places the cursor.
 */
#include "platform/ui/TextField.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ContentAlignment.h"
#include "platform/ui/Image.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextMeasure.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double kClearButtonSize = 19;
constexpr double kClearButtonMargin = 5;
// The rounded style trims this from the left and right only; Line and Bezel trim kLineInset on all
// four sides.
constexpr double kRoundedRectInset = 7;
constexpr double kLineInset = 2;
const Color kClearButtonColor = Color::hex(0xB3B3B3);

}  // namespace

std::shared_ptr<TextField> TextField::create(Rect frame) { return View::make<TextField>(frame); }

// --- content ---

std::string TextField::displayedText() const {
    if (!secure_) return text();
    std::string dots;
    // The dot count is the number of elements Keyboard::keystrokes returns, not the number of
    // bytes or UTF-16 units in the text.
    for (std::size_t i = 0, n = Keyboard::keystrokes(text()).size(); i < n; ++i) dots += "\u2022";
    return dots;
}

// --- editing ---

bool TextField::canBecomeFirstResponder() const { return isEnabled(); }

bool TextField::shouldBeginEditing() {
    auto d = delegate();
    // A missing or expired delegate counts as yes; the other delegate questions below follow the
    // same rule.
    return !d || d->textFieldShouldBeginEditing(*this);
}

void TextField::editingWillBegin() {
    // Skipped for an already empty field, so no clear happens when there is nothing to clear.
    if (clearsOnBeginEditing_ && !text().empty()) clearText();
}

void TextField::didBeginEditing() {
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    // The delegate hears of it before any target action fires.
    sendActions(ControlEventEditingDidBegin);
}

bool TextField::shouldEndEditing() {
    auto d = delegate();
    return !d || d->textFieldShouldEndEditing(*this);
}

void TextField::didEndEditing() {
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendActions(ControlEventEditingDidEnd);
}

bool TextField::shouldChangeText(fnd::TextRange range, const std::string& replacement) {
    auto d = delegate();
    return !d || d->shouldChangeCharactersInRange(*this, range, replacement);
}

void TextField::textDidChange() {
    // The local shared pointer keeps the field alive while action handlers run, and it is the
    // notification's object.
    auto self = std::static_pointer_cast<TextField>(shared_from_this());
    sendActions(ControlEventEditingChanged);
    fnd::NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, self);
}

void TextField::simulateReturn() {
    // Does nothing when the field is not accepting keys; keep holds the field through the delegate
    // call and the actions.
    if (!acceptsKeys()) return;
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textFieldShouldReturn(*this)) return;
    // With no EditingDidEndOnExit actions the return key changes nothing, and editing continues.
    if (!hasActions(ControlEventEditingDidEndOnExit)) return;
    sendActions(ControlEventEditingDidEndOnExit);
    resignFirstResponder();
}

// --- clear button ---

bool TextField::isClearButtonVisible() const {
    // An empty field never shows the button, whatever the mode.
    if (text().empty()) return false;
    switch (clearButtonMode_) {
        case TextFieldViewMode::Never: return false;
        case TextFieldViewMode::WhileEditing: return isEditing();
        case TextFieldViewMode::UnlessEditing: return !isEditing();
        case TextFieldViewMode::Always: return true;
    }
    // Reached only by a value outside the listed enumerators.
    return false;
}

Rect TextField::clearButtonRect() const {
    const Rect b = bounds();
    // Example: bounds 200 × 30 give a 19 × 19 square at (176, 5.5).
    return Rect::make(b.maxX() - kClearButtonMargin - kClearButtonSize, b.midY() - kClearButtonSize / 2,
                      kClearButtonSize, kClearButtonSize);
}

void TextField::simulateTapClearButton() {
    if (!isClearButtonVisible()) return;
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return;
    clearText();
    textDidChange();
}

// --- layout and drawing ---

Rect TextField::textRect() const {
    Rect r = bounds();
    switch (borderStyle_) {
        case TextBorderStyle::None: break;
        case TextBorderStyle::RoundedRect:
            r = insetRect(r, EdgeInsets{0, kRoundedRectInset, 0, kRoundedRectInset});
            break;
        case TextBorderStyle::Line:
        case TextBorderStyle::Bezel: r = r.insetBy(kLineInset, kLineInset); break;
    }
    if (isClearButtonVisible()) {
        const double right = clearButtonRect().minX() - kClearButtonMargin;
        // Example: a 200-wide rounded field spans 7 to 193; the button starts at 176, so the text
        // ends at 171 and is 164 wide. Overlap never makes the width negative.
        r.size.width = std::max(0.0, std::min(r.maxX(), right) - r.x());
    }
    return r;
}

Size TextField::sizeThatFits(Size) const {
    // The size argument is ignored; an empty field is measured by its placeholder and a secure one
    // by its dots.
    const std::string shown = text().empty() ? placeholder() : displayedText();
    const Size textSize = TextMeasure::sizeOfText(shown, font());
    const double line = TextMeasure::lineHeight(font());
    double padX = 0, padY = 0;
    if (borderStyle_ == TextBorderStyle::RoundedRect) {
        padX = 2 * kRoundedRectInset;
        padY = 2 * kRoundedRectInset;
    } else if (borderStyle_ != TextBorderStyle::None) {
        padX = padY = 2 * kLineInset;
    }
    // At least one line tall even for empty text. Example: text 100 × 20 with a rounded border
    // gives 114 × 34 when the line height is at most 20; the clear button adds nothing.
    return Size{std::ceil(textSize.width + padX), std::ceil(std::max(line, textSize.height) + padY)};
}

// The placeholder is given its whole rectangle (placeholderRect) and set on the line
// the text would stand on in it, so a field's placeholder, cursor and text line up.
void TextField::drawPlaceholder(Painter& painter, const std::string& text, const Rect& rect) const {
    TextStyle style;
    style.font = font();
    style.color = placeholderColor();
    style.alignment = textAlignment();
    style.numberOfLines = 1;
    // While editing, overflow is clipped; otherwise the tail is truncated.
    style.lineBreakMode = isEditing() ? LineBreakMode::Clip : LineBreakMode::TruncateTail;
    const double top = alignedY(rect, TextMeasure::lineHeight(font()), contentVerticalAlignment());
    painter.drawText(text, Rect::make(rect.x(), top, rect.width(), TextMeasure::lineHeight(font())), style);
}

TextStyle TextField::lineStyle() const {
    TextStyle style;
    style.font = font();
    style.color = textColor();
    // Always left: alignment is applied through shownTextOrigin, and caret and hit measurements
    // start from x 0.
    style.alignment = TextAlignment::Left;
    style.numberOfLines = 1;
    style.lineBreakMode = isEditing() ? LineBreakMode::Clip : LineBreakMode::TruncateTail;
    return style;
}

// The text stands at the field's alignment in the text rectangle; while editing, a text
// wider than the field shows its end, as the cursor does.
Point TextField::shownTextOrigin() const {
    const Rect area = textRect();
    const double y = alignedY(area, TextMeasure::lineHeight(font()), contentVerticalAlignment());
    const std::string shown = text().empty() ? std::string() : displayedText();
    const double width = shown.empty() ? 0 : TextMeasure::sizeOfText(shown, font()).width;
    // Example: area from 7, 164 wide, text 200 wide while editing gives x = 171 − 200 = −29, so
    // the end shows; when not editing the text starts at the left and its tail is truncated.
    if (width > area.width()) return Point{isEditing() ? area.maxX() - width : area.x(), y};
    switch (textAlignment()) {
        case TextAlignment::Center: return Point{area.midX() - width / 2, y};
        case TextAlignment::Right: return Point{area.maxX() - width, y};
        default: return Point{area.x(), y};
    }
}

std::size_t TextField::shownIndex(std::size_t textIndex) const {
    if (!secure_) return textIndex;
    std::size_t units = 0, dots = 0;
    for (const auto& key : Keyboard::keystrokes(text())) {
        units += fnd::utf16Length(key);
        // Example: keystrokes of 1, 2 and 1 units with textIndex 3 give 2 dots; an index inside a
        // keystroke (2 here) maps to the dots before it, 1.
        if (units > textIndex) break;
        ++dots;
    }
    return dots;
}

std::size_t TextField::textIndex(std::size_t shownIndex) const {
    if (!secure_) return shownIndex;
    std::size_t units = 0, dots = 0;
    for (const auto& key : Keyboard::keystrokes(text())) {
        // Reverse of shownIndex: with the same keystrokes, shownIndex 2 gives 3 units; an index
        // past the end gives the full length.
        if (dots++ == shownIndex) break;
        units += fnd::utf16Length(key);
    }
    return units;
}

Rect TextField::caretRect() const {
    const Point origin = shownTextOrigin();
    const double line = TextMeasure::lineHeight(font());
    if (text().empty()) {
        // Before the placeholder, where the first character will stand.
        const Rect area = textRect();
        // Zero-width caret at the left, middle or right of the text area, according to the
        // alignment.
        double x = area.x();
        if (textAlignment() == TextAlignment::Center) x = area.midX();
        if (textAlignment() == TextAlignment::Right) x = area.maxX();
        return Rect::make(x, origin.y, 0, line);
    }
    const fnd::TextRange selection = selectedRange();
    // Measured at the selection's end, converted to dots for secure entry, from x 0 on the
    // left-aligned line, then shifted by the origin.
    const Rect caret = TextMeasure::caretRect(displayedText(), lineStyle(), 0,
                                              shownIndex(selection.location + selection.length));
    return Rect::make(origin.x + caret.x(), origin.y, 0, line);
}

std::size_t TextField::cursorIndexAtPoint(Point point) const {
    if (text().empty()) return 0;
    const Point origin = shownTextOrigin();
    // On the text's one line, whatever the point's height.
    const Point onLine{point.x - origin.x, TextMeasure::lineHeight(font()) / 2};
    // The shown index is mapped back to a UTF-16 index into the real text.
    return textIndex(TextMeasure::cursorIndexAtPoint(displayedText(), lineStyle(), 0, onLine));
}

void TextField::draw(Painter& painter, const Rect& bounds) const {
    switch (borderStyle_) {
        case TextBorderStyle::None: break;
        // The half-point inset keeps the 1-point stroke inside the bounds.
        case TextBorderStyle::Line: painter.strokeRect(bounds.insetBy(0.5, 0.5), Color::black(), 1); break;
        case TextBorderStyle::Bezel: painter.strokeRect(bounds.insetBy(0.5, 0.5), Color::gray(), 1); break;
        case TextBorderStyle::RoundedRect:
            painter.fillRoundedRect(bounds, 5, Color::white());
            painter.strokeRoundedRect(bounds.insetBy(0.25, 0.25), 5, Color::hex(0xCCCCCC), 0.5);
            break;
    }

    const Rect area = textRect();
    const bool showPlaceholder = text().empty();
    const std::string shown = showPlaceholder ? placeholder() : displayedText();
    const double line = TextMeasure::lineHeight(font());
    const double y = alignedY(area, line, contentVerticalAlignment());

    TextStyle style;
    style.font = font();
    style.color = showPlaceholder ? placeholderColor() : textColor();
    style.alignment = textAlignment();
    style.numberOfLines = 1;
    style.lineBreakMode = isEditing() ? LineBreakMode::Clip : LineBreakMode::TruncateTail;

    painter.save();
    // Clips horizontally to the text area but keeps the full height, so overflowing text never
    // reaches the border or the clear button.
    painter.clipRect(Rect::make(area.x(), bounds.y(), area.width(), bounds.height()));
    if (showPlaceholder) {
        // An empty placeholder draws nothing; placeholderRect may be overridden to move it.
        if (!shown.empty()) drawPlaceholder(painter, shown, placeholderRect());
    } else {
        Rect textArea = Rect::make(area.x(), y, area.width(), line);
        // While editing, a text wider than the field starts left of it, its end in sight.
        if (const double start = shownTextOrigin().x; start < area.x()) {
            // Starting at the negative origin and left-aligned, the text's end lands on
            // area.maxX().
            textArea = Rect::make(start, y, area.maxX() - start, line);
            style.alignment = TextAlignment::Left;
        }
        painter.drawText(shown, textArea, style);
    }
    if (isEditing()) {
        const Rect caret = caretRect();
        // The 2-point caret is kept inside the area at both ends; an area narrower than 2 pins it
        // to area.x().
        const double x = std::clamp(caret.x(), area.x(), std::max(area.x(), area.maxX() - 2));
        painter.fillRect(Rect::make(x, caret.y(), 2, line), tintColor_);
    }
    painter.restore();

    // Drawn after restore, outside the text clip; a custom image replaces the drawn circle and
    // cross.
    if (isClearButtonVisible() && clearButtonImage_) {
        painter.drawImage(*clearButtonImage_, clearButtonRect());
    } else if (isClearButtonVisible()) {
        const Rect c = clearButtonRect();
        const Point mid = c.center();
        // Radius 19 / 2 − 2 = 7.5, leaving a margin inside the button's square.
        painter.fillCircle(mid, c.width() / 2 - 2, kClearButtonColor);
        const double arm = 3.2;
        painter.drawLine({mid.x - arm, mid.y - arm}, {mid.x + arm, mid.y + arm}, Color::white(), 1.5);
        painter.drawLine({mid.x - arm, mid.y + arm}, {mid.x + arm, mid.y - arm}, Color::white(), 1.5);
    }
}

void TextField::touchesEnded(const Touch& touch) {
    const Point p = touch.locationIn(*this);
    // Read before the base handler runs, so it reflects the touch as it was tracked; keep holds
    // the field through any actions fired there.
    const bool tapped = isTracking() && isEnabled() && pointInside(p);
    auto keep = shared_from_this();
    Control::touchesEnded(touch);
    if (!tapped) return;
    if (isClearButtonVisible() && clearButtonRect().contains(p)) {
        simulateTapClearButton();
        return;
    }
    // The cursor stays put if becoming first responder fails or while a marked-text range is open.
    if (!becomeFirstResponder() || markedTextRange().length > 0) return;
    setSelectedRange(fnd::TextRange{cursorIndexAtPoint(p), 0});
}

}  // namespace ui
