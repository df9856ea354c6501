#include "platform/ui/Render.h"

#include "platform/foundation/AppPaths.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <cairo.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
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

// Screenshots favour speed: the "up" filter and a fast zlib level; the picture
// is cut into bands of rows that are filtered and compressed on several threads at
// once, each band a run of deflate blocks ending on a byte boundary (a sync
// flush), so the bands joined make one zlib stream. Pictures stay ordinary PNGs.
constexpr int kZlibLevel = 1;
// A small match-finder hash (4,096 entries): it stays in the cache, and zlib's
// sliding of the window, which rewrites the whole hash every 32 KB, costs
// little; on screenshots it compresses as well as the default, in half the time.
constexpr int kMemLevel = 5;
constexpr int kMinRowsPerBand = 96;
constexpr int kMaxBands = 8;

// The cores this process may run on (a pinned process gets no more threads than cores).
int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    return static_cast<int>(std::thread::hardware_concurrency());
}

bool isOpaque(const unsigned char* data, int width, int height, int stride) {
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        uint32_t all = 0xFFFFFFFFu;
        for (int x = 0; x < width; ++x) all &= row[x];
        if ((all >> 24) != 0xFF) return false;
    }
    return true;
}

// One row of the surface as PNG samples, "up"-filtered against the row above
// (none for the picture's first row): RGB when opaque, else RGBA with the
// premultiplication undone as Cairo's own writer does.
uint32_t straightAlpha(uint32_t p) {
    const unsigned a = p >> 24;
    if (a == 0xFF) return p;
    if (a == 0) return 0;
    const unsigned r = (((p >> 16) & 0xFF) * 255 + a / 2) / a, g = (((p >> 8) & 0xFF) * 255 + a / 2) / a,
                   b = ((p & 0xFF) * 255 + a / 2) / a;
    return a << 24 | r << 16 | g << 8 | b;
}

void filterRow(const uint32_t* row, const uint32_t* above, int width, bool opaque, unsigned char* o) {
    *o++ = 2;  // PNG filter type "up"
    if (opaque) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = row[x], q = above ? above[x] : 0;
            o[0] = static_cast<unsigned char>((p >> 16) - (q >> 16));
            o[1] = static_cast<unsigned char>((p >> 8) - (q >> 8));
            o[2] = static_cast<unsigned char>(p - q);
            o += 3;
        }
        return;
    }
    for (int x = 0; x < width; ++x) {
        const uint32_t p = straightAlpha(row[x]), q = above ? straightAlpha(above[x]) : 0;
        o[0] = static_cast<unsigned char>((p >> 16) - (q >> 16));
        o[1] = static_cast<unsigned char>((p >> 8) - (q >> 8));
        o[2] = static_cast<unsigned char>(p - q);
        o[3] = static_cast<unsigned char>((p >> 24) - (q >> 24));
        o += 4;
    }
}

struct Band {
    int firstRow = 0, endRow = 0;
    bool last = false;
    std::unique_ptr<unsigned char[]> deflated;
    std::size_t deflatedSize = 0;
    uLong adler = 1;
    uLong length = 0;  // filtered bytes
    bool ok = false;
};

