/*
 * Draws a view tree into pixels with Cairo and reports which tiles changed since the last frame.
 * Two ARGB32 image surfaces alternate: each frame is drawn into the back one, compared tile by
 * tile with the front one, and then the two swap. setScale sizes both surfaces in pixels and makes
 * the next frame whole. Later frames may redraw only given rectangles, after bringing the back
 * picture up to date with the tiles that changed last time.
 */
#include "platform/display/FrameRenderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "platform/ui/Color.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Painter.h"
#include "platform/ui/PixelSurface.h"
#include "platform/ui/Render.h"
#include "platform/ui/View.h"

namespace display {

namespace {

constexpr int kMostPixels = 16384;   // per side
// The phone keyboard's light grey and the hairline along its top.
constexpr unsigned kKeyboardColour = 0xD1D5DB;
constexpr unsigned kKeyboardLine = 0xB4B8BF;

// Rounds up and keeps a side within 1 to kMostPixels, with a non-finite product giving 1: 375
// points at scale 1.25 give 468.75, hence 469.
int pixels(double points, double scale) {
    const double value = std::ceil(points * scale);
    return std::isfinite(value) ? static_cast<int>(std::clamp(value, 1.0, double(kMostPixels))) : 1;
}

// Compares one tile of two pictures of the same stride row by row, 4 bytes a pixel, stopping at
// the first row that differs.
bool tileDiffers(const unsigned char* a, const unsigned char* b, int stride, int x, int y, int w, int h) {
    const std::size_t offset = static_cast<std::size_t>(x) * 4;
    const std::size_t bytes = static_cast<std::size_t>(w) * 4;
    for (int row = y; row < y + h; ++row) {
        const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(stride) + offset;
        if (std::memcmp(a + at, b + at, bytes) != 0) return true;
    }
    return false;
}

}  // namespace

FrameRenderer::FrameRenderer(ui::Size size, double scale) : size_(size) { setScale(scale); }

FrameRenderer::~FrameRenderer() { dropSurfaces(); }

// Every call makes the next frame whole, with all its tiles reported; the surfaces are remade only
// when the pixel size changes.
void FrameRenderer::setScale(double scale) {
    const int width = pixels(size_.width, scale), height = pixels(size_.height, scale);
    scale_ = scale;
    first_ = true;
    if (front_ && width == width_ && height == height_) return;
    dropSurfaces();
    width_ = width;
    height_ = height;
    makeSurfaces();
}

void FrameRenderer::makeSurfaces() {
    // In huge pages from a screenful up: the first frame fills its picture with a fault or
    // two. Cairo's own (in error when it cannot be made either) otherwise.
    for (cairo_surface_t** surface : {&front_, &back_}) {
        *surface = ui::newClearSurface(width_, height_);
        if (*surface == nullptr) *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    }
}

// Nulling the pointers keeps setScale's front_ test and the destructor off freed surfaces.
void FrameRenderer::dropSurfaces() {
    for (cairo_surface_t** surface : {&front_, &back_}) {
        if (*surface) cairo_surface_destroy(*surface);
        *surface = nullptr;
    }
}

// Maps parts from the root's bounds coordinates to pixels, one pixel wider on each side, clamped
// to the picture; empty or non-finite parts drop out. At scale 2, with the root at the origin, x
// from 10 to 20 points gives 20 to 40, so left 19 and width 22.
std::vector<PixelRect> FrameRenderer::pixelsOf(const ui::View& root, const std::vector<ui::Rect>& parts) const {
    // The root is drawn at its frame's origin, its bounds' origin at the picture's.
    const ui::Rect frame = root.frame(), bounds = root.bounds();
    std::vector<PixelRect> pixels;
    for (const ui::Rect& part : parts) {
        const double x0 = (part.minX() - bounds.x() + frame.x()) * scale_, x1 = (part.maxX() - bounds.x() + frame.x()) * scale_;
        const double y0 = (part.minY() - bounds.y() + frame.y()) * scale_, y1 = (part.maxY() - bounds.y() + frame.y()) * scale_;
        if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) continue;
        const int left = static_cast<int>(std::clamp(std::floor(x0) - 1, 0.0, double(width_)));
        const int right = static_cast<int>(std::clamp(std::ceil(x1) + 1, 0.0, double(width_)));
        const int top = static_cast<int>(std::clamp(std::floor(y0) - 1, 0.0, double(height_)));
        const int bottom = static_cast<int>(std::clamp(std::ceil(y1) + 1, 0.0, double(height_)));
        if (right > left && bottom > top) pixels.push_back(PixelRect{left, top, right - left, bottom - top});
    }
    return pixels;
}

