#include "platform/ui/Painter.h"

#include "platform/ui/Image.h"
#include "platform/ui/PangoText.h"
#include "platform/ui/PictureFilter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ui {

namespace {

// A rounded clip kept aside instead of given to Cairo: Cairo rasterises a curved
// clip again for every drawing inside it, though most drawings lie wholly within
// it (the contents of a rounded cell). Each drawing that might reach past the
// curve gets the clip for itself; the others are drawn without it (every pixel
// they touch is wholly inside, where the clip changes nothing).
struct PendingClip {
    cairo_matrix_t matrix;  // user space when the clip was set
    Rect rect;
    double radius = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // device pixels
    double rx = 0, ry = 0;
    std::size_t realSince = 0;  // 0 while kept aside; else the save depth since which Cairo has it
};

struct DeviceBox {
    double x0, y0, x1, y1;

    // This box cut down to where it meets `other`.
    void narrow(const DeviceBox& other) {
        x0 = std::max(x0, other.x0);
        y0 = std::max(y0, other.y0);
        x1 = std::min(x1, other.x1);
        y1 = std::min(y1, other.y1);
    }
};

}  // namespace

struct Painter::State {
    std::vector<double> alphas{1.0};
    std::vector<PendingClip> clips;
    std::vector<std::size_t> clipMarks;  // clips.size() at each save()
    // The device box of every clip set through the painter, at each save(): Cairo tells
    // its own clip's extents only to whole pixels.
    std::vector<DeviceBox> clipBoxes{DeviceBox{-INFINITY, -INFINITY, INFINITY, INFINITY}};

};

