#pragma once
// DES in ECB mode with PKCS#7 padding, as the carrier's API enciphers request and reply bodies.

#include "platform/foundation/Bytes.h"

#include <cstdint>
#include <optional>
#include <span>

namespace crypto {

using fnd::Bytes;

// Enciphers `plain` under an 8-byte key. The result is always a whole number of 8-byte blocks
// (an empty text gives one block of padding). None when the key is not exactly 8 bytes or the
// DES cipher cannot be loaded.
std::optional<Bytes> desEcbEncrypt(std::span<const uint8_t> key, std::span<const uint8_t> plain);

// Deciphers and strips the PKCS#7 padding. None when the key is not exactly 8 bytes, the
// cipher text is empty or not a whole number of blocks, or the padding is malformed.
std::optional<Bytes> desEcbDecrypt(std::span<const uint8_t> key, std::span<const uint8_t> cipher);

}  // namespace crypto
