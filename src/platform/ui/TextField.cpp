#include "platform/ui/TextField.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextMeasure.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double kClearButtonSize = 19;
constexpr double kClearButtonMargin = 5;
constexpr double kRoundedRectInset = 7;
constexpr double kLineInset = 2;
const Color kCaretColor = Color::hex(0x007AFF);
const Color kClearButtonColor = Color::hex(0xB3B3B3);

}  // namespace

std::shared_ptr<TextField> TextField::create(Rect frame) { return View::make<TextField>(frame); }

// --- content ---

void TextField::setText(const std::string& text) {
    text_ = text;
    ++textVersion_;
    selection_ = fnd::TextRange{fnd::utf16Length(text_), 0};
}

std::string TextField::displayedText() const {
    if (!secure_) return text_;
    std::string dots;
    for (std::size_t i = 0, n = Keyboard::keystrokes(text_).size(); i < n; ++i) dots += "\u2022";
    return dots;
}

void TextField::setSelectedRange(fnd::TextRange range) { selection_ = Keyboard::clampSelection(text_, range); }

// --- first responder ---

bool TextField::canBecomeFirstResponder() const { return isEnabled(); }

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto keep = shared_from_this();
    auto d = delegate();
    if (d && !d->textFieldShouldBeginEditing(*this)) return false;
    bool became = false;
    {
        Keyboard::Handover handover;
        became = Control::becomeFirstResponder();
    }
    if (!became) return false;
    editing_ = true;
    if (clearsOnBeginEditing_ && !text_.empty()) {
        text_.clear();
        ++textVersion_;
    }
    selection_ = fnd::TextRange{fnd::utf16Length(text_), 0};
    if (d) d->textFieldDidBeginEditing(*this);
    sendActions(ControlEventEditingDidBegin);
    Keyboard::inputDidBegin();
    return true;
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) {
        editing_ = false;
        return true;
    }
    auto keep = shared_from_this();
    auto d = delegate();
    if (d && !d->textFieldShouldEndEditing(*this)) return false;
    finishEditing();
    return true;
}

void TextField::forceResignFirstResponder() {
    if (!isFirstResponder()) return;
    auto keep = shared_from_this();
    finishEditing();
}

void TextField::finishEditing() {
    Control::resignFirstResponder();
    editing_ = false;
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendActions(ControlEventEditingDidEnd);
    Keyboard::inputDidEnd();
}

// --- editing ---

bool TextField::applyEdit(Edit kind, const std::string& replacement) {
    if (!editing_ || !isFirstResponder()) return false;
    auto keep = shared_from_this();
    auto rangeNow = [&]() {
        return kind == Edit::Insert ? Keyboard::clampSelection(text_, selection_)
                                    : Keyboard::deleteBackwardRange(text_, selection_);
    };
    fnd::TextRange range = rangeNow();
    if (kind == Edit::DeleteBackward && range.length == 0) return false;
    if (auto d = delegate()) {
        const unsigned before = textVersion_;
        if (!d->shouldChangeCharactersInRange(*this, range, replacement)) return false;
        // The delegate rewrote the text: the key applies where the cursor is now.
        if (textVersion_ != before) {
            range = rangeNow();
            if (kind == Edit::DeleteBackward && range.length == 0) return false;
        }
    }
    auto next = fnd::utf16ReplaceRange(text_, range, replacement);
    if (!next) return false;
    text_ = std::move(*next);
    ++textVersion_;
    selection_ = fnd::TextRange{range.location + fnd::utf16Length(replacement), 0};
    textDidChange();
    return true;
}

void TextField::textDidChange() {
    auto self = std::static_pointer_cast<TextField>(shared_from_this());
    sendActions(ControlEventEditingChanged);
    fnd::NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, self);
}

bool TextField::insertText(const std::string& replacement) { return applyEdit(Edit::Insert, replacement); }

bool TextField::deleteBackward() { return applyEdit(Edit::DeleteBackward, {}); }

void TextField::simulateTyping(const std::string& text) {
    if (!isFirstResponder() && !becomeFirstResponder()) return;
    auto keep = shared_from_this();
    for (const auto& key : Keyboard::keystrokes(text)) insertText(key);
}

void TextField::simulateDeleteBackward() {
    if (!isFirstResponder() && !becomeFirstResponder()) return;
    deleteBackward();
}

void TextField::simulateReturn() {
    if (!editing_ || !isFirstResponder()) return;
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textFieldShouldReturn(*this)) return;
    if (!hasActions(ControlEventEditingDidEndOnExit)) return;
    sendActions(ControlEventEditingDidEndOnExit);
    resignFirstResponder();
}

// --- clear button ---

bool TextField::isClearButtonVisible() const {
    if (text_.empty()) return false;
    switch (clearButtonMode_) {
        case TextFieldViewMode::Never: return false;
        case TextFieldViewMode::WhileEditing: return editing_;
        case TextFieldViewMode::UnlessEditing: return !editing_;
        case TextFieldViewMode::Always: return true;
    }
    return false;
}

