#include "platform/crypto/Des.h"

#include "platform/crypto/Base64.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <memory>

namespace crypto {
namespace {

constexpr size_t kDesBlock = 8;
constexpr size_t kDesKey = 8;
// EVP update calls take an int length; longer inputs go through in pieces of this size.
constexpr size_t kChunk = size_t{1} << 30;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// DES is only in OpenSSL's legacy provider. It is loaded into a library context of its own so
// the default context, which serves the digests and RSA, stays as the system configured it.
// Made once on first use and kept for the life of the process (reachable from here), so a
// worker thread that still enciphers while the process exits never meets a freed cipher.
struct LegacyDes {
    OSSL_LIB_CTX* context = nullptr;
    OSSL_PROVIDER* legacy = nullptr;
    OSSL_PROVIDER* base = nullptr;
    EVP_CIPHER* cipher = nullptr;
};

LegacyDes loadLegacyDes() {
    LegacyDes des;
    des.context = OSSL_LIB_CTX_new();
    if (des.context) {
        des.legacy = OSSL_PROVIDER_load(des.context, "legacy");
        des.base = OSSL_PROVIDER_load(des.context, "default");
        if (des.legacy && des.base) des.cipher = EVP_CIPHER_fetch(des.context, "DES-ECB", nullptr);
    }
    if (!des.cipher) {
        if (des.base) OSSL_PROVIDER_unload(des.base);
        if (des.legacy) OSSL_PROVIDER_unload(des.legacy);
        OSSL_LIB_CTX_free(des.context);
        des = {};
        ERR_clear_error();
    }
    return des;
}

const EVP_CIPHER* desEcbCipher() {
    static const LegacyDes des = loadLegacyDes();
    return des.cipher;
}

enum class Direction { encrypt = 1, decrypt = 0 };

// A context set up for `direction` under `key`; empty when the key or the cipher is unusable.
CipherContext begin(Direction direction, std::span<const uint8_t> key) {
    if (key.size() != kDesKey) return {};
    const EVP_CIPHER* cipher = desEcbCipher();
    if (!cipher) return {};
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_CipherInit_ex2(context.get(), cipher, key.data(), nullptr,
                                       static_cast<int>(direction), nullptr) != 1) {
        ERR_clear_error();
        return {};
    }
    return context;
}

std::optional<Bytes> run(Direction direction, std::span<const uint8_t> key, std::span<const uint8_t> input) {
    CipherContext context = begin(direction, key);
    if (!context) return std::nullopt;
    // Padding stays on (the default): PKCS#7 on the way in, checked and stripped on the way out.
    Bytes output(input.size() + kDesBlock);
    size_t written = 0;
    for (size_t offset = 0; offset < input.size(); offset += kChunk) {
        const size_t piece = std::min(kChunk, input.size() - offset);
        int produced = 0;
        if (EVP_CipherUpdate(context.get(), output.data() + written, &produced, input.data() + offset,
                             static_cast<int>(piece)) != 1) {
            ERR_clear_error();
            return std::nullopt;
        }
        written += static_cast<size_t>(produced);
    }
    int produced = 0;
    if (EVP_CipherFinal_ex(context.get(), output.data() + written, &produced) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    output.resize(written + static_cast<size_t>(produced));
    return output;
}

}  // namespace

std::optional<std::string> desEcbEncryptBase64(std::span<const uint8_t> key, std::span<const uint8_t> plain) {
    CipherContext context = begin(Direction::encrypt, key);
    if (!context) return std::nullopt;
    // Pieces small enough to stay in the cache between the cipher and the encoder.
    constexpr size_t kPiece = 12 * 1024;
    uint8_t cipher[kPiece + kDesBlock];
    const size_t cipherSize = plain.size() / kDesBlock * kDesBlock + kDesBlock;
    std::string text;
    text.reserve((cipherSize + 2) / 3 * 4);
    Base64Appender out(text);
    int produced = 0;
    for (size_t offset = 0; offset < plain.size(); offset += kPiece) {
        const size_t piece = std::min(kPiece, plain.size() - offset);
        if (EVP_EncryptUpdate(context.get(), cipher, &produced, plain.data() + offset, static_cast<int>(piece)) != 1) {
            ERR_clear_error();
            return std::nullopt;
        }
        out.append({cipher, static_cast<size_t>(produced)});
    }
    if (EVP_EncryptFinal_ex(context.get(), cipher, &produced) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    out.append({cipher, static_cast<size_t>(produced)});
    out.finish();
    return text;
}

std::optional<Bytes> desEcbEncrypt(std::span<const uint8_t> key, std::span<const uint8_t> plain) {
    return run(Direction::encrypt, key, plain);
}

std::optional<Bytes> desEcbDecrypt(std::span<const uint8_t> key, std::span<const uint8_t> cipher) {
    if (cipher.empty() || cipher.size() % kDesBlock != 0) return std::nullopt;
    return run(Direction::decrypt, key, cipher);
}

}  // namespace crypto
