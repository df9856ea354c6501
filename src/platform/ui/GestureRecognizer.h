#pragma once
// Gesture recognisers attached to views: tap, long press and pinch. A touch that goes
// down on a view is shown to the recognisers of that view and of its
// ancestors; the first one that recognises wins, the others fail, and (unless
// told otherwise) the view's touch is cancelled.

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace ui {

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer& recognizer)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    void addAction(Action action);
    std::shared_ptr<View> view() const { return view_.lock(); }
    GestureState state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
    // Asked before the recognizer recognises; false makes it fail.
    std::function<bool(GestureRecognizer&)> shouldBegin;
    // Asked when a finger goes down under the recognizer's view, before the
    // recognizer sees it; false keeps the whole touch from it (the touch goes
    // to the view it landed on and to the other recognizers as if this one
    // were not there).
    std::function<bool(GestureRecognizer&, const Touch&)> shouldReceiveTouch;

    // Where the touch is, in `view`'s coordinates (null: the root's).
    Point locationInView(const View* view) const;

    // --- driven by the touch delivery of View ---
    void touchBegan(const Touch& touch);
    void touchMoved(const Touch& touch);
    void touchEnded(const Touch& touch);
    void touchCancelled(const Touch& touch);
    // Resets to Possible (after a touch sequence).
    void reset();
    // Makes a recognizer that has not recognised fail (another one won).
    void fail();
    // Called by the delivery when this recognizer recognises (to cancel the view's touch).
    std::function<void()> onRecognized;

    // --- two fingers at once (View::sendTwoFingerTouch) ---
    virtual bool takesTwoFingers() const { return false; }
    virtual void twoFingers(const Touch&, const Touch&) {}

protected:
    virtual void began(const Touch&) {}
    virtual void moved(const Touch&) {}
    virtual void ended(const Touch&) {}
    virtual void cancelled(const Touch&) {}
    virtual void didReset() {}
    // Moves the state and runs the actions for Began, Changed and Ended.
    void setState(GestureState state);
    bool recognizedOrBegan() const;

private:
    friend class View;
    std::weak_ptr<View> view_;
    std::vector<Action> actions_;
    GestureState state_ = GestureState::Possible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    Touch lastTouch_;
};

// Recognises when the finger lifts within 10 points of where it went down,
// after numberOfTapsRequired taps each within 0.35 s of the previous one.
class TapGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<TapGestureRecognizer> create(Action action = {});
    explicit TapGestureRecognizer(Action action = {}) : GestureRecognizer(std::move(action)) {}
    int numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(int taps) { tapsRequired_ = taps < 1 ? 1 : taps; }

protected:
    void began(const Touch& touch) override;
    void moved(const Touch& touch) override;
    void ended(const Touch& touch) override;

private:
    int tapsRequired_ = 1;
    int tapsSoFar_ = 0;
    double lastTapEnd_ = 0;
};

// Begins once the finger has stayed down minimumPressDuration seconds (run-loop
// time) without moving more than allowableMovement points; ends when it lifts.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<LongPressGestureRecognizer> create(Action action = {});
    explicit LongPressGestureRecognizer(Action action = {}) : GestureRecognizer(std::move(action)) {}
    ~LongPressGestureRecognizer() override;
    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }
    double allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(double points) { allowableMovement_ = points; }

protected:
    void began(const Touch& touch) override;
    void moved(const Touch& touch) override;
    void ended(const Touch& touch) override;
    void cancelled(const Touch& touch) override;
    void didReset() override;

private:
    double minimumPressDuration_ = 0.5;
    double allowableMovement_ = 10;
    std::shared_ptr<fnd::Timer> timer_;
};

// Follows one finger once it has moved more than 10 points from where it went
// down: begins there, changes with every further move, ends when it lifts.
class PanGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<PanGestureRecognizer> create(Action action = {});
    explicit PanGestureRecognizer(Action action = {}) : GestureRecognizer(std::move(action)) {}
    // How far the finger has moved since it went down, in `view`'s coordinates
    // (null: the root's).
    Point translationInView(const View* view) const;

protected:
    void began(const Touch& touch) override;
    void moved(const Touch& touch) override;
    void ended(const Touch& touch) override;

private:
    Touch start_;
};

// Follows two fingers: scale() is their distance over the distance when they
// went down; it begins at the first move, changes with each, ends when they lift.
class PinchGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<PinchGestureRecognizer> create(Action action = {});
    explicit PinchGestureRecognizer(Action action = {}) : GestureRecognizer(std::move(action)) {}

    double scale() const { return scale_; }
    void setScale(double scale) { scale_ = scale; }
    // Change of scale per second over the last move.
    double velocity() const { return velocity_; }
    int numberOfTouches() const { return touching_ ? 2 : 0; }
    // Where finger 0 or 1 is, in `view`'s coordinates (null: the root's).
    Point locationOfTouch(int index, const View* view) const;

    bool takesTwoFingers() const override { return true; }
    void twoFingers(const Touch& first, const Touch& second) override;

protected:
    void didReset() override;

private:
    double scale_ = 1;
    double velocity_ = 0;
    double startSpread_ = 0;
    double lastTimestamp_ = 0;
    bool touching_ = false;
    Touch fingers_[2];
};

}  // namespace ui
