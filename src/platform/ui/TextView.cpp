#include "platform/ui/TextView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextMeasure.h"

#include <algorithm>
#include <cmath>

namespace ui {

std::shared_ptr<TextView> TextView::create(Rect frame) { return View::make<TextView>(frame); }

void TextView::setText(const std::string& text) {
    text_ = text;
    ++textVersion_;
    selection_ = fnd::TextRange{fnd::utf16Length(text_), 0};
}

void TextView::setSelectedRange(fnd::TextRange range) { selection_ = Keyboard::clampSelection(text_, range); }

void TextView::setEditable(bool editable) {
    editable_ = editable;
    if (!editable && isFirstResponder()) resignFirstResponder();
}

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto keep = shared_from_this();
    auto d = delegate();
    if (d && !d->textViewShouldBeginEditing(*this)) return false;
    bool became = false;
    {
        Keyboard::Handover handover;
        became = View::becomeFirstResponder();
    }
    if (!became) return false;
    editing_ = true;
    selection_ = fnd::TextRange{fnd::utf16Length(text_), 0};
    if (d) d->textViewDidBeginEditing(*this);
    Keyboard::inputDidBegin();
    return true;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) {
        editing_ = false;
        return true;
    }
    auto keep = shared_from_this();
    auto d = delegate();
    if (d && !d->textViewShouldEndEditing(*this)) return false;
    finishEditing();
    return true;
}

void TextView::forceResignFirstResponder() {
    if (!isFirstResponder()) return;
    auto keep = shared_from_this();
    finishEditing();
}

void TextView::finishEditing() {
    View::resignFirstResponder();
    editing_ = false;
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
    Keyboard::inputDidEnd();
}

bool TextView::applyEdit(Edit kind, const std::string& replacement) {
    if (!editing_ || !isFirstResponder()) return false;
    auto keep = shared_from_this();
    auto rangeNow = [&]() {
        return kind == Edit::Insert ? Keyboard::clampSelection(text_, selection_)
                                    : Keyboard::deleteBackwardRange(text_, selection_);
    };
    fnd::TextRange range = rangeNow();
    if (kind == Edit::DeleteBackward && range.length == 0) return false;
    auto d = delegate();
    if (d) {
        const unsigned before = textVersion_;
        if (!d->shouldChangeTextInRange(*this, range, replacement)) return false;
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
    if ((d = delegate())) d->textViewDidChange(*this);
    fnd::NotificationCenter::defaultCenter().post(kTextViewTextDidChangeNotification,
                                                  std::static_pointer_cast<TextView>(shared_from_this()));
    return true;
}

bool TextView::insertText(const std::string& replacement) { return applyEdit(Edit::Insert, replacement); }

bool TextView::deleteBackward() { return applyEdit(Edit::DeleteBackward, {}); }

void TextView::simulateTyping(const std::string& text) {
    if (!isFirstResponder() && !becomeFirstResponder()) return;
    auto keep = shared_from_this();
    for (const auto& key : Keyboard::keystrokes(text)) insertText(key);
}

void TextView::simulateDeleteBackward() {
    if (!isFirstResponder() && !becomeFirstResponder()) return;
    deleteBackward();
}

void TextView::simulateReturn() {
    if (!editing_ || !isFirstResponder()) return;
    insertText("\n");
}

Size TextView::textSize(double width) const {
    const double inner = std::max(0.0, width - inset_.left - inset_.right);
    const std::string& shown = text_.empty() ? placeholder_ : text_;
    Size text = shown.empty() ? Size{0, TextMeasure::lineHeight(font_)}
                              : TextMeasure::sizeOfText(shown, font_, inner > 0 ? inner : 0);
    // A trailing line break opens a new, empty line.
    if (!text_.empty() && text_.back() == '\n') text.height += TextMeasure::lineHeight(font_);
    return text;
}

Size TextView::contentSize() const {
    const double width = bounds().width();
    const Size text = textSize(width);
    return Size{width, std::ceil(text.height + inset_.top + inset_.bottom)};
}

Size TextView::sizeThatFits(Size size) const {
    const double width = std::isfinite(size.width) && size.width > 0 ? size.width : bounds().width();
    const Size text = textSize(width);
    return Size{width, std::ceil(text.height + inset_.top + inset_.bottom)};
}

void TextView::draw(Painter& painter, const Rect& bounds) const {
    const Rect area = insetRect(bounds, inset_);
    if (area.width() <= 0 || area.height() <= 0) return;
    const bool showPlaceholder = text_.empty();
    const std::string& shown = showPlaceholder ? placeholder_ : text_;
    TextStyle style;
    style.font = font_;
    style.color = showPlaceholder ? placeholderColor_ : textColor_;
    style.alignment = alignment_;
    style.numberOfLines = 0;
    style.lineBreakMode = LineBreakMode::WordWrap;
    painter.save();
    painter.clipRect(bounds);
    if (!shown.empty()) painter.drawText(shown, area, style);
    // The cursor, while the view is empty and editing, at the start of the first line.
    if (editing_ && showPlaceholder)
        painter.fillRect(Rect::make(area.x(), area.y(), 2, TextMeasure::lineHeight(font_)), Color::hex(0x007AFF));
    painter.restore();
}

void TextView::touchesBegan(const Touch&) {}

void TextView::touchesEnded(const Touch& touch) {
    if (pointInside(touch.locationIn(*this))) becomeFirstResponder();
}

}  // namespace ui
