/*
 * Keeps a stack of view controllers as children of this one and shows the top one's view filling
 * this controller's view. Push, pop, popTo and setViewControllers all build a new stack and hand
 * it to replaceStack. replaceStack first settles any unfinished transition and any drag, then
 * cleans the stack, runs the appearance calls and delegate notices, and either finishes at once or
 * keeps the finish in pendingFinish_ to run after the slide's duration. An edge-swipe recogniser
 * drives beginInteractivePop, updateInteractivePop and endInteractivePop, and a drag that ends in
 * a pop goes through popViewController with poppedByDrag_ set. The constructor's root waits in
 * pendingRoot_ until adoptRoot runs, which each public entry point does first.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GestureRecognizer.h"

#include <cmath>

namespace ui {

namespace {

// A finger that goes down within kEdge points of the left edge and moves right
// drags the top screen back: the screen follows the finger, and when it lifts the
// pop finishes (past half the width, or flicked to the right) or the screen
// slides back.
class EdgeSwipeRecognizer : public GestureRecognizer {
public:
    // Held weakly, and locked at each use, so the recogniser does nothing once the controller is
    // gone.
    explicit EdgeSwipeRecognizer(std::weak_ptr<NavigationController> navigation) : navigation_(std::move(navigation)) {}
    // A touch that starts more than this many points from the view's left side fails the gesture
    // at once.
    static constexpr double kEdge = 20;
    // Movement of up to this distance from the start, measured in a straight line, neither begins
    // nor fails the gesture.
    static constexpr double kSlop = 10;
    // Points a second to the right (or left) that make a lift a flick.
    static constexpr double kFlickSpeed = 400;
    // The finger's speed is taken over its last tenth of a second.
    static constexpr double kSpeedWindow = 0.1;

protected:
    // A touch at x = 25 fails here, and one at x = 12 goes on. The samples are cleared so that
    // speed() never mixes in an earlier touch.
    void began(const Touch& touch) override {
        auto v = view();
        if (!v || touch.locationIn(*v).x > kEdge) {
            fail();
            return;
        }
        start_ = touch.locationIn(*v);
        samples_.clear();
        sample(touch);
    }
    void moved(const Touch& touch) override {
        auto v = view();
        auto navigation = navigation_.lock();
        if (!v || !navigation) return;
        sample(touch);
        const Point at = touch.locationIn(*v);
        const double dx = at.x - start_.x, dy = at.y - start_.y;
        // Before the drag begins, the move must pass the slop and be mostly to the right. For
        // example, dx = 12 and dy = 5 give a distance of 13, over 10, and 12 > 5, so the drag
        // begins; dx = 8 and dy = 9 fail.
        if (state() == GestureState::Possible) {
            if (std::hypot(dx, dy) <= kSlop) return;
            if (dx <= std::abs(dy) || !navigation->canBeginInteractivePop()) {
                fail();
                return;
            }
            setState(GestureState::Began);
            // The state is read back after setState. No update is sent unless both the state
            // change and the controller's drag have taken.
            if (state() != GestureState::Began || !navigation->beginInteractivePop()) return;
        } else {
            setState(GestureState::Changed);
        }
        // The raw dx is passed on; updateInteractivePop clamps it, so moving left of the start
        // leaves the screen at 0.
        navigation->updateInteractivePop(dx);
    }
    void ended(const Touch& touch) override {
        // A lift before the drag began is not a drag back.
        if (state() == GestureState::Possible) {
            fail();
            return;
        }
        sample(touch);
        auto v = view();
        auto navigation = navigation_.lock();
        const double dx = v ? touch.locationIn(*v).x - start_.x : 0;
        const double width = v ? v->bounds().width() : 0;
        const double speed = this->speed();
        setState(GestureState::Ended);
        if (!navigation) return;
        // With a width of 320: dx = 200 at −100 pt/s pops; dx = 200 at −500 pt/s goes back; dx =
        // 50 at 600 pt/s pops as a flick.
        const bool pop = speed > kFlickSpeed || (dx > width / 2 && speed >= -kFlickSpeed);
        navigation->endInteractivePop(pop);
    }
    void cancelled(const Touch&) override {
        // A cancelled touch always puts the screens back.
        if (auto navigation = navigation_.lock()) navigation->endInteractivePop(false);
    }

private:
    struct Sample {
        double time;
        double x;
    };
    void sample(const Touch& touch) {
        auto v = view();
        // Falls back to the root location when the recogniser has no view.
        samples_.push_back({touch.timestamp, v ? touch.locationIn(*v).x : touch.rootLocation.x});
        // The last two stay, however old.
        while (samples_.size() > 2 && touch.timestamp - samples_.front().time > kSpeedWindow)
            samples_.erase(samples_.begin());
    }
    // Points a second along x over the last samples; 0 when they took no time.
    double speed() const {
        // For example, x = 100 at 0.12 s and x = 140 at 0.18 s give 40 / 0.06 ≈ 667 points a
        // second, which is a flick.
        if (samples_.size() < 2) return 0;
        const double elapsed = samples_.back().time - samples_.front().time;
        return elapsed > 0 ? (samples_.back().x - samples_.front().x) / elapsed : 0;
    }

    std::weak_ptr<NavigationController> navigation_;
    // The touch's starting point in the view; every dx is measured from it.
    Point start_;
    std::vector<Sample> samples_;
};

// A push shows the new screen sliding in from the right over the old one, which
// gives way to the left by the parallax share of the width; a pop the reverse.
// The frames are already final; only what is drawn moves.
void slideScreens(const View& container, const std::shared_ptr<ViewController>& leaving,
                  const std::shared_ptr<ViewController>& coming, bool isPop) {
    const double width = container.bounds().width();
    // With a width of 375, a push moves the old top from 0 to −112.5 and brings the new one from
    // 375 to 0.
    const Point aside{-width * NavigationController::kInteractivePopParallax, 0}, home{}, off{width, 0};
    auto slide = [&](const std::shared_ptr<ViewController>& vc, Point from, Point to) {
        // Only views still inside this container are animated.
        if (vc && vc->isViewLoaded() && vc->view()->superview().get() == &container)
            Animation::slide(*vc->view(), from, to, Animation::kTransitionDuration);
    };
    slide(leaving, home, isPop ? off : aside);
    slide(coming, isPop ? aside : off, home);
}

}  // namespace

std::shared_ptr<NavigationController> NavigationController::create(std::shared_ptr<ViewController> root) {
    return make<NavigationController>(std::move(root));
}

// The root is only parked here; adoptRoot makes it a child.
NavigationController::NavigationController(std::shared_ptr<ViewController> root) : pendingRoot_(std::move(root)) {}

// The root given to the constructor joins the stack on first use (the
// constructor cannot hand out a weak reference to itself).
void NavigationController::adoptRoot() {
    if (!pendingRoot_) return;
    auto root = std::move(pendingRoot_);
    pendingRoot_.reset();
    // The root joins only an empty stack; otherwise it is dropped.
    if (stack_.empty()) {
        root->removeFromParentViewController();
        addChildViewController(root);
        stack_.push_back(root);
    }
}

std::vector<std::shared_ptr<ViewController>> NavigationController::viewControllers() const {
    // The const getters still adopt a parked root, so they never report an empty stack while one
    // is waiting.
    const_cast<NavigationController*>(this)->adoptRoot();
    return stack_;
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    const_cast<NavigationController*>(this)->adoptRoot();
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    // A presented controller wins over the top of the stack.
    if (auto presented = presentedViewController()) return presented;
    return topViewController();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::appearanceChildren() const {
    // Screens below the top get no appearance calls from here.
    if (auto top = topViewController(); top && top->isViewLoaded()) return {top};
    return {};
}

void NavigationController::viewDidLoad() {
    ViewController::viewDidLoad();
    adoptRoot();
    // This needs the controller to be owned by a shared_ptr, as create() arranges. The root is
    // adopted first, so its view is added just below.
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
    // The finish is taken out and cleared before it runs. A finish that starts another transition,
    // for example through the delegate, therefore does not run it again or overwrite the new one.
    auto finish = std::move(pendingFinish_);
    pendingFinish_ = nullptr;
    finish();
}

void NavigationController::replaceStack(std::vector<std::shared_ptr<ViewController>> stack, bool animated,
                                        bool isPop) {
    // Keeps the controller alive through this call and supplies the weak references for the
    // callbacks below.
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    adoptRoot();
    // An unfinished animated transition completes at once and a drag is put back, so at most one
    // finish is ever pending.
    finishPendingTransition();
    endInteractivePop(false);

    // No empties, no repeats.
    std::vector<std::shared_ptr<ViewController>> clean;
    // For example, [A, null, B, A, C] becomes [A, B, C]: the first of any repeat stays, and the
    // controller itself is dropped.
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
    // With the same top, or with no view loaded, there is nothing to move or announce, and leaving
    // screens are detached at once.
    if (oldTop == newTop || !isViewLoaded()) {
        detachLeaving();
        return;
    }

    auto navView = view();
    if (newTop) {
        auto v = newTop->view();
        v->setFrame(navView->bounds());
        v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        // On a pop, the new top goes beneath the old one so the old one can slide off over it.
        if (isPop && oldTop && oldTop->isViewLoaded() && oldTop->view()->superview() == navView)
            navView->insertSubviewBelow(v, oldTop->view());
        else
            navView->addSubview(v);
    }

    // Only on screen do the appearance calls span the transition; otherwise the old top disappears
    // at once.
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
        // The old top's view is removed only if it is not the top again and is still inside this
        // view.
        if (oldTop && oldTop != (nav ? nav->topViewController() : nullptr) && oldTop->isViewLoaded()) {
            auto v = oldTop->view();
            if (nav && nav->isViewLoaded() && v->superview() == nav->view()) {
                v->removeFromSuperview();
                v->setFrame(nav->view()->bounds());  // a drag back may have moved it aside
            }
        }
        if (onScreen) {
            // These end only the transitions begun in the on-screen branch.
            if (oldTop) oldTop->endAppearanceTransition();
            if (newTop) newTop->endAppearanceTransition();
        }
        detachLeaving();
        if (nav && newTop)
            if (auto d = nav->delegate_.lock()) d->didShowViewController(*nav, newTop, animated);
    };
    if (animated && onScreen) {
        // After a drag, the views are already in their final frames and endInteractivePop animates
        // them itself.
        if (!poppedByDrag_) slideScreens(*navView, oldTop, newTop, isPop);
        pendingFinish_ = std::move(finish);
        // The id stops an old timer from finishing a newer transition. For example, a push at 0 s
        // gets id 1; a pop at 0.1 s finishes push 1 at once and takes id 2; timer 1 then finds id
        // 2 and does nothing.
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
    // A null controller, this controller itself, or a screen already on the stack is ignored, so
    // the stack is never reordered here.
    if (!vc || vc.get() == this || std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) return;
    auto stack = stack_;
    stack.push_back(vc);
    replaceStack(std::move(stack), animated, false);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    adoptRoot();
    // The root is never popped.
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
    // A screen not on the stack, or one already on top, pops nothing.
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    // For the stack [R, A, B, C] and vc = A, this returns [B, C] and keeps [R, A].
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
    // For example, [R, A, B] to [R, A] is a pop and [R, A, B] to [R, X] is a push.
    const bool isPop = newTop && std::find(stack_.begin(), stack_.end(), newTop) != stack_.end();
    replaceStack(stack, animated, isPop);
}

// The animation flag is ignored; only the flag the screens read is stored.
void NavigationController::setNavigationBarHidden(bool hidden, bool) { navigationBarHidden_ = hidden; }

bool NavigationController::interactivePopAllowed() {
    adoptRoot();
    if (!interactivePopEnabled_ || stack_.size() < 2) return false;
    // The delegate is asked only after the local checks pass.
    if (auto d = delegate_.lock(); d && !d->shouldBeginInteractivePop(*this)) return false;
    return true;
}

bool NavigationController::dragBackPossible() {
    // Not while a push or pop is still on its way, nor twice at once.
    adoptRoot();
    if (pendingFinish_ || interactivePop_ || !isViewLoaded() || stack_.size() < 2) return false;
    const auto top = stack_.back();
    // The top's view must be in this view right now, not still sliding out or removed.
    return top->isViewLoaded() && top->view()->superview() == view();
}

// The delegate is consulted last, after the cheap checks.
bool NavigationController::canBeginInteractivePop() { return dragBackPossible() && interactivePopAllowed(); }

bool NavigationController::beginInteractivePop() {
    if (!dragBackPossible()) return false;
    auto navView = view();
    const auto top = stack_.back();
    const auto below = stack_[stack_.size() - 2];
    auto belowView = below->view();
    belowView->setFrame(navView->bounds());
    belowView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // The below view, the dimming view and the top view end up in that order from the back; the
    // dimming view takes no touches.
    navView->insertSubviewBelow(belowView, top->view());
    auto dimming = View::create(navView->bounds());
    dimming->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    dimming->setUserInteractionEnabled(false);
    navView->insertSubviewBelow(dimming, top->view());
    interactivePop_ = std::make_unique<InteractivePop>(InteractivePop{top, below, dimming});
    // Places the screens at the start of the drag: below at −0.3 of the width and the shade at
    // full strength.
    updateInteractivePop(0);
    return true;
}

void NavigationController::updateInteractivePop(double distance) {
    if (!interactivePop_ || !isViewLoaded()) return;
    const Rect bounds = view()->bounds();
    const double width = bounds.width();
    // A non-finite distance counts as 0, and the rest is clamped to 0 … width.
    const double moved = std::isfinite(distance) ? std::clamp(distance, 0.0, std::max(0.0, width)) : 0;
    const double rest = width > 0 ? 1 - moved / width : 1;  // what is left of the way
    // With a width of 320 and a distance of 160: rest is 0.5, the top sits at x = 160, the below
    // at −48, and the shade's alpha is 0.05.
    interactivePop_->top->view()->setFrame(Rect::make(bounds.x() + moved, bounds.y(), width, bounds.height()));
    interactivePop_->below->view()->setFrame(
        Rect::make(bounds.x() - width * kInteractivePopParallax * rest, bounds.y(), width, bounds.height()));
    interactivePop_->dimming->setBackgroundColor(Color::rgba(0, 0, 0, kInteractivePopDimming * rest));
}

void NavigationController::endInteractivePop(bool pop) {
    if (!interactivePop_) return;
    const auto drag = std::move(interactivePop_);
    // Cleared before popViewController runs below, so replaceStack's own endInteractivePop(false)
    // finds no drag and returns.
    interactivePop_.reset();
    drag->dimming->removeFromSuperview();
    // The drag pops only if its two screens are still the top pair of the stack.
    const bool sameStack = stack_.size() >= 2 && stack_.back() == drag->top && stack_[stack_.size() - 2] == drag->below;
    if (pop && sameStack && isViewLoaded()) {
        // The final places at once (the top screen off to the right, the one below in
        // full); the pop's completions follow after its duration.
        // They are shown going on from where the finger left them.
        const Rect bounds = view()->bounds();
        auto topView = drag->top->view(), belowView = drag->below->view();
        // With a width of 320, a top at x = 200 is shown at −120 from its final place, and a below
        // at −24 is shown at −24; both then slide to 0.
        const Point topShown{topView->frame().x() - bounds.x() - bounds.width(), 0};
        const Point belowShown{belowView->frame().x() - bounds.x(), 0};
        belowView->setFrame(bounds);
        topView->setFrame(Rect::make(bounds.x() + bounds.width(), bounds.y(), bounds.width(), bounds.height()));
        // Set only around the pop, so replaceStack skips slideScreens for it alone.
        poppedByDrag_ = true;
        popViewController(true);
        poppedByDrag_ = false;
        Animation::slide(*topView, topShown, {}, Animation::kTransitionDuration);
        Animation::slide(*belowView, belowShown, {}, Animation::kTransitionDuration);
        return;
    }
    // Back where it was: the top screen in full covers the one below, which goes.
    if (isViewLoaded() && drag->top->isViewLoaded()) drag->top->view()->setFrame(view()->bounds());
    // The screen below is taken out unless it has become the top in the meantime.
    if (drag->below->isViewLoaded() && (stack_.empty() || stack_.back() != drag->below)) {
        auto belowView = drag->below->view();
        if (belowView->superview() == view()) {
            belowView->removeFromSuperview();
            belowView->setFrame(view()->bounds());
        }
    }
}

bool NavigationController::simulateInteractivePop() {
    if (!interactivePopAllowed()) return false;
    // Pops as a normal animated pop, without moving the screens by hand first.
    return popViewController(true) != nullptr;
}

}  // namespace ui
