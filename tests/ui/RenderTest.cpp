/*
 * Checks the view renderer by building small view trees, rendering them to PNG bytes at a given
 * scale, and reading pixels back to test colour, geometry, clipping, text, images and custom
 * drawing. Picture decodes one render and samples it in points; near compares colours within a
 * tolerance; samePixels compares two renders pixel by pixel. Several tests build the expected
 * picture a second way, either by drawing with Cairo directly or by rendering an equivalent tree
 * with whole-pixel offsets, and require the two to match. Other tests check the PNG encoder
 * against libpng's strict reader, and check that renderView skips views lying outside a Cairo
 * clip.
 */
#include "platform/device/PictureCodec.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Render.h"
#include "platform/ui/View.h"

#include "platform/foundation/AppPaths.h"
#include "support/TempHome.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

using namespace ui;

// The rendered picture, read back through the PNG decoder; colours sampled by point.
struct Picture {
    // Tests assert this is set before sampling, because at() and hasDark() use it without
    // checking.
    std::shared_ptr<Image> image;
    // Device pixels per point. At the default of 2, a root 100 points wide decodes to 200 pixels.
    double scale = 2;

    explicit Picture(View& root, double s = 2) : scale(s) {
        const fnd::Bytes png = render(root, s);
        image = Image::fromData(png);
    }
    // Converts points to pixels by multiplying by scale and truncating. At scale 2, at(1, 1) reads
    // pixel (2, 2) and at(30, 10.5) reads pixel (60, 21).
    Color at(double x, double y) const {
        return image->colorAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
    }
    // Any pixel inside the rect (points) darker than `below`.
    bool hasDark(const Rect& r, double below = 0.5) const {
        // Scans pixel indices in [minX × scale, maxX × scale), truncated. For example, Rect 0, 0,
        // 40, 30 at scale 2 covers columns 0–79 and rows 0–59.
        for (int py = int(r.minY() * scale); py < int(r.maxY() * scale); ++py)
            for (int px = int(r.minX() * scale); px < int(r.maxX() * scale); ++px) {
                const Color c = image->colorAt(px, py);
                // Only pixels with alpha above 0.5 count, so transparent areas never pass as dark
                // whatever their stored channels hold. The channel mean is then compared with the
                // threshold.
                if (c.a > 0.5 && (c.r + c.g + c.b) / 3 < below) return true;
            }
        return false;
    }
};

::testing::AssertionResult near(const Color& got, const Color& want, double tolerance = 0.03) {
    // All four channels, alpha included, must lie within tolerance. The default of 0.03 is about 8
    // of 255 levels, which absorbs antialiasing and 8-bit rounding.
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ", " << got.a
                                         << ") want (" << want.r << ", " << want.g << ", " << want.b << ", "
                                         << want.a << ")";
}

// Two rendered pictures pixel for pixel: how many pixels differ, by how much at most, and
// where the first is.
::testing::AssertionResult samePixels(const fnd::Bytes& got, const fnd::Bytes& want, int tolerance = 0) {
    // A failed decode or a size mismatch fails early, so the indexing below stays in bounds for
    // both pictures.
    const auto a = Image::fromData(got), b = Image::fromData(want);
    if (!a || !b || a->pixelWidth() != b->pixelWidth() || a->pixelHeight() != b->pixelHeight())
        return ::testing::AssertionFailure() << "pictures of different sizes, or one does not decode";
    // differ counts pixels out of tolerance and most holds their largest channel difference.
    // firstX and firstY keep the first such pixel in row order and stay at -1 until one is found.
    int differ = 0, most = 0, firstX = -1, firstY = -1;
    const uint32_t* pa = a->pixels();
    const uint32_t* pb = b->pixels();
    for (int y = 0; y < a->pixelHeight(); ++y)
        for (int x = 0; x < a->pixelWidth(); ++x) {
            // Both buffers are indexed as rows of pixelWidth words with no padding, using one
            // index for both since the sizes match.
            const uint32_t u = pa[std::size_t(y) * a->pixelWidth() + x], v = pb[std::size_t(y) * a->pixelWidth() + x];
            int worst = 0;
            // Each byte of the 32-bit pixel is compared on its own, so worst is the largest
            // single-channel gap. For example, 0xFF102030 against 0xFF102233 gives max(0, 2, 3, 0)
            // = 3.
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(int((u >> shift) & 0xFF) - int((v >> shift) & 0xFF)));
            if (worst > tolerance) {
                // The post-increment makes this true only for the first differing pixel, so only
                // its position is kept.
                if (differ++ == 0) {
                    firstX = x;
                    firstY = y;
                }
                most = std::max(most, worst);
            }
        }
    if (differ == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differ << " pixels differ, by up to " << most << ", the first at " << firstX
                                         << ", " << firstY;
}

