#include "platform/crypto/Hex.h"

namespace crypto {
namespace {

std::string hex(std::span<const uint8_t> bytes, const char* digits) {
    std::string out(bytes.size() * 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0x0f];
    }
    return out;
}

}  // namespace

std::string toHex(std::span<const uint8_t> bytes) { return hex(bytes, "0123456789abcdef"); }

std::string toHexUpper(std::span<const uint8_t> bytes) { return hex(bytes, "0123456789ABCDEF"); }

}  // namespace crypto
