#include "platform/ui/Image.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Settings.h"
#include "KvnBuildPaths.h"

#include <cairo.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

namespace ui {
namespace {

using Pixels = std::vector<uint32_t>;

// Pictures of more pixels than this are refused before they are decoded, unless the
// "MaxPicturePixels" setting says otherwise (4096 x 4096: a 4032 x 3024 photo passes).
constexpr std::int64_t kDefaultMaxPicturePixels = 4096 * 4096;
// Cairo's own limit on either side.
constexpr std::int64_t kMaxPictureSide = 32767;

bool admissibleSize(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= Image::maxPixels();
}

uint32_t bigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// ---- PNG through Cairo's reader ----

struct PngSource {
    const fnd::Bytes* data;
    std::size_t offset = 0;
};

cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length) {
    auto* src = static_cast<PngSource*>(closure);
    if (src->offset + length > src->data->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, src->data->data() + src->offset, length);
    src->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

std::shared_ptr<Image> decodePng(const fnd::Bytes& data, double scale) {
    // The header chunk comes first: its size is checked before anything is decoded.
    if (data.size() < 24 || std::memcmp(data.data() + 12, "IHDR", 4) != 0 ||
        !admissibleSize(bigEndian32(data.data() + 16), bigEndian32(data.data() + 20)))
        return nullptr;
    PngSource src{&data};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readPng, &src);
    std::shared_ptr<Image> image;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        const int w = cairo_image_surface_get_width(surface);
        const int h = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const cairo_format_t format = cairo_image_surface_get_format(surface);
        const unsigned char* rows = cairo_image_surface_get_data(surface);
        if (w > 0 && h > 0 && rows != nullptr) {
            auto pixels = std::make_shared<Pixels>(static_cast<std::size_t>(w) * h);
            for (int y = 0; y < h; ++y) {
                const unsigned char* row = rows + static_cast<std::size_t>(y) * stride;
                uint32_t* dst = pixels->data() + static_cast<std::size_t>(y) * w;
                for (int x = 0; x < w; ++x) {
                    uint32_t p = 0;
                    switch (format) {
                        case CAIRO_FORMAT_ARGB32: std::memcpy(&p, row + x * 4, 4); break;
                        case CAIRO_FORMAT_RGB24: std::memcpy(&p, row + x * 4, 4); p |= 0xFF000000u; break;
                        case CAIRO_FORMAT_A8: p = static_cast<uint32_t>(row[x]) << 24; break;
                        default: break;
                    }
                    dst[x] = p;
                }
            }
            image = std::make_shared<Image>(w, h, scale, std::move(pixels));
        }
    }
    cairo_surface_destroy(surface);
    return image;
}

// ---- JPEG through libjpeg ----

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jpegFail(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}
void jpegQuiet(j_common_ptr, int) {}
void jpegNoMessage(j_common_ptr) {}

// Decodes into `out` (RGB rows); false on any error. Only C objects live in this
// frame across the setjmp, so the long jump skips no destructor.
bool decodeJpegRgb(const unsigned char* data, unsigned long size, unsigned char** out, int* width, int* height) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegQuiet;
    err.mgr.output_message = jpegNoMessage;
    unsigned char* volatile buffer = nullptr;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::free(buffer);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    if (!admissibleSize(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const unsigned w = cinfo.output_width, h = cinfo.output_height;
    if (cinfo.output_components != 3 || !admissibleSize(w, h)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    buffer = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(w) * h * 3));
    if (buffer == nullptr) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < h) {
        JSAMPROW row = buffer + static_cast<std::size_t>(cinfo.output_scanline) * w * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    *out = buffer;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

std::shared_ptr<Image> decodeJpeg(const fnd::Bytes& data, double scale) {
    unsigned char* rgb = nullptr;
    int w = 0, h = 0;
    if (!decodeJpegRgb(data.data(), static_cast<unsigned long>(data.size()), &rgb, &w, &h)) return nullptr;
    auto pixels = std::make_shared<Pixels>(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < pixels->size(); ++i) {
        const unsigned char* p = rgb + i * 3;
        (*pixels)[i] = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]);
    }
    std::free(rgb);
    return std::make_shared<Image>(w, h, scale, std::move(pixels));
}

// ---- named lookup ----

struct NamedRegistry {
    std::mutex mutex;
    std::vector<std::string> extraDirectories;
    std::map<std::string, std::shared_ptr<Image>> cache;
};

NamedRegistry& registry() {
    static NamedRegistry* r = new NamedRegistry();  // lives for the whole run
    return *r;
}

double scaleOfFileName(const std::string& stem) {
    if (stem.size() >= 3) {
        const std::string tail = stem.substr(stem.size() - 3);
        if (tail == "@2x") return 2;
        if (tail == "@3x") return 3;
    }
    return 1;
}

bool hasImageExtension(const std::string& name, std::string* stem) {
    for (const char* ext : {".png", ".jpg", ".jpeg", ".PNG", ".JPG", ".JPEG"}) {
        const std::size_t n = std::strlen(ext);
        if (name.size() > n && name.compare(name.size() - n, n, ext) == 0) {
            if (stem) *stem = name.substr(0, name.size() - n);
            return true;
        }
    }
    return false;
}

}  // namespace

Image::Image(int pixelWidth, int pixelHeight, double scale, std::shared_ptr<const std::vector<uint32_t>> pixels)
    : pixelWidth_(pixelWidth),
      pixelHeight_(pixelHeight),
      scale_(std::isfinite(scale) && scale > 0 ? scale : 1),
      pixels_(std::move(pixels)) {}

std::int64_t Image::maxPixels() {
    return fnd::Settings::shared().integer("MaxPicturePixels", kDefaultMaxPicturePixels);
}