// Returns a plain view with a background fill; it is the building block of most trees here.
std::shared_ptr<View> colored(Rect frame, Color color) {
    auto v = View::create(frame);
    v->setBackgroundColor(color);
    return v;
}

const Color kWhite = Color::white();
const Color kRed = Color::hex(0xF64141);
const Color kBlue = Color::hex(0x0000FF);
const Color kGreen = Color::hex(0x00FF00);
const Color kBlack = Color::black();

// A root at (30, 40) sized 100×50 renders to 200×100 pixels at scale 2: only the size counts, not
// the origin.
TEST(Render, PictureIsBoundsTimesScaleAndRootOriginIgnored) {
    auto root = colored(Rect::make(30, 40, 100, 50), kWhite);
    Picture pic(*root);
    ASSERT_TRUE(pic.image);
    EXPECT_EQ(pic.image->pixelWidth(), 200);
    EXPECT_EQ(pic.image->pixelHeight(), 100);
    EXPECT_TRUE(near(pic.at(1, 1), kWhite));

    // A root of zero width renders to empty bytes rather than to a PNG.
    EXPECT_TRUE(render(*View::create(Rect::make(0, 0, 0, 10))).empty());

    // The next frame of the same size starts clear: nothing of the white one shows.
    auto clear = View::create(Rect::make(0, 0, 100, 50));
    clear->addSubview(colored(Rect::make(0, 0, 10, 10), kRed));
    Picture next(*clear);
    ASSERT_TRUE(next.image);
    // The root has no background, so any pixel outside the red square must be fully clear. A trace
    // of the earlier white render would fail this check.
    EXPECT_EQ(next.at(50, 25), Color::clear());
    EXPECT_TRUE(near(next.at(5, 5), kRed));
}

TEST(Render, BackgroundsAlphaHiddenAndZOrder) {
    auto root = colored(Rect::make(0, 0, 100, 100), kWhite);
    root->addSubview(colored(Rect::make(10, 10, 30, 30), kRed));
    auto faded = colored(Rect::make(50, 10, 30, 30), kBlue);
    // Blue at half alpha over white averages each channel, giving (0.5, 0.5, 1) at (65, 25).
    faded->setAlpha(0.5);
    root->addSubview(faded);
    auto hidden = colored(Rect::make(10, 50, 30, 30), kBlack);
    // Hidden, so the white root must show at (25, 65).
    hidden->setHidden(true);
    root->addSubview(hidden);
    // A half-transparent parent composes its children as one layer.
    auto group = colored(Rect::make(50, 50, 40, 40), kRed);
    // The group is drawn as one layer and then blended at 0.5. Inside the layer the blue child
    // fully covers the red parent, so (55, 70) is half blue over white, the same as the faded
    // view. Drawing the child and parent at half alpha separately would mix red into it.
    group->setAlpha(0.5);
    group->addSubview(colored(Rect::make(0, 0, 20, 40), kBlue));
    root->addSubview(group);
    // The later sibling covers the earlier one.
    root->addSubview(colored(Rect::make(0, 90, 20, 10), kRed));
    // The two bars overlap from x 10 to 20. Being added later, the green bar wins at (15, 95).
    root->addSubview(colored(Rect::make(10, 90, 20, 10), kGreen));

    Picture pic(*root);
    EXPECT_TRUE(near(pic.at(25, 25), kRed));
    EXPECT_TRUE(near(pic.at(65, 25), Color{0.5, 0.5, 1, 1}));
    EXPECT_TRUE(near(pic.at(25, 65), kWhite)) << "hidden view drawn";
    EXPECT_TRUE(near(pic.at(55, 70), Color{0.5, 0.5, 1, 1})) << "child not composed inside the layer";
    // Only the red parent lies under (80, 70): red's green and blue channels are averaged with
    // white's 1, and the red channel lands within tolerance of 1.
    EXPECT_TRUE(near(pic.at(80, 70), Color{1, (1 + 65 / 255.0) / 2, (1 + 65 / 255.0) / 2, 1}));
    EXPECT_TRUE(near(pic.at(5, 95), kRed));
    EXPECT_TRUE(near(pic.at(15, 95), kGreen));
}

