#pragma once
// The camera of this machine: it "sees" the pictures listed in the setting
// "CameraShots" ("FrontCameraShots" for the front camera), one per shot in turn,
// skipping any that do not decode.
//
// A shot is the scene drawn (aspect-filled, the central 1/f kept for a scale-and-crop
// factor f) into a picture of "CameraSensorSize" pixels (default 3264x2448) in the
// sensor's landscape layout for the capture orientation, as a JPEG whose EXIF block
// (orientation 6 for portrait, 8 upside down, 1 and 3 for landscape right and left;
// make, model, size, date) shows it upright. "CameraMaxZoom" (default 4) is the
// largest scale-and-crop factor.

#include "platform/device/CameraBackEnd.h"

#include <map>
#include <mutex>

namespace device {

class LocalCamera : public CameraBackEnd {
public:
    std::vector<CameraInfo> cameras() const override;
    std::shared_ptr<const Bitmap> liveScene(const std::string& uniqueID) override;
    ShotResult takeShot(const ShotRequest& request) override;

    // The EXIF orientation that shows a shot of capture orientation 1-4 upright.
    static int exifOrientationFor(int captureOrientation);
    // Draws `scene` for a shot: upright size from `sensorSize` and the orientation,
    // aspect fill, zoom, then turned into the sensor layout.
    static Bitmap drawShot(const Bitmap& scene, std::pair<int, int> sensorSize, int captureOrientation,
                           double scaleAndCrop);
    // Rows [firstRow, firstRow + rows) of that drawing into `band` (sensor-width rows).
    static void drawShotRows(const Bitmap& scene, std::pair<int, int> sensorSize, int captureOrientation,
                             double scaleAndCrop, int firstRow, int rows, uint32_t* band);
    // Rows drawn at a time for a shot (about 1.6 MB at the default sensor size).
    static constexpr int kShotBandRows = 128;

private:
    // The next scene of the camera that decodes, from `first` on; its index too.
    std::optional<std::pair<std::size_t, std::shared_ptr<const Bitmap>>> sceneFrom(const std::string& uniqueID,
                                                                                  std::size_t first);
    std::shared_ptr<const Bitmap> decoded(const std::string& path);

    std::mutex mutex_;
    std::map<std::string, std::size_t> nextShot_;                    // per camera
    // The scene decoded last, by path: the preview draws it frame after frame and the
    // shot is taken from it. An earlier one goes when another is decoded: each is a
    // bitmap of its full size (a few megabytes), and a camera moves on to its next
    // scene only with a shot.
    std::string scenePath_;
    std::shared_ptr<const Bitmap> scene_;
};

}  // namespace device
