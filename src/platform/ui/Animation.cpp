/*
 * Animates views by recording their changes rather than stepping them. run pushes a Recording and
 * calls the changes block. During that call, View::willChange snapshots each touched view's model
 * and shown values once. startTracks then gives the view one track per changed value, starting
 * from the old value. A view's shown values are worked out on demand by ViewAnimations::shown,
 * which mixes each track's from value into the model by its timing's progress. A completion is
 * queued on the main run loop after duration plus delay, holding a token that lists the animation
 * as in flight.
 */
#include "platform/ui/Animation.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ViewAnimations.h"

namespace ui {

namespace {

// Held by the queued completion, so a run loop reset that drops the completion
// also drops the record.
std::vector<const AnimationRecord*>& live() {
    static std::vector<const AnimationRecord*> records;
    return records;
}
struct InFlightToken {
    // The list holds the address of the member record, so the token must neither be copied nor
    // move.
    explicit InFlightToken(AnimationRecord r) : record(r) { live().push_back(&record); }
    ~InFlightToken() { std::erase(live(), &record); }
    InFlightToken(const InFlightToken&) = delete;
    InFlightToken& operator=(const InFlightToken&) = delete;
    AnimationRecord record;
};

// ---- curves

// A cubic Bézier from (0, 0) to (1, 1) through the control points (x1, y1), (x2, y2):
// its y where its x is `x`.
double bezier(double x1, double y1, double x2, double y2, double x) {
    // Bernstein form with end points 0 and 1; slope is its derivative in t.
    auto at = [](double p1, double p2, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    auto slope = [](double p1, double p2, double t) {
        const double u = 1 - t;
        return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
    };
    double t = x;
    // Newton's method starts at t = x and is clamped to [0, 1]. It gives up for halving when the
    // slope is near zero.
    for (int i = 0; i < 8; ++i) {  // Newton's steps, then halving where they stall
        const double error = at(x1, x2, t) - x;
        if (std::abs(error) < 1e-7) return at(y1, y2, t);
        const double d = slope(x1, x2, t);
        if (std::abs(d) < 1e-6) break;
        t = std::clamp(t - error / d, 0.0, 1.0);
    }
    // For control x values in [0, 1], as in every curve here, x(t) rises with t. Each step keeps
    // the half holding x, and 40 halvings narrow t below 1e-12.
    double lo = 0, hi = 1;
    t = x;
    for (int i = 0; i < 40; ++i) {
        const double value = at(x1, x2, t);
        if (std::abs(value - x) < 1e-7) break;
        (value < x ? lo : hi) = t;
        t = (lo + hi) / 2;
    }
    return at(y1, y2, t);
}

double curveValue(int curve, double x) {
    switch (curve) {
    case AnimationCurveEaseIn: return bezier(0.42, 0, 1, 1, x);
    case AnimationCurveEaseOut: return bezier(0, 0, 0.58, 1, x);
    case AnimationCurveLinear: return x;
    // The keyboard's: a quick start that lands softly.
    case AnimationCurveKeyboard: return bezier(0.38, 0.7, 0.125, 1, x);
    // Any other curve value eases in and out.
    default: return bezier(0.42, 0, 0.58, 1, x);
    }
}

// A spring that starts at 0 with `velocity` and settles at 1 within `duration`
// seconds (its swing has shrunk to a thousandth by then); `t` in seconds.
double springValue(double damping, double velocity, double duration, double t) {
    // The damping is floored at 0.01 so omega stays finite. omega is chosen so the envelope
    // exp(-zeta*omega*t) reaches 1/1000 at t = duration. Example: damping 0.5 and 1 second give
    // omega about 13.8.
    const double zeta = std::max(damping, 0.01);
    const double omega = std::log(1000.0) / (std::min(zeta, 1.0) * duration);
    // Under-damped case: the value is 0 at t = 0 with slope `velocity`. Damping of 1 or more uses
    // the critically damped form below, which has the same start.
    if (zeta < 1) {
        const double omegaD = omega * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-zeta * omega * t) *
                       (std::cos(omegaD * t) + (zeta * omega - velocity) / omegaD * std::sin(omegaD * t));
    }
    return 1 - std::exp(-omega * t) * (1 + (omega - velocity) * t);
}

// ---- values in between

double mix(double a, double b, double k) { return a + (b - a) * k; }
Point mix(Point a, Point b, double k) { return {mix(a.x, b.x, k), mix(a.y, b.y, k)}; }
Size mix(Size a, Size b, double k) { return {mix(a.width, b.width, k), mix(a.height, b.height, k)}; }

// Mixed with their alphas applied, so a fade from clear does not pass through grey.
Color mix(const Color& a, const Color& b, double k) {
    // The colours are premultiplied. Clear black to opaque white at k = 0.5 gives alpha 0.5 and
    // channels (0.5)/0.5 = 1, which is white at half alpha.
    const double alpha = std::clamp(mix(a.a, b.a, k), 0.0, 1.0);
    if (alpha <= 0) return Color::clear();
    auto channel = [&](double ca, double cb) { return std::clamp(mix(ca * a.a, cb * b.a, k) / alpha, 0.0, 1.0); };
    return Color{channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), alpha};
}

// Transforms move as their parts do: the rotation (the shorter way round), the
// scales and the shear, and the translation.
AffineTransform mix(const AffineTransform& a, const AffineTransform& b, double k) {
    struct Parts {
        double angle, scaleX, shear, scaleY, tx, ty;
    };
    auto parts = [](const AffineTransform& m) {
        // The angle comes from the first column and scaleX is that column's length. The second
        // column, turned back by the angle, gives the shear and scaleY. The return below rebuilds
        // the rotation times [[scaleX, shear], [0, scaleY]].
        const double angle = std::atan2(m.b, m.a);
        const double cs = std::cos(angle), sn = std::sin(angle);
        return Parts{angle, std::hypot(m.a, m.b), cs * m.c + sn * m.d, -sn * m.c + cs * m.d, m.tx, m.ty};
    };
    const Parts p = parts(a);
    Parts q = parts(b);
    // From 170 to -170 degrees, the angle moves 20 degrees through 180 rather than 340 the long
    // way.
    if (q.angle - p.angle > std::numbers::pi) q.angle -= 2 * std::numbers::pi;
    if (p.angle - q.angle > std::numbers::pi) q.angle += 2 * std::numbers::pi;
    const double angle = mix(p.angle, q.angle, k), scaleX = mix(p.scaleX, q.scaleX, k);
    const double shear = mix(p.shear, q.shear, k), scaleY = mix(p.scaleY, q.scaleY, k);
    const double cs = std::cos(angle), sn = std::sin(angle);
    return {cs * scaleX, sn * scaleX, cs * shear - sn * scaleY, sn * shear + cs * scaleY,
            mix(p.tx, q.tx, k), mix(p.ty, q.ty, k)};
}

// Calls `f(bit, presentation field, track)` for each animated value.
template <class F>
void forEachValue(F&& f) {
    // shown, end, drop and startTracks all walk this one list, so a new animated value needs only
    // a line here.
    f(AnimatedAlpha, &View::Presentation::alpha, &ViewAnimations::alpha);
    f(AnimatedCenter, &View::Presentation::center, &ViewAnimations::center);
    f(AnimatedSize, &View::Presentation::size, &ViewAnimations::size);
    f(AnimatedBoundsOrigin, &View::Presentation::boundsOrigin, &ViewAnimations::boundsOrigin);
    f(AnimatedTransform, &View::Presentation::transform, &ViewAnimations::transform);
    f(AnimatedBackground, &View::Presentation::backgroundColor, &ViewAnimations::background);
}

}  // namespace

