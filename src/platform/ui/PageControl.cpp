/*
 * Keeps a page count and a current page that is always within range, lays the dots in a row
 * centred in the bounds, and draws each dot as its image or as a filled circle. showsIndicators
 * gates both drawing and hit testing. A tap steps the page toward the tapped half and sends
 * ValueChanged only when the page actually changes.
 */
#include "platform/ui/PageControl.h"

#include "platform/ui/Image.h"
#include "platform/ui/Painter.h"

#include <algorithm>

namespace ui {

std::shared_ptr<PageControl> PageControl::create(Rect frame) { return View::make<PageControl>(frame); }

void PageControl::setNumberOfPages(int pages) {
    numberOfPages_ = std::max(0, pages);
    // The current page is clamped again. For example, page 4 becomes 2 when the count is set to 3,
    // and 0 when it is set to 0.
    setCurrentPage(currentPage_);
}

void PageControl::setCurrentPage(int page) {
    // The upper bound never drops below 0, so zero pages gives page 0.
    currentPage_ = std::clamp(page, 0, std::max(0, numberOfPages_ - 1));
}

bool PageControl::showsIndicators() const {
    if (numberOfPages_ <= 0) return false;
    return !(hidesForSinglePage_ && numberOfPages_ == 1);
}

Size PageControl::sizeForNumberOfPages(int pages) {
    const int n = std::max(0, pages);
    // Five pages, for example, give 5 × 7 + 4 × 9 = 71 points.
    const double width = n == 0 ? 0 : n * kDotDiameter + (n - 1) * kDotSpacing;
    return Size{width, kHeight};
}

Rect PageControl::indicatorRect(int page) const {
    const Rect b = bounds();
    const double row = sizeForNumberOfPages(numberOfPages_).width;
    // For a width of 200 and a row of 71, dot 0 sits at x = 64.5 and dot 2 at 96.5; a row wider
    // than the bounds spills past both sides.
    const double x = b.x() + (b.width() - row) / 2 + page * (kDotDiameter + kDotSpacing);
    return Rect::make(x, b.midY() - kDotDiameter / 2, kDotDiameter, kDotDiameter);
}

Size PageControl::sizeThatFits(Size) const { return sizeForNumberOfPages(numberOfPages_); }

std::shared_ptr<View> PageControl::hitTest(Point point) {
    // Hidden dots take no touches, so they reach the views beneath.
    if (!showsIndicators()) return nullptr;
    return Control::hitTest(point);
}

void PageControl::draw(Painter& painter, const Rect&) const {
    if (!showsIndicators()) return;
    for (int page = 0; page < numberOfPages_; ++page) {
        const bool current = page == currentPage_;
        const Rect dot = indicatorRect(page);
        const auto& image = current ? currentDotImage_ : dotImage_;
        if (image) {
            const Size s = image->size();
            const Rect place = Rect::make(dot.midX() - s.width / 2, dot.midY() - s.height / 2, s.width, s.height);
            painter.drawImage(*image, place);
        } else {
            painter.fillCircle(dot.center(), kDotDiameter / 2, current ? currentDotColor_ : dotColor_);
        }
    }
}

void PageControl::touchesEnded(const Touch& touch) {
    const Point p = touch.locationIn(*this);
    const bool tapped = isTracking() && isEnabled() && pointInside(p);
    // Holds a reference until the method returns, so the control outlives whatever its actions do.
    auto keep = shared_from_this();
    if (tapped && numberOfPages_ > 1) {
        const int before = currentPage_;
        // For a width of 200, a tap at x = 60 goes back a page; on the first page the clamp keeps
        // 0 and no action is sent.
        setCurrentPage(p.x < bounds().midX() ? currentPage_ - 1 : currentPage_ + 1);
        if (currentPage_ != before) sendActions(ControlEventValueChanged);
    }
    Control::touchesEnded(touch);
}

}  // namespace ui
