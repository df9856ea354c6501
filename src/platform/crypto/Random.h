#pragma once
// Random values from the operating system's cryptographic generator (OpenSSL's DRBG).

#include <cstdint>

namespace crypto {

// A uniform value in [0, bound); 0 for a bound of 0. Never biased by the modulo.
std::uint32_t randomBelow(std::uint32_t bound);

}  // namespace crypto