TEST(Render, CornersBordersAndClipping) {
    auto root = colored(Rect::make(0, 0, 120, 120), kWhite);
    auto round = colored(Rect::make(10, 10, 40, 40), kGreen);
    // A radius of half the 40-point side makes a circle centred at local (20, 20). Local (1, 1)
    // lies about 26.9 points from the centre, outside the circle, so white shows there. Local (20,
    // 0.5) is just inside the top edge.
    round->setCornerRadius(20);
    root->addSubview(round);
    auto bordered = colored(Rect::make(60, 10, 40, 40), kWhite);
    // The 4-point border lies inside the frame. Local (1, 20) and (20, 39) fall on it and should
    // be black, while the centre stays white.
    bordered->setBorderWidth(4);
    bordered->setBorderColor(kBlack);
    root->addSubview(bordered);
    // The border is drawn over the subviews, as on the phone.
    bordered->addSubview(colored(Rect::make(0, 0, 40, 10), kRed));

    auto clipping = colored(Rect::make(10, 60, 20, 20), kBlue);
    clipping->setClipsToBounds(true);
    // The child spans local 10–40 in a 20-point parent. Local (15, 15) is inside the parent and
    // shows red; local (25, 25) is cut by the clip, so white shows at root (35, 85).
    clipping->addSubview(colored(Rect::make(10, 10, 30, 30), kRed));
    root->addSubview(clipping);
    auto overflowing = colored(Rect::make(60, 60, 20, 20), kBlue);
    // The same child without clipping must still reach local (25, 25), which is root (85, 85).
    overflowing->addSubview(colored(Rect::make(10, 10, 30, 30), kRed));
    root->addSubview(overflowing);

    Picture pic(*root);
    EXPECT_TRUE(near(pic.at(11, 11), kWhite)) << "corner not rounded";
    EXPECT_TRUE(near(pic.at(30, 30), kGreen));
    EXPECT_TRUE(near(pic.at(30, 10.5), kGreen)) << "edge middle lost";
    EXPECT_TRUE(near(pic.at(61, 30), kBlack));
    EXPECT_TRUE(near(pic.at(80, 49), kBlack));
    EXPECT_TRUE(near(pic.at(80, 30), kWhite));
    EXPECT_TRUE(near(pic.at(80, 11), kBlack)) << "border under subview";
    EXPECT_TRUE(near(pic.at(80, 17), kRed));

    EXPECT_TRUE(near(pic.at(25, 75), kRed));
    EXPECT_TRUE(near(pic.at(35, 85), kWhite)) << "clipped child drawn outside";
    EXPECT_TRUE(near(pic.at(85, 85), kRed)) << "unclipped child cut off";
}

TEST(Render, RotationTurnsAboutTheCentreAndBoundsOriginShiftsContent) {
    auto root = colored(Rect::make(0, 0, 100, 100), kWhite);
    auto bar = colored(Rect::make(10, 45, 80, 10), kRed);
    // A quarter turn about the bar's centre (50, 50) turns the 80×10 bar into a 10×80 bar spanning
    // y 10–90. (50, 15) becomes red, and (20, 50), formerly on the bar, turns white.
    bar->setTransformAngle(std::numbers::pi / 2);
    root->addSubview(bar);
    auto scrolled = colored(Rect::make(0, 0, 20, 20), kWhite);
    // A bounds origin of x 10 shifts content left by 10 points. The child at x 10 therefore draws
    // at the view's left edge, so root (2, 2) is blue.
    scrolled->setBounds(Rect::make(10, 0, 20, 20));
    scrolled->addSubview(colored(Rect::make(10, 0, 5, 5), kBlue));
    root->addSubview(scrolled);

    Picture pic(*root);
    EXPECT_TRUE(near(pic.at(50, 15), kRed)) << "rotated bar not vertical";
    EXPECT_TRUE(near(pic.at(20, 50), kWhite));
    EXPECT_TRUE(near(pic.at(2, 2), kBlue)) << "bounds origin ignored";
}

