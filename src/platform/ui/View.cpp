/*
 * Keeps each view's geometry (centre, size, bounds origin, transform), its subview tree, layout,
 * coordinate mapping, hit testing and touch delivery, the first responder and the parts of the
 * window that changed. Four process-wide pieces of state are shared: the first responder slot, the
 * layout queue, the layout request counter and the changed-parts list. setNeedsLayout marks a view
 * and queues one pass on the main run loop. That pass lays out each root once and then notes
 * whether the drawn work is none, only inside banners, or unrestricted. A touch enters through
 * sendTouch on a root, which picks the hit view and its recognisers at Began and feeds every later
 * phase to those same objects.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopIo.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewAnimations.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowWatch.h"

namespace ui {

namespace {

// A weak slot, so a view that is destroyed stops being the first responder without resigning.
std::weak_ptr<View>& firstResponderSlot() {
    static std::weak_ptr<View> slot;
    return slot;
}

// One layout pass per run-loop turn for every view marked since the last one.
// The pass is held by a token the queued block owns, so a run loop reset that
// drops the block lets the next setNeedsLayout queue a new pass.
struct LayoutQueue {
    // Each view appears at most once per pass, because setNeedsLayout queues a view only while its
    // layoutScheduled_ is clear.
    std::vector<std::weak_ptr<View>> views;
    // Expired both once the queued block has run and once a run loop reset has dropped the block,
    // so either way the next request queues a fresh pass.
    std::weak_ptr<int> scheduled;
};
LayoutQueue& layoutQueue() {
    static LayoutQueue queue;
    return queue;
}

void scheduleLayout(const std::weak_ptr<View>& view) {
    auto& queue = layoutQueue();
    queue.views.push_back(view);
    // A pass is already queued, so this view joins it.
    if (!queue.scheduled.expired()) return;
    auto token = std::make_shared<int>(0);
    queue.scheduled = token;
    fnd::RunLoop::main().post([token]() {
        // The queue is emptied and the token dropped before any layout runs, so a setNeedsLayout
        // made during this pass lands in a new pass. The clear gives the moved-from vector a known
        // empty state.
        auto views = std::move(layoutQueue().views);
        layoutQueue().views.clear();
        layoutQueue().scheduled.reset();
        std::vector<View*> roots;
        // The views keeping their changes within (a banner) that hold every view asking
        // for layout in a window; empty when one asking is in no such view.
        std::vector<std::shared_ptr<View>> holders;
        // Stays true only if every asking view in a window has a keeper. For example, two views in
        // banner A and one in banner B give holders {A, B} and true, while one view with no keeper
        // makes it false.
        bool withinHolders = true;
        for (auto& weak : views) {
            auto view = weak.lock();
            // Views outside any window do not count against withinHolders.
            if (!view || !view->window()) continue;
            auto holder = keeperOfChanges(view);
            if (!holder) withinHolders = false;
            else if (std::find(holders.begin(), holders.end(), holder) == holders.end()) holders.push_back(holder);
        }
        bool shown = false;
        for (auto& weak : views) {
            auto view = weak.lock();
            if (!view) continue;
            auto root = view->rootView();
            // Each tree is laid out once, from its root, because layoutIfNeeded walks every
            // descendant.
            if (std::find(roots.begin(), roots.end(), root.get()) != roots.end()) continue;
            roots.push_back(root.get());
            root->layoutIfNeeded();
            // The root has no superview, so this is true only when the root itself is a Window.
            shown = shown || root->window();
        }
        if (!shown) {
            // Laying out views that are in no window (a tab not shown) changes nothing drawn.
            fnd::workShowsNothing();
        } else if (withinHolders) {
            // Only views inside banners asked (a ticker's wrap to its first page): the
            // layout changes only those banners.
            std::vector<const View*> keepers;
            for (const auto& holder : holders) keepers.push_back(holder.get());
            noteChangesWithin(keepers);
        }
    });
}

}  // namespace

// --- Touch ---

Point Touch::locationIn(const View& target) const {
    // rootLocation is in the root's coordinates. If the root is gone, the null pointer makes
    // convertPointFrom read the point as this tree's root coordinates.
    auto rootView = root.lock();
    return target.convertPointFrom(rootLocation, rootView.get());
}

// One tracked touch per root that receives sendTouch: the hit view and the recognisers chosen at
// Began. viewCancelled is set once a winning recogniser cancels the hit view's touches, and the
// hit view then gets no further phases.
struct View::TouchState {
    bool active = false;
    Touch touch;
    std::shared_ptr<View> hit;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    bool viewCancelled = false;
};

// --- View ---

std::shared_ptr<View> View::create(Rect frame) { return make<View>(frame); }

namespace {
// Counted on whichever thread a view is made; frames read it on the main thread.
std::atomic<std::uint64_t> layoutRequestCount{0};
}  // namespace

View::View(Rect frame) : center_(frame.center()), size_(frame.size) {
    // Making a view bumps the same counter that setNeedsLayout bumps, so layoutRequests() also
    // changes when views are created. Relaxed ordering is enough because only the count is read.
    layoutRequestCount.fetch_add(1, std::memory_order_relaxed);
}

View::~View() = default;

void View::draw(Painter&, const Rect&) const {}

// Built from the centre and size, without the transform. Centre (50,40) and size 20x10 give origin
// (40,35).
Rect View::frame() const {
    return Rect{{center_.x - size_.width / 2, center_.y - size_.height / 2}, size_};
}

View::Presentation View::modelValues() const {
    return Presentation{center_, size_, boundsOrigin_, transform_, alpha_, backgroundColor_};
}

View::Presentation View::presentation() const {
    // The stored values are shown when there are no animations or when Animation::finalValuesShown
    // holds. Otherwise the animations work out what is on screen at this instant.
    if (!animations_ || Animation::finalValuesShown()) return modelValues();
    return animations_->shown(modelValues(), fnd::Clock::now());
}

// The centre is set first and the size second, and both go through the change checks.
void View::setFrame(const Rect& frame) {
    setCenter(frame.center());
    applySize(frame.size);
}

void View::setBounds(const Rect& bounds) {
    // willChange is told before the new value is stored, and only when the value actually differs.
    if (bounds.origin != boundsOrigin_) willChange(AnimatedBoundsOrigin);
    boundsOrigin_ = bounds.origin;
    applySize(bounds.size);
}

void View::setCenter(Point center) {
    if (center != center_) willChange(AnimatedCenter);
    center_ = center;
}

void View::setAlpha(double alpha) {
    // The clamp comes before the comparison, so setting 1.5 on a view already at 1.0 reports no
    // change.
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha != alpha_) willChange(AnimatedAlpha);
    alpha_ = alpha;
}

void View::setTransform(const AffineTransform& transform) {
    if (transform != transform_) willChange(AnimatedTransform);
    transform_ = transform;
}

void View::setBackgroundColor(const Color& color) {
    if (color != backgroundColor_) willChange(AnimatedBackground);
    backgroundColor_ = color;
}

// An equal size does nothing: no layout request and no resizing of subviews.
void View::applySize(Size newSize) {
    if (newSize == size_) return;
    willChange(AnimatedSize);
    const Size old = size_;
    size_ = newSize;
    setNeedsLayout();
    // Subviews are resized against the old size, which resizeSubviews needs to measure their right
    // and bottom margins.
    if (autoresizesSubviews_) resizeSubviews(old);
}

namespace {
// Shares `delta` among the flexible parts of one axis in proportion to their
// current lengths (equally when they are all zero).
void distribute(double delta, bool flexA, double& a, bool flexB, double& b, bool flexC, double& c) {
    // Only flexible parts share the delta. For delta 30 with a flexible left of 10 and width of
    // 20, total is 30, so left grows by 10 and width by 20. If all flexible parts are 0, each gets
    // delta / count.
    const int count = int(flexA) + int(flexB) + int(flexC);
    if (count == 0) return;
    const double total = (flexA ? a : 0) + (flexB ? b : 0) + (flexC ? c : 0);
    auto share = [&](bool flex, double& v) {
        if (!flex) return;
        v += total > 0 ? delta * v / total : delta / count;
    };
    share(flexA, a);
    share(flexB, b);
    share(flexC, c);
}
}  // namespace

void View::resizeSubviews(Size oldSize) {
    const double dw = size_.width - oldSize.width;
    const double dh = size_.height - oldSize.height;
    // Walks a copy, so subviews_ changing during setFrame cannot break the loop.
    for (const auto& sub : std::vector<std::shared_ptr<View>>(subviews_)) {
        const unsigned m = sub->autoresizingMask_;
        if (m == AutoresizingNone) continue;
        Rect f = sub->frame();
        // The right and bottom margins are measured against the old size and only steer the
        // proportions. For example, old width 100, x 10 and width 50 give right 40; growing by 20
        // with a flexible width and right margin makes the width 61.11.
        double left = f.x(), width = f.width(), right = oldSize.width - f.x() - f.width();
        double top = f.y(), height = f.height(), bottom = oldSize.height - f.y() - f.height();
        if (dw != 0)
            distribute(dw, m & AutoresizingFlexibleLeftMargin, left, m & AutoresizingFlexibleWidth, width,
                       m & AutoresizingFlexibleRightMargin, right);
        if (dh != 0)
            distribute(dh, m & AutoresizingFlexibleTopMargin, top, m & AutoresizingFlexibleHeight, height,
                       m & AutoresizingFlexibleBottomMargin, bottom);
        // The new frame is rebuilt from left, top, width and height, so the right margin follows
        // from the new size.
        sub->setFrame(Rect::make(left, top, width, height));
    }
}

// --- hierarchy ---

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) {
    // Null, this view itself and any of its ancestors are refused, since adding an ancestor would
    // make the tree loop.
    if (!view || view.get() == this || isDescendantOf(*view)) return;
    // Already a subview here: only the order changes, and no move callbacks run. The index is
    // lowered after the erase; moving A in [A,B,C] to 2 gives [B,A,C].
    if (view->superview_.lock().get() == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        const std::size_t from = std::size_t(it - subviews_.begin());
        subviews_.erase(it);
        if (index > from) --index;
        subviews_.insert(subviews_.begin() + std::ptrdiff_t(std::min(index, subviews_.size())), view);
        return;
    }
    auto keep = view;  // the old superview may hold the last reference
    keep->detachFromSuperview();
    // An index past the end appends the view on top.
    subviews_.insert(subviews_.begin() + std::ptrdiff_t(std::min(index, subviews_.size())), keep);
    keep->superview_ = weak_from_this();
    // A newcomer with constraints is resolved during this view's layout, so this view is marked
    // too.
    if (keep->constraints_ && !keep->constraints_->empty()) setNeedsLayout();
    keep->setNeedsLayout();
    // Order: the parent hears didAddSubview, then the child hears didMoveToSuperview, then its
    // controller is told, and last the windows are checked.
    didAddSubview(keep);
    keep->didMoveToSuperview();
    if (auto vc = keep->viewController_.lock()) vc->rootViewMoved(true);
    windowsMayHaveChanged(*keep);
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    // A sibling that is not here puts the view on top.
    if (it == subviews_.end()) return addSubview(view);
    insertSubview(view, std::size_t(it - subviews_.begin()) + 1);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    if (it == subviews_.end()) return addSubview(view);
    insertSubview(view, std::size_t(it - subviews_.begin()));
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    // Moved to the end of subviews_, which is the front: hitTest tries the last subview first.
    std::rotate(it, it + 1, subviews_.end());
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    // Moved to the start of subviews_, behind all its siblings.
    std::rotate(subviews_.begin(), it, it + 1);
}

void View::removeFromSuperview() {
    // Held so the view outlives the erase from its parent's list.
    auto keep = shared_from_this();
    const bool attached = superview_.lock() != nullptr;
    detachFromSuperview();
    // didMoveToSuperview runs even when there was no superview, but windows are checked only if
    // the view was attached.
    didMoveToSuperview();
    if (attached) windowsMayHaveChanged(*this);
}

void View::detachFromSuperview() {
    auto parent = superview_.lock();
    if (!parent) return;
    // The first responder inside the removed subtree is asked to resign before removal; its answer
    // is not checked.
    if (auto responder = firstResponderSlot().lock(); responder && (responder.get() == this || responder->isDescendantOf(*this)))
        responder->resignFirstResponder();
    auto self = shared_from_this();
    // The controller and the parent's willRemoveSubview hear of the removal while the view is
    // still in the list.
    if (auto vc = viewController_.lock()) vc->rootViewMoved(false);
    parent->willRemoveSubview(self);
    auto& subs = parent->subviews_;
    subs.erase(std::remove(subs.begin(), subs.end(), self), subs.end());
    superview_.reset();
}

bool View::isDescendantOf(const View& view) const {
    for (auto v = superview_.lock(); v; v = v->superview_.lock())
        if (v.get() == &view) return true;
    // A view counts as its own descendant.
    return &view == this;
}

std::shared_ptr<View> View::viewWithTag(int tag) {
    // Depth-first in subview order, this view first, so the first match in that order wins.
    if (tag_ == tag) return shared_from_this();
    for (const auto& sub : subviews_)
        if (auto found = sub->viewWithTag(tag)) return found;
    return nullptr;
}

std::shared_ptr<Window> View::window() const {
    // This view itself may be the window.
    for (auto v = std::const_pointer_cast<View>(shared_from_this()); v; v = v->superview_.lock())
        if (auto window = std::dynamic_pointer_cast<Window>(v)) return window;
    return nullptr;
}

std::shared_ptr<View> View::rootView() {
    auto v = shared_from_this();
    while (auto parent = v->superview_.lock()) v = parent;
    return v;
}

// --- layout ---

std::uint64_t View::layoutRequests() { return layoutRequestCount.load(std::memory_order_relaxed); }

void View::setNeedsLayout() {
    // The counter grows on every call, but the view is queued only once until layoutIfNeeded
    // clears layoutScheduled_.
    layoutRequestCount.fetch_add(1, std::memory_order_relaxed);
    needsLayout_ = true;
    if (layoutScheduled_) return;
    layoutScheduled_ = true;
    scheduleLayout(weak_from_this());
}

void View::layoutIfNeeded() {
    // Keeps the view alive through the layout callbacks.
    auto keep = weak_from_this().lock();
    // Cleared even when nothing is needed here, so a later setNeedsLayout queues again.
    layoutScheduled_ = false;
    if (needsLayout_) {
        // Cleared before layoutSubviews, so a setNeedsLayout from inside it asks for another pass.
        needsLayout_ = false;
        auto vc = viewController_.lock();
        if (vc) vc->viewWillLayoutSubviews();
        // Constraint frames are set before layoutSubviews runs, so layoutSubviews sees them and
        // may override them.
        resolveSubviewConstraints();
        layoutSubviews();
        if (vc) vc->viewDidLayoutSubviews();
    }
    // Every descendant is visited whether or not this view needed layout. The walk uses a copy
    // because layout may change subviews_.
    for (const auto& sub : std::vector<std::shared_ptr<View>>(subviews_)) sub->layoutIfNeeded();
}

void View::resolveSubviewConstraints() {
    std::vector<View*> done, active;
    // Depth-first, so a subview whose rules name a constrained sibling resolves after that
    // sibling. If B is pinned to A, A is resolved first. A sibling met again while still active
    // keeps its current frame.
    std::function<void(View&)> visit = [&](View& v) {
        if (std::find(done.begin(), done.end(), &v) != done.end()) return;
        if (std::find(active.begin(), active.end(), &v) != active.end()) return;  // a cycle: use as is
        active.push_back(&v);
        for (const auto& rule : v.constraints_->rules()) {
            // Rules against the superview wait on nothing, because this view's size is already
            // known.
            if (rule.toSuperview) continue;
            auto item = rule.item.lock();
            if (item && item->superview_.lock().get() == this && item->constraints_ && !item->constraints_->empty())
                visit(*item);
        }
        // Resolved against this view's current size.
        v.setFrame(v.constraints_->resolve(size_));
        done.push_back(&v);
    };
    for (const auto& sub : std::vector<std::shared_ptr<View>>(subviews_))
        if (sub->constraints_ && !sub->constraints_->empty()) visit(*sub);
}

// The default ignores the proposed size and returns the current one.
Size View::sizeThatFits(Size) const { return size_; }

void View::invalidateIntrinsicContentSize() {
    // Only a view with constraints asks its parent to lay out again.
    if (!constraints_ || constraints_->empty()) return;
    if (auto parent = superview_.lock()) parent->setNeedsLayout();
}

void View::sizeToFit() {
    // The origin is kept, not the centre. A frame of (10,10,100,40) fitting to 80x20 becomes
    // (10,10,80,20), so the centre moves.
    const Size fit = sizeThatFits(size_);
    const Rect f = frame();
    setFrame(Rect{f.origin, fit});
}

Constraints& View::constraints() {
    // Made on first use. Every access marks the parent for layout, since the caller may change the
    // rules.
    if (!constraints_) constraints_ = std::make_unique<Constraints>(*this);
    if (auto parent = superview_.lock()) parent->setNeedsLayout();
    return *constraints_;
}

// --- coordinates ---

Point View::pointFromSuperview(Point p) const {
    // Moves to the centre, undoes the transform around it, then adds half the size and the bounds
    // origin. With centre (100,50), size 40x20 and an identity transform, the superview point
    // (100,50) maps to (20,10).
    Point local = transform_.inverted().apply({p.x - center_.x, p.y - center_.y});
    return {local.x + size_.width / 2 + boundsOrigin_.x, local.y + size_.height / 2 + boundsOrigin_.y};
}

Point View::pointToSuperview(Point p) const {
    // The exact inverse of pointFromSuperview: the transform is applied around the centre.
    Point local = transform_.apply({p.x - boundsOrigin_.x - size_.width / 2, p.y - boundsOrigin_.y - size_.height / 2});
    return {local.x + center_.x, local.y + center_.y};
}

Point View::convertPointTo(Point point, const View* to) const {
    // A null `to` means the root's coordinates.
    if (to == this) return point;
    // Up to the root, then down to `to`.
    const View* v = this;
    for (auto parent = superview_.lock(); parent; parent = parent->superview_.lock()) {
        // `to` is an ancestor, so the climb stops there.
        if (parent.get() == to) return v->pointToSuperview(point);
        point = v->pointToSuperview(point);
        v = parent.get();
    }
    // The point is now in the root's coordinates.
    if (!to || to == v) return point;
    std::vector<const View*> chain;
    for (const View* w = to; w; ) {
        chain.push_back(w);
        auto parent = w->superview_.lock();
        if (!parent) break;
        w = parent.get();
    }
    if (chain.back() != v) return point;  // another tree: nothing sensible to map
    // The root at the chain's end is skipped, and the point goes down through each level to `to`.
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) point = (*it)->pointFromSuperview(point);
    return point;
}

Point View::convertPointFrom(Point point, const View* from) const {
    if (!from) {
        // `point` is in this tree's root coordinates.
        std::vector<const View*> chain;
        for (const View* w = this; w; ) {
            chain.push_back(w);
            auto parent = w->superview_.lock();
            if (!parent) break;
            w = parent.get();
        }
        // The root is skipped and the point is mapped down to this view. When this is the root,
        // the point is returned unchanged.
        for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) point = (*it)->pointFromSuperview(point);
        return point;
    }
    return from->convertPointTo(point, this);
}

Rect View::convertRectTo(const Rect& rect, const View* to) const {
    // All four corners are mapped and their bounding box is returned, so a rotated view yields the
    // axis-aligned rectangle around it.
    Point a = convertPointTo(rect.origin, to);
    Point b = convertPointTo({rect.maxX(), rect.maxY()}, to);
    Point c = convertPointTo({rect.maxX(), rect.minY()}, to);
    Point d = convertPointTo({rect.minX(), rect.maxY()}, to);
    const double minX = std::min({a.x, b.x, c.x, d.x}), maxX = std::max({a.x, b.x, c.x, d.x});
    const double minY = std::min({a.y, b.y, c.y, d.y}), maxY = std::max({a.y, b.y, c.y, d.y});
    return Rect::make(minX, minY, maxX - minX, maxY - minY);
}

Rect View::convertRectFrom(const Rect& rect, const View* from) const {
    // With a source view the work goes to its convertRectTo. Otherwise the corners are read as
    // root coordinates.
    if (from) return from->convertRectTo(rect, this);
    Point a = convertPointFrom(rect.origin, nullptr);
    Point b = convertPointFrom({rect.maxX(), rect.maxY()}, nullptr);
    Point c = convertPointFrom({rect.maxX(), rect.minY()}, nullptr);
    Point d = convertPointFrom({rect.minX(), rect.maxY()}, nullptr);
    const double minX = std::min({a.x, b.x, c.x, d.x}), maxX = std::max({a.x, b.x, c.x, d.x});
    const double minY = std::min({a.y, b.y, c.y, d.y}), maxY = std::max({a.y, b.y, c.y, d.y});
    return Rect::make(minX, minY, maxX - minX, maxY - minY);
}

// --- hit testing and touches ---

bool View::pointInside(Point point) const { return bounds().contains(point); }

std::shared_ptr<View> View::hitTest(Point point) {
    // A hidden view, one not taking interaction or one with alpha under 0.01 is never hit, and
    // neither are its subviews.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01) return nullptr;
    // Checked before the subviews, so a subview lying outside its parent's bounds is not hit
    // there.
    if (!pointInside(point)) return nullptr;
    // Frontmost first: the last subview gets the first chance.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto sub = *it;
        if (auto hit = sub->hitTest(sub->pointFromSuperview(point))) return hit;
    }
    return shared_from_this();
}

void View::touchesBegan(const Touch& touch) {
    // The default passes each phase up the superview chain.
    if (auto parent = superview_.lock()) parent->touchesBegan(touch);
}
void View::touchesMoved(const Touch& touch) {
    if (auto parent = superview_.lock()) parent->touchesMoved(touch);
}
void View::touchesEnded(const Touch& touch) {
    if (auto parent = superview_.lock()) parent->touchesEnded(touch);
}
void View::touchesCancelled(const Touch& touch) {
    if (auto parent = superview_.lock()) parent->touchesCancelled(touch);
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    if (!recognizer) return;
    // A recogniser moving from another view is removed there first. Adding one that is already
    // here does nothing.
    if (auto old = recognizer->view_.lock(); old && old.get() != this) old->removeGestureRecognizer(recognizer);
    if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) != recognizers_.end()) return;
    recognizer->view_ = weak_from_this();
    recognizers_.push_back(recognizer);
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
    if (it == recognizers_.end()) return;
    // The back pointer is cleared so the recogniser no longer names this view.
    recognizer->view_.reset();
    recognizers_.erase(it);
}

std::shared_ptr<View::TouchState>& View::touchState() {
    // Made on first use and kept in a shared_ptr, so the onRecognized closures can hold it weakly.
    if (!touchState_) touchState_ = std::make_shared<TouchState>();
    return touchState_;
}

void View::sendTouch(TouchPhase phase, Point location) {
    auto keep = shared_from_this();
    auto state = touchState();  // a copy: an action may replace nothing here, but keep it alive
    const double now = fnd::Clock::now();

    if (phase == TouchPhase::Began) {
        // A new Began while a touch is active first cancels the old touch at its last location.
        if (state->active) sendTouch(TouchPhase::Cancelled, state->touch.rootLocation);
        auto hit = hitTest(location);
        // Nothing was hit, so the touch is ignored, and its later phases are dropped because no
        // touch is active.
        if (!hit) return;
        *state = TouchState{};
        state->active = true;
        state->hit = hit;
        state->touch.phase = TouchPhase::Began;
        state->touch.rootLocation = state->touch.rootStartLocation = location;
        state->touch.timestamp = state->touch.startTimestamp = now;
        state->touch.view = hit;
        state->touch.root = keep;

        // Recognisers of the hit view and its ancestors, deepest first. A tap
        // on an enabled control goes to the control, not to taps above it.
        bool passedControl = false;
        // Walks from the hit view up to this receiving view and stops there; ancestors above it
        // are not asked.
        for (auto v = hit; v; v = v->superview_.lock()) {
            for (const auto& r : v->recognizers_) {
                if (!r->isEnabled()) continue;
                if (passedControl && dynamic_cast<TapGestureRecognizer*>(r.get())) continue;
                if (r->shouldReceiveTouch && !r->shouldReceiveTouch(*r, state->touch)) continue;
                state->recognizers.push_back(r);
            }
            // Set after the control's own recognisers are taken, so only taps above the control
            // are skipped.
            if (auto control = std::dynamic_pointer_cast<Control>(v); control && control->isEnabled())
                passedControl = true;
            if (v.get() == this) break;
        }
        std::weak_ptr<TouchState> weakState = state;
        for (const auto& r : state->recognizers) {
            std::weak_ptr<GestureRecognizer> weakR = r;
            // When one recogniser wins, every other recogniser fails. If the winner cancels
            // touches in view, the hit view gets touchesCancelled once and then no more phases.
            r->onRecognized = [weakState, weakR]() {
                auto s = weakState.lock();
                auto winner = weakR.lock();
                if (!s || !winner) return;
                for (const auto& other : std::vector<std::shared_ptr<GestureRecognizer>>(s->recognizers))
                    if (other != winner) other->fail();
                if (winner->cancelsTouchesInView() && !s->viewCancelled && s->hit) {
                    s->viewCancelled = true;
                    Touch t = s->touch;
                    t.phase = TouchPhase::Cancelled;
                    s->hit->touchesCancelled(t);
                }
            };
        }
        // Recognisers see Began before the hit view does, so one that wins at once can keep the
        // hit view from getting it.
        for (const auto& r : std::vector<std::shared_ptr<GestureRecognizer>>(state->recognizers))
            r->touchBegan(state->touch);
        if (!state->viewCancelled) hit->touchesBegan(state->touch);
        return;
    }

    // A phase that arrives with no active touch is dropped.
    if (!state->active) return;
    state->touch.phase = phase;
    state->touch.rootLocation = location;
    state->touch.timestamp = now;
    auto hit = state->hit;
    // A copy, because the callbacks may reset the state.
    const auto recognizers = state->recognizers;
    for (const auto& r : recognizers) {
        switch (phase) {
        case TouchPhase::Moved: r->touchMoved(state->touch); break;
        case TouchPhase::Ended: r->touchEnded(state->touch); break;
        case TouchPhase::Cancelled: r->touchCancelled(state->touch); break;
        case TouchPhase::Began: break;
        }
    }
    if (!state->viewCancelled && hit) {
        switch (phase) {
        case TouchPhase::Moved: hit->touchesMoved(state->touch); break;
        case TouchPhase::Ended: hit->touchesEnded(state->touch); break;
        case TouchPhase::Cancelled: hit->touchesCancelled(state->touch); break;
        case TouchPhase::Began: break;
        }
    }
    // At the end the callbacks are detached, the recognisers reset and the state cleared, so the
    // next Began starts fresh.
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        for (const auto& r : recognizers) {
            r->onRecognized = nullptr;
            r->reset();
        }
        *state = TouchState{};
    }
}

void View::sendTwoFingerTouch(TouchPhase phase, Point first, Point second, double timestamp) {
    auto keep = shared_from_this();
    // A timestamp of 0 means now.
    if (timestamp == 0) timestamp = fnd::Clock::now();
    if (phase == TouchPhase::Began) {
        twoFingerRecognizers_.clear();
        // The recognisers are chosen at Began, by a hit test at the midpoint of the two fingers.
        // Only enabled recognisers that take two fingers are kept, and they are held weakly.
        auto hit = hitTest(Point{(first.x + second.x) / 2, (first.y + second.y) / 2});
        for (auto v = hit; v; v = v->superview_.lock()) {
            for (const auto& r : v->recognizers_)
                if (r->isEnabled() && r->takesTwoFingers()) twoFingerRecognizers_.push_back(r);
            if (v.get() == this) break;
        }
    }
    // These touches carry only the root, not a hit view.
    Touch a, b;
    a.phase = b.phase = phase;
    a.rootLocation = first;
    b.rootLocation = second;
    a.timestamp = b.timestamp = timestamp;
    a.root = b.root = keep;
    const auto recognizers = twoFingerRecognizers_;
    for (const auto& weak : recognizers)
        if (auto r = weak.lock()) r->twoFingers(a, b);
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        for (const auto& weak : recognizers)
            if (auto r = weak.lock()) r->reset();
        twoFingerRecognizers_.clear();
    }
}

// The fingers are placed side by side about `centre` in this view's coordinates and mapped to the
// root. From 100 to 200 in 4 steps gives spreads 125, 150, 175 and 200 at 0.05-second intervals,
// and Ended comes at 200.
void View::simulatePinch(Point centre, double fromSpread, double toSpread, int steps) {
    auto root = rootView();
    const double start = fnd::Clock::now();
    auto fingers = [&](double spread) {
        return std::pair{convertPointTo({centre.x - spread / 2, centre.y}, root.get()),
                         convertPointTo({centre.x + spread / 2, centre.y}, root.get())};
    };
    auto [a0, b0] = fingers(fromSpread);
    root->sendTwoFingerTouch(TouchPhase::Began, a0, b0, start);
    // At least one Moved step is always sent.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        auto [a, b] = fingers(fromSpread + (toSpread - fromSpread) * i / steps);
        root->sendTwoFingerTouch(TouchPhase::Moved, a, b, start + 0.05 * i);
    }
    auto [a1, b1] = fingers(toSpread);
    root->sendTwoFingerTouch(TouchPhase::Ended, a1, b1, start + 0.05 * steps);
}

void View::simulateTap() { simulateTapAt(bounds().center()); }

// Began and Ended are sent at the same root point, which makes a tap with no movement.
void View::simulateTapAt(Point location) {
    auto root = rootView();
    const Point p = convertPointTo(location, root.get());
    root->sendTouch(TouchPhase::Began, p);
    root->sendTouch(TouchPhase::Ended, p);
}

// --- first responder ---

bool View::becomeFirstResponder() {
    // A view that cannot become first responder is refused. The current one is kept if it refuses
    // to resign.
    if (!canBecomeFirstResponder()) return false;
    auto current = firstResponderSlot().lock();
    if (current.get() == this) return true;
    if (current && !current->resignFirstResponder()) return false;
    firstResponderSlot() = weak_from_this();
    return true;
}

bool View::resignFirstResponder() {
    // The base class always agrees to resign, and it clears the slot only if this view holds it.
    if (firstResponderSlot().lock().get() == this) firstResponderSlot().reset();
    return true;
}

bool View::isFirstResponder() const { return firstResponderSlot().lock().get() == this; }

std::shared_ptr<View> View::currentFirstResponder() { return firstResponderSlot().lock(); }

bool View::endEditing(bool force) {
    auto current = firstResponderSlot().lock();
    // True at once when no first responder lies in this subtree, which counts this view itself.
    if (!current || !current->isDescendantOf(*this)) return true;
    const bool resigned = current->resignFirstResponder();
    // Forced only if the same view still holds the slot after refusing.
    if (!resigned && force && firstResponderSlot().lock() == current) current->forceResignFirstResponder();
    return resigned || force;
}

void View::forceResignFirstResponder() {
    // Clears the slot without asking the view.
    if (firstResponderSlot().lock().get() == this) firstResponderSlot().reset();
}

// --- animation ---

void View::animate(double duration, const std::function<void()>& changes, std::function<void(bool)> completion) {
    // The same as the delayed form with a delay of 0.
    Animation::animate(duration, 0, changes, std::move(completion));
}

void View::animate(double duration, double delay, const std::function<void()>& changes,
                   std::function<void(bool)> completion) {
    Animation::animate(duration, delay, changes, std::move(completion));
}

// --- parts of the window a frame redraws ---

namespace {

// At most this many parts are kept apart (a banner and a ticker turning at once); more
// are joined into the rectangle around them. Parts noted while no frame takes them (the
// display closed) stay within this.
constexpr std::size_t kMostChangedParts = 8;

// Process-wide, and emptied by takeChangedParts.
std::vector<Rect>& changedParts() {
    static std::vector<Rect> parts;
    return parts;
}

// The smallest rectangle that holds both.
Rect around(const Rect& a, const Rect& b) {
    const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    return Rect::make(x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0);
}

}  // namespace

void noteChangesWithin(const View& view) {
    // A single view is passed on as a one-element span.
    const View* const one[] = {&view};
    noteChangesWithin(one);
}

void noteChangesWithin(std::span<const View* const> views) {
    // Where each one's changes show, before any is noted.
    std::vector<Rect> found;
    // All or nothing: a null view, one that does not keep changes within, a turned one or a
    // non-finite rectangle makes the call return at once, noting no part and reporting no kind of
    // work.
    for (const View* view : views) {
        if (!view || !view->keepsChangesWithin()) return;
        // One walk up: in a window, and plainly placed all the way.
        bool inWindow = false, turned = false;
        for (const View* v = view; v; v = v->superview().get()) {
            // Covers the view and every ancestor, the root included.
            turned = turned || !v->transform().isIdentity();
            inWindow = inWindow || dynamic_cast<const Window*>(v) != nullptr;
        }
        if (!inWindow) continue;   // its changes show nowhere
        if (turned) return;
        // A null target gives the rectangle in the root's coordinates.
        const Rect part = view->convertRectTo(view->bounds(), nullptr);
        if (!std::isfinite(part.x()) || !std::isfinite(part.y()) || !std::isfinite(part.width()) ||
            !std::isfinite(part.height()))
            return;
        found.push_back(part);
    }
    if (found.empty()) {
        fnd::workShowsNothing();
        return;
    }
    auto& parts = changedParts();
    for (const Rect& part : found) {
        // A part already held is skipped.
        if (std::find(parts.begin(), parts.end(), part) != parts.end()) continue;
        if (parts.size() < kMostChangedParts) {
            parts.push_back(part);
        } else {
            // A ninth distinct part joins everything into one rectangle, and later parts are then
            // added one by one again.
            Rect all = part;
            for (const Rect& r : parts) all = around(all, r);
            parts.assign(1, all);
        }
    }
    fnd::workShowsOnlyInPart();
}

// Hands over the parts and leaves the list empty.
std::vector<Rect> takeChangedParts() { return std::exchange(changedParts(), {}); }

std::shared_ptr<View> keeperOfChanges(std::shared_ptr<View> view) {
    while (view && !view->keepsChangesWithin()) view = view->superview();
    return view;
}

}  // namespace ui
