#include "platform/ui/Image.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopIo.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"
#include "KvnBuildPaths.h"

#include "platform/device/PictureCodec.h"
#include "platform/ui/PictureFilter.h"
#include "platform/ui/PixelSurface.h"
#include "platform/ui/Screen.h"

#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace ui {
namespace {

using Pixels = std::vector<uint32_t>;

// A reference to a surface, released when it goes.
struct SurfaceRelease {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfaceRef = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

// Pictures of more pixels than this are refused before they are decoded, unless the
// "MaxPicturePixels" setting says otherwise (4096 x 4096: a 4032 x 3024 photo passes).
constexpr std::int64_t kDefaultMaxPicturePixels = 4096 * 4096;
// Cairo's own limit on either side.
constexpr std::int64_t kMaxPictureSide = 32767;

bool admissibleSize(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= Image::maxPixels();
}

// Pictures of at least this many pixels (a screenful at scale 2 has about a million)
// are decoded by named() only when first drawn, and its cache keeps them only while
// they are in use.
constexpr std::int64_t kLargePicturePixels = 512 * 512;

const cairo_user_data_key_t kPixelsKey{};

int widthOf(cairo_surface_t* s) { return cairo_image_surface_get_width(s); }
int heightOf(cairo_surface_t* s) { return cairo_image_surface_get_height(s); }

bool usable(cairo_surface_t* surface) {
    return surface != nullptr && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
           cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE &&
           cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32 &&
           cairo_image_surface_get_stride(surface) == cairo_image_surface_get_width(surface) * 4;
}

// A Cairo surface over pixel words, keeping them alive for as long as it lives.
cairo_surface_t* surfaceKeeping(std::shared_ptr<const Pixels> pixels, int width, int height) {
    if (!pixels || width < 1 || height < 1 || pixels->size() < static_cast<std::size_t>(width) * height)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels->data())), CAIRO_FORMAT_ARGB32, width, height,
        width * 4);
    auto* keeper = new std::shared_ptr<const Pixels>(std::move(pixels));
    if (cairo_surface_set_user_data(surface, &kPixelsKey, keeper, [](void* kept) {
            delete static_cast<std::shared_ptr<const Pixels>*>(kept);
        }) != CAIRO_STATUS_SUCCESS) {
        delete keeper;
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

// The surface when it is a sound ARGB32 image, else none (and it is released).
cairo_surface_t* ifUsable(cairo_surface_t* surface) {
    if (usable(surface)) return surface;
    if (surface != nullptr) cairo_surface_destroy(surface);
    return nullptr;
}

// A new clear ARGB32 surface.
cairo_surface_t* clearSurface(int width, int height) { return ifUsable(newClearSurface(width, height)); }

// A new ARGB32 surface whose every pixel the caller is about to write: not cleared first.
cairo_surface_t* surfaceToFill(int width, int height) { return ifUsable(newSurfaceToFill(width, height)); }

// How many times decodeSurface has run (Image::decodings), and on this thread.
std::atomic<std::uint64_t> gDecodings{0};
thread_local std::uint64_t tDecodings = 0;

// The picture in `data`, turned upright by its EXIF orientation unless told otherwise.
// With a least size (upright pixels), a JPEG is decoded at the smallest of eight steps
// that still covers it.
cairo_surface_t* decodeSurface(const fnd::Bytes& data, Orientation orientation, int minWidth = 0, int minHeight = 0) {
    gDecodings.fetch_add(1, std::memory_order_relaxed);
    ++tDecodings;
    if (orientation == Orientation::Apply && device::pictureFormat(data) == device::PictureFormat::Jpeg) {
        const int exif = device::exifOrientation(data);
        if (exif != 1) return device::decodeJpegUpright(data, exif, minWidth, minHeight);
    }
    return device::decodePictureSurface(data, minWidth, minHeight);
}

// The pixel size a picture will have once decoded: the header's, turned for the EXIF orientation.
std::optional<std::pair<int, int>> uprightSize(const fnd::Bytes& data, Orientation orientation) {
    auto size = device::pictureSize(data);
    if (size && orientation == Orientation::Apply && device::pictureFormat(data) == device::PictureFormat::Jpeg &&
        device::exifOrientation(data) >= 5)
        std::swap(size->first, size->second);
    return size;
}

device::Bitmap bitmapOf(const Image& image) {
    const std::size_t count = static_cast<std::size_t>(image.pixelWidth()) * image.pixelHeight();
    const uint32_t* pixels = image.pixels();
    if (pixels == nullptr) return device::Bitmap{image.pixelWidth(), image.pixelHeight(), Pixels(count, 0u)};
    return device::Bitmap{image.pixelWidth(), image.pixelHeight(), Pixels(pixels, pixels + count)};
}

// ---- named lookup ----

struct NamedRegistry {
    std::mutex mutex;
    std::vector<std::string> extraDirectories;
    // Small pictures are held for the run, large ones only while someone uses them.
    struct Entry {
        std::shared_ptr<Image> held;
        std::weak_ptr<Image> used;
    };
    std::map<std::string, Entry> cache;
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

// ---- drawings kept across runs ----

using Placement = Image::DevicePlacement;

// A kept drawing's file: this header, then the premultiplied ARGB32 rows, width * 4 bytes
// each, as this machine stores them.
struct KeptHeader {
    char magic[8];
    std::uint32_t width;
    std::uint32_t height;
    std::uint64_t sourceBytes;
    std::int64_t sourceModified;   // nanoseconds since the epoch
    // Where it was drawn when not on whole device pixels (x, y, width, height in 64ths of
    // a pixel); zero for a drawing on whole pixels.
    std::int32_t placement[4];
    unsigned char reserved[16];
};
static_assert(sizeof(KeptHeader) == 64);
constexpr char kKeptMagic[8] = {'K', 'V', 'N', 'D', 'R', 'A', 'W', '1'};

void placementInHeader(const Placement& at, KeptHeader& header) {
    if (at.onWholePixels()) return;
    header.placement[0] = at.x;
    header.placement[1] = at.y;
    header.placement[2] = at.width;
    header.placement[3] = at.height;
}

// A length in 64ths of a pixel as a decimal ("562.5" for 36000).
std::string pixelsText(int steps) {
    std::string text = fnd::format("%.6f", static_cast<double>(steps) / Placement::kSteps);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

// "<stem>-750x1334.argb" on whole pixels; off them, the rect's size in pixels and where it
// starts in its first pixel: "<stem>-562.5x1000.5+0.25+0.argb".
std::filesystem::path keptDrawingPath(const std::string& stem, const Placement& at) {
    const std::filesystem::path caches = fnd::AppPaths::caches();
    if (caches.empty()) return {};
    const std::string size = at.onWholePixels() ? std::to_string(at.pixelWidth()) + "x" + std::to_string(at.pixelHeight())
                                                : pixelsText(at.width) + "x" + pixelsText(at.height) + "+" +
                                                      pixelsText(at.x) + "+" + pixelsText(at.y);
    return caches / "Pictures" / (stem + "-" + size + ".argb");
}

bool readFully(int fd, void* into, std::size_t length, off_t offset) {
    auto* at = static_cast<unsigned char*>(into);
    while (length > 0) {
        const ssize_t got = ::pread(fd, at, length, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        length -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

// The drawing kept at `path`, when it is whole and was made from the picture file as it
// is now; none otherwise.
cairo_surface_t* readKeptDrawing(const std::filesystem::path& path, const Placement& at, std::uint64_t sourceBytes,
                                 std::int64_t sourceModified) {
    const int width = at.pixelWidth(), height = at.pixelHeight();
    KeptHeader expected{};
    placementInHeader(at, expected);
    const std::size_t pixelBytes = static_cast<std::size_t>(width) * height * 4;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat info {};
    KeptHeader header{};
    cairo_surface_t* surface = nullptr;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uint64_t>(info.st_size) == sizeof header + pixelBytes &&
        readFully(fd, &header, sizeof header, 0) && std::memcmp(header.magic, kKeptMagic, sizeof kKeptMagic) == 0 &&
        header.width == static_cast<std::uint32_t>(width) && header.height == static_cast<std::uint32_t>(height) &&
        header.sourceBytes == sourceBytes && header.sourceModified == sourceModified &&
        std::memcmp(header.placement, expected.placement, sizeof header.placement) == 0) {
        // Read straight into the pixels; a short or failed read gives no picture.
        surface = surfaceToFill(width, height);
        if (surface != nullptr) {
            if (readFully(fd, cairo_image_surface_get_data(surface), pixelBytes, sizeof header)) {
                cairo_surface_mark_dirty(surface);
            } else {
                cairo_surface_destroy(surface);
                surface = nullptr;
            }
        }
    }
    ::close(fd);
    return surface;
}

// Writes `drawing` to `path` on a worker (whole file, then renamed into place).
void keepDrawing(std::filesystem::path path, cairo_surface_t* drawing, const Placement& at, std::uint64_t sourceBytes,
                 std::int64_t sourceModified) {
    std::shared_ptr<cairo_surface_t> held(cairo_surface_reference(drawing), cairo_surface_destroy);
    fnd::dispatch::global([path = std::move(path), held, at, sourceBytes, sourceModified] {
        KeptHeader header{};
        placementInHeader(at, header);
        std::memcpy(header.magic, kKeptMagic, sizeof kKeptMagic);
        header.width = static_cast<std::uint32_t>(widthOf(held.get()));
        header.height = static_cast<std::uint32_t>(heightOf(held.get()));
        header.sourceBytes = sourceBytes;
        header.sourceModified = sourceModified;
        const std::size_t pixelBytes = static_cast<std::size_t>(header.width) * header.height * 4;
        std::string bytes(sizeof header + pixelBytes, '\0');
        std::memcpy(bytes.data(), &header, sizeof header);
        std::memcpy(bytes.data() + sizeof header, cairo_image_surface_get_data(held.get()), pixelBytes);
        fnd::AppPaths::writeFileAtomically(path, bytes);
    });
}

// Paints `from` where `cr` (drawing into `dst`) stands, drawn at `xScale` x `yScale` and
// sampled as the painter samples a picture drawn at that scale, its edges extended as
// `extend` says; ends `cr`.
void paintSampled(cairo_t* cr, cairo_surface_t* dst, cairo_surface_t* from, double xScale, double yScale,
                  cairo_extend_t extend) {
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(from);
    cairo_pattern_set_extend(pattern, extend);
    cairo_pattern_set_filter(pattern, pictureFilter(xScale, yScale));
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    cairo_surface_flush(dst);
}

// Paints `from`, moved by (dx, dy) of its pixels and then scaled by `xScale` x `yScale`,
// into the clear `dst`, sampled as the painter samples a picture drawn at that scale.
void paintScaled(cairo_surface_t* dst, cairo_surface_t* from, double xScale, double yScale, double dx = 0,
                 double dy = 0) {
    cairo_t* cr = cairo_create(dst);
    cairo_scale(cr, xScale, yScale);
    cairo_translate(cr, dx, dy);
    paintSampled(cr, dst, from, xScale, yScale, CAIRO_EXTEND_PAD);
}

// `whole` drawn into a new picture of `width` x `height` pixels as the painter draws a
// picture at that scale.
cairo_surface_t* drawnCopy(cairo_surface_t* whole, int width, int height) {
    const int sw = widthOf(whole), sh = heightOf(whole);
    if (sw == width && sh == height) return cairo_surface_reference(whole);
    cairo_surface_t* dst = clearSurface(width, height);
    if (dst != nullptr) paintScaled(dst, whole, static_cast<double>(width) / sw, static_cast<double>(height) / sh);
    return dst;
}

// `whole` drawn into new pixels over `at` as the painter draws a picture into a rect that
// lands there, with the same scale, sampling and edge handling, but not clipped: the
// pixels on the rect's edges hold what the painter samples there in full.
cairo_surface_t* drawnOver(cairo_surface_t* whole, const Placement& at) {
    if (at.onWholePixels()) return drawnCopy(whole, at.pixelWidth(), at.pixelHeight());
    cairo_surface_t* dst = clearSurface(at.pixelWidth(), at.pixelHeight());
    if (dst == nullptr) return nullptr;
    constexpr double step = 1.0 / Placement::kSteps;
    const double x = at.x * step, y = at.y * step, w = at.width * step, h = at.height * step;
    const double xScale = w / widthOf(whole), yScale = h / heightOf(whole);
    cairo_t* cr = cairo_create(dst);
    cairo_translate(cr, x, y);
    cairo_scale(cr, xScale, yScale);
    paintSampled(cr, dst, whole, xScale, yScale, unscaledDrawing(xScale, yScale) ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_PAD);
    return dst;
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

// The pixels of a picture: a surface, or the encoded bytes of a picture waiting for
// its first drawing, decoded once by whichever thread asks first. A picture decoded
// from bytes keeps them: the bound on decoded pictures may drop its pixels, and it is
// decoded again when next drawn. A large JPEG, and a PNG past the bound, is drawn from a
// decoding at about the size it is drawn (kept while that size serves) and is decoded
// whole only for a use that needs every pixel (an encoding, a cut), for that use alone.
struct Image::Store {
    std::mutex mutex;
    std::atomic<cairo_surface_t*> surface{nullptr};
    std::atomic<bool> waiting{false};
    fnd::Bytes encoded;
    Orientation orientation = Orientation::Apply;
    int width = 0;
    int height = 0;
    // Kept encoded, so its pixels may be dropped; counted in the bound while decoded.
    bool redecodable = false;
    // A PNG whose whole alone passes the bound: it is decoded smaller as its rows are
    // read, to about the size drawn, and whole only for a use that needs every pixel.
    bool pastTheBound = false;
    // Drawn from a smaller decoding while the whole waits (a JPEG can be decoded smaller,
    // and a picture in sight past the bound is brought to the size drawn).
    std::atomic<bool> reducible{false};
    // The smaller decoding, or for a screenful named picture its drawing where drawn (at
    // `reducedAt`).
    cairo_surface_t* reduced = nullptr;   // under `mutex`
    DevicePlacement reducedAt;
    // `reduced` was made ahead when the bound brought the picture to the size last drawn:
    // it serves only a drawing of that very size, which it holds as a decoding brought to
    // that size would; any other use decodes as before.
    bool reducedAhead = false;            // under `mutex`
    // A worker decodes the whole of a screenful named picture (see decodeWholeAside), and
    // that whole once it is done, until a use takes it in.
    bool decodingAside = false;           // under `mutex`
    std::atomic<cairo_surface_t*> decodedAside{nullptr};
    // A screenful named picture: the stem of its kept drawings' files, and its picture
    // file's size and modification time when read. Empty for other pictures.
    std::string keptStem;
    std::uint64_t sourceBytes = 0;
    std::int64_t sourceModified = 0;
    // A picture made from a photo without its pixels (a cut, an overlay): makes pixels of
    // the whole covering `minWidth` x `minHeight` (every pixel for 0 x 0) from the photo's,
    // as it is asked for them. Null for other pictures.
    std::function<cairo_surface_t*(int minWidth, int minHeight)> derive;
    std::size_t counted = 0;              // bytes counted in the bound, under its mutex
    std::atomic<std::uint64_t> lastUse{0};
    // The pixel size it was last drawn at (its own when drawn whole, or asked for whole).
    std::atomic<int> drawnWidth{0};
    std::atomic<int> drawnHeight{0};

    Store() = default;
    explicit Store(cairo_surface_t* decoded) : surface(decoded) {}
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    ~Store();

    std::size_t bytes() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4; }

    void touch();
    cairo_surface_t* get();
    // get() but for a use that is no drawing (it marks no use).
    cairo_surface_t* decoded();
    // A new reference to pixels of the whole picture that cover `minWidth` x `minHeight`
    // (fewer than the whole when the picture can be decoded smaller); with `keep` a new
    // smaller decoding stays for later drawings. Null when there are none.
    cairo_surface_t* covering(int minWidth, int minHeight, bool keep);
    // A new reference to every pixel: the decoded ones, or a decoding for this use alone.
    cairo_surface_t* whole();
    // A new reference to the picture drawn over `placement`, made once (or read from
    // where an earlier run kept it) and kept while the whole waits. Null when the whole
    // is decoded (or decoded aside), or the picture is not a screenful named one or does not
    // decode, or a drawing ahead of the same size made elsewhere serves (drawnElsewhere).
    cairo_surface_t* drawnAt(const DevicePlacement& placement);
    // A new reference to the drawing ahead in hand when it was made for a place of `width` x
    // `height` (64ths of a device pixel), and where it was made in `madeAt`. `decodeAside`
    // tells the caller to have the whole decoded on a worker: set once, by the first such
    // use. Null when the whole is decoded, or there is no such drawing.
    cairo_surface_t* drawnElsewhere(int width, int height, DevicePlacement& madeAt, bool& decodeAside);
    // Keeps the whole decoded on a worker for the next use, unless the picture has its
    // pixels by then; false when it is not kept.
    bool keepAside(cairo_surface_t* all);
    bool asideReady() const { return decodedAside.load(std::memory_order_acquire) != nullptr; }
    // A new decoding of every pixel from the bytes (under `mutex`, but for a screenful
    // named picture, whose bytes never change); clear when they no longer decode as the
    // header promised.
    cairo_surface_t* decodeWhole() const;
    // The same, none when they do not decode as the header promised.
    cairo_surface_t* decodeAsPromised() const;
    // New pixels covering `minWidth` x `minHeight` (every pixel for 0 x 0), decoded or
    // derived (under `mutex`); none when they cannot be made.
    cairo_surface_t* produce(int minWidth, int minHeight) const;
    // A new reference to pixels covering `minWidth` x `minHeight` (every pixel for 0 x 0)
    // for a picture made from this one: what is decoded already, else made for that use
    // alone. Nothing is kept or counted.
    cairo_surface_t* lend(int minWidth, int minHeight);
    // Lets the pixels go; the picture is decoded again when next drawn. False when it
    // could not be (nothing decoded, or nothing to decode from).
    bool drop();
    // Lets the whole decoding go when the picture is drawn smaller: from now on it is
    // decoded at the size drawn, as a large photo is; a PNG keeps a copy at that size made
    // from its whole. The bytes it keeps then (0 without such a copy); none when it is
    // not drawn smaller (or could not be).
    std::optional<std::size_t> reduceToDrawnSize();
    // Under `mutex`: the whole decoding goes; the next use decodes again.
    void letWholeGo();
};

namespace {

// Every picture decoded from bytes, with the bytes its pixels take together. Past the
// budget the least recently drawn let their pixels go, at the start of the next turn
// of the main loop: pictures are drawn on the main thread, and a surface handed out
// during a turn stays valid until the turn ends. A picture drawn in the last turn that
// drew any (the frame on screen) is in sight and keeps its pixels: dropped, it would
// only be decoded again for the next frame. When those in sight alone pass the budget,
// the ones drawn smaller than they are are decoded again at the size drawn instead.
struct DecodedPictures {
    std::mutex mutex;
    std::unordered_set<Image::Store*> decoded;
    std::size_t total = 0;
    std::size_t budget = Image::kDefaultDecodedBudget;
    std::atomic<std::uint64_t> clock{0};
    // The clock before the first use in the last turn that used pictures; set by that
    // use, which has the loop clear `turnMarked` at the start of the next turn.
    std::atomic<std::uint64_t> turnStart{0};
    std::atomic<bool> turnMarked{false};

    // The store's pixels now take `bytes`.
    void count(Image::Store* store, std::size_t bytes);
    // The bound as it stands.
    std::size_t currentBudget() {
        std::lock_guard lock(mutex);
        return budget;
    }
    void remove(Image::Store* store);
    void trim();
};

DecodedPictures& decodedPictures() {
    static DecodedPictures* d = new DecodedPictures();  // lives for the whole run
    return *d;
}

}  // namespace

void DecodedPictures::count(Image::Store* store, std::size_t bytes) {
    bool over = false;
    {
        std::lock_guard lock(mutex);
        decoded.insert(store);
        total = total - store->counted + bytes;
        store->counted = bytes;
        over = total > budget;
    }
    if (over) fnd::dispatch::main([] { decodedPictures().trim(); });
}

void DecodedPictures::remove(Image::Store* store) {
    std::lock_guard lock(mutex);
    if (decoded.erase(store) > 0) total -= store->counted;
    store->counted = 0;
}

void DecodedPictures::trim() {
    std::lock_guard lock(mutex);
    const std::uint64_t mark = turnStart.load(std::memory_order_relaxed);
    // (Also when the loop dropped the block that would have: the next use marks its turn.)
    turnMarked.store(false, std::memory_order_relaxed);
    if (total <= budget || decoded.empty()) return;
    std::vector<Image::Store*> oldestFirst(decoded.begin(), decoded.end());
    std::sort(oldestFirst.begin(), oldestFirst.end(), [](const Image::Store* a, const Image::Store* b) {
        return a->lastUse.load(std::memory_order_relaxed) < b->lastUse.load(std::memory_order_relaxed);
    });
    const auto inSight = [mark](const Image::Store* store) { return store->lastUse.load(std::memory_order_relaxed) > mark; };
    const auto forget = [this](Image::Store* store) {
        decoded.erase(store);
        total -= store->counted;
        store->counted = 0;
    };
    // Out of sight, least recently drawn first; the picture drawn last keeps its pixels, however big.
    for (std::size_t i = 0; i + 1 < oldestFirst.size() && total > budget; ++i)
        if (!inSight(oldestFirst[i]) && oldestFirst[i]->drop()) forget(oldestFirst[i]);
    // In sight: those drawn smaller than they are, largest first, come back at the size drawn.
    if (total <= budget) return;
    std::vector<Image::Store*> largestFirst;
    for (Image::Store* store : oldestFirst)
        if (inSight(store)) largestFirst.push_back(store);
    std::stable_sort(largestFirst.begin(), largestFirst.end(),
                     [](const Image::Store* a, const Image::Store* b) { return a->counted > b->counted; });
    for (Image::Store* store : largestFirst) {
        if (total <= budget) break;
        const auto kept = store->reduceToDrawnSize();
        if (!kept) continue;
        forget(store);
        // A copy made ahead is counted when a drawing takes it, as a decoding made for that
        // drawing would be; until then it can be dropped as any other.
        if (*kept > 0) decoded.insert(store);
    }
}

Image::Store::~Store() {
    if (redecodable) decodedPictures().remove(this);
    if (cairo_surface_t* s = surface.load()) cairo_surface_destroy(s);
    if (reduced != nullptr) cairo_surface_destroy(reduced);
    if (cairo_surface_t* s = decodedAside.load()) cairo_surface_destroy(s);
}

void Image::Store::touch() {
    auto& d = decodedPictures();
    const std::uint64_t now = d.clock.fetch_add(1, std::memory_order_relaxed) + 1;
    lastUse.store(now, std::memory_order_relaxed);
    if (!d.turnMarked.exchange(true, std::memory_order_relaxed)) {
        d.turnStart.store(now - 1, std::memory_order_relaxed);
        fnd::dispatch::main([] { decodedPictures().turnMarked.store(false, std::memory_order_relaxed); });
    }
}

cairo_surface_t* Image::Store::get() {
    touch();
    return decoded();
}

cairo_surface_t* Image::Store::decoded() {
    if (!waiting.load(std::memory_order_acquire)) return surface.load(std::memory_order_relaxed);
    cairo_surface_t* result = nullptr;
    {
        std::lock_guard lock(mutex);
        if (waiting.load(std::memory_order_relaxed)) {
            cairo_surface_t* aside = decodedAside.exchange(nullptr);
            surface.store(aside != nullptr ? aside : decodeWhole(), std::memory_order_relaxed);
            if (!redecodable) fnd::Bytes().swap(encoded);
            // The whole serves every drawing now; callers hold their own references.
            if (reduced != nullptr) cairo_surface_destroy(std::exchange(reduced, nullptr));
            waiting.store(false, std::memory_order_release);
        }
        result = surface.load(std::memory_order_relaxed);
    }
    if (redecodable && result != nullptr) decodedPictures().count(this, bytes());
    return result;
}

cairo_surface_t* Image::Store::covering(int minWidth, int minHeight, bool keep) {
    touch();
    minWidth = std::clamp(minWidth, 1, std::max(1, width));
    minHeight = std::clamp(minHeight, 1, std::max(1, height));
    if (keep) {
        drawnWidth.store(minWidth, std::memory_order_relaxed);
        drawnHeight.store(minHeight, std::memory_order_relaxed);
    }
    // Reduced only when it saves at least an eighth each way.
    const bool smaller = static_cast<std::int64_t>(minWidth) * 8 <= static_cast<std::int64_t>(width) * 7 &&
                         static_cast<std::int64_t>(minHeight) * 8 <= static_cast<std::int64_t>(height) * 7;
    if (reducible && smaller && waiting.load(std::memory_order_acquire) && !asideReady()) {
        cairo_surface_t* result = nullptr;
        std::size_t keptBytes = 0;
        {
            std::lock_guard lock(mutex);
            if (!waiting.load(std::memory_order_relaxed)) {
                result = surface.load(std::memory_order_relaxed);
                if (result != nullptr) cairo_surface_reference(result);
            } else if (reduced != nullptr && widthOf(reduced) >= minWidth && heightOf(reduced) >= minHeight &&
                       (!reducedAhead || (widthOf(reduced) == minWidth && heightOf(reduced) == minHeight))) {
                if (keep && reducedAhead) {
                    reducedAhead = false;
                    keptBytes = static_cast<std::size_t>(widthOf(reduced)) * heightOf(reduced) * 4;
                }
                result = cairo_surface_reference(reduced);
            } else {
                cairo_surface_t* decoded = produce(minWidth, minHeight);
                // A format that decodes only whole (PNG) is brought to the size drawn.
                if (decoded != nullptr && widthOf(decoded) == width && heightOf(decoded) == height) {
                    cairo_surface_t* smaller = drawnCopy(decoded, minWidth, minHeight);
                    cairo_surface_destroy(decoded);
                    decoded = smaller;
                }
                if (decoded != nullptr && (widthOf(decoded) > width || heightOf(decoded) > height ||
                                           widthOf(decoded) < minWidth || heightOf(decoded) < minHeight)) {
                    cairo_surface_destroy(decoded);
                    decoded = nullptr;
                }
                if (decoded != nullptr && keep) {
                    if (reduced != nullptr) cairo_surface_destroy(reduced);
                    reduced = cairo_surface_reference(decoded);
                    reducedAhead = false;
                    reducedAt = {};
                    keptBytes = static_cast<std::size_t>(widthOf(decoded)) * heightOf(decoded) * 4;
                }
                result = decoded;
            }
        }
        if (keptBytes > 0 && redecodable) decodedPictures().count(this, keptBytes);
        if (result != nullptr) return result;
        // What does not decode smaller is decoded whole (and drawn clear if it fails).
    }
    cairo_surface_t* all = keep ? get() : nullptr;
    if (all != nullptr) return cairo_surface_reference(all);
    return keep ? nullptr : whole();
}

cairo_surface_t* Image::Store::whole() {
    touch();
    if (!reducible || !waiting.load(std::memory_order_acquire) || asideReady()) {
        cairo_surface_t* s = get();
        return s ? cairo_surface_reference(s) : nullptr;
    }
    std::lock_guard lock(mutex);
    if (!waiting.load(std::memory_order_relaxed)) {
        cairo_surface_t* s = surface.load(std::memory_order_relaxed);
        return s ? cairo_surface_reference(s) : nullptr;
    }
    return decodeWhole();
}

cairo_surface_t* Image::Store::produce(int minWidth, int minHeight) const {
    if (derive) return ifUsable(derive(minWidth, minHeight));
    // A PNG within the bound is decoded whole, and brought to the size drawn by drawing it
    // there (see covering); one past it is reduced as it is read, its whole never held.
    if (!pastTheBound && device::pictureFormat(encoded) == device::PictureFormat::Png) minWidth = minHeight = 0;
    return ifUsable(decodeSurface(encoded, orientation, minWidth, minHeight));
}

cairo_surface_t* Image::Store::lend(int minWidth, int minHeight) {
    std::lock_guard lock(mutex);
    if (!waiting.load(std::memory_order_relaxed)) {
        cairo_surface_t* s = surface.load(std::memory_order_relaxed);
        return s ? cairo_surface_reference(s) : nullptr;
    }
    if (cairo_surface_t* aside = decodedAside.load()) return cairo_surface_reference(aside);
    if (minWidth < 1 || minHeight < 1) return decodeAsPromised();
    if (reduced != nullptr && !reducedAhead && widthOf(reduced) >= minWidth && heightOf(reduced) >= minHeight &&
        widthOf(reduced) <= width && heightOf(reduced) <= height)
        return cairo_surface_reference(reduced);
    cairo_surface_t* made = reducible ? produce(std::min(minWidth, width), std::min(minHeight, height)) : nullptr;
    if (made != nullptr && (widthOf(made) > width || heightOf(made) > height)) {
        cairo_surface_destroy(made);
        made = nullptr;
    }
    return made != nullptr ? made : decodeAsPromised();
}

cairo_surface_t* Image::Store::decodeAsPromised() const {
    cairo_surface_t* decoded = produce(0, 0);
    if (decoded != nullptr && (widthOf(decoded) != width || heightOf(decoded) != height)) {
        cairo_surface_destroy(decoded);
        decoded = nullptr;
    }
    return decoded;
}

cairo_surface_t* Image::Store::decodeWhole() const {
    // A picture that no longer decodes as its header promised is drawn clear.
    cairo_surface_t* decoded = decodeAsPromised();
    return decoded != nullptr ? decoded : clearSurface(width, height);
}

cairo_surface_t* Image::Store::drawnAt(const DevicePlacement& at) {
    if (keptStem.empty() || at.x < 0 || at.y < 0 || at.x >= DevicePlacement::kSteps || at.y >= DevicePlacement::kSteps ||
        at.width < 1 || at.height < 1)
        return nullptr;
    const int drawnWidth = at.pixelWidth(), drawnHeight = at.pixelHeight();
    if (!admissibleSize(drawnWidth, drawnHeight)) return nullptr;
    touch();
    // Decoded whole, or decoded aside: drawn from the whole.
    if (!waiting.load(std::memory_order_acquire) || asideReady()) return nullptr;
    cairo_surface_t* result = nullptr;
    std::filesystem::path keepAt;
    {
        std::lock_guard lock(mutex);
        if (!waiting.load(std::memory_order_relaxed) || asideReady()) return nullptr;
        if (reduced != nullptr && reducedAt == at) return cairo_surface_reference(reduced);
        const std::filesystem::path path = keptDrawingPath(keptStem, at);
        cairo_surface_t* drawing = path.empty() ? nullptr : readKeptDrawing(path, at, sourceBytes, sourceModified);
        if (drawing == nullptr) {
            // Moved since its last drawing ahead (scrolled, animated): that drawing serves,
            // moved, while the whole is decoded aside (drawnElsewhere), rather than a
            // drawing ahead made at each place.
            if (reduced != nullptr && reducedAt.width == at.width && reducedAt.height == at.height) return nullptr;
            // Decoded whole for this drawing alone.
            const SurfaceRef all(decodeAsPromised());
            if (!all) return nullptr;
            drawing = drawnOver(all.get(), at);
            if (drawing == nullptr) return nullptr;
            keepAt = path;
        }
        if (reduced != nullptr) cairo_surface_destroy(reduced);
        reduced = drawing;
        reducedAhead = false;
        reducedAt = at;
        result = cairo_surface_reference(drawing);
    }
    decodedPictures().count(this, static_cast<std::size_t>(drawnWidth) * drawnHeight * 4);
    if (!keepAt.empty()) keepDrawing(std::move(keepAt), result, at, sourceBytes, sourceModified);
    return result;
}

cairo_surface_t* Image::Store::drawnElsewhere(int width, int height, DevicePlacement& madeAt, bool& decodeAside) {
    decodeAside = false;
    if (keptStem.empty()) return nullptr;
    touch();
    if (!waiting.load(std::memory_order_acquire) || asideReady()) return nullptr;
    std::lock_guard lock(mutex);
    if (!waiting.load(std::memory_order_relaxed) || asideReady() || reduced == nullptr || reducedAt.width != width ||
        reducedAt.height != height)
        return nullptr;
    madeAt = reducedAt;
    decodeAside = !std::exchange(decodingAside, true);
    return cairo_surface_reference(reduced);
}

bool Image::Store::keepAside(cairo_surface_t* all) {
    std::size_t held = bytes();
    {
        std::lock_guard lock(mutex);
        decodingAside = false;
        if (all == nullptr || !waiting.load(std::memory_order_relaxed) || asideReady()) return false;
        decodedAside.store(cairo_surface_reference(all), std::memory_order_release);
        if (reduced != nullptr) held += static_cast<std::size_t>(widthOf(reduced)) * heightOf(reduced) * 4;
    }
    decodedPictures().count(this, held);
    return true;
}

std::optional<std::size_t> Image::Store::reduceToDrawnSize() {
    const int w = drawnWidth.load(std::memory_order_relaxed), h = drawnHeight.load(std::memory_order_relaxed);
    // Worth it only when it saves at least an eighth each way, as for a photo.
    if (w < 1 || h < 1 || static_cast<std::int64_t>(w) * 8 > static_cast<std::int64_t>(width) * 7 ||
        static_cast<std::int64_t>(h) * 8 > static_cast<std::int64_t>(height) * 7)
        return std::nullopt;
    std::lock_guard lock(mutex);
    if (!redecodable || waiting.load(std::memory_order_relaxed) || (encoded.empty() && !derive)) return std::nullopt;
    reducible = true;
    // A PNG decodes only whole: the next drawing would decode it whole again to bring it
    // to this size (as covering() does), so it is brought there from the pixels in hand.
    cairo_surface_t* smaller = nullptr;
    cairo_surface_t* all = surface.load(std::memory_order_relaxed);
    if (!derive && keptStem.empty() && all != nullptr && device::pictureFormat(encoded) == device::PictureFormat::Png)
        smaller = drawnCopy(all, w, h);
    letWholeGo();
    if (reduced != nullptr) cairo_surface_destroy(std::exchange(reduced, nullptr));
    if (smaller == nullptr) return std::size_t{0};
    reduced = smaller;
    reducedAt = {};
    reducedAhead = true;
    return static_cast<std::size_t>(widthOf(smaller)) * heightOf(smaller) * 4;
}

bool Image::Store::drop() {
    std::lock_guard lock(mutex);
    if (!redecodable || (encoded.empty() && !derive)) return false;
    if (waiting.load(std::memory_order_relaxed)) {
        cairo_surface_t* aside = decodedAside.exchange(nullptr);
        if (reduced == nullptr && aside == nullptr) return false;
        if (reduced != nullptr) cairo_surface_destroy(std::exchange(reduced, nullptr));
        if (aside != nullptr) cairo_surface_destroy(aside);
        return true;
    }
    letWholeGo();
    return true;
}

void Image::Store::letWholeGo() {
    waiting.store(true, std::memory_order_release);
    if (cairo_surface_t* s = surface.exchange(nullptr)) cairo_surface_destroy(s);
}

Image::Image(int pixelWidth, int pixelHeight, double scale, std::shared_ptr<Store> store)
    : pixelWidth_(pixelWidth),
      pixelHeight_(pixelHeight),
      scale_(std::isfinite(scale) && scale > 0 ? scale : 1),
      store_(std::move(store)) {}

Image::Image(int pixelWidth, int pixelHeight, double scale, std::shared_ptr<const std::vector<uint32_t>> pixels)
    : Image(pixelWidth, pixelHeight, scale,
            std::make_shared<Store>(ifUsable(surfaceKeeping(std::move(pixels), pixelWidth, pixelHeight)))) {}

Image::Image(cairo_surface_t* surface, double scale) : Image(0, 0, scale, std::shared_ptr<Store>()) {
    if (usable(surface)) {
        pixelWidth_ = cairo_image_surface_get_width(surface);
        pixelHeight_ = cairo_image_surface_get_height(surface);
    }
    store_ = std::make_shared<Store>(ifUsable(surface));
}

cairo_surface_t* Image::surface() const {
    if (!store_) return nullptr;
    store_->drawnWidth.store(0, std::memory_order_relaxed);   // wanted whole: never brought smaller
    return store_->get();
}

cairo_surface_t* Image::surfaceForDrawing(double pixelWidth, double pixelHeight) const {
    if (!store_) return nullptr;
    const auto side = [](double v, int whole) {
        return std::isfinite(v) && v > 0 ? static_cast<int>(std::min<double>(std::ceil(v), whole)) : whole;
    };
    return store_->covering(side(pixelWidth, pixelWidth_), side(pixelHeight, pixelHeight_), true);
}

cairo_surface_t* Image::wholeSurface() const { return store_ ? store_->whole() : nullptr; }

cairo_surface_t* Image::surfaceDrawnAt(const DevicePlacement& placement) const {
    return store_ ? store_->drawnAt(placement) : nullptr;
}

namespace {

// How long a whole decoded aside waits for a drawing to take it in (a frame of a move under
// way) before the loop takes it in by itself, so that a picture come to rest is drawn again
// from it.
constexpr double kTakeAsideIn = 0.05;

// Decodes a screenful's whole on a worker, for a picture drawn meanwhile from a drawing ahead
// made elsewhere. The main loop keeps it for the picture's next use: a move under way draws
// its next frame from it as it would have anyway, without a frame of its own drawn out of
// step; a picture that is not drawn again soon takes it in with a frame of its own.
void decodeWholeAside(const std::shared_ptr<Image::Store>& store) {
    auto pending = std::make_shared<fnd::PendingWork>();
    fnd::dispatch::global([weak = std::weak_ptr<Image::Store>(store), pending] {
        auto held = weak.lock();
        if (!held) return;
        // A screenful keeps its bytes unchanged for its life: decoded without its lock, so
        // that drawings from what it holds go on meanwhile.
        std::shared_ptr<cairo_surface_t> all(held->decodeWhole(), [](cairo_surface_t* s) {
            if (s) cairo_surface_destroy(s);
        });
        held.reset();
        fnd::dispatch::main([weak, all, pending] {
            fnd::workShowsNothing();   // nothing drawn changes yet
            auto kept = weak.lock();
            if (!kept || !kept->keepAside(all.get())) return;
            fnd::RunLoop::main().performAfter(kTakeAsideIn, [weak] {
                auto held = weak.lock();
                if (held && held->asideReady())
                    held->decoded();
                else
                    fnd::workShowsNothing();
            });
        });
    });
}

}  // namespace

cairo_surface_t* Image::surfaceDrawnElsewhere(int width, int height, DevicePlacement& drawnAt) const {
    if (!store_) return nullptr;
    bool decodeAside = false;
    cairo_surface_t* drawing = store_->drawnElsewhere(width, height, drawnAt, decodeAside);
    if (decodeAside) decodeWholeAside(store_);
    return drawing;
}

bool Image::isDecoded() const { return !store_ || !store_->waiting.load(std::memory_order_acquire); }

const uint32_t* Image::pixels() const {
    cairo_surface_t* s = surface();
    return s ? reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s)) : nullptr;
}

std::int64_t Image::maxPixels() {
    return fnd::Settings::shared().integer("MaxPicturePixels", kDefaultMaxPicturePixels);
}

std::shared_ptr<Image> Image::fromData(const fnd::Bytes& data, double scale, Orientation orientation) {
    // The header's size is checked before anything is decoded.
    const auto size = uprightSize(data, orientation);
    if (!size || !admissibleSize(size->first, size->second)) return nullptr;
    // A large JPEG (a photo) waits for its drawing, and is then decoded at the size drawn.
    // So does a PNG whose pixels alone would pass the bound on decoded pictures: decoded
    // now, its whole could not be kept until its drawing. It is read through first (a
    // row at a time, each let go), so that bytes that do not decode are refused here as
    // a smaller picture's are.
    const std::int64_t pixels = static_cast<std::int64_t>(size->first) * size->second;
    const bool png = device::pictureFormat(data) == device::PictureFormat::Png;
    if (png ? static_cast<std::uint64_t>(pixels) * 4 > decodedPictures().currentBudget() : pixels >= kLargePicturePixels) {
        if (png && !device::pngDecodes(data)) return nullptr;
        auto image = waitingForDrawing(fnd::Bytes(data), size->first, size->second, scale);
        image->store_->orientation = orientation;
        image->store_->reducible = true;
        image->store_->pastTheBound = png;
        return image;
    }
    cairo_surface_t* surface = ifUsable(decodeSurface(data, orientation));
    if (surface == nullptr) return nullptr;
    const int width = widthOf(surface), height = heightOf(surface);
    auto store = std::make_shared<Store>(surface);
    store->width = width;
    store->height = height;
    store->encoded = data;
    store->orientation = orientation;
    store->redecodable = true;
    store->touch();
    decodedPictures().count(store.get(), store->bytes());
    return std::shared_ptr<Image>(new Image(width, height, scale, std::move(store)));
}

std::uint64_t Image::decodings() { return gDecodings.load(std::memory_order_relaxed); }

std::uint64_t Image::decodingsOnThisThread() { return tDecodings; }

std::size_t Image::decodedBytes() {
    auto& d = decodedPictures();
    std::lock_guard lock(d.mutex);
    return d.total;
}

void Image::setDecodedBudget(std::size_t bytes) {
    auto& d = decodedPictures();
    {
        std::lock_guard lock(d.mutex);
        d.budget = bytes;
    }
    fnd::dispatch::main([] { decodedPictures().trim(); });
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
    cairo_surface_t* surface = ifUsable(surfaceKeeping(std::make_shared<const Pixels>(std::move(bitmap.pixels)), w, h));
    return surface ? std::make_shared<Image>(surface, scale) : nullptr;
}

std::optional<fnd::Bytes> Image::jpegData(double quality) const {
    const double q = std::isfinite(quality) ? quality : 0;
    const int level = static_cast<int>(std::clamp(std::lround(q * 100), 1L, 100L));
    const SurfaceRef all(wholeSurface());
    if (!all) return device::encodeJpeg(bitmapOf(*this), level);
    return device::encodeJpeg(cairo_image_surface_get_data(all.get()), widthOf(all.get()), heightOf(all.get()),
                              cairo_image_surface_get_stride(all.get()), level);
}

std::optional<fnd::Bytes> Image::pngData() const {
    const SurfaceRef all(wholeSurface());
    if (!all) return device::encodePng(bitmapOf(*this));
    fnd::Bytes png = device::encodePng(cairo_image_surface_get_data(all.get()), widthOf(all.get()),
                                       heightOf(all.get()), cairo_image_surface_get_stride(all.get()));
    if (png.empty()) return std::nullopt;
    return png;
}

namespace {

// A copy of `base` with `mask` (its pixels) stretched over `rect` (pixels of the whole
// picture, which `base` holds at `xScale` x `yScale`) and laid over it with normal blending.
cairo_surface_t* overlay(cairo_surface_t* base, cairo_surface_t* mask, const Rect& rect, double xScale, double yScale) {
    const int w = widthOf(base), h = heightOf(base);
    cairo_surface_t* dst = clearSurface(w, h);
    if (dst == nullptr) return nullptr;
    std::memcpy(cairo_image_surface_get_data(dst), cairo_image_surface_get_data(base), static_cast<std::size_t>(w) * h * 4);
    cairo_surface_mark_dirty(dst);
    const double rw = rect.width(), rh = rect.height();
    const int mw = mask ? widthOf(mask) : 0, mh = mask ? heightOf(mask) : 0;
    if (mw > 0 && mh > 0 && std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rw) &&
        std::isfinite(rh) && rw != 0 && rh != 0) {
        cairo_t* cr = cairo_create(dst);
        cairo_scale(cr, xScale, yScale);
        cairo_translate(cr, rect.x(), rect.y());
        cairo_scale(cr, rw / mw, rh / mh);
        cairo_set_source_surface(cr, mask, 0, 0);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_rectangle(cr, 0, 0, mw, mh);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(dst);
    }
    return dst;
}

// The pixels of `whole` inside the pixel rectangle at (left, top), `w` x `h`.
cairo_surface_t* cutOut(cairo_surface_t* whole, int left, int top, int w, int h) {
    cairo_surface_t* out = clearSurface(w, h);
    if (out == nullptr) return nullptr;
    const auto* source = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(whole));
    const int width = widthOf(whole);
    auto* rows = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(out));
    for (int y = 0; y < h; ++y)
        std::memcpy(rows + static_cast<std::size_t>(y) * w, source + static_cast<std::size_t>(top + y) * width + left,
                    sizeof(uint32_t) * w);
    cairo_surface_mark_dirty(out);
    return out;
}

// The same cut from `from`, which holds the whole picture (`width` x `height`) smaller,
// drawn at that smaller scale but at least `minWidth` x `minHeight` and at most `w` x `h`.
cairo_surface_t* cutOutScaled(cairo_surface_t* from, int width, int height, int left, int top, int w, int h,
                              int minWidth, int minHeight) {
    const double xScale = static_cast<double>(widthOf(from)) / width, yScale = static_cast<double>(heightOf(from)) / height;
    const int ow = std::clamp(static_cast<int>(std::ceil(w * xScale)), std::min(minWidth, w), w);
    const int oh = std::clamp(static_cast<int>(std::ceil(h * yScale)), std::min(minHeight, h), h);
    cairo_surface_t* dst = clearSurface(ow, oh);
    if (dst != nullptr) paintScaled(dst, from, ow / (w * xScale), oh / (h * yScale), -left * xScale, -top * yScale);
    return dst;
}

// The pixels of a scale-1 picture that `derive` makes as each use asks (Store::derive).
std::shared_ptr<Image::Store> derivedStore(int pixelWidth, int pixelHeight,
                                           std::function<cairo_surface_t*(int, int)> derive) {
    auto store = std::make_shared<Image::Store>();
    store->width = pixelWidth;
    store->height = pixelHeight;
    store->redecodable = true;
    store->reducible = true;
    store->derive = std::move(derive);
    store->waiting.store(true);
    return store;
}

// A photo (a large JPEG, a PNG past the bound, or a picture made from one) whose whole is not decoded.
bool photoWaiting(const std::shared_ptr<Image::Store>& store) {
    return store && store->reducible && store->waiting.load(std::memory_order_acquire);
}

}  // namespace