// A scrolled view's content is laid on whole device pixels, as it lies at rest: moved by a
// fraction of a pixel, it is drawn as at the nearest whole pixel, not sampled between.
TEST(Render, ScrolledContentLandsOnWholeDevicePixels) {
    struct Case {
        double scale, offset;
    };
    // Worked cases: at scale 2, offset 0.25 is 0.5 device pixels, which rounds to 1, so whole is
    // 0.5 points. At scale 1.5, offset 1 is 1.5 pixels, which rounds to 2, so whole is 1.333
    // points.
    for (const Case c : {Case{1, 0.3}, Case{1, 10.6}, Case{2, 0.25}, Case{2, 7.8}, Case{1.5, 1}, Case{1.5, 0.2}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " offset " << c.offset);
        // Builds a fresh tree for each render. The vertical offset is half the horizontal one, so
        // each axis is snapped on its own.
        const auto shot = [&](double offset) {
            auto root = colored(Rect::make(0, 0, 60, 40), kWhite);
            auto scrolled = colored(Rect::make(0, 0, 60, 40), kWhite);
            scrolled->setBounds(Rect::make(offset, offset / 2, 60, 40));
            scrolled->addSubview(colored(Rect::make(20, 10, 17, 13), kBlue));
            root->addSubview(scrolled);
            return render(*root, c.scale);
        };
        // The offset moved to the nearest device pixel and expressed in points. The reference
        // render below uses these already-whole offsets.
        const double whole = std::round(c.offset * c.scale) / c.scale;
        const double halfWhole = std::round(c.offset / 2 * c.scale) / c.scale;
        auto root = colored(Rect::make(0, 0, 60, 40), kWhite);
        auto scrolled = colored(Rect::make(0, 0, 60, 40), kWhite);
        scrolled->setBounds(Rect::make(whole, halfWhole, 60, 40));
        scrolled->addSubview(colored(Rect::make(20, 10, 17, 13), kBlue));
        root->addSubview(scrolled);
        // With a tolerance of 0, the fractional scroll must draw exactly like the rounded one.
        EXPECT_TRUE(samePixels(shot(c.offset), render(*root, c.scale)));
    }
}

// A large picture drawn smaller on whole device pixels comes out as sampled down from its
// whole (within two levels of 255: the sampling steps fall a little differently from a
// corner of its own), drawing after drawing, and a picture made after another is gone is
// drawn as itself.
TEST(Render, ALargePictureDrawnSmallerLooksAsSampledFromItsWhole) {
    // The 750×300 source goes into a 375×180 rect, so it shrinks to 0.5 across and 0.6 down.
    static constexpr int kWidth = 750, kHeight = 300;
    // Each salt gives an opaque, deterministic pattern stored as 0xAARRGGBB. The salt shifts red
    // and blue, so the two pictures differ.
    const auto picture = [](std::uint32_t salt) {
        auto pixels = std::make_shared<std::vector<uint32_t>>(std::size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // For example, x 1, y 0, salt 0 gives r = 7, g = 0 and b = 1.
                const std::uint32_t r = (x * 7 + salt) & 0xFF, g = (y * 5 + x / 3) & 0xFF, b = ((x ^ y) + salt) & 0xFF;
                (*pixels)[std::size_t(y) * kWidth + x] = 0xFF000000u | r << 16 | g << 8 | b;
            }
        return std::make_shared<Image>(kWidth, kHeight, 1.0, pixels);
    };
    // The same drawing made with Cairo alone: the whole sampled down into the rect.
    const auto expected = [](const Image& image, const Rect& rect, double scale) {
        // The canvas matches the 400×300-point root in device pixels. Rounding up keeps a
        // fractional scale from cutting off the last column.
        const int pw = int(std::ceil(400 * scale)), ph = int(std::ceil(300 * scale));
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        // White paint stands in for the root's background before the picture is drawn over it.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        // The clip keeps the padded pattern from painting outside the rect.
        cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
        cairo_clip(cr);
        cairo_translate(cr, rect.x(), rect.y());
        // Maps source pixels onto the rect: 375 / 750 = 0.5 and 180 / 300 = 0.6.
        cairo_scale(cr, rect.width() / kWidth, rect.height() / kHeight);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image.surface());
        // PAD repeats the edge pixels outward, so the sampled border does not fade toward
        // transparent.
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
        cairo_set_source(cr, pattern);
        cairo_paint(cr);
        cairo_pattern_destroy(pattern);
        cairo_destroy(cr);
        // Flushes so that the pixel data read directly below is complete.
        cairo_surface_flush(surface);
        // Passes Cairo's stride because its rows may be wider than width × 4 bytes.
        const fnd::Bytes png = device::encodePng(cairo_image_surface_get_data(surface), pw, ph,
                                                 cairo_image_surface_get_stride(surface));
        cairo_surface_destroy(surface);
        return png;
    };
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        const Rect rect = Rect::make(10, 20, 375, 180);
        // Each salt builds a new picture and tree after the previous ones are released. This
        // checks that a new picture is drawn as itself.
        for (std::uint32_t salt : {0u, 91u}) {
            auto image = picture(salt);
            auto root = colored(Rect::make(0, 0, 400, 300), kWhite);
            auto view = ImageView::create(rect);
            view->setImage(image);
            root->addSubview(view);
            const fnd::Bytes want = expected(*image, rect, scale);
            // Compared within 2 levels, then rendered again from the same tree to check a second
            // drawing matches too.
            EXPECT_TRUE(samePixels(render(*root, scale), want, 2)) << "first drawing, picture " << salt;
            EXPECT_TRUE(samePixels(render(*root, scale), want, 2)) << "drawn again, picture " << salt;
        }
    }
}

