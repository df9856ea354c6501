#pragma once
// The camera hardware behind the capture classes (CaptureSession.h): which cameras
// there are, what each sees now, and one still shot.
//
// shared() is the LocalCamera unless a test or the app has installed another back
// end with setShared(). takeShot() runs on a capture worker thread; the rest on any
// thread. Implementations are thread-safe.

#include "platform/device/PictureCodec.h"
#include "platform/foundation/Bytes.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace device {

enum class CapturePosition : int { Unspecified = 0, Back = 1, Front = 2 };

struct CameraInfo {
    std::string uniqueID;
    CapturePosition position = CapturePosition::Back;
    double maxScaleAndCropFactor = 1;
    bool hasFlash = false;
    bool hasFocus = true;          // single and continuous focus with a point of interest
    bool hasExposure = true;       // single and continuous exposure with a point of interest
    std::pair<int, int> sensorSize{3264, 2448};   // pixels in the sensor's own (landscape) layout
};

struct ShotRequest {
    std::string uniqueID;
    int orientation = 1;           // capture orientation: 1 portrait, 2 upside down, 3/4 landscape right/left
    double scaleAndCrop = 1;       // the central 1/f of the picture, enlarged to the full size
};

struct ShotResult {
    std::optional<fnd::Bytes> jpeg;   // with an EXIF block whose orientation shows it upright
    std::string error;                // set when there is no picture
};

class CameraBackEnd {
public:
    virtual ~CameraBackEnd() = default;

    virtual std::vector<CameraInfo> cameras() const = 0;
    // What the camera sees now, upright for a portrait hold (the live preview); none
    // when it sees nothing usable.
    virtual std::shared_ptr<const Bitmap> liveScene(const std::string& uniqueID) = 0;
    // One still shot (the next scene in turn); called on a capture worker thread.
    virtual ShotResult takeShot(const ShotRequest& request) = 0;

    static std::shared_ptr<CameraBackEnd> shared();
    // Installs `backEnd` as shared(); an empty pointer goes back to a fresh local one.
    static void setShared(std::shared_ptr<CameraBackEnd> backEnd);
};

}  // namespace device