// ---- timing

double AnimationTiming::progress(double now) const {
    // Returns 0 before begin, during any delay. A zero or NaN duration, or a time past the end,
    // gives 1.
    if (now <= begin) return 0;
    if (!(duration > 0) || now >= end()) return 1;
    const double elapsed = now - begin;
    if (spring) return springValue(spring->damping, spring->velocity, duration, elapsed);
    return curveValue(curve, elapsed / duration);
}

// ---- one view's tracks

Point ViewAnimations::Slide::at(double now) const {
    // The offset is zero once the slide has ended.
    if (now >= timing.end()) return {};
    return mix(from, to, timing.progress(now));
}

View::Presentation ViewAnimations::shown(View::Presentation model, double now, bool withSlide) const {
    forEachValue([&](unsigned, auto field, auto track) {
        const auto& running = this->*track;
        if (running && now < running->timing.end())
            model.*field = mix(running->from, model.*field, running->timing.progress(now));
    });
    model.alpha = std::clamp(model.alpha, 0.0, 1.0);  // a spring may carry it past its ends
    // The slide offset is added on top of the centre. willChange asks for it to be left out.
    if (withSlide && slide) {
        const Point by = slide->at(now);
        model.center = {model.center.x + by.x, model.center.y + by.y};
    }
    return model;
}

