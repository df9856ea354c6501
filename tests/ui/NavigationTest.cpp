/*
 * Checks NavigationController against the fixture's shared log: the order of appearance callbacks
 * for pushes, pops, replaced stacks, presentation and the interactive back gesture. NavigationTest
 * puts root screen "R" in a navigation controller that is the root of a visible window and clears
 * the log, so each test starts from a one-screen stack already shown. Animated transitions only
 * finish when the test advances the virtual clock, which lets a test look at the half-done state
 * between the will- and did-callbacks. BackDragTest adds a pushed screen "A" and drives the window
 * with touch events whose timing comes from the same clock.
 */
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>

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
        // Drops R's load and appear entries from the setup, so every test's first take() holds
        // only its own callbacks.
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
    // No entry carries a star, so showing a window's root is not an animated appearance.
    EXPECT_EQ(take(), (Log{"R2.didLoad", "R2.willAppear", "R2.didAppear"}));
    EXPECT_EQ(r->navigationController(), nav2);
    // The root's view is sized to fill the navigation controller's view.
    EXPECT_EQ(r->view()->frame(), nav2->view()->bounds());
    EXPECT_EQ(nav2->navigationController(), nullptr);
}

TEST_F(NavigationTest, PushAndPopInOrder) {
    // Runs the same push and pop twice; the second pass starts from the root-only stack the first
    // pass leaves and pushes a new screen that also logs as "A".
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "at once");
        auto a = screen("A");
        nav->pushViewController(a, animated);
        EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{root, a}));
        EXPECT_EQ(a->navigationController(), nav);
        if (animated) {
            EXPECT_EQ(take(), (Log{"A.didLoad", "R.willDisappear*", "A.willAppear*"}));
            // During an animated push the covered root's view stays in the navigation view; it is
            // removed only once the slide ends, as checked after the branch.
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
            // A popped screen keeps its navigation controller until its slide ends, and loses it
            // afterwards.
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
    // Pushing B while A is still sliding in finishes A's transition at once, so A's did-callbacks
    // come before B's will-callbacks.
    EXPECT_EQ(take(), (Log{"A.didLoad", "R.willDisappear*", "A.willAppear*", "R.didDisappear*", "A.didAppear*",
                           "B.didLoad", "A.willDisappear*", "B.willAppear*"}));
    // The test expects one second of virtual time to end B's slide.
    advance(1);
    EXPECT_EQ(take(), (Log{"A.didDisappear*", "B.didAppear*"}));
}

TEST_F(NavigationTest, PopToRootAndToAScreen) {
    auto a = screen("A"), b = screen("B"), c = screen("C");
    nav->setViewControllers({root, a, b, c}, false);
    // Replacing the stack without animation loads and shows only the new top C; A and B join the
    // stack without loading.
    EXPECT_EQ(take(), (Log{"C.didLoad", "R.willDisappear", "C.willAppear", "R.didDisappear", "C.didAppear"}));
    EXPECT_EQ(b->navigationController(), nav);
    EXPECT_FALSE(b->isViewLoaded());  // screens under the top load when shown

    // The popped screens come back in stack order, B then C; B never loaded, so it logs nothing,
    // and A loads only now that it is shown.
    EXPECT_EQ(nav->popToViewController(a, false), (std::vector<std::shared_ptr<ViewController>>{b, c}));
    EXPECT_EQ(take(), (Log{"A.didLoad", "C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"}));
    EXPECT_EQ(b->navigationController(), nullptr);

    // A screen that is not on the stack pops nothing and leaves the stack as it was.
    EXPECT_TRUE(nav->popToViewController(screen("X"), false).empty());  // not on the stack
    EXPECT_EQ(nav->popToRootViewController(false), (std::vector<std::shared_ptr<ViewController>>{a}));
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{root}));
    EXPECT_TRUE(nav->popToRootViewController(false).empty());
}

TEST_F(NavigationTest, RepeatedOrEmptyPushesAreIgnored) {
    // A screen already on the stack and a null screen are both ignored without any callback.
    nav->pushViewController(root, false);
    nav->pushViewController(nullptr, false);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(take(), Log{});
}

TEST_F(NavigationTest, PushOffScreenHasNoCallbacksUntilShown) {
    auto r = screen("R2"), a = screen("A");
    // This controller is in no window, so the animated push records nothing.
    auto offscreen = NavigationController::create(r);
    offscreen->pushViewController(a, true);
    EXPECT_EQ(take(), Log{});
    EXPECT_EQ(offscreen->topViewController(), a);
    window->setRootViewController(offscreen);
    // Making it the window's root takes the fixture's R away and shows A without stars; R2, under
    // A, is never loaded.
    EXPECT_EQ(take(), (Log{"A.didLoad", "R.willDisappear", "A.willAppear", "R.didDisappear", "A.didAppear"}));
}

