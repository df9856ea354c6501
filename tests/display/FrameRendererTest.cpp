// The window's frames drawn only in part (where the work since the last frame said it
// changed the window) come out as the whole window drawn again would, frame after frame.

#include "platform/display/FrameRenderer.h"

#include <cairo.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace {

using namespace ui;

bool samePicture(cairo_surface_t* a, cairo_surface_t* b) {
    const int height = cairo_image_surface_get_height(a), stride = cairo_image_surface_get_stride(a);
    if (height != cairo_image_surface_get_height(b) || stride != cairo_image_surface_get_stride(b)) return false;
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    return std::memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b),
                       static_cast<std::size_t>(height) * static_cast<std::size_t>(stride)) == 0;
}

std::string tiles(const std::vector<display::PixelRect>& rects) {
    std::string text;
    for (const auto& r : rects)
        text += std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                std::to_string(r.height) + "; ";
    return text;
}

// A screen with a banner (pages sliding in a scroll view, dots under them) between
// views that stay, the banner's edges off whole pixels at the scales drawn.
struct BannerScreen {
    std::shared_ptr<View> root = View::create(Rect::make(0, 0, 320, 480));
    std::shared_ptr<View> banner = View::create(Rect::make(0, 60.5, 320, 150.25));
    std::shared_ptr<ScrollView> pages = ScrollView::create(Rect::make(0, 0, 320, 150.25));
    std::shared_ptr<View> dots = View::create(Rect::make(140, 130, 40, 8));
    std::shared_ptr<View> above = View::create(Rect::make(10, 20, 300, 30));
    std::shared_ptr<Label> below = Label::create(Rect::make(10, 230, 300, 40));

    BannerScreen() {
        root->setBackgroundColor(Color::white());
        banner->setKeepsChangesWithin(true);
        pages->setContentSize({320 * 3, 150.25});
        const Color colours[] = {Color::hex(0xE53935), Color::hex(0x43A047), Color::hex(0x1E88E5)};
        for (int i = 0; i < 3; ++i) {
            auto page = View::create(Rect::make(i * 320, 0, 320, 150.25));
            page->setBackgroundColor(colours[i]);
            auto mark = View::create(Rect::make(40.3, 30.7, 90.2, 60.1));   // soft edges
            mark->setBackgroundColor(Color::hex(0xFDD835));
            mark->setCornerRadius(12);
            page->addSubview(mark);
            pages->addSubview(page);
        }
        dots->setBackgroundColor(Color::black());
        banner->addSubview(pages);
        banner->addSubview(dots);
        above->setBackgroundColor(Color::hex(0x8E24AA));
        below->setText("Under the banner");
        root->addSubview(above);
        root->addSubview(banner);
        root->addSubview(below);
    }
    std::vector<Rect> bannerPart() const { return {banner->convertRectTo(banner->bounds(), nullptr)}; }
};

TEST(FrameRendererTest, AFrameDrawnInPartIsTheWholeWindowDrawnAgain) {
    for (const double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        BannerScreen screen;
        display::FrameRenderer inPart({320, 480}, scale), whole({320, 480}, scale);
        inPart.draw(*screen.root, nullptr);
        whole.draw(*screen.root);
        ASSERT_TRUE(samePicture(inPart.front(), whole.front()));

        // The banner's slide, with a change outside it drawn whole halfway: each frame, the
        // tiles sent and the picture are the whole window's.
        const double offsets[] = {37.25, 80.6, 161.3, 250.1, 320, 401.7, 640};
        for (const double x : offsets) {
            SCOPED_TRACE("offset " + std::to_string(x));
            screen.pages->setContentOffset({x, 0});
            screen.dots->setBackgroundColor(x >= 320 ? Color::hex(0x757575) : Color::black());
            const bool outside = x == 250.1;
            if (outside) screen.above->setBackgroundColor(Color::hex(0x00897B));
            const auto parts = screen.bannerPart();
            const auto sent = inPart.draw(*screen.root, outside ? nullptr : &parts);
            const auto expected = whole.draw(*screen.root);
            EXPECT_EQ(tiles(sent), tiles(expected));
            EXPECT_TRUE(samePicture(inPart.front(), whole.front()));
        }
    }
}

