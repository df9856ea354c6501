/*
 * Answers size, line and cursor questions by laying text out with Pango through
 * pangotext::measuringLayout and reading the layout back. Pango indexes bytes of UTF-8 while
 * callers count UTF-16 units. Every byte index read from a layout is therefore turned into the
 * UTF-16 length of the layout's text up to that byte, and caretRect converts the other way with
 * utf8Offset. Position queries first pass the style through allLines so that no truncation or line
 * limit hides characters. cursorIndexAtPoint is built on lines and caretRect.
 */
#include "platform/ui/TextMeasure.h"

#include "platform/ui/PangoText.h"

#include "platform/foundation/text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {
namespace {

Size measureWith(const std::string& text, const std::vector<TextRun>& runs, const TextStyle& style, double maxWidth,
                 int* lines) {
    // Empty text never builds a layout and reports zero lines.
    if (text.empty()) {
        if (lines) *lines = 0;
        return Size{0, 0};
    }
    // The line limit goes both to the layout and to measure, which also fills `lines` when given.
    return pangotext::measuringLayout(text, runs, style, maxWidth, style.numberOfLines)->measure(style.numberOfLines, lines);
}

// `style` laid out whole: no line limit, truncation modes wrapping instead.
TextStyle allLines(const TextStyle& style) {
    TextStyle wrapping = style;
    wrapping.numberOfLines = 0;
    // CharWrap is kept; every other mode, truncating ones included, becomes WordWrap so every
    // character is laid out.
    if (wrapping.lineBreakMode != LineBreakMode::CharWrap) wrapping.lineBreakMode = LineBreakMode::WordWrap;
    return wrapping;
}

}  // namespace

Size TextMeasure::sizeOfText(const std::string& text, const Font& font, double maxWidth, int numberOfLines,
                             LineBreakMode mode) {
    TextStyle style;
    style.font = font;
    style.numberOfLines = numberOfLines;
    style.lineBreakMode = mode;
    return measureWith(text, {}, style, maxWidth, nullptr);
}

Size TextMeasure::sizeOfText(const AttributedText& text, const TextStyle& style, double maxWidth) {
    return measureWith(text.text, text.runs, style, maxWidth, nullptr);
}

int TextMeasure::lineCount(const std::string& text, const Font& font, double maxWidth, LineBreakMode mode) {
    TextStyle style;
    style.font = font;
    style.lineBreakMode = mode;
    int lines = 0;
    // Only the line count written through the pointer is wanted; the size is discarded.
    measureWith(text, {}, style, maxWidth, &lines);
    return lines;
}

std::optional<std::size_t> TextMeasure::characterIndexAtPoint(const AttributedText& text, const TextStyle& style,
                                                              double maxWidth, Point point) {
    // Non-finite coordinates are rejected before they are scaled by PANGO_SCALE and rounded.
    if (text.text.empty() || !std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    const auto laid = pangotext::measuringLayout(text.text, text.runs, allLines(style), maxWidth, 0);
    PangoLayout* layout = laid->layout;
    // Byte indices from the layout refer to the layout's own text, so that text is what gets
    // converted to UTF-16.
    const std::string laidOut = pango_layout_get_text(layout);
    std::optional<std::size_t> found;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        const int baseline = pango_layout_iter_get_baseline(iter);
        PangoRectangle lineLogical;
        pango_layout_line_get_extents(line, nullptr, &lineLogical);  // y relative to the baseline
        // Pango units are PANGO_SCALE (1024) per point; floor and ceil widen the band to whole
        // points, e.g. baseline 13312 plus y -13000 is 312/1024 ≈ 0.3, so top is 0.
        const double top = std::floor(static_cast<double>(baseline + lineLogical.y) / PANGO_SCALE);
        const double bottom = std::ceil(static_cast<double>(baseline + lineLogical.y + lineLogical.height) / PANGO_SCALE);
        // Lines run downward, so a point above this line cannot fall in any later one.
        if (point.y < top) break;
        const double left = static_cast<double>(logical.x) / PANGO_SCALE;
        const double right = static_cast<double>(logical.x + logical.width) / PANGO_SCALE;
        if (point.y <= bottom && point.x >= left && point.x <= right) {
            int index = 0, trailing = 0;
            // The line's own x positions start where the line is placed in the layout.
            const int lineStart = logical.x - lineLogical.x;
            pango_layout_line_x_to_index(line, static_cast<int>(std::lround(point.x * PANGO_SCALE)) - lineStart,
                                         &index, &trailing);
            // A negative index is clamped to 0 and a byte count past the text to its size.
            const auto bytes = static_cast<std::size_t>(std::max(0, index));
            found = fnd::utf16Length(std::string_view(laidOut).substr(0, std::min(bytes, laidOut.size())));
            break;
        }
    } while (pango_layout_iter_next_line(iter));
    // The loop is left only by break or by running out of lines, so the iterator is freed on every
    // path.
    pango_layout_iter_free(iter);
    return found;
}