// Filters the band's rows a few at a time (the pieces stay in the cache) and
// deflates them raw into one buffer.
void compressBand(const unsigned char* data, int width, int stride, bool opaque, Band& band) {
    const std::size_t lineBytes = static_cast<std::size_t>(width) * (opaque ? 3 : 4) + 1;
    const int rows = band.endRow - band.firstRow;
    const int rowsPerPiece = static_cast<int>(std::max<std::size_t>(1, (64 * 1024) / lineBytes));
    const auto piece = std::make_unique_for_overwrite<unsigned char[]>(lineBytes * static_cast<std::size_t>(rowsPerPiece));
    auto rowAt = [&](int y) { return reinterpret_cast<const uint32_t*>(data + static_cast<std::size_t>(y) * stride); };

    z_stream z{};
    if (deflateInit2(&z, kZlibLevel, Z_DEFLATED, -15, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) return;
    band.length = static_cast<uLong>(lineBytes * static_cast<std::size_t>(rows));
    const std::size_t capacity = deflateBound(&z, band.length) + 16;
    band.deflated = std::make_unique_for_overwrite<unsigned char[]>(capacity);
    z.next_out = band.deflated.get();
    z.avail_out = static_cast<uInt>(capacity);
    bool ok = true;
    for (int y = band.firstRow; ok && y < band.endRow; y += rowsPerPiece) {
        const int end = std::min(band.endRow, y + rowsPerPiece);
        unsigned char* o = piece.get();
        for (int r = y; r < end; ++r, o += lineBytes) filterRow(rowAt(r), r > 0 ? rowAt(r - 1) : nullptr, width, opaque, o);
        const auto filtered = static_cast<uInt>(o - piece.get());
        band.adler = adler32(band.adler, piece.get(), filtered);
        z.next_in = piece.get();
        z.avail_in = filtered;
        const bool final = end == band.endRow;
        const int rc = deflate(&z, !final ? Z_NO_FLUSH : band.last ? Z_FINISH : Z_SYNC_FLUSH);
        ok = z.avail_in == 0 && (final && band.last ? rc == Z_STREAM_END : rc == Z_OK);
    }
    band.ok = ok;
    band.deflatedSize = z.total_out;
    deflateEnd(&z);
}

void putUint32(fnd::Bytes& out, uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    out.insert(out.end(), b, b + 4);
}

// Appends a chunk whose type and data were already placed at `start` (after the
// length's 4 bytes): fills in the length and appends the CRC.
void closeChunk(fnd::Bytes& out, std::size_t start) {
    const std::size_t dataLength = out.size() - start - 8;
    for (int i = 0; i < 4; ++i) out[start + i] = static_cast<unsigned char>(dataLength >> (24 - 8 * i));
    putUint32(out, static_cast<uint32_t>(crc32(0L, out.data() + start + 4, static_cast<uInt>(dataLength + 4))));
}

void openChunk(fnd::Bytes& out, const char* type) {
    out.insert(out.end(), 4, 0);
    out.insert(out.end(), type, type + 4);
}

}  // namespace

fnd::Bytes encodePng(const unsigned char* data, int width, int height, int stride) {
    if (!data || width <= 0 || height <= 0 || stride < width * 4) return {};
    const bool opaque = isOpaque(data, width, height, stride);
    const int threads = std::clamp(usableCores(), 1, kMaxBands);
    const int count = std::clamp(height / kMinRowsPerBand, 1, threads);
    std::vector<Band> bands(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        bands[i].firstRow = static_cast<int>(static_cast<long>(height) * i / count);
        bands[i].endRow = static_cast<int>(static_cast<long>(height) * (i + 1) / count);
        bands[i].last = i == count - 1;
    }
    {
        std::vector<std::jthread> workers;
        for (int i = 1; i < count; ++i) {
            try {
                workers.emplace_back([&, i] { compressBand(data, width, stride, opaque, bands[i]); });
            } catch (const std::system_error&) {
                compressBand(data, width, stride, opaque, bands[i]);  // no thread to be had: do it here
            }
        }
        compressBand(data, width, stride, opaque, bands[0]);
    }

    std::size_t deflated = 0;
    for (const Band& band : bands) {
        if (!band.ok) return {};
        deflated += band.deflatedSize;
    }
    // A single IDAT chunk holds at most 2^31 - 1 bytes; a screenshot is far below.
    if (deflated + 6 > 0x7FFFFFFFu) return {};
    fnd::Bytes out;
    out.reserve(deflated + 64);
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), kSignature, kSignature + 8);

    std::size_t chunk = out.size();
    openChunk(out, "IHDR");
    putUint32(out, static_cast<uint32_t>(width));
    putUint32(out, static_cast<uint32_t>(height));
    const unsigned char header[5] = {8, static_cast<unsigned char>(opaque ? 2 : 6), 0, 0, 0};  // depth, colour, methods
    out.insert(out.end(), header, header + 5);
    closeChunk(out, chunk);

    chunk = out.size();
    openChunk(out, "IDAT");
    out.push_back(0x78);  // deflate, 32 KB window
    out.push_back(0x01);  // the fastest level; the check bits make 0x7801 a multiple of 31
    uLong adler = 1;
    for (const Band& band : bands) {
        out.insert(out.end(), band.deflated.get(), band.deflated.get() + band.deflatedSize);
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.length));
    }
    putUint32(out, static_cast<uint32_t>(adler));
    closeChunk(out, chunk);

    chunk = out.size();
    openChunk(out, "IEND");
    closeChunk(out, chunk);
    return out;
}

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
