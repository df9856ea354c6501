#pragma once
// Where a control's content of a given size stands in its area, by the control's
// content alignment (buttons' titles and images, a text field's line of text).

#include "platform/ui/Control.h"
#include "platform/ui/Geometry.h"

namespace ui {

inline double alignedX(const Rect& area, double width, ContentHorizontalAlignment a) {
    switch (a) {
        case ContentHorizontalAlignment::Left:
        case ContentHorizontalAlignment::Fill: return area.x();
        case ContentHorizontalAlignment::Right: return area.x() + area.width() - width;
        case ContentHorizontalAlignment::Center: break;
    }
    return area.x() + (area.width() - width) / 2;
}

inline double alignedY(const Rect& area, double height, ContentVerticalAlignment a) {
    switch (a) {
        case ContentVerticalAlignment::Top:
        case ContentVerticalAlignment::Fill: return area.y();
        case ContentVerticalAlignment::Bottom: return area.y() + area.height() - height;
        case ContentVerticalAlignment::Center: break;
    }
    return area.y() + (area.height() - height) / 2;
}

}  // namespace ui