std::shared_ptr<Image> Image::fromData(const fnd::Bytes& data, double scale) {
    static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (data.size() >= sizeof kPng && std::memcmp(data.data(), kPng, sizeof kPng) == 0) return decodePng(data, scale);
    if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return decodeJpeg(data, scale);
    return nullptr;
}

std::shared_ptr<Image> Image::fromFile(const std::string& path) {
    auto content = fnd::AppPaths::readFile(path);
    if (!content) return nullptr;
    std::string stem = std::filesystem::path(path).filename().string();
    hasImageExtension(stem, &stem);
    return fromData(fnd::Bytes(content->begin(), content->end()), scaleOfFileName(stem));
}

std::shared_ptr<Image> Image::filled(const Color& color, Size size, double scale) {
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    const int w = std::clamp(static_cast<int>(std::lround(size.width * scale)), 1, 8192);
    const int h = std::clamp(static_cast<int>(std::lround(size.height * scale)), 1, 8192);
    auto c = [&](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    const double a = std::clamp(color.a, 0.0, 1.0);
    const uint32_t p = (c(a) << 24) | (c(color.r * a) << 16) | (c(color.g * a) << 8) | c(color.b * a);
    return std::make_shared<Image>(w, h, scale, std::make_shared<Pixels>(static_cast<std::size_t>(w) * h, p));
}

std::shared_ptr<Image> Image::redrawn(Size size, double scale) const {
    if (!(scale > 0) || !std::isfinite(scale)) return nullptr;
    const double pw = size.width * scale, ph = size.height * scale;
    if (!std::isfinite(pw) || !std::isfinite(ph)) return nullptr;
    const int w = static_cast<int>(std::lround(pw)), h = static_cast<int>(std::lround(ph));
    if (w < 1 || h < 1 || w > 8192 || h > 8192 || pixelWidth_ < 1 || pixelHeight_ < 1) return nullptr;
    auto out = std::make_shared<Pixels>(static_cast<std::size_t>(w) * h, 0u);
    cairo_surface_t* dst = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(out->data()),
                                                               CAIRO_FORMAT_ARGB32, w, h, w * 4);
    cairo_surface_t* src = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels_->data())), CAIRO_FORMAT_ARGB32,
        pixelWidth_, pixelHeight_, pixelWidth_ * 4);
    cairo_t* cr = cairo_create(dst);
    cairo_scale(cr, static_cast<double>(w) / pixelWidth_, static_cast<double>(h) / pixelHeight_);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(dst);
    cairo_surface_destroy(src);
    cairo_surface_destroy(dst);
    return std::make_shared<Image>(w, h, scale, std::move(out));
}

void Image::addSearchDirectory(const std::string& directory) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (std::find(r.extraDirectories.begin(), r.extraDirectories.end(), directory) == r.extraDirectories.end())
        r.extraDirectories.push_back(directory);
    r.cache.clear();
}

std::vector<std::string> Image::searchDirectories() {
    std::vector<std::string> dirs{(fnd::Bundle::resourceRoot() / "images").string()};
    dirs.emplace_back(KVN_GENERATED_IMAGE_DIR);
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    dirs.insert(dirs.end(), r.extraDirectories.begin(), r.extraDirectories.end());
    return dirs;
}

void Image::clearNamedCache() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.cache.clear();
}

std::shared_ptr<Image> Image::named(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name == "." || name == "..")
        return nullptr;
    auto& r = registry();
    {
        std::lock_guard lock(r.mutex);
        if (auto it = r.cache.find(name); it != r.cache.end()) return it->second;
    }
    std::string stem = name;
    std::vector<std::string> candidates;
    if (hasImageExtension(name, &stem)) {
        const std::string ext = name.substr(stem.size());
        if (scaleOfFileName(stem) == 1) candidates.push_back(stem + "@2x" + ext);
        candidates.push_back(name);
    } else {
        for (const char* ext : {".png", ".jpg", ".jpeg"}) {
            candidates.push_back(stem + "@2x" + ext);
            candidates.push_back(stem + ext);
        }
        candidates.push_back(stem + "@3x.png");
    }
    std::shared_ptr<Image> found;
    for (const std::string& dir : searchDirectories()) {
        for (const std::string& file : candidates) {
            const std::filesystem::path path = std::filesystem::path(dir) / file;
            std::error_code ec;
            if (!std::filesystem::is_regular_file(path, ec)) continue;
            found = fromFile(path.string());
            if (found) break;
        }
        if (found) break;
    }
    if (found) {
        std::lock_guard lock(r.mutex);
        r.cache[name] = found;
    }
    return found;
}

std::shared_ptr<Image> Image::resizableImage(const EdgeInsets& capInsets) const {
    auto copy = std::make_shared<Image>(*this);
    EdgeInsets caps = capInsets;
    for (double* v : {&caps.top, &caps.left, &caps.bottom, &caps.right})
        if (!std::isfinite(*v) || *v < 0) *v = 0;
    copy->capInsets_ = caps;
    return copy;
}

Color Image::colorAt(int px, int py) const {
    if (px < 0 || py < 0 || px >= pixelWidth_ || py >= pixelHeight_) return Color::clear();
    const uint32_t p = (*pixels_)[static_cast<std::size_t>(py) * pixelWidth_ + px];
    const double a = ((p >> 24) & 0xFF) / 255.0;
    if (a <= 0) return Color::clear();
    auto ch = [&](int shift) { return std::min(1.0, ((p >> shift) & 0xFF) / 255.0 / a); };
    return Color{ch(16), ch(8), ch(0), a};
}

}  // namespace ui
