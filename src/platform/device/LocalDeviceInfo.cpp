/*
 * Gives fixed answers except the hardware identifier, which is uname()'s machine field, or empty
 * text when uname() fails.
 */
#include "platform/device/LocalDeviceInfo.h"

#include <sys/utsname.h>

namespace device {

std::string LocalDeviceInfo::hardwareIdentifier() const {
    struct utsname name {};
    if (::uname(&name) != 0) return {};
    return name.machine;
}

NetworkType LocalDeviceInfo::networkType() const { return NetworkType::WiFi; }

std::optional<std::string> LocalDeviceInfo::carrierName() const { return std::string(); }

}  // namespace device
