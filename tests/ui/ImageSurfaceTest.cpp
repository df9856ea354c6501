#include "platform/ui/Image.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/Painter.h"

#include "platform/device/PictureCodec.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoopIo.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ui;

// A PNG written by libpng of any colour type and depth; `row(y, bytes)` fills row y.
fnd::Bytes pngOfKind(int w, int h, int colorType, int depth, const std::function<void(int, std::vector<uint8_t>&)>& row,
                     const std::vector<png_color>& palette = {}, const std::vector<uint8_t>& trns = {},
                     int interlace = PNG_INTERLACE_NONE) {
    fnd::Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<fnd::Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, w, h, depth, colorType, interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    std::vector<uint8_t> bytes(png_get_rowbytes(png, info));
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y) {
            row(y, bytes);
            png_write_row(png, bytes.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A plain opaque picture of one colour (RGB, 8 bits).
fnd::Bytes opaquePng(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    return pngOfKind(w, h, PNG_COLOR_TYPE_RGB, 8, [&](int, std::vector<uint8_t>& bytes) {
        for (int x = 0; x < w; ++x) bytes[x * 3] = r, bytes[x * 3 + 1] = g, bytes[x * 3 + 2] = b;
    });
}

void storeFile(const std::filesystem::path& path, const fnd::Bytes& bytes) {
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

bool near(const Color& a, const Color& b) {
    const double e = 1.5 / 255;
    return std::abs(a.r - b.r) <= e && std::abs(a.g - b.g) <= e && std::abs(a.b - b.b) <= e && std::abs(a.a - b.a) <= e;
}

std::string describe(const Color& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

// The colour of the window pixel (x, y) after drawing `image` over a 4 x 4 clear window.
Color drawnColor(const Image& image, int x, int y) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    cairo_t* cr = cairo_create(target);
    {
        Painter painter(cr);
        painter.drawImage(image, Rect::make(0, 0, 4, 4));
    }
    cairo_destroy(cr);
    cairo_surface_flush(target);
    const uint32_t p = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(target))[y * 4 + x];
    cairo_surface_destroy(target);
    const double a = (p >> 24) / 255.0;
    if (a == 0) return Color::clear();
    return Color{((p >> 16) & 0xFF) / 255.0 / a, ((p >> 8) & 0xFF) / 255.0 / a, (p & 0xFF) / 255.0 / a, a};
}

TEST(ImageSurface, EveryPngKindDecodesToPremultipliedArgb) {
    const struct {
        const char* name;
        fnd::Bytes png;
        Color expected;
    } cases[] = {
        {"rgb 8", opaquePng(3, 2, 255, 0, 0), Color::rgba(1, 0, 0, 1)},
        {"grey 8", pngOfKind(3, 2, PNG_COLOR_TYPE_GRAY, 8, [](int, std::vector<uint8_t>& b) { std::fill(b.begin(), b.end(), 51); }),
         Color::rgba(0.2, 0.2, 0.2, 1)},
        {"grey 1 bit", pngOfKind(3, 2, PNG_COLOR_TYPE_GRAY, 1, [](int, std::vector<uint8_t>& b) { b[0] = 0xFF; }),
         Color::rgba(1, 1, 1, 1)},
        {"palette with transparency",
         pngOfKind(3, 2, PNG_COLOR_TYPE_PALETTE, 8, [](int, std::vector<uint8_t>& b) { std::fill(b.begin(), b.end(), 1); },
                   {{0, 0, 0}, {0, 0, 255}}, {255, 102}),
         Color::rgba(0, 0, 1, 0.4)},
        {"grey alpha clear",
         pngOfKind(3, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, [](int, std::vector<uint8_t>& b) { std::fill(b.begin(), b.end(), 0); }),
         Color::clear()},
        {"rgba 16 half",
         pngOfKind(3, 2, PNG_COLOR_TYPE_RGB_ALPHA, 16,
                   [](int, std::vector<uint8_t>& b) {
                       for (std::size_t i = 0; i < b.size(); i += 8) {
                           b[i] = b[i + 1] = 0xFF;             // red
                           b[i + 2] = b[i + 3] = 0;            // green
                           b[i + 4] = b[i + 5] = 0;            // blue
                           b[i + 6] = 0x80, b[i + 7] = 0x80;   // alpha about a half
                       }
                   }),
         Color::rgba(1, 0, 0, 128 / 255.0)},
    };
    for (const auto& c : cases) {
        auto image = Image::fromData(c.png, 2);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->size(), (Size{1.5, 1})) << c.name;
        EXPECT_TRUE(near(image->colorAt(1, 1), c.expected)) << c.name << ": " << describe(image->colorAt(1, 1));
        // The painter draws the picture's own pixels.
        EXPECT_TRUE(near(drawnColor(*image, 2, 2), c.expected)) << c.name;
    }
}

TEST(ImageSurface, CopiesAndCutsKeepTheirOwnPixels) {
    auto source = Image::fromData(opaquePng(8, 8, 0, 255, 0));
    ASSERT_TRUE(source);
    auto cut = source->cropped(Rect::make(2, 2, 3, 3));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->pixelWidth(), 3);
    auto marked = source->overlaid(*Image::filled(Color::red(), Size{1, 1}, 1), Rect::make(0, 0, 4, 4));
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->colorAt(1, 1), Color::rgba(1, 0, 0, 1));
    EXPECT_EQ(marked->colorAt(6, 6), Color::rgba(0, 1, 0, 1));
    EXPECT_EQ(source->colorAt(1, 1), Color::rgba(0, 1, 0, 1)) << "the source was drawn into";
    auto stretchy = source->resizableImage(EdgeInsets{1, 1, 1, 1});
    source.reset();
    EXPECT_EQ(stretchy->colorAt(4, 4), Color::rgba(0, 1, 0, 1)) << "copies share the pixels";
    EXPECT_EQ(cut->colorAt(0, 0), Color::rgba(0, 1, 0, 1));
}

