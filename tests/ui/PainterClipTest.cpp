// Rounded clips the painter keeps aside and gives Cairo only for drawings that may
// reach past the curve: every kind of drawing must come out as under Cairo's own clip.

#include "platform/ui/Image.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextMeasure.h"

#include <gtest/gtest.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ui;

constexpr int kSide = 240;  // 120 points at scale 2

// Sets a rounded clip: through the painter, or straight on the Cairo context as
// the reference does.
using ClipFn = std::function<void(const Rect&, double)>;
using Scene = std::function<void(Painter&, const ClipFn&)>;

// Renders one scene on a fresh white ARGB32 surface and returns its bytes row by row, so the
// painter's clip and the reference clip can be compared byte for byte. When throughPainter is
// true, clips go through the painter; otherwise they are built directly on the Cairo context.
std::vector<uint8_t> drawScene(const Scene& scene, bool throughPainter) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    // The scale is set before the painter exists, so both ways of clipping and every drawing see
    // the same factor of two pixels per point.
    cairo_scale(cr, 2, 2);
    {
        // The painter lives in its own block so that it is destroyed before cairo_destroy, while
        // the context it was given still exists.
        Painter painter(cr);
        // Both runs start from the same white page, so any paint that leaks past the curve shows
        // up as a difference.
        painter.fillRect(Rect::make(0, 0, 120, 120), Color::white());
        const ClipFn clip = [&](const Rect& r, double radius) {
            if (throughPainter) {
                painter.clipRoundedRect(r, radius);
                return;
            }
            // The reference clip traces four quarter arcs clockwise, starting at the top right,
            // with the radius capped at half the shorter side. For kCard (100 x 80) at radius 16,
            // k stays 16. For 60 x 40 at radius 1e9, k becomes 20 and the shape is a stadium. A
            // width of 0 gives k = 0, and the path encloses no area.
            const double x = r.minX(), y = r.minY(), w = r.width(), h = r.height();
            const double k = std::min(radius, std::min(w, h) / 2);
            cairo_new_sub_path(cr);
            cairo_arc(cr, x + w - k, y + k, k, -M_PI / 2, 0);
            cairo_arc(cr, x + w - k, y + h - k, k, 0, M_PI / 2);
            cairo_arc(cr, x + k, y + h - k, k, M_PI / 2, M_PI);
            cairo_arc(cr, x + k, y + k, k, M_PI, 3 * M_PI / 2);
            cairo_close_path(cr);
            // cairo_clip intersects the path with any clip already in force and then consumes the
            // path. Nested calls therefore narrow the area step by step.
            cairo_clip(cr);
        };
        scene(painter, clip);
    }
    cairo_destroy(cr);
    // Flushing after the context is gone makes the surface's data pointer show every drawing.
    cairo_surface_flush(surface);
    const auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<uint8_t> pixels;
    // Only kSide * 4 bytes are copied from each row, so any stride padding stays out of the
    // comparison.
    for (int y = 0; y < kSide; ++y) pixels.insert(pixels.end(), data + y * stride, data + y * stride + kSide * 4);
    cairo_surface_destroy(surface);
    return pixels;
}

const Color kInk = Color::hex(0xF64141);
const Color kSea = Color::hex(0x2060C0);
// kAll reaches 10 points past every edge of the 120-point page, so a fill over it paints wherever
// the clip lets paint through.
const Rect kAll = Rect::make(-10, -10, 140, 140);
// kCard is the rounded clip most scenes use: 100 x 80 points, 10 points in from the top left.
const Rect kCard = Rect::make(10, 10, 100, 80);