TEST(Render, ImagesPlainAndStretchable) {
    // 3×3 pixels: a red ring around a blue middle.
    auto pixels = std::make_shared<std::vector<uint32_t>>(9, 0xFFF64141u);
    (*pixels)[4] = 0xFF0000FFu;
    auto ring = std::make_shared<Image>(3, 3, 1.0, pixels);

    auto root = colored(Rect::make(0, 0, 100, 100), kWhite);
    auto stretched = ImageView::create(Rect::make(0, 0, 60, 30));
    // One-pixel caps stay one point wide at scale 1.0, and the blue centre stretches across the
    // rest. So (0.2, 15) is in the red cap, (2, 15) and (58, 15) are in the blue middle, and (30,
    // 29.7) is in the bottom cap.
    stretched->setImage(ring->resizableImage(EdgeInsets{1, 1, 1, 1}));
    root->addSubview(stretched);
    auto plain = ImageView::create(Rect::make(0, 40, 30, 30));
    // The test expects the whole 3×3 drawn over 30×30 points, each source pixel covering 10
    // points. The centre is checked with a looser 0.1 tolerance for filtering.
    plain->setImage(ring);
    root->addSubview(plain);
    auto fit = ImageView::create(Rect::make(40, 40, 60, 20));
    fit->setImage(Image::filled(kGreen, Size{10, 10}));
    // AspectFit scales the 10×10 square to 20×20 and centres it in the 60×20 frame. It spans local
    // x 20–40, which is root x 60–80, so (70, 50) is green and (45, 50) is still white.
    fit->setContentMode(ContentMode::AspectFit);
    root->addSubview(fit);

    Picture pic(*root);
    EXPECT_TRUE(near(pic.at(0.2, 15), kRed)) << "cap not kept";
    EXPECT_TRUE(near(pic.at(2, 15), kBlue)) << "middle not stretched";
    EXPECT_TRUE(near(pic.at(58, 15), kBlue));
    EXPECT_TRUE(near(pic.at(30, 29.7), kRed));
    EXPECT_TRUE(near(pic.at(15, 55), kBlue, 0.1));
    EXPECT_TRUE(near(pic.at(2, 42), kRed));
    EXPECT_TRUE(near(pic.at(70, 50), kGreen));
    EXPECT_TRUE(near(pic.at(45, 50), kWhite)) << "aspect fit stretched";
}

TEST(Render, LabelsDrawLatinAndChineseWithAlignment) {
    auto root = colored(Rect::make(0, 0, 200, 90), kWhite);
    auto left = Label::create(Rect::make(0, 0, 200, 30));
    left->setText("Hi");
    left->setFont(Font::boldSystem(20));
    root->addSubview(left);
    auto right = Label::create(Rect::make(0, 30, 200, 30));
    right->setText("Hi");
    right->setFont(Font::boldSystem(20));
    right->setTextAlignment(TextAlignment::Right);
    root->addSubview(right);
    auto chinese = Label::create(Rect::make(0, 60, 200, 30));
    chinese->setText("中国移动");
    chinese->setTextColor(kRed);
    chinese->setTextAlignment(TextAlignment::Center);
    root->addSubview(chinese);

    Picture pic(*root);
    // Left-aligned bold text should mark the first 40 points and leave the right half bare; the
    // right-aligned label is the mirror case.
    EXPECT_TRUE(pic.hasDark(Rect::make(0, 0, 40, 30)));
    EXPECT_FALSE(pic.hasDark(Rect::make(100, 0, 100, 30)));
    EXPECT_TRUE(pic.hasDark(Rect::make(160, 30, 40, 30)));
    EXPECT_FALSE(pic.hasDark(Rect::make(0, 30, 100, 30)));
    // Red glyphs in the middle, nothing at the edges.
    bool red = false;
    // Walks a half-point grid over the middle of the centred label and stops at the first pixel
    // within 0.1 of red.
    for (double x = 70; x < 130 && !red; x += 0.5)
        for (double y = 65; y < 85 && !red; y += 0.5) red = near(pic.at(x, y), kRed, 0.1);
    EXPECT_TRUE(red) << "Chinese text not drawn";
    // Centred text must not reach the label's left edge.
    EXPECT_TRUE(near(pic.at(5, 75), kWhite));
}

