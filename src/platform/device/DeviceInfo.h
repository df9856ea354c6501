#pragma once
// Facts about the machine the app runs on: the hardware identifier, the data network
// the status bar would show and the SIM's carrier.
//
// current() is the LocalDeviceInfo of this machine unless a test or the app has
// installed another implementation with setCurrent(). Thread-safe.

#include <memory>
#include <optional>
#include <string>

namespace device {

// The data-network item of the status bar; None when it shows no such item.
enum class NetworkType : int {
    None = 0,
    Cellular2G = 1,
    Cellular3G = 2,
    Cellular4G = 3,
    LTE = 4,
    WiFi = 5,
};

class DeviceInfo {
public:
    virtual ~DeviceInfo() = default;

    // The hardware identifier (the machine field of the system name information).
    virtual std::string hardwareIdentifier() const = 0;
    virtual NetworkType networkType() const = 0;
    // The name of the SIM's carrier; none without a SIM.
    virtual std::optional<std::string> carrierName() const = 0;
    // How the device is held: 1 portrait, 2 upside down, 3 landscape with the home
    // button on the right, 4 on the left, 5 face up, 6 face down, 0 unknown. Read from
    // the setting "DeviceOrientation" (default 1).
    virtual int orientation() const;
    // The identifier of the app's vendor on this device: an upper-case UUID text,
    // the same for the life of the app home (made once, kept in
    // Library/VendorIdentifier).
    virtual std::string identifierForVendor() const;

    static std::shared_ptr<DeviceInfo> current();
    // Installs `info` as current(); an empty pointer goes back to the local one.
    static void setCurrent(std::shared_ptr<DeviceInfo> info);
};

}  // namespace device
