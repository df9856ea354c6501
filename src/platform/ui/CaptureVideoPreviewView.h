#pragma once
// The live picture of a capture session: what the session's camera sees, upright for
// a portrait hold, fitted by the video gravity; black while the session is not running
// or sees nothing. It can be scaled like any view through its transform.

#include "platform/device/CaptureSession.h"
#include "platform/ui/View.h"

#include <memory>

namespace ui {

class Image;

enum class VideoGravity { ResizeAspect, ResizeAspectFill, Resize };

class CaptureVideoPreviewView : public View {
public:
    static std::shared_ptr<CaptureVideoPreviewView> create(std::shared_ptr<device::CaptureSession> session,
                                                           Rect frame = {});
    explicit CaptureVideoPreviewView(Rect frame) : View(frame) {}

    const std::shared_ptr<device::CaptureSession>& session() const { return session_; }
    void setSession(std::shared_ptr<device::CaptureSession> session) { session_ = std::move(session); }
    VideoGravity videoGravity() const { return gravity_; }
    void setVideoGravity(VideoGravity gravity) { gravity_ = gravity; }

    // Where the video lies in the bounds (its upright portrait size fitted by gravity).
    Rect videoRect() const;
    // The camera's point of interest under `point` of the bounds: the gravity is undone,
    // the view's own transform is not (a point of a scaled preview is read as if the
    // preview were unscaled).
    device::CapturePoint captureDevicePointOfInterestForPoint(Point point) const;

    void draw(Painter& painter, const Rect& bounds) const override;

protected:
    void setup() override;

private:
    std::shared_ptr<device::CaptureSession> session_;
    VideoGravity gravity_ = VideoGravity::ResizeAspect;
    // The last scene drawn, kept so each frame does not convert it again.
    mutable std::shared_ptr<const device::Bitmap> sceneSource_;
    mutable std::shared_ptr<Image> scene_;
};

}  // namespace ui
