#pragma once
// Byte strings for the crypto tests: from text and from hex written in the test.

#include "platform/foundation/Bytes.h"

#include <string>
#include <string_view>

namespace crypto::test {

inline fnd::Bytes bytesOf(std::string_view text) { return fnd::Bytes(text.begin(), text.end()); }

// Hex digits only (either case); the vectors are written by hand, so a bad digit is a test bug.
inline fnd::Bytes fromHex(std::string_view hex) {
    auto nibble = [](char c) -> uint8_t {
        if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
        if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
        return static_cast<uint8_t>(c - 'A' + 10);
    };
    fnd::Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    return out;
}

}  // namespace crypto::test