TEST(PainterClip, EveryDrawingComesOutAsUnderCairosOwnClip) {
    TextStyle text;
    text.font = Font::system(15);
    text.color = kSea;
    const auto picture = Image::filled(kSea, Size{20, 20});
    const std::vector<std::pair<std::string, Scene>> scenes = {
        {"fill over the whole card", [](Painter& p, const ClipFn& clip) { clip(kCard, 16); p.fillRect(kAll, kInk); }},
        {"fill well inside", [](Painter& p, const ClipFn& clip) { clip(kCard, 16); p.fillRect(Rect::make(40, 30, 30, 20), kInk); }},
        {"rounded fill and strokes over the corners",
         [](Painter& p, const ClipFn& clip) {
             clip(kCard, 16);
             p.fillRoundedRect(Rect::make(5, 5, 40, 40), 4, kInk);
             p.strokeRect(kCard, kSea, 6);
             p.strokeRoundedRect(Rect::make(12, 12, 96, 76), 10, kInk, 2);
         }},
        {"circles and a line across a corner",
         [](Painter& p, const ClipFn& clip) {
             clip(kCard, 20);
             p.fillCircle(Point{14, 14}, 10, kInk);
             p.strokeCircle(Point{104, 84}, 8, kSea, 3);
             p.drawLine(Point{0, 40}, Point{40, 0}, kSea, 4);
             p.drawLine(Point{50, 40}, Point{70, 40}, kSea, 2);
         }},
        {"paths filled and stroked",
         [](Painter& p, const ClipFn& clip) {
             clip(kCard, 16);
             p.beginPath();
             p.moveTo(Point{0, 0});
             p.lineTo(Point{60, 20});
             p.lineTo(Point{20, 60});
             p.closePath();
             p.fillPath(kInk);
             p.beginPath();
             // The sweep runs from 0 to 6.3 radians, a little over a full turn, so the stroke
             // closes the circle in the card's bottom right corner.
             p.addArc(Point{110, 90}, 15, 0, 6.3);
             p.strokePath(kSea, 3);
         }},
        {"pictures over a corner and inside",
         [&](Painter& p, const ClipFn& clip) {
             clip(kCard, 16);
             p.drawImage(*picture, Rect::make(95, 5, 30, 30));
             p.drawImage(*picture, Rect::make(40, 40, 20, 20), 0.5);
             p.fillImageMask(*picture, Rect::make(0, 70, 30, 30), kInk);
         }},
        {"text at a corner and inside",
         [&](Painter& p, const ClipFn& clip) {
             clip(kCard, 16);
             p.drawText("长江 Yangtze river 长江", Rect::make(6, 8, 140, 20), text);
             p.drawText("inside", Rect::make(40, 40, 60, 20), text);
             // The alpha is set after the clip, so the last text is drawn half transparent under
             // the same curve.
             p.setAlpha(0.5);
             p.drawText("half", Rect::make(8, 70, 60, 20), text);
         }},
        {"half-transparent layer",
         [](Painter& p, const ClipFn& clip) {
             clip(kCard, 16);
             p.beginLayer();
             p.fillRect(kAll, kInk);
             p.fillRect(Rect::make(30, 30, 40, 40), kSea);
             p.endLayer(0.5);
         }},
        {"nested and in a layer",
         [](Painter& p, const ClipFn& clip) {
             clip(kCard, 16);
             p.beginLayer();
             // The second clip is set inside the layer and narrows the first. After endLayer, the
             // top left fill must still be cut by kCard's curve.
             clip(Rect::make(50, 20, 60, 60), 30);
             p.fillRect(kAll, kSea);
             p.endLayer(0.7);
             p.fillRect(Rect::make(0, 0, 30, 30), kInk);
         }},
        {"gone after restore",
         [](Painter& p, const ClipFn& clip) {
             // The clip is set after save, so restore must drop it. The later fill in the top left
             // corner then comes out square.
             p.save();
             clip(kCard, 16);
             p.fillRect(kAll, kInk);
             p.restore();
             p.fillRect(Rect::make(0, 0, 20, 20), kSea);
         }},
        {"with a rectangle clip after it, then restored",
         [](Painter& p, const ClipFn& clip) {
             clip(kCard, 16);
             p.save();
             // A rectangle clip stacked on the rounded one is undone by restore. The rounded one
             // must still cut the top right corner of the last fill.
             p.clipRect(Rect::make(0, 0, 60, 120));
             p.fillRect(kAll, kInk);
             p.restore();
             p.fillRect(Rect::make(90, 0, 40, 40), kSea);
         }},
        {"turned and scaled",
         [](Painter& p, const ClipFn& clip) {
             // The clip is set under a translation and rotation. The scale and rotate that follow
             // must not move it, because only the second fill is drawn under them.
             p.translate(60, 60);
             p.rotate(0.4);
             clip(Rect::make(-40, -30, 80, 60), 14);
             p.fillRect(kAll, kInk);
             p.scale(0.5, 0.5);
             p.rotate(-0.4);
             p.fillRect(Rect::make(-40, -40, 80, 80), kSea);
         }},
        {"scaled unevenly, nested",
         [](Painter& p, const ClipFn& clip) {
             // An uneven scale makes the corners elliptical on the page. The second clip, under a
             // further translation, must intersect with the first.
             p.scale(1, 0.5);
             clip(Rect::make(10, 20, 100, 200), 30);
             p.translate(5, 0);
             clip(Rect::make(0, 0, 60, 120), 20);
             p.fillRect(kAll, kInk);
         }},
        {"empty and huge radius",
         [](Painter& p, const ClipFn& clip) {
             p.save();
             // A zero-width rectangle lets nothing through until restore. The radius of 1e9 must
             // be capped, just as the reference caps it.
             clip(Rect::make(20, 20, 0, 40), 8);
             p.fillRect(kAll, kInk);
             p.restore();
             clip(Rect::make(30, 30, 60, 40), 1e9);
             p.fillRect(Rect::make(40, 40, 40, 20), kSea);
             p.fillRect(Rect::make(0, 0, 50, 50), kInk);
         }},
    };
    for (const auto& [name, scene] : scenes) {
        SCOPED_TRACE(name);
        // kept comes from the painter's clips and reference from Cairo's own. Each scene is drawn
        // twice from scratch.
        const std::vector<uint8_t> kept = drawScene(scene, true), reference = drawScene(scene, false);
        ASSERT_EQ(kept.size(), reference.size());
        int differing = 0, largest = 0;
        // Counts how many bytes differ and tracks the largest difference in any one byte.
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const int d = std::abs(int(kept[i]) - int(reference[i]));
            differing += d != 0;
            largest = std::max(largest, d);
        }
        // Glyph edges may round a step or two apart where a text's own clip meets the curve's.
        EXPECT_LE(largest, 4) << differing << " bytes differ";
        // At most 200 of the 240 * 240 * 4 = 230400 bytes may differ at all.
        EXPECT_LE(differing, 200);
    }
}

}  // namespace
