// Writes simple stand-in pictures (flat shapes and pictograms in the brand red and
// greys) for the named images listed in a table, as name@2x.png into an output folder.
//
//   kvn_imagegen TABLE OUTDIR
//
// A picture whose file is already up to date with the table is rewritten anyway:
// the whole set is small and drawing it takes milliseconds.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

namespace {

constexpr double kScale = 2;

struct PictureEntry {
    std::string name;
    double width = 0, height = 0;
    std::string shape;
    unsigned colour = 0xF64141;
    unsigned second = 0xCCCCCC;
    // A guide step: the control it points at (points, on the screen the picture covers)
    // and what the step says about it.
    double ringX = 0, ringY = 0, ringW = 0, ringH = 0;
    std::string caption;
};

void setColour(cairo_t* cr, unsigned rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    r = std::min(r, std::min(w, h) / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Lays `text` out in WenQuanYi Micro Hei at `points` (72 dpi, so points are the
// picture's points), centred on `centreX`, its top at `top`; returns its size.
struct TextBox {
    double width = 0, height = 0;
};
TextBox drawText(cairo_t* cr, const std::string& text, double points, bool bold, double centreX, double top,
                 bool draw = true) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_cairo_context_set_resolution(pango_layout_get_context(layout), 72);
    pango_layout_context_changed(layout);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "WenQuanYi Micro Hei");
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(font, points * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text.c_str(), -1);
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    const TextBox box{static_cast<double>(w) / PANGO_SCALE, static_cast<double>(h) / PANGO_SCALE};
    if (draw) {
        cairo_move_to(cr, centreX - box.width / 2, top);
        pango_cairo_show_layout(cr, layout);
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    return box;
}

// The lit place around a guide's control: a circle round a small squarish control
// (an icon), a rounded box round anything else, a few points clear of it. Near the
// screen's edge (the tab bar at its foot) a circle keeps the control's centre and is
// drawn smaller, a box is moved in, just enough for the ring and its glow to show whole
// on the screen. A circle never shrinks onto its control: where the control is too near
// the edge for that (the sign-in icon at the left of a 320-point screen), the circle
// keeps its full size and the screen's edge cuts it.
struct LitPlace {
    bool round = false;
    double x = 0, y = 0, w = 0, h = 0;  // the box (round: the circle's square)
};
// How far the ring's glow reaches out of the lit place (its growth and half its line),
// and what stays clear between the glow and the screen's edge.
constexpr double kGlowReach = 3 + 5.0 / 2;
constexpr double kEdgeClear = 1;
// `from` moved so that [from, from + size] stays `reach` inside [0, limit] (a place too
// big for that is cut to fit).
void keepInside(double& from, double& size, double limit, double reach) {
    size = std::min(size, limit - 2 * reach);
    from = std::clamp(from, reach, limit - reach - size);
}
LitPlace litPlace(const PictureEntry& s, double grow) {
    const double pad = 5;
    const double ratio = s.ringW / s.ringH;
    constexpr double reach = kGlowReach + kEdgeClear;
    LitPlace place{false, s.ringX - pad, s.ringY - pad, s.ringW + 2 * pad, s.ringH + 2 * pad};
    if (ratio > 0.8 && ratio < 1.25 && std::max(s.ringW, s.ringH) <= 60) {
        const double cx = s.ringX + s.ringW / 2, cy = s.ringY + s.ringH / 2;
        const double full = std::max(s.ringW, s.ringH) / 2 + pad;
        double r = std::min({full, cx - reach, s.width - reach - cx, cy - reach, s.height - reach - cy});
        if (r < std::max(s.ringW, s.ringH) / 2) r = full;
        place = {true, cx - r, cy - r, 2 * r, 2 * r};
    } else {
        keepInside(place.x, place.w, s.width, reach);
        keepInside(place.y, place.h, s.height, reach);
    }
    return {place.round, place.x - grow, place.y - grow, place.w + 2 * grow, place.h + 2 * grow};
}

void litOutline(cairo_t* cr, const PictureEntry& s, double grow) {
    const LitPlace place = litPlace(s, grow);
    cairo_new_sub_path(cr);
    if (place.round) {
        cairo_arc(cr, place.x + place.w / 2, place.y + place.h / 2, place.w / 2, 0, 2 * M_PI);
        cairo_close_path(cr);
    } else {
        roundedRect(cr, place.x, place.y, place.w, place.h, 8 + grow);
    }
}

// A guide step over the home: the screen dimmed but for the control the step is
// about, a bright ring round it, the caption beside it with a line to the ring,
// and how to go on. The picture lies over the live home, so the dimming is a
// translucent layer and the control shows through the hole.
void drawGuide(cairo_t* cr, const PictureEntry& s) {
    const double w = s.width, h = s.height;
    cairo_save(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, 0, 0, w, h);
    litOutline(cr, s, 0);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.72);
    cairo_fill(cr);
    cairo_restore(cr);
    // The ring: a soft glow, then a bright line.
    litOutline(cr, s, 3);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
    litOutline(cr, s, 0);
    setColour(cr, s.colour);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);

    // The caption below a control in the upper half of the screen, above one in the lower.
    const LitPlace lit = litPlace(s, 3);
    const double litX = lit.x + lit.w / 2;
    const bool below = lit.y + lit.h / 2 < h / 2;
    const double ringTop = lit.y - 2, ringBottom = lit.y + lit.h + 2;
    const double captionPoints = w < 350 ? 17 : 19;
    const TextBox size = drawText(cr, s.caption, captionPoints, true, 0, 0, false);
    const double cx = std::clamp(litX, 16 + size.width / 2, w - 16 - size.width / 2);
    const double gap = 30;
    const double captionTop = below ? ringBottom + gap : ringTop - gap - size.height;
    // A dashed line from the ring to the caption.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_set_line_width(cr, 1.5);
    const double dash[] = {3, 3};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_move_to(cr, litX, below ? ringBottom + 2 : ringTop - 2);
    cairo_line_to(cr, cx, below ? captionTop - 6 : captionTop + size.height + 6);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_source_rgb(cr, 1, 1, 1);
    drawText(cr, s.caption, captionPoints, true, cx, captionTop);

    // How to go on, in an outlined pill, on the side of the caption away from the ring.
    const std::string more = "点击任意处继续";
    const TextBox hint = drawText(cr, more, 14, false, 0, 0, false);
    const double pillW = hint.width + 32, pillH = hint.height + 14;
    // Halfway down the screen, unless the caption reaches there.
    double pillTop = (h - pillH) / 2;
    if (below) pillTop = std::max(pillTop, captionTop + size.height + 30);
    if (!below) pillTop = std::min(pillTop, captionTop - 30 - pillH);
    roundedRect(cr, (w - pillW) / 2, pillTop, pillW, pillH, pillH / 2);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    drawText(cr, more, 14, false, w / 2, pillTop + 7);
}

bool drawShape(cairo_t* cr, const PictureEntry& s) {
    const double w = s.width, h = s.height, m = std::min(w, h);
    const double cx = w / 2, cy = h / 2;
    setColour(cr, s.colour);
    cairo_set_line_width(cr, std::max(1.5, m / 12));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (s.shape == "guide") {
        drawGuide(cr, s);
    } else if (s.shape == "rect") {
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_fill(cr);
    } else if (s.shape == "round") {
        roundedRect(cr, 0, 0, w, h, m / 4);
        cairo_fill(cr);
    } else if (s.shape == "circle") {
        cairo_arc(cr, cx, cy, m / 2, 0, 2 * M_PI);
        cairo_fill(cr);
    } else if (s.shape == "ring") {
        cairo_arc(cr, cx, cy, m / 2 - m / 12, 0, 2 * M_PI);
        cairo_stroke(cr);
    } else if (s.shape == "back") {
        cairo_move_to(cr, cx + m * 0.15, cy - m * 0.3);
        cairo_line_to(cr, cx - m * 0.15, cy);
        cairo_line_to(cr, cx + m * 0.15, cy + m * 0.3);
        cairo_stroke(cr);
    } else if (s.shape == "forward") {
        cairo_move_to(cr, cx - m * 0.15, cy - m * 0.3);
        cairo_line_to(cr, cx + m * 0.15, cy);
        cairo_line_to(cr, cx - m * 0.15, cy + m * 0.3);
        cairo_stroke(cr);
    } else if (s.shape == "home") {
        cairo_move_to(cr, cx, cy - m * 0.38);
        cairo_line_to(cr, cx + m * 0.4, cy);
        cairo_line_to(cr, cx + m * 0.28, cy);
        cairo_line_to(cr, cx + m * 0.28, cy + m * 0.38);
        cairo_line_to(cr, cx - m * 0.28, cy + m * 0.38);
        cairo_line_to(cr, cx - m * 0.28, cy);
        cairo_line_to(cr, cx - m * 0.4, cy);
        cairo_close_path(cr);
        cairo_fill(cr);
    } else if (s.shape == "person") {
        cairo_arc(cr, cx, cy - m * 0.15, m * 0.2, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_arc(cr, cx, cy + m * 0.45, m * 0.35, M_PI, 2 * M_PI);
        cairo_fill(cr);
    } else if (s.shape == "picture") {
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_fill(cr);
        setColour(cr, s.second);
        cairo_arc(cr, cx + m * 0.15, cy - m * 0.15, m * 0.08, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_move_to(cr, cx - m * 0.3, cy + m * 0.25);
        cairo_line_to(cr, cx - m * 0.08, cy - m * 0.05);
        cairo_line_to(cr, cx + m * 0.08, cy + m * 0.12);
        cairo_line_to(cr, cx + m * 0.18, cy + m * 0.02);
        cairo_line_to(cr, cx + m * 0.3, cy + m * 0.25);
        cairo_close_path(cr);
        cairo_fill(cr);
    } else if (s.shape == "idfront" || s.shape == "idback" || s.shape == "idhand") {
        // A camera scene: an ID card lying on a desk (colour), seen from above.
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_fill(cr);
        const bool inHand = s.shape == "idhand";
        if (inHand) {   // the holder behind the card
            setColour(cr, 0x6D4C41);
            cairo_arc(cr, cx, h * 0.3, m * 0.16, 0, 2 * M_PI);
            cairo_fill(cr);
            setColour(cr, 0x37474F);
            cairo_arc(cr, cx, h * 0.75, m * 0.38, M_PI, 2 * M_PI);
            cairo_fill(cr);
        }
        // The card is 85.6 × 54 mm, drawn across the scene's width.
        const double cw = w * (inHand ? 0.55 : 0.8), ch = cw * 54 / 85.6;
        const double x = cx - cw / 2, y = (inHand ? h * 0.62 : cy) - ch / 2;
        setColour(cr, s.second);
        roundedRect(cr, x, y, cw, ch, cw * 0.04);
        cairo_fill(cr);
        setColour(cr, 0x90A4AE);
        if (s.shape == "idback") {   // the emblem and the authority lines
            cairo_arc(cr, x + cw * 0.18, y + ch * 0.3, ch * 0.16, 0, 2 * M_PI);
            cairo_fill(cr);
            for (int i = 0; i < 2; ++i) {
                cairo_rectangle(cr, x + cw * 0.3, y + ch * (0.68 + i * 0.12), cw * 0.6, ch * 0.05);
                cairo_fill(cr);
            }
        } else {   // the photo on the right and the text lines on the left
            cairo_rectangle(cr, x + cw * 0.66, y + ch * 0.15, cw * 0.26, ch * 0.55);
            cairo_fill(cr);
            for (int i = 0; i < 5; ++i) {
                cairo_rectangle(cr, x + cw * 0.08, y + ch * (0.15 + i * 0.14), cw * (i == 4 ? 0.8 : 0.5), ch * 0.05);
                cairo_fill(cr);
            }
        }
        if (inHand) {   // the fingers over the card's lower corners
            setColour(cr, 0xE0AC8B);
            cairo_arc(cr, x + cw * 0.05, y + ch * 0.9, ch * 0.14, 0, 2 * M_PI);
            cairo_arc(cr, x + cw * 0.95, y + ch * 0.9, ch * 0.14, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    } else if (s.shape == "face") {
        // A front-camera scene: a face (second colour) before a plain background.
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_fill(cr);
        setColour(cr, 0x3E2723);
        cairo_save(cr);
        cairo_translate(cr, cx, cy - m * 0.08);
        cairo_scale(cr, m * 0.34, m * 0.42);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        cairo_fill(cr);
        setColour(cr, s.second);
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, m * 0.28, m * 0.36);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        cairo_fill(cr);
        setColour(cr, 0x263238);
        cairo_arc(cr, cx - m * 0.1, cy - m * 0.06, m * 0.03, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_arc(cr, cx + m * 0.1, cy - m * 0.06, m * 0.03, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_set_line_width(cr, m * 0.02);
        cairo_arc(cr, cx, cy + m * 0.1, m * 0.08, M_PI * 0.15, M_PI * 0.85);
        cairo_stroke(cr);
    } else if (s.shape == "watermark") {
        // The ID pictures' watermark: clear, thin diagonal lines and the notice
        // "仅供实名认证" in rows across it, nothing above alpha 0.4.
        const unsigned c = s.colour;
        const auto faint = [&](double alpha) {
            cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, alpha);
        };
        faint(0.2);
        cairo_set_line_width(cr, 0.5);
        for (double x = -h; x < w; x += m / 6) {
            cairo_move_to(cr, x, h);
            cairo_line_to(cr, x + h, 0);
        }
        cairo_stroke(cr);
        faint(0.35);
        cairo_select_font_face(cr, "WenQuanYi Micro Hei", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, m / 14);
        for (int cell = 0; cell < 6; ++cell) {
            cairo_save(cr);
            cairo_translate(cr, w * (0.06 + 0.5 * (cell % 2)), h * (0.3 + 0.3 * (cell / 2)));
            cairo_rotate(cr, -M_PI / 10);
            cairo_move_to(cr, 0, 0);
            cairo_show_text(cr, "仅供实名认证");
            cairo_restore(cr);
        }
    } else if (s.shape == "star") {
        // A five-pointed star filling the picture.
        for (int k = 0; k < 10; ++k) {
            const double angle = -M_PI / 2 + k * M_PI / 5;
            const double radius = (k % 2 == 0) ? m * 0.48 : m * 0.2;
            const double px = cx + radius * std::cos(angle), py = cy + radius * std::sin(angle);
            if (k == 0) cairo_move_to(cr, px, py);
            else cairo_line_to(cr, px, py);
        }
        cairo_close_path(cr);
        cairo_fill(cr);
    } else if (s.shape == "bubbleright" || s.shape == "bubbleleft") {
        // A chat bubble: a rounded body with its arrow on one side, inside the top cap
        // the chat stretches it with (28 points for the user's side, 25 for the service's).
        const bool right = s.shape == "bubbleright";
        const double a = 8, top = right ? 13 : 10;
        roundedRect(cr, right ? 0 : a, 0, w - a, h, 6);
        cairo_fill(cr);
        cairo_move_to(cr, right ? w - a : a, top);
        cairo_line_to(cr, right ? w - 1 : 1, top + 6);
        cairo_line_to(cr, right ? w - a : a, top + 12);
        cairo_close_path(cr);
        cairo_fill(cr);
    } else if (s.shape == "triangle") {   // pointing down
        cairo_move_to(cr, cx - m * 0.35, cy - m * 0.2);
        cairo_line_to(cr, cx + m * 0.35, cy - m * 0.2);
        cairo_line_to(cr, cx, cy + m * 0.25);
        cairo_close_path(cr);
        cairo_fill(cr);
    } else if (s.shape == "check") {
        cairo_move_to(cr, cx - m * 0.38, cy);
        cairo_line_to(cr, cx - m * 0.1, cy + m * 0.3);
        cairo_line_to(cr, cx + m * 0.4, cy - m * 0.3);
        cairo_stroke(cr);
    } else if (s.shape == "cross") {
        cairo_move_to(cr, cx - m * 0.3, cy - m * 0.3);
        cairo_line_to(cr, cx + m * 0.3, cy + m * 0.3);
        cairo_move_to(cr, cx + m * 0.3, cy - m * 0.3);
        cairo_line_to(cr, cx - m * 0.3, cy + m * 0.3);
        cairo_stroke(cr);
    } else if (s.shape == "menu") {   // three bars
        for (int bar = -1; bar <= 1; ++bar) {
            cairo_move_to(cr, cx - m * 0.32, cy + bar * m * 0.25);
            cairo_line_to(cr, cx + m * 0.32, cy + bar * m * 0.25);
        }
        cairo_stroke(cr);
    } else if (s.shape == "share") {   // three joined dots
        const double r = m * 0.1;
        const double pts[3][2] = {{cx + m * 0.25, cy - m * 0.28}, {cx - m * 0.25, cy}, {cx + m * 0.25, cy + m * 0.28}};
        cairo_move_to(cr, pts[0][0], pts[0][1]);
        cairo_line_to(cr, pts[1][0], pts[1][1]);
        cairo_line_to(cr, pts[2][0], pts[2][1]);
        cairo_stroke(cr);
        for (const auto& p : pts) {
            cairo_arc(cr, p[0], p[1], r, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    } else if (s.shape == "plus") {
        cairo_arc(cr, cx, cy, m / 2 - m / 12, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_move_to(cr, cx - m * 0.22, cy);
        cairo_line_to(cr, cx + m * 0.22, cy);
        cairo_move_to(cr, cx, cy - m * 0.22);
        cairo_line_to(cr, cx, cy + m * 0.22);
        cairo_stroke(cr);
    } else if (s.shape == "avatar") {
        // A contact's head: a disc (colour) with a person (second colour) on it.
        cairo_arc(cr, cx, cy, m / 2, 0, 2 * M_PI);
        cairo_fill(cr);
        setColour(cr, s.second);
        cairo_arc(cr, cx, cy - m * 0.1, m * 0.17, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_arc(cr, cx, cy + m * 0.36, m * 0.3, M_PI, 2 * M_PI);
        cairo_fill(cr);
    } else if (s.shape == "handset") {
        // A telephone handset: two ear pieces joined by a bent grip.
        cairo_set_line_width(cr, m * 0.16);
        cairo_arc(cr, cx, cy, m * 0.3, M_PI * 0.6, M_PI * 1.4);
        cairo_stroke(cr);
        cairo_arc(cr, cx - m * 0.14, cy - m * 0.3, m * 0.1, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_arc(cr, cx - m * 0.14, cy + m * 0.3, m * 0.1, 0, 2 * M_PI);
        cairo_fill(cr);
    } else if (s.shape == "badge") {
        // A pill with a small white handset: the sub-number mark.
        roundedRect(cr, 0, 0, w, h, h / 2);
        cairo_fill(cr);
        setColour(cr, s.second);
        cairo_set_line_width(cr, h * 0.14);
        cairo_arc(cr, cx, cy, h * 0.28, M_PI * 0.6, M_PI * 1.4);
        cairo_stroke(cr);
    } else if (s.shape == "outgoing") {
        // An arrow leaving to the upper right.
        cairo_move_to(cr, w * 0.2, h * 0.8);
        cairo_line_to(cr, w * 0.8, h * 0.2);
        cairo_move_to(cr, w * 0.4, h * 0.2);
        cairo_line_to(cr, w * 0.8, h * 0.2);
        cairo_line_to(cr, w * 0.8, h * 0.6);
        cairo_stroke(cr);
    } else if (s.shape == "smile") {
        cairo_arc(cr, cx, cy, m / 2 - m / 12, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_arc(cr, cx - m * 0.15, cy - m * 0.1, m * 0.05, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_arc(cr, cx + m * 0.15, cy - m * 0.1, m * 0.05, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_arc(cr, cx, cy + m * 0.02, m * 0.2, M_PI * 0.15, M_PI * 0.85);
        cairo_stroke(cr);
    } else if (s.shape == "keyboard") {
        roundedRect(cr, m * 0.06, h * 0.2, w - m * 0.12, h * 0.6, m / 10);
        cairo_stroke(cr);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 4; ++col) {
                cairo_rectangle(cr, w * 0.2 + col * w * 0.17, h * 0.33 + row * h * 0.15, w * 0.08, h * 0.07);
                cairo_fill(cr);
            }
    } else if (s.shape == "scenery") {
        // An album picture: sky (colour), sun, two hills (second colour).
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_fill(cr);
        setColour(cr, 0xFFEB3B);
        cairo_arc(cr, w * 0.75, h * 0.25, m * 0.1, 0, 2 * M_PI);
        cairo_fill(cr);
        setColour(cr, s.second);
        cairo_move_to(cr, 0, h);
        cairo_curve_to(cr, w * 0.2, h * 0.45, w * 0.45, h * 0.5, w * 0.6, h);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_move_to(cr, w * 0.3, h);
        cairo_curve_to(cr, w * 0.55, h * 0.55, w * 0.85, h * 0.6, w, h * 0.7);
        cairo_line_to(cr, w, h);
        cairo_close_path(cr);
        cairo_fill(cr);
    } else if (s.shape == "skip") {
        // A disc with a double chevron pointing on: skip ahead.
        cairo_arc(cr, cx, cy, m / 2, 0, 2 * M_PI);
        cairo_fill(cr);
        setColour(cr, s.second);
        cairo_set_line_width(cr, m / 14);
        for (const double shift : {-m * 0.1, m * 0.1}) {
            cairo_move_to(cr, cx + shift - m * 0.09, cy - m * 0.17);
            cairo_line_to(cr, cx + shift + m * 0.09, cy);
            cairo_line_to(cr, cx + shift - m * 0.09, cy + m * 0.17);
        }
        cairo_stroke(cr);
    } else if (s.shape == "crossdisc" || s.shape == "crossring") {
        // A cross on a disc (the disc in colour, the cross in the second colour) or in a ring.
        const bool disc = s.shape == "crossdisc";
        if (disc) {
            cairo_arc(cr, cx, cy, m / 2, 0, 2 * M_PI);
            cairo_fill(cr);
            setColour(cr, s.second);
        } else {
            cairo_arc(cr, cx, cy, m / 2 - m / 12, 0, 2 * M_PI);
            cairo_stroke(cr);
        }
        const double a = m * (disc ? 0.2 : 0.17);
        cairo_move_to(cr, cx - a, cy - a);
        cairo_line_to(cr, cx + a, cy + a);
        cairo_move_to(cr, cx + a, cy - a);
        cairo_line_to(cr, cx - a, cy + a);
        cairo_stroke(cr);
    } else if (s.shape == "checkdisc") {
        // A tick on a disc: chosen, done.
        cairo_arc(cr, cx, cy, m / 2, 0, 2 * M_PI);
        cairo_fill(cr);
        setColour(cr, s.second);
        cairo_move_to(cr, cx - m * 0.24, cy);
        cairo_line_to(cr, cx - m * 0.06, cy + m * 0.18);
        cairo_line_to(cr, cx + m * 0.25, cy - m * 0.16);
        cairo_stroke(cr);
    } else if (s.shape == "alert") {
        // An exclamation mark on a disc.
        cairo_arc(cr, cx, cy, m / 2, 0, 2 * M_PI);
        cairo_fill(cr);
        setColour(cr, s.second);
        cairo_set_line_width(cr, m * 0.12);
        cairo_move_to(cr, cx, cy - m * 0.25);
        cairo_line_to(cr, cx, cy + m * 0.05);
        cairo_stroke(cr);
        cairo_arc(cr, cx, cy + m * 0.24, m * 0.07, 0, 2 * M_PI);
        cairo_fill(cr);
    } else if (s.shape == "trash") {
        // A trash can: lid with its handle, a body narrowing down, three ribs.
        cairo_move_to(cr, cx - m * 0.34, cy - m * 0.24);
        cairo_line_to(cr, cx + m * 0.34, cy - m * 0.24);
        cairo_move_to(cr, cx - m * 0.1, cy - m * 0.24);
        cairo_line_to(cr, cx - m * 0.1, cy - m * 0.36);
        cairo_line_to(cr, cx + m * 0.1, cy - m * 0.36);
        cairo_line_to(cr, cx + m * 0.1, cy - m * 0.24);
        cairo_move_to(cr, cx - m * 0.26, cy - m * 0.14);
        cairo_line_to(cr, cx - m * 0.2, cy + m * 0.38);
        cairo_line_to(cr, cx + m * 0.2, cy + m * 0.38);
        cairo_line_to(cr, cx + m * 0.26, cy - m * 0.14);
        for (const double x : {-0.09, 0.0, 0.09}) {
            cairo_move_to(cr, cx + m * x, cy - m * 0.05);
            cairo_line_to(cr, cx + m * x, cy + m * 0.26);
        }
        cairo_stroke(cr);
    } else if (s.shape == "envelope" || s.shape == "envelopedot") {
        // A letter; with a dot (second colour) at its corner for one that has come in.
        const double ew = m * 0.76, eh = m * 0.54, x = cx - ew / 2, y = cy - eh / 2 + m * 0.04;
        roundedRect(cr, x, y, ew, eh, m * 0.05);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, cx, cy + m * 0.08);
        cairo_line_to(cr, x + ew, y);
        cairo_stroke(cr);
        if (s.shape == "envelopedot") {
            setColour(cr, s.second);
            cairo_arc(cr, x + ew, y, m * 0.13, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    } else if (s.shape == "gear") {
        // A gear: a toothed wheel around a hole.
        const int teeth = 8;
        for (int k = 0; k < teeth * 2; ++k) {
            const double a0 = k * M_PI / teeth - M_PI / (teeth * 2), a1 = a0 + M_PI / teeth;
            const double r = (k % 2 == 0) ? m * 0.46 : m * 0.34;
            if (k == 0) cairo_move_to(cr, cx + r * std::cos(a0), cy + r * std::sin(a0));
            else cairo_line_to(cr, cx + r * std::cos(a0), cy + r * std::sin(a0));
            cairo_line_to(cr, cx + r * std::cos(a1), cy + r * std::sin(a1));
        }
        cairo_close_path(cr);
        cairo_new_sub_path(cr);
        cairo_arc_negative(cr, cx, cy, m * 0.15, 2 * M_PI, 0);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
    } else if (s.shape == "eye" || s.shape == "eyeclosed") {
        // An eye (open: shown; struck through: hidden).
        cairo_move_to(cr, cx - m * 0.42, cy);
        cairo_curve_to(cr, cx - m * 0.2, cy - m * 0.32, cx + m * 0.2, cy - m * 0.32, cx + m * 0.42, cy);
        cairo_curve_to(cr, cx + m * 0.2, cy + m * 0.32, cx - m * 0.2, cy + m * 0.32, cx - m * 0.42, cy);
        cairo_close_path(cr);
        cairo_stroke(cr);
        cairo_arc(cr, cx, cy, m * 0.11, 0, 2 * M_PI);
        cairo_fill(cr);
        if (s.shape == "eyeclosed") {
            cairo_move_to(cr, cx - m * 0.36, cy + m * 0.36);
            cairo_line_to(cr, cx + m * 0.36, cy - m * 0.36);
            cairo_stroke(cr);
        }
    } else if (s.shape == "pencil") {
        // A pencil lying from lower left to upper right: edit.
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_rotate(cr, -M_PI / 4);
        cairo_rectangle(cr, -m * 0.24, -m * 0.09, m * 0.52, m * 0.18);
        cairo_fill(cr);
        cairo_move_to(cr, -m * 0.28, -m * 0.09);
        cairo_line_to(cr, -m * 0.44, 0);
        cairo_line_to(cr, -m * 0.28, m * 0.09);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_restore(cr);
    } else if (s.shape == "camera") {
        // A camera: body, lens, the viewfinder's hump.
        roundedRect(cr, cx - m * 0.4, cy - m * 0.2, m * 0.8, m * 0.52, m * 0.08);
        cairo_move_to(cr, cx - m * 0.16, cy - m * 0.2);
        cairo_line_to(cr, cx - m * 0.1, cy - m * 0.32);
        cairo_line_to(cr, cx + m * 0.1, cy - m * 0.32);
        cairo_line_to(cr, cx + m * 0.16, cy - m * 0.2);
        cairo_close_path(cr);
        cairo_new_sub_path(cr);
        cairo_arc_negative(cr, cx, cy + m * 0.06, m * 0.14, 2 * M_PI, 0);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
    } else if (s.shape == "calendar") {
        // A calendar page hung on two rings, a row of days at its foot; its upper half
        // stays free for the day of the month that is written over it.
        roundedRect(cr, cx - m * 0.42, m * 0.14, m * 0.84, m * 0.8, m * 0.1);
        cairo_move_to(cr, cx - m * 0.2, m * 0.03);
        cairo_line_to(cr, cx - m * 0.2, m * 0.2);
        cairo_move_to(cr, cx + m * 0.2, m * 0.03);
        cairo_line_to(cr, cx + m * 0.2, m * 0.2);
        cairo_stroke(cr);
        for (int day = -1; day <= 1; ++day) {
            cairo_rectangle(cr, cx + day * m * 0.22 - m * 0.06, m * 0.68, m * 0.12, m * 0.1);
            cairo_fill(cr);
        }
    } else if (s.shape == "keypad") {
        // The dial pad: three rows of three keys.
        for (int row = -1; row <= 1; ++row)
            for (int col = -1; col <= 1; ++col) {
                cairo_arc(cr, cx + col * m * 0.3, cy + row * m * 0.3, m * 0.1, 0, 2 * M_PI);
                cairo_fill(cr);
            }
    } else {
        return false;
    }
    return true;
}

bool writePicture(const PictureEntry& s, const std::filesystem::path& dir) {
    const int pw = static_cast<int>(std::lround(s.width * kScale));
    const int ph = static_cast<int>(std::lround(s.height * kScale));
    if (pw <= 0 || ph <= 0 || pw > 4096 || ph > 4096) return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, kScale, kScale);
    const bool drawn = drawShape(cr, s);
    cairo_destroy(cr);
    bool ok = false;
    if (drawn) {
        const std::filesystem::path out = dir / (s.name + "@2x.png");
        const std::filesystem::path tmp = dir / (s.name + "@2x.png.tmp");
        ok = cairo_surface_write_to_png(surface, tmp.c_str()) == CAIRO_STATUS_SUCCESS;
        std::error_code ec;
        if (ok) std::filesystem::rename(tmp, out, ec);
        ok = ok && !ec;
    }
    cairo_surface_destroy(surface);
    return ok;
}

// A colour written as six hex digits (RRGGBB); none for anything else.
std::optional<unsigned> readColour(const std::string& text) {
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    return static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 16));
}

// Picture names become file names in the output folder: no folders, no dots alone.
bool usableName(const std::string& name) {
    return name.find_first_of("/\\") == std::string::npos && name != "." && name != "..";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kvn_imagegen TABLE OUTDIR\n";
        return 2;
    }
    std::ifstream table(argv[1]);
    if (!table) {
        std::cerr << "kvn_imagegen: cannot read " << argv[1] << "\n";
        return 1;
    }
    const std::filesystem::path dir = argv[2];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    int failures = 0, lineNo = 0;
    std::string line;
    while (std::getline(table, line)) {
        ++lineNo;
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream in(line);
        PictureEntry s;
        std::string colour, second;
        if (!(in >> s.name >> s.width >> s.height >> s.shape >> colour)) {
            std::cerr << argv[1] << ":" << lineNo << ": expected name width height shape colour\n";
            ++failures;
            continue;
        }
        const auto fill = readColour(colour);
        std::optional<unsigned> detail = s.second;
        if (s.shape == "guide") {
            // The control's rectangle, then the caption (the rest of the line).
            if (!(in >> s.ringX >> s.ringY >> s.ringW >> s.ringH) || s.ringW <= 0 || s.ringH <= 0) {
                std::cerr << argv[1] << ":" << lineNo << ": a guide needs x y width height caption\n";
                ++failures;
                continue;
            }
            std::getline(in >> std::ws, s.caption);
        } else if (in >> second) {
            detail = readColour(second);
        }
        if (!fill || !detail || !usableName(s.name)) {
            std::cerr << argv[1] << ":" << lineNo << ": bad name or colour (RRGGBB) for " << s.name << "\n";
            ++failures;
            continue;
        }
        s.colour = *fill;
        s.second = *detail;
        if (!writePicture(s, dir)) {
            std::cerr << argv[1] << ":" << lineNo << ": cannot draw " << s.name << " (shape " << s.shape << ")\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
