/*
 * Implements the capture classes over the shared camera back end. Devices wrap the back end's
 * CameraInfo entries, and an input binds one device after a camera access request. A session joins
 * at most one input with any number of still outputs, and gives each output a connection to that
 * input's device, whichever of them is added first. A still capture is checked on the calling
 * thread, shot on a global worker through takeShot, and its JPEG or error is posted to the main
 * run loop. Device setters change state only between lockForConfiguration and
 * unlockForConfiguration.
 */
#include "platform/device/CaptureSession.h"

#include "platform/device/LocalCamera.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SharedSlot.h"

#include <algorithm>
#include <cmath>

namespace device {
namespace {

fnd::SharedSlot<CameraBackEnd>& backEndSlot() {
    static fnd::SharedSlot<CameraBackEnd> slot([] { return std::make_shared<LocalCamera>(); });
    return slot;
}

}  // namespace

std::shared_ptr<CameraBackEnd> CameraBackEnd::shared() { return backEndSlot().get(); }
void CameraBackEnd::setShared(std::shared_ptr<CameraBackEnd> backEnd) { backEndSlot().set(std::move(backEnd)); }

// ---- CaptureDevice ----

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::videoDevices() {
    std::vector<std::shared_ptr<CaptureDevice>> devices;
    // Each call builds new CaptureDevice objects, so a lock or mode set on one returned device is
    // not seen on another for the same camera.
    for (auto& info : CameraBackEnd::shared()->cameras()) devices.push_back(std::make_shared<CaptureDevice>(info));
    return devices;
}

std::shared_ptr<CaptureDevice> CaptureDevice::defaultVideoDevice() {
    // Prefers the first back camera, then the first camera of any position, and gives null when
    // the back end lists none.
    auto devices = videoDevices();
    for (auto& device : devices)
        if (device->position() == CapturePosition::Back) return device;
    return devices.empty() ? nullptr : devices.front();
}

AuthorizationStatus CaptureDevice::authorizationStatus() { return Authorization::statusOf("Camera"); }

void CaptureDevice::requestAccess(std::function<void(bool granted)> completion) {
    Authorization::requestAccess("Camera", std::move(completion));
}

bool CaptureDevice::lockForConfiguration(CaptureError* error) {
    // Only reads the status and never requests it, so a camera that is not yet determined fails
    // here. Status 4 counts as Authorized through statusOf.
    if (Authorization::statusOf("Camera") != AuthorizationStatus::Authorized) {
        if (error) *error = CaptureError{-11852, "Cannot Use Camera: the app has no access to the camera"};
        return false;
    }
    locked_ = true;
    return true;
}

void CaptureDevice::unlockForConfiguration() { locked_ = false; }

// A camera without flash still accepts Off, so flash can always be turned off. Focus and exposure
// do the same with Locked.
bool CaptureDevice::isFlashModeSupported(FlashMode mode) const { return info_.hasFlash || mode == FlashMode::Off; }

bool CaptureDevice::setFlashMode(FlashMode mode) {
    if (!locked_ || !isFlashModeSupported(mode)) return false;
    flashMode_ = mode;
    return true;
}

bool CaptureDevice::isFocusModeSupported(FocusMode mode) const {
    return info_.hasFocus || mode == FocusMode::Locked;
}

bool CaptureDevice::setFocusMode(FocusMode mode) {
    if (!locked_ || !isFocusModeSupported(mode)) return false;
    focusMode_ = mode;
    return true;
}

bool CaptureDevice::setFocusPointOfInterest(CapturePoint point) {
    // Needs the lock, focus support and finite coordinates. NaN or infinity is refused, but a
    // finite point outside any range is stored as given.
    if (!locked_ || !info_.hasFocus || !std::isfinite(point.x) || !std::isfinite(point.y)) return false;
    focusPoint_ = point;
    return true;
}

bool CaptureDevice::isExposureModeSupported(ExposureMode mode) const {
    return info_.hasExposure || mode == ExposureMode::Locked;
}

bool CaptureDevice::setExposureMode(ExposureMode mode) {
    if (!locked_ || !isExposureModeSupported(mode)) return false;
    exposureMode_ = mode;
    return true;
}

bool CaptureDevice::setExposurePointOfInterest(CapturePoint point) {
    if (!locked_ || !info_.hasExposure || !std::isfinite(point.x) || !std::isfinite(point.y)) return false;
    exposurePoint_ = point;
    return true;
}

// ---- CaptureDeviceInput ----

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::create(const std::shared_ptr<CaptureDevice>& device,
                                                               CaptureError* error) {
    if (!device) {
        if (error) *error = CaptureError{-11814, "Cannot Record: no camera"};
        return nullptr;
    }
    // Unlike lockForConfiguration, this settles a camera that is not yet determined through the
    // answer setting. Denied or restricted gives null with -11852.
    if (Authorization::request("Camera", 3) < 3) {
        if (error) *error = CaptureError{-11852, "Cannot Use Camera: the app has no access to the camera"};
        return nullptr;
    }
    return std::make_shared<CaptureDeviceInput>(device);
}

// ---- CaptureConnection ----

void CaptureConnection::setVideoScaleAndCropFactor(double factor) {
    if (!std::isfinite(factor)) return;
    // Non-finite factors leave the value as it was. Others are clamped to [1, max], with the max
    // raised to 1: for max 4, 10 becomes 4 and 0.3 becomes 1; for max 0.5, every factor becomes 1.
    scaleAndCrop_ = std::clamp(factor, 1.0, std::max(1.0, videoMaxScaleAndCropFactor()));
}

// ---- StillImageOutput ----

std::vector<std::shared_ptr<CaptureConnection>> StillImageOutput::connections() const {
    if (!connection_) return {};
    return {connection_};
}

void StillImageOutput::captureStillImageAsynchronously(const std::shared_ptr<CaptureConnection>& connection,
                                                       Completion completion) {
    // Every outcome goes through here, early errors included, so the completion never runs inside
    // this call and always runs on the main run loop.
    auto deliver = [completion](std::optional<fnd::Bytes> jpeg, std::optional<CaptureError> error) {
        if (!completion) return;
        fnd::dispatch::main([completion, jpeg = std::move(jpeg), error = std::move(error)]() mutable {
            completion(std::move(jpeg), std::move(error));
        });
    };
    auto session = session_.lock();
    // The connection must be this output's own, and the session must still be alive behind the
    // weak reference.
    if (!connection || connection != connection_ || !session) {
        deliver(std::nullopt, CaptureError{-11800, "The operation could not be completed: no video connection"});
        return;
    }
    if (!session->isRunning()) {
        deliver(std::nullopt, CaptureError{-11803, "Cannot Record: the session is not running"});
        return;
    }
    // Orientation and factor are read now, so changes to the connection after this call do not
    // affect this shot.
    ShotRequest request{connection->device()->uniqueID(), connection->videoOrientation(),
                        connection->videoScaleAndCropFactor()};
    // The back end is taken once here, so a setShared while the shot is being taken does not
    // switch cameras mid-shot.
    auto backEnd = CameraBackEnd::shared();
    auto pending = std::make_shared<fnd::PendingWork>();
    fnd::dispatch::global([backEnd, request, deliver, pending] {
        ShotResult shot = backEnd->takeShot(request);
        if (shot.jpeg) deliver(std::move(shot.jpeg), std::nullopt);
        else deliver(std::nullopt, CaptureError{-11800, shot.error.empty() ? "No picture" : shot.error});
    });
}

// ---- CaptureSession ----

bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const {
    // A session takes exactly one input; a null input or any second input is refused.
    return input && inputs_.empty();
}

void CaptureSession::addInput(const std::shared_ptr<CaptureDeviceInput>& input) {
    if (!canAddInput(input)) return;
    inputs_.push_back(input);
    // Outputs added before the input get their connection now.
    for (auto& output : outputs_) connect(output);
}

bool CaptureSession::canAddOutput(const std::shared_ptr<StillImageOutput>& output) const {
    // An output is refused while it belongs to a live session or is already listed here. Once its
    // former session is destroyed, the output can be added again.
    return output && output->session_.expired() &&
           std::find(outputs_.begin(), outputs_.end(), output) == outputs_.end();
}

void CaptureSession::addOutput(const std::shared_ptr<StillImageOutput>& output) {
    if (!canAddOutput(output)) return;
    outputs_.push_back(output);
    // The session must be owned by a shared_ptr, or the weak reference stays empty and captures
    // report no video connection.
    output->session_ = weak_from_this();
    connect(output);
}

std::shared_ptr<CaptureDevice> CaptureSession::videoDevice() const {
    return inputs_.empty() ? nullptr : inputs_.front()->device();
}

void CaptureSession::connect(const std::shared_ptr<StillImageOutput>& output) {
    // A connection is made once and then kept. Because a session holds a single input, it always
    // points at that input's device.
    if (auto device = videoDevice(); device && !output->connection_)
        output->connection_ = std::make_shared<CaptureConnection>(device);
}

}  // namespace device
