// A window that shows nothing of itself draws nothing: iconified (unmapped by the
// desktop), it sends the X server no frame whatever the app does or animates, and its
// banners count it out of sight; once it shows again it is drawn whole, with what changed
// meanwhile.

#include "platform/display/Display.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopIo.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "support/VirtualClock.h"

#include "XDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <span>
#include <vector>

namespace {

constexpr double kWindowEventSeconds = 10;

class HiddenWindowTest : public kvntest::VirtualClockTest {
protected:
    void SetUp() override {
        ui::Application::shared().reset();
        window = ui::Window::create(ui::Rect::make(0, 0, 375, 667));
        window->setBackgroundColor(ui::Color::white());
        window->makeKeyAndVisible();
        patch = ui::View::create(ui::Rect::make(0, 0, 100, 100));
        patch->setBackgroundColor(ui::Color::hex(0xFF0000));
        window->addSubview(patch);
        ASSERT_TRUE(display::open({.scale = 1, .screen = {375, 667}})) << "no display (the suite runs under xvfb-run)";
        x = std::make_unique<kvntest::XDriver>(display::nativeWindow(), 1);
        ASSERT_TRUE(x->connected());
        ASSERT_TRUE(runUntil([&] { return x->viewable() && display::framesShown() > 0; }, kWindowEventSeconds));
    }
    void TearDown() override {
        x.reset();
        display::setAnimating({});
        display::close();
        ui::Application::shared().reset();
    }

    // The window's pixel at `at` once it reads `colour` (the server may show a frame a
    // moment after the app sent it).
    bool shows(ui::Point at, std::uint32_t colour) {
        return runUntil([&] { return x->pixel(at) == colour; }, kWindowEventSeconds);
    }

    // Runs the loop for `seconds` of real time (virtual time standing still), changing the
    // patch's colour every 20 ms as work of the loop's own.
    void workFor(double seconds) {
        class Ticks : public fnd::RunLoopIo {
        public:
            Ticks(double seconds, ui::View& patch)
                : end_(std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                              std::chrono::duration<double>(seconds))),
                  patch_(patch) {}
            double prepare(std::vector<pollfd>&) override {
                if (done) return -1;
                return std::max(0.0, std::chrono::duration<double>(next_ - std::chrono::steady_clock::now()).count());
            }
            void dispatch(std::span<const pollfd>) override {
                const auto now = std::chrono::steady_clock::now();
                if (done || now < next_) return;
                next_ = now + std::chrono::milliseconds(20);
                fnd::RunLoop::main().post([this] {
                    ++changes;
                    patch_.setBackgroundColor(ui::Color::hex(changes % 2 ? 0x00FF00 : 0x0000FF));
                });
                if (std::chrono::steady_clock::now() >= end_) done = true;
            }
            bool done = false;
            int changes = 0;

        private:
            std::chrono::steady_clock::time_point end_;
            std::chrono::steady_clock::time_point next_{};
            ui::View& patch_;
        } ticks(seconds, *patch);
        const fnd::PendingWork listening;   // the loop listens in real time
        fnd::addRunLoopIo(&ticks);
        runUntil([&] { return ticks.done; }, seconds + kWindowEventSeconds);
        fnd::removeRunLoopIo(&ticks);
        fnd::RunLoop::main().runPending();
        EXPECT_GT(ticks.changes, 0);
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> patch;
    std::unique_ptr<kvntest::XDriver> x;
};

TEST_F(HiddenWindowTest, IconifiedItDrawsNothingAndShownAgainItIsDrawnWhole) {
    ASSERT_TRUE(shows({50, 50}, 0xFF0000));
    auto& application = ui::Application::shared();

    x->iconify();
    ASSERT_TRUE(runUntil([&] { return application.state() == ui::ApplicationState::Background; }, kWindowEventSeconds))
        << "the app never heard it was iconified";
    EXPECT_FALSE(window->isInSight()) << "its banners and slides would still wake the loop";
    // Work, and something animating: a shown window would draw every display frame.
    display::setAnimating([] { return true; });
    const auto drawn = display::framesDrawn(), shown = display::framesShown();
    workFor(0.5);
    EXPECT_EQ(display::framesDrawn(), drawn) << "frames drawn while iconified";
    EXPECT_EQ(display::framesShown(), shown) << "frames sent while iconified";
    display::setAnimating({});
    patch->setBackgroundColor(ui::Color::hex(0x0000FF));
    fnd::RunLoop::main().runPending();

    const auto inPart = display::framesDrawnInPart();
    x->restore();
    ASSERT_TRUE(runUntil([&] { return display::framesShown() > shown; }, kWindowEventSeconds)) << "no frame once shown";
    EXPECT_EQ(display::framesDrawnInPart(), inPart) << "the first frame shown again was drawn in part";
    EXPECT_TRUE(shows({50, 50}, 0x0000FF)) << "what changed while iconified";
    EXPECT_TRUE(shows({200, 400}, 0xFFFFFF)) << "what did not";
    EXPECT_NE(application.state(), ui::ApplicationState::Background);
    EXPECT_TRUE(window->isInSight());

    // Closed while iconified, the window counts as shown again (as with no display).
    x->iconify();
    ASSERT_TRUE(runUntil([&] { return !window->isInSight(); }, kWindowEventSeconds));
    display::close();
    EXPECT_TRUE(window->isInSight());
}

}  // namespace