Rect TextField::clearButtonRect() const {
    const Rect b = bounds();
    return Rect::make(b.maxX() - kClearButtonMargin - kClearButtonSize, b.midY() - kClearButtonSize / 2,
                      kClearButtonSize, kClearButtonSize);
}

void TextField::simulateTapClearButton() {
    if (!isClearButtonVisible()) return;
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return;
    text_.clear();
    ++textVersion_;
    selection_ = fnd::TextRange{0, 0};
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
        r.size.width = std::max(0.0, std::min(r.maxX(), right) - r.x());
    }
    return r;
}

Size TextField::sizeThatFits(Size) const {
    const std::string shown = text_.empty() ? placeholder_ : displayedText();
    const Size text = TextMeasure::sizeOfText(shown, font_);
    const double line = TextMeasure::lineHeight(font_);
    double padX = 0, padY = 0;
    if (borderStyle_ == TextBorderStyle::RoundedRect) {
        padX = 2 * kRoundedRectInset;
        padY = 2 * kRoundedRectInset;
    } else if (borderStyle_ != TextBorderStyle::None) {
        padX = padY = 2 * kLineInset;
    }
    return Size{std::ceil(text.width + padX), std::ceil(std::max(line, text.height) + padY)};
}

void TextField::draw(Painter& painter, const Rect& bounds) const {
    switch (borderStyle_) {
        case TextBorderStyle::None: break;
        case TextBorderStyle::Line: painter.strokeRect(bounds.insetBy(0.5, 0.5), Color::black(), 1); break;
        case TextBorderStyle::Bezel: painter.strokeRect(bounds.insetBy(0.5, 0.5), Color::gray(), 1); break;
        case TextBorderStyle::RoundedRect:
            painter.fillRoundedRect(bounds, 5, Color::white());
            painter.strokeRoundedRect(bounds.insetBy(0.25, 0.25), 5, Color::hex(0xCCCCCC), 0.5);
            break;
    }

    const Rect area = textRect();
    const bool showPlaceholder = text_.empty();
    const std::string shown = showPlaceholder ? placeholder_ : displayedText();
    const double line = TextMeasure::lineHeight(font_);
    double y = area.y() + (area.height() - line) / 2;
    if (contentVerticalAlignment() == ContentVerticalAlignment::Top) y = area.y();
    if (contentVerticalAlignment() == ContentVerticalAlignment::Bottom) y = area.maxY() - line;

    TextStyle style;
    style.font = font_;
    style.color = showPlaceholder ? placeholderColor_ : textColor_;
    style.alignment = alignment_;
    style.numberOfLines = 1;
    style.lineBreakMode = editing_ ? LineBreakMode::Clip : LineBreakMode::TruncateTail;

    const double width = shown.empty() ? 0 : TextMeasure::sizeOfText(shown, font_).width;
    double caretX = area.x();
    painter.save();
    painter.clipRect(Rect::make(area.x(), bounds.y(), area.width(), bounds.height()));
    if (!shown.empty()) {
        Rect textArea = Rect::make(area.x(), y, area.width(), line);
        // While editing, a text wider than the field shows its end, as the cursor does.
        if (editing_ && !showPlaceholder && width > area.width()) {
            textArea = Rect::make(area.maxX() - width, y, width, line);
            style.alignment = TextAlignment::Left;
        }
        painter.drawText(shown, textArea, style);
        if (!showPlaceholder) {
            const double fitted = std::min(width, textArea.width());
            switch (style.alignment) {
                case TextAlignment::Center: caretX = textArea.midX() + fitted / 2; break;
                case TextAlignment::Right: caretX = textArea.maxX(); break;
                default: caretX = textArea.x() + fitted; break;
            }
        } else if (alignment_ == TextAlignment::Center) {
            caretX = area.midX();
        } else if (alignment_ == TextAlignment::Right) {
            caretX = area.maxX();
        }
    }
    if (editing_) {
        caretX = std::clamp(caretX, area.x(), std::max(area.x(), area.maxX() - 2));
        painter.fillRect(Rect::make(caretX, y, 2, line), kCaretColor);
    }
    painter.restore();

    if (isClearButtonVisible()) {
        const Rect c = clearButtonRect();
        const Point mid = c.center();
        painter.fillCircle(mid, c.width() / 2 - 2, kClearButtonColor);
        const double arm = 3.2;
        painter.drawLine({mid.x - arm, mid.y - arm}, {mid.x + arm, mid.y + arm}, Color::white(), 1.5);
        painter.drawLine({mid.x - arm, mid.y + arm}, {mid.x + arm, mid.y - arm}, Color::white(), 1.5);
    }
}

void TextField::touchesEnded(const Touch& touch) {
    const Point p = touch.locationIn(*this);
    const bool tapped = isTracking() && isEnabled() && pointInside(p);
    auto keep = shared_from_this();
    Control::touchesEnded(touch);
    if (!tapped) return;
    if (isClearButtonVisible() && clearButtonRect().contains(p)) {
        simulateTapClearButton();
        return;
    }
    becomeFirstResponder();
}

}  // namespace ui