class LargeNamedPictureTest : public ::testing::Test {
protected:
    LargeNamedPictureTest() {
        dir = home.path() / "screens";
        storeFile(dir / "screen@2x.png", opaquePng(600, 700, 0, 0, 255));
        storeFile(dir / "icon@2x.png", opaquePng(40, 40, 255, 0, 0));
        // The header promises a screenful; the pixel data is cut short.
        const fnd::Bytes whole = opaquePng(600, 700, 0, 0, 255);
        storeFile(dir / "cut@2x.png", fnd::Bytes(whole.begin(), whole.begin() + 60));
        Image::addSearchDirectory(dir.string());
    }
    ~LargeNamedPictureTest() override { Image::clearNamedCache(); }

    kvntest::TempHome home;
    std::filesystem::path dir;
};

TEST_F(LargeNamedPictureTest, DecodedWhenFirstDrawnAndKeptOnlyWhileUsed) {
    auto screen = Image::named("screen");
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->isDecoded());
    EXPECT_EQ(screen->size(), (Size{300, 350}));
    EXPECT_EQ(Image::named("screen@2x.png")->pixelWidth(), 600);
    EXPECT_EQ(Image::named("screen"), screen) << "kept while in use";
    EXPECT_FALSE(screen->isDecoded()) << "a lookup decodes nothing";

    EXPECT_EQ(drawnColor(*screen, 1, 1), Color::rgba(0, 0, 1, 1));
    EXPECT_FALSE(screen->isDecoded()) << "drawn from a drawing at the size drawn";
    auto stretchy = screen->resizableImage(EdgeInsets{});
    EXPECT_EQ(stretchy->colorAt(599, 699), Color::rgba(0, 0, 1, 1));
    EXPECT_TRUE(screen->isDecoded());

    std::weak_ptr<Image> weakScreen = screen;
    screen.reset();
    stretchy.reset();
    EXPECT_TRUE(weakScreen.expired()) << "the cache holds a large picture for the run";
    auto again = Image::named("screen");
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->isDecoded());
    EXPECT_EQ(again->colorAt(10, 10), Color::rgba(0, 0, 1, 1));

    // Small pictures are decoded at once and kept.
    std::weak_ptr<Image> weakIcon = Image::named("icon");
    ASSERT_FALSE(weakIcon.expired());
    EXPECT_TRUE(weakIcon.lock()->isDecoded());
}

TEST_F(LargeNamedPictureTest, APictureThatFailsLateIsDrawnClear) {
    auto cut = Image::named("cut");
    ASSERT_TRUE(cut) << "the header is sound";
    EXPECT_EQ(cut->pixelWidth(), 600);
    EXPECT_EQ(drawnColor(*cut, 1, 1), Color::clear());
    EXPECT_EQ(cut->colorAt(300, 300), Color::clear());
    ASSERT_TRUE(cut->pixels());
    EXPECT_FALSE(cut->jpegData(0.5)->empty());
}

// A screenful with see-through parts (alpha rising left to right, colour changing down).
fnd::Bytes guidePng(int w, int h) {
    return pngOfKind(w, h, PNG_COLOR_TYPE_RGB_ALPHA, 8, [&](int y, std::vector<uint8_t>& bytes) {
        for (int x = 0; x < w; ++x) {
            bytes[x * 4] = static_cast<uint8_t>(x * 7 + y);
            bytes[x * 4 + 1] = static_cast<uint8_t>(y * 3);
            bytes[x * 4 + 2] = static_cast<uint8_t>(255 - y);
            bytes[x * 4 + 3] = static_cast<uint8_t>(x * 255 / (w - 1));
        }
    });
}

// The pixels of a frame drawn through `cr` into `target`; ends both.
std::vector<uint32_t> finishedFrame(cairo_t* cr, cairo_surface_t* target) {
    cairo_destroy(cr);
    cairo_surface_flush(target);
    const auto* p = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(target));
    std::vector<uint32_t> out(p, p + static_cast<std::size_t>(cairo_image_surface_get_width(target)) *
                                         cairo_image_surface_get_height(target));
    cairo_surface_destroy(target);
    return out;
}

// The frame's bytes after drawing `image` at `rect` (points) over grey, at `scale`; with
// `alpha` below 1, half-transparent inside a layer clipped to the rect (as a view clips to
// its bounds).
std::vector<uint32_t> frameWith(const Image& image, const Rect& rect, int w, int h, double scale, double alpha = 1) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(target);
    cairo_scale(cr, scale, scale);
    {
        Painter painter(cr);
        painter.fillRect(Rect::make(0, 0, w, h), Color::rgba(0.5, 0.5, 0.5, 1));
        if (alpha < 1) {
            painter.clipRect(rect);
            painter.beginLayer();
        }
        painter.drawImage(image, rect, alpha);
        if (alpha < 1) painter.endLayer(1);
    }
    return finishedFrame(cr, target);
}

