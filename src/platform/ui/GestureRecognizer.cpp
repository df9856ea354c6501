/*
 * Runs the touch state machines of the gesture recognizers. The view's touch delivery calls
 * touchBegan, touchMoved, touchEnded and touchCancelled; these drop touches that arrive in the
 * wrong state, record the last touch and pass it to the subclass hooks. The hooks move the state
 * with setState or fail. setState asks shouldBegin only when leaving Possible, then calls
 * onRecognized, then runs the actions for Began, Changed and Ended. reset returns the recognizer
 * to Possible and calls didReset so a subclass can clear its own state, while the pinch takes both
 * fingers at once through twoFingers.
 */
#include "platform/ui/GestureRecognizer.h"

#include <cmath>

namespace ui {

namespace {
// Every slop and spread check measures root coordinates.
double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
constexpr double kTapSlop = 10;        // points a tapping finger may drift
constexpr double kMultiTapGap = 0.35;  // seconds between the taps of a multi-tap
}  // namespace

GestureRecognizer::GestureRecognizer(Action action) {
    // An empty action is not stored, so setState never calls an empty std::function, which would
    // throw.
    if (action) actions_.push_back(std::move(action));
}

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addAction(Action action) {
    if (action) actions_.push_back(std::move(action));
}

Point GestureRecognizer::locationInView(const View* target) const {
    if (!target) return lastTouch_.rootLocation;
    return lastTouch_.locationIn(*target);
}

bool GestureRecognizer::recognizedOrBegan() const {
    return state_ == GestureState::Began || state_ == GestureState::Changed || state_ == GestureState::Ended;
}

void GestureRecognizer::setState(GestureState state) {
    // Holds a strong reference so that an action or onRecognized that drops the last owner cannot
    // destroy the recognizer during this call. It is null when no shared_ptr owns the object.
    auto keep = weak_from_this().lock();
    // Only leaving Possible counts as recognising, whether into Began or straight into Ended as a
    // tap does.
    const bool starting = state_ == GestureState::Possible &&
                          (state == GestureState::Began || state == GestureState::Ended);
    if (starting && shouldBegin && !shouldBegin(*this)) {
        state_ = GestureState::Failed;
        return;
    }
    state_ = state;
    if (starting && onRecognized) {
        // Calls a copy, so the callback may replace onRecognized while it runs.
        auto notify = onRecognized;
        notify();
    }
    if (state == GestureState::Began || state == GestureState::Changed || state == GestureState::Ended) {
        // Iterates a copy, so an action may call addAction during the loop.
        auto actions = actions_;
        for (auto& action : actions) action(*this);
    }
}

void GestureRecognizer::touchBegan(const Touch& touch) {
    if (!enabled_ || state_ != GestureState::Possible) return;
    lastTouch_ = touch;
    began(touch);
}

void GestureRecognizer::touchMoved(const Touch& touch) {
    // Possible, Began and Changed pass through. The terminal states ignore input until reset.
    if (state_ == GestureState::Failed || state_ == GestureState::Cancelled || state_ == GestureState::Ended) return;
    lastTouch_ = touch;
    moved(touch);
}

void GestureRecognizer::touchEnded(const Touch& touch) {
    if (state_ == GestureState::Failed || state_ == GestureState::Cancelled || state_ == GestureState::Ended) return;
    lastTouch_ = touch;
    ended(touch);
}

void GestureRecognizer::touchCancelled(const Touch& touch) {
    if (state_ == GestureState::Failed || state_ == GestureState::Cancelled || state_ == GestureState::Ended) return;
    lastTouch_ = touch;
    cancelled(touch);
    // Only Began or Changed can reach this point. The recognizer ends Cancelled, and setState runs
    // no actions for that state. One that never recognised ends Failed.
    if (recognizedOrBegan()) setState(GestureState::Cancelled);
    else state_ = GestureState::Failed;
}

void GestureRecognizer::fail() {
    // A recognizer that has already begun keeps its state.
    if (state_ == GestureState::Possible) state_ = GestureState::Failed;
}

void GestureRecognizer::reset() {
    state_ = GestureState::Possible;
    didReset();
}

// --- tap ---

std::shared_ptr<TapGestureRecognizer> TapGestureRecognizer::create(Action action) {
    return std::make_shared<TapGestureRecognizer>(std::move(action));
}

void TapGestureRecognizer::began(const Touch& touch) {
    // Taps too far apart start the count again. For example, a tap that lands 0.5 s after the
    // previous lift exceeds the 0.35 s gap, so tapsSoFar_ goes back to 0.
    if (tapsSoFar_ > 0 && touch.timestamp - lastTapEnd_ > kMultiTapGap) tapsSoFar_ = 0;
}

void TapGestureRecognizer::moved(const Touch& touch) {
    // A drift of (8, 7) gives a hypotenuse of about 10.63, which is over 10, so the tap fails.
    if (distance(touch.rootLocation, touch.rootStartLocation) > kTapSlop) {
        tapsSoFar_ = 0;
        fail();
    }
}

void TapGestureRecognizer::ended(const Touch& touch) {
    if (distance(touch.rootLocation, touch.rootStartLocation) > kTapSlop) {
        tapsSoFar_ = 0;
        fail();
        return;
    }
    // For a double tap, the first lift sets the count to 1 and the state stays Possible. The
    // second lift reaches 2, ends the gesture and clears the count for the next sequence.
    ++tapsSoFar_;
    lastTapEnd_ = touch.timestamp;
    if (tapsSoFar_ >= tapsRequired_) {
        tapsSoFar_ = 0;
        setState(GestureState::Ended);
    }
}

// --- long press ---

std::shared_ptr<LongPressGestureRecognizer> LongPressGestureRecognizer::create(Action action) {
    return std::make_shared<LongPressGestureRecognizer>(std::move(action));
}

LongPressGestureRecognizer::~LongPressGestureRecognizer() {
    if (timer_) timer_->invalidate();
}

void LongPressGestureRecognizer::began(const Touch&) {
    if (timer_) timer_->invalidate();
    // The timer captures only a weak pointer, so a pending timer does not keep the recognizer
    // alive. The cast holds because the pointer comes from this object's own weak_from_this.
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    timer_ = fnd::Timer::scheduled(minimumPressDuration_, false, [weak](fnd::Timer&) {
        auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
        // A timer that fires after the touch failed or was cancelled does nothing.
        if (!self || self->state() != GestureState::Possible) return;
        self->setState(GestureState::Began);
    });
}

void LongPressGestureRecognizer::moved(const Touch& touch) {
    // Before the timer fires, movement within allowableMovement_ is ignored. After Began, every
    // move reports Changed.
    if (state() == GestureState::Possible) {
        if (distance(touch.rootLocation, touch.rootStartLocation) > allowableMovement_) {
            if (timer_) timer_->invalidate();
            fail();
        }
        return;
    }
    setState(GestureState::Changed);
}

void LongPressGestureRecognizer::ended(const Touch&) {
    if (timer_) timer_->invalidate();
    // Lifting before the timer fires fails the gesture. Lifting after it fires ends it.
    if (state() == GestureState::Possible) fail();
    else setState(GestureState::Ended);
}

void LongPressGestureRecognizer::cancelled(const Touch&) {
    if (timer_) timer_->invalidate();
}

void LongPressGestureRecognizer::didReset() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

// --- pan ---

std::shared_ptr<PanGestureRecognizer> PanGestureRecognizer::create(Action action) {
    return std::make_shared<PanGestureRecognizer>(std::move(action));
}

Point PanGestureRecognizer::translationInView(const View* target) const {
    const Point now = locationInView(target);
    Point from = start_.rootStartLocation;
    // Translation is the current location minus the start location. For example, a start at (100,
    // 200) and a current point of (130, 190) give (30, -10).
    if (target) from = start_.locationIn(*target);
    return Point{now.x - from.x, now.y - from.y};
}

void PanGestureRecognizer::began(const Touch& touch) { start_ = touch; }

void PanGestureRecognizer::moved(const Touch& touch) {
    if (state() == GestureState::Possible) {
        if (distance(touch.rootLocation, touch.rootStartLocation) <= kTapSlop) return;
        // The move that first crosses the 10-point slop reports Began, and later moves report
        // Changed.
        setState(GestureState::Began);
        return;
    }
    setState(GestureState::Changed);
}

void PanGestureRecognizer::ended(const Touch&) {
    // A touch that never left the slop fails, leaving it to a tap.
    if (state() == GestureState::Possible) fail();
    else setState(GestureState::Ended);
}

// --- pinch ---

std::shared_ptr<PinchGestureRecognizer> PinchGestureRecognizer::create(Action action) {
    return std::make_shared<PinchGestureRecognizer>(std::move(action));
}

Point PinchGestureRecognizer::locationOfTouch(int index, const View* target) const {
    // Any index other than 1 reads finger 0.
    const Touch& t = fingers_[index == 1 ? 1 : 0];
    if (!target) return t.rootLocation;
    return t.locationIn(*target);
}

void PinchGestureRecognizer::twoFingers(const Touch& first, const Touch& second) {
    if (!isEnabled()) return;
    fingers_[0] = first;
    fingers_[1] = second;
    const double spread = distance(first.rootLocation, second.rootLocation);
    // The first touch's phase alone decides the step taken.
    switch (first.phase) {
    case TouchPhase::Began:
        if (state() != GestureState::Possible) return;
        touching_ = true;
        startSpread_ = spread;
        lastTimestamp_ = first.timestamp;
        scale_ = 1;
        velocity_ = 0;
        return;
    case TouchPhase::Moved: {
        // A pinch that started with both fingers on one point has a spread of 0 and never scales,
        // since the division below needs a positive startSpread_.
        if (!touching_ || startSpread_ <= 0) return;
        if (state() == GestureState::Failed || state() == GestureState::Cancelled) return;
        // For example, a start spread of 100 and a current spread of 150 give a scale of 1.5. With
        // a previous scale of 1.2 and dt of 0.1 s, velocity is 3 per second.
        const double next = spread / startSpread_;
        const double dt = first.timestamp - lastTimestamp_;
        velocity_ = dt > 0 ? (next - scale_) / dt : 0;
        scale_ = next;
        lastTimestamp_ = first.timestamp;
        setState(state() == GestureState::Possible ? GestureState::Began : GestureState::Changed);
        return;
    }
    case TouchPhase::Ended:
        touching_ = false;
        // Lifting without having moved leaves the state at Possible.
        if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
        return;
    case TouchPhase::Cancelled:
        touching_ = false;
        if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Cancelled);
        return;
    }
}

// scale_ and velocity_ keep their last values until the next Began phase sets them to 1 and 0.
void PinchGestureRecognizer::didReset() { touching_ = false; }

}  // namespace ui
