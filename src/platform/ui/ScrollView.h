#pragma once
// A view whose bounds origin is the content offset. A finger drag (a real
// touch moving through View::sendTouch, or simulateDrag) tells the delegate,
// in the phone's order:
//   willBeginDragging, didScroll..., willEndDragging(velocity, target),
//   didEndDragging(willDecelerate); a snap (paging, a bounce back) slides for
//   kDecelerationDuration of run-loop time on an ease-out curve, a thrown content
//   glides on, slowing down: willBeginDecelerating, didScroll..., didEndDecelerating.
// An animated setContentOffset slides the same way for kScrollAnimationDuration:
//   didScroll..., didEndScrollingAnimation.
// Each of these moves takes a step a display frame on the main run loop, telling
// didScroll each step; the moves under way step together (one one-shot timer for all,
// none once they rest).
// A finger touching down stops a move where it is and holds the content.
// Scroll observers (a pull-to-refresh header) hear the same, after the
// delegate, whatever delegate is set before or after them.

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    // The delegate may move `targetContentOffset`, where the content comes to rest.
    virtual void scrollViewWillEndDragging(ScrollView&, Point /*velocity*/, Point& /*targetContentOffset*/) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

class ScrollView : public View {
public:
    static std::shared_ptr<ScrollView> create(Rect frame = {});
    explicit ScrollView(Rect frame = {});

    static constexpr double kDecelerationDuration = 0.3;
    static constexpr double kScrollAnimationDuration = 0.3;

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    // Moves the content (stopping a move under way) and tells didScroll; nothing when
    // the offset is the one now.
    // Animated: the content slides there (see above), then didEndScrollingAnimation.
    void setContentOffset(Point offset, bool animated = false);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets inset) { contentInset_ = inset; }
    // The offsets the content rests between (the insets included).
    Point minContentOffset() const;
    Point maxContentOffset() const;

    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool on) { pagingEnabled_ = on; }
    bool bounces() const { return bounces_; }
    void setBounces(bool on) { bounces_ = on; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool on) { alwaysBounceVertical_ = on; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool on) { alwaysBounceHorizontal_ = on; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontalIndicator_; }
    void setShowsHorizontalScrollIndicator(bool on) { showsHorizontalIndicator_ = on; }
    bool showsVerticalScrollIndicator() const { return showsVerticalIndicator_; }
    void setShowsVerticalScrollIndicator(bool on) { showsVerticalIndicator_ = on; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on) { scrollEnabled_ = on; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    // Whether the content is moving on its own: a glide, a snap, a bounce back or
    // an animated setContentOffset.
    bool isMovingOnItsOwn() const { return moving_; }
    // Ends every move under way at its resting place, with its end notice, as if its
    // time had run out (the tour's pictures of settled screens).
    static void finishMovesUnderWay();
    // A frame was drawn, begun at `frameBegan` (clock seconds). When it is the first since
    // the moves under way stepped, their next step comes a display frame after it began (or
    // at an eased move's end, when sooner), when the next frame is due, so that a step and
    // the frame that shows it fall in one turn of the loop instead of two wake-ups.
    static void keepTimeWithFrame(double frameBegan);

    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }
    // Others that hear the scroll callbacks after the delegate, in the order added.
    void addScrollObserver(std::weak_ptr<ScrollViewDelegate> observer);
    void removeScrollObserver(const ScrollViewDelegate* observer);

    // A finger dragging the content from where it is now toward `offset` and
    // lifting; the content comes to rest as a real drag's would. Nothing
    // happens when scrolling is disabled.
    void simulateDrag(Point offset);

    // --- the drag steps (the pan recogniser and simulateDrag use them) ---
    void beginDrag();
    // The finger has moved the content to `offset` (before limits).
    void dragTo(Point offset);
    void endDrag(Point velocity = {});

protected:
    void setup() override;
    // Called whenever the offset changes, before the delegate hears didScroll.
    virtual void contentOffsetDidChange() {}
    // Called when a drag starts, before the delegate hears willBeginDragging.
    virtual void dragWillBegin() {}

private:
    bool canScrollX() const;
    bool canScrollY() const;
    Point clampOffset(Point offset) const;
    void moveOffset(Point offset);
    // A move on its own from the offset now to `to`: eased over `duration`, or, with
    // none, a glide whose way left shrinks by e every kMomentumTime.
    enum class MoveEnd { Decelerating, ScrollingAnimation };
    void startMove(Point to, double duration, MoveEnd end);
    // The moves under way take their next step together no later than `date`.
    static void stepBy(double date);
    static void stepMoves();
    // When the moves under way step next after a step at `date`; none when none moves.
    static std::optional<double> nextStepAfter(double date);
    void stepMove(double now);
    // With no move under way, the step waited for is dropped: no wake-up for nothing.
    static void dropStepWhenStill();
    // Stops the move under way where it is, without its end notice.
    void stopMove();
    void endMove();
    // Calls `f` with the delegate, then with each live observer.
    template <class F>
    void notify(F&& f);

    Size contentSize_;
    EdgeInsets contentInset_;
    bool pagingEnabled_ = false;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool showsHorizontalIndicator_ = true;
    bool showsVerticalIndicator_ = true;
    bool scrollEnabled_ = true;
    bool dragging_ = false;
    bool decelerating_ = false;
    Point dragStartOffset_;
    // The move under way (moving_), and a count that tells a stopped move's steps to end.
    bool moving_ = false;
    unsigned moveId_ = 0;
    Point moveFrom_, moveTo_;
    double moveBegan_ = 0, moveDuration_ = 0;
    MoveEnd moveEnd_ = MoveEnd::Decelerating;
    std::weak_ptr<ScrollViewDelegate> delegate_;
    std::vector<std::weak_ptr<ScrollViewDelegate>> observers_;
};

}  // namespace ui