// The largest difference of one channel between two frames of the same size.
int largestDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            worst = std::max(worst, std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF)));
    return worst;
}

std::vector<std::filesystem::path> keptDrawings() {
    std::vector<std::filesystem::path> found;
    for (const auto& path : fnd::AppPaths::listRecursive(fnd::AppPaths::caches() / "Pictures"))
        if (path.extension() == ".argb") found.push_back(path);
    return found;
}

TEST_F(LargeNamedPictureTest, DrawnOnceAtTheDrawnSizeAndKeptForLaterRuns) {
    kvntest::VirtualClock clock;
    const fnd::Bytes png = guidePng(640, 1136);
    storeFile(dir / "guide@2x.png", png);
    // The guide's 640 x 1136 picture over a 375 x 667 screen at scale 2, whole and offset.
    const Rect screen = Rect::make(0, 0, 375, 667);
    const Rect offset = Rect::make(10, 20.5, 375, 667);
    auto plain = Image::fromData(png, 2);   // not a named one: drawn from the whole
    ASSERT_TRUE(plain);
    const auto wanted = frameWith(*plain, screen, 750, 1334, 2);
    const auto wantedOffset = frameWith(*plain, offset, 800, 1400, 2);

    const std::size_t before = Image::decodedBytes();
    auto guide = Image::named("guide");
    ASSERT_TRUE(guide);
    EXPECT_TRUE(frameWith(*guide, screen, 750, 1334, 2) == wanted) << "drawn ahead, the same frame";
    EXPECT_FALSE(guide->isDecoded()) << "only the drawing is made";
    EXPECT_EQ(Image::decodedBytes() - before, 750u * 1334 * 4);
    // Placed elsewhere, only the sampling positions' rounding differs.
    EXPECT_LE(largestDifference(frameWith(*guide, offset, 800, 1400, 2), wantedOffset), 2);
    ASSERT_TRUE(clock.runUntil([] { return keptDrawings().size() == 1; }));
    const auto kept = keptDrawings().front();
    EXPECT_EQ(std::filesystem::file_size(kept), 64 + 750u * 1334 * 4);

    // A later run draws the kept drawing: made red here, red comes out.
    const uint32_t red = 0xFFFF0000u;
    const auto redden = [&] {
        auto bytes = fnd::AppPaths::readFile(kept);
        ASSERT_TRUE(bytes);
        for (std::size_t i = 64; i + 4 <= bytes->size(); i += 4) std::memcpy(bytes->data() + i, &red, 4);
        ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(kept, *bytes));
    };
    const auto keptAgain = [&] {
        const auto bytes = fnd::AppPaths::readFile(kept);
        return bytes && bytes->size() == 64 + 750u * 1334 * 4 && std::memcmp(bytes->data() + 64, &red, 4) != 0;
    };
    redden();
    guide.reset();
    Image::clearNamedCache();
    EXPECT_EQ(frameWith(*Image::named("guide"), screen, 750, 1334, 2)[750 * 600 + 300], red);

    // A kept drawing that is cut short, or older than its picture file, is not used.
    const struct {
        const char* name;
        std::function<void()> spoil;
    } cases[] = {
        {"cut short", [&] { std::filesystem::resize_file(kept, 64 + 750 * 1334 * 2); }},
        {"picture file changed",
         [&] {
             redden();
             std::filesystem::last_write_time(dir / "guide@2x.png",
                                              std::filesystem::last_write_time(dir / "guide@2x.png") + std::chrono::seconds(5));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        Image::clearNamedCache();
        EXPECT_TRUE(frameWith(*Image::named("guide"), screen, 750, 1334, 2) == wanted);
        ASSERT_TRUE(clock.runUntil(keptAgain));
        Image::clearNamedCache();
        EXPECT_TRUE(frameWith(*Image::named("guide"), screen, 750, 1334, 2) == wanted) << "made again and kept";
    }
}

// A window at a scale in quarter steps puts a screenful's edges inside device pixels (375
// points at 1.5 are 562.5 pixels): the picture is drawn ahead there too, edges part-covered,
// and comes out as the whole decoding draws it, within resampling.
TEST_F(LargeNamedPictureTest, OffWholePixelsDrawnAheadWhereItLands) {
    kvntest::VirtualClock clock;
    const fnd::Bytes png = guidePng(640, 1136);
    storeFile(dir / "guide@2x.png", png);
    auto plain = Image::fromData(png, 2);
    ASSERT_TRUE(plain);
    const struct {
        const char* name;
        double scale;
        Rect rect;
        bool drawnAhead;
    } cases[] = {
        {"1.5, from the origin", 1.5, Rect::make(0, 0, 375, 667), true},
        {"1.25, a quarter pixel in", 1.25, Rect::make(10, 20.5, 375, 667), true},
        {"1.75, off by halves", 1.75, Rect::make(0.5, 0.5, 320.5, 568), true},
        {"0.75, shrunk", 0.75, Rect::make(1, 3, 375, 667), true},
        {"1.5, off the grid of 64ths", 1.5, Rect::make(0.1, 0, 375, 667), false},
        {"2, half a pixel in (on its way)", 2, Rect::make(0.25, 0, 375, 667), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& kept : keptDrawings()) std::filesystem::remove(kept);
        Image::clearNamedCache();
        const int w = static_cast<int>(std::ceil((c.rect.maxX() + 2) * c.scale));
        const int h = static_cast<int>(std::ceil((c.rect.maxY() + 2) * c.scale));
        const auto wanted = frameWith(*plain, c.rect, w, h, c.scale);
        auto guide = Image::named("guide");
        ASSERT_TRUE(guide);
        EXPECT_LE(largestDifference(frameWith(*guide, c.rect, w, h, c.scale), wanted), 2);
        EXPECT_EQ(guide->isDecoded(), !c.drawnAhead);
        if (!c.drawnAhead) continue;
        ASSERT_TRUE(clock.runUntil([] { return keptDrawings().size() == 1; }));
        // A later run takes the kept drawing.
        guide.reset();
        Image::clearNamedCache();
        guide = Image::named("guide");
        EXPECT_LE(largestDifference(frameWith(*guide, c.rect, w, h, c.scale), wanted), 2);
        EXPECT_LE(largestDifference(frameWith(*guide, c.rect, w, h, c.scale, 0.5),
                                    frameWith(*plain, c.rect, w, h, c.scale, 0.5)),
                  2)
            << "in a clipped layer, half-transparent";
        EXPECT_FALSE(guide->isDecoded());
        // Moved by a fraction of a pixel (a scroll): not drawn ahead again; drawn from the
        // drawing in hand while the whole is decoded aside, then from the whole.
        const Rect moved = c.rect.offsetBy(0.25, 0);
        frameWith(*guide, moved, w, h, c.scale);
        ASSERT_TRUE(clock.runUntil([&] { return guide->isDecoded(); }));
        EXPECT_LE(largestDifference(frameWith(*guide, moved, w, h, c.scale), frameWith(*plain, moved, w, h, c.scale)), 0);
        EXPECT_EQ(keptDrawings().size(), 1u);
    }

    // The kept drawing is what a later run draws (made red here, red comes out), unless it
    // is cut short: then the picture is decoded again.
    const Rect rect = Rect::make(0, 0, 375, 667);
    const auto wanted = frameWith(*plain, rect, 563, 1001, 1.5);
    for (const auto& kept : keptDrawings()) std::filesystem::remove(kept);
    Image::clearNamedCache();
    frameWith(*Image::named("guide"), rect, 563, 1001, 1.5);
    ASSERT_TRUE(clock.runUntil([] { return keptDrawings().size() == 1; }));
    const auto kept = keptDrawings().front();
    EXPECT_TRUE(kept.filename().string().ends_with("-562.5x1000.5+0+0.argb")) << kept;
    EXPECT_EQ(std::filesystem::file_size(kept), 64 + 563u * 1001 * 4);
    auto bytes = fnd::AppPaths::readFile(kept);
    ASSERT_TRUE(bytes);
    const uint32_t red = 0xFFFF0000u;
    for (std::size_t i = 64; i + 4 <= bytes->size(); i += 4) std::memcpy(bytes->data() + i, &red, 4);
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(kept, *bytes));
    Image::clearNamedCache();
    EXPECT_EQ(frameWith(*Image::named("guide"), rect, 563, 1001, 1.5)[563 * 500 + 300], red);
    std::filesystem::resize_file(kept, 64 + 563 * 1001 * 2);
    Image::clearNamedCache();
    EXPECT_LE(largestDifference(frameWith(*Image::named("guide"), rect, 563, 1001, 1.5), wanted), 2) << "cut short";
}