namespace {

bool finite(const Rect& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

void roundedRectPath(cairo_t* cr, const Rect& rect, double radius) {
    const double x = rect.minX(), y = rect.minY(), w = rect.maxX() - rect.minX(), h = rect.maxY() - rect.minY();
    double r = std::isfinite(radius) ? std::max(0.0, radius) : 0.0;
    r = std::min(r, std::min(w, h) / 2);
    if (r <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

DeviceBox deviceBox(cairo_t* cr, double x0, double y0, double x1, double y1) {
    DeviceBox box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (double x : {x0, x1})
        for (double y : {y0, y1}) {
            double dx = x, dy = y;
            cairo_user_to_device(cr, &dx, &dy);
            box.x0 = std::min(box.x0, dx);
            box.y0 = std::min(box.y0, dy);
            box.x1 = std::max(box.x1, dx);
            box.y1 = std::max(box.y1, dy);
        }
    return box;
}

DeviceBox deviceBox(cairo_t* cr, const Rect& r, double grow = 0) {
    return deviceBox(cr, r.minX() - grow, r.minY() - grow, r.maxX() + grow, r.maxY() + grow);
}

// Whether every pixel a drawing within `box` can touch lies wholly inside the
// clip's shape, with a pixel to spare for Cairo's approximation of the curves.
bool holds(const PendingClip& clip, const DeviceBox& box) {
    if (!(std::isfinite(box.x0) && std::isfinite(box.y0) && std::isfinite(box.x1) && std::isfinite(box.y1)))
        return false;
    const double x0 = std::floor(box.x0) - 1, y0 = std::floor(box.y0) - 1;
    const double x1 = std::ceil(box.x1) + 1, y1 = std::ceil(box.y1) + 1;
    if (x0 < clip.x0 || y0 < clip.y0 || x1 > clip.x1 || y1 > clip.y1) return false;
    if (clip.rx <= 0 || clip.ry <= 0) return true;
    const double ax = clip.rx - 1, ay = clip.ry - 1;  // the curve pulled in by a pixel
    for (double px : {x0, x1})
        for (double py : {y0, y1}) {
            const double cx = px < clip.x0 + clip.rx ? clip.x0 + clip.rx : px > clip.x1 - clip.rx ? clip.x1 - clip.rx : px;
            const double cy = py < clip.y0 + clip.ry ? clip.y0 + clip.ry : py > clip.y1 - clip.ry ? clip.y1 - clip.ry : py;
            if (cx == px || cy == py) continue;  // along a straight side
            if (ax <= 0 || ay <= 0) return false;
            const double dx = (px - cx) / ax, dy = (py - cy) / ay;
            if (dx * dx + dy * dy > 1) return false;
        }
    return true;
}

// Gives Cairo the clip (in its own user space), keeping the path being built.
void applyClip(cairo_t* cr, const PendingClip& clip) {
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_matrix_t current;
    cairo_get_matrix(cr, &current);
    cairo_set_matrix(cr, &clip.matrix);
    cairo_new_path(cr);
    roundedRectPath(cr, clip.rect, clip.radius);
    cairo_clip(cr);
    cairo_set_matrix(cr, &current);
    if (path->status == CAIRO_STATUS_SUCCESS) cairo_append_path(cr, path);
    cairo_path_destroy(path);
}

// For one drawing, gives Cairo the clips kept aside that the drawing may reach
// past (all of them when its extent is unknown).
class ClipScope {
public:
    ClipScope(cairo_t* cr, const std::vector<PendingClip>& clips, const DeviceBox* box) : cr_(cr) {
        for (const PendingClip& clip : clips) {
            if (clip.realSince != 0 || (box && holds(clip, *box))) continue;
            if (!saved_) {
                cairo_save(cr_);
                saved_ = true;
            }
            applyClip(cr_, clip);
        }
    }
    ClipScope(cairo_t* cr, const std::vector<PendingClip>& clips, const DeviceBox& box) : ClipScope(cr, clips, &box) {}
    ~ClipScope() {
        if (saved_) cairo_restore(cr_);
    }
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

private:
    cairo_t* cr_;
    bool saved_ = false;
};

// Device pixels per user unit (the larger axis), for choosing a filter.
double scaleOf(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    return std::max(std::hypot(m.xx, m.yx), std::hypot(m.xy, m.yy));
}

// `v` device pixels in 64ths of a pixel, when it falls on one (within rounding error).
bool inSteps(double v, long& steps) {
    constexpr int kSteps = Image::DevicePlacement::kSteps;
    const double scaled = v * kSteps;
    if (!std::isfinite(v) || std::abs(v) > 32767 || std::abs(scaled - std::round(scaled)) > 1e-6 * kSteps) return false;
    steps = std::lround(scaled);
    return true;
}

// Where `rect` lands on the device when the user space is neither turned nor mirrored: its
// top left corner in device pixels, and its size in 64ths of a pixel when it falls on them
// (every rect of whole or half points at a scale in quarter steps does).
bool deviceSpot(cairo_t* cr, const Rect& rect, double& x, double& y, int& width, int& height) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0)) return false;
    x = m.xx * rect.x() + m.x0;
    y = m.yy * rect.y() + m.y0;
    long w = 0, h = 0;
    if (!std::isfinite(x) || !std::isfinite(y) || !inSteps(m.xx * rect.width(), w) || !inSteps(m.yy * rect.height(), h) ||
        w < 1 || h < 1)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// Where `rect` lands on the device's pixel grid, when it has neither rotation nor mirroring
// and its edges fall on whole device pixels, or at a scale of a fraction of pixels a point
// on 64ths of a pixel: a picture drawn ahead there is then drawn pixel for pixel, from the
// device pixel (left, top). At a whole scale a rect off whole pixels is one on its way
// (scrolled, animated), not drawn ahead there.
bool devicePlacement(cairo_t* cr, const Rect& rect, Image::DevicePlacement& placement, int& left, int& top) {
    constexpr int steps = Image::DevicePlacement::kSteps;
    double x = 0, y = 0;
    long xSteps = 0, ySteps = 0;
    if (!deviceSpot(cr, rect, x, y, placement.width, placement.height) || !inSteps(x, xSteps) || !inSteps(y, ySteps))
        return false;
    const auto whole = [](long v) { return static_cast<int>(v >= 0 ? v / steps : -((-v + steps - 1) / steps)); };
    left = whole(xSteps);
    top = whole(ySteps);
    placement.x = static_cast<int>(xSteps - static_cast<long>(left) * steps);
    placement.y = static_cast<int>(ySteps - static_cast<long>(top) * steps);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const bool wholeScale = m.xx == std::round(m.xx) && m.yy == std::round(m.yy);
    return placement.onWholePixels() || !wholeScale;
}

// Where an edge at `v` device pixels is drawn: on the nearest pixel boundary (halfway goes
// right or down). The value is first taken to 64ths of a pixel, so that the two sides of
// one edge, reached by different sums, land on the same boundary.
double snapEdge(double v) { return std::floor(std::round(v * 64) / 64 + 0.5); }

// The user space's scale and offset on each axis, when it is only scaled (not turned nor
// mirrored) and moved: then edges can be put on whole device pixels.
bool axisAligned(cairo_t* cr, cairo_matrix_t& m) {
    cairo_get_matrix(cr, &m);
    return m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0;
}

// `rect` moved to whole device pixels (device coordinates), so that fills that meet
// between pixels meet exactly, without a faint seam where each covers part of a pixel.
// False when the user space is turned or mirrored, or when the rect would vanish (a line
// thinner than a pixel keeps its soft edges).
bool snappedDeviceRect(cairo_t* cr, const Rect& rect, DeviceBox& box) {
    cairo_matrix_t m;
    if (!axisAligned(cr, m)) return false;
    box = DeviceBox{snapEdge(m.xx * rect.minX() + m.x0), snapEdge(m.yy * rect.minY() + m.y0),
                    snapEdge(m.xx * rect.maxX() + m.x0), snapEdge(m.yy * rect.maxY() + m.y0)};
    return std::isfinite(box.x0) && std::isfinite(box.y0) && std::isfinite(box.x1) && std::isfinite(box.y1) &&
           box.x1 > box.x0 && box.y1 > box.y0;
}

// Paints a picture's pattern with `alpha`, or masks `color` with it when `mask` is set; lets
// the pattern go.
void paintPattern(cairo_t* cr, cairo_pattern_t* pattern, double alpha, const Color* mask) {
    if (mask) {
        cairo_set_source_rgba(cr, mask->r, mask->g, mask->b, mask->a * alpha);
        cairo_mask(cr, pattern);
    } else {
        cairo_set_source(cr, pattern);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_pattern_destroy(pattern);
}

// Large pictures drawn smaller than they are, each brought once to a size it is drawn at
// on whole device pixels and kept: a banner's pages are drawn again at every frame of a
// turn, and laying down a kept copy pixel for pixel reads a fraction of the memory that
// sampling the whole down again does. Only pictures of kMinSourceBytes or more; at most
// kMaxBytes in all, the least recently drawn going first. A copy goes with its picture's
// pixels (they are never drawn into once made).
class ScaledCopies {
public:
    static constexpr std::size_t kMinSourceBytes = 256 * 1024;
    static constexpr std::size_t kMaxBytes = 8 * 1024 * 1024;

    static ScaledCopies& shared() {
        static auto* copies = new ScaledCopies();   // lives for the whole run
        return *copies;
    }

    // A new reference to `source` drawn `width` x `height` pixels with `filter` (padded at its
    // edges, as paintRegion samples it); null when none can be made.
    cairo_surface_t* get(cairo_surface_t* source, int width, int height, cairo_filter_t filter) {
        {
            std::lock_guard lock(mutex_);
            for (Copy& copy : copies_)
                if (copy.source == source && copy.width == width && copy.height == height && copy.filter == filter) {
                    copy.used = ++clock_;
                    return cairo_surface_reference(copy.pixels);
                }
        }
        cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        if (cairo_surface_status(pixels) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(pixels);
            return nullptr;
        }
        cairo_t* cr = cairo_create(pixels);
        cairo_scale(cr, double(width) / cairo_image_surface_get_width(source),
                    double(height) / cairo_image_surface_get_height(source));
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pattern, filter);
        cairo_set_source(cr, pattern);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_pattern_destroy(pattern);
        cairo_destroy(cr);
        cairo_surface_flush(pixels);
        std::lock_guard lock(mutex_);
        for (const Copy& copy : copies_)
            if (copy.source == source && copy.width == width && copy.height == height && copy.filter == filter)
                return pixels;   // another thread made it meanwhile
        // The copies go when the picture's pixels do.
        if (cairo_surface_get_user_data(source, &kKey) == nullptr) {
            auto* token = new Token{source};
            if (cairo_surface_set_user_data(source, &kKey, token, forgetSource) != CAIRO_STATUS_SUCCESS) {
                delete token;
                return pixels;   // drawn this once, not kept
            }
        }
        copies_.push_back(Copy{source, width, height, filter, cairo_surface_reference(pixels), ++clock_});
        bytes_ += bytesOf(copies_.back());
        while (bytes_ > kMaxBytes && copies_.size() > 1) {
            auto oldest = std::min_element(copies_.begin(), copies_.end(),
                                           [](const Copy& a, const Copy& b) { return a.used < b.used; });
            bytes_ -= bytesOf(*oldest);
            cairo_surface_destroy(oldest->pixels);
            copies_.erase(oldest);
        }
        return pixels;
    }

private:
    struct Copy {
        cairo_surface_t* source;
        int width, height;
        cairo_filter_t filter;
        cairo_surface_t* pixels;
        std::uint64_t used;
    };
    static std::size_t bytesOf(const Copy& copy) { return std::size_t(copy.width) * std::size_t(copy.height) * 4; }

    struct Token {
        cairo_surface_t* source;
    };
    static void forgetSource(void* data) {
        auto* token = static_cast<Token*>(data);
        ScaledCopies& self = shared();
        {
            std::lock_guard lock(self.mutex_);
            std::erase_if(self.copies_, [&](const Copy& copy) {
                if (copy.source != token->source) return false;
                self.bytes_ -= bytesOf(copy);
                cairo_surface_destroy(copy.pixels);
                return true;
            });
        }
        delete token;
    }

    static inline const cairo_user_data_key_t kKey{};
    std::mutex mutex_;
    std::vector<Copy> copies_;
    std::size_t bytes_ = 0;
    std::uint64_t clock_ = 0;
};

void layDown(cairo_t* cr, cairo_surface_t* pixels, double x, double y, const Rect& clip, double alpha,
             const Color* mask);

// Paints `src` (pixel rectangle of `surface`) into `dst` (points) with `alpha`,
// or masks `color` with it when `mask` is set.
void paintRegion(cairo_t* cr, cairo_surface_t* surface, double sx, double sy, double sw, double sh, const Rect& dst,
                 double alpha, const Color* mask) {
    if (sw <= 0 || sh <= 0 || dst.width() <= 0 || dst.height() <= 0) return;
    const bool whole = sx == 0 && sy == 0 && sw == cairo_image_surface_get_width(surface) &&
                       sh == cairo_image_surface_get_height(surface);
    const double device = scaleOf(cr);
    const double xScale = dst.width() / sw * device, yScale = dst.height() / sh * device;
    if (whole && xScale < 1 && yScale < 1 && std::size_t(sw) * std::size_t(sh) * 4 >= ScaledCopies::kMinSourceBytes) {
        // Drawn smaller on whole device pixels: from its copy at that size.
        Image::DevicePlacement at;
        int left = 0, top = 0;
        if (devicePlacement(cr, dst, at, left, top) && at.onWholePixels() && at.pixelWidth() <= 16384 &&
            at.pixelHeight() <= 16384) {
            const int w = at.pixelWidth(), h = at.pixelHeight();
            if (cairo_surface_t* copy = ScaledCopies::shared().get(surface, w, h, pictureFilter(xScale, yScale))) {
                layDown(cr, copy, left, top, Rect::make(left, top, w, h), alpha, mask);
                cairo_surface_destroy(copy);
                return;
            }
        }
    }
    cairo_surface_t* part = whole ? cairo_surface_reference(surface) : cairo_surface_create_for_rectangle(surface, sx, sy, sw, sh);
    cairo_save(cr);
    cairo_rectangle(cr, dst.x(), dst.y(), dst.width(), dst.height());
    cairo_clip(cr);
    cairo_translate(cr, dst.x(), dst.y());
    cairo_scale(cr, dst.width() / sw, dst.height() / sh);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(part);
    // Padding keeps the edges of a scaled part from fading into its surroundings.
    cairo_pattern_set_extend(pattern, unscaledDrawing(xScale, yScale) ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, pictureFilter(xScale, yScale));
    paintPattern(cr, pattern, alpha, mask);
    cairo_restore(cr);
    cairo_surface_destroy(part);
}

// Lays down pixels drawn ahead at the device's scale, unscaled, their first pixel at device
// (x, y), clipped to `clip` (device pixels) as a picture drawn from its whole is clipped to
// its rect. Laid a fraction of a pixel off (made for another place), they are sampled between
// pixels, their edges drawn on into the pixels the clip covers in part.
void layDown(cairo_t* cr, cairo_surface_t* pixels, double x, double y, const Rect& clip, double alpha,
             const Color* mask) {
    const bool onPixels = x == std::floor(x) && y == std::floor(y);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, clip.x(), clip.y(), clip.width(), clip.height());
    cairo_clip(cr);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(pixels);
    cairo_matrix_t at;
    cairo_matrix_init_translate(&at, -x, -y);
    cairo_pattern_set_matrix(pattern, &at);
    cairo_pattern_set_extend(pattern, onPixels ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, onPixels ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    paintPattern(cr, pattern, alpha, mask);
    cairo_restore(cr);
}

void paintImage(cairo_t* cr, const Image& image, const Rect& rect, double alpha, const Color* mask) {
    if (image.pixelWidth() <= 0 || image.pixelHeight() <= 0 || !finite(rect)) return;
    if (!image.isResizable()) {
        // A screenful picture may come drawn at its size already, a large photo decoded at
        // about the size it is drawn.
        const double device = scaleOf(cr);
        Image::DevicePlacement placement;
        int left = 0, top = 0;
        cairo_surface_t* pixels = devicePlacement(cr, rect, placement, left, top) ? image.surfaceDrawnAt(placement) : nullptr;
        constexpr double step = 1.0 / Image::DevicePlacement::kSteps;
        if (pixels != nullptr && !placement.onWholePixels()) {
            // Drawn ahead where it lands: laid down pixel for pixel.
            layDown(cr, pixels, left, top,
                    Rect::make(left + placement.x * step, top + placement.y * step, placement.width * step,
                               placement.height * step),
                    alpha, mask);
            cairo_surface_destroy(pixels);
            return;
        }
        double x = 0, y = 0;
        int width = 0, height = 0;
        if (pixels == nullptr && deviceSpot(cr, rect, x, y, width, height)) {
            // On its way (scrolled, animated): drawn from a drawing ahead of this size made
            // elsewhere, moved here, while the whole is decoded aside.
            Image::DevicePlacement madeAt;
            pixels = image.surfaceDrawnElsewhere(width, height, madeAt);
            if (pixels != nullptr) {
                layDown(cr, pixels, x - madeAt.x * step, y - madeAt.y * step,
                        Rect::make(x, y, width * step, height * step), alpha, mask);
                cairo_surface_destroy(pixels);
                return;
            }
        }
        if (pixels == nullptr)
            pixels = image.surfaceForDrawing(std::abs(rect.width()) * device, std::abs(rect.height()) * device);
        if (pixels == nullptr) return;
        paintRegion(cr, pixels, 0, 0, cairo_image_surface_get_width(pixels), cairo_image_surface_get_height(pixels), rect,
                    alpha, mask);
        cairo_surface_destroy(pixels);
        return;
    }
    cairo_surface_t* surface = image.surface();   // the picture's own
    if (surface == nullptr) return;
    const double pw = image.pixelWidth(), ph = image.pixelHeight(), s = image.scale();
    // Nine parts: the corners keep their size, the edges stretch along, the middle both ways.
    const EdgeInsets caps = *image.capInsets();
    double l = std::min(caps.left * s, pw), r = std::min(caps.right * s, pw - l);
    double t = std::min(caps.top * s, ph), b = std::min(caps.bottom * s, ph - t);
    // Destination caps in points; squeezed proportionally when the rect is smaller than both caps.
    double dl = l / s, dr = r / s, dt = t / s, db = b / s;
    if (dl + dr > rect.width() && dl + dr > 0) {
        const double k = rect.width() / (dl + dr);
        dl *= k;
        dr *= k;
    }
    if (dt + db > rect.height() && dt + db > 0) {
        const double k = rect.height() / (dt + db);
        dt *= k;
        db *= k;
    }
    const double sxs[3] = {0, l, pw - r}, sws[3] = {l, pw - l - r, r};
    const double sys[3] = {0, t, ph - b}, shs[3] = {t, ph - t - b, b};
    // The four edges across and down that the parts meet at.
    double xs[4] = {rect.x(), rect.x() + dl, rect.x() + rect.width() - dr, rect.x() + rect.width()};
    double ys[4] = {rect.y(), rect.y() + dt, rect.y() + rect.height() - db, rect.y() + rect.height()};
    // On whole device pixels, so that neighbouring parts meet without a seam between them.
    cairo_matrix_t m;
    DeviceBox outer;
    if (rect.width() > 0 && rect.height() > 0 && snappedDeviceRect(cr, rect, outer)) {
        axisAligned(cr, m);
        for (double& x : xs) x = (snapEdge(m.xx * x + m.x0) - m.x0) / m.xx;
        for (double& y : ys) y = (snapEdge(m.yy * y + m.y0) - m.y0) / m.yy;
    }
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            paintRegion(cr, surface, sxs[col], sys[row], sws[col], shs[row],
                        Rect::make(xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]), alpha, mask);
}

}  // namespace

