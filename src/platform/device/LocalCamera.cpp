/*
 * Implements the camera back end by drawing listed picture files as shots. takeShot() gets the
 * camera's next decodable scene through sceneFrom() and decoded(), and advances that camera's
 * turn. It then has encodeJpegBands() pull the picture band by band from drawShotRows(), which
 * uses cairo to draw the scene upright, aspect-filled and zoomed. liveScene() reads the turn
 * without advancing it, so the preview shows the scene the next shot will take. One mutex guards
 * the turns and the one-entry decode cache.
 */
#include "platform/device/LocalCamera.h"

#include "platform/device/DeviceInfo.h"
#include "platform/device/DeviceSettings.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace device {
namespace {

constexpr const char* kBackID = "camera.back";
constexpr const char* kFrontID = "camera.front";

// Any ID other than the front camera's reads the back camera's list.
const char* shotsSetting(const std::string& uniqueID) {
    return uniqueID == kFrontID ? "FrontCameraShots" : "CameraShots";
}

// Fractional seconds are dropped, and the time is written in the local zone in the colon-separated
// EXIF date form.
std::string exifDate(double secondsSince1970) {
    const std::time_t t = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
    return text;
}

// Wraps the bitmap's pixels without copying them, at four bytes per pixel per row; the surface
// must be destroyed before the bitmap goes.
cairo_surface_t* surfaceOver(const Bitmap& bitmap) {
    return cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(bitmap.pixels.data())), CAIRO_FORMAT_ARGB32,
        bitmap.width, bitmap.height, bitmap.width * 4);
}

}  // namespace

std::vector<CameraInfo> LocalCamera::cameras() const {
    // A zoom setting below 1 is raised to 1, so the largest factor is never below no zoom.
    const double maxZoom = std::max(1.0, settings::number("CameraMaxZoom", 4));
    const auto sensor = settings::pixelSize("CameraSensorSize", {3264, 2448});
    CameraInfo back{kBackID, CapturePosition::Back, maxZoom, true, true, true, sensor};
    CameraInfo front{kFrontID, CapturePosition::Front, maxZoom, false, false, true, sensor};
    return {back, front};
}

int LocalCamera::exifOrientationFor(int captureOrientation) {
    switch (captureOrientation) {
        case 2: return 8;
        case 3: return 1;
        case 4: return 3;
        default: return 6;   // portrait, and holds the capture does not name
    }
}

Bitmap LocalCamera::drawShot(const Bitmap& scene, std::pair<int, int> sensorSize, int captureOrientation,
                             double scaleAndCrop) {
    const int sw = std::max(0, sensorSize.first), sh = std::max(0, sensorSize.second);
    Bitmap shot{sw, sh, std::vector<uint32_t>(static_cast<std::size_t>(sw) * sh)};
    drawShotRows(scene, {sw, sh}, captureOrientation, scaleAndCrop, 0, sh, shot.pixels.data());
    return shot;
}

void LocalCamera::drawShotRows(const Bitmap& scene, std::pair<int, int> sensorSize, int captureOrientation,
                               double scaleAndCrop, int firstRow, int rows, uint32_t* band) {
    const int sw = sensorSize.first, sh = sensorSize.second;   // stored (sensor) layout
    if (sw < 1 || rows < 1) return;
    // The band starts opaque black, and that is all the caller gets when the scene is empty.
    std::fill(band, band + static_cast<std::size_t>(sw) * rows, 0xFF000000u);
    const int tag = exifOrientationFor(captureOrientation);
    const bool turned = tag == 6 || tag == 8;
    // Portrait and upside down swap the sides: the default 3264x2448 sensor gives an upright
    // picture of 2448 by 3264.
    const double uw = turned ? sh : sw, uh = turned ? sw : sh;   // upright layout
    if (scene.width < 1 || scene.height < 1) return;
    cairo_surface_t* dst = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(band), CAIRO_FORMAT_ARGB32,
                                                               sw, rows, sw * 4);
    cairo_surface_t* src = surfaceOver(scene);
    cairo_t* cr = cairo_create(dst);
    // Shifting up by firstRow makes band row 0 the picture's row firstRow, so every band is drawn
    // with the same transform.
    cairo_translate(cr, 0, -firstRow);
    // Upright coordinates into the stored layout.
    switch (tag) {
        case 6: cairo_translate(cr, 0, sh); cairo_rotate(cr, -M_PI / 2); break;
        case 8: cairo_translate(cr, sw, 0); cairo_rotate(cr, M_PI / 2); break;
        case 3: cairo_translate(cr, sw, sh); cairo_rotate(cr, M_PI); break;
        default: break;
    }
    // The scene aspect-filled into the upright picture, enlarged about the centre.
    const double f = std::isfinite(scaleAndCrop) && scaleAndCrop > 1 ? scaleAndCrop : 1;
    // Example: a 1000x750 scene drawn into an upright 2448x3264 picture takes max(2.448, 4.352) =
    // 4.352. With f = 2 this becomes 8.704, which keeps the central half of the filled view.
    const double fill = std::max(uw / scene.width, uh / scene.height) * f;
    cairo_translate(cr, uw / 2, uh / 2);
    cairo_scale(cr, fill, fill);
    cairo_translate(cr, -scene.width / 2.0, -scene.height / 2.0);
    cairo_set_source_surface(cr, src, 0, 0);
    // Padding repeats the scene's edge pixels past its border, so no part of the picture next to
    // the scaled scene keeps the black fill.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(dst);
    cairo_surface_destroy(src);
    cairo_surface_destroy(dst);
}

