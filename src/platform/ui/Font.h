#pragma once
// Fonts and the text layout values shared by labels, buttons and the painter.
//
// The platform has one system font family; a font is its size in points and
// whether it is bold. Latin text is set in Liberation Sans, Chinese text in
// WenQuanYi Micro Hei (see TextMeasure).

namespace ui {

struct Font {
    double size = 17;
    bool bold = false;

    static Font system(double size) { return Font{size, false}; }
    static Font boldSystem(double size) { return Font{size, true}; }

    bool operator==(const Font&) const = default;
};

enum class TextAlignment { Left, Center, Right, Justified, Natural };

enum class LineBreakMode {
    // Both wrapping modes break lines where the Unicode line-breaking rules
    // allow: after words, between Chinese characters, never inside a number nor
    // before closing punctuation; a word longer than the line is cut between
    // characters, without a hyphen.
    WordWrap,
    CharWrap,
    Clip,            // cut off at the edge
    TruncateHead,    // "…end"
    TruncateTail,    // "start…"
    TruncateMiddle,  // "sta…end"
};

}  // namespace ui
