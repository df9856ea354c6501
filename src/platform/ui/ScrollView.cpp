#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopIo.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/WindowWatch.h"

namespace ui {

namespace {

constexpr double kPanSlop = 10;  // points the finger moves before the content follows
// The finger's speed at lift-off is read over its last moves within this time; a
// finger that rested longer than this before lifting throws nothing.
constexpr double kVelocityWindow = 0.1;
// A thrown content's speed falls by e every kMomentumTime seconds (the phone's normal
// deceleration, 0.998 a millisecond), so it travels its speed times kMomentumTime.
constexpr double kMomentumTime = 0.4995;
// Slower throws (points a second) only settle where the finger left the content.
constexpr double kMinThrowSpeed = 50;
// A paging view turns a page at a throw this fast (points a second) even short of half a page.
constexpr double kPageThrowSpeed = 300;
// A move on its own takes a step once a display frame; a glide stops within half a
// point of its rest.
constexpr double kMoveStep = 1.0 / 60;
constexpr double kGlideRest = 0.5;
// An eased move is over this close to its end (clock sums round).
constexpr double kMoveEndSlack = 1e-6;

// The scroll views with a move under way; the main thread's.
std::vector<std::weak_ptr<View>>& movingViews() {
    static std::vector<std::weak_ptr<View>> views;
    return views;
}

// The moves under way step together on one timer, a display frame apart: a banner and
// the tickers turning with it change in one turn of the loop and show in one frame.
struct MoveClock {
    std::shared_ptr<fnd::Timer> timer;
    bool stepping = false;  // in its steps: the next one is set when they are done
    bool stepped = false;   // steps taken since the last frame
};
MoveClock& moveClock() {
    static MoveClock clock;
    return clock;
}

// Turns a finger moving over the scroll view (or its content) into a drag.
class ScrollPanRecognizer : public GestureRecognizer {
public:
    ScrollPanRecognizer() = default;

protected:
    void began(const Touch& touch) override {
        auto sv = scrollView();
        if (!sv) return;
        startOffset_ = sv->contentOffset();
        // A finger on content moving on its own (a glide, a snap, a bounce back, an
        // animated move) stops it where it is and holds it: the content follows the
        // finger at once, and the touch is no tap on what lies under it.
        if (!sv->isMovingOnItsOwn() || !sv->isScrollEnabled()) return;
        setState(GestureState::Began);
        if (state() != GestureState::Began) return;
        sv->beginDrag();   // stops the move
        startOffset_ = sv->contentOffset();
        origin_ = touch.rootLocation;
        track(touch);
    }
    void moved(const Touch& touch) override {
        auto sv = scrollView();
        if (!sv) return;
        const double dx = touch.rootLocation.x - touch.rootStartLocation.x;
        const double dy = touch.rootLocation.y - touch.rootStartLocation.y;
        if (state() == GestureState::Possible) {
            if (std::hypot(dx, dy) <= kPanSlop) return;
            const bool horizontal = std::abs(dx) > std::abs(dy);
            if (!sv->isScrollEnabled() || !canMove(*sv, horizontal)) {
                fail();
                return;
            }
            setState(GestureState::Began);
            if (state() != GestureState::Began) return;
            sv->beginDrag();
            startOffset_ = sv->contentOffset();
            origin_ = touch.rootLocation;
            track(touch);
            return;
        }
        sv->dragTo({startOffset_.x - (touch.rootLocation.x - origin_.x),
                    startOffset_.y - (touch.rootLocation.y - origin_.y)});
        track(touch);
        setState(GestureState::Changed);
    }
    void ended(const Touch& touch) override {
        if (state() == GestureState::Possible) {
            fail();
            return;
        }
        if (auto sv = scrollView()) sv->endDrag(throwVelocity(touch));
        setState(GestureState::Ended);
    }
    void didReset() override { samples_.clear(); }
    void cancelled(const Touch&) override {
        if (state() == GestureState::Possible) return;
        if (auto sv = scrollView()) sv->endDrag();
    }

private:
    struct Sample {
        double time;
        Point location;
    };
    void track(const Touch& touch) {
        samples_.push_back({touch.timestamp, touch.rootLocation});
        while (samples_.size() > 2 && samples_.front().time < touch.timestamp - kVelocityWindow)
            samples_.erase(samples_.begin());
    }
    // The content's speed (points a second) as the finger lifts: the finger's over its
    // last moves, the other way round; none when it rested before lifting.
    Point throwVelocity(const Touch& touch) const {
        if (samples_.size() < 2) return {};
        const Sample& last = samples_.back();
        if (touch.timestamp - last.time > kVelocityWindow) return {};
        auto first = samples_.begin();
        while (first + 1 != samples_.end() - 1 && (first + 1)->time <= last.time - kVelocityWindow) ++first;
        const double dt = last.time - first->time;
        if (!(dt > 0)) return {};
        const Point v{-(last.location.x - first->location.x) / dt, -(last.location.y - first->location.y) / dt};
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) return {};
        return v;
    }

