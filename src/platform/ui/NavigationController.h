#pragma once
// A stack of screens. The top screen's view fills the navigation controller's
// view; the screens draw their own bars, so no bar is drawn here (the hidden
// flag is kept for the screens that ask). Push and pop run the appearance
// callbacks in the phone's order (see ViewController.h) and tell the delegate.

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/ViewController.h"

namespace ui {

class NavigationController;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController&, const std::shared_ptr<ViewController>&, bool /*animated*/) {}
    virtual void didShowViewController(NavigationController&, const std::shared_ptr<ViewController>&, bool /*animated*/) {}
    // Asked when the swipe-back gesture starts; false refuses it.
    virtual bool shouldBeginInteractivePop(NavigationController&) { return true; }
};

class NavigationController : public ViewController {
public:
    static std::shared_ptr<NavigationController> create(std::shared_ptr<ViewController> root = nullptr);
    explicit NavigationController(std::shared_ptr<ViewController> root = nullptr);

    std::vector<std::shared_ptr<ViewController>> viewControllers() const;
    std::shared_ptr<ViewController> topViewController() const;
    // The top screen, or what it presents.
    std::shared_ptr<ViewController> visibleViewController() const;

    virtual void pushViewController(const std::shared_ptr<ViewController>& vc, bool animated);
    // None when only the root is left.
    std::shared_ptr<ViewController> popViewController(bool animated);
    // The screens popped, bottom first.
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& vc,
                                                                     bool animated);
    void setViewControllers(const std::vector<std::shared_ptr<ViewController>>& stack, bool animated);

    bool isNavigationBarHidden() const { return navigationBarHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    bool isInteractivePopEnabled() const { return interactivePopEnabled_; }
    void setInteractivePopEnabled(bool enabled) { interactivePopEnabled_ = enabled; }
    std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // A finger swiping back from the left edge: pops (animated) when enabled,
    // more than one screen is on the stack and the delegate agrees. Returns
    // whether it popped.
    bool simulateInteractivePop();

    // --- the finger's drag back from the left edge (its recogniser drives these) ---
    // Whether a drag back may start now: as simulateInteractivePop(), and no push
    // or pop is still on its way.
    bool canBeginInteractivePop();
    // Puts the screen below under the top one, shaded and a little to the left.
    bool beginInteractivePop();
    // The top screen moved `distance` points to the right; the one below comes
    // out from under it and its shade lightens.
    void updateInteractivePop(double distance);
    // The finger lifted: pops (animated, from where the screens are) or puts the
    // top screen back in place. Nothing when no drag is under way.
    void endInteractivePop(bool pop);
    // How far left the screen below starts (part of the width) and its shade then.
    static constexpr double kInteractivePopParallax = 0.3;
    static constexpr double kInteractivePopDimming = 0.1;

    void viewDidLoad() override;
    std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;
    bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }

private:
    // Replaces the stack and moves from the old top to the new one.
    void replaceStack(std::vector<std::shared_ptr<ViewController>> stack, bool animated, bool isPop);
    void adoptRoot();
    void finishPendingTransition();
    // The rules on a drag back: enabled, more than the root, the delegate agrees.
    bool interactivePopAllowed();
    // Whether the screens are still, so that a drag back can take them.
    bool dragBackPossible();

    struct InteractivePop {
        std::shared_ptr<ViewController> top;
        std::shared_ptr<ViewController> below;
        std::shared_ptr<View> dimming;
    };

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<ViewController> pendingRoot_;
    std::weak_ptr<NavigationControllerDelegate> delegate_;
    bool navigationBarHidden_ = false;
    bool interactivePopEnabled_ = true;
    std::function<void()> pendingFinish_;
    unsigned transitionId_ = 0;
    std::unique_ptr<InteractivePop> interactivePop_;
    // A finished drag back pops: the screens are shown going on from where the finger left them.
    bool poppedByDrag_ = false;
};

}  // namespace ui