std::vector<TextLine> TextMeasure::lines(const std::string& text, const TextStyle& style, double maxWidth) {
    std::vector<TextLine> out;
    if (text.empty()) return out;
    const auto laid = pangotext::measuringLayout(text, {}, allLines(style), maxWidth, 0);
    const std::string_view laidOut = pango_layout_get_text(laid->layout);
    auto units = [&](int bytes) {
        return fnd::utf16Length(laidOut.substr(0, std::min(static_cast<std::size_t>(std::max(0, bytes)), laidOut.size())));
    };
    for (GSList* item = pango_layout_get_lines_readonly(laid->layout); item; item = item->next) {
        auto* line = static_cast<PangoLayoutLine*>(item->data);
        const std::size_t start = units(line->start_index);
        // Each length runs to the next line's start, so trailing spaces and the break count:
        // "ab\ncd" gives {0, 3} and {3, 2}.
        const std::size_t next = item->next ? units(static_cast<PangoLayoutLine*>(item->next->data)->start_index)
                                            : fnd::utf16Length(laidOut);
        PangoRectangle logical;
        pango_layout_line_get_extents(line, nullptr, &logical);
        out.push_back(TextLine{start, next - start, static_cast<double>(logical.width) / PANGO_SCALE});
    }
    return out;
}

Rect TextMeasure::caretRect(const std::string& text, const TextStyle& style, double maxWidth, std::size_t index) {
    // Empty text has no layout: the caret sits at the origin, one line tall.
    if (text.empty()) return Rect::make(0, 0, 0, lineHeight(style.font));
    const auto laid = pangotext::measuringLayout(text, {}, allLines(style), maxWidth, 0);
    const std::string laidOut = pango_layout_get_text(laid->layout);
    PangoRectangle strong;
    pango_layout_get_cursor_pos(laid->layout, static_cast<int>(pangotext::utf8Offset(laidOut, index)), &strong,
                                nullptr);
    return Rect::make(static_cast<double>(strong.x) / PANGO_SCALE, static_cast<double>(strong.y) / PANGO_SCALE, 0,
                      static_cast<double>(strong.height) / PANGO_SCALE);
}

std::size_t TextMeasure::cursorIndexAtPoint(const std::string& text, const TextStyle& style, double maxWidth,
                                            Point point) {
    if (text.empty()) return 0;
    const std::vector<TextLine> laidOut = lines(text, style, maxWidth);
    if (laidOut.empty()) return 0;
    // The line at the point's height: the last whose top is not below it.
    std::size_t line = 0;
    for (std::size_t i = 1; i < laidOut.size(); ++i)
        if (caretRect(text, style, maxWidth, laidOut[i].start).y() <= point.y) line = i;
    const std::size_t first = laidOut[line].start;
    std::size_t last = first + laidOut[line].length;
    // The cursor stands before a line's break, and before the space a wrapped line ends
    // in (after it, it would stand on the next line).
    if (last > first && (line + 1 < laidOut.size() || fnd::utf16CharacterAt(text, last - 1) == u'\n')) --last;
    std::size_t best = first;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = first; i <= last; ++i) {
        // Never between the two halves of a surrogate pair.
        if (const auto unit = fnd::utf16CharacterAt(text, i); unit && *unit >= 0xDC00 && *unit <= 0xDFFF) continue;
        // Strict less-than keeps the earliest boundary among equal distances.
        const double distance = std::abs(caretRect(text, style, maxWidth, i).x() - point.x);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

double TextMeasure::lineHeight(const Font& font) {
    TextStyle style;
    style.font = font;
    // "Ag" reaches both ascender and descender height; width 0 means no wrapping.
    return measureWith("Ag", {}, style, 0, nullptr).height;
}

void TextMeasure::prepare() { pangotext::prepare(); }

std::size_t TextMeasure::cachedLayoutCount() { return pangotext::cachedLayoutCount(); }

std::size_t TextMeasure::maxCachedLayouts() { return pangotext::kMaxCachedLayouts; }

}  // namespace ui