// Pages side by side in a window of 375 points at 1.25 (469 pixels, the last one part
// covered), as a paging view shows them: a picture that gives no pixel is not fetched at all,
// one that reaches a part of a pixel is drawn.
TEST_F(LargeNamedPictureTest, APictureWhollyOutsideTheClipIsNotFetched) {
    const uint8_t shades[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    for (int i = 0; i < 4; ++i)
        storeFile(dir / ("page" + std::to_string(i) + "@2x.png"), opaquePng(640, 1136, shades[i][0], shades[i][1], shades[i][2]));
    enum class Clip { None, KeptAside, Cairos, Rounded };
    const struct {
        const char* name;
        Clip clip;
        double scrolled;          // points the pages are moved left
        bool mask;                // drawn as a mask (a pressed button's look)
        std::vector<int> fetched;  // the pages whose pixels are fetched
    } cases[] = {
        {"the window's edge alone: the second page covers a quarter of its last pixel", Clip::None, 0, false, {0, 1}},
        {"the view's clip, kept aside", Clip::KeptAside, 0, false, {0}},
        {"the view's clip, Cairo's", Clip::Cairos, 0, false, {0}},
        {"a rounded clip", Clip::Rounded, 0, false, {0}},
        {"scrolled a quarter point: two pages share the window", Clip::KeptAside, 0.25, false, {0, 1}},
        {"scrolled to the third page", Clip::KeptAside, 750, false, {2}},
        {"as masks", Clip::KeptAside, 375, true, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image::clearNamedCache();
        for (const auto& kept : keptDrawings()) std::filesystem::remove(kept);
        std::vector<std::shared_ptr<Image>> pages;
        for (int i = 0; i < 4; ++i) pages.push_back(Image::named("page" + std::to_string(i)));
        // The frame with the pages `drawn`, and the bytes of pixels each one fetched.
        std::vector<std::size_t> fetchedBytes(4, 0);
        const auto frame = [&](const std::vector<int>& drawn) {
            cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 469, 834);
            cairo_t* cr = cairo_create(target);
            cairo_scale(cr, 1.25, 1.25);
            {
                Painter painter(cr);
                const Rect window = Rect::make(0, 0, 375, 667);
                if (c.clip == Clip::KeptAside) painter.clipRoundedRect(window, 0);
                if (c.clip == Clip::Cairos) painter.clipRect(window);
                if (c.clip == Clip::Rounded) painter.clipRoundedRect(window, 20);
                painter.translate(-c.scrolled, 0);
                for (int i : drawn) {
                    const Rect page = Rect::make(375 * i, 0, 375, 667);
                    const std::size_t before = Image::decodedBytes();
                    if (c.mask)
                        painter.fillImageMask(*pages[i], page, Color::black());
                    else
                        painter.drawImage(*pages[i], page);
                    fetchedBytes[i] += Image::decodedBytes() - before;
                }
            }
            return finishedFrame(cr, target);
        };
        const auto all = frame({0, 1, 2, 3});
        for (int i = 0; i < 4; ++i) {
            const bool fetched = std::ranges::find(c.fetched, i) != c.fetched.end();
            EXPECT_EQ(fetchedBytes[i] > 0, fetched) << "page " << i;
            EXPECT_FALSE(pages[i]->isDecoded()) << "page " << i;
            // A page fetched is one that shows: the frame without it differs.
            std::vector<int> others;
            for (int j = 0; j < 4; ++j)
                if (j != i) others.push_back(j);
            EXPECT_EQ(frame(others) != all, fetched) << "page " << i;
        }
    }
}

TEST_F(LargeNamedPictureTest, ThreadsDrawingFirstShareOneDecoding) {
    auto screen = Image::named("screen");
    ASSERT_TRUE(screen);
    std::vector<const uint32_t*> seen(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { seen[i] = screen->pixels(); });
    for (auto& t : threads) t.join();
    for (const uint32_t* p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(screen->colorAt(0, 0), Color::rgba(0, 0, 1, 1));
}

// An opaque page: its red rising evenly left to right (a slope that sampling between pixels
// keeps), its green and blue telling it from its neighbours.
fnd::Bytes pagePng(int w, int h, uint8_t g, uint8_t b) {
    return pngOfKind(w, h, PNG_COLOR_TYPE_RGB, 8, [&](int, std::vector<uint8_t>& bytes) {
        for (int x = 0; x < w; ++x)
            bytes[x * 3] = static_cast<uint8_t>(x * 255 / (w - 1)), bytes[x * 3 + 1] = g, bytes[x * 3 + 2] = b;
    });
}

// A paging view let go for the first time (the intro): two screenful pages drawn at half
// their size (a window of one pixel a point), dragged on whole pixels, then let go to slide
// back on an ease-out, mostly between pixels, to rest. Each page is decoded once for its
// drawing ahead. After the release no frame waits for a decoding: the drawings ahead serve,
// moved, while each whole is decoded once on a worker; the frames after it is taken in are
// drawn from it, and, within the app's bound, nothing is let go and decoded again.
TEST_F(LargeNamedPictureTest, APageLetGoSlidesWithoutWaitingForADecoding) {
    kvntest::VirtualClock clock;
    constexpr std::size_t kWhole = 750 * 1334 * 4;
    struct BudgetBack {
        ~BudgetBack() { Image::setDecodedBudget(Image::kDefaultDecodedBudget); }
    } budgetBack;
    const fnd::Bytes pngs[2] = {pagePng(750, 1334, 255, 0), pagePng(750, 1334, 0, 255)};
    storeFile(dir / "slide1.png", pngs[0]);
    storeFile(dir / "slide2.png", pngs[1]);
    // The 375 x 667 window with the pages scrolled `offset` points, over grey.
    const auto frame = [](const std::vector<std::shared_ptr<Image>>& pages, double offset) {
        cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 375, 667);
        cairo_t* cr = cairo_create(target);
        {
            Painter painter(cr);
            painter.fillRect(Rect::make(0, 0, 375, 667), Color::rgba(0.5, 0.5, 0.5, 1));
            painter.clipRect(Rect::make(0, 0, 375, 667));
            painter.translate(-offset, 0);
            for (std::size_t i = 0; i < pages.size(); ++i) painter.drawImage(*pages[i], Rect::make(375.0 * i, 0, 375, 667));
        }
        return finishedFrame(cr, target);
    };
    const std::vector<double> drag = {0, 20, 60, 100, 150, 180};
    const std::vector<double> slide = {176.4, 161.8, 140.25, 113.7, 85.1, 60, 33.9, 15.6, 4.2, 1, 0};
    // The frames as the wholes draw them, made before the pages are (and let go).
    std::map<double, std::vector<uint32_t>> wanted;
    {
        const std::vector<std::shared_ptr<Image>> plain = {Image::fromData(pngs[0]), Image::fromData(pngs[1])};
        ASSERT_TRUE(plain[0] && plain[1]);
        for (const auto& offsets : {drag, slide})
            for (double offset : offsets) wanted[offset] = frame(plain, offset);
    }
    Image::setDecodedBudget(4 * kWhole);   // the app's: four screenfuls at the phone's scale
    clock.advance(0);
    const std::vector<std::shared_ptr<Image>> pages = {Image::named("slide1"), Image::named("slide2")};
    ASSERT_TRUE(pages[0] && pages[1]);

    const std::uint64_t start = Image::decodings();
    for (double offset : drag) {
        EXPECT_LE(largestDifference(frame(pages, offset), wanted[offset]), 2) << "dragged to " << offset;
        clock.advance(1.0 / 60);
    }
    EXPECT_EQ(Image::decodings() - start, 2u) << "each page decoded once, for its drawing ahead";
    EXPECT_FALSE(pages[0]->isDecoded() || pages[1]->isDecoded());

    // Let go.
    const std::uint64_t released = Image::decodings(), onMain = Image::decodingsOnThisThread();
    for (double offset : slide) {
        EXPECT_LE(largestDifference(frame(pages, offset), wanted[offset]), 3) << "slid to " << offset;
        clock.advance(1.0 / 60);
    }
    EXPECT_EQ(Image::decodingsOnThisThread(), onMain) << "no frame waited for a decoding";
    ASSERT_TRUE(clock.runUntil([&] { return pages[0]->isDecoded() && pages[1]->isDecoded(); }));
    EXPECT_EQ(Image::decodings() - released, 2u) << "each whole decoded once, aside";
    EXPECT_LE(Image::decodedBytes(), 4 * kWhole);

    // Dragged and let go again: every frame from the wholes in hand.
    for (const auto& offsets : {drag, slide})
        for (double offset : offsets) {
            EXPECT_EQ(largestDifference(frame(pages, offset), wanted[offset]), 0) << "again at " << offset;
            clock.advance(1.0 / 60);
        }
    EXPECT_EQ(Image::decodings() - released, 2u);
    EXPECT_LE(Image::decodedBytes(), 4 * kWhole);

    // A page that goes while its whole is decoded aside leaves nothing behind.
    storeFile(dir / "slide3.png", pngs[0]);
    const std::size_t held = Image::decodedBytes();
    {
        std::vector<std::shared_ptr<Image>> last = {Image::named("slide3")};
        ASSERT_TRUE(last[0]);
        frame(last, 0);
        frame(last, 0.5);
    }
    Image::clearNamedCache();
    ASSERT_TRUE(clock.runUntil([] { return fnd::PendingWork::outstanding() == 0; }));
    EXPECT_EQ(Image::decodedBytes(), held);
}

// A whole decoded aside changes nothing drawn until it is taken in: the picture's next
// drawing takes it in, making no frame of its own (a move's frames keep in step with it); a
// picture not drawn again is taken in by the loop shortly after, with a frame to show it.
TEST_F(LargeNamedPictureTest, AWholeDecodedAsideIsTakenInByTheNextDrawingOrShortlyAfter) {
    kvntest::VirtualClock clock;
    for (const bool drawnAgain : {true, false}) {
        SCOPED_TRACE(drawnAgain ? "drawn again" : "at rest");
        Image::clearNamedCache();
        const auto screen = Image::named("screen");
        ASSERT_TRUE(screen);
        const auto draw = [&](double x) {
            const fnd::UncountedWork asTheDisplayDraws;
            frameWith(*screen, Rect::make(x, 0, 300, 350), 302, 350, 1);
        };
        draw(0);
        draw(0.5);
        const std::uint64_t work = fnd::runLoopWorkDone();
        ASSERT_TRUE(clock.runUntil([] { return fnd::PendingWork::outstanding() == 0; }));   // decoded aside
        EXPECT_FALSE(screen->isDecoded());
        if (drawnAgain) draw(1.25);
        EXPECT_EQ(screen->isDecoded(), drawnAgain);
        clock.advance(1);
        EXPECT_TRUE(screen->isDecoded());
        EXPECT_EQ(fnd::runLoopWorkDone() > work, !drawnAgain) << "a frame is due";
    }
}

TEST(ImageSurface, DownloadedPictureArrivesOnTheMainThreadWithItsDiskCopy) {
    kvntest::TempHome home;
    kvntest::VirtualClock clock;
    kvntest::LoopbackServer server;
    const fnd::Bytes png = opaquePng(30, 20, 0, 0, 255);
    server.on("GET", "/banner.png", [&](const kvntest::RecordedRequest&) {
        return kvntest::LoopbackResponse{200, {{"Content-Type", "image/png"}}, std::string(png.begin(), png.end())};
    });
    ImageCache::shared().clearMemory();
    const std::string url = server.url("/banner.png");
    const auto mainThread = std::this_thread::get_id();
    bool onMain = false, stored = false;
    std::shared_ptr<Image> answer;
    ImageCache::shared().loadImage(url, [&](std::shared_ptr<Image> image) {
        onMain = std::this_thread::get_id() == mainThread;
        stored = fnd::AppPaths::fileExists(ImageCache::shared().diskPath(url));
        answer = image;
    });
    ASSERT_TRUE(clock.runUntil([&] { return answer != nullptr; }));
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(stored);
    EXPECT_EQ(answer->colorAt(5, 5), Color::rgba(0, 0, 1, 1));
    EXPECT_EQ(ImageCache::shared().imageFromMemory(url), answer);
    EXPECT_EQ(ImageCache::shared().pendingCount(), 0u);
    ImageCache::shared().clearMemory();
}

// Pictures decoded from bytes share one bound, wherever they are held: past it the
// least recently drawn let their pixels go at the next turn of the loop, and come back
// when drawn again. A picture bigger than the whole bound is still drawn.
TEST(DecodedPictureBound, TheLeastRecentlyDrawnLetTheirPixelsGoAndAreDecodedAgain) {
    kvntest::VirtualClock clock;
    constexpr int kSide = 64;
    constexpr std::size_t kBytes = kSide * kSide * 4;
    struct BudgetBack {
        ~BudgetBack() { Image::setDecodedBudget(Image::kDefaultDecodedBudget); }
    } budgetBack;
    Image::setDecodedBudget(3 * kBytes);
    std::vector<std::shared_ptr<Image>> held;
    // One picture a frame: those of earlier frames are out of sight.
    for (int i = 0; i < 10; ++i) {
        held.push_back(Image::fromData(opaquePng(kSide, kSide, static_cast<uint8_t>(20 * i), 0, 255)));
        ASSERT_TRUE(held.back());
        EXPECT_TRUE(near(drawnColor(*held.back(), 1, 1), Color::rgba(20 * i / 255.0, 0, 1, 1))) << i;
        clock.advance(0);
    }
    EXPECT_LE(Image::decodedBytes(), 3 * kBytes);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(held[i]->isDecoded(), i >= 7) << i;

    // The first one drawn again is decoded again, and the least recently drawn gives way.
    EXPECT_TRUE(near(drawnColor(*held[0], 2, 2), Color::rgba(0, 0, 1, 1)));
    EXPECT_TRUE(held[0]->isDecoded());
    clock.advance(0);
    EXPECT_LE(Image::decodedBytes(), 3 * kBytes);
    EXPECT_TRUE(held[0]->isDecoded());
    EXPECT_FALSE(held[7]->isDecoded());
    EXPECT_EQ(held[0]->colorAt(5, 5), Color::rgba(0, 0, 1, 1));
    clock.advance(0);   // the next frame shows only the one below

    // One picture over the whole bound keeps its pixels while it is the last drawn.
    Image::setDecodedBudget(kBytes / 2);
    auto big = Image::fromData(opaquePng(kSide, kSide, 0, 255, 0));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->colorAt(0, 0), Color::rgba(0, 1, 0, 1));   // wanted whole
    clock.advance(0);
    EXPECT_TRUE(big->isDecoded());
    EXPECT_EQ(Image::decodedBytes(), kBytes);
    held.clear();
    big.reset();
    EXPECT_EQ(Image::decodedBytes(), 0u) << "pictures gone are no longer counted";
}

