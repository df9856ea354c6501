#include "platform/ui/Switch.h"

#include "platform/ui/Painter.h"

namespace ui {

namespace {
constexpr double kThumbInset = 2;
}

std::shared_ptr<Switch> Switch::create(Rect frame) { return View::make<Switch>(frame); }

void Switch::setOn(bool on, bool) { on_ = on; }

void Switch::setFrame(const Rect& frame) { Control::setFrame(Rect{frame.origin, kSize}); }

Rect Switch::thumbRect() const {
    const Rect b = bounds();
    const double d = b.height() - 2 * kThumbInset;
    const double x = on_ ? b.maxX() - kThumbInset - d : b.x() + kThumbInset;
    return Rect::make(x, b.y() + kThumbInset, d, d);
}

void Switch::draw(Painter& painter, const Rect& bounds) const {
    const double radius = bounds.height() / 2;
    if (on_) {
        painter.fillRoundedRect(bounds, radius, onTint_);
    } else {
        painter.fillRoundedRect(bounds, radius, Color::white());
        painter.strokeRoundedRect(bounds.insetBy(0.75, 0.75), radius - 0.75, tint_, 1.5);
    }
    const Rect thumb = thumbRect();
    // A faint ring stands in for the knob's shadow.
    painter.fillCircle(thumb.center(), thumb.width() / 2 + 0.5, Color::white(0, 0.15));
    painter.fillCircle(thumb.center(), thumb.width() / 2, thumbTint_);
}

void Switch::touchesEnded(const Touch& touch) {
    const bool tapped = isTracking() && isEnabled() && pointInside(touch.locationIn(*this));
    auto keep = shared_from_this();
    if (tapped) {
        on_ = !on_;
        sendActions(ControlEventValueChanged);
    }
    Control::touchesEnded(touch);
}

}  // namespace ui
