// The second HUD family on the virtual clock: the spinner a screen keeps and hides,
// and the text hint on the application's window (its offset by screen height, its
// two seconds, and the touches it lets through).

#include "shell/UIViewControllerHUD.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

using kvn::UIViewControllerHUD;

// The application is reset on both sides, and the screen size is restored because one test changes
// it.
class ScreenHUDTest : public kvntest::VirtualClockTest {
protected:
    ScreenHUDTest() { ui::Application::shared().reset(); }
    ~ScreenHUDTest() override {
        ui::Application::shared().reset();
        ui::Screen::resetMainSize();
    }

    // The screen becomes the window's root, so the hint can find an application window to sit in.
    void showWindow() {
        window = ui::Window::create();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
    }

    // Finds HUDs among direct subviews by their type, not by their tag.
    static std::vector<std::shared_ptr<ui::ProgressHUD>> hudsIn(const std::shared_ptr<ui::View>& view) {
        std::vector<std::shared_ptr<ui::ProgressHUD>> found;
        for (const auto& subview : view->subviews())
            if (auto hud = std::dynamic_pointer_cast<ui::ProgressHUD>(subview)) found.push_back(hud);
        return found;
    }

    std::shared_ptr<ui::ViewController> screen = ui::ViewController::create();
    std::shared_ptr<ui::Window> window;
};

TEST_F(ScreenHUDTest, KeptSpinnerHidesButStaysInItsViewAndKept) {
    // Hiding before any spinner exists does nothing, and no reference appears.
    UIViewControllerHUD::hideHud(screen);  // none yet: nothing happens
    EXPECT_EQ(UIViewControllerHUD::HUD(screen), nullptr);

    auto host = ui::View::create(ui::Rect::make(0, 0, 300, 400));
    UIViewControllerHUD::showHudInView(screen, host, "正在加载...");
    auto hud = UIViewControllerHUD::HUD(screen);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->superview(), host);
    // The spinner covers the host's whole bounds.
    EXPECT_EQ(hud->frame(), host->bounds());
    EXPECT_EQ(hud->mode(), ui::ProgressHUDMode::Indeterminate);
    EXPECT_EQ(hud->labelText(), "正在加载...");
    EXPECT_TRUE(hud->isShowing());

    UIViewControllerHUD::hideHud(screen);
    // After the fade, the spinner is transparent and no longer showing, yet it stays in the host
    // and remains the screen's HUD.
    advance(ui::ProgressHUD::kAnimationDuration);
    EXPECT_FALSE(hud->isShowing());
    EXPECT_EQ(hud->alpha(), 0);
    EXPECT_EQ(hud->superview(), host) << "hidden, not removed";
    EXPECT_EQ(UIViewControllerHUD::HUD(screen), hud);
}

TEST_F(ScreenHUDTest, SecondSpinnerReplacesTheReferenceOnly) {
    auto host = ui::View::create(ui::Rect::make(0, 0, 300, 400));
    UIViewControllerHUD::showHudInView(screen, host, "one");
    auto first = UIViewControllerHUD::HUD(screen);
    // A second show only replaces the kept reference. The first spinner keeps showing, and both
    // stay in the host.
    UIViewControllerHUD::showHudInView(screen, host, "two");
    auto second = UIViewControllerHUD::HUD(screen);
    ASSERT_NE(second, first);
    EXPECT_EQ(second->labelText(), "two");

    UIViewControllerHUD::hideHud(screen);
    advance(1);
    EXPECT_TRUE(first->isShowing()) << "the earlier one was only let go";
    EXPECT_FALSE(second->isShowing());
    EXPECT_EQ(hudsIn(host).size(), 2u);
}

TEST_F(ScreenHUDTest, HintSitsLowerOnA568PointScreen) {
    const struct {
        ui::Size size;
        double offset;
    } cases[] = {{{320, 568}, 200}, {{320, 480}, 150}, {{375, 667}, 150}, {{414, 736}, 150}};
    for (const auto& c : cases) {
        ui::Screen::setMainSize(c.size);
        showWindow();
        UIViewControllerHUD::showHint(screen, "已复制");
        auto huds = hudsIn(window);
        ASSERT_EQ(huds.size(), 1u) << c.size.height;
        EXPECT_EQ(huds[0]->yOffset(), c.offset) << c.size.height;
        EXPECT_EQ(huds[0]->mode(), ui::ProgressHUDMode::Text);
        EXPECT_EQ(huds[0]->labelText(), "已复制");
        EXPECT_EQ(huds[0]->margin(), 10);
        // Waiting 10 seconds lets each hint go before the next case shows one.
        advance(10);
    }
}

TEST_F(ScreenHUDTest, HintGoesAfterTwoSecondsAndLetsTouchesThrough) {
    showWindow();
    int taps = 0;
    auto button = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(100, 300, 175, 60));
    button->addTarget([&](ui::Control&) { ++taps; }, ui::ControlEventTouchUpInside);
    screen->view()->addSubview(button);

    UIViewControllerHUD::showHint(screen, "网络不给力");
    ASSERT_EQ(hudsIn(window).size(), 1u);
    // The tap still reaches the button underneath while the hint is up.
    button->simulateTap();
    EXPECT_EQ(taps, 1) << "the hint ignores touches";

    // Just before kHintDuration the hint is still there; once the fade has also run, it has left
    // the window.
    advance(UIViewControllerHUD::kHintDuration - 0.01);
    EXPECT_EQ(hudsIn(window).size(), 1u);
    advance(0.01 + ui::ProgressHUD::kAnimationDuration);
    EXPECT_TRUE(hudsIn(window).empty()) << "removed once hidden";
}

}  // namespace
