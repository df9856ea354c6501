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
}

void TextView::simulateReturn() {
    if (!acceptsKeys() || !isReturnKeyEnabled()) return;
    insertText("\n");
}

Size TextView::textSize(double width) const {
    const double inner = std::max(0.0, width - inset_.left - inset_.right);
    const std::string& shown = text().empty() ? placeholder() : text();
    Size size = shown.empty() ? Size{0, TextMeasure::lineHeight(font())}
                              : TextMeasure::sizeOfText(shown, font(), inner > 0 ? inner : 0);
    // A trailing line break opens a new, empty line.
    if (!text().empty() && text().back() == '\n') size.height += TextMeasure::lineHeight(font());
    return size;
}

Size TextView::contentSize() const { return TextView::sizeThatFits(Size{}); }

Size TextView::sizeThatFits(Size size) const {
    const double width = std::isfinite(size.width) && size.width > 0 ? size.width : bounds().width();
    return Size{width, std::ceil(textSize(width).height + inset_.top + inset_.bottom)};
}

void TextView::draw(Painter& painter, const Rect& bounds) const {
    const Rect area = insetRect(bounds, inset_);
    if (area.width() <= 0 || area.height() <= 0) return;
    const bool showPlaceholder = text().empty();
    const std::string& shown = showPlaceholder ? placeholder() : text();
    TextStyle style;
    style.font = font();
    style.color = showPlaceholder ? placeholderColor() : textColor();
    style.alignment = textAlignment();
    style.numberOfLines = 0;
    style.lineBreakMode = LineBreakMode::WordWrap;
    painter.save();
    painter.clipRect(bounds);
    if (!shown.empty()) painter.drawText(shown, area, style);
    // The cursor, while the view is empty and editing, at the start of the first line.
    if (isEditing() && showPlaceholder)
        painter.fillRect(Rect::make(area.x(), area.y(), 2, TextMeasure::lineHeight(font())), Color::hex(0x007AFF));
    painter.restore();
}

void TextView::touchesBegan(const Touch&) {}

void TextView::touchesEnded(const Touch& touch) {
    if (pointInside(touch.locationIn(*this))) becomeFirstResponder();
}

}  // namespace ui
