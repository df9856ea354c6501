/*
 * Creates the clear-backed triangle view and draws it by tracing the same three corners twice,
 * once to fill and once to outline.
 */
#include "home/TrangleCustomView.h"

#include "core/UIColorAddition.h"
#include "platform/ui/Painter.h"

namespace kvn {

std::shared_ptr<TrangleCustomView> TrangleCustomView::create(ui::Rect frame) {
    auto view = ui::View::make<TrangleCustomView>(frame);
    view->setBackgroundColor(ui::Color::clear());
    return view;
}

std::array<ui::Point, 3> TrangleCustomView::points() const {
    // Left: right angle at (0, 0), 25 down and 30 across; otherwise the right angle sits at (30,
    // 0).
    if (isLeft_) return {ui::Point{0, 0}, ui::Point{0, 25}, ui::Point{30, 0}};
    return {ui::Point{30, 25}, ui::Point{0, 0}, ui::Point{30, 0}};
}

void TrangleCustomView::draw(ui::Painter& painter, const ui::Rect&) const {
    // A missing or empty colour becomes the default and is kept.
    if (!colorString_ || colorString_->empty()) colorString_ = kDefaultColor;
    const ui::Color color = UIColorAddition::colorWithHex(*colorString_);
    const auto corners = points();
    const auto trace = [&] {
        painter.beginPath();
        painter.moveTo(corners[0]);
        painter.lineTo(corners[1]);
        painter.lineTo(corners[2]);
        painter.closePath();
    };
    trace();
    painter.fillPath(color);
    // Traced again so the outline follows exactly the triangle that was filled.
    trace();
    painter.strokePath(color, 1);
}

}  // namespace kvn
