#pragma once
// Camera capture: a session joins the input from a camera to a still-picture output;
// the output's video connection carries the capture orientation and the zoom (scale
// and crop); a still picture is asked for asynchronously.
//
// The camera itself is the CameraBackEnd (CameraBackEnd.h). Access is the "Camera"
// authorization (Authorization.h): without it no input can be made. The shot is
// taken on a capture worker thread, announced as pending work, and its completion is
// delivered on the main run loop.

#include "platform/device/Authorization.h"
#include "platform/device/CameraBackEnd.h"
#include "platform/foundation/Bytes.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace device {

// A point of interest: (0, 0) the top left and (1, 1) the bottom right of the picture
// in the sensor's landscape layout; (0.5, 0.5) the centre.
struct CapturePoint {
    double x = 0.5;
    double y = 0.5;
    friend bool operator==(const CapturePoint&, const CapturePoint&) = default;
};

enum class FocusMode : int { Locked = 0, AutoFocus = 1, ContinuousAutoFocus = 2 };
enum class ExposureMode : int { Locked = 0, AutoExpose = 1, ContinuousAutoExposure = 2 };
enum class FlashMode : int { Off = 0, On = 1, Auto = 2 };

struct CaptureError {
    int code = 0;
    std::string description;
};

class CaptureDevice {
public:
    // The back camera; none when the machine has no camera.
    static std::shared_ptr<CaptureDevice> defaultVideoDevice();
    static std::vector<std::shared_ptr<CaptureDevice>> videoDevices();
    static AuthorizationStatus authorizationStatus();
    // Answers on the main run loop.
    static void requestAccess(std::function<void(bool granted)> completion);

    explicit CaptureDevice(CameraInfo info) : info_(std::move(info)) {}
    const std::string& uniqueID() const { return info_.uniqueID; }
    CapturePosition position() const { return info_.position; }
    const CameraInfo& info() const { return info_; }

    // Setters below apply only between lock and unlock; otherwise they return false.
    bool lockForConfiguration(CaptureError* error = nullptr);
    void unlockForConfiguration();
    bool isLockedForConfiguration() const { return locked_; }

    bool hasFlash() const { return info_.hasFlash; }
    bool isFlashModeSupported(FlashMode mode) const;
    FlashMode flashMode() const { return flashMode_; }
    bool setFlashMode(FlashMode mode);

    bool isFocusModeSupported(FocusMode mode) const;
    bool isFocusPointOfInterestSupported() const { return info_.hasFocus; }
    FocusMode focusMode() const { return focusMode_; }
    bool setFocusMode(FocusMode mode);
    CapturePoint focusPointOfInterest() const { return focusPoint_; }
    bool setFocusPointOfInterest(CapturePoint point);

    bool isExposureModeSupported(ExposureMode mode) const;
    bool isExposurePointOfInterestSupported() const { return info_.hasExposure; }
    ExposureMode exposureMode() const { return exposureMode_; }
    bool setExposureMode(ExposureMode mode);
    CapturePoint exposurePointOfInterest() const { return exposurePoint_; }
    bool setExposurePointOfInterest(CapturePoint point);

private:
    CameraInfo info_;
    bool locked_ = false;
    FlashMode flashMode_ = FlashMode::Off;
    FocusMode focusMode_ = FocusMode::ContinuousAutoFocus;
    ExposureMode exposureMode_ = ExposureMode::ContinuousAutoExposure;
    CapturePoint focusPoint_;
    CapturePoint exposurePoint_;
};

class CaptureDeviceInput {
public:
    // Fails (none, with the error) without camera access; a request while access is
    // not determined is settled first, as the phone's prompt would.
    static std::shared_ptr<CaptureDeviceInput> create(const std::shared_ptr<CaptureDevice>& device,
                                                      CaptureError* error = nullptr);
    explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> device) : device_(std::move(device)) {}
    const std::shared_ptr<CaptureDevice>& device() const { return device_; }

