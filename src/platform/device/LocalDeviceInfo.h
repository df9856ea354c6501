#pragma once
// The device facts of this machine: the machine name from uname() as the hardware
// identifier, a Wi-Fi connection and a carrier with an empty name (a computer has no
// SIM whose carrier could be named).

#include "platform/device/DeviceInfo.h"

namespace device {

class LocalDeviceInfo : public DeviceInfo {
public:
    std::string hardwareIdentifier() const override;
    NetworkType networkType() const override;
    std::optional<std::string> carrierName() const override;
};

}  // namespace device
