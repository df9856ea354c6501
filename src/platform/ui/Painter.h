#pragma once
// Drawing for the renderer and for views' draw() overrides: shapes, paths,
// pictures (stretchable ones too) and text, with save/restore, clipping,
// transforms and a group alpha. Coordinates are points; the renderer has
// already scaled to the screen's pixels.

#include "platform/ui/AttributedText.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextMeasure.h"

#include <memory>
#include <string>

struct _cairo;  // cairo_t, kept out of this header

namespace ui {

class Image;

class Painter {
public:
    // Draws into a Cairo context the caller owns and keeps alive.
    explicit Painter(_cairo* context);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // --- state ---
    void save();
    void restore();
    void translate(double dx, double dy);
    // Moves by (dx, dy) taken to whole device pixels, when the user space is neither turned
    // nor mirrored (as translate() otherwise): content moved by a scroll lands on the pixel
    // grid as it lay at rest, pictures and text laid down whole instead of sampled between
    // pixels mid-move.
    void translateOnPixels(double dx, double dy);
    void rotate(double radians);  // clockwise on screen
    void concat(const AffineTransform& transform);
    void scale(double sx, double sy);
    // Multiplies the alpha of everything drawn until the matching restore().
    void setAlpha(double alpha);
    double alpha() const;
    // Draws what follows into a layer that endLayer() composes with `alpha`,
    // so overlapping parts of a half-transparent view do not show through each other.
    void beginLayer();
    void endLayer(double alpha);

    // --- clipping (narrows until restore()) ---
    void clipRect(const Rect& rect);
    void clipRoundedRect(const Rect& rect, double radius);
    // Narrows to the path built since beginPath() (the non-zero rule) and ends the path.
    void clipPath();

    // --- shapes ---
    void fillRect(const Rect& rect, const Color& color);
    void strokeRect(const Rect& rect, const Color& color, double lineWidth);
    void fillRoundedRect(const Rect& rect, double radius, const Color& color);
    void strokeRoundedRect(const Rect& rect, double radius, const Color& color, double lineWidth);
    void fillCircle(Point center, double radius, const Color& color);
    void strokeCircle(Point center, double radius, const Color& color, double lineWidth);
    void drawLine(Point from, Point to, const Color& color, double lineWidth);

    // --- paths ---
    void beginPath();
    void moveTo(Point p);
    void lineTo(Point p);
    // Arc about `center` from `startAngle` to `endAngle` (radians, clockwise on screen).
    void addArc(Point center, double radius, double startAngle, double endAngle);
    void closePath();
    void fillPath(const Color& color);
    void strokePath(const Color& color, double lineWidth);

    // --- pictures ---
    // Scales the picture to `rect`; a resizable picture keeps its caps and
    // stretches its middle.
    void drawImage(const Image& image, const Rect& rect, double alpha = 1);
    // Fills the picture's shape (its alpha) with `color`: template pictures and
    // the darkened look of a pressed button's picture.
    void fillImageMask(const Image& image, const Rect& rect, const Color& color);

    // --- text ---
    // Lays the text out in `rect`'s width from its top (wrapping, alignment,
    // line limit and truncation as TextMeasure measures them; no more lines
    // than fit in the rect's height) and draws it. Returns the size drawn.
    Size drawText(const std::string& text, const Rect& rect, const TextStyle& style);
    Size drawText(const AttributedText& text, const Rect& rect, const TextStyle& style);

    // Whether nothing drawn within `rect` can reach a pixel: it lies wholly outside the clip
    // (each clip taken as its bounding box).
    bool clippedAway(const Rect& rect) const;

private:
    struct State;
    // Hands the rounded clips kept aside to Cairo (before a layer or another clip).
    void giveClipsToCairo();
    _cairo* cr_;
    std::unique_ptr<State> state_;
};

}  // namespace ui