private:
    std::shared_ptr<CaptureDevice> device_;
};

class StillImageOutput;

// The video path from a session's input to an output.
class CaptureConnection {
public:
    explicit CaptureConnection(std::shared_ptr<CaptureDevice> device) : device_(std::move(device)) {}
    // The input ports carry video (the only media here).
    bool carriesVideo() const { return true; }
    const std::shared_ptr<CaptureDevice>& device() const { return device_; }

    bool isVideoOrientationSupported() const { return true; }
    // 1 portrait, 2 upside down, 3 landscape right, 4 landscape left; other numbers are
    // kept as given (a shot then comes out as portrait).
    int videoOrientation() const { return orientation_; }
    void setVideoOrientation(int orientation) { orientation_ = orientation; }

    double videoMaxScaleAndCropFactor() const { return device_->info().maxScaleAndCropFactor; }
    double videoScaleAndCropFactor() const { return scaleAndCrop_; }
    // Kept within 1 and the maximum.
    void setVideoScaleAndCropFactor(double factor);

private:
    std::shared_ptr<CaptureDevice> device_;
    int orientation_ = 1;
    double scaleAndCrop_ = 1;
};

class CaptureSession;

class StillImageOutput : public std::enable_shared_from_this<StillImageOutput> {
public:
    using Completion = std::function<void(std::optional<fnd::Bytes> jpeg, std::optional<CaptureError> error)>;

    static std::shared_ptr<StillImageOutput> create() { return std::make_shared<StillImageOutput>(); }
    // The codec of the output settings; only "jpeg" is known.
    const std::string& codec() const { return codec_; }
    void setCodec(std::string codec) { codec_ = std::move(codec); }

    // The video connection; none while the output has no session with a camera input.
    std::shared_ptr<CaptureConnection> connectionWithVideo() const { return connection_; }
    std::vector<std::shared_ptr<CaptureConnection>> connections() const;

    // Takes one still picture on `connection` (its orientation and zoom) on a capture
    // worker thread; `completion` runs on the main run loop with the JPEG bytes or
    // the error (no connection, session not running, the camera's failure).
    void captureStillImageAsynchronously(const std::shared_ptr<CaptureConnection>& connection, Completion completion);

private:
    friend class CaptureSession;
    std::string codec_ = "jpeg";
    std::shared_ptr<CaptureConnection> connection_;
    std::weak_ptr<CaptureSession> session_;
};

class CaptureSession : public std::enable_shared_from_this<CaptureSession> {
public:
    static std::shared_ptr<CaptureSession> create() { return std::make_shared<CaptureSession>(); }

    // "high" by default; "photo" for still pictures (no difference in the shots here).
    const std::string& sessionPreset() const { return preset_; }
    void setSessionPreset(std::string preset) { preset_ = std::move(preset); }

    // One camera input and any number of still outputs.
    bool canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const;
    void addInput(const std::shared_ptr<CaptureDeviceInput>& input);
    bool canAddOutput(const std::shared_ptr<StillImageOutput>& output) const;
    void addOutput(const std::shared_ptr<StillImageOutput>& output);
    const std::vector<std::shared_ptr<CaptureDeviceInput>>& inputs() const { return inputs_; }
    const std::vector<std::shared_ptr<StillImageOutput>>& outputs() const { return outputs_; }
    // The camera of the input; none without one.
    std::shared_ptr<CaptureDevice> videoDevice() const;

    void startRunning() { running_ = true; }
    void stopRunning() { running_ = false; }
    bool isRunning() const { return running_; }

private:
    void connect(const std::shared_ptr<StillImageOutput>& output);

    std::string preset_ = "high";
    std::vector<std::shared_ptr<CaptureDeviceInput>> inputs_;
    std::vector<std::shared_ptr<StillImageOutput>> outputs_;
    bool running_ = false;
};

}  // namespace device
