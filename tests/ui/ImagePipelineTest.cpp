// The picture pipeline: EXIF orientation at decode, JPEG and PNG encoding, the
// watermark overlay and pixel crops.

#include "platform/ui/Image.h"

#include "platform/device/PictureCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace image_pipeline_test {

using namespace ui;

// Colours are packed with alpha in the top byte, then red, green and blue, which is how the tests
// below read them back (red at shift 16, green at 8, blue at 0).
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;

// A stored bitmap of four flat quadrants: red top left, green top right, blue
// bottom left, white bottom right (large enough to survive JPEG's blocks).
device::Bitmap quadrants(int w, int h) {
    // The pixel count is taken in size_t so that w × h is not formed in int. For 48 × 32, pixels
    // with x < 24 and y < 16 are red, and pixels with x ≥ 24 and y ≥ 16 are white.
    device::Bitmap b{w, h, std::vector<uint32_t>(static_cast<std::size_t>(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.pixels[static_cast<std::size_t>(y) * w + x] =
                y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kWhite);
    return b;
}

// A failed EXPECT only records the failure, so the helper still returns empty bytes; the caller's
// later checks then fail instead of the helper stopping early.
fnd::Bytes jpegWithOrientation(const device::Bitmap& stored, int orientation) {
    device::ExifFacts facts;
    facts.orientation = orientation;
    facts.make = "Korvena";
    const fnd::Bytes exif = device::exifBlock(facts);
    EXPECT_FALSE(exif.empty());
    auto jpeg = device::encodeJpeg(stored, 95, exif);
    EXPECT_TRUE(jpeg.has_value());
    return jpeg.value_or(fnd::Bytes{});
}

// The name of the flat colour nearest to the pixel.
std::string colourAt(const Image& image, int x, int y) {
    // Alpha is ignored and the nearest colour is chosen by squared RGB distance, so a
    // JPEG-softened (0.95, 0.05, 0.02) still reads as red. The strict < gives a tie to the earlier
    // entry.
    const Color c = image.colorAt(x, y);
    const struct { const char* name; double r, g, b; } named[] = {
        {"red", 1, 0, 0}, {"green", 0, 1, 0}, {"blue", 0, 0, 1}, {"white", 1, 1, 1}};
    const char* best = "?";
    double bestDistance = 1e9;
    for (const auto& n : named) {
        const double d = std::pow(c.r - n.r, 2) + std::pow(c.g - n.g, 2) + std::pow(c.b - n.b, 2);
        if (d < bestDistance) bestDistance = d, best = n.name;
    }
    return best;
}

std::string corners(const Image& image) {
    // Samples are taken one pixel in from each corner, in the order the expected strings use. For
    // 48 × 32 they are (1,1), (46,1), (1,30) and (46,30).
    const int r = image.pixelWidth() - 2, b = image.pixelHeight() - 2;
    return colourAt(image, 1, 1) + " " + colourAt(image, r, 1) + " " + colourAt(image, 1, b) + " " +
           colourAt(image, r, b);
}

TEST(ImageOrientation, EachExifOrientationIsTurnedUpright) {
    const device::Bitmap stored = quadrants(48, 32);
    // Corners read top left, top right, bottom left, bottom right of the upright picture.
    const struct { int tag; int width, height; const char* corners; } cases[] = {
        {1, 48, 32, "red green blue white"},  {2, 48, 32, "green red white blue"},
        {3, 48, 32, "white blue green red"},  {4, 48, 32, "blue white red green"},
        {5, 32, 48, "red blue green white"},  {6, 32, 48, "blue red white green"},
        {7, 32, 48, "white green blue red"},  {8, 32, 48, "green white red blue"},
    };
    for (const auto& c : cases) {
        const fnd::Bytes jpeg = jpegWithOrientation(stored, c.tag);
        // The tag is read back from the bytes first, so a wrong picture can be told from a wrong
        // tag.
        EXPECT_EQ(device::exifOrientation(jpeg), c.tag);
        auto upright = Image::fromData(jpeg);
        ASSERT_TRUE(upright) << c.tag;
        // Tags 5 to 8 swap the sides: for tag 6 the upright picture is 32 × 48 with blue at the
        // top left.
        EXPECT_EQ(upright->pixelWidth(), c.width) << c.tag;
        EXPECT_EQ(upright->pixelHeight(), c.height) << c.tag;
        EXPECT_EQ(corners(*upright), c.corners) << "orientation " << c.tag;

        // Orientation::Ignore keeps the stored layout whatever the tag, so every case reads the
        // same corners.
        auto asStored = Image::fromData(jpeg, 1, Orientation::Ignore);
        ASSERT_TRUE(asStored);
        EXPECT_EQ(asStored->pixelWidth(), 48);
        EXPECT_EQ(corners(*asStored), "red green blue white") << c.tag;
    }
}

TEST(ImageOrientation, MissingBrokenOrOutOfRangeTagsReadAsUpright) {
    const device::Bitmap stored = quadrants(16, 8);
    // 0, 9 and 65535 lie outside 1 to 8, so each reads as 1 and the picture keeps its stored width
    // of 16.
    for (int tag : {0, 9, 65535}) {
        const fnd::Bytes jpeg = jpegWithOrientation(stored, tag);
        EXPECT_EQ(device::exifOrientation(jpeg), 1) << tag;
        auto image = Image::fromData(jpeg);
        ASSERT_TRUE(image) << tag;
        EXPECT_EQ(image->pixelWidth(), 16) << tag;
    }
    EXPECT_EQ(device::exifOrientation(*device::encodeJpeg(stored, 90)), 1);   // no EXIF block at all

    // A block whose TIFF header is cut off after the "Exif" signature.
    fnd::Bytes jpeg = jpegWithOrientation(stored, 6);
    // Bytes 12 to 39 are overwritten, bounded by the size, so the structure after the signature no
    // longer parses.
    for (std::size_t i = 12; i < 40 && i < jpeg.size(); ++i) jpeg[i] = 0xEE;
    EXPECT_EQ(device::exifOrientation(jpeg), 1);
    // A start-of-image marker with nothing after it also reads as upright.
    EXPECT_EQ(device::exifOrientation(fnd::Bytes{0xFF, 0xD8, 0xFF}), 1);
}

TEST(ImageDecoding, DamagedOrHugePicturesGiveNone) {
    const fnd::Bytes jpeg = *device::encodeJpeg(quadrants(64, 64), 90);
    const fnd::Bytes png = *device::encodePng(quadrants(64, 64));
    for (const fnd::Bytes* whole : {&jpeg, &png}) {
        // Each cut is tried on both formats: 3 bytes, 20 bytes and a third of the whole.
        for (std::size_t cut : {std::size_t{3}, std::size_t{20}, whole->size() / 3}) {
            fnd::Bytes part(whole->begin(), whole->begin() + static_cast<long>(cut));
            auto image = Image::fromData(part);   // none or a partly grey picture, never a crash
            if (image) {
                EXPECT_EQ(image->pixelWidth(), 64);
            }
        }
    }
    // A JPEG header claiming 30000 × 30000: refused before any pixel memory is taken.
    fnd::Bytes huge = jpeg;
    // The loop finds the FF C0 frame header. There, bytes +5 and +6 hold the height and +7 and +8
    // the width, high byte first, so 30000 is written as 117 then 48. The i + 8 bound keeps every
    // write inside the buffer.
    for (std::size_t i = 2; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 30000 >> 8, huge[i + 6] = 30000 & 0xFF, huge[i + 7] = 30000 >> 8, huge[i + 8] = 30000 & 0xFF;
            break;
        }
    }
    EXPECT_FALSE(Image::fromData(huge));
}

TEST(ImageEncoding, JpegRoundTripKeepsSizeAndColoursAndQualityShrinksIt) {
    // A smooth picture with a half-transparent band (it comes out laid on black).
    device::Bitmap source{120, 90, std::vector<uint32_t>(120 * 90)};
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            // Red runs from 0 to 238 and green from 0 to 178. Rows 80 to 89 carry alpha 0x80 with
            // halved channels, that is, premultiplied values.
            const uint32_t r = x * 2, g = y * 2, b = 128;
            source.pixels[y * 120 + x] = y < 80 ? 0xFF000000u | r << 16 | g << 8 | b
                                                : 0x80000000u | (r / 2) << 16 | (g / 2) << 8 | b / 2;
        }
    // The bitmap is copied so that source stays intact for comparison after the round trip.
    auto image = Image::fromBitmap(device::Bitmap(source));
    ASSERT_TRUE(image);
    auto best = image->jpegData(1.0), half = image->jpegData(0.5);
    ASSERT_TRUE(best && half);
    EXPECT_LT(half->size(), best->size());
    EXPECT_EQ(device::exifOrientation(*best), 1);
    auto back = Image::fromData(*best);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 120);
    EXPECT_EQ(back->pixelHeight(), 90);
    double error = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            // For the band, the stored premultiplied channels equal the colour laid on black,
            // which the opaque JPEG must reproduce.
            const uint32_t want = source.pixels[y * 120 + x];   // premultiplied = over black
            const Color got = back->colorAt(x, y);
            EXPECT_DOUBLE_EQ(got.a, 1.0);
            error += std::abs(got.r * 255 - ((want >> 16) & 0xFF)) + std::abs(got.g * 255 - ((want >> 8) & 0xFF)) +
                     std::abs(got.b * 255 - (want & 0xFF));
        }
    // The mean absolute error per channel, in 0 to 255 steps, must stay under 2.
    EXPECT_LT(error / (120 * 90 * 3), 2.0);
    // Quality is round(q × 100) kept within 1-100: out-of-range values still encode.
    EXPECT_TRUE(image->jpegData(0));
    EXPECT_TRUE(image->jpegData(7.5));
}

