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

    void viewDidLoad() override;
    std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;
    bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }

private:
    // Replaces the stack and moves from the old top to the new one.
    void replaceStack(std::vector<std::shared_ptr<ViewController>> stack, bool animated, bool isPop);
    void adoptRoot();
    void finishPendingTransition();

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<ViewController> pendingRoot_;
    std::weak_ptr<NavigationControllerDelegate> delegate_;
    bool navigationBarHidden_ = false;
    bool interactivePopEnabled_ = true;
    std::function<void()> pendingFinish_;
    unsigned transitionId_ = 0;
};

}  // namespace ui