    std::shared_ptr<ScrollView> scrollView() const { return std::dynamic_pointer_cast<ScrollView>(view()); }
    static bool canMove(const ScrollView& sv, bool horizontal) {
        const Point lo = sv.minContentOffset(), hi = sv.maxContentOffset();
        const Size visible = sv.bounds().size;
        if (horizontal)
            return hi.x > lo.x || (sv.bounces() && sv.alwaysBounceHorizontal()) ||
                   sv.contentSize().width > visible.width;
        return hi.y > lo.y || (sv.bounces() && sv.alwaysBounceVertical()) || sv.contentSize().height > visible.height;
    }
    Point startOffset_;
    Point origin_;
    std::vector<Sample> samples_;
};

}  // namespace

std::shared_ptr<ScrollView> ScrollView::create(Rect frame) { return make<ScrollView>(frame); }

ScrollView::ScrollView(Rect frame) : View(frame) {}

void ScrollView::setup() {
    setClipsToBounds(true);
    addGestureRecognizer(std::make_shared<ScrollPanRecognizer>());
}

void ScrollView::setContentSize(Size size) {
    contentSize_ = size;
    setNeedsLayout();
}

Point ScrollView::minContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maxContentOffset() const {
    const Point lo = minContentOffset();
    const Size visible = bounds().size;
    return {std::max(lo.x, contentSize_.width + contentInset_.right - visible.width),
            std::max(lo.y, contentSize_.height + contentInset_.bottom - visible.height)};
}

Point ScrollView::clampOffset(Point offset) const {
    const Point lo = minContentOffset(), hi = maxContentOffset();
    return {std::clamp(offset.x, lo.x, hi.x), std::clamp(offset.y, lo.y, hi.y)};
}

void ScrollView::addScrollObserver(std::weak_ptr<ScrollViewDelegate> observer) {
    observers_.push_back(std::move(observer));
}

void ScrollView::removeScrollObserver(const ScrollViewDelegate* observer) {
    std::erase_if(observers_, [observer](const auto& weak) {
        auto o = weak.lock();
        return !o || o.get() == observer;
    });
}

template <class F>
void ScrollView::notify(F&& f) {
    // Held for the whole round: a listener may add or remove others, or drop itself.
    std::vector<std::shared_ptr<ScrollViewDelegate>> listeners;
    if (auto d = delegate_.lock()) listeners.push_back(std::move(d));
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : observers_)
        if (auto o = weak.lock()) listeners.push_back(std::move(o));
    for (const auto& listener : listeners) f(*listener);
}

bool ScrollView::canScrollX() const {
    return maxContentOffset().x > minContentOffset().x || (bounces_ && alwaysBounceHorizontal_);
}

bool ScrollView::canScrollY() const {
    return maxContentOffset().y > minContentOffset().y || (bounces_ && alwaysBounceVertical_);
}

void ScrollView::moveOffset(Point offset) {
    const Rect b = bounds();
    if (offset == b.origin) return;
    auto keep = shared_from_this();
    setBounds(Rect{offset, b.size});
    contentOffsetDidChange();
    notify([&](ScrollViewDelegate& d) { d.scrollViewDidScroll(*this); });
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    if (offset == contentOffset()) return;
    auto keep = shared_from_this();
    stopMove();
    if (animated) startMove(offset, kScrollAnimationDuration, MoveEnd::ScrollingAnimation);
    else moveOffset(offset);
}

void ScrollView::startMove(Point to, double duration, MoveEnd end) {
    ++moveId_;
    moving_ = true;
    decelerating_ = end == MoveEnd::Decelerating;
    moveFrom_ = contentOffset();
    moveTo_ = to;
    moveBegan_ = fnd::Clock::now();
    moveDuration_ = duration;
    moveEnd_ = end;
    auto& views = movingViews();
    std::erase_if(views, [this](const auto& weak) {
        auto view = weak.lock();
        return !view || view.get() == this;
    });
    views.push_back(weak_from_this());
    stepBy(moveBegan_ + (duration > 0 ? std::min(kMoveStep, duration) : kMoveStep));
}