// The latest end of any track or the slide; 0 when there are none.
double ViewAnimations::end() const {
    double last = 0;
    forEachValue([&](unsigned, auto, auto track) {
        if (const auto& running = this->*track) last = std::max(last, running->timing.end());
    });
    if (slide) last = std::max(last, slide->timing.end());
    return last;
}

void ViewAnimations::drop(unsigned values) {
    forEachValue([&](unsigned bit, auto, auto track) {
        if (values & bit) (this->*track).reset();
    });
}

// ---- recording the changes of an animation

// The view's side of the animations (View befriends it).
struct ViewAnimationAccess {
    // The views with tracks that have not been seen to end.
    static std::vector<std::weak_ptr<View>>& moving() {
        static std::vector<std::weak_ptr<View>> views;
        return views;
    }

    static ViewAnimations& tracks(View& view) {
        // The first access allocates the tracks and registers the view, so anyMoving can later
        // free them.
        if (!view.animations_) {
            view.animations_ = std::make_unique<ViewAnimations>();
            moving().push_back(view.weak_from_this());
        }
        return *view.animations_;
    }
    static View::Presentation model(const View& view) { return view.modelValues(); }
    static View::Presentation shownWithoutSlide(const View& view, double now) {
        const View::Presentation values = view.modelValues();
        return view.animations_ ? view.animations_->shown(values, now, false) : values;
    }
    static void drop(View& view, unsigned values) {
        if (view.animations_) view.animations_->drop(values);
    }

    // Whether a view in a window still moves; forgets the views whose tracks have ended.
    static bool anyMoving(double now) {
        bool any = false;
        auto& views = moving();
        // Dead views and views whose tracks have all ended are dropped, and finished tracks are
        // freed. Only views in a window make the result true, though the scan still cleans the
        // whole list.
        std::erase_if(views, [&](const std::weak_ptr<View>& weak) {
            auto view = weak.lock();
            if (!view || !view->animations_) return true;
            if (view->animations_->end() <= now) {
                view->animations_.reset();
                return true;
            }
            if (!any && view->window()) any = true;
            return false;
        });
        return any;
    }
};

namespace {

// The views one animation's changes touched, with their values before the first change.
struct Recording {
    AnimationTiming timing;
    bool fromShown = false;
    struct Touched {
        const View* view;
        std::weak_ptr<View> weak;
        View::Presentation before;   // the model values
        View::Presentation shown;    // what was shown
    };
    std::vector<Touched> touched;
};

// Animations whose changes are running, innermost last.
std::vector<Recording*>& recordings() {
    static std::vector<Recording*> stack;
    return stack;
}

// Gives the views the changes touched their tracks; an enclosing animation then
// takes these values as they are now, so it does not animate them again.
void startTracks(Recording& recording) {
    for (const auto& touched : recording.touched) {
        auto view = touched.weak.lock();
        if (!view) continue;
        const View::Presentation now = ViewAnimationAccess::model(*view);
        unsigned changed = 0;
        forEachValue([&](unsigned bit, auto field, auto track) {
            // An unchanged value gets no track. A value whose start equals its new value loses any
            // running track and shows at once.
            if (now.*field == touched.before.*field) return;
            changed |= bit;
            const auto from = recording.fromShown ? touched.shown.*field : touched.before.*field;
            auto& tracks = ViewAnimationAccess::tracks(*view);
            if (from == now.*field)
                (tracks.*track).reset();
            else
                (tracks.*track).emplace(recording.timing, from);
        });
        if (!changed) continue;
        // The inner recording is already popped, so these are the enclosing ones. Their snapshots
        // take the new value: if an inner block sets alpha to 0.5, the outer sees 0.5 as unchanged
        // and adds no track of its own.
        for (Recording* outer : recordings())
            for (auto& other : outer->touched)
                if (other.view == view.get())
                    forEachValue([&](unsigned bit, auto field, auto) {
                        if (changed & bit) other.before.*field = other.shown.*field = now.*field;
                    });
    }
}

}  // namespace

