/*
 * Checks picture decoding, the pixel limit, named-picture lookup, resizable copies and image-view
 * placement. Small PNG and JPEG files are built in memory with cairo and libjpeg and fed to
 * Image::fromData, ImageCache and device::decodeJpeg. Named-picture tests write files into a
 * temporary home and register that folder as a search directory. They end by clearing the named
 * cache so later tests resolve names afresh. The pixel-limit test sets MaxPicturePixels and clears
 * it again at its end, so the default limit applies to the other tests.
 */
#include "platform/ui/Image.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

#include "platform/device/PictureCodec.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Settings.h"
#include "support/HostilePayloads.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <jpeglib.h>

#include <cstdio>
#include <cmath>
#include <filesystem>
#include <string>

namespace {

using namespace ui;

// Paints a whole ARGB32 surface with one colour, channels from 0 to 1, and returns it as PNG
// bytes.
fnd::Bytes pngOf(int w, int h, double r, double g, double b) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    fnd::Bytes out;
    // cairo writes the PNG in pieces; the callback appends each piece to the vector passed through
    // the closure pointer.
    cairo_surface_write_to_png_stream(
        s,
        [](void* c, const unsigned char* d, unsigned n) {
            static_cast<fnd::Bytes*>(c)->insert(static_cast<fnd::Bytes*>(c)->end(), d, d + n);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}

// Encodes a w by h JPEG of one RGB colour, channels from 0 to 255, at quality 95, into a buffer
// that libjpeg allocates.
fnd::Bytes jpegOf(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3);
    // One row serves for every scanline, because each pixel has the same colour.
    for (int x = 0; x < w; ++x) row[x * 3] = r, row[x * 3 + 1] = g, row[x * 3 + 2] = b;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The bytes are copied out before the libjpeg buffer is released with free.
    fnd::Bytes out(mem, mem + size);
    std::free(mem);
    return out;
}

void writeFile(const std::filesystem::path& path, const fnd::Bytes& bytes) {
    // A failed ASSERT here returns only from this helper; the calling test goes on and fails later
    // on the missing file.
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                                           bytes.size())));
}

// ---- the pixel bound: pictures refused from their header, before decoding ----

fnd::Bytes bilevelPng(uint32_t w, uint32_t h) {
    const std::string png = kvntest::bilevelPng(w, h);
    return fnd::Bytes(png.begin(), png.end());
}

TEST(Image, HugePictureIsRefusedFromItsHeaderAndAPhotoStillDecodes) {
    const fnd::Bytes huge = bilevelPng(23000, 23000);
    // The file stays under 1 MiB while declaring 529,000,000 pixels, so it must be refused from
    // its header alone.
    EXPECT_LT(huge.size(), 1u << 20);
    EXPECT_FALSE(Image::fromData(huge));

    // A 4032 by 3024 photo, 12,192,768 pixels, passes in both orientations under the default
    // limit.
    auto photo = Image::fromData(bilevelPng(4032, 3024));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->pixelWidth(), 4032);
    EXPECT_EQ(photo->pixelHeight(), 3024);
    ASSERT_TRUE(Image::fromData(bilevelPng(3024, 4032)));
    // 40000 by 1 is only 40,000 pixels, so it is refused on width rather than on pixel count.
    EXPECT_FALSE(Image::fromData(bilevelPng(40000, 1))) << "wider than any surface";
}

TEST(Image, TheLimitIsASettingForPngAndJpegAlike) {
    auto& settings = fnd::Settings::shared();
    // With a limit of 10,000 pixels, 100x100 fits, 101x100 is 10,100 and 10001x1 is 10,001, so
    // both are refused.
    settings.set("MaxPicturePixels", 100 * 100);
    EXPECT_TRUE(Image::fromData(bilevelPng(100, 100)));
    EXPECT_FALSE(Image::fromData(bilevelPng(101, 100)));
    EXPECT_FALSE(Image::fromData(bilevelPng(10001, 1)));

    EXPECT_TRUE(Image::fromData(jpegOf(100, 100, 1, 2, 3)));
    EXPECT_FALSE(Image::fromData(jpegOf(100, 101, 1, 2, 3)));
    // Setting nullptr removes the limit. The default then lets 100x101 decode again.
    settings.set("MaxPicturePixels", nullptr);
    EXPECT_TRUE(Image::fromData(jpegOf(100, 101, 1, 2, 3)));
}

TEST(Image, ACachedPictureOverTheLimitIsDroppedFromTheCache) {
    kvntest::TempHome home;
    auto& cache = ui::ImageCache::shared();
    const std::string url = "http://127.0.0.1:1/ad.png";
    const auto path = cache.diskPath(url);
    const fnd::Bytes huge = bilevelPng(23000, 23000);
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(huge.data()), huge.size())));
    // Loading an over-limit file from the disk cache fails and deletes that file.
    EXPECT_FALSE(cache.imageFromDisk(url));
    EXPECT_FALSE(fnd::AppPaths::fileExists(path));
    // Storing the same data is refused and leaves no file behind.
    EXPECT_FALSE(cache.storeImageData(url, huge));
    EXPECT_FALSE(fnd::AppPaths::fileExists(path));
}

