/*
 * Default DeviceInfo behaviour that every implementation shares. current() hands out one
 * process-wide instance: it is made as a LocalDeviceInfo on first use, can be replaced with
 * setCurrent(), and both calls hold the same mutex. identifierForVendor() returns the identifier
 * stored in the Library folder, or makes and stores a new random one when that file is missing or
 * not an upper-case UUID.
 */
#include "platform/device/DeviceInfo.h"

#include "platform/device/DeviceSettings.h"
#include "platform/device/LocalDeviceInfo.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>

#include "platform/foundation/AppPaths.h"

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

// Accepts only the 8-4-4-4-12 form with upper-case hex digits, so a lower-case or braced UUID in
// the file is replaced by a new one.
bool isUpperUuid(const std::string& text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !(std::isdigit(c) || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

std::string newUpperUuid() {
    std::random_device source;
    std::array<unsigned, 16> bytes{};
    for (auto& byte : bytes) byte = source() & 0xFF;
    bytes[6] = (bytes[6] & 0x0F) | 0x40;   // version 4
    bytes[8] = (bytes[8] & 0x3F) | 0x80;   // RFC 4122 variant
    std::string text;
    char hex[3];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 4, 2, 2, 2 and 6 bytes: 32 hex digits
        // and 4 dashes, the 36 characters isUpperUuid expects.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        text += hex;
    }
    return text;
}

}  // namespace

std::string DeviceInfo::identifierForVendor() const {
    // The lock keeps two first callers from each making and storing a different identifier.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const auto path = fnd::AppPaths::library() / "VendorIdentifier";
    if (auto stored = fnd::AppPaths::readFile(path); stored && isUpperUuid(*stored)) return *stored;
    std::string id = newUpperUuid();
    fnd::AppPaths::writeFileAtomically(path, id);
    return id;
}

std::shared_ptr<DeviceInfo> DeviceInfo::current() {
    std::lock_guard lock(currentMutex());
    auto& slot = currentSlot();
    if (!slot) slot = std::make_shared<LocalDeviceInfo>();
    return slot;
}

int DeviceInfo::orientation() const {
    const double value = settings::number("DeviceOrientation", 1);
    // Only whole numbers 0 to 6 pass; 2.5 or 7 is logged once and read as portrait (1).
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
