#pragma once
// Message digests over the default OpenSSL provider.

#include "platform/foundation/Bytes.h"

#include <cstdint>
#include <span>

namespace crypto {

using fnd::Bytes;

// 16-byte MD5 digest.
Bytes md5(std::span<const uint8_t> data);

// 20-byte SHA-1 digest.
Bytes sha1(std::span<const uint8_t> data);

// 32-byte HMAC-SHA256 of `data` under `key`.
Bytes hmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data);

// Whether two byte strings are equal, in a time that does not depend on where they differ.
bool equalInConstantTime(std::span<const uint8_t> a, std::span<const uint8_t> b);

}  // namespace crypto
