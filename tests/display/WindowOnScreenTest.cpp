// The window stays on its screen: it tells window managers its largest size (the work
// area, of the phone's shape), and where nobody keeps that (no window manager here, a
// program resizing it) a window grown past the screen's edge comes back onto the screen,
// still of the phone's shape. A size that fits is left as it is.

#include "platform/display/Display.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "support/VirtualClock.h"

#include "XDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr double kScreenEventSeconds = 10;
constexpr double kPhoneWidth = 375, kPhoneHeight = 667;
// A phone-shaped window is within a pixel of the shape: its picture's scale, within two.
constexpr double kScaleSlack = 2 / kPhoneWidth;

class WindowOnScreenTest : public kvntest::VirtualClockTest {
protected:
    void SetUp() override {
        ui::Application::shared().reset();
        window = ui::Window::create(ui::Rect::make(0, 0, kPhoneWidth, kPhoneHeight));
        window->setBackgroundColor(ui::Color::white());
        window->makeKeyAndVisible();
        ASSERT_TRUE(display::open({.scale = 1, .screen = {kPhoneWidth, kPhoneHeight}}))
            << "no display (the suite runs under xvfb-run)";
        x = std::make_unique<kvntest::XDriver>(display::nativeWindow(), 1);
        ASSERT_TRUE(x->connected());
        ASSERT_TRUE(runUntil([&] { return x->viewable() && display::framesShown() > 0; }, kScreenEventSeconds));
    }
    void TearDown() override {
        x.reset();
        display::close();
        ui::Application::shared().reset();
    }

    static bool phoneShaped(const kvntest::XDriver::Box& box) {
        return std::abs(box.width - box.height * kPhoneWidth / kPhoneHeight) <= 1;
    }
    static bool inside(const kvntest::XDriver::Box& box, const kvntest::XDriver::Box& area) {
        return box.x >= area.x && box.y >= area.y && box.x + box.width <= area.x + area.width &&
               box.y + box.height <= area.y + area.height;
    }
    static std::string text(const std::optional<kvntest::XDriver::Box>& box) {
        if (!box) return "none";
        return std::to_string(box->width) + "x" + std::to_string(box->height) + " at (" + std::to_string(box->x) +
               ", " + std::to_string(box->y) + ")";
    }

    std::shared_ptr<ui::Window> window;
    std::unique_ptr<kvntest::XDriver> x;
};

TEST_F(WindowOnScreenTest, ItsLargestSizeIsTheWorkAreaOfThePhonesShape) {
    const auto area = x->workArea();
    ASSERT_TRUE(area);
    const auto hints = x->sizeHints();
    ASSERT_TRUE(hints);
    ASSERT_GT(hints->maxWidth, 0) << "no largest size";
    EXPECT_LE(hints->maxWidth, area->width);
    EXPECT_LE(hints->maxHeight, area->height);
    // As large as the area holds: it meets the area's width or its height.
    EXPECT_TRUE(area->width - hints->maxWidth <= 1 || area->height - hints->maxHeight <= 1)
        << hints->maxWidth << "x" << hints->maxHeight << " in " << text(area);
    EXPECT_TRUE(phoneShaped({0, 0, hints->maxWidth, hints->maxHeight})) << hints->maxWidth << "x" << hints->maxHeight;
    EXPECT_GT(hints->maxWidth, hints->minWidth);
    EXPECT_NEAR(hints->minAspect, kPhoneWidth / kPhoneHeight, 0.005);
}

// Each case starts from the window at its corner, as a person leaves it, then resizes it
// as a window manager or `xdotool windowsize` does.
TEST_F(WindowOnScreenTest, GrownPastTheScreenItComesBackOntoItOfThePhonesShape) {
    const auto area = x->workArea();
    ASSERT_TRUE(area);
    const int right = area->x + area->width, bottom = area->y + area->height;
    const struct {
        const char* what;
        int x, y, width, height;
        bool keepsCorner;   // the top-left corner stays where it was
    } cases[] = {
        {"taller than the screen", 0, 0, area->width * 3 / 4, area->height * 3 / 2, true},
        {"wider than the screen", 0, 0, area->width * 3 / 2, area->height / 2, true},
        // A corner drag from the middle of the screen to near its bottom-right corner, the
        // window's aspect kept by the width (as a window manager without a largest size did).
        {"dragged by its corner", 100, 50, right - 180 - 100, int((right - 180 - 100) * kPhoneHeight / kPhoneWidth),
         true},
        // Its corner near the screen's bottom-right: no room to grow there.
        {"grown near the corner", right - 60, bottom - 60, 400, 700, false},
    };
    // The size each case starts from.
    const int startWidth = 150, startHeight = 267;
    const double startScale = startWidth / kPhoneWidth;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        x->resize(startWidth, startHeight);
        x->moveWindow(area->x + c.x, area->y + c.y);
        ASSERT_TRUE(runUntil([&] { return display::scale() == startScale; }, kScreenEventSeconds));
        x->resize(c.width, c.height);
        const bool onScreen = runUntil(
            [&] {
                const auto box = x->geometry();
                // (and the app has taken the size it ended at)
                return box && inside(*box, *area) && phoneShaped(*box) && display::scale() > startScale &&
                       std::abs(display::scale() - box->width / kPhoneWidth) <= kScaleSlack;
            },
            kScreenEventSeconds);
        const auto box = x->geometry();
        ASSERT_TRUE(onScreen) << text(box) << " on the screen " << text(area);
        EXPECT_GT(box->width, startWidth) << "it grew";
        if (c.keepsCorner) {
            EXPECT_EQ(std::make_pair(box->x, box->y), std::make_pair(area->x + c.x, area->y + c.y));
        }
    }
}

TEST_F(WindowOnScreenTest, ASizeThatFitsTheScreenIsLeftAsItIs) {
    const auto area = x->workArea();
    ASSERT_TRUE(area);
    const int width = std::min(700, area->width), height = std::min(800, area->height);
    x->resize(width, height);
    const double scale = std::min(width / kPhoneWidth, height / kPhoneHeight);
    ASSERT_TRUE(runUntil([&] { return display::scale() == scale; }, kScreenEventSeconds));
    fnd::RunLoop::main().runPending();
    x->sync();
    const auto box = x->geometry();
    ASSERT_TRUE(box);
    EXPECT_EQ(std::make_pair(box->width, box->height), std::make_pair(width, height));
}

}  // namespace
