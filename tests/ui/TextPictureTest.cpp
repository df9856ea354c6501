// Text drawn and measured through the shared layout cache comes out exactly as
// it did when every label was laid out afresh: the pixels of a screen full of
// text kinds are compared with a hash taken before the cache existed, on the
// first drawing and on later ones that reuse cached layouts.

#include "platform/ui/Label.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Render.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>

// From PangoText.h, which brings Pango's headers.
namespace ui::pangotext {
std::size_t liveFontMaps();
}

namespace {

using namespace ui;

std::shared_ptr<Label> textLabel(const Rect& frame, const std::string& text) {
    auto label = Label::create(frame);
    label->setText(text);
    return label;
}

// A screen with wrapped, truncated, aligned, spaced, attributed and rotated text.
std::shared_ptr<View> textScreen() {
    auto root = View::create(Rect::make(0, 0, 320, 400));
    root->setBackgroundColor(Color::white());
    auto title = textLabel(Rect::make(10, 5, 300, 30), "话费充值 Top-up");
    title->setFont(Font::boldSystem(18));
    title->setTextAlignment(TextAlignment::Center);
    root->addSubview(title);
    auto wrapped = textLabel(Rect::make(10, 40, 140, 80),
                             "每月 30 元 · monthly data that wraps over several lines of this narrow label");
    wrapped->setNumberOfLines(0);
    wrapped->setFont(Font::system(12));
    root->addSubview(wrapped);
    auto tail = textLabel(Rect::make(160, 40, 150, 40), "A long caption cut at the end of its second line, 截断");
    tail->setNumberOfLines(2);
    tail->setLineBreakMode(LineBreakMode::TruncateTail);
    tail->setTextColor(Color::hex(0x999999));
    root->addSubview(tail);
    auto middle = textLabel(Rect::make(160, 85, 150, 20), "13800138000 的套餐余量与账单明细");
    middle->setLineBreakMode(LineBreakMode::TruncateMiddle);
    middle->setFont(Font::system(13));
    root->addSubview(middle);
    auto right = textLabel(Rect::make(160, 110, 150, 20), "¥ 128.50");
    right->setTextAlignment(TextAlignment::Right);
    right->setTextColor(Color::hex(0xF64141));
    root->addSubview(right);
    auto spaced = textLabel(Rect::make(10, 125, 300, 70), "行间距的提示文字会换行显示，并且在行与行之间留出额外的空白。");
    spaced->setNumberOfLines(0);
    spaced->setLineSpacing(5);
    spaced->setFont(Font::system(14));
    root->addSubview(spaced);
    auto runs = Label::create(Rect::make(10, 200, 300, 40));
    AttributedText attributed("已阅读并同意《服务协议》和 Privacy Policy");
    attributed.addColor(6, 6, Color::hex(0x1E90FF)).addUnderline(6, 6).addFont(13, 3, Font::boldSystem(16));
    runs->setAttributedText(attributed);
    runs->setNumberOfLines(0);
    root->addSubview(runs);
    auto faded = Label::create(Rect::make(10, 245, 300, 22));
    AttributedText fadedText("半透明 with runs");
    fadedText.addColor(0, 3, Color::hex(0x00AA00));
    faded->setAttributedText(fadedText);
    faded->setAlpha(0.5);
    root->addSubview(faded);
    auto turned = textLabel(Rect::make(40, 290, 200, 24), "旋转 rotated text");
    turned->setTransform(AffineTransform::rotation(std::numbers::pi / 12));
    root->addSubview(turned);
    // Cut to the lines that fit the frame's height.
    auto clipped = textLabel(Rect::make(10, 340, 140, 34), "A paragraph with more lines than its frame can show at once");
    clipped->setNumberOfLines(0);
    root->addSubview(clipped);
    auto justified = textLabel(Rect::make(160, 330, 150, 60), "Justified text spreads its words across the full width");
    justified->setNumberOfLines(0);
    justified->setTextAlignment(TextAlignment::Justified);
    justified->setFont(Font::system(11));
    root->addSubview(justified);
    return root;
}

// FNV-1a over the rendered pixels of `root` at `scale`.
std::uint64_t pictureHash(View& root, double scale) {
    root.layoutIfNeeded();
    const int w = static_cast<int>(std::ceil(root.bounds().width() * scale));
    const int h = static_cast<int>(std::ceil(root.bounds().height() * scale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    {
        Painter painter(cr);
        renderView(painter, root);
        // Text the painter draws directly: cut by the rect's height, and with runs under a group alpha.
        painter.drawText("Drawn straight through the painter, three lines at most in this rect",
                         Rect::make(170, 250, 140, 30), TextStyle{Font::system(12)});
        painter.setAlpha(0.6);
        AttributedText runs("Painter runs 颜色");
        runs.addColor(7, 4, Color::hex(0xF64141));
        painter.drawText(runs, Rect::make(170, 285, 140, 20), TextStyle{Font::boldSystem(12)});
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    std::uint64_t hash = 1469598103934665603ull;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x) hash = (hash ^ data[y * stride + x]) * 1099511628211ull;
    cairo_surface_destroy(surface);
    return hash;
}

std::string hex(std::uint64_t v) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(v));
    return buffer;
}

TEST(TextPicture, ScreenOfTextKindsStaysByteIdenticalAcrossDrawings) {
    auto screen = textScreen();
    // Measuring between drawings must not hand a drawing a layout made for measuring.
    auto measureAll = [&] {
        for (const auto& view : screen->subviews())
            if (auto label = std::dynamic_pointer_cast<Label>(view)) label->sizeThatFits(Size{140, 0});
        TextMeasure::sizeOfText("Drawn straight through the painter, three lines at most in this rect",
                                Font::system(12), 140);
    };
    const std::uint64_t kAtTwo = 0xec18004bbf1f299eull, kAtThree = 0xb120e44980167063ull, kAtOne = 0xe9bab16e4b3be3d5ull;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(hex(pictureHash(*screen, 2)), hex(kAtTwo));
        measureAll();
        EXPECT_EQ(hex(pictureHash(*screen, 3)), hex(kAtThree));
        EXPECT_EQ(hex(pictureHash(*screen, 1)), hex(kAtOne));
    }
}

