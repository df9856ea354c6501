#pragma once
// The window's frames for the display: each frame draws the view tree at the
// display's scale into a back picture, compares it with the picture on screen in
// tiles and hands over only the tiles that changed. The keyboard's area is drawn
// over the app while the keyboard is up or sliding (the desktop types with its own keyboard:
// the area is a plain panel of the phone keyboard's colour). Main thread.

#include <cstdint>
#include <vector>

#include "platform/ui/Geometry.h"

struct _cairo_surface;  // cairo_surface_t

namespace ui {
class View;
}

namespace display {

// A rectangle of pixels.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

class FrameRenderer {
public:
    // A picture of `size` points at `scale` pixels a point.
    FrameRenderer(ui::Size size, double scale);
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    // Draws at `scale` from the next frame on (a new picture: that frame is all tiles).
    void setScale(double scale);

    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    double scale() const { return scale_; }

    // Lays out and draws `root` (with the keyboard's area) into the back picture,
    // makes it the front one and returns the tiles that differ from the previous
    // front (all of them the first time). With `parts` (rectangles in the root's
    // coordinates), only they are drawn again and compared: the rest of the picture is
    // the front one's. The whole is drawn the first time, or when the root is turned.
    std::vector<PixelRect> draw(ui::View& root, const std::vector<ui::Rect>* parts = nullptr);
    // The picture on screen now (ARGB32, premultiplied).
    _cairo_surface* front() const { return front_; }

    static constexpr int kTile = 64;

private:
    void makeSurfaces();
    void dropSurfaces();
    // The device pixels `parts` of `root` cover, rounded out (a pixel more each way, for
    // the soft edges of what is drawn there); empty rects left out.
    std::vector<PixelRect> pixelsOf(const ui::View& root, const std::vector<ui::Rect>& parts) const;

    ui::Size size_;
    int width_ = 0, height_ = 0;
    double scale_ = 1;
    _cairo_surface* front_ = nullptr;
    _cairo_surface* back_ = nullptr;
    bool first_ = true;
    // The root last laid out and the view's layout requests then: a frame with none
    // since walks no view for layout (most frames of a banner's turn).
    const ui::View* laidOut_ = nullptr;
    std::uint64_t laidOutAt_ = 0;
    // The tiles the last frame changed: the only places the back picture (the frame
    // before) differs from the front one.
    std::vector<PixelRect> lastChanged_;
};

}  // namespace display