TEST(Render, ButtonBackgroundImageAndTitle) {
    auto root = colored(Rect::make(0, 0, 100, 40), kWhite);
    auto button = Button::create(ButtonType::Custom, Rect::make(0, 0, 100, 40));
    // The 4×4 blue image with one-pixel caps is stretched to 100×40, so (3, 3) lies in its blue.
    button->setBackgroundImage(Image::filled(kBlue, Size{4, 4})->resizableImage(EdgeInsets{1, 1, 1, 1}));
    button->setTitle("OK");
    button->setTitleColor(kRed);
    button->setFont(Font::boldSystem(24));
    root->addSubview(button);

    Picture pic(*root);
    EXPECT_TRUE(near(pic.at(3, 3), kBlue));
    bool red = false;
    // Searches the middle of the button's centre row for a red title pixel.
    for (double x = 35; x < 65 && !red; x += 0.5) red = near(pic.at(x, 20), kRed, 0.1);
    EXPECT_TRUE(red) << "title not drawn in its colour";
}

// A view subclass drawing through the painter's path and text calls.
class Badge : public View {
public:
    explicit Badge(Rect frame) : View(frame) {}
    // Bounds are in the view's own coordinates. The triangle covers the part where x + y < 40, so
    // (5, 5) is red and (25, 25) is past the diagonal. The circle of radius 4 centred at (35, 35)
    // is blue. The black square drawn between save and restore is at half alpha; the one after
    // restore is at full strength.
    void draw(Painter& p, const Rect& bounds) const override {
        p.beginPath();
        p.moveTo({bounds.x(), bounds.y()});
        p.lineTo({bounds.maxX(), bounds.y()});
        p.lineTo({bounds.x(), bounds.maxY()});
        p.closePath();
        p.fillPath(kRed);
        p.fillCircle({bounds.maxX() - 5, bounds.maxY() - 5}, 4, kBlue);
        p.save();
        p.setAlpha(0.5);
        p.fillRect(Rect::make(0, bounds.maxY() - 2, 2, 2), kBlack);
        p.restore();
        p.fillRect(Rect::make(bounds.maxX() - 2, 0, 2, 2), kBlack);
    }
};

TEST(Render, CustomDrawHookUsesThePainter) {
    auto root = colored(Rect::make(0, 0, 40, 40), kWhite);
    root->addSubview(View::make<Badge>(Rect::make(0, 0, 40, 40)));
    Picture pic(*root);
    EXPECT_TRUE(near(pic.at(5, 5), kRed));
    EXPECT_TRUE(near(pic.at(35, 35), kBlue));
    EXPECT_TRUE(near(pic.at(25, 25), kWhite));
    // Half-alpha black over white gives 0.5 grey.
    EXPECT_TRUE(near(pic.at(1, 39), Color{0.5, 0.5, 0.5, 1}));
    EXPECT_TRUE(near(pic.at(39, 1), kBlack)) << "alpha leaked past restore";
}

// A view that counts its drawings.
class Counted : public View {
public:
    explicit Counted(Rect frame) : View(frame) {}
    // draw is const, so the counter has to be mutable.
    void draw(Painter&, const Rect&) const override { ++drawings; }
    mutable int drawings = 0;
};

