#include "platform/crypto/Digest.h"

#include <openssl/err.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace crypto {
namespace {

Bytes digest(const EVP_MD* method, std::span<const uint8_t> data) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (!method || EVP_Digest(data.data(), data.size(), out.data(), &length, method, nullptr) != 1) {
        ERR_clear_error();
        return {};
    }
    out.resize(length);
    return out;
}

}  // namespace

Bytes md5(std::span<const uint8_t> data) { return digest(EVP_md5(), data); }

Bytes sha1(std::span<const uint8_t> data) { return digest(EVP_sha1(), data); }

Bytes hmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    static const uint8_t none = 0;
    if (!HMAC(EVP_sha256(), key.empty() ? &none : key.data(), static_cast<int>(key.size()),
              data.empty() ? &none : data.data(), data.size(), out.data(), &length)) {
        ERR_clear_error();
        return {};
    }
    out.resize(length);
    return out;
}

bool equalInConstantTime(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    return a.size() == b.size() && (a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace crypto
