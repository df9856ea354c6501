#include "platform/crypto/Digest.h"

#include <openssl/err.h>
#include <openssl/evp.h>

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

}  // namespace crypto
