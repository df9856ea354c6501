/*
 * Tests view controllers' lifecycle callbacks, view loading, root replacement, modal presentation
 * and dismissal, child containment, layout hooks and release once dropped, on screens from the
 * fixture's screen helper. Each test reads the shared log through take(), which returns the
 * entries recorded since the last take and clears them. advance moves the virtual clock so
 * animated transitions finish on demand. Some tests touch global state (the key window, the
 * keyboard, the main run loop) and reset what they change.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include "LifecycleLog.h"

namespace {

using namespace ui;
using uitest::Log;

// Fixture over uitest::UiTest; its show helper puts a root on screen and clears the log, so each
// test's expectations start after the root has appeared.
class ViewControllerTest : public uitest::UiTest {
protected:
    // A visible window showing `root`; the log starts empty.
    std::shared_ptr<Window> show(const std::shared_ptr<ViewController>& root) {
        auto window = Window::create();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // Drops the root's didLoad and appearance entries, so callers compare only what their own
        // steps log.
        take();
        return window;
    }
};

TEST_F(ViewControllerTest, ViewLoadsOnFirstAccessOnce) {
    auto a = screen("A");
    EXPECT_FALSE(a->isViewLoaded());
    auto v = a->view();
    EXPECT_TRUE(a->isViewLoaded());
    EXPECT_EQ(a->view(), v);
    // A freshly loaded view takes the default screen size 375×667, the same frame a new window
    // gets.
    EXPECT_EQ(v->frame(), Rect::make(0, 0, 375, 667));
    EXPECT_EQ(v->viewController(), a);
    EXPECT_EQ(take(), (Log{"A.didLoad"}));
}

TEST_F(ViewControllerTest, WindowShowsRootAndReplacesIt) {
    auto a = screen("A");
    auto window = Window::create();
    EXPECT_EQ(window->frame(), Rect::make(0, 0, 375, 667));
    window->setRootViewController(a);
    EXPECT_EQ(take(), (Log{"A.didLoad"}));  // a hidden window shows nothing yet
    window->makeKeyAndVisible();
    EXPECT_EQ(take(), (Log{"A.willAppear", "A.didAppear"}));
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(Application::shared().keyWindow(), window);
    EXPECT_EQ(a->view()->superview(), window);

    auto b = screen("B");
    window->setRootViewController(b);
    // On replacement the new root loads first, the old root's willDisappear comes before the new
    // one's willAppear, and the old root finishes disappearing before the new one finishes
    // appearing.
    EXPECT_EQ(take(), (Log{"B.didLoad", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
    EXPECT_EQ(a->view()->superview(), nullptr);
    EXPECT_EQ(b->view()->frame(), window->bounds());
}

// A new root that puts an overlay on the window while it appears (a first-launch guide).
class OverlayingRoot : public ViewController {
public:
    // Covers the whole window, so a hit test at its centre (375/2, 667/2) = (187.5, 333.5) must
    // land on it whenever it is the topmost subview.
    std::shared_ptr<View> overlay = View::create(Rect::make(0, 0, 375, 667));
    void viewWillAppear(bool) override {
        // Runs while the root is being installed, so the overlay goes onto the window before or
        // around the root's view; the test checks it still ends up above it.
        if (auto window = Application::shared().keyWindow()) window->addSubview(overlay);
    }
};

TEST_F(ViewControllerTest, AnOverlayTheNewRootPutsOnTheWindowStaysOnTop) {
    auto window = show(screen("A"));
    auto root = ViewController::make<OverlayingRoot>();
    window->setRootViewController(root);
    // Two subviews: the new root's view and the overlay; A's view has been removed.
    ASSERT_EQ(window->subviews().size(), 2u);
    EXPECT_EQ(window->subviews().back(), root->overlay);
    EXPECT_EQ(window->hitTest({187.5, 333.5}), root->overlay);

    // Shown again on the next appearance while already there: still on top.
    auto other = screen("B");
    window->setRootViewController(other);
    // Switching away and back calls viewWillAppear again, and adding the overlay that is already a
    // subview must leave it in front.
    window->setRootViewController(root);
    EXPECT_EQ(window->subviews().back(), root->overlay);
    EXPECT_EQ(window->hitTest({187.5, 333.5}), root->overlay);
}

TEST_F(ViewControllerTest, PresentAndDismissInOrder) {
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "at once");
        // In the animated pass every appearance entry after didLoad is expected with a trailing *.
        const std::string star = animated ? "*" : "";
        auto a = screen("A");
        auto window = show(a);
        auto b = screen("B");
        int presented = 0, dismissed = 0;

        a->presentViewController(b, animated, [&] { ++presented; });
        if (animated) {
            EXPECT_EQ(take(), (Log{"B.didLoad", "A.willDisappear*", "B.willAppear*"}));
            EXPECT_EQ(presented, 0);
            // The transition lasts more than 0.2 s and at most 0.4 s of virtual time; the
            // completion runs only when it ends.
            advance(0.2);
            EXPECT_EQ(presented, 0);
            advance(0.2);
            // The animated order matches the immediate one: B finishes appearing before A finishes
            // disappearing.
            EXPECT_EQ(take(), (Log{"B.didAppear*", "A.didDisappear*"}));
        } else {
            EXPECT_EQ(take(), (Log{"B.didLoad", "A.willDisappear", "B.willAppear", "B.didAppear", "A.didDisappear"}));
        }
        EXPECT_EQ(presented, 1);
        EXPECT_EQ(a->presentedViewController(), b);
        EXPECT_EQ(b->presentingViewController(), a);
        EXPECT_EQ(b->view()->superview(), window);
        // The presented view sits directly on the window, in front of the root's view.
        EXPECT_EQ(window->subviews().back(), b->view());

        // Asked of the presented screen itself, as screens do to close.
        b->dismissViewController(animated, [&] { ++dismissed; });
        if (animated) {
            EXPECT_EQ(take(), (Log{"B.willDisappear*", "A.willAppear*"}));
            EXPECT_EQ(a->presentedViewController(), b);  // until the transition ends
            advance(0.4);
            EXPECT_EQ(take(), (Log{"A.didAppear*", "B.didDisappear*"}));
        } else {
            EXPECT_EQ(take(), (Log{"B.willDisappear", "A.willAppear", "A.didAppear", "B.didDisappear"}));
        }
        EXPECT_EQ(dismissed, 1);
        EXPECT_EQ(a->presentedViewController(), nullptr);
        EXPECT_EQ(b->presentingViewController(), nullptr);
        EXPECT_EQ(b->view()->superview(), nullptr);
    }
}

TEST_F(ViewControllerTest, SecondPresentationIsRefused) {
    auto a = screen("A");
    auto window = show(a);
    auto b = screen("B"), c = screen("C");
    a->presentViewController(b, false);
    bool called = false;
    // A controller already presenting ignores a second request: the completion never runs and C
    // stays unlinked.
    a->presentViewController(c, false, [&] { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(a->presentedViewController(), b);
    EXPECT_EQ(c->presentingViewController(), nullptr);

    // A screen may present from the one it presented; dismissing from the root takes
    // both, and only the topmost is seen leaving.
    b->presentViewController(c, false);
    EXPECT_EQ(c->presentingViewController(), b);
    take();
    a->dismissViewController(false);
    // B is covered by C and gets no callbacks; only C, the topmost, logs leaving, and A reappears.
    EXPECT_EQ(take(), (Log{"C.willDisappear", "A.willAppear", "A.didAppear", "C.didDisappear"}));
    EXPECT_EQ(b->presentedViewController(), nullptr);
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(c->view()->superview(), nullptr);
}

// A screen presented while a field of the screen below has the keyboard up (a contacts
// picker from a number entry): the field gives up the keyboard, which goes down, so the
// presented screen is not under it.
TEST_F(ViewControllerTest, PresentedOverAFieldTheKeyboardGoesDown) {
    auto a = screen("A");
    auto navigation = NavigationController::create(a);
    auto window = show(navigation);
    auto field = TextField::create(Rect::make(20, 100, 300, 40));
    a->view()->addSubview(field);
    // Assertions here, because without a first responder and a visible keyboard the rest of the
    // test checks nothing.
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(Keyboard::isVisible());
    int hidden = 0;
    // Counts keyboard-will-hide notifications; presenting must post exactly one.
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kKeyboardWillHideNotification, [&](const fnd::Notification&) { ++hidden; });

    auto b = screen("B");
    a->presentViewController(b, true);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(Keyboard::isVisible());
    EXPECT_EQ(hidden, 1);
    advance(0.5);
    // The navigation controller, as the root, holds the presentation requested by A.
    EXPECT_EQ(navigation->presentedViewController(), b);
    EXPECT_EQ(window->subviews().back(), b->view());
    // The keyboard is global state; resetting it keeps it from leaking into later tests.
    Keyboard::reset();
}

TEST_F(ViewControllerTest, PresentingOffScreenLinksWithoutCallbacks) {
    auto a = screen("A"), b = screen("B");
    bool done = false;
    // Presenting from a controller with no window links the two at once, runs the completion
    // synchronously and only loads B's view, with no appearance callbacks.
    a->presentViewController(b, false, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(a->presentedViewController(), b);
    EXPECT_EQ(take(), (Log{"B.didLoad"}));
}

TEST_F(ViewControllerTest, ChildAppearsWithItsViewInAShownParent) {
    auto parent = screen("P");
    auto window = show(parent);
    auto child = screen("C");
    parent->addChildViewController(child);
    EXPECT_EQ(child->parentViewController(), parent);
    // Adding a child logs nothing, not even didLoad, because the child's view is not touched.
    EXPECT_EQ(take(), Log{});
    parent->view()->addSubview(child->view());
    // didLoad comes from child->view(); inserting into the visible parent's view then makes it
    // appear.
    EXPECT_EQ(take(), (Log{"C.didLoad", "C.willAppear", "C.didAppear"}));
    child->view()->removeFromSuperview();
    EXPECT_EQ(take(), (Log{"C.willDisappear", "C.didDisappear"}));

    // A child shown while the parent is hidden hears the parent's appearance.
    parent->view()->addSubview(child->view());
    take();
    window->setHidden(true);
    // Hiding the window lets the parent go first in each phase: P.willDisappear, C.willDisappear,
    // then P.didDisappear, C.didDisappear.
    EXPECT_EQ(take(), (Log{"P.willDisappear", "C.willDisappear", "P.didDisappear", "C.didDisappear"}));
    child->removeFromParentViewController();
    EXPECT_EQ(child->parentViewController(), nullptr);
    EXPECT_TRUE(parent->childViewControllers().empty());
}

TEST_F(ViewControllerTest, LayoutHooksSurroundTheViewsLayout) {
    struct Screen : ViewController {
        std::vector<std::string> calls;
        void viewWillLayoutSubviews() override { calls.push_back("will"); }
        void viewDidLayoutSubviews() override { calls.push_back("did"); }
    };
    auto vc = ViewController::make<Screen>();
    vc->view()->setFrame(Rect::make(0, 0, 100, 100));
    vc->view()->layoutIfNeeded();
    EXPECT_EQ(vc->calls, (std::vector<std::string>{"will", "did"}));
    vc->view()->layoutIfNeeded();
    // Nothing changed since the last pass, so the second layoutIfNeeded calls neither hook.
    EXPECT_EQ(vc->calls.size(), 2u);
}

TEST_F(ViewControllerTest, ScreensAreFreedWhenDropped) {
    std::weak_ptr<ViewController> weakA, weakB;
    {
        auto a = screen("A"), b = screen("B");
        auto window = show(a);
        a->presentViewController(b, true);
        weakA = a;
        weakB = b;
        // Clearing the root drops the window's hold on A and, through A, on the presented B.
        window->setRootViewController(nullptr);
    }
    // Any work still queued on the main run loop is dropped before the weak pointers are checked.
    fnd::RunLoop::main().reset();
    EXPECT_TRUE(weakA.expired());
    EXPECT_TRUE(weakB.expired());
}

}  // namespace
