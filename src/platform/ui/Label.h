#pragma once
// A read-only text view: plain or attributed text, font, colour, alignment,
// line limit and line break mode. Text is centred vertically in the bounds,
// as on the phone; sizeThatFits measures with TextMeasure.

#include "platform/ui/AttributedText.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <optional>
#include <string>

namespace ui {

class Label : public View {
public:
    static std::shared_ptr<Label> create(Rect frame = {});
    explicit Label(Rect frame = {}) : View(frame) {}

    const std::string& text() const { return plain_.text; }
    // Plain text; drops attributed runs. A new text, font, line limit or line
    // spacing changes the label's natural size: a label placed by constraints is
    // laid out again at its new size (see View::invalidateIntrinsicContentSize).
    void setText(const std::string& text);
    // Text with runs of colour and font (UTF-16 ranges); text() becomes its plain text.
    void setAttributedText(const AttributedText& text);
    const std::optional<AttributedText>& attributedText() const { return attributed_; }

    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color) { textColor_ = color; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }
    // 0: as many lines as needed. Default 1.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    // Default TruncateTail.
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode) { lineBreakMode_ = mode; }
    // Extra points between lines (a paragraph style's line spacing). Default 0.
    double lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(double spacing);
    // A one-line label whose text is wider than its bounds draws it in a smaller font,
    // down to minimumScaleFactor of its size, and cuts what still does not fit by its
    // line break mode. Off by default.
    static constexpr double kDefaultMinimumScale = 0.5;
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
    void setAdjustsFontSizeToFitWidth(bool on) { adjustsFontSizeToFitWidth_ = on; }
    // 0 (the default) lets the font shrink to half its size (kDefaultMinimumScale).
    double minimumScaleFactor() const { return minimumScaleFactor_; }
    void setMinimumScaleFactor(double factor) { minimumScaleFactor_ = std::clamp(factor, 0.0, 1.0); }
    // The font the text is drawn with in the current bounds (measured with Pango).
    Font fittedFont() const;

    // The text's size within `size.width` (unbounded when 0) and the line
    // limit, rounded up to whole points.
    Size sizeThatFits(Size size) const override;
    std::optional<Size> intrinsicContentSize() const override;
    void draw(Painter& painter, const Rect& bounds) const override;

    // The style the label draws with.
    TextStyle textStyle() const;

protected:
    void setup() override;

private:
    // The text without runs (what text() gives), and the runs when there are any: the
    // text is measured and drawn in place, never copied for a frame.
    AttributedText plain_;
    std::optional<AttributedText> attributed_;
    const AttributedText& content() const { return attributed_ ? *attributed_ : plain_; }
    Font font_ = Font::system(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    int numberOfLines_ = 1;
    LineBreakMode lineBreakMode_ = LineBreakMode::TruncateTail;
    double lineSpacing_ = 0;
    bool adjustsFontSizeToFitWidth_ = false;
    double minimumScaleFactor_ = 0;
};

}  // namespace ui