// Delegate whose allow flag answers the interactive-pop question and which records the name of
// each screen the controller reports as shown; the cast relies on every shown screen being a
// LoggingScreen.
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
    // With only the root on the stack there is nothing to pop, whatever the delegate answers.
    EXPECT_FALSE(nav->simulateInteractivePop());  // only the root
    nav->pushViewController(screen("A"), false);
    gate->allow = false;
    EXPECT_FALSE(nav->simulateInteractivePop());
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    nav->setInteractivePopEnabled(false);
    gate->allow = true;
    // Switching interactive pop off refuses the pop even though the delegate would allow it.
    EXPECT_FALSE(nav->simulateInteractivePop());
    nav->setInteractivePopEnabled(true);
    // Clears the push's entries so only the pop's callbacks are compared.
    take();
    EXPECT_TRUE(nav->simulateInteractivePop());
    EXPECT_EQ(take(), (Log{"A.willDisappear*", "R.willAppear*"}));
    advance(1);
    EXPECT_EQ(take(), (Log{"A.didDisappear*", "R.didAppear*"}));
    // "A" is reported by the push above and "R" once the interactive pop's transition finishes.
    EXPECT_EQ(gate->shown, (std::vector<std::string>{"A", "R"}));
}

TEST_F(NavigationTest, PresentFromAPushedScreenUsesTheNavigationController) {
    auto a = screen("A"), m = screen("M");
    nav->pushViewController(a, false);
    take();
    a->presentViewController(m, false);
    // Presenting from the pushed screen makes the navigation controller the presenter.
    EXPECT_EQ(m->presentingViewController(), nav);
    EXPECT_EQ(a->presentedViewController(), m);
    EXPECT_EQ(nav->visibleViewController(), m);
    // M appears completely before A's didDisappear, and on dismissal A appears completely before
    // M's didDisappear.
    EXPECT_EQ(take(), (Log{"M.didLoad", "A.willDisappear", "M.willAppear", "M.didAppear", "A.didDisappear"}));
    m->dismissViewController(false);
    EXPECT_EQ(take(), (Log{"M.willDisappear", "A.willAppear", "A.didAppear", "M.didDisappear"}));
}

// One move of a finger on the window: seconds after the last event, where to.
struct DragStep {
    // Seconds of virtual time passed before this move is sent.
    double after;
    double x;
    // Defaults to the height that down() and up() use, so a step without a y moves only sideways.
    double y = 300;
};

// Every test here starts with A pushed over R without animation and the log cleared.
class BackDragTest : public NavigationTest {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        a = screen("A");
        nav->pushViewController(a, false);
        take();
    }
    void down(double x) { window->sendTouch(TouchPhase::Began, Point{x, 300}); }
    // The clock advances before each move, so the controller sees how fast the finger travels.
    void move(const std::vector<DragStep>& steps) {
        for (const auto& step : steps) {
            advance(step.after);
            window->sendTouch(TouchPhase::Moved, Point{step.x, step.y});
        }
    }
    void up(double after, double x) {
        advance(after);
        window->sendTouch(TouchPhase::Ended, Point{x, 300});
    }
    // Index of `view` among the navigation view's subviews; -1 when not there.
    long indexOf(const std::shared_ptr<View>& view) const {
        const auto& subs = nav->view()->subviews();
        const auto it = std::find(subs.begin(), subs.end(), view);
        return it == subs.end() ? -1 : it - subs.begin();
    }
    std::shared_ptr<uitest::LoggingScreen> a;
};

TEST_F(BackDragTest, TheTopScreenFollowsTheFingerOverTheOneBelow) {
    // The finger starts at x 5 and ends at 5 + width / 3, so it has travelled exactly width / 3.
    const double width = nav->view()->bounds().width();
    down(5);
    move({{0.05, 20}, {0.05, 60}, {0.05, 5 + width / 3}});
    // Moved by the finger's distance, the screen below under it, a little to the left.
    EXPECT_DOUBLE_EQ(a->view()->frame().x(), width / 3);
    EXPECT_DOUBLE_EQ(a->view()->frame().width(), width);
    ASSERT_EQ(root->view()->superview(), nav->view());
    // The uncovered root is placed under A in the navigation view's subview order.
    EXPECT_LT(indexOf(root->view()), indexOf(a->view()));
    const double belowX = root->view()->frame().x();
    EXPECT_LT(belowX, 0);
    // The screen below moves by no more than the parallax fraction of the width.
    EXPECT_GT(belowX, -width * NavigationController::kInteractivePopParallax);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(take(), Log{});  // nothing appears or goes until the finger lifts

    // The picture of the moment shows both screens.
    move({{0.05, 5 + width / 2 - 10}});
    EXPECT_DOUBLE_EQ(a->view()->frame().x(), width / 2 - 10);
    EXPECT_GT(root->view()->frame().x(), belowX);

    // Lifted short of halfway after holding still: the screen goes back.
    up(0.3, 5 + width / 2 - 10);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(a->view()->frame(), nav->view()->bounds());
    EXPECT_EQ(root->view()->superview(), nullptr);
    // Only A's view is left in the navigation view.
    EXPECT_EQ(nav->view()->subviews().size(), 1u);  // the shade went too
    advance(1);
    EXPECT_EQ(take(), Log{});
}

