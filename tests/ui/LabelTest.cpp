#include "platform/ui/Label.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextMeasure.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/text.h"

namespace {

using namespace ui;

// The label drawn at twice its size into a picture of its own, pixel by pixel.
std::vector<unsigned char> labelPixels(const Label& label) {
    const int width = static_cast<int>(std::ceil(label.bounds().width() * 2));
    const int height = static_cast<int>(std::ceil(label.bounds().height() * 2));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 2, 2);
    {
        Painter painter(cr);
        label.draw(painter, label.bounds());
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const auto* data = cairo_image_surface_get_data(surface);
    std::vector<unsigned char> out(data, data + cairo_image_surface_get_stride(surface) * height);
    cairo_surface_destroy(surface);
    return out;
}

TEST(TextMeasure, LatinTakesHelveticasWidthsAndChineseAFullSquare) {
    // The phone's system face sets Latin text at Helvetica's widths (these are
    // its advances, in thousandths of the size, with its kerning of "Te").
    struct Case {
        std::string text;
        double thousandths;
    };
    // Glyphs stand at their exact advances, not rounded to whole points.
    for (const Case& c : {Case{"abcdefghijklmnopqrstuvwxyz", 12726}, Case{"0123456789", 5560}, Case{"Tesvan", 3168}})
        EXPECT_NEAR(TextMeasure::sizeOfText(c.text, Font::system(100)).width, c.thousandths / 10, 0.25) << c.text;
    EXPECT_NEAR(TextMeasure::sizeOfText("话费余额", Font::system(16)).width, 64, 0.05);
    EXPECT_NEAR(TextMeasure::sizeOfText("充值100元", Font::system(100)).width, 300 + 166.8, 2)
        << "digits among Chinese are set in the Latin face";
}

// The text of each line of `text` laid out at `width`.
std::vector<std::string> linesOf(const std::string& text, const TextStyle& style, double width) {
    std::vector<std::string> out;
    for (const TextLine& line : TextMeasure::lines(text, style, width))
        out.push_back(fnd::utf16Substring(text, line.start, line.length).value_or("?"));
    return out;
}

TEST(TextMeasure, LinesBreakAtWordsAndBetweenChineseNeverInANumberNorBeforeClosingPunctuation) {
    struct Case {
        std::string text;
        std::vector<std::string> whole;  // never cut
    };
    const Case cases[] = {
        {"Hello, I can't read the words of this message, it wraps", {"Hello,", "can't", "words", "message,"}},
        {"您好[):]，欢迎使用Korvena在线客服！发送“菜单”查看常见问题。", {"Korvena"}},
        {"话费余额125.50元，本月已用 1,024.75 元。您的积分为 3000 分！", {"125.50", "1,024.75", "3000"}},
    };
    const std::vector<std::string> closing{"，", "。", "！", "”", "、", ")", ",", "."};
    for (LineBreakMode mode : {LineBreakMode::WordWrap, LineBreakMode::CharWrap}) {
        TextStyle style;
        style.font = Font::system(15);
        style.lineBreakMode = mode;
        for (const Case& c : cases) {
            double widest = 0;
            for (const auto& word : c.whole) widest = std::max(widest, TextMeasure::sizeOfText(word, style.font).width);
            const double full = TextMeasure::sizeOfText(c.text, style.font).width;
            for (double width = std::ceil(widest) + 1; width < full; width += 3) {
                const auto lines = linesOf(c.text, style, width);
                std::string joined, shown;
                for (const auto& line : lines) {
                    joined += line;
                    shown += "[" + line + "]";
                }
                SCOPED_TRACE(shown + " at " + std::to_string(width));
                ASSERT_EQ(joined, c.text);
                ASSERT_GE(lines.size(), 2u);
                for (std::size_t i = 1; i < lines.size(); ++i) {
                    for (const auto& mark : closing) EXPECT_NE(lines[i].rfind(mark, 0), 0u) << "line starts with " << mark;
                    // A cut inside a word leaves a piece of it at either side of the break.
                    const std::string around = lines[i - 1] + "\n" + lines[i];
                    for (const auto& word : c.whole)
                        for (std::size_t cut = 1; cut < word.size(); ++cut)
                            EXPECT_EQ(around.find(word.substr(0, cut) + "\n" + word.substr(cut)), std::string::npos)
                                << word << " cut";
                }
            }
        }
    }
}

TEST(TextMeasure, AWordLongerThanTheLineIsCutWithoutAHyphen) {
    TextStyle style;
    style.font = Font::system(15);
    const std::string word = "Supercalifragilisticexpialidocious";
    const auto lines = TextMeasure::lines(word, style, 80);
    ASSERT_GE(lines.size(), 3u);
    for (const TextLine& line : lines) {
        const std::string piece = fnd::utf16Substring(word, line.start, line.length).value_or("");
        EXPECT_LE(line.width, 80.01);
        // A hyphen drawn at the cut would widen the line beyond its own letters.
        EXPECT_NEAR(line.width, TextMeasure::sizeOfText(piece, style.font).width, 0.01) << piece;
    }
}

TEST(TextMeasure, SizeGrowsWithTheFontAndChineseMeasures) {
    const Size small = TextMeasure::sizeOfText("Balance 12.50", Font::system(12));
    const Size big = TextMeasure::sizeOfText("Balance 12.50", Font::system(17));
    EXPECT_GT(big.width, small.width);
    EXPECT_GT(big.height, small.height);
    // 72 dpi: a line is close to the font size in points, not a third bigger.
    EXPECT_GT(big.height, 17);
    EXPECT_LT(big.height, 26);

    const Size chinese = TextMeasure::sizeOfText("话费余额", Font::system(17));
    EXPECT_GT(chinese.width, 4 * 12);  // four full-width glyphs
    EXPECT_GT(chinese.height, 0);
    EXPECT_GT(TextMeasure::sizeOfText("Hi", Font::boldSystem(17)).width,
              TextMeasure::sizeOfText("Hi", Font::system(17)).width * 0.99);

    EXPECT_EQ(TextMeasure::sizeOfText("", Font::system(17)), (Size{0, 0}));
}

TEST(LabelShrink, AOneLineLabelShrinksItsFontToFitDownToTheMinimumScale) {
    auto label = Label::create(Rect::make(0, 0, 100, 20));
    label->setFont(Font::system(14));
    label->setText("诸葛孔明诸葛孔明诸葛孔明");
    EXPECT_EQ(label->fittedFont(), Font::system(14));  // shrinking is off by default
    label->setAdjustsFontSizeToFitWidth(true);
    const Font fitted = label->fittedFont();
    EXPECT_LT(fitted.size, 14);
    EXPECT_LE(TextMeasure::sizeOfText(label->text(), fitted).width, 100);
    // Not below the minimum scale, even if the text is then cut.
    label->setMinimumScaleFactor(0.8);
    EXPECT_DOUBLE_EQ(label->fittedFont().size, 14 * 0.8);
    // A text that fits, or a label of several lines, keeps its font.
    label->setText("李四");
    EXPECT_EQ(label->fittedFont(), Font::system(14));
    label->setText("诸葛孔明诸葛孔明诸葛孔明");
    label->setNumberOfLines(2);
    EXPECT_EQ(label->fittedFont(), Font::system(14));
}

// A label with no minimum scale shrinks a long name to half its font's size and no
// further: what still does not fit is drawn at that size and cut with "…", as a label
// that does not shrink draws it.
TEST(LabelShrink, ALabelStopsShrinkingAtALegibleSizeAndCutsTheRest) {
    const std::string name22 = "诸葛孔明欧阳修司马相如上官婉儿慕容复长孙无忌";
    const struct {
        double width;
        std::string name;
        double minimumScale;
        double smallest;  // the size the label may not go below
        bool cut;         // the name does not fit even at that size
    } cases[] = {
        {100, "李四", 0, 14, false},
        {100, "诸葛孔明诸葛孔明", 0, 7, false},
        {200, name22, 0, 7, false},
        {100, name22, 0, 7, true},
        {100, std::string(200, 'W'), 0, 7, true},
        {100, name22, 0.8, 14 * 0.8, true},
        {100, std::string(200, 'W'), 0.25, 14 * 0.25, true},
    };
    for (const auto& c : cases) {
        auto label = Label::create(Rect::make(0, 0, c.width, 20));
        label->setFont(Font::system(14));
        label->setText(c.name);
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumScaleFactor(c.minimumScale);
        const Font fitted = label->fittedFont();
        const double natural = TextMeasure::sizeOfText(c.name, fitted).width;
        SCOPED_TRACE(c.name + " in " + std::to_string(c.width) + " points");
        EXPECT_GE(fitted.size, c.smallest);
        EXPECT_LE(fitted.size, 14);
        if (!c.cut) {
            EXPECT_LE(natural, c.width);
            continue;
        }
        EXPECT_DOUBLE_EQ(fitted.size, c.smallest);
        EXPECT_GT(natural, c.width);
        // Drawn as a label of that size that does not shrink: cut at its tail.
        auto plain = Label::create(Rect::make(0, 0, c.width, 20));
        plain->setFont(fitted);
        plain->setText(c.name);
        EXPECT_TRUE(labelPixels(*label) == labelPixels(*plain));
    }
}

TEST(TextMeasure, DigitsAndAsterisksAreHalfWidthAlsoAmongChinese) {
    // Digits, "*" and "#" are set as Latin text, not in the emoji font's wide
    // keycap glyphs, whether they stand alone or inside a Chinese run.
    const Font font = Font::system(15);
    const double hanGlyph = TextMeasure::sizeOfText("充值送", font).width / 3;
    for (const std::string inner : {"100", "****", "13", "#"}) {
        const double alone = TextMeasure::sizeOfText(inner, font).width;
        EXPECT_LT(alone, 0.9 * hanGlyph * static_cast<double>(inner.size())) << inner;
        const double among = TextMeasure::sizeOfText("充值" + inner + "送", font).width - 3 * hanGlyph;
        EXPECT_NEAR(among, alone, 1.0) << inner;
    }
}

TEST(TextMeasure, WrappingLineLimitsAndBreakModes) {
    const std::string text = "The quick brown fox jumps over the lazy dog again and again";
    const Font font = Font::system(15);
    const double line = TextMeasure::lineHeight(font);
    const Size oneLine = TextMeasure::sizeOfText(text, font);
    const Size wrapped = TextMeasure::sizeOfText(text, font, 100);
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GT(TextMeasure::lineCount(text, font, 100), 2);
    EXPECT_NEAR(wrapped.height, line * TextMeasure::lineCount(text, font, 100), 1);
    EXPECT_NEAR(oneLine.height, line, 0.5);

    const Size two = TextMeasure::sizeOfText(text, font, 100, 2);
    EXPECT_NEAR(two.height, 2 * line, 1);
    for (LineBreakMode mode : {LineBreakMode::TruncateTail, LineBreakMode::TruncateHead,
                               LineBreakMode::TruncateMiddle, LineBreakMode::Clip, LineBreakMode::CharWrap}) {
        const Size s = TextMeasure::sizeOfText(text, font, 100, 1, mode);
        EXPECT_NEAR(s.height, line, 1) << static_cast<int>(mode);
        EXPECT_LE(s.width, 100.5) << static_cast<int>(mode);
    }
    // Chinese wraps without spaces.
    EXPECT_GT(TextMeasure::lineCount("中国移动通信集团有限公司客户服务中心欢迎您", font, 80), 2);
}

TEST(TextMeasure, BadInputDoesNotCrash) {
    const Font font = Font::system(17);
    EXPECT_GT(TextMeasure::sizeOfText(std::string("ab\xff\xfe" "cd"), font).width, 0);
    EXPECT_GT(TextMeasure::sizeOfText(std::string("\xe4\xb8"), font).width, 0);  // cut inside a character
    EXPECT_GE(TextMeasure::sizeOfText("x", Font::system(-3)).width, 0);
    EXPECT_GE(TextMeasure::sizeOfText("x", Font::system(NAN), NAN, -1).width, 0);
    AttributedText runs("short");
    runs.addColor(3, 100, Color::red()).addFont(50, 2, Font::boldSystem(30)).addColor(0, 0, Color::blue());
    EXPECT_GT(TextMeasure::sizeOfText(runs, TextStyle{}).width, 0);
}

TEST(Label, DefaultsAreThePhones) {
    auto label = Label::create();
    EXPECT_EQ(label->font(), Font::system(17));
    EXPECT_EQ(label->textColor(), Color::black());
    EXPECT_EQ(label->numberOfLines(), 1);
    EXPECT_EQ(label->lineBreakMode(), LineBreakMode::TruncateTail);
    EXPECT_EQ(label->textAlignment(), TextAlignment::Left);
    EXPECT_TRUE(label->backgroundColor().isClear());
    EXPECT_FALSE(label->isUserInteractionEnabled());
}

TEST(Label, SizeToFitMeasuresInWholePoints) {
    auto label = Label::create(Rect::make(5, 6, 10, 10));
    label->setText("联系人 Contacts");
    label->setFont(Font::system(14));
    label->sizeToFit();
    const Rect frame = label->frame();
    EXPECT_EQ(frame.origin, (Point{5, 6}));
    EXPECT_EQ(frame.width(), std::ceil(TextMeasure::sizeOfText("联系人 Contacts", Font::system(14)).width));
    EXPECT_EQ(frame.height(), std::ceil(frame.height()));
    EXPECT_GT(frame.height(), 14);

    label->setText("");
    EXPECT_EQ(label->sizeThatFits(Size{100, 100}), (Size{0, 0}));
}

TEST(Label, LineLimitAndWidthShapeTheFit) {
    auto label = Label::create();
    label->setText("The quick brown fox jumps over the lazy dog again and again");
    const Size single = label->sizeThatFits(Size{100, 0});
    EXPECT_GT(single.width, 100) << "a one-line label keeps its whole line";

    label->setNumberOfLines(0);
    const Size all = label->sizeThatFits(Size{100, 0});
    EXPECT_LE(all.width, 100);
    EXPECT_GT(all.height, 2 * single.height);

    label->setNumberOfLines(2);
    const Size two = label->sizeThatFits(Size{100, 0});
    EXPECT_NEAR(two.height, 2 * single.height, 2);
}

TEST(Label, AttributedRunsChangeTheMeasureAndPlainTextDropsThem) {
    auto label = Label::create();
    AttributedText text("余额 100 元");
    text.addFont(3, 3, Font::boldSystem(30)).addColor(3, 3, Color::hex(0xF64141));
    label->setAttributedText(text);
    EXPECT_EQ(label->text(), "余额 100 元");
    const Size rich = label->sizeThatFits(Size{});
    label->setText("余额 100 元");
    EXPECT_FALSE(label->attributedText());
    const Size plain = label->sizeThatFits(Size{});
    EXPECT_GT(rich.height, plain.height);
    EXPECT_GT(rich.width, plain.width);
}

TEST(Label, LineSpacingGoesBetweenLinesOnlyAndAllLinesStillDraw) {
    auto label = Label::create();
    label->setNumberOfLines(0);
    label->setText("实名认证仅用于身份验证，不会用作其他用途，身份一旦认证成功，将不可更改");
    const Size plain = label->sizeThatFits(Size{120, 0});
    label->setLineSpacing(6);
    const Size spaced = label->sizeThatFits(Size{120, 0});
    const int lines = TextMeasure::lineCount(label->text(), label->font(), 120);
    ASSERT_GE(lines, 3);
    EXPECT_NEAR(spaced.height - plain.height, 6.0 * (lines - 1), 1.0);
    EXPECT_EQ(spaced.width, plain.width);

    label->setText("单行");
    const Size oneSpaced = label->sizeThatFits(Size{120, 0});
    label->setLineSpacing(-3);
    EXPECT_EQ(label->lineSpacing(), 0);
    EXPECT_EQ(label->sizeThatFits(Size{120, 0}), oneSpaced) << "one line gets no spacing";

    // A rect exactly as high as the spaced text keeps every line.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 400);
    cairo_t* cr = cairo_create(surface);
    {
        Painter painter(cr);
        TextStyle style;
        style.font = Font::system(17);
        style.lineSpacing = 6;
        const std::string text = "实名认证仅用于身份验证，不会用作其他用途，身份一旦认证成功，将不可更改";
        const Size measured = TextMeasure::sizeOfText(AttributedText(text), style, 120);
        const Size drawn = painter.drawText(text, Rect::make(0, 0, 120, measured.height), style);
        EXPECT_NEAR(drawn.height, measured.height, 0.01);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// A one-line label lays out only what its line can show: a megabyte name is measured
// and drawn from a bounded start (its end too, cut at the head or middle), so it looks
// exactly as a name that merely overflows the line, ellipsis and all; a text within the
// bound is laid out whole.
// Characters that show nothing take no room: a name padded at either end with more of
// them than the line could hold characters looks as the bare name does, cut or not.
TEST(Label, ANamePaddedWithZeroWidthCharactersShowsTheName) {
    const auto drawn = [](const std::string& text, LineBreakMode mode, double width) {
        auto label = Label::create(Rect::make(0, 0, width, 24));
        label->setText(text);
        label->setLineBreakMode(mode);
        return labelPixels(*label);
    };
    const auto repeat = [](const std::string& piece, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i) out += piece;
        return out;
    };
    const std::string longName = repeat("诸葛孔明", 20);
    const struct { std::string pad; std::size_t times; std::string name; } cases[] = {
        {"\u200B", 300, "张三"},     // zero-width space
        {"\u200B", 5000, "张三"},
        {"\u2060", 300, "李四"},     // word joiner
        {"\uFEFF", 2000, "王五"},    // byte order mark
        {"\u200B", 3000, longName},  // and a name that is cut
    };
    const LineBreakMode modes[] = {LineBreakMode::TruncateTail, LineBreakMode::TruncateHead,
                                   LineBreakMode::TruncateMiddle};
    for (const auto& c : cases)
        for (const LineBreakMode mode : modes) {
            const auto bare = drawn(c.name, mode, 200);
            const std::string pad = repeat(c.pad, c.times);
            EXPECT_TRUE(drawn(pad + c.name, mode, 200) == bare) << c.times << " before " << static_cast<int>(mode);
            EXPECT_TRUE(drawn(c.name + pad, mode, 200) == bare) << c.times << " after " << static_cast<int>(mode);
        }
}

TEST(Label, AOneLineLabelLaysOutOnlyWhatItsLineCanShow) {
    const auto pixels = [](const std::string& text, LineBreakMode mode) {
        auto label = Label::create(Rect::make(0, 0, 200, 24));
        label->setText(text);
        label->setLineBreakMode(mode);
        return labelPixels(*label);
    };
    const auto repeat = [](const std::string& piece, std::size_t bytes) {
        std::string out;
        while (out.size() + piece.size() <= bytes) out += piece;
        return out;
    };
    const struct { std::string piece; LineBreakMode mode; } cases[] = {
        {"a", LineBreakMode::TruncateTail},
        {"e\xCC\x81", LineBreakMode::TruncateTail},                  // a letter and its mark
        {"张", LineBreakMode::TruncateTail},
        {"\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3", LineBreakMode::TruncateTail},  // a flag
        {"b", LineBreakMode::TruncateHead},
        {"c", LineBreakMode::TruncateMiddle},
        {"d", LineBreakMode::Clip},
    };
    for (const auto& c : cases) {
        const std::string huge = "起" + repeat(c.piece, 1 << 20) + "止";
        const std::string overflowing = "起" + repeat(c.piece, 240) + "止";  // wider than the line, within the bound
        EXPECT_TRUE(pixels(huge, c.mode) == pixels(overflowing, c.mode)) << c.piece << " " << static_cast<int>(c.mode);
    }

    // Measured for its natural size, the line is still wider than any screen, not a megabyte's width.
    const std::string name(1000000, 'a');
    const double natural = TextMeasure::sizeOfText(name, Font::system(17), 0, 1).width;
    EXPECT_GT(natural, 2048);
    EXPECT_LT(natural, 100000);
    auto label = Label::create();
    label->setText(name);
    EXPECT_EQ(label->sizeThatFits(Size{0, 0}).width, std::ceil(natural));

    // Within the bound a one-line text is laid out whole: its width is that of the text
    // laid out without a line limit, runs and all.
    AttributedText marked(repeat("张a", 255));
    marked.addColor(3, 40, Color::red());
    TextStyle one;
    one.numberOfLines = 1;
    TextStyle all;
    all.numberOfLines = 0;
    EXPECT_EQ(TextMeasure::sizeOfText(marked, one, 0), TextMeasure::sizeOfText(marked, all, 0));
}

}  // namespace