void ScrollView::stepBy(double date) {
    auto& clock = moveClock();
    if (clock.stepping) return;
    if (clock.timer && clock.timer->isValid()) {
        if (date < clock.timer->fireDate()) clock.timer->setFireDate(date);
        return;
    }
    clock.timer = fnd::Timer::scheduled(std::max(0.0, date - fnd::Clock::now()), false,
                                        [](fnd::Timer&) { stepMoves(); });
}

void ScrollView::stepMoves() {
    auto& clock = moveClock();
    clock.timer.reset();
    const double now = fnd::Clock::now();
    // The moves under way now, each with its count: one a listener stops, or starts
    // again, during these steps takes no step of this turn.
    std::vector<std::pair<std::shared_ptr<ScrollView>, unsigned>> moving;
    std::erase_if(movingViews(), [&](const auto& weak) {
        auto sv = std::static_pointer_cast<ScrollView>(weak.lock());
        if (!sv || !sv->moving_) return true;
        moving.emplace_back(sv, sv->moveId_);
        return false;
    });
    // Where the steps show: a step of a scroll view inside a banner changes only the
    // banner; out of sight (a banner on a tab not shown, a window iconified), nowhere, and
    // no frame is drawn for it; any other, anywhere.
    std::vector<const View*> keepers;
    std::vector<std::shared_ptr<View>> held;
    for (const auto& [sv, id] : moving) {
        if (!inSight(*sv)) continue;
        held.push_back(keeperOfChanges(sv->superview()));
        keepers.push_back(held.back().get());
    }
    noteChangesWithin(keepers);
    clock.stepping = true;
    for (const auto& [sv, id] : moving) {
        if (sv->moveId_ != id) continue;
        // Out of sight, a timed move goes to its end at once instead of waking the loop
        // every frame for its time.
        if (!inSight(*sv) && sv->moveDuration_ > 0) sv->endMove();
        else sv->stepMove(now);
    }
    clock.stepping = false;
    clock.stepped = true;
    if (auto next = nextStepAfter(now)) stepBy(*next);
}

std::optional<double> ScrollView::nextStepAfter(double date) {
    // A display frame on; an eased move's last step falls on its end.
    std::optional<double> next;
    for (const auto& weak : movingViews()) {
        auto sv = std::static_pointer_cast<ScrollView>(weak.lock());
        if (!sv || !sv->moving_) continue;
        next = std::min(next.value_or(date + kMoveStep), date + kMoveStep);
        if (sv->moveDuration_ > 0) next = std::min(*next, std::max(date, sv->moveBegan_ + sv->moveDuration_));
    }
    return next;
}

void ScrollView::keepTimeWithFrame(double frameBegan) {
    auto& clock = moveClock();
    // Only a frame that shows a step sets the next: frames drawn for input in between
    // would otherwise put it off again and again.
    if (!std::exchange(clock.stepped, false)) return;
    if (clock.stepping || !clock.timer || !clock.timer->isValid() || !std::isfinite(frameBegan)) return;
    if (auto next = nextStepAfter(std::min(frameBegan, fnd::Clock::now()))) clock.timer->setFireDate(*next);
}

void ScrollView::stepMove(double now) {
    auto keep = shared_from_this();
    const double elapsed = now - moveBegan_;
    const Point way{moveTo_.x - moveFrom_.x, moveTo_.y - moveFrom_.y};
    double left = 0;  // the share of the way still to go
    bool rests = false;
    if (moveDuration_ > 0) {
        // Eased: fast at first, slowing into its place at the end of its time.
        left = 1 - AnimationTiming{moveBegan_, moveDuration_, AnimationCurveEaseOut, std::nullopt}.progress(now);
        rests = elapsed >= moveDuration_ - kMoveEndSlack;
    } else {
        // A glide: the way left shrinks by e every kMomentumTime, until it rests.
        left = std::exp(-elapsed / kMomentumTime);
        rests = std::abs(way.x * left) <= kGlideRest && std::abs(way.y * left) <= kGlideRest;
    }
    if (rests) {
        endMove();
        return;
    }
    moveOffset({moveTo_.x - way.x * left, moveTo_.y - way.y * left});
}

