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

}  // namespace crypto
