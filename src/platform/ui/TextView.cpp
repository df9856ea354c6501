#include "platform/ui/TextView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextMeasure.h"

#include <algorithm>
#include <cmath>

namespace ui {

std::shared_ptr<TextView> TextView::create(Rect frame) { return View::make<TextView>(frame); }

void TextView::setEditable(bool editable) {
    editable_ = editable;
    if (!editable && isFirstResponder()) resignFirstResponder();
}

bool TextView::shouldBeginEditing() {
    auto d = delegate();
    return !d || d->textViewShouldBeginEditing(*this);
}

void TextView::didBeginEditing() {
    if (auto d = delegate()) d->textViewDidBeginEditing(*this);
    scrollCaretToVisible();
}

bool TextView::shouldEndEditing() {
    auto d = delegate();
    return !d || d->textViewShouldEndEditing(*this);
}

void TextView::didEndEditing() {
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
}

bool TextView::shouldChangeText(fnd::TextRange range, const std::string& replacement) {
    auto d = delegate();
    return !d || d->shouldChangeTextInRange(*this, range, replacement);
}

void TextView::textDidChange() {
    if (auto d = delegate()) d->textViewDidChange(*this);
    fnd::NotificationCenter::defaultCenter().post(kTextViewTextDidChangeNotification,
                                                  std::static_pointer_cast<TextView>(shared_from_this()));
    // After the delegate: it may have given the view a new height for the text.
    scrollCaretToVisible();
}

void TextView::cursorWasSet() {
    if (isEditing()) scrollCaretToVisible();
}

void TextView::layoutSubviews() {
    TextInput::layoutSubviews();
    if (isEditing()) scrollCaretToVisible();
}

void TextView::simulateReturn() {
    if (!acceptsKeys() || !isReturnKeyEnabled()) return;
    insertText("\n");
}

TextStyle TextView::textStyle(bool placeholder) const {
    TextStyle style;
    style.font = font();
    style.color = placeholder ? placeholderColor() : textColor();
    style.alignment = textAlignment();
    style.numberOfLines = 0;
    style.lineBreakMode = LineBreakMode::WordWrap;
    return style;
}

double TextView::textWidth(double width) const { return std::max(0.0, width - inset_.left - inset_.right); }

Size TextView::textSize(double width) const {
    const std::string& shown = text().empty() ? placeholder() : text();
    if (shown.empty()) return Size{0, TextMeasure::lineHeight(font())};
    // A final line break opens an empty line, which the layout counts.
    return TextMeasure::sizeOfText(AttributedText(shown), textStyle(text().empty()), textWidth(width));
}

Size TextView::contentSize() const { return TextView::sizeThatFits(Size{}); }

Size TextView::sizeThatFits(Size size) const {
    const double width = std::isfinite(size.width) && size.width > 0 ? size.width : bounds().width();
    return Size{width, std::ceil(textSize(width).height + inset_.top + inset_.bottom)};
}

double TextView::visibleOffset() const {
    const double most = std::max(0.0, contentSize().height - bounds().height());
    return std::clamp(offset_, 0.0, most);
}

Rect TextView::caretRect() const {
    const fnd::TextRange selection = selectedRange();
    Rect caret = text().empty() ? Rect::make(0, 0, 0, TextMeasure::lineHeight(font()))
                                : TextMeasure::caretRect(text(), textStyle(false), textWidth(bounds().width()),
                                                         selection.location + selection.length);
    caret.origin.x += bounds().x() + inset_.left;
    caret.origin.y += bounds().y() + inset_.top - visibleOffset();
    return caret;
}

void TextView::scrollCaretToVisible() {
    const double height = bounds().height();
    const Rect caret = caretRect();
    // In content coordinates: from the top of the text view's content.
    const double top = caret.y() - bounds().y() + visibleOffset();
    const double bottom = top + caret.height();
    double offset = visibleOffset();
    if (bottom > offset + height) offset = bottom - height;
    if (top < offset) offset = top;
    offset_ = std::clamp(offset, 0.0, std::max(0.0, contentSize().height - height));
}

void TextView::draw(Painter& painter, const Rect& bounds) const {
    const Rect area = insetRect(bounds, inset_);
    if (area.width() <= 0) return;
    const bool showPlaceholder = text().empty();
    const std::string& shown = showPlaceholder ? placeholder() : text();
    const double offset = visibleOffset();
    painter.save();
    painter.clipRect(bounds);
    // The whole text from its scrolled top, clipped by the bounds (not by the insets).
    if (!shown.empty())
        painter.drawText(shown, Rect::make(area.x(), area.y() - offset, area.width(), textSize(bounds.width()).height),
                         textStyle(showPlaceholder));
    if (isEditing()) {
        const Rect caret = caretRect();
        const double x = std::clamp(caret.x(), bounds.x(), std::max(bounds.x(), bounds.maxX() - 2));
        painter.fillRect(Rect::make(x, caret.y(), 2, caret.height()), Color::hex(0x007AFF));
    }
    painter.restore();
}

void TextView::touchesBegan(const Touch&) {}

void TextView::touchesEnded(const Touch& touch) {
    if (pointInside(touch.locationIn(*this))) becomeFirstResponder();
}

}  // namespace ui