// A progressive JPEG is one pass over the picture per scan: past the scan limit it is refused.
TEST(Image, AProgressiveJpegOfTooManyScansIsRefused) {
    const struct { int scansPerCoefficient; bool decodes; } cases[] = {{1, true}, {2, false}, {11, false}};
    for (const auto& c : cases) {
        const std::string jpeg = kvntest::progressiveJpeg(16, 16, c.scansPerCoefficient);
        const fnd::Bytes data(jpeg.begin(), jpeg.end());
        // Gives 190 scans for one scan per coefficient, 379 for two and 2080 for eleven; only the
        // first decodes.
        const int scans = 1 + 189 * c.scansPerCoefficient;
        EXPECT_EQ(Image::fromData(data) != nullptr, c.decodes) << scans << " scans";
        // The device decoder and Image::fromData must agree on every case.
        EXPECT_EQ(device::decodeJpeg(data).has_value(), c.decodes) << scans << " scans";
    }
}

TEST(Image, DecodesPngAndJpeg) {
    // At scale 2 the 6x4 pixels become a 3x2 point size, while pixelWidth still reports 6.
    auto png = Image::fromData(pngOf(6, 4, 1, 0, 0), 2);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->pixelWidth(), 6);
    EXPECT_EQ(png->size(), (Size{3, 2}));
    EXPECT_EQ(png->scale(), 2);
    EXPECT_EQ(png->colorAt(1, 1), Color::rgba(1, 0, 0, 1));
    // Column 6 is one past the last pixel, and an out-of-range read yields a clear colour.
    EXPECT_EQ(png->colorAt(6, 0), Color::clear());

    auto jpeg = Image::fromData(jpegOf(16, 8, 0, 0, 255));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->size(), (Size{16, 8}));
    const Color c = jpeg->colorAt(8, 4);
    // JPEG is lossy, so the blue is checked within a tolerance instead of for equality.
    EXPECT_LT(c.r, 0.1);
    EXPECT_GT(c.b, 0.9);
}

TEST(Image, BrokenDataGivesNone) {
    const fnd::Bytes png = pngOf(8, 8, 0, 1, 0);
    const fnd::Bytes jpeg = jpegOf(8, 8, 1, 2, 3);
    const fnd::Bytes cases[] = {
        {},
        {'G', 'I', 'F', '8', '9', 'a'},
        fnd::Bytes(png.begin(), png.begin() + 20),
        fnd::Bytes(png.begin(), png.begin() + png.size() / 2),
        fnd::Bytes(jpeg.begin(), jpeg.begin() + 4),
        fnd::Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 3),
        fnd::Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'},
    };
    int i = 0;
    for (const auto& data : cases) {
        auto image = Image::fromData(data);
        // A truncated JPEG may still decode its top rows; never a crash, never a bogus size.
        if (image) {
            EXPECT_EQ(image->pixelWidth(), 8) << i;
        }
        // Cases 0 to 4 must always fail. Cases 5 and 6 may decode; if they do, only the width is
        // checked.
        if (i < 5) {
            EXPECT_FALSE(image) << i;
        }
        ++i;
    }
}

TEST(Image, NamedFindsGeneratedStandInsWithOrWithoutExtension) {
    auto placeholder = Image::named("placeholder");
    ASSERT_TRUE(placeholder) << "stand-in pictures not generated";
    EXPECT_EQ(placeholder->scale(), 2);
    // The picture is 160x160 pixels at scale 2.
    EXPECT_EQ(placeholder->size(), (Size{80, 80}));
    EXPECT_TRUE(Image::named("placeholder.png"));
    // A second lookup returns the same shared object, not a fresh decode.
    EXPECT_EQ(Image::named("placeholder"), placeholder) << "named pictures are kept";
    // The brand red of the generated stand-ins.
    auto home = Image::named("tabbar_home_press");
    ASSERT_TRUE(home);
    // The centre pixel is sampled because edges may be drawn differently.
    EXPECT_EQ(home->colorAt(home->pixelWidth() / 2, home->pixelHeight() / 2), Color::hex(0xF64141));

    // Empty, unknown and path-like names all yield no picture.
    for (const char* bad : {"", "no_such_picture", "../placeholder", "/etc/passwd", ".."})
        EXPECT_FALSE(Image::named(bad)) << bad;
}

