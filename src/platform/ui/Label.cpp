/*
 * Implements Label, a view that ignores touches and keeps its text in a plain AttributedText plus,
 * when runs were set, an attributed one. It measures the text with TextMeasure and draws it
 * through Painter. Setters that affect the measured size compare first and call
 * invalidateIntrinsicContentSize only on a real change, so a repeated value causes no relayout.
 * The colour, alignment and break-mode setters in the header do not invalidate.
 * intrinsicContentSize is sizeThatFits with no width, and draw shrinks the font with fittedFont
 * before centring the text block.
 */
#include "platform/ui/Label.h"

#include "platform/ui/Painter.h"
#include "platform/ui/TextMeasure.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// Compares position, length, colour, font and underline of each run. std::equal with four
// iterators also returns false when the run counts differ.
bool sameRuns(const std::vector<TextRun>& a, const std::vector<TextRun>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TextRun& x, const TextRun& y) {
        return x.location == y.location && x.length == y.length && x.color == y.color && x.font == y.font &&
               x.underline == y.underline;
    });
}

}  // namespace

std::shared_ptr<Label> Label::create(Rect frame) { return View::make<Label>(frame); }

void Label::setup() {
    View::setup();
    // Labels ignore touches unless a caller turns interaction back on.
    setUserInteractionEnabled(false);
}

void Label::setText(const std::string& text) {
    // The same plain text is a no-op only when no attributed text is set; otherwise the call still
    // drops the runs.
    if (plain_.text == text && !attributed_) return;
    plain_.text = text;
    attributed_.reset();
    invalidateIntrinsicContentSize();
}

void Label::setAttributedText(const AttributedText& text) {
    // plain_ mirrors the attributed text, so text() and the emptiness checks in sizing and drawing
    // see it.
    if (attributed_ && attributed_->text == text.text && sameRuns(attributed_->runs, text.runs)) return;
    plain_.text = text.text;
    attributed_ = text;
    invalidateIntrinsicContentSize();
}

void Label::setFont(const Font& font) {
    if (font_ == font) return;
    font_ = font;
    invalidateIntrinsicContentSize();
}

void Label::setNumberOfLines(int lines) {
    // A negative limit becomes 0, which means unlimited.
    lines = lines < 0 ? 0 : lines;
    if (numberOfLines_ == lines) return;
    numberOfLines_ = lines;
    invalidateIntrinsicContentSize();
}

void Label::setLineSpacing(double spacing) {
    // Negative spacing becomes 0, and so does NaN, since it fails the comparison.
    spacing = spacing > 0 ? spacing : 0;
    if (lineSpacing_ == spacing) return;
    lineSpacing_ = spacing;
    invalidateIntrinsicContentSize();
}

TextStyle Label::textStyle() const {
    TextStyle style;
    style.font = font_;
    style.color = textColor_;
    style.alignment = alignment_;
    style.numberOfLines = numberOfLines_;
    style.lineBreakMode = lineBreakMode_;
    style.lineSpacing = lineSpacing_;
    return style;
}

Size Label::sizeThatFits(Size size) const {
    if (plain_.text.empty()) return Size{0, 0};
    // A width that is not finite or not positive becomes 0, which means unbounded.
    const double width = std::isfinite(size.width) && size.width > 0 ? size.width : 0;
    // A single-line label measures its whole line; only wrapping labels use the width.
    const double wrapWidth = numberOfLines_ == 1 ? 0 : width;
    TextStyle style = textStyle();
    // Measuring always uses a wrapping mode: CharWrap stays CharWrap, and every other mode, the
    // truncating ones included, is measured as WordWrap.
    style.lineBreakMode = lineBreakMode_ == LineBreakMode::CharWrap ? LineBreakMode::CharWrap : LineBreakMode::WordWrap;
    const Size measured = TextMeasure::sizeOfText(content(), style, wrapWidth);
    // Rounded up to whole points, so 120.3 by 20.1 becomes 121 by 21.
    return Size{std::ceil(measured.width), std::ceil(measured.height)};
}

std::optional<Size> Label::intrinsicContentSize() const {
    // With zero width, a wrapping label reports its text laid out with no width limit.
    return sizeThatFits(Size{0, 0});
}

Font Label::fittedFont() const {
    // Only a one-line label with the option on and some text ever shrinks.
    if (!adjustsFontSizeToFitWidth_ || numberOfLines_ != 1 || plain_.text.empty()) return font_;
    const double available = bounds().width();
    // Also returns the font unchanged when the width is NaN.
    if (!(available > 0)) return font_;
    TextStyle style = textStyle();
    const AttributedText& content = this->content();
    const double natural = TextMeasure::sizeOfText(content, style, 0).width;
    if (natural <= available) return font_;
    // The smallest size allowed: a label with no minimum stops at half its size, where a
    // name is still read; a text that does not fit even then is cut by the line break mode.
    const double scale = minimumScaleFactor_ > 0 ? minimumScaleFactor_ : kDefaultMinimumScale;
    const double smallest = std::max(font_.size * scale, 1.0);
    // Starts from a proportional guess: a 17-point font whose text is 200 wide in 150 available
    // gives 17 * 150 / 200 = 12.75. With the default scale the floor is 8.5, and never less than
    // 1.
    double size = std::max(smallest, font_.size * available / natural);
    // Glyph widths do not scale exactly with the size: step down until the line fits.
    for (int step = 0; step < 8 && size > smallest; ++step) {
        style.font.size = size;
        if (TextMeasure::sizeOfText(content, style, 0).width <= available) break;
        size = std::max(smallest, size - 0.5);
    }
    Font fitted = font_;
    fitted.size = size;
    return fitted;
}

void Label::draw(Painter& painter, const Rect& bounds) const {
    if (plain_.text.empty()) return;
    TextStyle style = textStyle();
    style.font = fittedFont();
    const AttributedText& content = this->content();
    // Centre the text block vertically, as the phone's label does.
    Size fits = TextMeasure::sizeOfText(content, style, bounds.width());
    // The height is capped at the bounds, so a text taller than the label starts at its top edge.
    // Example: a 20-point block in 40-point bounds starts 10 points down.
    const double height = std::min(fits.height, bounds.height());
    const double y = bounds.y() + (bounds.height() - height) / 2;
    painter.drawText(content, Rect::make(bounds.x(), y, bounds.width(), height), style);
}

}  // namespace ui