// What lies outside the parts is not drawn again (that is the saving): a change there is
// not in the frame, and only the tiles the parts touch are sent.
TEST(FrameRendererTest, OnlyThePartsAreDrawnAgain) {
    BannerScreen screen;
    display::FrameRenderer renderer({320, 480}, 2);
    renderer.draw(*screen.root);
    screen.above->setBackgroundColor(Color::hex(0x00897B));   // not noted: not drawn
    screen.pages->setContentOffset({100, 0});
    const auto parts = screen.bannerPart();
    const auto sent = renderer.draw(*screen.root, &parts);
    ASSERT_FALSE(sent.empty());
    for (const auto& tile : sent) {
        EXPECT_GE(tile.y + tile.height, 2 * 60) << tiles(sent);
        EXPECT_LE(tile.y, 2 * 211) << tiles(sent);
    }
    // The purple bar above is as it was; the next whole frame brings its new colour.
    cairo_surface_flush(renderer.front());
    const auto pixelAt = [&](int x, int y) {
        const auto* data = cairo_image_surface_get_data(renderer.front());
        const int stride = cairo_image_surface_get_stride(renderer.front());
        std::uint32_t pixel;
        std::memcpy(&pixel, data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + x * 4, 4);
        return pixel & 0xFFFFFF;
    };
    EXPECT_EQ(pixelAt(100, 70), 0x8E24AAu);
    const auto all = renderer.draw(*screen.root);
    EXPECT_FALSE(all.empty());
    EXPECT_EQ(pixelAt(100, 70), 0x00897Bu);

    // Parts wholly off the picture draw nothing and send nothing.
    const std::vector<Rect> away{Rect::make(0, 600, 320, 40)};
    EXPECT_TRUE(renderer.draw(*screen.root, &away).empty());
}

// A view that counts its layout passes.
class CountingView : public View {
public:
    static std::shared_ptr<CountingView> make() { return std::shared_ptr<CountingView>(new CountingView()); }
    void layoutSubviews() override {
        ++passes;
        if (onLayout) onLayout();
    }
    int passes = 0;
    std::function<void()> onLayout;

private:
    CountingView() : View(Rect::make(0, 0, 40, 40)) {}
};

// A frame lays out what waits for layout, however it came to wait, and no more; frames
// with nothing waiting walk no view for it. No run loop turns here: only the frames lay out.
TEST(FrameRendererTest, EachFrameLaysOutWhatWaitsForIt) {
    auto root = View::create(Rect::make(0, 0, 100, 100));
    display::FrameRenderer renderer({100, 100}, 1);
    renderer.draw(*root);

    // Made and put under a holder outside the window, then the holder brought in.
    auto holder = View::create(Rect::make(0, 0, 60, 60));
    auto inner = CountingView::make();
    holder->addSubview(inner);
    renderer.draw(*root);   // a frame while they are outside
    EXPECT_EQ(inner->passes, 0);
    root->addSubview(holder);
    renderer.draw(*root);
    EXPECT_EQ(inner->passes, 1);

    // Frames with nothing waiting lay out nothing; a view told it needs layout is laid out
    // once, at the next frame, also when the frame is drawn in part.
    renderer.draw(*root);
    EXPECT_EQ(inner->passes, 1);
    inner->setNeedsLayout();
    const std::vector<Rect> part{Rect::make(0, 0, 10, 10)};
    renderer.draw(*root, &part);
    EXPECT_EQ(inner->passes, 2);
    renderer.draw(*root);
    EXPECT_EQ(inner->passes, 2);

    // Asked for during a frame's walk, after the walk went by that view: at the next frame.
    auto first = CountingView::make();
    auto second = CountingView::make();
    root->insertSubview(first, 0);
    root->addSubview(second);
    renderer.draw(*root);
    ASSERT_EQ(first->passes, 1);
    second->onLayout = [&] { first->setNeedsLayout(); };
    second->setNeedsLayout();
    renderer.draw(*root);
    EXPECT_EQ(second->passes, 2);
    EXPECT_EQ(first->passes, 1);
    second->onLayout = nullptr;
    renderer.draw(*root);
    EXPECT_EQ(first->passes, 2);
}

}  // namespace
