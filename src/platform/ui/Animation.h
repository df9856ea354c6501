#pragma once
// Animations: the changes take their final values at once; the completion runs
// through the main run loop once the delay and duration have passed (on the
// virtual clock in tests), with finished = true.

#include <functional>
#include <vector>

namespace ui {

// How an animation runs between its start and final values.
struct AnimationOptions {
    int curve = 0;                        // the phone's curve number: 0 ease in-out ... 3 linear, 7 the keyboard's
    bool beginFromCurrentState = false;   // starts from what is shown now, not from the last final values
    friend bool operator==(const AnimationOptions&, const AnimationOptions&) = default;
};

// One animation whose completion has not run yet.
struct AnimationRecord {
    double duration = 0;
    double delay = 0;
    AnimationOptions options;
};

class Animation {
public:
    static void animate(double duration, double delay, const std::function<void()>& changes,
                        std::function<void(bool finished)> completion = {});
    static void animate(double duration, double delay, const AnimationOptions& options,
                        const std::function<void()>& changes, std::function<void(bool finished)> completion = {});
    // A spring (damping ratio, initial velocity): as animate(), the final values
    // are set at once; the spring only shapes the frames in between, which are
    // not drawn here.
    static void animateWithSpring(double duration, double delay, double damping, double velocity,
                                  const std::function<void()>& changes,
                                  std::function<void(bool finished)> completion = {});
    // Animations whose completion has not run yet, oldest first.
    static int inFlight();
    static std::vector<AnimationRecord> inFlightAnimations();
    // The duration of the system's screen transitions (push, pop, present, dismiss).
    static constexpr double kTransitionDuration = 0.35;
};

}  // namespace ui
