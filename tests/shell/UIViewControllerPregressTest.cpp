// The first HUD family on the virtual clock: timed text messages on a screen's view,
// the window spinner, the process-wide place flag and the removals by tag, including
// an earlier message's pending removal cutting a later message short.

#include "shell/UIViewControllerPregress.h"

#include "platform/ui/Application.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

using kvn::UIViewControllerPregress;

// The place flag is shared by the whole process, so it is reset on both sides of every test.
class PregressTest : public kvntest::VirtualClockTest {
protected:
    PregressTest() {
        ui::Application::shared().reset();
        UIViewControllerPregress::resetPlaceFlag();
        window = ui::Window::create();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
    }
    ~PregressTest() override {
        UIViewControllerPregress::resetPlaceFlag();
        ui::Application::shared().reset();
    }

    // The views with the HUD tag directly in `view`.
    static std::vector<std::shared_ptr<ui::ProgressHUD>> huds(const std::shared_ptr<ui::View>& view) {
        std::vector<std::shared_ptr<ui::ProgressHUD>> found;
        for (const auto& subview : view->subviews())
            if (subview->tag() == UIViewControllerPregress::kHUDTag)
                found.push_back(std::dynamic_pointer_cast<ui::ProgressHUD>(subview));
        return found;
    }

    std::shared_ptr<ui::ViewController> screen = ui::ViewController::create();
    std::shared_ptr<ui::ViewController> other = ui::ViewController::create();
    std::shared_ptr<ui::Window> window;
};

TEST_F(PregressTest, TimedMessageStaysItsDurationAndTwoSecondsForZero) {
    const struct {
        double duration;
        double stays;
    } cases[] = {{0, 2}, {1, 1}, {3.5, 3.5}};
    for (const auto& c : cases) {
        UIViewControllerPregress::showMBStatusInViewController(screen, "已保存", c.duration);
        auto shown = huds(screen->view());
        ASSERT_EQ(shown.size(), 1u) << c.duration;
        ASSERT_NE(shown[0], nullptr);
        EXPECT_EQ(shown[0]->mode(), ui::ProgressHUDMode::Text);
        EXPECT_EQ(shown[0]->labelText(), "已保存");
        EXPECT_TRUE(shown[0]->isShowing());
        EXPECT_FALSE(UIViewControllerPregress::isLastHUDInWindow());

        advance(c.stays - 0.01);
        EXPECT_EQ(huds(screen->view()).size(), 1u) << c.duration;
        advance(0.01);
        // The message is removed outright when its time ends, with no fade in between.
        EXPECT_TRUE(huds(screen->view()).empty()) << "taken out at once, no fade: " << c.duration;
    }
}

// The first message is due to go at t=2. The second, shown at t=1, removes the first at once, but
// at t=2 the first's pending removal takes the second, which would otherwise have lasted until
// t=3.
TEST_F(PregressTest, EarlierRemovalCutsALaterMessageShort) {
    UIViewControllerPregress::showMBStatusInViewController(screen, "first", 2);
    advance(1);
    UIViewControllerPregress::showMBStatusInViewController(screen, "second", 2);
    auto shown = huds(screen->view());
    ASSERT_EQ(shown.size(), 1u) << "the first went at once";
    EXPECT_EQ(shown[0]->labelText(), "second");

    advance(1);
    EXPECT_TRUE(huds(screen->view()).empty()) << "the first message's removal took the second";
    advance(1);
    EXPECT_TRUE(huds(screen->view()).empty());
}

// The pending removal holds the screen alive until it runs, and then lets it go.
TEST_F(PregressTest, PendingRemovalKeepsTheScreenAlive) {
    auto shortLived = ui::ViewController::create();
    std::weak_ptr<ui::ViewController> weak = shortLived;
    UIViewControllerPregress::showMBStatusInViewController(shortLived, "bye", 1);
    shortLived.reset();
    EXPECT_FALSE(weak.expired());
    advance(1);
    EXPECT_TRUE(weak.expired());
}

// The place flag is one for the whole app: after a window spinner, hiddenMBStatus
// on any screen takes it away; after a timed message, it works on the calling
// screen's own view.
TEST_F(PregressTest, PlaceFlagIsProcessWide) {
    // The window spinner has no label and sets the flag; no timer removes it.
    UIViewControllerPregress::showMBCircleInWindow(screen);
    auto spinners = huds(window);
    ASSERT_EQ(spinners.size(), 1u);
    EXPECT_EQ(spinners[0]->mode(), ui::ProgressHUDMode::Indeterminate);
    EXPECT_EQ(spinners[0]->labelText(), "");
    EXPECT_TRUE(UIViewControllerPregress::isLastHUDInWindow());
    advance(60);
    EXPECT_EQ(huds(window).size(), 1u) << "nothing removes the spinner by itself";

    // While the flag points to the window, hiddenMBStatus from any screen removes the window
    // spinner.
    UIViewControllerPregress::hiddenMBStatus(other);
    EXPECT_TRUE(huds(window).empty());

    UIViewControllerPregress::showMBStatusInViewController(other, "在别处", 5);
    UIViewControllerPregress::showMBStatusInViewController(screen, "这里", 5);
    // A timed message clears the flag, so hiddenMBStatus afterwards acts on the calling screen's
    // own view and leaves the other screen's message alone.
    EXPECT_FALSE(UIViewControllerPregress::isLastHUDInWindow());
    UIViewControllerPregress::hiddenMBStatus(other);
    EXPECT_TRUE(huds(other->view()).empty());
    EXPECT_EQ(huds(screen->view()).size(), 1u);
}

TEST_F(PregressTest, SpinnerReplacesTheCurrentMessage) {
    UIViewControllerPregress::showMBStatusInViewController(screen, "提交中", 5);
    // Showing the spinner first removes the message from the screen, and the next message in turn
    // removes the spinner.
    UIViewControllerPregress::showMBCircleInWindow(screen);
    EXPECT_TRUE(huds(screen->view()).empty());
    EXPECT_EQ(huds(window).size(), 1u);
    UIViewControllerPregress::showMBStatusInViewController(screen, "提交成功", 0);
    EXPECT_TRUE(huds(window).empty()) << "the spinner went first";
    EXPECT_EQ(huds(screen->view()).size(), 1u);
}

TEST_F(PregressTest, RemovalTakesOnlyTheFirstTaggedView) {
    auto plain = ui::View::create();
    screen->view()->addSubview(plain);
    // With no tagged view present, each removal call does nothing.
    UIViewControllerPregress::hiddenMBStatusInViewController(screen);
    UIViewControllerPregress::hiddenMBStatusInWindow(screen);
    UIViewControllerPregress::hiddenMBStatus(screen);
    EXPECT_EQ(plain->superview(), screen->view()) << "nothing to remove: nothing happens";

    for (int i = 0; i < 2; ++i) {
        auto tagged = ui::View::create();
        tagged->setTag(UIViewControllerPregress::kHUDTag);
        screen->view()->addSubview(tagged);
    }
    // The earlier of the two tagged views is the second to last subview.
    const auto first = screen->view()->subviews()[screen->view()->subviews().size() - 2];
    UIViewControllerPregress::hiddenMBStatusInViewController(screen);
    EXPECT_EQ(first->superview(), nullptr);
    // Only that first tagged view goes; the plain view and the later tagged view stay.
    EXPECT_EQ(screen->view()->subviews().size(), 2u);
}

}  // namespace