std::shared_ptr<Image> Image::overlaid(const Image& mask, const Rect& rect) const {
    if (photoWaiting(store_)) {
        // A photo not decoded whole: so is the overlay, made at the size each use asks.
        const int width = pixelWidth_, height = pixelHeight_;
        cairo_surface_t* maskPixels = mask.surface();
        std::shared_ptr<cairo_surface_t> held(maskPixels ? cairo_surface_reference(maskPixels) : nullptr,
                                              [](cairo_surface_t* s) { if (s) cairo_surface_destroy(s); });
        auto store = derivedStore(width, height, [photo = store_, width, height, held,
                                                  rect](int minWidth, int minHeight) -> cairo_surface_t* {
            const SurfaceRef from(photo->lend(minWidth, minHeight));
            if (!from) return nullptr;
            return overlay(from.get(), held.get(), rect, static_cast<double>(widthOf(from.get())) / width,
                           static_cast<double>(heightOf(from.get())) / height);
        });
        return std::shared_ptr<Image>(new Image(width, height, 1, std::move(store)));
    }
    const SurfaceRef all(wholeSurface());
    if (!all) return nullptr;
    cairo_surface_t* dst = overlay(all.get(), mask.surface(), rect, 1, 1);
    return dst ? std::make_shared<Image>(dst, 1) : nullptr;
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
    if (photoWaiting(store_)) {
        // A photo not decoded whole: so is the cut, made at the size each use asks.
        const int width = pixelWidth_, height = pixelHeight_;
        auto store = derivedStore(w, h, [photo = store_, width, height, left, top, w, h](int minWidth,
                                                                                int minHeight) -> cairo_surface_t* {
            const bool every = minWidth < 1 || minHeight < 1;
            const auto wanted = [](int least, int part, int whole) {
                return static_cast<int>(std::min<std::int64_t>(
                    whole, (static_cast<std::int64_t>(least) * whole + part - 1) / part));
            };
            const SurfaceRef from(every ? photo->lend(0, 0)
                                        : photo->lend(wanted(minWidth, w, width), wanted(minHeight, h, height)));
            if (!from) return nullptr;
            if (widthOf(from.get()) == width && heightOf(from.get()) == height)
                return cutOut(from.get(), left, top, w, h);
            if (every) return nullptr;
            return cutOutScaled(from.get(), width, height, left, top, w, h, minWidth, minHeight);
        });
        return std::shared_ptr<Image>(new Image(w, h, 1, std::move(store)));
    }
    const SurfaceRef all(wholeSurface());
    if (!all || widthOf(all.get()) != pixelWidth_ || heightOf(all.get()) != pixelHeight_) return nullptr;
    cairo_surface_t* out = cutOut(all.get(), left, top, w, h);
    return out ? std::make_shared<Image>(out, 1) : nullptr;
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
    if (w < 1 || h < 1 || w > 8192 || h > 8192 || pixelWidth_ < 1 || pixelHeight_ < 1 || !store_) return nullptr;
    // A large photo is decoded for this at about the new size, not whole.
    const SurfaceRef src(store_->covering(w, h, false));
    cairo_surface_t* dst = src ? clearSurface(w, h) : nullptr;
    if (dst == nullptr) return nullptr;
    cairo_t* cr = cairo_create(dst);
    cairo_scale(cr, static_cast<double>(w) / widthOf(src.get()), static_cast<double>(h) / heightOf(src.get()));
    cairo_set_source_surface(cr, src.get(), 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(dst);
    return std::make_shared<Image>(dst, scale);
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

// A named picture's file: small pictures decoded now, large ones when first drawn.
std::shared_ptr<Image> Image::namedFromFile(const std::string& file) {
    const std::filesystem::path path(file);
    std::string stem = path.filename().string();
    hasImageExtension(stem, &stem);
    const double scale = scaleOfFileName(stem);
    auto content = fnd::AppPaths::readFile(path);
    if (!content) return nullptr;
    fnd::Bytes data(content->begin(), content->end());
    content.reset();
    const auto size = uprightSize(data, Orientation::Apply);
    if (!size || !admissibleSize(size->first, size->second)) return nullptr;
    if (static_cast<std::int64_t>(size->first) * size->second < kLargePicturePixels) return Image::fromData(data, scale);
    auto image = waitingForDrawing(std::move(data), size->first, size->second, scale);
    // A screenful (a launch, intro or guide picture): its drawings are kept across runs,
    // known by the file's name and place, and valid while its size and time hold.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        Store& store = *image->store_;
        store.keptStem = stem + "-" + fnd::format("%016zx", std::hash<std::string>{}(path.string()));
        store.sourceBytes = static_cast<std::uint64_t>(info.st_size);
        store.sourceModified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    }
    return image;
}

std::shared_ptr<Image> Image::waitingForDrawing(fnd::Bytes&& data, int pixelWidth, int pixelHeight, double scale) {
    auto store = std::make_shared<Store>();
    store->encoded = std::move(data);
    store->width = pixelWidth;
    store->height = pixelHeight;
    store->redecodable = true;
    store->waiting.store(true);
    return std::shared_ptr<Image>(new Image(pixelWidth, pixelHeight, scale, std::move(store)));
}

// On a screen 568 points tall a "-568h" variant ("name-568h@2x.png", the picture drawn
// for that screen's aspect) comes before the plain one, as the phone's asset catalogues
// pick their 4-inch variant; the cache keeps the two apart.
std::shared_ptr<Image> Image::named(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name == "." || name == "..")
        return nullptr;
    auto& r = registry();
    const bool tall = Screen::main().size().height == 568;
    // The same name gives another picture on the 568-point screen.
    const std::string key = tall ? name + "\n568h" : name;
    {
        std::lock_guard lock(r.mutex);
        if (auto it = r.cache.find(key); it != r.cache.end()) {
            if (it->second.held) return it->second.held;
            if (auto used = it->second.used.lock()) return used;
            r.cache.erase(it);
        }
    }
    std::string stem = name;
    std::vector<std::string> candidates;
    if (hasImageExtension(name, &stem)) {
        const std::string ext = name.substr(stem.size());
        if (scaleOfFileName(stem) == 1) {
            if (tall) candidates.push_back(stem + "-568h@2x" + ext);
            candidates.push_back(stem + "@2x" + ext);
        }
        candidates.push_back(name);
    } else {
        if (tall) candidates.push_back(stem + "-568h@2x.png");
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
            found = namedFromFile(path.string());
            if (found) break;
        }
        if (found) break;
    }
    if (found) {
        std::lock_guard lock(r.mutex);
        auto& entry = r.cache[key];
        if (found->isDecoded())
            entry = {found, {}};
        else
            entry = {nullptr, found};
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
    const uint32_t* words = pixels();
    if (words == nullptr) return Color::clear();
    const uint32_t p = words[static_cast<std::size_t>(py) * pixelWidth_ + px];
    const double a = ((p >> 24) & 0xFF) / 255.0;
    if (a <= 0) return Color::clear();
    auto ch = [&](int shift) { return std::min(1.0, ((p >> shift) & 0xFF) / 255.0 / a); };
    return Color{ch(16), ch(8), ch(0), a};
}

}  // namespace ui
