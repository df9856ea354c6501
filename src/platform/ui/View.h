#pragma once
// The view: a rectangle in its superview with a background, subviews in z-order,
// layout, hit testing and touch handling. Views are shared_ptr objects made by
// View::create() / T::create(); the constructor never dispatches to a subclass,
// create() calls the virtual setup() once the object exists.
//
// Geometry: frame() is the layout rectangle in the superview's coordinates;
// bounds() is the view's own coordinate space (its origin moves content, as a
// scroll view's offset does). The transform (a rotation, a scale, ...) acts about
// the centre of the view when it is drawn, hit-tested and when points are
// converted; it does not change frame() or bounds().

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace ui {

class Painter;
class GestureRecognizer;
class Constraints;
class ViewController;
class Window;
class View;
struct ViewAnimations;

// How a view follows its superview's size change (bits may be combined).
enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1u << 0,
    AutoresizingFlexibleWidth = 1u << 1,
    AutoresizingFlexibleRightMargin = 1u << 2,
    AutoresizingFlexibleTopMargin = 1u << 3,
    AutoresizingFlexibleHeight = 1u << 4,
    AutoresizingFlexibleBottomMargin = 1u << 5,
};

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// One finger on the screen. Locations are kept in the coordinates of the view
// the touch was sent to (the window, normally).
struct Touch {
    TouchPhase phase = TouchPhase::Began;
    Point rootLocation;          // where the finger is now, in the root's coordinates
    Point rootStartLocation;     // where it went down
    double timestamp = 0;        // clock seconds of this event
    double startTimestamp = 0;
    std::weak_ptr<View> view;    // the view the touch went down on (hit-tested)
    std::weak_ptr<View> root;    // the view that received the touch (window)

    // Location in `view`'s own coordinates (the same tree as the root).
    Point locationIn(const View& view) const;
};

class View : public std::enable_shared_from_this<View> {
public:
    static std::shared_ptr<View> create(Rect frame = {});

