// The ID pictures' processing: the watermark laid over the whole picture at the
// picture's own size and scale 1, and the JPEG text of quality 1.0 on one line.

#include "core/IdImageHelper.h"

#include "platform/crypto/Base64.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

namespace {

using kvn::IdImageHelper;

TEST(IdImageHelper, MaskCoversTheWholePictureAtEverySize) {
    // A 3×2 solid red mask is stretched over each picture. Any corner still showing the blue
    // underneath would mean the mask did not reach it.
    const auto mask = ui::Image::filled(ui::Color::rgba(1, 0, 0, 1), {3, 2}, 1);
    // The 50×40 case at scale 2 must still come out as 50×40 pixels at scale 1.
    const struct { double w, h, scale; } sizes[] = {{1, 1, 1}, {272, 204, 1}, {279, 483, 1}, {33, 17, 1}, {50, 40, 2}};
    for (const auto& s : sizes) {
        const auto picture = ui::Image::filled(ui::Color::rgba(0, 0, 1, 1), {s.w, s.h}, s.scale);
        const auto out = IdImageHelper::addImage(picture, mask, ui::Rect::make(0, 0, s.w, s.h));
        ASSERT_TRUE(out) << s.w << "x" << s.h;
        EXPECT_EQ(out->scale(), 1);
        EXPECT_EQ(out->pixelWidth(), static_cast<int>(s.w)) << "the picture's size in points at scale 1";
        EXPECT_EQ(out->pixelHeight(), static_cast<int>(s.h));
        // All four corner pixels are checked, using the output's own last row and column.
        for (const auto& [x, y] : {std::pair{0, 0}, {out->pixelWidth() - 1, 0}, {0, out->pixelHeight() - 1},
                                   {out->pixelWidth() - 1, out->pixelHeight() - 1}}) {
            const auto c = out->colorAt(x, y);
            EXPECT_GT(c.r, 0.99) << s.w << "x" << s.h << " at " << x << "," << y;
            EXPECT_LT(c.b, 0.01);
        }
    }
}

TEST(IdImageHelper, WatermarkIsFaintAndKeepsThePicture) {
    const auto picture = ui::Image::filled(ui::Color::rgba(1, 1, 1, 1), {300, 200}, 1);
    const auto out = IdImageHelper::watermarked(picture);
    ASSERT_TRUE(out);
    ASSERT_TRUE(ui::Image::named(IdImageHelper::kWatermarkName)) << "the watermark picture is generated";
    EXPECT_EQ(out->pixelWidth(), 300);
    EXPECT_EQ(out->pixelHeight(), 200);
    int marked = 0;
    double darkest = 1;
    // Every second pixel in each direction is sampled, which is 150 × 100 = 15,000 samples.
    for (int y = 0; y < 200; y += 2)
        for (int x = 0; x < 300; x += 2) {
            const auto c = out->colorAt(x, y);
            EXPECT_EQ(c.a, 1);
            if (c.r < 0.99) ++marked;
            darkest = std::min(darkest, c.r);
        }
    EXPECT_GT(marked, 100) << "lines and text show";
    // Black at alpha 0.4 over white leaves red at 1 − 0.4 = 0.6, so a darkest value above 0.55
    // allows for rounding.
    EXPECT_GT(darkest, 0.55) << "never above alpha 0.4 over white";
    EXPECT_FALSE(IdImageHelper::watermarked(nullptr));
    EXPECT_FALSE(IdImageHelper::addImage(nullptr, picture, {}));
}

TEST(IdImageHelper, JpegTextIsOneLineOfFullQuality) {
    const auto picture = ui::Image::filled(ui::Color::rgba(0.2, 0.5, 0.8, 1), {120, 90}, 1);
    const auto text = IdImageHelper::UIImageToBase64Str(picture);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find_first_of("\r\n"), std::string::npos);
    const auto bytes = crypto::base64Decode(*text);
    ASSERT_TRUE(bytes);
    // The text must decode to exactly the bytes of jpegData(1.0), which pins the quality to 1.0.
    EXPECT_EQ(*bytes, *picture->jpegData(1.0));
    const auto back = ui::Image::fromData(*bytes);
    ASSERT_TRUE(back);
    // Decoding the bytes back gives the picture's original width of 120.
    EXPECT_EQ(back->pixelWidth(), 120);
    EXPECT_FALSE(IdImageHelper::UIImageToBase64Str(nullptr));
}

}  // namespace
