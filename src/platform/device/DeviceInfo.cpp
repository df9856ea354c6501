#include "platform/device/DeviceInfo.h"

#include "platform/device/LocalDeviceInfo.h"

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

void DeviceInfo::setCurrent(std::shared_ptr<DeviceInfo> info) {
    std::lock_guard lock(currentMutex());
    currentSlot() = std::move(info);
}

}  // namespace device
