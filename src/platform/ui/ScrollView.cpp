#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"

namespace ui {

namespace {

constexpr double kPanSlop = 10;  // points the finger moves before the content follows

// Turns a finger moving over the scroll view (or its content) into a drag.
class ScrollPanRecognizer : public GestureRecognizer {
public:
    ScrollPanRecognizer() = default;

protected:
    void began(const Touch&) override {
        if (auto sv = scrollView()) startOffset_ = sv->contentOffset();
    }
    void moved(const Touch& touch) override {
        auto sv = scrollView();
        if (!sv) return;
        const double dx = touch.rootLocation.x - touch.rootStartLocation.x;
        const double dy = touch.rootLocation.y - touch.rootStartLocation.y;
        if (state() == GestureState::Possible) {
            if (std::hypot(dx, dy) <= kPanSlop) return;
            const bool horizontal = std::abs(dx) > std::abs(dy);
            const Point probe = sv->contentOffset();
            (void)probe;
            if (!sv->isScrollEnabled() || !canMove(*sv, horizontal)) {
                fail();
                return;
            }
            setState(GestureState::Began);
            if (state() != GestureState::Began) return;
            sv->beginDrag();
            startOffset_ = sv->contentOffset();
            origin_ = touch.rootLocation;
            return;
        }
        sv->dragTo({startOffset_.x - (touch.rootLocation.x - origin_.x),
                    startOffset_.y - (touch.rootLocation.y - origin_.y)});
        setState(GestureState::Changed);
    }
    void ended(const Touch&) override {
        if (state() == GestureState::Possible) {
            fail();
            return;
        }
        if (auto sv = scrollView()) sv->endDrag();
        setState(GestureState::Ended);
    }
    void cancelled(const Touch&) override {
        if (state() == GestureState::Possible) return;
        if (auto sv = scrollView()) sv->endDrag();
    }

private:
    std::shared_ptr<ScrollView> scrollView() const { return std::dynamic_pointer_cast<ScrollView>(view()); }
    static bool canMove(const ScrollView& sv, bool horizontal) {
        const Point lo = sv.minContentOffset(), hi = sv.maxContentOffset();
        const Size visible = sv.bounds().size;
        if (horizontal)
            return hi.x > lo.x || (sv.bounces() && sv.alwaysBounceHorizontal()) ||
                   sv.contentSize().width > visible.width;
        return hi.y > lo.y || (sv.bounces() && sv.alwaysBounceVertical()) || sv.contentSize().height > visible.height;
    }
    Point startOffset_;
    Point origin_;
};

}  // namespace

std::shared_ptr<ScrollView> ScrollView::create(Rect frame) { return make<ScrollView>(frame); }

ScrollView::ScrollView(Rect frame) : View(frame) {}

void ScrollView::setup() {
    setClipsToBounds(true);
    addGestureRecognizer(std::make_shared<ScrollPanRecognizer>());
}

void ScrollView::setContentSize(Size size) {
    contentSize_ = size;
    setNeedsLayout();
}

Point ScrollView::minContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maxContentOffset() const {
    const Point lo = minContentOffset();
    const Size visible = bounds().size;
    return {std::max(lo.x, contentSize_.width + contentInset_.right - visible.width),
            std::max(lo.y, contentSize_.height + contentInset_.bottom - visible.height)};
}

Point ScrollView::clampOffset(Point offset) const {
    const Point lo = minContentOffset(), hi = maxContentOffset();
    return {std::clamp(offset.x, lo.x, hi.x), std::clamp(offset.y, lo.y, hi.y)};
}

void ScrollView::addScrollObserver(std::weak_ptr<ScrollViewDelegate> observer) {
    observers_.push_back(std::move(observer));
}

void ScrollView::removeScrollObserver(const ScrollViewDelegate* observer) {
    std::erase_if(observers_, [observer](const auto& weak) {
        auto o = weak.lock();
        return !o || o.get() == observer;
    });
}

template <class F>
void ScrollView::notify(F&& f) {
    // Held for the whole round: a listener may add or remove others, or drop itself.
    std::vector<std::shared_ptr<ScrollViewDelegate>> listeners;
    if (auto d = delegate_.lock()) listeners.push_back(std::move(d));
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : observers_)
        if (auto o = weak.lock()) listeners.push_back(std::move(o));
    for (const auto& listener : listeners) f(*listener);
}