// Pictures in sight that need more than the bound are never dropped (each frame would
// decode them again): those drawn smaller than they are come back once at the size
// drawn, and later frames draw from that.
TEST(DecodedPictureBound, PicturesInSightPastTheBoundAreBroughtToTheSizeDrawnNotDropped) {
    kvntest::VirtualClock clock;
    constexpr int kSide = 64, kDrawn = 16;
    constexpr std::size_t kBytes = kSide * kSide * 4;
    struct BudgetBack {
        ~BudgetBack() { Image::setDecodedBudget(Image::kDefaultDecodedBudget); }
    } budgetBack;
    Image::setDecodedBudget(kBytes);   // one picture's worth; four are in sight
    std::vector<std::shared_ptr<Image>> onScreen;
    for (int i = 0; i < 4; ++i) onScreen.push_back(Image::fromData(opaquePng(kSide, kSide, 0, static_cast<uint8_t>(60 * i), 255)));
    // One frame: every picture drawn at a quarter of its size; the surfaces it used.
    const auto frame = [&] {
        std::vector<cairo_surface_t*> used;
        for (const auto& image : onScreen) {
            cairo_surface_t* s = image->surfaceForDrawing(kDrawn, kDrawn);
            EXPECT_TRUE(s);
            used.push_back(s);
        }
        for (cairo_surface_t* s : used) cairo_surface_destroy(s);
        clock.advance(0);   // the next turn: the bound is kept
        return used;
    };
    const std::uint64_t decoded = Image::decodings();
    frame();
    frame();
    EXPECT_LE(Image::decodedBytes(), kBytes);
    const auto second = frame();
    const auto third = frame();
    EXPECT_EQ(second, third) << "nothing in sight was dropped and decoded again";
    EXPECT_EQ(Image::decodedBytes(), onScreen.size() * kDrawn * kDrawn * 4);
    EXPECT_EQ(Image::decodings(), decoded) << "a PNG decodes only whole: brought smaller from the pixels in hand";
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(near(drawnColor(*onScreen[i], 1, 1), Color::rgba(0, 60 * i / 255.0, 1, 1))) << i;
        EXPECT_EQ(onScreen[i]->colorAt(40, 40), Color::rgba(0, 60 * i / 255.0, 1, 1)) << "whole when asked";
    }
}

