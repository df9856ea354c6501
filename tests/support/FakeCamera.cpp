/*
 * Records each shot's request and calling thread under one mutex, then returns the next queued
 * result in order or, with none queued, a 64×48 mid-grey image encoded at quality 90.
 * FakeCameraInstalled makes one the shared back end and sets the shared one to null when it goes.
 */
#include "support/FakeCamera.h"

namespace kvntest {

std::vector<device::CameraInfo> FakeCamera::cameras() const {
    // maxZoom is read on each call, so a change by the test shows in the next listing.
    device::CameraInfo back{"fake.back", device::CapturePosition::Back, maxZoom, true, true, true, {64, 48}};
    return {back};
}

std::shared_ptr<const device::Bitmap> FakeCamera::liveScene(const std::string&) { return scene; }

device::ShotResult FakeCamera::takeShot(const device::ShotRequest& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    shotThreads_.push_back(std::this_thread::get_id());
    if (!script_.empty()) {
        device::ShotResult next = std::move(script_.front());
        // Queued results go out first in, first out.
        script_.erase(script_.begin());
        return next;
    }
    device::Bitmap grey{64, 48, std::vector<uint32_t>(64 * 48, 0xFF808080u)};
    return device::ShotResult{device::encodeJpeg(grey, 90), {}};
}

void FakeCamera::queueShot(device::ShotResult result) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(result));
}

std::vector<device::ShotRequest> FakeCamera::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool FakeCamera::shotsRanOffMainThread() const {
    std::lock_guard lock(mutex_);
    // mainThread_ is the thread that built the camera; with no shots yet the answer is true.
    for (auto id : shotThreads_)
        if (id == mainThread_) return false;
    return true;
}

FakeCameraInstalled::FakeCameraInstalled() : camera_(std::make_shared<FakeCamera>()) {
    device::CameraBackEnd::setShared(camera_);
}

FakeCameraInstalled::~FakeCameraInstalled() { device::CameraBackEnd::setShared(nullptr); }

}  // namespace kvntest