Painter::Painter(_cairo* context) : cr_(context), state_(std::make_unique<State>()) {}

Painter::~Painter() = default;

void Painter::save() {
    cairo_save(cr_);
    state_->alphas.push_back(state_->alphas.back());
    state_->clipMarks.push_back(state_->clips.size());
    state_->clipBoxes.push_back(state_->clipBoxes.back());
}

void Painter::restore() {
    if (state_->alphas.size() <= 1) return;  // unbalanced restore: ignore
    cairo_restore(cr_);
    state_->alphas.pop_back();
    state_->clips.resize(state_->clipMarks.back());
    state_->clipMarks.pop_back();
    state_->clipBoxes.pop_back();
    for (PendingClip& clip : state_->clips)
        if (clip.realSince > state_->alphas.size()) clip.realSince = 0;  // Cairo's copy went with the restore
}

void Painter::giveClipsToCairo() {
    for (PendingClip& clip : state_->clips) {
        if (clip.realSince != 0) continue;
        applyClip(cr_, clip);
        clip.realSince = state_->alphas.size();
    }
}

void Painter::translate(double dx, double dy) {
    if (std::isfinite(dx) && std::isfinite(dy)) cairo_translate(cr_, dx, dy);
}

void Painter::translateOnPixels(double dx, double dy) {
    cairo_matrix_t m;
    if (std::isfinite(dx) && std::isfinite(dy) && axisAligned(cr_, m)) {
        dx = std::round(m.xx * dx) / m.xx;
        dy = std::round(m.yy * dy) / m.yy;
    }
    translate(dx, dy);
}

