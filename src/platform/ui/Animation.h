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
    // Animations whose completion has not run yet.
    static int inFlight();
    // The duration of the system's screen transitions (push, pop, present, dismiss).
    static constexpr double kTransitionDuration = 0.35;
};

}  // namespace ui