void View::willChange(unsigned values) {
    // Outside any animation, or inside one of zero duration, running tracks for these values are
    // dropped so the change shows at once.
    if (recordings().empty() || !(recordings().back()->timing.duration > 0)) {
        ViewAnimationAccess::drop(*this, values);  // shown at once
        return;
    }
    Recording& recording = *recordings().back();
    // Only the first change to a view in one recording snapshots it, so before holds the values
    // from before any change.
    for (const auto& touched : recording.touched)
        if (touched.view == this) return;
    auto weak = weak_from_this();
    if (weak.expired()) return;  // still being made
    recording.touched.push_back(
        {this, weak, modelValues(), ViewAnimationAccess::shownWithoutSlide(*this, fnd::Clock::now())});
}

// ---- Animation

namespace {

void run(double duration, double delay, const AnimationOptions& options,
         const std::optional<AnimationTiming::Spring>& spring, const std::function<void()>& changes,
         std::function<void(bool)> completion) {
    // NaN, infinite and negative durations or delays become 0.
    duration = std::isfinite(duration) ? std::max(0.0, duration) : 0.0;
    delay = std::isfinite(delay) ? std::max(0.0, delay) : 0.0;
    if (changes) {
        Recording recording;
        recording.timing = AnimationTiming{fnd::Clock::now() + delay, duration, options.curve, spring};
        recording.fromShown = options.beginFromCurrentState;
        // The pointer to the local recording is safe to push because changes runs synchronously
        // and the pointer is popped before return.
        recordings().push_back(&recording);
        changes();
        recordings().pop_back();
        startTracks(recording);
    }
    auto token = std::make_shared<InFlightToken>(AnimationRecord{duration, delay, options});
    // The completion always gets true, and it is queued even when there were no changes. The token
    // lives as long as this queued closure.
    fnd::RunLoop::main().performAfter(duration + delay, [token, completion = std::move(completion)]() {
        if (completion) completion(true);
    });
}

}  // namespace

void Animation::animate(double duration, double delay, const std::function<void()>& changes,
                        std::function<void(bool)> completion) {
    animate(duration, delay, AnimationOptions{}, changes, std::move(completion));
}

void Animation::animate(double duration, double delay, const AnimationOptions& options,
                        const std::function<void()>& changes, std::function<void(bool)> completion) {
    run(duration, delay, options, std::nullopt, changes, std::move(completion));
}

void Animation::animateWithSpring(double duration, double delay, double damping, double velocity,
                                  const std::function<void()>& changes, std::function<void(bool finished)> completion) {
    // A non-finite damping or velocity falls back to the default curve timing.
    const bool usable = std::isfinite(damping) && std::isfinite(velocity);
    run(duration, delay, AnimationOptions{},
        usable ? std::optional(AnimationTiming::Spring{damping, velocity}) : std::nullopt, changes,
        std::move(completion));
}

// One live token per animation whose completion is still queued.
int Animation::inFlight() { return static_cast<int>(live().size()); }

std::vector<AnimationRecord> Animation::inFlightAnimations() {
    std::vector<AnimationRecord> records;
    for (const auto* record : live()) records.push_back(*record);
    return records;
}

bool Animation::isAnimating() { return ViewAnimationAccess::anyMoving(fnd::Clock::now()) || Keyboard::isSliding(); }

namespace {
int& finalValuesHeld() {
    // A counter rather than a flag, so nested FinalValuesShown scopes work: two alive give 2, and
    // values stay final until both are gone.
    static int held = 0;
    return held;
}
}  // namespace

Animation::FinalValuesShown::FinalValuesShown() { ++finalValuesHeld(); }
Animation::FinalValuesShown::~FinalValuesShown() { --finalValuesHeld(); }
bool Animation::finalValuesShown() { return finalValuesHeld() > 0; }

void Animation::slide(View& view, Point from, Point to, double duration, int curve) {
    const double now = fnd::Clock::now();
    // A zero, negative, NaN or infinite duration stops any slide at once.
    if (!(duration > 0) || !std::isfinite(duration)) {
        if (auto& tracks = ViewAnimationAccess::tracks(view); tracks.slide) tracks.slide.reset();
        return;
    }
    auto& tracks = ViewAnimationAccess::tracks(view);
    // A slide started during another one starts from where the running one is now, so the view
    // does not jump.
    if (tracks.slide && now < tracks.slide->timing.end()) from = tracks.slide->at(now);
    tracks.slide = ViewAnimations::Slide{AnimationTiming{now, duration, curve, std::nullopt}, from, to};
}

}  // namespace ui
