#pragma once
// A screen: owns a root view loaded on first access, hears its appearance in
// the phone's order, holds child controllers and presents others modally.
//
// Appearance callbacks run only for controllers that are on screen (their
// view is in a visible window, or becomes so). Orders, A showing, B coming:
//   push      A.willDisappear, B.willAppear, A.didDisappear, B.didAppear
//   pop       B.willDisappear, A.willAppear, B.didDisappear, A.didAppear
//   present   A.willDisappear, B.willAppear, B.didAppear, A.didDisappear
//   dismiss   B.willDisappear, A.willAppear, A.didAppear, B.didDisappear
// Animated transitions finish Animation::kTransitionDuration later through the
// run loop; non-animated ones finish at once.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

class NavigationController;

enum class StatusBarStyle { Default, LightContent };
// How a presented controller comes in and goes (the frames in between are not drawn).
enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve, PartialCurl };

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    static std::shared_ptr<ViewController> create();
    // Makes a controller of a subclass: constructs it and runs its setup().
    template <class T, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        auto vc = std::make_shared<T>(std::forward<Args>(args)...);
        static_cast<ViewController&>(*vc).setup();
        return vc;
    }

    // Public for make_shared; use create()/make() so setup() runs.
    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // --- the view ---
    // Loads the view on first access (loadView, then viewDidLoad).
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // Sets the root view (from loadView, or to replace it).
    void setView(const std::shared_ptr<View>& view);

    virtual void loadView();   // default: a plain view the size of the screen
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    // Around the root view's layoutSubviews.
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}

    const std::string& title() const { return title_; }
    virtual void setTitle(const std::string& title) { title_ = title; }

    // --- containment ---
    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(const std::shared_ptr<ViewController>& /*parent*/) {}
    virtual void didMoveToParentViewController(const std::shared_ptr<ViewController>& /*parent*/) {}
    // The nearest navigation controller among this controller and its parents.
    std::shared_ptr<NavigationController> navigationController() const;

    // --- modal presentation ---
    // Full screen over the window. Refused (nothing happens, no completion) when
    // the presenter already presents a controller or `vc` is already presented.
    void presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                               std::function<void()> completion = {});
    // On the presented controller, or its presenter: dismisses the presented one
    // (and any presented above it). The completion runs once the transition ends.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    // The controller that presented this one (or one of its parents).
    std::shared_ptr<ViewController> presentingViewController() const;
    // The controller this one (or one of its parents) presents.
    std::shared_ptr<ViewController> presentedViewController() const;
    // The transition this controller is presented with; from below unless set.
    ModalTransitionStyle modalTransitionStyle() const { return modalTransitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle style) { modalTransitionStyle_ = style; }

    // --- bars ---
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    virtual bool prefersStatusBarHidden() const { return false; }
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBarWhenPushed_ = hides; }

    // --- appearance plumbing (containers and the window call these) ---
    Appearance appearance() const { return appearance_; }
    bool isVisible() const { return appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing; }
    // Runs will-appear / will-disappear (and forwards to the shown children);
    // a call that does not change the state is ignored.
    void beginAppearanceTransition(bool appearing, bool animated);
    // Runs the matching did- callback (and forwards).
    void endAppearanceTransition();
    // Children that hear this controller's appearance: by default those whose
    // views are inside this controller's view.
    virtual std::vector<std::shared_ptr<ViewController>> appearanceChildren() const;
    // When true, a child's view added to or removed from this controller's
    // shown view makes the child appear or disappear.
    virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }

protected:
    // Runs once right after construction through create()/make().
    virtual void setup() {}

private:
    friend class View;
    friend class Window;
    // The view hierarchy tells a controller when its root view moves.
    void rootViewMoved(bool nowInParentView);
    std::shared_ptr<View> containerViewForPresentation();

    std::shared_ptr<View> view_;
    bool loadingView_ = false;
    std::string title_;
    std::weak_ptr<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::weak_ptr<ViewController> presenting_;
    std::shared_ptr<ViewController> presented_;
    bool hidesBottomBarWhenPushed_ = false;
    ModalTransitionStyle modalTransitionStyle_ = ModalTransitionStyle::CoverVertical;
    Appearance appearance_ = Appearance::Disappeared;
    bool appearanceAnimated_ = false;
    bool transitionBusy_ = false;
};

}  // namespace ui
