// Photos (large JPEGs) are read only as far as their header, drawn from a decoding at
// about the size drawn, and decoded whole only for a use that needs every pixel.

#include "platform/device/PictureCodec.h"
#include "platform/ui/Image.h"
#include "platform/ui/Painter.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <string>
#include <utility>

namespace photo_decoding_test {

using namespace ui;

// Stored layout: red top left, green top right, blue bottom left, white bottom right.
device::Bitmap fourColours(int w, int h) {
    // Pixels are packed as 0xAARRGGBB in rows. The quadrants split at w / 2 and h / 2, so 1024 x
    // 768 gives four blocks of 512 x 384.
    device::Bitmap b{w, h, std::vector<uint32_t>(static_cast<std::size_t>(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.pixels[static_cast<std::size_t>(y) * w + x] =
                y < h / 2 ? (x < w / 2 ? 0xFFFF0000u : 0xFF00FF00u) : (x < w / 2 ? 0xFF0000FFu : 0xFFFFFFFFu);
    return b;
}

// A camera shot: 1024 x 768 stored, EXIF orientation 6 (upright 768 x 1024).
fnd::Bytes portraitShot() {
    device::ExifFacts facts;
    facts.orientation = 6;
    // Quality 95 with an EXIF block that holds only the orientation. value_or turns a failed
    // encoding into empty bytes.
    return device::encodeJpeg(fourColours(1024, 768), 95, device::exifBlock(facts)).value_or(fnd::Bytes{});
}

// Classifies a packed pixel by which channels exceed 128. White is tested first because it would
// also pass each single-channel test; for example, 0xFFFF0000 has r = 255 and g = b = 0, so it
// reads as red.
std::string nameOf(uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (r > 128 && g > 128 && b > 128) return "white";
    if (r > 128) return "red";
    if (g > 128) return "green";
    if (b > 128) return "blue";
    return "?";
}

// The four corners' colours of `image` drawn into a `w` x `h` pixel target.
std::string drawnCorners(const Image& image, int w, int h) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(target);
    {
        Painter painter(cr);
        painter.drawImage(image, Rect::make(0, 0, w, h));
    }
    cairo_destroy(cr);
    cairo_surface_flush(target);
    // Each ARGB32 row is w * 4 bytes here, so y * w + x indexes pixels directly.
    const auto* p = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(target));
    const auto at = [&](int x, int y) { return nameOf(p[static_cast<std::size_t>(y) * w + x]); };
    // Samples two pixels in from each corner, away from JPEG blur at the edges, in the order top
    // left, top right, bottom left, bottom right.
    std::string out = at(2, 2) + " " + at(w - 3, 2) + " " + at(2, h - 3) + " " + at(w - 3, h - 3);
    cairo_surface_destroy(target);
    return out;
}

std::string pixelCorners(const Image& image) {
    const int r = image.pixelWidth() - 3, b = image.pixelHeight() - 3;
    const auto at = [&](int x, int y) {
        const Color c = image.colorAt(x, y);
        // colorAt returns components from 0 to 1. They are scaled back into a packed opaque pixel
        // so nameOf can classify them.
        return nameOf(0xFF000000u | (uint32_t(c.r * 255) << 16) | (uint32_t(c.g * 255) << 8) | uint32_t(c.b * 255));
    };
    return at(2, 2) + " " + at(r, 2) + " " + at(2, b) + " " + at(r, b);
}

// Upright, the stored top left (red) is at the top right, and so on around.
constexpr const char* kUpright = "blue red white green";

TEST(LargePhoto, DrawnFromADecodingAtTheSizeDrawnAndKeptSmall) {
    const fnd::Bytes jpeg = portraitShot();
    // decodedBytes is one count shared by every image, so each test measures against its own
    // starting value.
    const std::size_t before = Image::decodedBytes();
    auto photo = Image::fromData(jpeg);
    ASSERT_TRUE(photo);
    // The size is reported upright: the stored 1024 x 768 is swapped by orientation 6, read from
    // the header alone.
    EXPECT_EQ(photo->pixelWidth(), 768);
    EXPECT_EQ(photo->pixelHeight(), 1024);
    EXPECT_FALSE(photo->isDecoded());
    EXPECT_EQ(Image::decodedBytes(), before) << "reading the header decodes nothing";

    // 96 x 128 is exactly one eighth of 768 x 1024, so the kept decoding costs 96 * 128 * 4 =
    // 49152 bytes.
    EXPECT_EQ(drawnCorners(*photo, 96, 128), kUpright);
    EXPECT_FALSE(photo->isDecoded()) << "drawn from an eighth of it";
    EXPECT_EQ(Image::decodedBytes(), before + 96 * 128 * 4);
    // 80 x 100 fits inside the 96 x 128 decoding already kept, so nothing new is decoded.
    EXPECT_EQ(drawnCorners(*photo, 80, 100), kUpright);
    EXPECT_EQ(Image::decodedBytes(), before + 96 * 128 * 4) << "a smaller drawing reuses it";
    // 3/8 would give 288 x 384, which is short of 300 x 400, so 4/8 gives 384 x 512. The count
    // shows the older decoding is released.
    EXPECT_EQ(drawnCorners(*photo, 300, 400), kUpright);
    EXPECT_EQ(Image::decodedBytes(), before + 384 * 512 * 4) << "a larger one replaces it (half the size)";

    // Drawn at (nearly) its own size, or read pixel by pixel: decoded whole and kept.
    EXPECT_EQ(drawnCorners(*photo, 760, 1000), kUpright);
    EXPECT_TRUE(photo->isDecoded());
    EXPECT_EQ(Image::decodedBytes(), before + 768 * 1024 * 4);
    EXPECT_EQ(pixelCorners(*photo), kUpright);
    // Releasing the photo returns the count to where the test began.
    photo.reset();
    EXPECT_EQ(Image::decodedBytes(), before);
}

TEST(LargePhoto, EncodingsCutsAndCopiesDecodeItOnlyForThatUse) {
    const std::size_t before = Image::decodedBytes();
    auto photo = Image::fromData(portraitShot());
    ASSERT_TRUE(photo);

    const auto jpeg = photo->jpegData(0.9);
    ASSERT_TRUE(jpeg);
    auto again = Image::fromData(*jpeg);
    ASSERT_TRUE(again);
    // The new encoding holds upright pixels, so it reads back as 768 x 1024 with the same corners.
    EXPECT_EQ(again->pixelWidth(), 768) << "upright pixels, no orientation tag";
    EXPECT_EQ(again->pixelHeight(), 1024);
    EXPECT_EQ(pixelCorners(*again), kUpright);
    again.reset();

    auto smaller = photo->redrawn(Size{48, 64}, 1);
    ASSERT_TRUE(smaller);
    EXPECT_EQ(smaller->pixelWidth(), 48);
    EXPECT_EQ(pixelCorners(*smaller), kUpright);
    // The crop is in upright coordinates: x from 384 to 768 and y from 0 to 512 is the top right
    // quarter, which is red when upright.
    auto topRight = photo->cropped(Rect::make(384, 0, 384, 512));
    ASSERT_TRUE(topRight);
    EXPECT_EQ(pixelCorners(*topRight), "red red red red");
    topRight.reset();
    auto png = photo->pngData();
    ASSERT_TRUE(png);
    // pictureSize reads the PNG's dimensions without decoding its pixels.
    EXPECT_EQ(device::pictureSize(*png), std::make_pair(768, 1024));

    // None of these uses leaves a decoding on the photo or adds to the count.
    EXPECT_FALSE(photo->isDecoded());
    EXPECT_EQ(Image::decodedBytes(), before) << "nothing of the photo stays decoded";
}

TEST(LargePhoto, CutsAndOverlaysOfItAreMadeAtTheSizeEachUseAsks) {
    const std::size_t before = Image::decodedBytes();
    auto photo = Image::fromData(portraitShot());
    ASSERT_TRUE(photo);
    // The upright top right quarter (red), and red laid over the bottom half.
    auto cut = photo->cropped(Rect::make(384, 0, 384, 512));
    auto red = Image::filled(Color::rgba(1, 0, 0, 1), Size{4, 4}, 1);
    auto marked = photo->overlaid(*red, Rect::make(0, 512, 768, 512));
    ASSERT_TRUE(cut && marked);
    EXPECT_EQ(cut->pixelWidth(), 384);
    EXPECT_EQ(cut->pixelHeight(), 512);
    EXPECT_EQ(marked->pixelWidth(), 768);
    EXPECT_EQ(Image::decodedBytes(), before) << "nothing is decoded for them";

    EXPECT_EQ(drawnCorners(*cut, 48, 64), "red red red red");
    // The top left corner keeps the photo's blue. The bottom corners are covered by the overlay's
    // red.
    EXPECT_EQ(drawnCorners(*marked, 96, 128), "blue red red red");
    EXPECT_FALSE(photo->isDecoded());
    EXPECT_FALSE(cut->isDecoded());
    EXPECT_FALSE(marked->isDecoded());
    // Two drawings are kept: 48 * 64 * 4 = 12288 and 96 * 128 * 4 = 49152, for 61440 bytes in all.
    const std::size_t drawings = (48 * 64 + 96 * 128) * 4;
    EXPECT_EQ(Image::decodedBytes(), before + drawings) << "each kept at the size drawn";

    // An upload's picture: a cut of the overlay at a third of its size, and an encoding.
    auto third = marked->cropped(Rect::make(0, 512, 384, 512))->redrawn(Size{128, 171}, 1);
    ASSERT_TRUE(third);
    EXPECT_EQ(pixelCorners(*third), "red red red red");
    const auto jpeg = cut->jpegData(0.9);
    ASSERT_TRUE(jpeg);
    auto again = Image::fromData(*jpeg);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pixelWidth(), 384);
    EXPECT_EQ(pixelCorners(*again), "red red red red");
    again.reset();
    // The encoding needed the whole cut, but nothing of it stays decoded and the count is
    // unchanged.
    EXPECT_FALSE(cut->isDecoded());
    EXPECT_EQ(Image::decodedBytes(), before + drawings) << "whole only for the encoding";

    // Read pixel by pixel: made whole and kept.
    EXPECT_EQ(pixelCorners(*marked), "blue red red red");
    EXPECT_TRUE(marked->isDecoded());
    cut.reset();
    marked.reset();
    EXPECT_EQ(Image::decodedBytes(), before);
}

TEST(LargePhoto, EachOrientationIsDecodedUprightRowByRowAsTurningTheWhole) {
    // Covers each EXIF orientation from 1 to 8, on a 48 x 32 stored picture.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        device::ExifFacts facts;
        facts.orientation = orientation;
        const fnd::Bytes jpeg = *device::encodeJpeg(fourColours(48, 32), 90, device::exifBlock(facts));
        // Whole, and at the eighth covering 10 x 20 upright pixels.
        for (const auto& [minW, minH] : {std::pair{0, 0}, std::pair{10, 20}}) {
            SCOPED_TRACE(std::to_string(orientation) + " at " + std::to_string(minW) + "x" + std::to_string(minH));
            // Orientations 5 to 8 swap the axes, so the stored minimum is the upright one turned.
            // For orientation 6, a stored minimum of 20 x 10 needs 4/8 (24 x 16, upright 16 x 24).
            // For orientation 1, a minimum of 10 x 20 needs 5/8 (30 x 20).
            const bool swap = orientation >= 5;
            const auto stored = device::decodeJpeg(jpeg, swap ? minH : minW, swap ? minW : minH);
            ASSERT_TRUE(stored);
            // The expected result decodes the stored picture at the same eighth and turns it
            // whole. decodeJpegUpright must match it pixel for pixel.
            const device::Bitmap expected = device::orientBitmap(*stored, orientation);
            cairo_surface_t* s = device::decodeJpegUpright(jpeg, orientation, minW, minH);
            ASSERT_TRUE(s);
            ASSERT_EQ(cairo_image_surface_get_width(s), expected.width);
            ASSERT_EQ(cairo_image_surface_get_height(s), expected.height);
            const auto* p = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
            // Compares exactly width * height pixels, since the surface's rows are four bytes per
            // pixel.
            EXPECT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.end(), p));
            cairo_surface_destroy(s);
        }
    }
}

