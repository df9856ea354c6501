/*
 * Keeps a list of action targets, each with an id and an event mask, and fires them from touch
 * tracking. touchesBegan starts tracking, highlights the control and sends touch-down.
 * touchesMoved keeps the highlight in step with whether the touch is inside. touchesEnded or
 * touchesCancelled stops tracking and sends one of touch-up-inside, touch-up-outside or cancel. A
 * disabled control is skipped by hit testing and starts no tracking.
 */
#include "platform/ui/Control.h"

#include <algorithm>

namespace ui {

std::shared_ptr<Control> Control::create(Rect frame) { return make<Control>(frame); }

int Control::addTarget(Action action, unsigned events) {
    // A null action or an empty event mask adds nothing and returns 0.
    if (!action || events == 0) return 0;
    const int id = nextTargetId_++;
    targets_.push_back(Target{id, events, std::move(action)});
    return id;
}

void Control::removeTarget(int id) {
    // Removes every target with this id. An unknown id changes nothing.
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [id](const Target& t) { return t.id == id; }),
                   targets_.end());
}

void Control::removeAllTargets() { targets_.clear(); }

bool Control::hasActions(unsigned events) const {
    // True when any target listens for at least one of the given event bits.
    return std::any_of(targets_.begin(), targets_.end(), [events](const Target& t) { return (t.events & events) != 0; });
}

void Control::sendActions(unsigned events) {
    // An action may remove targets or drop the last reference to the control.
    auto keep = shared_from_this();
    // The matching actions are copied before any of them runs, so an action that changes targets_
    // does not invalidate the loop. Targets added during the send are not called.
    std::vector<Action> actions;
    for (const auto& t : targets_)
        if (t.events & events) actions.push_back(t.action);
    for (auto& action : actions) action(*this);
}

void Control::setEnabled(bool enabled) {
    enabled_ = enabled;
    // A disabled control cannot stay highlighted.
    if (!enabled) highlighted_ = false;
}

void Control::setSelected(bool selected) { selected_ = selected; }

void Control::setHighlighted(bool highlighted) { highlighted_ = highlighted; }

unsigned Control::state() const {
    // The flags combine, so a control that is both selected and disabled reports
    // Disabled|Selected.
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

std::shared_ptr<View> Control::hitTest(Point point) {
    if (!enabled_) return nullptr;
    return View::hitTest(point);
}

void Control::touchesBegan(const Touch& touch) {
    if (!enabled_) return;
    auto keep = shared_from_this();
    tracking_ = true;
    touchInside_ = true;
    setHighlighted(true);
    (void)touch;
    sendActions(ControlEventTouchDown);
}

void Control::touchesMoved(const Touch& touch) {
    if (!tracking_) return;
    touchInside_ = pointInside(touch.locationIn(*this));
    if (touchInside_ != highlighted_) setHighlighted(touchInside_);
}

void Control::touchesEnded(const Touch& touch) {
    if (!tracking_) return;
    auto keep = shared_from_this();
    touchInside_ = pointInside(touch.locationIn(*this));
    tracking_ = false;
    setHighlighted(false);
    // A release inside an enabled control gives touch-up-inside. A release outside, or after the
    // control was disabled mid-touch, gives touch-up-outside.
    sendActions(touchInside_ && enabled_ ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
    touchInside_ = false;
}

void Control::touchesCancelled(const Touch&) {
    if (!tracking_) return;
    auto keep = shared_from_this();
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    sendActions(ControlEventTouchCancel);
}

}  // namespace ui