bool ScrollView::canScrollX() const {
    return maxContentOffset().x > minContentOffset().x || (bounces_ && alwaysBounceHorizontal_);
}

bool ScrollView::canScrollY() const {
    return maxContentOffset().y > minContentOffset().y || (bounces_ && alwaysBounceVertical_);
}

void ScrollView::moveOffset(Point offset) {
    const Rect b = bounds();
    if (offset == b.origin) return;
    auto keep = shared_from_this();
    setBounds(Rect{offset, b.size});
    contentOffsetDidChange();
    notify([&](ScrollViewDelegate& d) { d.scrollViewDidScroll(*this); });
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    if (offset == contentOffset()) return;
    ++decelerationId_;
    decelerating_ = false;
    moveOffset(offset);
    if (!animated) return;
    const unsigned id = decelerationId_;
    fnd::RunLoop::main().performAfter(kScrollAnimationDuration, [weak = weak_from_this(), id]() {
        auto sv = std::static_pointer_cast<ScrollView>(weak.lock());
        if (!sv || sv->decelerationId_ != id) return;
        sv->notify([&](ScrollViewDelegate& d) { d.scrollViewDidEndScrollingAnimation(*sv); });
    });
}

void ScrollView::beginDrag() {
    auto keep = shared_from_this();
    ++decelerationId_;  // a finger stops the content
    decelerating_ = false;
    dragging_ = true;
    dragStartOffset_ = contentOffset();
    dragWillBegin();
    notify([&](ScrollViewDelegate& d) { d.scrollViewWillBeginDragging(*this); });
}

void ScrollView::dragTo(Point offset) {
    if (!dragging_) return;
    const Point current = contentOffset();
    if (!canScrollX()) offset.x = current.x;
    if (!canScrollY()) offset.y = current.y;
    if (!bounces_) offset = clampOffset(offset);
    moveOffset(offset);
}

void ScrollView::endDrag(Point velocity) {
    if (!dragging_) return;
    auto keep = shared_from_this();
    const Point current = contentOffset();
    Point target = current;
    if (pagingEnabled_) {
        // The nearest page, at most one page from where the drag started.
        auto page = [](double at, double start, double size) {
            if (size <= 0) return at;
            const double startPage = std::round(start / size);
            const double nearest = std::clamp(std::round(at / size), startPage - 1, startPage + 1);
            return nearest * size;
        };
        target = {page(current.x, dragStartOffset_.x, bounds().width()),
                  page(current.y, dragStartOffset_.y, bounds().height())};
    }
    target = clampOffset(target);
    if (!canScrollX()) target.x = current.x;
    if (!canScrollY()) target.y = current.y;
    notify([&](ScrollViewDelegate& d) { d.scrollViewWillEndDragging(*this, velocity, target); });
    const bool willDecelerate = !(target == current);
    dragging_ = false;
    notify([&](ScrollViewDelegate& d) { d.scrollViewDidEndDragging(*this, willDecelerate); });
    if (!willDecelerate) return;
    decelerating_ = true;
    notify([&](ScrollViewDelegate& d) { d.scrollViewWillBeginDecelerating(*this); });
    const unsigned id = ++decelerationId_;
    fnd::RunLoop::main().performAfter(kDecelerationDuration, [weak = weak_from_this(), id, target]() {
        auto sv = std::static_pointer_cast<ScrollView>(weak.lock());
        if (!sv || sv->decelerationId_ != id) return;
        sv->moveOffset(target);
        sv->decelerating_ = false;
        sv->notify([&](ScrollViewDelegate& d) { d.scrollViewDidEndDecelerating(*sv); });
    });
}

void ScrollView::simulateDrag(Point offset) {
    if (!scrollEnabled_) return;
    auto keep = shared_from_this();
    beginDrag();
    const Point start = contentOffset();
    constexpr int kSteps = 4;
    for (int i = 1; i <= kSteps; ++i)
        dragTo({start.x + (offset.x - start.x) * i / kSteps, start.y + (offset.y - start.y) * i / kSteps});
    endDrag();
}

}  // namespace ui