// A PNG whose pixels alone pass the bound, when it arrives (here the picture cache's disk
// copy, read on a worker), is read through once and waits for its drawing: it holds no
// pixels until then, and its drawings decode it once, a row at a time, at about the size
// drawn. A picture within the bound is decoded as it arrives, as before.
TEST(DecodedPictureBound, APngPastTheBoundIsDecodedOnceAtTheSizeDrawn) {
    kvntest::TempHome home;
    kvntest::VirtualClock clock;
    constexpr int kSide = 512, kDrawn = 64;
    constexpr std::size_t kBound = 4 * kDrawn * kDrawn * 4;   // a sixteenth of the whole
    struct BudgetBack {
        ~BudgetBack() { Image::setDecodedBudget(Image::kDefaultDecodedBudget); }
    } budgetBack;
    Image::setDecodedBudget(kBound);
    ImageCache& cache = ImageCache::shared();
    cache.clearMemory();
    const std::string url = "http://pictures/large.png";
    storeFile(cache.diskPath(url), opaquePng(kSide, kSide, 0, 0, 255));
    const std::uint64_t before = Image::decodings();
    std::shared_ptr<Image> arrived;
    cache.loadImage(url, [&](std::shared_ptr<Image> image) { arrived = image; });
    ASSERT_TRUE(clock.runUntil([&] { return arrived != nullptr; }));
    clock.advance(0);   // its screen lays out before it draws it
    EXPECT_LE(Image::decodedBytes(), kBound) << "not drawn yet, it holds nothing past the bound";
    EXPECT_EQ(Image::decodings(), before);
    // Three frames draw it at its place.
    for (int frame = 0; frame < 3; ++frame) {
        cairo_surface_t* s = arrived->surfaceForDrawing(kDrawn, kDrawn);
        ASSERT_TRUE(s);
        EXPECT_EQ(cairo_image_surface_get_width(s), kDrawn) << "an eighth each way";
        EXPECT_EQ(cairo_image_surface_get_height(s), kDrawn);
        cairo_surface_destroy(s);
        clock.advance(0);
    }
    EXPECT_EQ(Image::decodings() - before, 1u) << "decoded once, for its first drawing";
    EXPECT_LE(Image::decodedBytes(), kBound);
    EXPECT_FALSE(arrived->isDecoded()) << "the whole is never held";
    EXPECT_TRUE(near(drawnColor(*arrived, 1, 1), Color::rgba(0, 0, 1, 1)));
    EXPECT_EQ(arrived->colorAt(kSide - 1, kSide - 1), Color::rgba(0, 0, 1, 1)) << "whole when asked";
    cache.clearMemory();

    const fnd::Bytes large = opaquePng(kSide, kSide, 0, 255, 0);
    EXPECT_FALSE(Image::fromData(fnd::Bytes(large.begin(), large.begin() + static_cast<std::ptrdiff_t>(large.size() / 2))))
        << "bytes that do not decode are refused as they arrive";
    const auto within = Image::fromData(opaquePng(kDrawn, kDrawn, 0, 255, 0));
    ASSERT_TRUE(within);
    EXPECT_TRUE(within->isDecoded());
}

