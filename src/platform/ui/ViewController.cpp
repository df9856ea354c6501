/*
 * Manages a controller's lazily loaded root view, its parent and child controllers, its appearance
 * state and modal presentation. The appearance state moves Disappeared → Appearing → Appeared →
 * Disappearing through begin/endAppearanceTransition, and each step is forwarded to the children
 * whose views sit inside this view. Presentation links a top ancestor to the controller it
 * presents through presented_ (owning) and presenting_ (weak). transitionBusy_ refuses a second
 * present or dismiss until the running one finishes, which happens at once or after
 * Animation::kTransitionDuration through the main run loop.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace ui {

std::shared_ptr<ViewController> ViewController::create() { return make<ViewController>(); }

ViewController::ViewController() = default;

ViewController::~ViewController() {
    // The view can outlive its controller, so its back link is cleared here.
    if (view_) view_->viewController_.reset();
}

// --- the view ---

std::shared_ptr<View> ViewController::view() {
    // loadingView_ makes a call to view() made during loadView() return null instead of loading
    // again. keep holds the controller alive through the subclass callbacks; shared_from_this
    // requires the controller to be owned by a shared_ptr.
    if (!view_ && !loadingView_) {
        auto keep = shared_from_this();
        loadingView_ = true;
        loadView();
        // Covers a loadView() override that never calls setView().
        if (!view_) setView(View::create(Screen::main().bounds()));
        loadingView_ = false;
        // Runs after loadingView_ is cleared, so view() inside viewDidLoad returns the loaded
        // view.
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(const std::shared_ptr<View>& view) {
    // Setting the same view again is a no-op; a replaced view loses its back link to this
    // controller.
    if (view_ == view) return;
    if (view_) view_->viewController_.reset();
    view_ = view;
    if (view_) view_->viewController_ = weak_from_this();
}

void ViewController::loadView() { setView(View::create(Screen::main().bounds())); }

// --- containment ---

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    // Null and self are ignored, and so is a child that is already ours. Otherwise the child is
    // first detached from any previous parent, which gives it
    // didMoveToParentViewController(nullptr).
    if (!child || child.get() == this) return;
    if (child->parent_.lock().get() == this) return;
    child->removeFromParentViewController();
    auto self = shared_from_this();
    child->willMoveToParentViewController(self);
    children_.push_back(child);
    child->parent_ = self;
}

void ViewController::removeFromParentViewController() {
    auto parent = parent_.lock();
    if (!parent) return;
    auto self = shared_from_this();
    auto& siblings = parent->children_;
    // Erases every entry equal to this controller; parent_ is reset before
    // didMoveToParentViewController(nullptr) runs.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    for (auto vc = std::const_pointer_cast<ViewController>(shared_from_this()); vc; vc = vc->parent_.lock()) {
        // The walk starts at this controller but skips it, so a NavigationController finds the
        // nearest navigation controller above it.
        if (vc.get() == this) continue;  // a navigation controller's own navigationController is its parent's
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(vc)) return nav;
    }
    return nullptr;
}

// --- appearance ---

std::vector<std::shared_ptr<ViewController>> ViewController::appearanceChildren() const {
    // Empty until the view is loaded. A child counts when its view is loaded, is not this
    // controller's own view, has a superview and lies inside this view.
    std::vector<std::shared_ptr<ViewController>> shown;
    if (!view_) return shown;
    for (const auto& child : children_)
        if (child->view_ && child->view_.get() != view_.get() && child->view_->superview() &&
            child->view_->isDescendantOf(*view_))
            shown.push_back(child);
    return shown;
}

// A repeat of the current direction is ignored, so nested containers may call this freely.
// Children hear the will- callback after this controller does.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    auto keep = shared_from_this();
    if (appearing) {
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
        view();
        appearance_ = Appearance::Appearing;
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared) return;
        appearance_ = Appearance::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    for (const auto& child : appearanceChildren()) child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    auto keep = shared_from_this();
    // Only a pending transition completes; from a settled state nothing runs and nothing is
    // forwarded.
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(appearanceAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(appearanceAnimated_);
    } else {
        return;
    }
    for (const auto& child : appearanceChildren()) child->endAppearanceTransition();
}

void ViewController::rootViewMoved(bool nowInParentView) {
    auto parent = parent_.lock();
    // An Appeared parent makes the child appear at once, without animation. An Appearing parent
    // only starts the child; the parent's own endAppearanceTransition finishes it through
    // appearanceChildren(). Leaving the parent's view makes a visible child disappear at once.
    if (!parent || !parent->shouldAutomaticallyForwardAppearanceMethods()) return;
    if (nowInParentView) {
        if (!parent->view_ || !view_ || !view_->isDescendantOf(*parent->view_)) return;
        if (parent->appearance_ == Appearance::Appeared) {
            beginAppearanceTransition(true, false);
            endAppearanceTransition();
        } else if (parent->appearance_ == Appearance::Appearing) {
            beginAppearanceTransition(true, parent->appearanceAnimated_);  // the parent's end finishes it
        }
    } else if (isVisible()) {
        beginAppearanceTransition(false, false);
        endAppearanceTransition();
    }
}

// --- modal presentation ---

namespace {
// Climbs parent links to the root of the containment tree.
std::shared_ptr<ViewController> topAncestor(std::shared_ptr<ViewController> vc) {
    while (auto parent = vc->parentViewController()) vc = parent;
    return vc;
}
}  // namespace

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
    // Returns the first presenter found walking up from this controller through its parents.
    for (auto vc = std::const_pointer_cast<ViewController>(shared_from_this()); vc; vc = vc->parent_.lock())
        if (auto presenter = vc->presenting_.lock()) return presenter;
    return nullptr;
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const {
    for (auto vc = std::const_pointer_cast<ViewController>(shared_from_this()); vc; vc = vc->parent_.lock())
        if (vc->presented_) return vc->presented_;
    return nullptr;
}

std::shared_ptr<View> ViewController::containerViewForPresentation() {
    // Null when the view is not loaded or not in a window.
    if (!view_) return nullptr;
    return view_->window();
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                                           std::function<void()> completion) {
    if (!vc) return;
    // The presentation always hangs from the top ancestor. It is refused when that ancestor
    // already presents or is mid-transition, when vc is already presented or is someone's child,
    // or when vc is the ancestor itself.
    auto presenter = topAncestor(shared_from_this());
    if (presenter->presented_ || presenter->transitionBusy_ || !vc->presenting_.expired() || vc->parent_.lock() ||
        vc.get() == presenter.get())
        return;
    presenter->presented_ = vc;
    vc->presenting_ = presenter;

    auto window = presenter->containerViewForPresentation();
    // With no window, or a presenter that is not visible, the links are made but no appearance
    // callbacks run.
    const bool onScreen = window && presenter->isVisible();
    // The screen going under gives up its text input: the keyboard goes down as the
    // presented one comes up, never over it.
    if (onScreen && presenter->view_) presenter->view_->endEditing(true);
    if (window) {
        auto view = vc->view();
        // The presented view fills the window and follows its size changes.
        view->setFrame(window->bounds());
        view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        window->addSubview(view);
    } else {
        vc->view();
    }
    // The begin order (presenter will-disappear, then vc will-appear) and the reversed order in
    // finish give the present sequence described in the header.
    if (onScreen) {
        presenter->beginAppearanceTransition(false, animated);
        vc->beginAppearanceTransition(true, animated);
    }
    // Shown coming up from the bottom of the window.
    if (animated && onScreen)
        Animation::slide(*vc->view(), Point{0, window->bounds().height()}, Point{}, Animation::kTransitionDuration);
    presenter->transitionBusy_ = true;
    // Weak captures let the controllers go away during the delay; completion still runs in that
    // case.
    auto finish = [weakPresenter = std::weak_ptr<ViewController>(presenter), weakVc = std::weak_ptr<ViewController>(vc),
                   onScreen, completion = std::move(completion)]() {
        auto presenter = weakPresenter.lock();
        auto vc = weakVc.lock();
        if (presenter) presenter->transitionBusy_ = false;
        if (onScreen) {
            if (vc) vc->endAppearanceTransition();
            if (presenter) presenter->endAppearanceTransition();
        }
        if (completion) completion();
    };
    if (animated)
        fnd::RunLoop::main().performAfter(Animation::kTransitionDuration, std::move(finish));
    else
        finish();
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    auto self = shared_from_this();
    // The presenter whose presented controller goes: this one (or an ancestor)
    // when it presents, else the one that presented this one.
    std::shared_ptr<ViewController> presenter;
    // This controller or its nearest ancestor that presents wins; otherwise the controller that
    // presented this one is used.
    for (auto vc = self; vc && !presenter; vc = vc->parent_.lock())
        if (vc->presented_) presenter = vc;
    if (!presenter) presenter = presentingViewController();
    if (!presenter || !presenter->presented_ || presenter->transitionBusy_) return;

    // Everything presented from here up goes; only the topmost is seen leaving.
    std::vector<std::shared_ptr<ViewController>> chain{presenter->presented_};
    while (chain.back()->presented_) chain.push_back(chain.back()->presented_);
    auto top = chain.back();

    // Visibility is judged by the topmost controller, the only one seen leaving.
    const bool onScreen = top->isVisible();
    if (onScreen) {
        top->beginAppearanceTransition(false, animated);
        presenter->beginAppearanceTransition(true, animated);
    }
    // Shown going down out of the window.
    if (animated && onScreen && top->view_)
        if (auto container = top->view_->superview())
            Animation::slide(*top->view_, Point{}, Point{0, container->bounds().height()}, Animation::kTransitionDuration);
    presenter->transitionBusy_ = true;
    auto finish = [weakPresenter = std::weak_ptr<ViewController>(presenter), chain, onScreen,
                   completion = std::move(completion)]() {
        auto presenter = weakPresenter.lock();
        if (presenter) presenter->transitionBusy_ = false;
        // Tears down from the top, C before B in the example, removing each view and clearing both
        // links.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const auto& vc = *it;
            if (vc->view_) vc->view_->removeFromSuperview();
            if (auto up = vc->presenting_.lock(); up && up->presented_ == vc) up->presented_.reset();
            vc->presenting_.reset();
        }
        if (onScreen) {
            if (presenter) presenter->endAppearanceTransition();
            // Only the top controller completes a disappearance; any controllers between it and
            // the presenter get no appearance callbacks here.
            chain.back()->endAppearanceTransition();
        }
        if (completion) completion();
    };
    if (animated)
        fnd::RunLoop::main().performAfter(Animation::kTransitionDuration, std::move(finish));
    else
        finish();
}

}  // namespace ui