std::vector<PixelRect> FrameRenderer::draw(ui::View& root, const std::vector<ui::Rect>* parts) {
    std::vector<PixelRect> changed;
    if (cairo_surface_status(back_) != CAIRO_STATUS_SUCCESS || cairo_surface_status(front_) != CAIRO_STATUS_SUCCESS)
        return changed;
    // Layout runs only for a new root or when View's count of layout requests has moved.
    if (const std::uint64_t asked = ui::View::layoutRequests(); &root != laidOut_ || asked != laidOutAt_) {
        // Requests made while it lays out are counted after: the next frame looks again.
        laidOut_ = &root;
        laidOutAt_ = asked;
        root.layoutIfNeeded();
    }
    // pixelsOf ignores the root's transform, so a transformed root is drawn whole.
    const bool inPart = parts && !first_ && root.transform().isIdentity();
    const std::vector<PixelRect> redrawn = inPart ? pixelsOf(root, *parts) : std::vector<PixelRect>{};
    // Returning before the swap leaves front, back and lastChanged_ as they were.
    if (inPart && redrawn.empty()) return changed;   // nothing of it shows
    const int stride = cairo_image_surface_get_stride(back_);
    // Back holds the frame before last and differs from front only in the tiles lastChanged_
    // lists, so copying just those tiles makes the two equal.
    if (inPart) {
        // The back picture becomes the front one, then only the parts are drawn over it.
        cairo_surface_flush(front_);
        const auto* from = cairo_image_surface_get_data(front_);
        auto* to = cairo_image_surface_get_data(back_);
        for (const PixelRect& tile : lastChanged_)
            for (int row = tile.y; row < tile.y + tile.height; ++row) {
                const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(stride) +
                                       static_cast<std::size_t>(tile.x) * 4;
                std::memcpy(to + at, from + at, static_cast<std::size_t>(tile.width) * 4);
            }
        cairo_surface_mark_dirty(back_);
    }
    cairo_t* cr = cairo_create(back_);
    if (inPart) {
        for (const PixelRect& part : redrawn) cairo_rectangle(cr, part.x, part.y, part.width, part.height);
        cairo_clip(cr);
    }
    // Black under the clip clears what is redrawn, so areas no view covers show black.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_scale(cr, scale_, scale_);
    {
        ui::Painter painter(cr);
        ui::renderView(painter, root);
        // The keyboard is painted over the tree as a flat rectangle with a half-point line along
        // its top.
        if (const auto shown = ui::Keyboard::presentationFrame()) {
            const ui::Rect keys = *shown;
            painter.fillRect(keys, ui::Color::hex(kKeyboardColour));
            painter.fillRect(ui::Rect::make(keys.x(), keys.y(), keys.width(), 0.5), ui::Color::hex(kKeyboardLine));
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(back_);

    const auto* now = cairo_image_surface_get_data(back_);
    const auto* before = cairo_image_surface_get_data(front_);
    // Drawn in part, only the tiles the parts touch can differ.
    const auto touched = [&](int x, int y) {
        if (!inPart) return true;
        return std::any_of(redrawn.begin(), redrawn.end(), [&](const PixelRect& r) {
            return x < r.x + r.width && r.x < x + kTile && y < r.y + r.height && r.y < y + kTile;
        });
    };
    // Adjacent differing tiles in a tile row merge into one rectangle; x steps one tile past the
    // edge so that a run reaching it closes, its width cut at width_.
    for (int y = 0; y < height_; y += kTile) {
        const int h = std::min(kTile, height_ - y);
        int runStart = -1;
        for (int x = 0;; x += kTile) {
            // Drawn in part, tiles that no redrawn rectangle touches count as unchanged without
            // being read.
            const bool differs = x < width_ && (first_ || (touched(x, y) && tileDiffers(now, before, stride, x, y,
                                                                                         std::min(kTile, width_ - x), h)));
            if (differs && runStart < 0) runStart = x;
            if (!differs && runStart >= 0) {
                changed.push_back(PixelRect{runStart, y, std::min(x, width_) - runStart, h});
                runStart = -1;
            }
            if (x >= width_) break;
        }
    }
    first_ = false;
    // The old front, now the back picture, is brought up to date at the next partial draw.
    std::swap(front_, back_);
    lastChanged_ = changed;
    return changed;
}

}  // namespace display