// What lies wholly outside the clip (the part of the window a frame draws again) is left
// out: a view's own drawing, and all a view that clips to its bounds holds; a subview that
// reaches into the clip from a view outside it is drawn, and so is a view just past the
// clip's edge (what it draws on its edges may reach in).
TEST(Render, WhatLiesOutsideTheClipIsNotDrawn) {
    auto root = colored(Rect::make(0, 0, 200, 200), kWhite);
    auto inside = View::make<Counted>(Rect::make(10, 10, 50, 30));
    // Lies 4 points below the clip but is still expected to be drawn once.
    auto nearEdge = View::make<Counted>(Rect::make(10, 64, 50, 20));   // 4 points below the clip
    // Lies wholly below the clip, so its own draw is skipped. Its child at -80 sits at root y 20,
    // inside the clip, and is still drawn.
    auto outside = View::make<Counted>(Rect::make(10, 100, 50, 40));
    auto reachingIn = View::make<Counted>(Rect::make(0, -80, 50, 20));   // at 20 in the root
    // Clips to its bounds and lies wholly outside the clip. Neither it nor the child it holds at
    // root y 10 is drawn, even though that child falls inside the clip.
    auto clipping = View::make<Counted>(Rect::make(0, 150, 200, 50));
    clipping->setClipsToBounds(true);
    auto held = View::make<Counted>(Rect::make(0, -140, 50, 20));   // inside the clip, cut by its holder
    for (const auto& v : {inside, nearEdge, outside, clipping}) root->addSubview(v);
    outside->addSubview(reachingIn);
    clipping->addSubview(held);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 200);
    cairo_t* cr = cairo_create(surface);
    // A clip over the top 60 points stands in for the part of the window a frame redraws.
    cairo_rectangle(cr, 0, 0, 200, 60);
    cairo_clip(cr);
    {
        // The painter is scoped so that it is gone before the Cairo context is destroyed.
        Painter painter(cr);
        renderView(painter, *root);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    EXPECT_EQ(inside->drawings, 1);
    EXPECT_EQ(nearEdge->drawings, 1);
    EXPECT_EQ(outside->drawings, 0);
    EXPECT_EQ(reachingIn->drawings, 1);
    EXPECT_EQ(clipping->drawings, 0);
    EXPECT_EQ(held->drawings, 0);
}

TEST(Render, RenderToFileWritesThePng) {
    kvntest::TempHome home;
    auto root = colored(Rect::make(0, 0, 10, 10), kRed);
    const auto path = home.path() / "shots" / "red.png";
    ASSERT_TRUE(renderToFile(*root, path.string()));
    auto image = Image::fromFile(path.string());
    ASSERT_TRUE(image);
    // The 10-point root at default scale 2 gives 20 pixels across.
    EXPECT_EQ(image->pixelWidth(), 20);
    EXPECT_TRUE(near(image->colorAt(5, 5), kRed));
    // /proc accepts no new folders, so the write cannot happen and false is expected.
    EXPECT_FALSE(renderToFile(*root, "/proc/not-a-folder/x.png"));
}

// Decodes with libpng's reader, which checks every chunk's CRC and the zlib
// stream's checksum; RGBA rows, or nothing when libpng refuses the data.
std::vector<uint8_t> strictlyDecoded(const fnd::Bytes& png, int& width, int& height) {
    png_image image{};
    // The simplified libpng API requires the version to be set before reading.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
    // Requests straight, non-premultiplied 8-bit RGBA whatever colour type the file holds.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for tightly packed rows. width and height are set only on success.
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return rgba;
}

