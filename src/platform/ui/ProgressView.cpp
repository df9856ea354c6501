/*
 * Holds a progress value kept within 0 to 1 and paints the track with the done part over it;
 * reaching 1 fades the bar out once, and the next value below 1 brings it back from zero.
 */
#include "platform/ui/ProgressView.h"

#include "platform/ui/Painter.h"

#include <algorithm>
#include <cmath>

namespace ui {

std::shared_ptr<ProgressView> ProgressView::create(Rect frame) { return View::make<ProgressView>(frame); }

void ProgressView::setProgress(double progress, bool) {
    // 1.4 becomes 1 and -0.2 becomes 0.
    const double value = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
    if (value >= 1) {
        progress_ = 1;
        // Further values of 1 neither restart the fade nor change anything.
        if (finished_) return;
        finished_ = true;
        // Full, then faded out.
        animate(kFadeDuration, kFadeDelay, [this]() { setAlpha(0); });
        return;
    }
    // A value below 1 after finishing starts a new load: the bar is shown again.
    if (finished_) {
        // The next load: shown again, from zero.
        finished_ = false;
        progress_ = 0;
        setAlpha(1);
    }
    progress_ = value;
}

Rect ProgressView::progressRect() const {
    const Rect b = bounds();
    return Rect::make(b.x(), b.y(), b.width() * progress_, b.height());
}

Size ProgressView::sizeThatFits(Size size) const {
    // A finite positive width is kept, any other falls back to the current width; the height is
    // always kHeight.
    return Size{std::isfinite(size.width) && size.width > 0 ? size.width : bounds().width(), kHeight};
}

void ProgressView::draw(Painter& painter, const Rect& bounds) const {
    painter.fillRect(bounds, trackTint_);
    const Rect done = progressRect();
    // A zero-width done part is not painted.
    if (done.width() > 0) painter.fillRect(done, progressTint_);
}

}  // namespace ui
