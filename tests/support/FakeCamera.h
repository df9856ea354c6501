#pragma once
// A camera double: installed as the shared camera back end for the fixture's life; it
// answers each shot with the next scripted result (a JPEG or an error) and records the
// requests and the thread each shot was taken on (a capture worker, never the main
// thread). Without a script it answers with a small upright JPEG.

#include "platform/device/CameraBackEnd.h"

#include <mutex>
#include <thread>
#include <vector>

namespace kvntest {

class FakeCamera : public device::CameraBackEnd {
public:
    std::vector<device::CameraInfo> cameras() const override;
    std::shared_ptr<const device::Bitmap> liveScene(const std::string& uniqueID) override;
    device::ShotResult takeShot(const device::ShotRequest& request) override;

    void queueShot(device::ShotResult result);
    std::vector<device::ShotRequest> requests() const;
    // True when every shot so far ran off the thread that made the fixture.
    bool shotsRanOffMainThread() const;

    double maxZoom = 4;
    std::shared_ptr<const device::Bitmap> scene;   // the live picture (none: nothing seen)

private:
    mutable std::mutex mutex_;
    std::vector<device::ShotResult> script_;
    std::vector<device::ShotRequest> requests_;
    std::vector<std::thread::id> shotThreads_;
    std::thread::id mainThread_ = std::this_thread::get_id();
};

// Installs a FakeCamera (and removes it afterwards).
class FakeCameraInstalled {
public:
    FakeCameraInstalled();
    ~FakeCameraInstalled();
    FakeCamera& camera() { return *camera_; }

private:
    std::shared_ptr<FakeCamera> camera_;
};

}  // namespace kvntest