void Painter::rotate(double radians) {
    if (std::isfinite(radians) && radians != 0) cairo_rotate(cr_, radians);
}

void Painter::concat(const AffineTransform& t) {
    if (t.isIdentity()) return;
    for (double v : {t.a, t.b, t.c, t.d, t.tx, t.ty})
        if (!std::isfinite(v)) return;
    if (t.a * t.d - t.b * t.c == 0) return;   // a degenerate transform would break the context
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr_, &m);
}

void Painter::scale(double sx, double sy) {
    if (std::isfinite(sx) && std::isfinite(sy) && sx != 0 && sy != 0) cairo_scale(cr_, sx, sy);
}

void Painter::setAlpha(double alpha) {
    if (!std::isfinite(alpha)) return;
    state_->alphas.back() *= std::clamp(alpha, 0.0, 1.0);
}

double Painter::alpha() const { return state_->alphas.back(); }

void Painter::beginLayer() {
    giveClipsToCairo();  // the layer takes its size from the clip
    save();
    cairo_push_group(cr_);
}

void Painter::endLayer(double alpha) {
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0);
    restore();
}

void Painter::clipRect(const Rect& rect) {
    if (!finite(rect)) return;
    giveClipsToCairo();  // clips reach Cairo in the order they were set
    state_->clipBoxes.back().narrow(deviceBox(cr_, rect));
    cairo_rectangle(cr_, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(cr_);
}

void Painter::clipRoundedRect(const Rect& rect, double radius) {
    if (!finite(rect)) return;
    state_->clipBoxes.back().narrow(deviceBox(cr_, rect));
    PendingClip clip;
    cairo_get_matrix(cr_, &clip.matrix);
    if (clip.matrix.xy != 0 || clip.matrix.yx != 0) {  // turned: Cairo clips it at once
        giveClipsToCairo();
        roundedRectPath(cr_, rect, radius);
        cairo_clip(cr_);
        return;
    }
    clip.rect = rect;
    clip.radius = radius;
    const DeviceBox box = deviceBox(cr_, rect);
    clip.x0 = box.x0;
    clip.y0 = box.y0;
    clip.x1 = box.x1;
    clip.y1 = box.y1;
    // The radius as roundedRectPath() bounds it, in device pixels.
    double r = std::isfinite(radius) ? std::max(0.0, radius) : 0.0;
    r = std::min(r, std::min(rect.maxX() - rect.minX(), rect.maxY() - rect.minY()) / 2);
    clip.rx = std::max(0.0, r) * std::abs(clip.matrix.xx);
    clip.ry = std::max(0.0, r) * std::abs(clip.matrix.yy);
    state_->clips.push_back(clip);
}

void Painter::clipPath() {
    giveClipsToCairo();
    double x0, y0, x1, y1;
    cairo_path_extents(cr_, &x0, &y0, &x1, &y1);
    state_->clipBoxes.back().narrow(deviceBox(cr_, x0, y0, x1, y1));
    cairo_clip(cr_);
}

namespace {
void source(cairo_t* cr, const Color& c, double alpha) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, std::clamp(c.a, 0.0, 1.0) * alpha);
}
}  // namespace