TEST(Image, NamedPrefersTheDoubleScaleVariant) {
    kvntest::TempHome home;
    const auto dir = home.path() / "pictures";
    writeFile(dir / "tile.png", pngOf(10, 10, 1, 0, 0));
    writeFile(dir / "tile@2x.png", pngOf(20, 20, 0, 0, 1));
    writeFile(dir / "photo.jpg", jpegOf(12, 6, 0, 255, 0));
    writeFile(dir / "broken.png", fnd::Bytes{1, 2, 3});
    Image::addSearchDirectory(dir.string());

    // All three spellings resolve to the 20x20 blue @2x file, giving a 10x10 point size at scale
    // 2.
    for (const char* name : {"tile", "tile.png", "tile@2x.png"}) {
        auto tile = Image::named(name);
        ASSERT_TRUE(tile) << name;
        EXPECT_EQ(tile->scale(), 2) << name;
        EXPECT_EQ(tile->size(), (Size{10, 10})) << name;
        EXPECT_EQ(tile->colorAt(0, 0), Color::rgba(0, 0, 1, 1)) << name;
    }
    auto photo = Image::named("photo");
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->size(), (Size{12, 6}));
    // A file that fails to decode yields no picture rather than an empty one.
    EXPECT_FALSE(Image::named("broken"));
    Image::clearNamedCache();
}

TEST(Image, NamedTakesTheTallScreensVariantOnlyOnTheTallScreen) {
    kvntest::TempHome home;
    const auto dir = home.path() / "pictures";
    writeFile(dir / "step@2x.png", pngOf(20, 30, 1, 0, 0));
    writeFile(dir / "step-568h@2x.png", pngOf(20, 36, 0, 0, 1));
    Image::addSearchDirectory(dir.string());
    const struct {
        Size screen;
        Size picture;
    } cases[] = {
        {{320, 568}, {10, 18}}, {{320, 480}, {10, 15}}, {{375, 667}, {10, 15}}, {{320, 568}, {10, 18}},
    };
    for (const auto& c : cases) {
        Screen::setMainSize(c.screen);
        for (const char* name : {"step", "step.png"}) {
            auto step = Image::named(name);
            ASSERT_TRUE(step) << name;
            EXPECT_EQ(step->size(), c.picture) << name << " on " << c.screen.width << "x" << c.screen.height;
        }
    }
    // Restores the screen size so later tests see the default.
    Screen::resetMainSize();
    Image::clearNamedCache();
}

TEST(Image, ResizableCopyKeepsPixelsAndCleansCaps) {
    auto image = Image::filled(Color::red(), Size{10, 6});
    EXPECT_FALSE(image->isResizable());
    // The negative and NaN insets are stored as 0, so the caps become {2, 0, 0, 3}.
    auto stretchy = image->resizableImage(EdgeInsets{2, -1, NAN, 3});
    ASSERT_TRUE(stretchy->isResizable());
    EXPECT_EQ(*stretchy->capInsets(), (EdgeInsets{2, 0, 0, 3}));
    EXPECT_EQ(stretchy->size(), image->size());
    // resizableImage returns a copy; the original keeps no cap insets.
    EXPECT_FALSE(image->isResizable());
}

TEST(ImageView, ContentModesPlaceThePicture) {
    auto view = ImageView::create(Rect::make(0, 0, 100, 50));
    view->setImage(Image::filled(Color::red(), Size{20, 10}));
    const Rect b = view->bounds();
    const struct {
        ContentMode mode;
        Rect rect;
    } cases[] = {
        {ContentMode::ScaleToFill, Rect::make(0, 0, 100, 50)},
        {ContentMode::AspectFit, Rect::make(0, 0, 100, 50)},
        {ContentMode::Center, Rect::make(40, 20, 20, 10)},
    };
    for (const auto& c : cases) {
        view->setContentMode(c.mode);
        EXPECT_EQ(view->imageRect(b), c.rect) << static_cast<int>(c.mode);
    }
    view->setImage(Image::filled(Color::red(), Size{10, 10}));
    view->setContentMode(ContentMode::AspectFit);
    // A 10x10 picture fits at scale min(10, 5) = 5, becoming 50x50, with x = (100 - 50) / 2 = 25.
    EXPECT_EQ(view->imageRect(b), Rect::make(25, 0, 50, 50));
    view->setContentMode(ContentMode::AspectFill);
    // Fill uses scale max(10, 5) = 10, giving 100x100 with y = (50 - 100) / 2 = -25.
    EXPECT_EQ(view->imageRect(b), Rect::make(0, -25, 100, 100));

    auto sized = ImageView::create(Image::filled(Color::red(), Size{30, 12}));
    // Creating a view from a picture sizes its frame to the picture's point size. Interaction is
    // disabled by default.
    EXPECT_EQ(sized->frame(), Rect::make(0, 0, 30, 12));
    EXPECT_FALSE(sized->isUserInteractionEnabled());
}

}  // namespace