TEST(TextPicture, LayoutCacheStaysWithinItsBoundAndReusesLayouts) {
    const Size first = TextMeasure::sizeOfText("重复测量 the same text", Font::system(15), 120);
    const std::size_t held = TextMeasure::cachedLayoutCount();
    EXPECT_EQ(TextMeasure::sizeOfText("重复测量 the same text", Font::system(15), 120), first);
    EXPECT_EQ(TextMeasure::cachedLayoutCount(), held);
    for (std::size_t i = 0; i < TextMeasure::maxCachedLayouts() + 100; ++i)
        TextMeasure::sizeOfText("label " + std::to_string(i), Font::system(12));
    EXPECT_EQ(TextMeasure::cachedLayoutCount(), TextMeasure::maxCachedLayouts());
    // Dropped layouts are laid out again with the same result.
    EXPECT_EQ(TextMeasure::sizeOfText("重复测量 the same text", Font::system(15), 120), first);
}

// Text drawn at scale after scale (a window resized through many sizes) keeps no more
// than one font map's worth of fonts: the cache starts over with a new one and the old
// goes. What is drawn afterwards is the same.
TEST(TextPicture, TextDrawnAtManyScalesKeepsOneFontMap) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
    for (int i = 0; i < 200; ++i) {
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, 0.5 + i * 0.0125, 0.5 + i * 0.0125);
        {
            Painter painter(cr);
            painter.drawText("缩放 scale " + std::to_string(i), Rect::make(0, 0, 120, 40), TextStyle{Font::system(15)});
        }
        cairo_destroy(cr);
    }
    cairo_surface_destroy(surface);
    EXPECT_LE(pangotext::liveFontMaps(), 1u);
    EXPECT_EQ(hex(pictureHash(*textScreen(), 2)), hex(0xec18004bbf1f299eull));
}

}  // namespace
