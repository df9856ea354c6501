#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include "LifecycleLog.h"

namespace {

using namespace ui;
using uitest::Log;

class NavigationTest : public uitest::UiTest {
protected:
    void SetUp() override {
        root = screen("R");
        nav = NavigationController::create(root);
        window = Window::create();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        take();
    }
    std::shared_ptr<uitest::LoggingScreen> root;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<Window> window;
};

TEST_F(NavigationTest, RootAppearsWithTheWindow) {
    auto r = screen("R2");
    auto nav2 = NavigationController::create(r);
    auto w = Window::create();
    w->setRootViewController(nav2);
    w->makeKeyAndVisible();
    EXPECT_EQ(take(), (Log{"R2.didLoad", "R2.willAppear", "R2.didAppear"}));
    EXPECT_EQ(r->navigationController(), nav2);
    EXPECT_EQ(r->view()->frame(), nav2->view()->bounds());
    EXPECT_EQ(nav2->navigationController(), nullptr);
}

TEST_F(NavigationTest, PushAndPopInOrder) {
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "at once");
        auto a = screen("A");
        nav->pushViewController(a, animated);
        EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{root, a}));
        EXPECT_EQ(a->navigationController(), nav);
        if (animated) {
            EXPECT_EQ(take(), (Log{"A.didLoad", "R.willDisappear*", "A.willAppear*"}));
            EXPECT_EQ(root->view()->superview(), nav->view());  // both show while sliding
            advance(Animation::kTransitionDuration);
            EXPECT_EQ(take(), (Log{"R.didDisappear*", "A.didAppear*"}));
        } else {
            EXPECT_EQ(take(), (Log{"A.didLoad", "R.willDisappear", "A.willAppear", "R.didDisappear", "A.didAppear"}));
        }
        EXPECT_EQ(root->view()->superview(), nullptr);
        EXPECT_EQ(a->view()->superview(), nav->view());

        EXPECT_EQ(nav->popViewController(animated), a);
        EXPECT_EQ(nav->topViewController(), root);
        if (animated) {
            EXPECT_EQ(take(), (Log{"A.willDisappear*", "R.willAppear*"}));
            EXPECT_EQ(a->navigationController(), nav);  // still while leaving
            advance(Animation::kTransitionDuration);
            EXPECT_EQ(take(), (Log{"A.didDisappear*", "R.didAppear*"}));
        } else {
            EXPECT_EQ(take(), (Log{"A.willDisappear", "R.willAppear", "A.didDisappear", "R.didAppear"}));
        }
        EXPECT_EQ(a->navigationController(), nullptr);
        EXPECT_EQ(a->view()->superview(), nullptr);
        EXPECT_EQ(nav->popViewController(animated), nullptr);  // the root stays
    }
}

TEST_F(NavigationTest, PushDuringATransitionFinishesTheFirstOne) {
    auto a = screen("A"), b = screen("B");
    nav->pushViewController(a, true);
    nav->pushViewController(b, true);
    EXPECT_EQ(take(), (Log{"A.didLoad", "R.willDisappear*", "A.willAppear*", "R.didDisappear*", "A.didAppear*",
                           "B.didLoad", "A.willDisappear*", "B.willAppear*"}));
    advance(1);
    EXPECT_EQ(take(), (Log{"A.didDisappear*", "B.didAppear*"}));
}

TEST_F(NavigationTest, PopToRootAndToAScreen) {
    auto a = screen("A"), b = screen("B"), c = screen("C");
    nav->setViewControllers({root, a, b, c}, false);
    EXPECT_EQ(take(), (Log{"C.didLoad", "R.willDisappear", "C.willAppear", "R.didDisappear", "C.didAppear"}));
    EXPECT_EQ(b->navigationController(), nav);
    EXPECT_FALSE(b->isViewLoaded());  // screens under the top load when shown

    EXPECT_EQ(nav->popToViewController(a, false), (std::vector<std::shared_ptr<ViewController>>{b, c}));
    EXPECT_EQ(take(), (Log{"A.didLoad", "C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"}));
    EXPECT_EQ(b->navigationController(), nullptr);

    EXPECT_TRUE(nav->popToViewController(screen("X"), false).empty());  // not on the stack
    EXPECT_EQ(nav->popToRootViewController(false), (std::vector<std::shared_ptr<ViewController>>{a}));
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{root}));
    EXPECT_TRUE(nav->popToRootViewController(false).empty());
}

TEST_F(NavigationTest, RepeatedOrEmptyPushesAreIgnored) {
    nav->pushViewController(root, false);
    nav->pushViewController(nullptr, false);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(take(), Log{});
}

TEST_F(NavigationTest, PushOffScreenHasNoCallbacksUntilShown) {
    auto r = screen("R2"), a = screen("A");
    auto offscreen = NavigationController::create(r);
    offscreen->pushViewController(a, true);
    EXPECT_EQ(take(), Log{});
    EXPECT_EQ(offscreen->topViewController(), a);
    window->setRootViewController(offscreen);
    EXPECT_EQ(take(), (Log{"A.didLoad", "R.willDisappear", "A.willAppear", "R.didDisappear", "A.didAppear"}));
}

struct PopGate : NavigationControllerDelegate {
    bool allow = true;
    std::vector<std::string> shown;
    bool shouldBeginInteractivePop(NavigationController&) override { return allow; }
    void didShowViewController(NavigationController&, const std::shared_ptr<ViewController>& vc, bool) override {
        shown.push_back(std::static_pointer_cast<uitest::LoggingScreen>(vc)->name());
    }
};

TEST_F(NavigationTest, InteractivePopAsksTheDelegate) {
    auto gate = std::make_shared<PopGate>();
    nav->setDelegate(gate);
    EXPECT_FALSE(nav->simulateInteractivePop());  // only the root
    nav->pushViewController(screen("A"), false);
    gate->allow = false;
    EXPECT_FALSE(nav->simulateInteractivePop());
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    nav->setInteractivePopEnabled(false);
    gate->allow = true;
    EXPECT_FALSE(nav->simulateInteractivePop());
    nav->setInteractivePopEnabled(true);
    take();
    EXPECT_TRUE(nav->simulateInteractivePop());
    EXPECT_EQ(take(), (Log{"A.willDisappear*", "R.willAppear*"}));
    advance(1);
    EXPECT_EQ(take(), (Log{"A.didDisappear*", "R.didAppear*"}));
    EXPECT_EQ(gate->shown, (std::vector<std::string>{"A", "R"}));
}

TEST_F(NavigationTest, PresentFromAPushedScreenUsesTheNavigationController) {
    auto a = screen("A"), m = screen("M");
    nav->pushViewController(a, false);
    take();
    a->presentViewController(m, false);
    EXPECT_EQ(m->presentingViewController(), nav);
    EXPECT_EQ(a->presentedViewController(), m);
    EXPECT_EQ(nav->visibleViewController(), m);
    EXPECT_EQ(take(), (Log{"M.didLoad", "A.willDisappear", "M.willAppear", "M.didAppear", "A.didDisappear"}));
    m->dismissViewController(false);
    EXPECT_EQ(take(), (Log{"M.willDisappear", "A.willAppear", "A.didAppear", "M.didDisappear"}));
}

}  // namespace
