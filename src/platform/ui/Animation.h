#pragma once
// Animations. The changes take their final values at once, so the code that reads
// a view always sees where it is going; the completion runs through the main run
// loop once the delay and duration have passed (on the virtual clock in tests),
// with finished = true.
//
// What is drawn is the view's presentation (View::presentation): while an
// animation runs, the alpha, frame, centre, bounds, transform and background
// colour changed inside it are shown moving from their values before the change
// (or, with beginFromCurrentState, from what is shown at that moment) to the new
// ones on the animation's curve. During the delay the old values are shown. A
// change made outside an animation is shown at once and ends that value's
// running animation.

#include <functional>
#include <optional>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {

class View;

// How an animation runs between its start and final values.
struct AnimationOptions {
    int curve = 0;                        // the phone's curve number: 0 ease in-out ... 3 linear, 7 the keyboard's
    bool beginFromCurrentState = false;   // starts from what is shown now, not from the last final values
    friend bool operator==(const AnimationOptions&, const AnimationOptions&) = default;
};

// The phone's curve numbers.
enum AnimationCurve : int {
    AnimationCurveEaseInOut = 0,
    AnimationCurveEaseIn = 1,
    AnimationCurveEaseOut = 2,
    AnimationCurveLinear = 3,
    AnimationCurveKeyboard = 7,
};

// One animation whose completion has not run yet.
struct AnimationRecord {
    double duration = 0;
    double delay = 0;
    AnimationOptions options;
};

// When and how the values of one animation move: from `begin` (clock seconds, the
// delay passed) for `duration` seconds on `curve`, or as a spring.
struct AnimationTiming {
    double begin = 0;
    double duration = 0;
    int curve = AnimationCurveEaseInOut;
    struct Spring {
        double damping = 1;    // the damping ratio: below 1 it overshoots and settles
        double velocity = 0;   // the start's speed, in whole distances a second
    };
    std::optional<Spring> spring;

    double end() const { return begin + duration; }
    // How far along the values are at `now`: 0 before the begin, 1 from the end on;
    // in between the curve's value (a spring may pass 1 on its way).
    double progress(double now) const;
};

class Animation {
public:
    static void animate(double duration, double delay, const std::function<void()>& changes,
                        std::function<void(bool finished)> completion = {});
    static void animate(double duration, double delay, const AnimationOptions& options,
                        const std::function<void()>& changes, std::function<void(bool finished)> completion = {});
    // A spring (damping ratio, initial velocity): as animate(), the final values
    // are set at once; the spring shapes the values shown in between.
    static void animateWithSpring(double duration, double delay, double damping, double velocity,
                                  const std::function<void()>& changes,
                                  std::function<void(bool finished)> completion = {});
    // Animations whose completion has not run yet, oldest first.
    static int inFlight();
    static std::vector<AnimationRecord> inFlightAnimations();

    // Whether a view in a window is shown moving now (or waiting out its delay), or
    // the keyboard sliding: while it is, the display draws a frame every refresh.
    // Each animation's end is also run-loop work (its completion, a transition's
    // end), so the frame that shows the final values follows as for any work.
    static bool isAnimating();

    // Shows `view` displaced by `from` points (in its superview's axes), moving to
    // a displacement of `to` over `duration` on `curve`; its frame does not
    // change, and once the slide has ended it is shown where it is. A slide that
    // replaces a running one starts from the displacement shown. The screen
    // transitions slide the screens' views this way.
    static void slide(View& view, Point from, Point to, double duration, int curve = AnimationCurveEaseInOut);

    // While one is held, views are drawn with their final values, as once every
    // running animation has ended (the tour's pictures of settled screens).
    class FinalValuesShown {
    public:
        FinalValuesShown();
        ~FinalValuesShown();
        FinalValuesShown(const FinalValuesShown&) = delete;
        FinalValuesShown& operator=(const FinalValuesShown&) = delete;
    };
    static bool finalValuesShown();

    // The duration of the system's screen transitions (push, pop, present, dismiss).
    static constexpr double kTransitionDuration = 0.35;
};

}  // namespace ui
