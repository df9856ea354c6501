#include "platform/ui/TextView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextMeasure.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// Points a finger may move and still tap.
constexpr double kTapSlop = 10;
}  // namespace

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
    if (isEditing())
        scrollCaretToVisible();
    else
        updateContentSize();
}

void TextView::layoutSubviews() {
    TextInput::layoutSubviews();
    updateContentSize();
    // A new size while editing (a chat input growing with its text) shows the cursor
    // again; a drag or the wheel leaves the content where they put it.
    const Size size = bounds().size;
    if (isEditing() && !(size == laidOutSize_)) scrollCaretToVisible();
    laidOutSize_ = size;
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

Size TextView::sizeThatFits(Size size) const {
    const double width = std::isfinite(size.width) && size.width > 0 ? size.width : bounds().width();
    return Size{width, std::ceil(textSize(width).height + inset_.top + inset_.bottom)};
}

void TextView::updateContentSize() {
    const Size fitted = TextView::sizeThatFits(Size{});
    if (!(fitted == contentSize())) setContentSize(fitted);
    const Point offset = contentOffset();
    const Point clamped{offset.x, std::clamp(offset.y, minContentOffset().y, maxContentOffset().y)};
    if (!isDragging() && !(clamped == offset)) setContentOffset(clamped);
}

Rect TextView::caretRect() const {
    const fnd::TextRange selection = selectedRange();
    Rect caret = text().empty() ? Rect::make(0, 0, 0, TextMeasure::lineHeight(font()))
                                : TextMeasure::caretRect(text(), textStyle(false), textWidth(bounds().width()),
                                                         selection.location + selection.length);
    caret.origin.x += inset_.left;
    caret.origin.y += inset_.top;
    return caret;
}

std::size_t TextView::cursorIndexAtPoint(Point point) const {
    return TextMeasure::cursorIndexAtPoint(text(), textStyle(false), textWidth(bounds().width()),
                                           Point{point.x - inset_.left, point.y - inset_.top});
}

void TextView::scrollCaretToVisible() {
    updateContentSize();
    const double height = bounds().height();
    const Rect caret = caretRect();
    double offset = contentOffset().y;
    if (caret.maxY() > offset + height) offset = caret.maxY() - height;
    if (caret.y() < offset) offset = caret.y();
    offset = std::clamp(offset, minContentOffset().y, maxContentOffset().y);
    if (offset != contentOffset().y) setContentOffset(Point{contentOffset().x, offset});
}

void TextView::draw(Painter& painter, const Rect& bounds) const {
    // In the content's coordinates: `bounds` is the part shown.
    const Rect area = insetRect(Rect::make(0, 0, bounds.width(), contentSize().height), inset_);
    if (area.width() <= 0) return;
    const bool showPlaceholder = text().empty();
    const std::string& shown = showPlaceholder ? placeholder() : text();
    painter.save();
    painter.clipRect(bounds);
    // The whole text, clipped by the bounds (not by the insets).
    if (!shown.empty())
        painter.drawText(shown, Rect::make(area.x(), area.y(), area.width(), textSize(bounds.width()).height),
                         textStyle(showPlaceholder));
    if (isEditing()) {
        const Rect caret = caretRect();
        const double x = std::clamp(caret.x(), bounds.x(), std::max(bounds.x(), bounds.maxX() - 2));
        painter.fillRect(Rect::make(x, caret.y(), 2, caret.height()), Color::hex(0x007AFF));
    }
    painter.restore();
}

void TextView::touchesBegan(const Touch&) {}

// A tap (a drag is the scroll view's and never ends here): editing begins when it has
// not, and the cursor goes where the finger landed.
void TextView::touchesEnded(const Touch& touch) {
    const Point at = touch.locationIn(*this);
    if (!pointInside(at)) return;
    // A finger that moved (over a text with nowhere to scroll) made no tap.
    const Point moved{touch.rootLocation.x - touch.rootStartLocation.x, touch.rootLocation.y - touch.rootStartLocation.y};
    if (std::hypot(moved.x, moved.y) > kTapSlop) return;
    auto keep = shared_from_this();
    if (!isFirstResponder()) {
        // Editing begins with the cursor at the end; the text stays where the finger found it.
        const Point shown = contentOffset();
        if (!becomeFirstResponder()) return;
        setContentOffset(shown);
        updateContentSize();
    }
    if (markedTextRange().length > 0) return;
    setSelectedRange(fnd::TextRange{cursorIndexAtPoint(at), 0});
}

}  // namespace ui
