#include "platform/ui/ProgressView.h"

#include "platform/ui/Painter.h"

#include <algorithm>
#include <cmath>

namespace ui {

std::shared_ptr<ProgressView> ProgressView::create(Rect frame) { return View::make<ProgressView>(frame); }

void ProgressView::setProgress(double progress, bool) {
    progress_ = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
}

Rect ProgressView::progressRect() const {
    const Rect b = bounds();
    return Rect::make(b.x(), b.y(), b.width() * progress_, b.height());
}

Size ProgressView::sizeThatFits(Size size) const {
    return Size{std::isfinite(size.width) && size.width > 0 ? size.width : bounds().width(), kHeight};
}

void ProgressView::draw(Painter& painter, const Rect& bounds) const {
    painter.fillRect(bounds, trackTint_);
    const Rect done = progressRect();
    if (done.width() > 0) painter.fillRect(done, progressTint_);
}

}  // namespace ui
