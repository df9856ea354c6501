#pragma once
// Animations: the changes take their final values at once; the completion runs
// through the main run loop once the delay and duration have passed (on the
// virtual clock in tests), with finished = true.

#include <functional>

namespace ui {

class Animation {
public:
    static void animate(double duration, double delay, const std::function<void()>& changes,
                        std::function<void(bool finished)> completion = {});
    // A spring (damping ratio, initial velocity): as animate(), the final values
    // are set at once; the spring only shapes the frames in between, which are
    // not drawn here.
    static void animateWithSpring(double duration, double delay, double damping, double velocity,
                                  const std::function<void()>& changes,
                                  std::function<void(bool finished)> completion = {});
    // Animations whose completion has not run yet.
    static int inFlight();
    // The duration of the system's screen transitions (push, pop, present, dismiss).
    static constexpr double kTransitionDuration = 0.35;
};

}  // namespace ui