void Painter::fillRect(const Rect& rect, const Color& color) {
    if (color.a <= 0 || !finite(rect)) return;
    ClipScope clips(cr_, state_->clips, deviceBox(cr_, rect));
    source(cr_, color, alpha());
    if (DeviceBox box; snappedDeviceRect(cr_, rect, box)) {
        cairo_save(cr_);
        cairo_identity_matrix(cr_);
        cairo_rectangle(cr_, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
        cairo_fill(cr_);
        cairo_restore(cr_);
        return;
    }
    cairo_rectangle(cr_, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_fill(cr_);
}

void Painter::strokeRect(const Rect& rect, const Color& color, double lineWidth) {
    strokeRoundedRect(rect, 0, color, lineWidth);
}

void Painter::fillRoundedRect(const Rect& rect, double radius, const Color& color) {
    if (color.a <= 0 || !finite(rect)) return;
    ClipScope clips(cr_, state_->clips, deviceBox(cr_, rect));
    source(cr_, color, alpha());
    roundedRectPath(cr_, rect, radius);
    cairo_fill(cr_);
}

void Painter::strokeRoundedRect(const Rect& rect, double radius, const Color& color, double lineWidth) {
    if (color.a <= 0 || !finite(rect) || !(lineWidth > 0) || !std::isfinite(lineWidth)) return;
    ClipScope clips(cr_, state_->clips, deviceBox(cr_, rect, lineWidth / 2));
    source(cr_, color, alpha());
    cairo_set_line_width(cr_, lineWidth);
    roundedRectPath(cr_, rect, radius);
    cairo_stroke(cr_);
}

void Painter::fillCircle(Point center, double radius, const Color& color) {
    if (color.a <= 0 || !(radius > 0) || !std::isfinite(radius)) return;
    ClipScope clips(cr_, state_->clips,
                    deviceBox(cr_, center.x - radius, center.y - radius, center.x + radius, center.y + radius));
    source(cr_, color, alpha());
    cairo_new_path(cr_);
    cairo_arc(cr_, center.x, center.y, radius, 0, 2 * M_PI);
    cairo_fill(cr_);
}

void Painter::strokeCircle(Point center, double radius, const Color& color, double lineWidth) {
    if (color.a <= 0 || !(radius > 0) || !(lineWidth > 0) || !std::isfinite(radius)) return;
    const double outer = radius + lineWidth / 2;
    ClipScope clips(cr_, state_->clips,
                    deviceBox(cr_, center.x - outer, center.y - outer, center.x + outer, center.y + outer));
    source(cr_, color, alpha());
    cairo_set_line_width(cr_, lineWidth);
    cairo_new_path(cr_);
    cairo_arc(cr_, center.x, center.y, radius, 0, 2 * M_PI);
    cairo_stroke(cr_);
}

void Painter::drawLine(Point from, Point to, const Color& color, double lineWidth) {
    if (color.a <= 0 || !(lineWidth > 0) || !std::isfinite(lineWidth)) return;
    const double half = lineWidth / 2;
    ClipScope clips(cr_, state_->clips,
                    deviceBox(cr_, std::min(from.x, to.x) - half, std::min(from.y, to.y) - half,
                              std::max(from.x, to.x) + half, std::max(from.y, to.y) + half));
    source(cr_, color, alpha());
    cairo_set_line_width(cr_, lineWidth);
    cairo_new_path(cr_);
    cairo_move_to(cr_, from.x, from.y);
    cairo_line_to(cr_, to.x, to.y);
    cairo_stroke(cr_);
}

void Painter::beginPath() { cairo_new_path(cr_); }
void Painter::moveTo(Point p) { cairo_move_to(cr_, p.x, p.y); }
void Painter::lineTo(Point p) { cairo_line_to(cr_, p.x, p.y); }
void Painter::closePath() { cairo_close_path(cr_); }

void Painter::addArc(Point center, double radius, double startAngle, double endAngle) {
    if (!(radius > 0) || !std::isfinite(radius)) return;
    cairo_arc(cr_, center.x, center.y, radius, startAngle, endAngle);
}

void Painter::fillPath(const Color& color) {
    double x0, y0, x1, y1;
    cairo_fill_extents(cr_, &x0, &y0, &x1, &y1);
    ClipScope clips(cr_, state_->clips, deviceBox(cr_, x0, y0, x1, y1));
    source(cr_, color, alpha());
    cairo_fill(cr_);
}

void Painter::strokePath(const Color& color, double lineWidth) {
    source(cr_, color, alpha());
    cairo_set_line_width(cr_, std::isfinite(lineWidth) && lineWidth > 0 ? lineWidth : 1.0);
    double x0, y0, x1, y1;
    cairo_stroke_extents(cr_, &x0, &y0, &x1, &y1);
    ClipScope clips(cr_, state_->clips, deviceBox(cr_, x0, y0, x1, y1));
    cairo_stroke(cr_);
}

bool Painter::clippedAway(const Rect& rect) const {
    // Cairo's clip in device pixels (user space under the identity matrix), rounded out to
    // whole pixels, narrowed by the clips set here.
    cairo_matrix_t matrix;
    cairo_get_matrix(cr_, &matrix);
    cairo_identity_matrix(cr_);
    double x0, y0, x1, y1;
    cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
    cairo_set_matrix(cr_, &matrix);
    DeviceBox shown = state_->clipBoxes.back();
    shown.narrow(DeviceBox{x0, y0, x1, y1});
    // Cairo places edges on 256ths of a pixel: a meeting of less than a millionth of one is
    // rounding, and covers nothing.
    constexpr double kNothing = 1e-6;
    const DeviceBox box = deviceBox(cr_, rect);
    return !(std::min(box.x1, shown.x1) - std::max(box.x0, shown.x0) > kNothing &&
             std::min(box.y1, shown.y1) - std::max(box.y0, shown.y0) > kNothing);
}

void Painter::drawImage(const Image& image, const Rect& rect, double alpha) {
    const double a = (std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0) * this->alpha();
    // A picture that gives no pixel is not drawn: its pixels are not even fetched.
    if (a <= 0 || !finite(rect) || clippedAway(rect)) return;
    ClipScope clips(cr_, state_->clips, deviceBox(cr_, rect));  // every part is clipped to the rect
    paintImage(cr_, image, rect, a, nullptr);
}

void Painter::fillImageMask(const Image& image, const Rect& rect, const Color& color) {
    if (color.a <= 0 || alpha() <= 0 || !finite(rect) || clippedAway(rect)) return;
    ClipScope clips(cr_, state_->clips, deviceBox(cr_, rect));
    paintImage(cr_, image, rect, alpha(), &color);
}

Size Painter::drawText(const std::string& text, const Rect& rect, const TextStyle& style) {
    return drawText(AttributedText(text), rect, style);
}

Size Painter::drawText(const AttributedText& text, const Rect& rect, const TextStyle& style) {
    if (text.text.empty() || !finite(rect) || alpha() <= 0) return Size{0, 0};
    const double width = rect.width() > 0 ? rect.width() : 0;
    int maxLines = style.numberOfLines;
    auto laid = pangotext::drawingLayout(cr_, text.text, text.runs, style, width, maxLines);
    if (rect.height() > 0) {
        // Keep only the lines that fit in the rect (at least one), as a label does.
        int fitting = 0;
        for (const int bottom : laid->lineBottoms) {
            if (fitting > 0 && static_cast<double>(bottom) / PANGO_SCALE > rect.height() + 0.5) break;
            ++fitting;
        }
        if (fitting < laid->lineCount() && (maxLines <= 0 || fitting < maxLines)) {
            maxLines = fitting;
            laid = pangotext::drawingLayout(cr_, text.text, text.runs, style, width, maxLines);
        }
    }
    const Size size = laid->measure(maxLines);

    const bool layered = alpha() < 1 && !text.runs.empty();
    const Rect shown = Rect::make(rect.x(), rect.y(), width > 0 ? width : size.width + 1, size.height);
    if (clippedAway(shown)) return size;   // the text is clipped to `shown`: none of it shows
    ClipScope clips(cr_, state_->clips, deviceBox(cr_, shown));
    cairo_save(cr_);
    cairo_rectangle(cr_, shown.x(), shown.y(), shown.width(), shown.height());
    cairo_clip(cr_);
    if (layered) cairo_push_group(cr_);
    source(cr_, style.color, layered ? 1.0 : alpha());
    cairo_move_to(cr_, rect.x(), rect.y());
    pango_cairo_show_layout(cr_, laid->layout);
    if (layered) {
        cairo_pop_group_to_source(cr_);
        cairo_paint_with_alpha(cr_, alpha());
    }
    cairo_restore(cr_);
    return size;
}

}  // namespace ui
