/*
 * Builds the activity wheel. The style fixes both its colour and its size. startAnimating and
 * stopAnimating only flip a flag and, with hidesWhenStopped, the hidden state. draw paints twelve
 * still spokes whose alpha grows round the circle. Because the defaults are stopped and hiding,
 * setup leaves a new indicator hidden.
 */
#include "platform/ui/ActivityIndicator.h"

#include "platform/ui/Painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui {

namespace {
Color colorForStyle(ActivityIndicatorStyle style) {
    return style == ActivityIndicatorStyle::Gray ? Color::gray() : Color::white();
}
}  // namespace

std::shared_ptr<ActivityIndicator> ActivityIndicator::create(ActivityIndicatorStyle style) {
    return View::make<ActivityIndicator>(style);
}

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style)
    : View(Rect{{0, 0}, sizeForStyle(style)}), style_(style), color_(colorForStyle(style)) {}

void ActivityIndicator::setup() {
    View::setup();
    setUserInteractionEnabled(false);
    // With the defaults (stopped, hidesWhenStopped on), this hides every freshly made indicator
    // until startAnimating.
    if (hidesWhenStopped_ && !animating_) setHidden(true);
}

Size ActivityIndicator::sizeForStyle(ActivityIndicatorStyle style) {
    return style == ActivityIndicatorStyle::WhiteLarge ? Size{37, 37} : Size{20, 20};
}

void ActivityIndicator::setStyle(ActivityIndicatorStyle style) {
    style_ = style;
    color_ = colorForStyle(style);
    // Keeps the centre fixed while the size changes: a centre of (50, 50) switched to WhiteLarge
    // gives a frame at (31.5, 31.5) of 37 by 37.
    const Point c = center();
    const Size s = sizeForStyle(style);
    setFrame(Rect::make(c.x - s.width / 2, c.y - s.height / 2, s.width, s.height));
}

void ActivityIndicator::startAnimating() {
    animating_ = true;
    if (hidesWhenStopped_) setHidden(false);
}

void ActivityIndicator::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicator::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    if (hides && !animating_) setHidden(true);
}

void ActivityIndicator::draw(Painter& painter, const Rect& bounds) const {
    // The wheel takes the shorter side of the bounds. For 20 points the spokes run from radius 4.5
    // out to 10 less half the 1.8-point stroke.
    const double size = std::min(bounds.width(), bounds.height());
    if (size <= 0) return;
    const Point c = bounds.center();
    const double outer = size / 2;
    const double inner = outer * 0.45;
    const double width = std::max(1.0, size * 0.09);
    constexpr int kSpokes = 12;
    for (int i = 0; i < kSpokes; ++i) {
        // The first spoke points up (-pi/2), and each next one turns 30 degrees. Its fade rises
        // from 0.3125 for the first spoke to 1.0 for the twelfth.
        const double angle = -std::numbers::pi / 2 + i * 2 * std::numbers::pi / kSpokes;
        const double fade = 0.25 + 0.75 * (i + 1) / kSpokes;
        const Point a{c.x + inner * std::cos(angle), c.y + inner * std::sin(angle)};
        const Point b{c.x + (outer - width / 2) * std::cos(angle), c.y + (outer - width / 2) * std::sin(angle)};
        painter.drawLine(a, b, color_.withAlpha(color_.a * fade), width);
    }
}

}  // namespace ui
