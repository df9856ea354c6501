#pragma once
// DES in ECB mode with PKCS#7 padding, as the carrier's API enciphers request and reply bodies.

#include "platform/foundation/Bytes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace crypto {

using fnd::Bytes;

// Enciphers `plain` under an 8-byte key. The result is always a whole number of 8-byte blocks
// (an empty text gives one block of padding). None when the key is not exactly 8 bytes or the
// DES cipher cannot be loaded.
std::optional<Bytes> desEcbEncrypt(std::span<const uint8_t> key, std::span<const uint8_t> plain);

// desEcbEncrypt followed by base64Encode, in one pass: the cipher text is made a piece at a
// time and its Base64 written straight after, so no full-size cipher buffer is made. None
// when desEcbEncrypt gives none.
std::optional<std::string> desEcbEncryptBase64(std::span<const uint8_t> key, std::span<const uint8_t> plain);

// Deciphers and strips the PKCS#7 padding. None when the key is not exactly 8 bytes, the
// cipher text is empty or not a whole number of blocks, or the padding is malformed.
std::optional<Bytes> desEcbDecrypt(std::span<const uint8_t> key, std::span<const uint8_t> cipher);

}  // namespace crypto