std::shared_ptr<const Bitmap> LocalCamera::decoded(const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        // A hit on the last decoded path returns the shared bitmap; decoding itself runs outside
        // the lock.
        if (scene_ && scenePath_ == path) return scene_;
    }
    std::shared_ptr<const Bitmap> scene;
    if (auto bytes = fnd::AppPaths::readFile(path)) {
        const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
        if (auto bitmap = decodePicture(data)) {
            // A JPEG's own EXIF orientation is applied so the scene is kept upright; other formats
            // are taken as they are.
            const int tag = pictureFormat(data) == PictureFormat::Jpeg ? exifOrientation(data) : 1;
            scene = std::make_shared<const Bitmap>(orientBitmap(*bitmap, tag));
        }
    }
    if (!scene) {
        // A failed decode is logged once per path and is not cached, so it is tried again on the
        // next call.
        settings::reportOnce("CameraShots/" + path, "the picture does not decode");
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    scenePath_ = path;
    scene_ = scene;
    return scene;
}

std::optional<std::pair<std::size_t, std::shared_ptr<const Bitmap>>> LocalCamera::sceneFrom(
    const std::string& uniqueID, std::size_t first) {
    const auto paths = settings::pictureList(shotsSetting(uniqueID));
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Each entry is tried once, wrapping from first: with three pictures and first 5, the
        // order is 2, 0, 1. An empty list skips the loop and gives none.
        const std::size_t at = (first + i) % paths.size();
        if (auto scene = decoded(paths[at].string())) return std::make_pair(at, scene);
    }
    return std::nullopt;
}

std::shared_ptr<const Bitmap> LocalCamera::liveScene(const std::string& uniqueID) {
    std::size_t next = 0;
    {
        std::lock_guard lock(mutex_);
        next = nextShot_[uniqueID];
    }
    auto scene = sceneFrom(uniqueID, next);
    if (!scene) return nullptr;
    return scene->second;
}

ShotResult LocalCamera::takeShot(const ShotRequest& request) {
    std::size_t next = 0;
    {
        std::lock_guard lock(mutex_);
        next = nextShot_[request.uniqueID];
    }
    auto scene = sceneFrom(request.uniqueID, next);
    if (!scene) return ShotResult{std::nullopt, "The camera sees no picture"};
    {
        std::lock_guard lock(mutex_);
        // The turn moves past the scene actually used, so pictures that failed to decode are
        // skipped next time as well.
        nextShot_[request.uniqueID] = scene->first + 1;
    }
    std::pair<int, int> sensor{3264, 2448};
    // The built-in size stays when the ID matches no camera of cameras().
    for (const auto& info : cameras())
        if (info.uniqueID == request.uniqueID) sensor = info.sensorSize;
    ExifFacts facts;
    facts.orientation = exifOrientationFor(request.orientation);
    facts.make = "Korvena";
    facts.model = DeviceInfo::current()->hardwareIdentifier();
    facts.dateTime = exifDate(fnd::Clock::now());
    facts.pixelWidth = sensor.first;
    facts.pixelHeight = sensor.second;
    // Drawn and encoded a band at a time: a sensor-size picture is never held whole.
    const auto& scenePicture = *scene->second;
    auto jpeg = encodeJpegBands(sensor.first, sensor.second, kShotBandRows, 92, exifBlock(facts),
                                [&](int firstRow, int rows, uint32_t* band) {
                                    drawShotRows(scenePicture, sensor, request.orientation, request.scaleAndCrop,
                                                 firstRow, rows, band);
                                });
    if (!jpeg) return ShotResult{std::nullopt, "The shot could not be encoded"};
    return ShotResult{std::move(jpeg), {}};
}

}  // namespace device
