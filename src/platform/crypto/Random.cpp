#include "platform/crypto/Random.h"

#include <openssl/rand.h>

#include <cstdlib>

namespace crypto {

namespace {

std::uint32_t randomWord() {
    std::uint32_t word = 0;
    // The generator only fails when the system can give it no entropy at all;
    // going on with a guessable value would be worse than stopping.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&word), sizeof word) != 1) std::abort();
    return word;
}

}  // namespace

std::uint32_t randomBelow(std::uint32_t bound) {
    if (bound == 0) return 0;
    // 2^32 mod bound: the words below it would favour the small results, so they are drawn again.
    const std::uint32_t threshold = (0u - bound) % bound;
    std::uint32_t word = randomWord();
    while (word < threshold) word = randomWord();
    return word % bound;
}

}  // namespace crypto