void ScrollView::endMove() {
    auto keep = shared_from_this();
    const unsigned id = moveId_;
    moveOffset(moveTo_);
    if (moveId_ != id) return;
    moving_ = false;
    decelerating_ = false;
    if (moveEnd_ == MoveEnd::Decelerating) notify([&](ScrollViewDelegate& d) { d.scrollViewDidEndDecelerating(*this); });
    else notify([&](ScrollViewDelegate& d) { d.scrollViewDidEndScrollingAnimation(*this); });
    dropStepWhenStill();
}

void ScrollView::stopMove() {
    ++moveId_;
    moving_ = false;
    decelerating_ = false;
    dropStepWhenStill();
}

void ScrollView::dropStepWhenStill() {
    auto& clock = moveClock();
    if (clock.stepping || !clock.timer) return;
    const bool moving = std::any_of(movingViews().begin(), movingViews().end(), [](const auto& weak) {
        auto view = weak.lock();
        return view && std::static_pointer_cast<ScrollView>(view)->moving_;
    });
    if (moving) return;
    clock.timer->invalidate();
    clock.timer.reset();
}

void ScrollView::finishMovesUnderWay() {
    const auto views = std::exchange(movingViews(), {});
    for (const auto& weak : views) {
        auto sv = std::static_pointer_cast<ScrollView>(weak.lock());
        if (sv && sv->moving_) sv->endMove();
    }
    dropStepWhenStill();
}

void ScrollView::beginDrag() {
    auto keep = shared_from_this();
    stopMove();  // a finger stops the content where it is
    dragging_ = true;
    dragStartOffset_ = contentOffset();
    dragWillBegin();
    notify([&](ScrollViewDelegate& d) { d.scrollViewWillBeginDragging(*this); });
}

void ScrollView::dragTo(Point offset) {
    if (!dragging_) return;
    const Point current = contentOffset();
    if (!canScrollX()) offset.x = current.x;
    if (!canScrollY()) offset.y = current.y;
    if (!bounces_) offset = clampOffset(offset);
    moveOffset(offset);
}

void ScrollView::endDrag(Point velocity) {
    if (!dragging_) return;
    auto keep = shared_from_this();
    if (!std::isfinite(velocity.x) || !std::isfinite(velocity.y)) velocity = {};
    const Point current = contentOffset();
    Point target = current;
    if (pagingEnabled_) {
        // The nearest page (the next one the throw's way after a fast throw), at most
        // one page from where the drag started.
        auto page = [](double at, double start, double size, double speed) {
            if (size <= 0) return at;
            const double startPage = std::round(start / size);
            double nearest = std::round(at / size);
            if (speed >= kPageThrowSpeed) nearest = std::max(nearest, std::ceil(at / size));
            if (speed <= -kPageThrowSpeed) nearest = std::min(nearest, std::floor(at / size));
            return std::clamp(nearest, startPage - 1, startPage + 1) * size;
        };
        target = {page(current.x, dragStartOffset_.x, bounds().width(), velocity.x),
                  page(current.y, dragStartOffset_.y, bounds().height(), velocity.y)};
    } else if (std::hypot(velocity.x, velocity.y) >= kMinThrowSpeed) {
        // A thrown content travels on, slowing down, to where its speed runs out.
        target = {current.x + velocity.x * kMomentumTime, current.y + velocity.y * kMomentumTime};
    }
    target = clampOffset(target);
    if (!canScrollX()) target.x = current.x;
    if (!canScrollY()) target.y = current.y;
    notify([&](ScrollViewDelegate& d) { d.scrollViewWillEndDragging(*this, velocity, target); });
    const bool willDecelerate = !(target == current);
    dragging_ = false;
    notify([&](ScrollViewDelegate& d) { d.scrollViewDidEndDragging(*this, willDecelerate); });
    if (!willDecelerate) return;
    decelerating_ = true;
    notify([&](ScrollViewDelegate& d) { d.scrollViewWillBeginDecelerating(*this); });
    // A snap slides into place; a thrown content glides on, slowing down, until it
    // rests (or a finger or a new offset stops it).
    const bool thrown = !pagingEnabled_ && std::hypot(velocity.x, velocity.y) >= kMinThrowSpeed;
    startMove(target, thrown ? 0 : kDecelerationDuration, MoveEnd::Decelerating);
}

void ScrollView::simulateDrag(Point offset) {
    if (!scrollEnabled_) return;
    auto keep = shared_from_this();
    beginDrag();
    const Point start = contentOffset();
    constexpr int kSteps = 4;
    for (int i = 1; i <= kSteps; ++i)
        dragTo({start.x + (offset.x - start.x) * i / kSteps, start.y + (offset.y - start.y) * i / kSteps});
    endDrag();
}

}  // namespace ui
