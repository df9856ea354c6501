#pragma once
// The running animations of one view's values (the view keeps them; Animation
// starts them, the renderer reads the result through View::presentation).

#include <optional>

#include "platform/ui/Animation.h"
#include "platform/ui/View.h"

namespace ui {

// The view's values animations move, as bits.
enum AnimatedValue : unsigned {
    AnimatedAlpha = 1u << 0,
    AnimatedCenter = 1u << 1,
    AnimatedSize = 1u << 2,
    AnimatedBoundsOrigin = 1u << 3,
    AnimatedTransform = 1u << 4,
    AnimatedBackground = 1u << 5,
};

// One value moving from `from` to the view's model value.
template <class T>
struct ValueTrack {
    AnimationTiming timing;
    T from;
};

struct ViewAnimations {
    std::optional<ValueTrack<double>> alpha;
    std::optional<ValueTrack<Point>> center;
    std::optional<ValueTrack<Size>> size;
    std::optional<ValueTrack<Point>> boundsOrigin;
    std::optional<ValueTrack<AffineTransform>> transform;
    std::optional<ValueTrack<Color>> background;
    // A displacement of the whole view, added to its centre (Animation::slide).
    struct Slide {
        AnimationTiming timing;
        Point from, to;
        Point at(double now) const;
    };
    std::optional<Slide> slide;

    // `model` as shown at `now`, with or without the slide.
    View::Presentation shown(View::Presentation model, double now, bool withSlide = true) const;
    // The clock time the last of them ends; 0 with none.
    double end() const;
    // Ends the tracks of the values in `values` (a mask of AnimatedValue).
    void drop(unsigned values);
};

}  // namespace ui
