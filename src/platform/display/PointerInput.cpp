/*
 * Turns pointer presses into one touch sequence on the window and wheel steps into a drag of a
 * scroll view. press, move, release and cancel share down_ and last_: a press while down cancels
 * the old touch first, and only a press that began off the keyboard lets the later moves and
 * release reach the window. wheel keeps the view it drags in wheeled_ across events, and the
 * wheelRest_ timer, restarted on each step, ends that drag through endWheel.
 */
#include "platform/display/PointerInput.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Keyboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace display {

namespace {

// Half-open on the right and bottom: with the keys at y 400 and 200 high, y 600 is already
// outside.
bool onKeyboard(ui::Point point) {
    if (!ui::Keyboard::isVisible()) return false;
    const ui::Rect keys = ui::Keyboard::shownFrame();
    return point.y >= keys.y() && point.y < keys.y() + keys.height() && point.x >= keys.x() &&
           point.x < keys.x() + keys.width();
}

// Whether the scroll view can move its content by `delta` (it has room that way).
bool canMove(const ui::ScrollView& view, ui::Point delta) {
    if (!view.isScrollEnabled()) return false;
    const ui::Point offset = view.contentOffset();
    const ui::Point lo = view.minContentOffset(), hi = view.maxContentOffset();
    // For example, a delta of (0, 10) at an offset.y equal to hi.y has no room, so the search goes
    // on to an outer view.
    return (delta.x > 0 && offset.x < hi.x) || (delta.x < 0 && offset.x > lo.x) || (delta.y > 0 && offset.y < hi.y) ||
           (delta.y < 0 && offset.y > lo.y);
}

}  // namespace

// The timer's callback holds this, so the timer is stopped before the object goes.
PointerInput::~PointerInput() {
    if (wheelRest_) wheelRest_->invalidate();
}

void PointerInput::press(ui::Window& window, ui::Point point) {
    if (down_) cancel(window);
    if (onKeyboard(point)) return;
    down_ = true;
    last_ = point;
    window.sendTouch(ui::TouchPhase::Began, point);
}

void PointerInput::move(ui::Window& window, ui::Point point) {
    if (!down_) return;
    last_ = point;
    window.sendTouch(ui::TouchPhase::Moved, point);
}

void PointerInput::release(ui::Window& window, ui::Point point) {
    if (!down_) return;
    down_ = false;
    window.sendTouch(ui::TouchPhase::Ended, point);
}

void PointerInput::cancel(ui::Window& window) {
    if (!down_) return;
    down_ = false;
    // Ends at the last point seen, since a lost grab brings no point of its own.
    window.sendTouch(ui::TouchPhase::Cancelled, last_);
}

void PointerInput::wheel(ui::Window& window, ui::Point point, ui::Point delta) {
    if (down_ || onKeyboard(point) || (delta.x == 0 && delta.y == 0)) return;
    if (!std::isfinite(delta.x) || !std::isfinite(delta.y)) return;
    auto target = wheeled_.lock();
    // The view already being dragged is kept while it is still in a window and has room; otherwise
    // the views under the point are searched from the innermost outward.
    if (!target || !target->window() || !canMove(*target, delta)) {
        std::shared_ptr<ui::ScrollView> found;
        for (auto view = window.hitTest(point); view; view = view->superview()) {
            // A page scrolls itself.
            if (auto page = std::dynamic_pointer_cast<ui::WebView>(view)) {
                endWheel();
                // The page gets the step in notches: a delta of 96 points arrives as 2.
                page->sendWheel(page->convertPointFrom(point, nullptr), {delta.x / kNotch, delta.y / kNotch});
                return;
            }
            if (auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(view); scroll && canMove(*scroll, delta)) {
                found = scroll;
                break;
            }
        }
        if (!found) return;
        // A different view ends the old drag first, so only one scroll view is dragged at a time.
        if (found != target) {
            endWheel();
            target = found;
            wheeled_ = found;
            target->beginDrag();
        }
    }
    const ui::Point lo = target->minContentOffset(), hi = target->maxContentOffset();
    const ui::Point offset = target->contentOffset();
    // Clamped so the wheel never takes the content past its ends.
    target->dragTo({std::clamp(offset.x + delta.x, lo.x, hi.x), std::clamp(offset.y + delta.y, lo.y, hi.y)});
    if (wheelRest_) wheelRest_->invalidate();
    // Restarted on every step, so the drag ends 0.15 s after the last one.
    wheelRest_ = fnd::Timer::scheduled(kWheelRest, false, [this](fnd::Timer&) { endWheel(); });
}

void PointerInput::endWheel() {
    if (wheelRest_) wheelRest_->invalidate();
    wheelRest_.reset();
    auto target = wheeled_.lock();
    wheeled_.reset();
    // Nothing is ended when the view is gone or has already stopped dragging.
    if (target && target->isDragging()) target->endDrag();
}

}  // namespace display
