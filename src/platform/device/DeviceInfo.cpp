#include "platform/device/DeviceInfo.h"

#include "platform/device/DeviceSettings.h"
#include "platform/device/LocalDeviceInfo.h"

#include <cmath>

#include <mutex>

namespace device {

namespace {

std::mutex& currentMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<DeviceInfo>& currentSlot() {
    static std::shared_ptr<DeviceInfo> slot;
    return slot;
}

}  // namespace

std::shared_ptr<DeviceInfo> DeviceInfo::current() {
    std::lock_guard lock(currentMutex());
    auto& slot = currentSlot();
    if (!slot) slot = std::make_shared<LocalDeviceInfo>();
    return slot;
}

int DeviceInfo::orientation() const {
    const double value = settings::number("DeviceOrientation", 1);
    if (value < 0 || value > 6 || value != std::floor(value)) {
        settings::reportOnce("DeviceOrientation", "not an orientation 0-6");
        return 1;
    }
    return static_cast<int>(value);
}

void DeviceInfo::setCurrent(std::shared_ptr<DeviceInfo> info) {
    std::lock_guard lock(currentMutex());
    currentSlot() = std::move(info);
}

}  // namespace device
