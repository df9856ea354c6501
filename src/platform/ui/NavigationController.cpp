#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GestureRecognizer.h"

#include <cmath>

namespace ui {

namespace {

// A finger that goes down within kEdge points of the left edge and moves right:
// past kDistance of the width when it lifts, the top screen is popped.
class EdgeSwipeRecognizer : public GestureRecognizer {
public:
    explicit EdgeSwipeRecognizer(std::weak_ptr<NavigationController> navigation) : navigation_(std::move(navigation)) {}
    static constexpr double kEdge = 20;
    static constexpr double kSlop = 10;
    static constexpr double kDistance = 0.3;

protected:
    void began(const Touch& touch) override {
        auto v = view();
        if (!v || touch.locationIn(*v).x > kEdge) fail();
    }
    void moved(const Touch& touch) override {
        const double dx = touch.rootLocation.x - touch.rootStartLocation.x;
        const double dy = touch.rootLocation.y - touch.rootStartLocation.y;
        if (state() == GestureState::Possible) {
            if (std::hypot(dx, dy) <= kSlop) return;
            auto navigation = navigation_.lock();
            if (dx <= std::abs(dy) || !navigation || !navigation->isInteractivePopEnabled() ||
                navigation->viewControllers().size() < 2) {
                fail();
                return;
            }
            setState(GestureState::Began);
            return;
        }
        setState(GestureState::Changed);
    }
    void ended(const Touch& touch) override {
        if (state() == GestureState::Possible) {
            fail();
            return;
        }
        auto v = view();
        const double dx = touch.rootLocation.x - touch.rootStartLocation.x;
        setState(GestureState::Ended);
        if (auto navigation = navigation_.lock(); navigation && v && dx > v->bounds().width() * kDistance)
            navigation->simulateInteractivePop();
    }

private:
    std::weak_ptr<NavigationController> navigation_;
};

}  // namespace

std::shared_ptr<NavigationController> NavigationController::create(std::shared_ptr<ViewController> root) {
    return make<NavigationController>(std::move(root));
}

NavigationController::NavigationController(std::shared_ptr<ViewController> root) : pendingRoot_(std::move(root)) {}

// The root given to the constructor joins the stack on first use (the
// constructor cannot hand out a weak reference to itself).
void NavigationController::adoptRoot() {
    if (!pendingRoot_) return;
    auto root = std::move(pendingRoot_);
    pendingRoot_.reset();
    if (stack_.empty()) {
        root->removeFromParentViewController();
        addChildViewController(root);
        stack_.push_back(root);
    }
}

std::vector<std::shared_ptr<ViewController>> NavigationController::viewControllers() const {
    const_cast<NavigationController*>(this)->adoptRoot();
    return stack_;
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    const_cast<NavigationController*>(this)->adoptRoot();
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    if (auto presented = presentedViewController()) return presented;
    return topViewController();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::appearanceChildren() const {
    if (auto top = topViewController(); top && top->isViewLoaded()) return {top};
    return {};
}

void NavigationController::viewDidLoad() {
    ViewController::viewDidLoad();
    adoptRoot();
    view()->addGestureRecognizer(std::make_shared<EdgeSwipeRecognizer>(
        std::static_pointer_cast<NavigationController>(shared_from_this())));
    if (auto top = topViewController()) {
        auto v = top->view();
        v->setFrame(view()->bounds());
        v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        view()->addSubview(v);
    }
}

void NavigationController::finishPendingTransition() {
    if (!pendingFinish_) return;
    auto finish = std::move(pendingFinish_);
    pendingFinish_ = nullptr;
    finish();
}

void NavigationController::replaceStack(std::vector<std::shared_ptr<ViewController>> stack, bool animated,
                                        bool isPop) {
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    adoptRoot();
    finishPendingTransition();

    // No empties, no repeats.
    std::vector<std::shared_ptr<ViewController>> clean;
    for (auto& vc : stack)
        if (vc && vc.get() != this && std::find(clean.begin(), clean.end(), vc) == clean.end()) clean.push_back(vc);

    const auto oldTop = stack_.empty() ? nullptr : stack_.back();
    const auto newTop = clean.empty() ? nullptr : clean.back();
    std::vector<std::shared_ptr<ViewController>> leaving;
    for (auto& vc : stack_)
        if (std::find(clean.begin(), clean.end(), vc) == clean.end()) leaving.push_back(vc);
    for (auto& vc : clean)
        if (vc->parentViewController().get() != this) {
            vc->removeFromParentViewController();
            addChildViewController(vc);
        }
    stack_ = clean;

    // Leaving screens stay children until the transition has finished, so
    // they still find their navigation controller while they disappear.
    auto detachLeaving = [leaving]() {
        for (auto& vc : leaving)
            if (vc->parentViewController()) {
                vc->willMoveToParentViewController(nullptr);
                vc->removeFromParentViewController();
            }
    };
    if (oldTop == newTop || !isViewLoaded()) {
        detachLeaving();
        return;
    }

    auto navView = view();
    if (newTop) {
        auto v = newTop->view();
        v->setFrame(navView->bounds());
        v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        if (isPop && oldTop && oldTop->isViewLoaded() && oldTop->view()->superview() == navView)
            navView->insertSubviewBelow(v, oldTop->view());
        else
            navView->addSubview(v);
    }

    const bool onScreen = appearance() == Appearance::Appeared;
    if (onScreen) {
        if (oldTop) oldTop->beginAppearanceTransition(false, animated);
        if (newTop) newTop->beginAppearanceTransition(true, animated);
    } else {
        if (oldTop && oldTop->appearance() != Appearance::Disappeared) {
            oldTop->beginAppearanceTransition(false, false);
            oldTop->endAppearanceTransition();
        }
        // While this controller is appearing, its own end finishes the new top's.
        if (newTop && appearance() == Appearance::Appearing) newTop->beginAppearanceTransition(true, animated);
    }
    if (auto d = delegate_.lock(); d && newTop) d->willShowViewController(*this, newTop, animated);

    auto finish = [weak = std::weak_ptr<NavigationController>(self), oldTop, newTop, onScreen, animated,
                   detachLeaving]() {
        auto nav = weak.lock();
        if (oldTop && oldTop != (nav ? nav->topViewController() : nullptr) && oldTop->isViewLoaded()) {
            auto v = oldTop->view();
            if (nav && nav->isViewLoaded() && v->superview() == nav->view()) v->removeFromSuperview();
        }
        if (onScreen) {
            if (oldTop) oldTop->endAppearanceTransition();
            if (newTop) newTop->endAppearanceTransition();
        }
        detachLeaving();
        if (nav && newTop)
            if (auto d = nav->delegate_.lock()) d->didShowViewController(*nav, newTop, animated);
    };
    if (animated && onScreen) {
        pendingFinish_ = std::move(finish);
        const unsigned id = ++transitionId_;
        fnd::RunLoop::main().performAfter(Animation::kTransitionDuration,
                                          [weak = std::weak_ptr<NavigationController>(self), id]() {
                                              auto nav = weak.lock();
                                              if (nav && nav->transitionId_ == id) nav->finishPendingTransition();
                                          });
    } else {
        finish();
    }
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& vc, bool animated) {
    adoptRoot();
    if (!vc || vc.get() == this || std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) return;
    auto stack = stack_;
    stack.push_back(vc);
    replaceStack(std::move(stack), animated, false);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    adoptRoot();
    if (stack_.size() < 2) return nullptr;
    auto popped = stack_.back();
    auto stack = stack_;
    stack.pop_back();
    replaceStack(std::move(stack), animated, true);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& vc, bool animated) {
    adoptRoot();
    auto it = std::find(stack_.begin(), stack_.end(), vc);
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
    std::vector<std::shared_ptr<ViewController>> stack(stack_.begin(), it + 1);
    replaceStack(std::move(stack), animated, true);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    adoptRoot();
    if (stack_.empty()) return {};
    return popToViewController(stack_.front(), animated);
}

void NavigationController::setViewControllers(const std::vector<std::shared_ptr<ViewController>>& stack,
                                              bool animated) {
    adoptRoot();
    // Going to a screen already below the top reads as a pop.
    const auto newTop = stack.empty() ? nullptr : stack.back();
    const bool isPop = newTop && std::find(stack_.begin(), stack_.end(), newTop) != stack_.end();
    replaceStack(stack, animated, isPop);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) { navigationBarHidden_ = hidden; }

bool NavigationController::simulateInteractivePop() {
    adoptRoot();
    if (!interactivePopEnabled_ || stack_.size() < 2) return false;
    if (auto d = delegate_.lock(); d && !d->shouldBeginInteractivePop(*this)) return false;
    return popViewController(true) != nullptr;
}

}  // namespace ui
