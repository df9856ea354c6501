/*
 * Keeps a crop rectangle inside a picture area, reshapes it from touches and pinches, and draws it
 * over a dimmed surround. create sets the mode, the area and the starting frame. setup attaches a
 * pinch recognizer whose handler holds the view weakly and does nothing once it is gone.
 * touchesBegan picks which edges a drag moves and saves the finger and frame at that moment, so
 * touchesMoved measures every move from the start rather than adding step by step. Square moves
 * and pinches go through setCrop, which clamps size and position; Free edge drags clamp each edge
 * themselves.
 */
#include "platform/ui/CropFrameView.h"

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Painter.h"

#include <algorithm>
#include <cmath>

namespace ui {

std::shared_ptr<CropFrameView> CropFrameView::create(Mode mode, Rect frame, Rect pictureArea) {
    auto view = View::make<CropFrameView>(frame);
    view->mode_ = mode;
    view->area_ = pictureArea;
    if (mode == Mode::Square) {
        // Largest centred square: an area of 300×200 at the origin gives side 200 and a crop at
        // (50, 0).
        const double side = std::min(pictureArea.width(), pictureArea.height());
        view->crop_ = Rect::make(pictureArea.midX() - side / 2, pictureArea.midY() - side / 2, side, side);
    } else {
        view->crop_ = pictureArea;
    }
    return view;
}

void CropFrameView::setup() {
    setBackgroundColor(Color::clear());
    auto pinch = PinchGestureRecognizer::create([weak = std::weak_ptr<View>(weak_from_this())](GestureRecognizer& r) {
        if (auto self = std::static_pointer_cast<CropFrameView>(weak.lock()))
            self->pinched(static_cast<PinchGestureRecognizer&>(r));
    });
    addGestureRecognizer(pinch);
}

Rect CropFrameView::cropPixels(int pixelWidth, int pixelHeight) const {
    // The negated tests also catch NaN, so an empty or invalid area yields an empty rect instead
    // of a division by zero.
    if (!(area_.width() > 0) || !(area_.height() > 0)) return {};
    // Points-to-pixels scale per axis: a 200-point area showing 1000 pixels gives sx 5, so a crop
    // 40 points from the area's left starts at pixel 200.
    const double sx = pixelWidth / area_.width(), sy = pixelHeight / area_.height();
    return Rect::make((crop_.x() - area_.x()) * sx, (crop_.y() - area_.y()) * sy, crop_.width() * sx,
                      crop_.height() * sy);
}

void CropFrameView::setCrop(Rect c) {
    // Least size (or the whole area when that is smaller), then inside the area.
    const double leastW = std::min(kLeastSide, area_.width()), leastH = std::min(kLeastSide, area_.height());
    // Example: area 300×200 and a request of 20×500 give w 60 and h 200; Square then makes both
    // 60.
    double w = std::clamp(c.width(), leastW, area_.width());
    double h = std::clamp(c.height(), leastH, area_.height());
    if (mode_ == Mode::Square) w = h = std::min(w, h);
    // w never exceeds the area width, so maxX − w is never below the area's left and the clamp
    // bounds stay ordered.
    const double x = std::clamp(c.x(), area_.x(), area_.maxX() - w);
    const double y = std::clamp(c.y(), area_.y(), area_.maxY() - h);
    crop_ = Rect::make(x, y, w, h);
}

void CropFrameView::touchesBegan(const Touch& touch) {
    const Point p = touch.locationIn(*this);
    dragging_ = false;
    std::fill(std::begin(edges_), std::end(edges_), false);
    if (mode_ == Mode::Square) {
        if (!crop_.contains(p)) return;
        std::fill(std::begin(edges_), std::end(edges_), true);
    } else {
        const bool nearX = p.x > crop_.minX() - kHandleReach && p.x < crop_.maxX() + kHandleReach;
        const bool nearY = p.y > crop_.minY() - kHandleReach && p.y < crop_.maxY() + kHandleReach;
        // Near a corner two edges are set, so the corner follows the finger.
        edges_[0] = nearY && std::abs(p.x - crop_.minX()) < kHandleReach;
        edges_[1] = nearX && std::abs(p.y - crop_.minY()) < kHandleReach;
        // When the frame is narrow enough that a touch reaches both sides, the left or top edge
        // wins.
        edges_[2] = nearY && std::abs(p.x - crop_.maxX()) < kHandleReach && !edges_[0];
        edges_[3] = nearX && std::abs(p.y - crop_.maxY()) < kHandleReach && !edges_[1];
        if (!(edges_[0] || edges_[1] || edges_[2] || edges_[3])) return;
    }
    dragging_ = true;
    dragStart_ = p;
    cropAtStart_ = crop_;
}

void CropFrameView::touchesMoved(const Touch& touch) {
    if (!dragging_) return;
    const Point p = touch.locationIn(*this);
    // Offsets from the drag start, applied to the saved frame.
    const double dx = p.x - dragStart_.x, dy = p.y - dragStart_.y;
    const Rect c = cropAtStart_;
    if (mode_ == Mode::Square) {
        setCrop(c.offsetBy(dx, dy));
        return;
    }
    // Each dragged edge follows the finger, held by the least size and the area.
    double left = c.minX(), top = c.minY(), right = c.maxX(), bottom = c.maxY();
    const double leastW = std::min(kLeastSide, area_.width()), leastH = std::min(kLeastSide, area_.height());
    // Left is clamped against the original right. Example: left 50, right 200, dx 170 gives
    // min(220, 140) = 140.
    if (edges_[0]) left = std::clamp(left + dx, area_.minX(), right - leastW);
    // Right is computed after left, so its lower bound uses the updated left.
    if (edges_[2]) right = std::clamp(right + dx, left + leastW, area_.maxX());
    if (edges_[1]) top = std::clamp(top + dy, area_.minY(), bottom - leastH);
    if (edges_[3]) bottom = std::clamp(bottom + dy, top + leastH, area_.maxY());
    crop_ = Rect::make(left, top, right - left, bottom - top);
}

void CropFrameView::touchesEnded(const Touch& touch) {
    // The lifting position counts as a last move before the drag ends.
    touchesMoved(touch);
    dragging_ = false;
}

// A cancelled drag keeps the frame where the last move left it.
void CropFrameView::touchesCancelled(const Touch&) { dragging_ = false; }

void CropFrameView::pinched(PinchGestureRecognizer& pinch) {
    if (mode_ != Mode::Square) return;
    if (pinch.state() == GestureState::Began) sideAtPinch_ = crop_.width();
    // Before any Began the saved side is 0, so stray pinch updates are ignored.
    if (!(sideAtPinch_ > 0) || !std::isfinite(pinch.scale())) return;
    const double side = sideAtPinch_ * pinch.scale();
    // Scales about the current centre; setCrop may then shift the square to keep it inside.
    setCrop(Rect::make(crop_.midX() - side / 2, crop_.midY() - side / 2, side, side));
}

void CropFrameView::draw(Painter& painter, const Rect&) const {
    const Color dim = Color::black().withAlpha(0.5);
    // The area outside the frame, in four bands.
    painter.fillRect(Rect::make(area_.x(), area_.y(), area_.width(), crop_.y() - area_.y()), dim);
    painter.fillRect(Rect::make(area_.x(), crop_.maxY(), area_.width(), area_.maxY() - crop_.maxY()), dim);
    painter.fillRect(Rect::make(area_.x(), crop_.y(), crop_.x() - area_.x(), crop_.height()), dim);
    painter.fillRect(Rect::make(crop_.maxX(), crop_.y(), area_.maxX() - crop_.maxX(), crop_.height()), dim);
    painter.strokeRect(crop_, Color::white(), 1);
    if (mode_ == Mode::Free) {
        // Corner marks show where the frame can be taken.
        const double l = 18, t = 3;
        const Color white = Color::white();
        for (const Point corner : {Point{crop_.minX(), crop_.minY()}, Point{crop_.maxX(), crop_.minY()},
                                   Point{crop_.minX(), crop_.maxY()}, Point{crop_.maxX(), crop_.maxY()}}) {
            // The sign points each mark's two arms from its corner into the frame: right and down
            // at the minimum corner, left and up at the maximum.
            const double sx = corner.x == crop_.minX() ? 1 : -1, sy = corner.y == crop_.minY() ? 1 : -1;
            painter.fillRect(Rect::make(sx > 0 ? corner.x : corner.x - l, sy > 0 ? corner.y : corner.y - t, l, t), white);
            painter.fillRect(Rect::make(sx > 0 ? corner.x : corner.x - t, sy > 0 ? corner.y : corner.y - l, t, l), white);
        }
    }
}

}  // namespace ui
