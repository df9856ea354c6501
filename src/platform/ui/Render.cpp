#include "platform/ui/Render.h"

#include "platform/device/PictureCodec.h"
#include "platform/foundation/AppPaths.h"
#include "platform/ui/Painter.h"
#include "platform/ui/PixelSurface.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace ui {
namespace {

constexpr int kMaxPixels = 16384;  // per side

// A clear ARGB32 picture of `width` x `height` pixels. A screenful is mapped afresh in
// huge pages (two faults for the phone's 750 x 1334), so none is kept between
// screenshots: a kept one held 4 MB through the whole run for a saving of a few
// system calls a picture.
cairo_surface_t* newFrame(int width, int height) {
    if (cairo_surface_t* fresh = newClearSurface(width, height)) return fresh;
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);  // in error: no picture
}

// How far past its bounds a view's own drawing is looked for before it is left out for
// lying outside the clip: what is drawn on its edges (a knob's shadow, a glyph's overhang).
constexpr double kOwnDrawingMargin = 8;

// Everything of a view but its placement: layer, background, clip, content, subviews,
// border; drawn as `shown` (the view's presentation). What lies wholly outside the clip
// (a part of the window a frame does not draw again, a page scrolled out of sight) is
// left out: a view that clips to its bounds with all it holds, any other its own drawing.
void drawContent(Painter& p, const View& view, const View::Presentation& shown) {
    const Rect bounds = shown.bounds();
    const Rect local = Rect::make(0, 0, bounds.width(), bounds.height());
    if (view.clipsToBounds() && p.clippedAway(local)) return;
    const bool ownShows = !p.clippedAway(Rect::make(-kOwnDrawingMargin, -kOwnDrawingMargin,
                                                    local.width() + 2 * kOwnDrawingMargin,
                                                    local.height() + 2 * kOwnDrawingMargin));
    const double radius = view.cornerRadius();
    const bool layered = shown.alpha < 1;
    if (layered) p.beginLayer();
    p.save();
    if (ownShows && radius > 0)
        p.fillRoundedRect(local, radius, shown.backgroundColor);
    else if (ownShows)
        p.fillRect(local, shown.backgroundColor);
    if (view.clipsToBounds()) p.clipRoundedRect(local, radius);
    p.translateOnPixels(-bounds.x(), -bounds.y());
    if (ownShows) view.draw(p, bounds);
    for (const auto& sub : view.subviews())
        if (sub) renderView(p, *sub);
    p.restore();
    if (ownShows && view.borderWidth() > 0) {
        const double w = view.borderWidth();
        p.strokeRoundedRect(Rect::make(w / 2, w / 2, local.width() - w, local.height() - w), std::max(0.0, radius - w / 2),
                            view.borderColor(), w);
    }
    if (layered) p.endLayer(shown.alpha);
}

bool visible(const View& view, const View::Presentation& shown) { return !view.isHidden() && shown.alpha > 0; }

}  // namespace

void renderView(Painter& p, const View& view) {
    if (view.isHidden()) return;
    const View::Presentation shown = view.presentation();
    if (!visible(view, shown)) return;
    const Rect frame = shown.frame();
    p.save();
    // Place the view: its centre in the superview, then its transform about it.
    p.translate(frame.midX(), frame.midY());
    p.concat(shown.transform);
    p.translate(-frame.width() / 2, -frame.height() / 2);
    drawContent(p, view, shown);
    p.restore();
}

fnd::Bytes render(View& view, double scale) {
    if (!(scale > 0) || !std::isfinite(scale)) scale = Screen::main().scale();
    view.layoutIfNeeded();
    const Size size = view.bounds().size;
    if (!(size.width > 0) || !(size.height > 0) || !std::isfinite(size.width) || !std::isfinite(size.height))
        return {};
    const int pw = static_cast<int>(std::ceil(std::min<double>(size.width * scale, kMaxPixels)));
    const int ph = static_cast<int>(std::ceil(std::min<double>(size.height * scale, kMaxPixels)));
    cairo_surface_t* surface = newFrame(pw, ph);
    fnd::Bytes png;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        {
            Painter painter(cr);
            // The root is drawn at the picture's origin, unrotated.
            if (const View::Presentation shown = view.presentation(); visible(view, shown))
                drawContent(painter, view, shown);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        png = device::encodePng(cairo_image_surface_get_data(surface), pw, ph, cairo_image_surface_get_stride(surface));
    }
    cairo_surface_destroy(surface);
    return png;
}

bool renderToFile(View& view, const std::string& path, double scale) {
    const fnd::Bytes png = render(view, scale);
    if (png.empty()) return false;
    return fnd::AppPaths::writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

}  // namespace ui