TEST_F(BackDragTest, LiftingPastHalfwayOrFlickingPops) {
    const double width = nav->view()->bounds().width();
    const struct {
        const char* name;
        std::vector<DragStep> steps;
        double liftAfter;
        bool pops;
    } cases[] = {
        {"slowly past halfway", {{0.1, 40}, {0.3, width / 2 + 30}}, 0.3, true},
        {"slowly short of halfway", {{0.1, 40}, {0.3, width / 2 - 30}}, 0.3, false},
        {"flicked right early", {{0.02, 30}, {0.02, 60}, {0.02, 90}}, 0.01, true},
        {"past halfway, then flicked back left", {{0.1, width - 20}, {0.02, width - 60}, {0.02, width / 2 + 40}}, 0.01,
         false},
        {"upwards, not sideways", {{0.05, 8, 260}, {0.05, 100, 200}}, 0.01, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        down(5);
        move(c.steps);
        // The finger lifts where its last step left it.
        up(c.liftAfter, c.steps.back().x);
        if (c.pops) {
            EXPECT_EQ(nav->topViewController(), root);
            EXPECT_EQ(take(), (Log{"A.willDisappear*", "R.willAppear*"}));
            EXPECT_EQ(root->view()->frame(), nav->view()->bounds());
            advance(Animation::kTransitionDuration);
            EXPECT_EQ(take(), (Log{"A.didDisappear*", "R.didAppear*"}));
            EXPECT_EQ(a->view()->superview(), nullptr);
            EXPECT_EQ(a->view()->frame(), nav->view()->bounds());
            // Pushes A back so the next case starts from the same two-screen stack.
            nav->pushViewController(a, false);
            take();
        } else {
            EXPECT_EQ(nav->topViewController(), a);
            EXPECT_EQ(a->view()->frame(), nav->view()->bounds());
            EXPECT_EQ(root->view()->superview(), nullptr);
            advance(1);
            EXPECT_EQ(take(), Log{});
        }
    }
}

TEST_F(BackDragTest, NoDragOnTheRootAwayFromTheEdgeOrWhenRefused) {
    auto gate = std::make_shared<PopGate>();
    nav->setDelegate(gate);
    // Reports whether the top view had moved before the finger lifted; a frame x other than 0
    // means the view followed the finger.
    const auto tryDrag = [&](double fromX) {
        down(fromX);
        move({{0.1, fromX + 100}, {0.1, fromX + 250}});
        const bool moved = nav->topViewController()->view()->frame().x() != 0;
        up(0.1, fromX + 250);
        return moved;
    };
    // Every other drag here starts at x 5; one starting at x 40 starts no back drag.
    EXPECT_FALSE(tryDrag(40)) << "away from the edge";
    gate->allow = false;
    EXPECT_FALSE(tryDrag(5)) << "refused by the delegate";
    gate->allow = true;
    nav->setInteractivePopEnabled(false);
    EXPECT_FALSE(tryDrag(5)) << "switched off";
    nav->setInteractivePopEnabled(true);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    nav->popViewController(false);
    // After the pop only the root is left, and a drag from the edge moves nothing.
    EXPECT_FALSE(tryDrag(5)) << "on the root";
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_EQ(nav->view()->subviews().size(), 1u);
}

TEST_F(BackDragTest, AStackChangeDuringTheDragEndsIt) {
    down(5);
    move({{0.1, 60}, {0.1, 150}});
    auto b = screen("B");
    // A push in the middle of the drag ends it: A snaps back to full bounds at once.
    nav->pushViewController(b, false);
    EXPECT_EQ(a->view()->frame(), nav->view()->bounds());
    // Even a fast lift 150 points further right does not pop B.
    up(0.01, 300);  // a flick, but the drag is over
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_EQ(b->view()->frame(), nav->view()->bounds());
    EXPECT_EQ(nav->view()->subviews(), (std::vector<std::shared_ptr<View>>{b->view()}));
}

}  // namespace
