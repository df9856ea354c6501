#include "platform/ui/Image.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Settings.h"
#include "KvnBuildPaths.h"

#include "platform/device/PictureCodec.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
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

// Cairo surfaces over pixel words that outlive them.
cairo_surface_t* surfaceOver(const uint32_t* pixels, int width, int height) {
    return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels)),
                                               CAIRO_FORMAT_ARGB32, width, height, width * 4);
}

device::Bitmap bitmapOf(const Image& image) {
    const std::size_t count = static_cast<std::size_t>(image.pixelWidth()) * image.pixelHeight();
    return device::Bitmap{image.pixelWidth(), image.pixelHeight(),
                          std::vector<uint32_t>(image.pixels(), image.pixels() + count)};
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

std::shared_ptr<Image> Image::fromData(const fnd::Bytes& data, double scale, Orientation orientation) {
    // The header's size is checked before anything is decoded.
    const auto size = device::pictureSize(data);
    if (!size || !admissibleSize(size->first, size->second)) return nullptr;
    auto bitmap = device::decodePicture(data);
    if (!bitmap) return nullptr;
    if (orientation == Orientation::Apply && device::pictureFormat(data) == device::PictureFormat::Jpeg) {
        const int exif = device::exifOrientation(data);
        if (exif != 1) bitmap = device::orientBitmap(*bitmap, exif);
    }
    return fromBitmap(std::move(*bitmap), scale);
}

std::shared_ptr<Image> Image::fromFile(const std::string& path, Orientation orientation) {
    auto content = fnd::AppPaths::readFile(path);
    if (!content) return nullptr;
    std::string stem = std::filesystem::path(path).filename().string();
    hasImageExtension(stem, &stem);
    return fromData(fnd::Bytes(content->begin(), content->end()), scaleOfFileName(stem), orientation);
}

std::shared_ptr<Image> Image::fromBitmap(device::Bitmap&& bitmap, double scale) {
    if (bitmap.width < 1 || bitmap.height < 1 ||
        bitmap.pixels.size() != static_cast<std::size_t>(bitmap.width) * bitmap.height)
        return nullptr;
    const int w = bitmap.width, h = bitmap.height;
    return std::make_shared<Image>(w, h, scale, std::make_shared<const Pixels>(std::move(bitmap.pixels)));
}

std::optional<fnd::Bytes> Image::jpegData(double quality) const {
    const double q = std::isfinite(quality) ? quality : 0;
    return device::encodeJpeg(bitmapOf(*this), static_cast<int>(std::clamp(std::lround(q * 100), 1L, 100L)));
}

std::optional<fnd::Bytes> Image::pngData() const { return device::encodePng(bitmapOf(*this)); }

std::shared_ptr<Image> Image::overlaid(const Image& mask, const Rect& rect) const {
    const int w = pixelWidth_, h = pixelHeight_;
    if (w < 1 || h < 1) return nullptr;
    auto out = std::make_shared<Pixels>(*pixels_);
    const double rw = rect.width(), rh = rect.height();
    if (mask.pixelWidth() > 0 && mask.pixelHeight() > 0 && std::isfinite(rect.x()) && std::isfinite(rect.y()) &&
        std::isfinite(rw) && std::isfinite(rh) && rw != 0 && rh != 0) {
        cairo_surface_t* dst = surfaceOver(out->data(), w, h);
        cairo_surface_t* src = surfaceOver(mask.pixels(), mask.pixelWidth(), mask.pixelHeight());
        cairo_t* cr = cairo_create(dst);
        cairo_translate(cr, rect.x(), rect.y());
        cairo_scale(cr, rw / mask.pixelWidth(), rh / mask.pixelHeight());
        cairo_set_source_surface(cr, src, 0, 0);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_rectangle(cr, 0, 0, mask.pixelWidth(), mask.pixelHeight());
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(dst);
        cairo_surface_destroy(src);
        cairo_surface_destroy(dst);
    }
    return std::make_shared<Image>(w, h, 1, std::move(out));
}

std::shared_ptr<Image> Image::cropped(const Rect& pixelRect) const {
    const double x0 = pixelRect.minX(), y0 = pixelRect.minY(), x1 = pixelRect.maxX(), y1 = pixelRect.maxY();
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return nullptr;
    // Widened to whole pixels; a hair's breadth of rounding error does not add a pixel.
    constexpr double kHair = 1e-6;
    const int left = static_cast<int>(std::clamp(std::floor(x0 + kHair), 0.0, static_cast<double>(pixelWidth_)));
    const int top = static_cast<int>(std::clamp(std::floor(y0 + kHair), 0.0, static_cast<double>(pixelHeight_)));
    const int right = static_cast<int>(std::clamp(std::ceil(x1 - kHair), 0.0, static_cast<double>(pixelWidth_)));
    const int bottom = static_cast<int>(std::clamp(std::ceil(y1 - kHair), 0.0, static_cast<double>(pixelHeight_)));
    if (right <= left || bottom <= top) return nullptr;
    const int w = right - left, h = bottom - top;
    auto out = std::make_shared<Pixels>(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        std::memcpy(out->data() + static_cast<std::size_t>(y) * w,
                    pixels_->data() + static_cast<std::size_t>(top + y) * pixelWidth_ + left, sizeof(uint32_t) * w);
    return std::make_shared<Image>(w, h, 1, std::move(out));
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
    cairo_surface_t* dst = surfaceOver(out->data(), w, h);
    cairo_surface_t* src = surfaceOver(pixels_->data(), pixelWidth_, pixelHeight_);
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
