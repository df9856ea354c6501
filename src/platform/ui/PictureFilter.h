#pragma once
// How pictures are sampled when drawn at a scale: exactly when unscaled, bilinear down
// to a quarter of the size, and below that with Cairo's GOOD filter, which averages
// properly. Kept in one place so a picture drawn ahead at its drawn size comes out as
// the painter would draw it.

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace ui {

inline bool unscaledDrawing(double xScale, double yScale) {
    return std::abs(xScale - 1) < 1e-9 && std::abs(yScale - 1) < 1e-9;
}

inline cairo_filter_t pictureFilter(double xScale, double yScale) {
    if (unscaledDrawing(xScale, yScale)) return CAIRO_FILTER_NEAREST;
    return std::min(xScale, yScale) < 0.25 ? CAIRO_FILTER_GOOD : CAIRO_FILTER_BILINEAR;
}

}  // namespace ui