TEST(ImageEncoding, PngRoundTripIsExact) {
    auto image = Image::fromBitmap(quadrants(10, 6));
    auto png = image->pngData();
    ASSERT_TRUE(png);
    auto back = Image::fromData(*png);
    ASSERT_TRUE(back);
    EXPECT_EQ(corners(*back), "red green blue white");
    EXPECT_EQ(back->pixelWidth(), 10);
}

TEST(ImageOverlay, MaskCoversTheWholePictureAtEverySize) {
    // A half-transparent white mask over a black picture: every pixel becomes grey.
    auto mask = Image::fromBitmap(device::Bitmap{3, 2, std::vector<uint32_t>(6, 0x80808080u)}, 2);
    const struct { int w, h; } sizes[] = {{1, 1}, {272, 204}, {279, 483}, {7, 3}, {3, 7}, {1, 101}};
    for (const auto& s : sizes) {
        auto picture = Image::fromBitmap(device::Bitmap{s.w, s.h, std::vector<uint32_t>(s.w * s.h, 0xFF000000u)}, 2);
        auto marked = picture->overlaid(*mask, Rect::make(0, 0, s.w, s.h));
        ASSERT_TRUE(marked);
        EXPECT_EQ(marked->pixelWidth(), s.w);
        EXPECT_EQ(marked->pixelHeight(), s.h);
        // The result is at scale 1 even though both inputs are at scale 2.
        EXPECT_EQ(marked->scale(), 1);
        int uncovered = 0;
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                const Color c = marked->colorAt(x, y);
                // A pixel counts as uncovered if its red is more than 0.02 from 0.5 or it is not
                // fully opaque.
                if (std::abs(c.r - 0.5) > 0.02 || c.a < 1) ++uncovered;
            }
        EXPECT_EQ(uncovered, 0) << s.w << "x" << s.h;
    }
    // Over a part only: the rest keeps the picture.
    auto picture = Image::fromBitmap(device::Bitmap{10, 10, std::vector<uint32_t>(100, 0xFF000000u)});
    // The rect covers columns 0 to 4 only, so (2,5) is greyed and (7,5) keeps the black.
    auto marked = picture->overlaid(*mask, Rect::make(0, 0, 5, 10));
    EXPECT_NEAR(marked->colorAt(2, 5).r, 0.5, 0.02);
    EXPECT_EQ(marked->colorAt(7, 5).r, 0);
}