TEST(LargePhoto, JpegDecodesAtTheSmallestEighthThatCovers) {
    const fnd::Bytes jpeg = *device::encodeJpeg(fourColours(1024, 768), 90);
    // Expected sizes for a 1024 x 768 picture. 128 x 96 is exactly 1/8, while 129 needs 2/8. 900
    // needs 8/8 because 7/8 gives only 896. Any minimum past the full size stays at 1024 x 768.
    const struct { int minW, minH, w, h; } cases[] = {
        {0, 0, 1024, 768},   {128, 96, 128, 96},  {129, 96, 256, 192}, {1, 97, 256, 192},
        {900, 10, 1024, 768}, {896, 10, 896, 672}, {1024, 768, 1024, 768}, {5000, 5000, 1024, 768},
    };
    for (const auto& c : cases) {
        const auto bitmap = device::decodeJpeg(jpeg, c.minW, c.minH);
        ASSERT_TRUE(bitmap) << c.minW << "x" << c.minH;
        EXPECT_EQ(bitmap->width, c.w) << c.minW << "x" << c.minH;
        EXPECT_EQ(bitmap->height, c.h) << c.minW << "x" << c.minH;
        // The surface decoder must choose the same eighth as decodeJpeg.
        cairo_surface_t* s = device::decodePictureSurface(jpeg, c.minW, c.minH);
        ASSERT_TRUE(s);
        EXPECT_EQ(cairo_image_surface_get_width(s), c.w);
        cairo_surface_destroy(s);
    }
}

}  // namespace photo_decoding_test
