/*
 * A window starts hidden and runs its root controller's appearance calls whenever its own
 * visibility or its root changes. setRootViewController swaps roots and keeps any views put up
 * during the new root's appearance above the new root's view. makeKeyAndVisible registers the
 * window with Application before showing it, and setInSight passes sight changes on to the window
 * watchers.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WindowWatch.h"

namespace ui {

std::shared_ptr<Window> Window::create() { return make<Window>(Screen::main().bounds()); }

std::shared_ptr<Window> Window::create(Rect frame) { return make<Window>(frame); }

Window::Window(Rect frame) : View(frame) {}

void Window::setup() {
    View::setHidden(true);
    setBackgroundColor(Color::clear());
}

void Window::setRootViewController(const std::shared_ptr<ViewController>& vc) {
    if (vc == root_) return;
    // Keeps the window alive while controller callbacks run, since they may drop its last owner.
    auto keep = shared_from_this();
    auto old = root_;
    root_ = vc;
    // Read once, so every begin call gets its matching end call.
    const bool visible = !isHidden();

    // What the old root presented leaves with it.
    if (old)
        for (auto p = old->presentedViewController(); p; p = p->presentedViewController())
            if (p->isViewLoaded() && p->view()->superview().get() == this) p->view()->removeFromSuperview();

    // The view is loaded before the snapshot is taken, so window subviews added during loading
    // count as earlier.
    if (vc) vc->view();
    // Views the new root puts on the window while it appears (an overlay) stay above its view.
    const std::vector<std::shared_ptr<View>> earlier = subviews();
    if (visible) {
        if (old) old->beginAppearanceTransition(false, false);
        if (vc) vc->beginAppearanceTransition(true, false);
    }
    if (vc) {
        auto v = vc->view();
        v->setFrame(bounds());
        v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        // The first view added or brought to the front meanwhile: new, or out of its earlier order.
        std::shared_ptr<View> firstPut;
        std::ptrdiff_t lastPlace = -1;
        for (const auto& view : subviews()) {
            if (view == v) continue;
            const auto place = std::find(earlier.begin(), earlier.end(), view) - earlier.begin();
            // For example, with earlier [A, B] and now [A, B, C], C is new; with now [B, A], A's
            // place 0 is below B's place 1. Either way, the new root's view goes just below that
            // view.
            if (place == std::ssize(earlier) || place < lastPlace) {
                firstPut = view;
                break;
            }
            lastPlace = place;
        }
        if (firstPut)
            insertSubviewBelow(v, firstPut);
        else
            addSubview(v);
    }
    // The old view is removed only after the new one is in place, and only while it is still this
    // window's direct subview.
    if (old && old->isViewLoaded() && old->view()->superview().get() == this) old->view()->removeFromSuperview();
    if (visible) {
        if (old) old->endAppearanceTransition();
        if (vc) vc->endAppearanceTransition();
        layoutIfNeeded();
    }
}

void Window::makeKeyAndVisible() {
    Application::shared().setKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
    setHidden(false);
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

void Window::setHidden(bool hidden) {
    if (hidden == isHidden()) return;
    auto keep = shared_from_this();
    View::setHidden(hidden);
    if (!root_) return;
    root_->beginAppearanceTransition(!hidden, false);
    root_->endAppearanceTransition();
    if (!hidden) layoutIfNeeded();
}

void Window::setInSight(bool inSight) {
    if (inSight == inSight_) return;
    auto keep = shared_from_this();
    inSight_ = inSight;
    windowsMayHaveChanged(*this);
}

}  // namespace ui