TEST(Render, EncodedPngsDecodeToTheSamePixels) {
    struct Case {
        int width, height;
        bool alpha;
        int padding;  // extra bytes per row beyond the pixels
    };
    // Tall pictures are cut into several bands compressed apart; noise makes them
    // barely compressible, flat runs very compressible.
    for (const Case c : {Case{1, 1, false, 0}, Case{3, 1, true, 4}, Case{257, 1000, false, 0},
                         Case{300, 777, true, 8}, Case{750, 1334, false, 0}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.alpha ? " alpha" : " opaque"));
        // Padding bytes take the 0xAB fill and must never reach the PNG.
        const int stride = c.width * 4 + c.padding;
        std::vector<uint8_t> surface(static_cast<std::size_t>(stride) * c.height, 0xAB);
        // A fixed linear congruential seed makes the noise the same on every run.
        uint32_t noise = 2024;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                noise = noise * 1103515245u + 12345u;
                // Rows alternate in bands of 50: even bands are noise, odd bands are flat.
                const bool flat = (y / 50) % 2 == 1;
                uint32_t a = c.alpha ? (noise >> 24) & 0xFF : 0xFF;
                // Every fifth column is forced, with multiples of 10 fully transparent and the
                // rest opaque, so alpha cases always contain both extremes.
                if (c.alpha && x % 5 == 0) a = (x % 10 == 0) ? 0 : 0xFF;
                // Channels are premultiplied by alpha, as Cairo ARGB32 stores them.
                auto channel = [&](int shift) { return flat ? 0x40u * a / 0xFF : ((noise >> shift) & 0xFF) * a / 0xFF; };
                const uint32_t pixel = a << 24 | channel(0) << 16 | channel(8) << 8 | channel(16);
                std::memcpy(&surface[static_cast<std::size_t>(y) * stride + x * 4], &pixel, 4);
            }
        const fnd::Bytes png = device::encodePng(surface.data(), c.width, c.height, stride);
        // 33 bytes is the 8-byte signature plus the IHDR chunk: 4 length bytes, 4 type bytes, 13
        // data bytes and a 4-byte CRC.
        ASSERT_GT(png.size(), 33u);
        // Byte 25 is the colour type: 8 signature bytes, 8 chunk-header bytes, then width 4,
        // height 4 and bit depth 1. Colour type 6 is RGBA and 2 is RGB.
        EXPECT_EQ(png[25], c.alpha ? 6 : 2) << "colour type: RGBA only when some pixel is not opaque";
        int w = 0, h = 0;
        const std::vector<uint8_t> rgba = strictlyDecoded(png, w, h);
        ASSERT_FALSE(rgba.empty()) << "libpng refused the picture";
        ASSERT_EQ(w, c.width);
        ASSERT_EQ(h, c.height);
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                uint32_t p;
                std::memcpy(&p, &surface[static_cast<std::size_t>(y) * stride + x * 4], 4);
                const uint32_t a = p >> 24;
                auto straight = [&](int shift) {
                    const uint32_t v = (p >> shift) & 0xFF;
                    // Undoes premultiplication with rounding; a pixel with alpha 0 maps to 0. For
                    // example, v 64 and a 128 give (16320 + 64) / 128 = 128.
                    return a == 0 ? 0u : (v * 255 + a / 2) / a;
                };
                const uint8_t* got = &rgba[(static_cast<std::size_t>(y) * c.width + x) * 4];
                // libpng returns R, G, B, A, while the surface word keeps red at shift 16.
                if (got[0] != straight(16) || got[1] != straight(8) || got[2] != straight(0) || got[3] != a) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
    const uint8_t pixel[4] = {};
    // A null source, zero width, or a stride shorter than one pixel's 4 bytes each yields empty
    // bytes.
    EXPECT_TRUE(device::encodePng(nullptr, 1, 1, 4).empty());
    EXPECT_TRUE(device::encodePng(pixel, 0, 1, 4).empty());
    EXPECT_TRUE(device::encodePng(pixel, 1, 1, 2).empty());
}

// At the window's fractional scales, fills and the parts of a stretched picture that
// meet between device pixels meet exactly: no pixel where they meet lets the
// backdrop through.
TEST(Render, AdjacentFillsAndStretchedPartsLeaveNoSeamAtFractionalScales) {
    // 3×3 pixels, all red: a stretched picture whose parts all look alike.
    auto red = std::make_shared<Image>(3, 3, 1.0, std::make_shared<std::vector<uint32_t>>(9, 0xFFF64141u));
    for (const double scale : {1.25, 1.5}) {
        SCOPED_TRACE(scale);
        // A black backdrop makes any seam show as darker pixels.
        auto root = colored(Rect::make(0, 0, 200, 200), kBlack);
        // Three keys of a third of 125 points each, two rows of 41.3 points.
        for (int i = 0; i < 6; ++i)
            root->addSubview(colored(Rect::make(10 + (i % 3) * 125.0 / 3, 10 + (i / 3) * 41.3, 125.0 / 3, 41.3), kRed));
        // A fractional frame puts the stretched picture's cap edges between device pixels as well.
        auto stretched = ImageView::create(Rect::make(10.3, 110.7, 170.9, 70.1));
        stretched->setImage(red->resizableImage(EdgeInsets{1, 1, 1, 1}));
        root->addSubview(stretched);

        const fnd::Bytes png = render(*root, scale);
        const auto picture = Image::fromData(png);
        ASSERT_TRUE(picture);
        // Every pixel wholly inside each area is red; none is part black.
        const auto allRed = [&](const Rect& area) {
            // Only pixels wholly inside the area are checked: round min up and max down. At scale
            // 1.5, minY 110.7 becomes pixel 166.05, rounded up to 167.
            for (int py = int(std::ceil(area.minY() * scale)); py < int(std::floor(area.maxY() * scale)); ++py)
                for (int px = int(std::ceil(area.minX() * scale)); px < int(std::floor(area.maxX() * scale)); ++px)
                    if (!near(picture->colorAt(px, py), kRed, 0.01)) return ::testing::AssertionFailure() << px << ", " << py;
            return ::testing::AssertionSuccess();
        };
        // Together the six keys cover 10–135 across and 10–92.6 down, including every joint
        // between them.
        EXPECT_TRUE(allRed(Rect::make(10, 10, 125, 2 * 41.3))) << "between the keys";
        EXPECT_TRUE(allRed(stretched->frame())) << "between the picture's parts";
    }
}

}  // namespace