// A PNG asked for at a smaller size is read a row at a time into blocks of whole numbers
// of pixels, each way the largest that still covers that size; each pixel is its block's
// mean (premultiplied, rounded). What no such number reduces, and an interlaced picture,
// is decoded whole; damaged bytes decode to nothing.
TEST(ImageSurface, APngAskedSmallerIsReadIntoBlocksAtTheSizeAsked) {
    // Left half red, right half blue; rows below 30 half transparent.
    const auto halves = [](int w) {
        return [w](int y, std::vector<uint8_t>& b) {
            for (int x = 0; x < w; ++x) {
                b[x * 4] = x < w / 2 ? 255 : 0, b[x * 4 + 1] = 0, b[x * 4 + 2] = x < w / 2 ? 0 : 255;
                b[x * 4 + 3] = y < 30 ? 255 : 128;
            }
        };
    };
    const fnd::Bytes png = pngOfKind(100, 60, PNG_COLOR_TYPE_RGB_ALPHA, 8, halves(100));
    const struct {
        int minW, minH, w, h;
    } sizes[] = {
        {0, 0, 100, 60}, {10, 6, 10, 6}, {11, 6, 12, 6}, {30, 20, 34, 20}, {60, 6, 100, 6}, {60, 40, 100, 60},
        {500, 500, 100, 60},
    };
    for (const auto& c : sizes) {
        cairo_surface_t* s = device::decodePictureSurface(png, c.minW, c.minH);
        ASSERT_TRUE(s) << c.minW << "x" << c.minH;
        EXPECT_EQ(cairo_image_surface_get_width(s), c.w) << c.minW << "x" << c.minH;
        EXPECT_EQ(cairo_image_surface_get_height(s), c.h) << c.minW << "x" << c.minH;
        cairo_surface_destroy(s);
    }
    // Blocks of 3: the block over columns 48-50 is two thirds red; the last column of
    // blocks is one pixel wide; rows 30-32 start the half-transparent band.
    cairo_surface_t* s = device::decodePictureSurface(png, 30, 20);
    ASSERT_TRUE(s);
    const auto at = [s](int x, int y) {
        return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                 static_cast<std::size_t>(y) * cairo_image_surface_get_stride(s))[x];
    };
    EXPECT_EQ(at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(at(16, 0), 0xFFAA0055u) << "two red pixels and a blue one, each way";
    EXPECT_EQ(at(33, 0), 0xFF0000FFu);
    EXPECT_EQ(at(0, 10), 0x80800000u) << "premultiplied as whole decoding does";
    EXPECT_EQ(at(33, 19), 0x80000080u);
    cairo_surface_destroy(s);

    const fnd::Bytes interlaced =
        pngOfKind(100, 60, PNG_COLOR_TYPE_RGB_ALPHA, 8, halves(100), {}, {}, PNG_INTERLACE_ADAM7);
    s = device::decodePictureSurface(interlaced, 10, 6);
    ASSERT_TRUE(s);
    EXPECT_EQ(cairo_image_surface_get_width(s), 100);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s))[99], 0xFF0000FFu);
    cairo_surface_destroy(s);
    EXPECT_TRUE(device::pngDecodes(interlaced));

    const fnd::Bytes cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() * 2 / 3));
    EXPECT_EQ(device::decodePictureSurface(cut, 10, 6), nullptr);
    EXPECT_FALSE(device::pngDecodes(cut));
    EXPECT_TRUE(device::pngDecodes(png));
}

}  // namespace
