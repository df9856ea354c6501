#include "platform/ui/Render.h"

#include "platform/foundation/AppPaths.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ui {
namespace {

constexpr int kMaxPixels = 16384;  // per side

// Everything of a view but its placement: layer, background, clip, content, subviews, border.
void drawContent(Painter& p, const View& view) {
    const Rect bounds = view.bounds();
    const Rect local = Rect::make(0, 0, bounds.width(), bounds.height());
    const double radius = view.cornerRadius();
    const bool layered = view.alpha() < 1;
    if (layered) p.beginLayer();
    p.save();
    if (radius > 0)
        p.fillRoundedRect(local, radius, view.backgroundColor());
    else
        p.fillRect(local, view.backgroundColor());
    if (view.clipsToBounds()) p.clipRoundedRect(local, radius);
    p.translate(-bounds.x(), -bounds.y());
    view.draw(p, bounds);
    for (const auto& sub : view.subviews())
        if (sub) renderView(p, *sub);
    p.restore();
    if (view.borderWidth() > 0) {
        const double w = view.borderWidth();
        p.strokeRoundedRect(Rect::make(w / 2, w / 2, local.width() - w, local.height() - w), std::max(0.0, radius - w / 2),
                            view.borderColor(), w);
    }
    if (layered) p.endLayer(view.alpha());
}

bool visible(const View& view) { return !view.isHidden() && view.alpha() > 0; }

// Screenshots favour speed: a fast zlib level (pictures stay ordinary PNGs).
constexpr int kZlibLevel = 2;

// PNG of an ARGB32 surface, written with libpng: RGB rows when every pixel is
// opaque (the window's usual case), else RGBA with the premultiplication undone as
// Cairo's own writer does; the "up" filter and a fast zlib level.
void appendPng(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<fnd::Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void flushPng(png_structp) {}

bool isOpaque(const unsigned char* data, int width, int height, int stride) {
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < width; ++x)
            if ((row[x] >> 24) != 0xFF) return false;
    }
    return true;
}

fnd::Bytes encodePng(const unsigned char* data, int width, int height, int stride) {
    const bool opaque = isOpaque(data, width, height, stride);
    const int channels = opaque ? 3 : 4;
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * channels);
    fnd::Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendPng, flushPng);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, kZlibLevel);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const auto* pixels = reinterpret_cast<const uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        unsigned char* o = row.data();
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[x];
            const unsigned a = p >> 24;
            unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (!opaque && a != 0xFF) {
                if (a == 0) {
                    r = g = b = 0;
                } else {
                    r = (r * 255 + a / 2) / a;
                    g = (g * 255 + a / 2) / a;
                    b = (b * 255 + a / 2) / a;
                }
            }
            *o++ = static_cast<unsigned char>(r);
            *o++ = static_cast<unsigned char>(g);
            *o++ = static_cast<unsigned char>(b);
            if (!opaque) *o++ = static_cast<unsigned char>(a);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

void renderView(Painter& p, const View& view) {
    if (!visible(view)) return;
    const Rect frame = view.frame();
    const Rect bounds = view.bounds();
    p.save();
    // Place the view: its centre in the superview, then its transform about it.
    p.translate(frame.midX(), frame.midY());
    p.concat(view.transform());
    p.translate(-bounds.width() / 2, -bounds.height() / 2);
    drawContent(p, view);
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
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    fnd::Bytes png;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        {
            Painter painter(cr);
            // The root is drawn at the picture's origin, unrotated.
            if (visible(view)) drawContent(painter, view);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        png = encodePng(cairo_image_surface_get_data(surface), pw, ph, cairo_image_surface_get_stride(surface));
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
