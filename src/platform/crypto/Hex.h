#pragma once
// Hexadecimal text of bytes, two digits a byte, no separators.

#include <cstdint>
#include <span>
#include <string>

namespace crypto {

// Lower-case digits: {0x0f, 0xa5} -> "0fa5".
std::string toHex(std::span<const uint8_t> bytes);

// Upper-case digits: {0x0f, 0xa5} -> "0FA5".
std::string toHexUpper(std::span<const uint8_t> bytes);

}  // namespace crypto
