// The guide overlay: its pictures per screen size (named one size class up), the
// five taps, the stored marker and an overlay that starts hidden once the guide
// was seen.

#include "shell/GuideOperationView.h"

#include "core/PreferencesMgr.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "shell/MySuperViewController.h"
#include "shell/PTLNavigationController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace kvn;

class GuideOperationViewTest : public kvntest::TempHomeTest {
protected:
    void TearDown() override { ui::Screen::resetMainSize(); }
};

TEST(GuideOperationViewStatic, PicturePatternBySizeInPoints) {
    const struct { double w, h; const char* pattern; } cases[] = {
        {320, 480, "guide%d_960.png"},  {320, 568, "guide%d_960.png"}, {375, 667, "guide%d_1136.png"},
        {414, 736, "guide%d_1334.png"}, {375, 812, "guide%d_960.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GuideOperationView::imagePattern(c.w, c.h), c.pattern) << c.w << "x" << c.h;
}

// Each step's ring and its glow stand whole on the screen the picture covers: the
// picture's outermost pixels are all the plain dimming, never ring, glow or the lit hole.
// The one exception is the sign-in icon at the left edge of a 320-point screen, whose ring
// would have to shrink onto the icon to stand whole: the screen's left edge cuts it.
TEST_F(GuideOperationViewTest, EveryRingIsWholeOnItsScreen) {
    const ui::Size screens[] = {{320, 480}, {320, 568}, {375, 667}, {414, 736}};
    for (const auto& size : screens) {
        ui::Screen::setMainSize(size);
        for (int phase = 1; phase <= GuideOperationView::kPhaseCount; ++phase) {
            const std::string name = GuideOperationView::imageName(phase);
            const auto picture = ui::Image::named(name);
            ASSERT_TRUE(picture) << name;
            const int w = picture->pixelWidth(), h = picture->pixelHeight();
            ASSERT_EQ(w, static_cast<int>(size.width * 2)) << name;
            ASSERT_EQ(h, static_cast<int>(size.height * 2)) << name;
            const bool leftCut = phase == 3 && size.width == 320;
            int bright = 0, brightLeft = 0;
            const auto look = [&](int x, int y, int& count) {
                const ui::Color c = picture->colorAt(x, y);
                if (std::abs(c.a - 0.72) > 0.01 || c.r + c.g + c.b > 0.03) ++count;
            };
            for (int x = 0; x < w; ++x) look(x, 0, bright), look(x, h - 1, bright);
            for (int y = 0; y < h; ++y) look(0, y, brightLeft), look(w - 1, y, bright);
            EXPECT_EQ(bright, 0) << name << " on " << size.width << "x" << size.height;
            EXPECT_EQ(brightLeft > 0, leftCut) << name << " on " << size.width << "x" << size.height;
        }
    }
}

TEST_F(GuideOperationViewTest, FiveTapsShowFivePicturesThenHideForGood) {
    ui::Screen::setMainSize({375, 667});
    ASSERT_TRUE(GuideOperationView::needShowGuideOperationView());
    auto guide = GuideOperationView::create();
    EXPECT_EQ(guide->frame(), ui::Rect::make(0, 0, 375, 667));
    EXPECT_EQ(guide->backgroundColor(), ui::Color::clear());
    EXPECT_EQ(guide->imgView()->frame(), ui::Rect::make(0, 0, 375, 667));
    guide->layoutIfNeeded();

    for (int phase = 1; phase <= 5; ++phase) {
        const std::string name = "guide" + std::to_string(phase) + "_1136.png";
        EXPECT_EQ(guide->phase(), phase);
        EXPECT_FALSE(guide->isHidden()) << phase;
        ASSERT_TRUE(guide->imgView()->image()) << name;
        EXPECT_EQ(guide->imgView()->image(), ui::Image::named(name)) << name;
        EXPECT_TRUE(GuideOperationView::needShowGuideOperationView()) << phase;
        guide->simulateTap();
    }
    EXPECT_TRUE(guide->isHidden());
    EXPECT_TRUE(guide->isFinish());
    EXPECT_EQ(fnd::UserDefaults::standard().string("key_guide_operation_status"), "2.6.0");
    EXPECT_FALSE(GuideOperationView::needShowGuideOperationView());
    guide->setNeedsLayout();
    guide->layoutIfNeeded();
    EXPECT_TRUE(guide->isHidden());

    // A later overlay, as on the next launch, starts finished and stays hidden.
    auto again = GuideOperationView::create();
    EXPECT_TRUE(again->isFinish());
    again->layoutIfNeeded();
    EXPECT_TRUE(again->isHidden());
}

// Step 3 lights the whole sign-in icon where the home bar puts it: every pixel of the
// icon lies in the lit hole (no dimming, no ring across it, nor its date), and the ring,
// the opaque white line round it, is centred on the icon (where the screen's edge cuts
// it, its far side and its height tell its centre).
TEST_F(GuideOperationViewTest, TheSignInIconIsLitWholeInARingCentredOnIt) {
    const ui::Size screens[] = {{320, 480}, {320, 568}, {375, 667}, {414, 736}};
    for (const auto& size : screens) {
        ui::Screen::setMainSize(size);
        ui::Application::shared().reset();
        auto bar = MySuperViewController::create();
        auto window = ui::Window::create();
        window->setRootViewController(PTLNavigationController::create(bar));
        window->makeKeyAndVisible();
        bar->createNavigationBarWithTitle("首页");
        bar->createleftCalendarBtn();
        window->layoutIfNeeded();
        const auto icon = bar->leftBtn()->imageView();
        const ui::Rect b = icon->bounds();
        const ui::Point centre = icon->convertPointTo({b.midX(), b.midY()}, nullptr);
        const ui::Rect onScreen = icon->convertRectTo(b, nullptr);
        const std::string on = std::to_string(int(size.width)) + "x" + std::to_string(int(size.height));

        const auto picture = ui::Image::named(GuideOperationView::imageName(3));
        ASSERT_TRUE(picture);
        const double scale = picture->pixelWidth() / size.width;
        // The icon's drawn pixels, and its middle, where the date is written over it, each
        // under neither the dimming nor the ring (a faint touch of the ring's edge aside).
        const auto drawn = icon->image();
        ASSERT_TRUE(drawn);
        int looked = 0, covered = 0;
        for (int iy = 0; iy < drawn->pixelHeight(); ++iy)
            for (int ix = 0; ix < drawn->pixelWidth(); ++ix) {
                const double px = onScreen.x() + (ix + 0.5) * onScreen.width() / drawn->pixelWidth();
                const double py = onScreen.y() + (iy + 0.5) * onScreen.height() / drawn->pixelHeight();
                const bool middle = std::hypot(px - centre.x, py - centre.y) <= 9;
                if (drawn->colorAt(ix, iy).a < 0.5 && !middle) continue;
                ++looked;
                if (picture->colorAt(int(px * scale), int(py * scale)).a > 0.5) ++covered;
            }
        EXPECT_GT(looked, 100) << on;
        EXPECT_EQ(covered, 0) << "pixels of the icon under the dimming or the ring on " << on;

        double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
        const int reach = static_cast<int>(30 * scale);  // the caption and its line lie farther
        for (int y = std::max(0, int(centre.y * scale) - reach); y < int(centre.y * scale) + reach; ++y)
            for (int x = std::max(0, int(centre.x * scale) - reach); x < int(centre.x * scale) + reach; ++x) {
                const ui::Color c = picture->colorAt(x, y);
                if (c.a < 0.99 || c.r < 0.99 || c.g < 0.99 || c.b < 0.99) continue;
                left = std::min(left, x / scale);
                right = std::max(right, (x + 1) / scale);
                top = std::min(top, y / scale);
                bottom = std::max(bottom, (y + 1) / scale);
            }
        ASSERT_LT(left, right) << "no ring near the icon on " << on;
        EXPECT_NEAR(right - (bottom - top) / 2, centre.x, 0.75) << on;
        EXPECT_NEAR((top + bottom) / 2, centre.y, 0.75) << on;
        EXPECT_GT(top, 0) << on;
    }
    ui::Application::shared().reset();
}

}  // namespace
