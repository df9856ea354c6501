/*
 * Draws the session camera's latest scene fitted to a portrait video rect, and maps view points
 * back to the camera's point of interest. Drawing and point mapping both get their rect from
 * videoRect, so they agree on where the video lies. draw converts a scene bitmap to an Image only
 * when the back end hands over a different bitmap object.
 */
#include "platform/ui/CaptureVideoPreviewView.h"

#include "platform/ui/Image.h"
#include "platform/ui/Painter.h"

#include <algorithm>

namespace ui {
namespace {

// `content` placed in `area` by the gravity.
Rect fitted(Size content, const Rect& area, VideoGravity gravity) {
    // Resize stretches the content to the whole area; a non-positive content size also gets the
    // area, which avoids dividing by zero.
    if (gravity == VideoGravity::Resize || !(content.width > 0) || !(content.height > 0)) return area;
    const double sx = area.width() / content.width, sy = area.height() / content.height;
    // Aspect takes the smaller scale so all content shows, and fill takes the larger so the area
    // is covered. For example, 3×4 content in a 300×300 area scales by 75 to 225×300 at x 37.5, or
    // by 100 to 300×400 at y -50.
    const double s = gravity == VideoGravity::ResizeAspectFill ? std::max(sx, sy) : std::min(sx, sy);
    const double w = content.width * s, h = content.height * s;
    return Rect::make(area.midX() - w / 2, area.midY() - h / 2, w, h);
}

}  // namespace

std::shared_ptr<CaptureVideoPreviewView> CaptureVideoPreviewView::create(
    std::shared_ptr<device::CaptureSession> session, Rect frame) {
    auto view = View::make<CaptureVideoPreviewView>(frame);
    view->setSession(std::move(session));
    return view;
}

void CaptureVideoPreviewView::setup() {
    setBackgroundColor(Color::black());
    setClipsToBounds(true);
}

Rect CaptureVideoPreviewView::videoRect() const {
    // Used when there is no session or camera; like a sensor size, its width is the smaller side.
    Size video{2448, 3264};
    if (session_) {
        if (auto camera = session_->videoDevice()) {
            const auto [w, h] = camera->info().sensorSize;
            // The short side becomes the width, so a landscape sensor gives a portrait video size.
            video = Size{static_cast<double>(std::min(w, h)), static_cast<double>(std::max(w, h))};
        }
    }
    return fitted(video, bounds(), gravity_);
}

device::CapturePoint CaptureVideoPreviewView::captureDevicePointOfInterestForPoint(Point point) const {
    const Rect video = videoRect();
    // An empty video rect gives the default point rather than dividing by zero.
    if (!(video.width() > 0) || !(video.height() > 0)) return {};
    double vx = (point.x - video.x()) / video.width();
    // Coordinates are normalized to the video rect and not clamped. For example, the video's
    // top-right corner (vx 1, vy 0) on the back camera maps to (0, 0).
    const double vy = (point.y - video.y()) / video.height();
    auto camera = session_ ? session_->videoDevice() : nullptr;
    if (camera && camera->position() == device::CapturePosition::Front) vx = 1 - vx;   // the preview is mirrored
    // The sensor lies landscape with its top to the portrait picture's right.
    return device::CapturePoint{vy, 1 - vx};
}

void CaptureVideoPreviewView::draw(Painter& painter, const Rect& bounds) const {
    if (!session_ || !session_->isRunning()) return;
    auto camera = session_->videoDevice();
    if (!camera) return;
    auto source = device::CameraBackEnd::shared()->liveScene(camera->uniqueID());
    if (!source) return;
    // The cache is keyed by pointer identity: a new bitmap object means a new scene, while the
    // same object reuses the converted Image.
    if (source != sceneSource_) {
        sceneSource_ = source;
        scene_ = Image::fromBitmap(device::Bitmap(*source));
    }
    if (!scene_) return;
    // The scene fills the camera's picture as in a shot, and that picture is fitted here.
    const Rect video = videoRect();
    const Rect sceneRect = fitted(scene_->size(), video, VideoGravity::ResizeAspectFill);
    painter.save();
    // The clip keeps the fill overflow inside the video; an empty video rect falls back to the
    // whole bounds.
    painter.clipRect(video.width() > 0 ? video : bounds);
    painter.drawImage(*scene_, sceneRect);
    painter.restore();
}

}  // namespace ui
