#include "platform/ui/Switch.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Painter.h"

namespace ui {

namespace {

constexpr double kThumbInset = 2;

// The white knob, with a faint ring standing in for its shadow.
class SwitchKnob : public View {
public:
    using View::View;
    Color tint = Color::white();

    void draw(Painter& painter, const Rect& bounds) const override {
        painter.fillCircle(bounds.center(), bounds.width() / 2 + 0.5, Color::white(0, 0.15));
        painter.fillCircle(bounds.center(), bounds.width() / 2, tint);
    }
};

}  // namespace

std::shared_ptr<Switch> Switch::create(Rect frame) { return View::make<Switch>(frame); }

void Switch::setup() {
    Control::setup();
    // The parts are drawn views, so that a slide is shown as it runs; touches go to the switch.
    fill_ = View::create(Rect{{0, 0}, kSize});
    fill_->setCornerRadius(kSize.height / 2);
    fill_->setBackgroundColor(onTint_);
    fill_->setUserInteractionEnabled(false);
    addSubview(fill_);
    auto knob = View::make<SwitchKnob>(Rect{});
    knob->tint = thumbTint_;
    knob->setUserInteractionEnabled(false);
    knob_ = knob;
    addSubview(knob_);
    placeParts();
}

void Switch::setOn(bool on, bool animated) {
    if (on == on_) return;
    on_ = on;
    if (!animated) {
        placeParts();
        return;
    }
    // From where the knob is shown: a change back mid-way turns it round there.
    Animation::animate(kAnimationDuration, 0, AnimationOptions{AnimationCurveEaseInOut, true},
                       [this] { placeParts(); });
}

void Switch::placeParts() {
    if (fill_) fill_->setAlpha(on_ ? 1 : 0);
    if (knob_) knob_->setFrame(thumbRect());
}

void Switch::setOnTintColor(const Color& color) {
    onTint_ = color;
    if (fill_) fill_->setBackgroundColor(color);
}

void Switch::setThumbTintColor(const Color& color) {
    thumbTint_ = color;
    if (auto knob = std::static_pointer_cast<SwitchKnob>(knob_)) knob->tint = color;
}

void Switch::setFrame(const Rect& frame) { Control::setFrame(Rect{frame.origin, kSize}); }

Rect Switch::thumbRect() const {
    const Rect b = bounds();
    const double d = b.height() - 2 * kThumbInset;
    const double x = on_ ? b.maxX() - kThumbInset - d : b.x() + kThumbInset;
    return Rect::make(x, b.y() + kThumbInset, d, d);
}

Rect Switch::shownThumbRect() const { return knob_ ? knob_->presentation().frame() : thumbRect(); }

void Switch::draw(Painter& painter, const Rect& bounds) const {
    // The off track, under the on tint's fill while that fades (a whole fill hides it).
    if (fill_ && fill_->presentation().alpha >= 1) return;
    const double radius = bounds.height() / 2;
    painter.fillRoundedRect(bounds, radius, Color::white());
    painter.strokeRoundedRect(bounds.insetBy(0.75, 0.75), radius - 0.75, tint_, 1.5);
}

void Switch::touchesEnded(const Touch& touch) {
    const bool tapped = isTracking() && isEnabled() && pointInside(touch.locationIn(*this));
    auto keep = shared_from_this();
    if (tapped) {
        setOn(!on_, true);
        sendActions(ControlEventValueChanged);
    }
    Control::touchesEnded(touch);
}

}  // namespace ui
