#pragma once
// The crop frame laid over a picture: the picture area outside the frame is dimmed
// and the frame has a white border. Two ways of handling it:
// - Square: one finger inside moves the square, a pinch scales it about its
//   centre; it starts as the largest square centred in the picture.
// - Free: a finger near a corner drags that corner, near an edge that edge; it
//   starts as the whole picture.
// The frame always stays inside the picture and keeps a least size.

#include "platform/ui/View.h"

#include <functional>

namespace ui {

class PinchGestureRecognizer;

class CropFrameView : public View {
public:
    enum class Mode { Square, Free };

    static std::shared_ptr<CropFrameView> create(Mode mode, Rect frame, Rect pictureArea);
    CropFrameView(Rect frame) : View(frame) {}

    Mode mode() const { return mode_; }
    // The picture as shown, in this view's coordinates.
    const Rect& pictureArea() const { return area_; }
    // The crop frame, in this view's coordinates.
    const Rect& cropFrame() const { return crop_; }
    // The crop frame in pixels of a picture of `pixelWidth` × `pixelHeight` shown in the area.
    Rect cropPixels(int pixelWidth, int pixelHeight) const;

    static constexpr double kLeastSide = 60;     // points
    static constexpr double kHandleReach = 30;   // points around a corner or an edge

    void draw(Painter& painter, const Rect& bounds) const override;
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

protected:
    void setup() override;

private:
    void setCrop(Rect crop);
    void pinched(PinchGestureRecognizer& pinch);

    Mode mode_ = Mode::Square;
    Rect area_;
    Rect crop_;
    // The drag under way: which edges follow the finger (left, top, right, bottom),
    // or all of them for a move.
    bool dragging_ = false;
    bool edges_[4] = {false, false, false, false};
    Point dragStart_;
    Rect cropAtStart_;
    double sideAtPinch_ = 0;
};

}  // namespace ui