TEST(ImageCrop, CropsAreIntersectedWithThePicture) {
    auto picture = Image::fromBitmap(quadrants(40, 20), 2);
    // Rects are in pixels even at scale 2, since (0,0,40,20) yields the full 40 × 20. Worked
    // cases: (30,15,50,50) is clipped to 10 × 5. (-10,10,15,30) leaves x 0 to 5 and y 10 to 20,
    // giving 5 × 10. (0.5,0.5,2,2) spans 0.5 to 2.5 and grows outward to 3 × 3.
    const struct { Rect rect; int w, h; const char* topLeft; } cases[] = {
        {Rect::make(0, 0, 40, 20), 40, 20, "red"},     {Rect::make(20, 0, 20, 10), 20, 10, "green"},
        {Rect::make(30, 15, 50, 50), 10, 5, "white"},  {Rect::make(-10, 10, 15, 30), 5, 10, "blue"},
        {Rect::make(0.5, 0.5, 2, 2), 3, 3, "red"},     {Rect::make(-100, -100, 1000, 1000), 40, 20, "red"},
    };
    for (const auto& c : cases) {
        auto part = picture->cropped(c.rect);
        ASSERT_TRUE(part) << c.rect.x() << "," << c.rect.y();
        EXPECT_EQ(part->pixelWidth(), c.w);
        EXPECT_EQ(part->pixelHeight(), c.h);
        EXPECT_EQ(part->scale(), 1);
        EXPECT_EQ(colourAt(*part, 0, 0), c.topLeft);
    }
    // Each of these gives no image: a rect starting at the right edge, one ending exactly at the
    // top-left corner, a zero width, and a NaN origin.
    for (const Rect& outside : {Rect::make(40, 0, 10, 10), Rect::make(-5, -5, 5, 5), Rect::make(3, 3, 0, 4),
                                Rect::make(NAN, 0, 4, 4)})
        EXPECT_FALSE(picture->cropped(outside)) << outside.x() << "," << outside.y();
}

}  // namespace image_pipeline_test
