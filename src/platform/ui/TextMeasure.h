#pragma once
// Text measurement with Pango at 72 dpi, so a 17-point font is 17 points tall
// as on the phone. Latin text is set in Liberation Sans (Helvetica's widths,
// as the phone's system face), Chinese in WenQuanYi Micro Hei. The painter lays
// text out with the same rules, so what is measured here is what is drawn.

#include "platform/ui/AttributedText.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ui {

struct TextStyle {
    Font font;
    Color color = Color{0, 0, 0, 1};
    TextAlignment alignment = TextAlignment::Left;
    int numberOfLines = 0;  // 0: as many as needed
    LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
    double lineSpacing = 0;  // extra points between lines (none after the last)
};

// One line of a laid-out text: where it starts and how many UTF-16 units it
// holds (its trailing spaces and line break included), and its drawn width.
struct TextLine {
    std::size_t start = 0;
    std::size_t length = 0;
    double width = 0;
};

class TextMeasure {
public:
    // Size of `text` set in `font`: wrapped at `maxWidth` when it is above 0,
    // at most `numberOfLines` lines when that is above 0. Empty text is 0×0.
    static Size sizeOfText(const std::string& text, const Font& font, double maxWidth = 0,
                           int numberOfLines = 0, LineBreakMode mode = LineBreakMode::WordWrap);
    // The same for text with runs; `style.font` is the font outside the runs.
    static Size sizeOfText(const AttributedText& text, const TextStyle& style, double maxWidth = 0);

    // Number of lines `text` takes when wrapped at `maxWidth` (0: no wrapping).
    static int lineCount(const std::string& text, const Font& font, double maxWidth,
                         LineBreakMode mode = LineBreakMode::WordWrap);

    // The UTF-16 index of the character under `point` when `text` is laid out
    // from the origin at `maxWidth` (0: no wrapping) in `style` (no line limit,
    // truncation counted as wrapping). The lines are walked from the top: the
    // first line whose band (ascent above to descent below its baseline,
    // widened to whole points) and horizontal extent hold the point gives the
    // character; a point above the line tested, or in none, gives none.
    static std::optional<std::size_t> characterIndexAtPoint(const AttributedText& text, const TextStyle& style,
                                                            double maxWidth, Point point);

    // The lines `text` is broken into at `maxWidth` (0: only at line breaks) in
    // `style`, with no line limit.
    static std::vector<TextLine> lines(const std::string& text, const TextStyle& style, double maxWidth);

    // Where the cursor stands before the character at the UTF-16 index `index`
    // (clamped to the end) when `text` is laid out from the origin at `maxWidth`
    // (0: no wrapping) in `style`, with no line limit: its x and the top and
    // height of its line. A cursor after a final line break stands on the empty
    // line below it.
    static Rect caretRect(const std::string& text, const TextStyle& style, double maxWidth, std::size_t index);

    // The cursor position (UTF-16 index) nearest `point` when `text` is laid out as for
    // caretRect: on the line at the point's height (the last line below the text, the
    // first above it), at the boundary whose cursor x is nearest the point's; never
    // between the two halves of a surrogate pair, and before a line's break or the space
    // a wrapped line ends in.
    static std::size_t cursorIndexAtPoint(const std::string& text, const TextStyle& style, double maxWidth,
                                          Point point);

    // Height of one line of the font.
    static double lineHeight(const Font& font);

    // Sets this thread up for text ahead of its first layout: its layout cache and its
    // font map, whose font configuration then loads on Pango's own thread meanwhile.
    static void prepare();

    // Layouts this thread keeps for measuring and drawing again (bounded, least
    // recently used dropped first).
    static std::size_t cachedLayoutCount();
    static std::size_t maxCachedLayouts();
};

}  // namespace ui