    // Makes a view of a subclass: constructs it and runs its setup().
    template <class T, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        auto view = std::make_shared<T>(std::forward<Args>(args)...);
        static_cast<View&>(*view).setup();
        return view;
    }

    // Public for make_shared; use create()/make() so setup() runs.
    explicit View(Rect frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // --- geometry ---
    Rect frame() const;
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return Rect{boundsOrigin_, size_}; }
    virtual void setBounds(const Rect& bounds);
    Point center() const { return center_; }
    void setCenter(Point center);
    // The affine transform about the centre; its angle is the view's rotation.
    const AffineTransform& transform() const { return transform_; }
    void setTransform(const AffineTransform& transform);
    // Rotation in radians (clockwise on screen), about the centre.
    double transformAngle() const { return transform_.angle(); }
    void setTransformAngle(double radians) { setTransform(AffineTransform::rotation(radians)); }

    // --- appearance ---
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool isHidden() const { return hidden_; }
    virtual void setHidden(bool hidden) { hidden_ = hidden; }
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    const Color& backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(const Color& color);
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips) { clipsToBounds_ = clips; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width) { borderWidth_ = width; }
    const Color& borderColor() const { return borderColor_; }
    void setBorderColor(const Color& color) { borderColor_ = color; }
    // The renderer redraws everything each frame; this only marks intent.
    void setNeedsDisplay() {}
    // What this view's own timers and scroll moves change (a banner's turn: its pages
    // sliding by, its dots following) is drawn within its bounds, so a frame for only
    // that may redraw only this part of the window (see noteChangesWithin).
    bool keepsChangesWithin() const { return keepsChangesWithin_; }
    void setKeepsChangesWithin(bool keeps) { keepsChangesWithin_ = keeps; }

    // Draws the view's own content into `bounds` after the renderer has painted
    // the background and border; subviews are drawn afterwards.
    virtual void draw(Painter& painter, const Rect& bounds) const;

    // --- hierarchy ---
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    void removeFromSuperview();
    bool isDescendantOf(const View& view) const;
    // This view or the first descendant (depth first, z-order) with the tag.
    std::shared_ptr<View> viewWithTag(int tag);
    // The window this view is in, if any.
    std::shared_ptr<Window> window() const;
    // The topmost ancestor (the view itself when it has no superview).
    std::shared_ptr<View> rootView();
    // The controller whose root view this is, if any.
    std::shared_ptr<ViewController> viewController() const { return viewController_.lock(); }

    // --- layout ---
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // How many times this run a view was made or told it needs layout: while it stays
    // the same, no view anywhere waits for layout that it did not wait for before.
    static std::uint64_t layoutRequests();
    // Lays out this view (constraints of its subviews, then layoutSubviews())
    // and its subtree, where marked.
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();
    // The natural size constraints fall back to; none for a plain view.
    virtual std::optional<Size> intrinsicContentSize() const { return std::nullopt; }
    // The natural size changed (a label's text or font, a button's title): a view
    // placed by constraints has its superview lay it out again.
    void invalidateIntrinsicContentSize();
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
    // Constraints placing this view in its superview, resolved at layout time.
    Constraints& constraints();
    bool hasConstraints() const { return constraints_ != nullptr; }

    // --- coordinates ---
    // `to`/`from` null means the root of this view's tree (the window).
    Point convertPointTo(Point point, const View* to) const;
    Point convertPointFrom(Point point, const View* from) const;
    Rect convertRectTo(const Rect& rect, const View* to) const;
    Rect convertRectFrom(const Rect& rect, const View* from) const;
    // Mapping between the superview's and this view's coordinates.
    Point pointFromSuperview(Point point) const;
    Point pointToSuperview(Point point) const;

    // --- hit testing and touches ---
    virtual bool pointInside(Point point) const;
    // The deepest visible, interactive view containing `point` (own coordinates).
    virtual std::shared_ptr<View> hitTest(Point point);
    // Default handlers pass the touch up to the superview.
    virtual void touchesBegan(const Touch& touch);
    virtual void touchesMoved(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    // Delivers one finger event with this view as the root (the window does
    // this); `location` is in this view's coordinates. One finger at a time.
    void sendTouch(TouchPhase phase, Point location);
    // Two fingers at once (a pinch), with this view as the root; the locations
    // are in this view's coordinates. Only recognisers that take two fingers
    // (PinchGestureRecognizer) of the view under the fingers' midpoint and its
    // ancestors hear them; views do not. `timestamp` 0 means the clock's now.
    void sendTwoFingerTouch(TouchPhase phase, Point first, Point second, double timestamp = 0);
    // Two fingers around `centre` (this view's coordinates), set `fromSpread`
    // points apart side by side, moved in `steps` steps of 0.05 s to `toSpread`
    // apart and lifted; delivered through the root view.
    void simulatePinch(Point centre, double fromSpread, double toSpread, int steps = 4);
    // A finger tap on this view's centre, delivered through its root view.
    void simulateTap();
    // A finger tap at `location` in this view's coordinates, through the root.
    void simulateTapAt(Point location);

    // --- first responder ---
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    // Gives up first-responder status without asking anyone (endEditing(true)).
    virtual void forceResignFirstResponder();
    bool isFirstResponder() const;
    static std::shared_ptr<View> currentFirstResponder();
    // Resigns the first responder if it is this view or inside it.
    bool endEditing(bool force);

    // --- animation (see Animation.h) ---
    static void animate(double duration, const std::function<void()>& changes,
                        std::function<void(bool finished)> completion = {});
    static void animate(double duration, double delay, const std::function<void()>& changes,
                        std::function<void(bool finished)> completion = {});

    // The values a view is drawn with: the ones above (its model), or, while an
    // animation of them runs, the values between the animation's start and end.
    struct Presentation {
        Point center;
        Size size;
        Point boundsOrigin;
        AffineTransform transform;
        double alpha = 1;
        Color backgroundColor;

        Rect frame() const { return Rect{{center.x - size.width / 2, center.y - size.height / 2}, size}; }
        Rect bounds() const { return Rect{boundsOrigin, size}; }
        friend bool operator==(const Presentation&, const Presentation&) = default;
    };
    // What is shown at the clock's time now.
    Presentation presentation() const;

protected:
    // Runs once right after construction through create()/make().
    virtual void setup() {}
    virtual void didMoveToSuperview() {}
    virtual void didAddSubview(const std::shared_ptr<View>&) {}
    virtual void willRemoveSubview(const std::shared_ptr<View>&) {}

private:
    friend class ViewController;
    friend class Constraints;
    friend struct ViewAnimationAccess;
    struct TouchState;

    Presentation modelValues() const;
    // Before one of the animated values (ViewAnimations.h) takes a new value.
    void willChange(unsigned values);

    void detachFromSuperview();
    void resizeSubviews(Size oldSize);
    void applySize(Size newSize);
    void resolveSubviewConstraints();
    std::shared_ptr<TouchState>& touchState();

    Point center_;
    Size size_;
    Point boundsOrigin_;
    AffineTransform transform_;
    int tag_ = 0;
    bool hidden_ = false;
    double alpha_ = 1;
    Color backgroundColor_ = Color::clear();
    bool clipsToBounds_ = false;
    bool keepsChangesWithin_ = false;
    bool userInteractionEnabled_ = true;
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Color borderColor_ = Color::black();
    unsigned autoresizingMask_ = AutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    bool layoutScheduled_ = false;

    std::weak_ptr<View> superview_;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    std::unique_ptr<Constraints> constraints_;
    std::weak_ptr<ViewController> viewController_;
    std::shared_ptr<TouchState> touchState_;
    std::vector<std::weak_ptr<GestureRecognizer>> twoFingerRecognizers_;
    std::unique_ptr<ViewAnimations> animations_;
};

// Called from the main loop's work (a timer, a scroll view's step) that changes only what
// `view` draws within its bounds, a view that keeps its changes within: notes the part of
// the window it covers and tells the loop that the work shows only there
// (fnd::workShowsOnlyInPart); in no window, that it shows nothing (fnd::workShowsNothing).
// Does nothing for a view that does not keep its changes within, or is turned or scaled
// on its way up: the work then makes the whole window due, as any work does.
void noteChangesWithin(const View& view);
// The same for work that changes what several views draw within their bounds (steps of
// scroll views inside banners taken together): the parts are noted only when each view's
// changes show within it or nowhere; a null view, or one whose changes may show anywhere,
// leaves the whole window due. None, or all in no window: the work shows nothing.
void noteChangesWithin(std::span<const View* const> views);
// The nearest of `view` and its superviews that keeps its changes within; none when none does.
std::shared_ptr<View> keeperOfChanges(std::shared_ptr<View> view);
// The parts of the window noted since the last call, in the window's coordinates; taken.
std::vector<Rect> takeChangedParts();

}  // namespace ui
