#include "platform/crypto/Rsa.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <climits>
#include <memory>

namespace crypto {
namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct PkeyContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

// An encrypted key fails to read instead of OpenSSL asking for a pass-phrase on the terminal.
int refusePassphrase(char*, int, int, void*) { return -1; }

enum class KeyKind { privateKey, publicKey };

Key readRsaKey(std::string_view pem, KeyKind kind) {
    if (pem.empty() || pem.size() > static_cast<size_t>(INT_MAX)) return nullptr;
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return nullptr;
    Key key(kind == KeyKind::privateKey
                ? PEM_read_bio_PrivateKey(bio.get(), nullptr, refusePassphrase, nullptr)
                : PEM_read_bio_PUBKEY(bio.get(), nullptr, refusePassphrase, nullptr));
    if (key && EVP_PKEY_is_a(key.get(), "RSA") != 1) key.reset();
    return key;
}

std::optional<Bytes> sign(std::string_view pemPrivateKey, std::span<const uint8_t> data) {
    const Key key = readRsaKey(pemPrivateKey, KeyKind::privateKey);
    if (!key) return std::nullopt;
    const DigestContext context(EVP_MD_CTX_new());
    // RSA keys sign with PKCS#1 v1.5 padding unless told otherwise.
    if (!context || EVP_DigestSignInit_ex(context.get(), nullptr, "SHA1", nullptr, nullptr, key.get(),
                                          nullptr) != 1)
        return std::nullopt;
    const int size = EVP_PKEY_get_size(key.get());
    if (size <= 0) return std::nullopt;
    Bytes signature(static_cast<size_t>(size));
    size_t length = signature.size();
    if (EVP_DigestSign(context.get(), signature.data(), &length, data.data(), data.size()) != 1)
        return std::nullopt;
    signature.resize(length);
    return signature;
}

bool verify(std::string_view pemPublicKey, std::span<const uint8_t> data, std::span<const uint8_t> signature) {
    if (signature.empty()) return false;
    const Key key = readRsaKey(pemPublicKey, KeyKind::publicKey);
    if (!key) return false;
    const DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit_ex(context.get(), nullptr, "SHA1", nullptr, nullptr, key.get(),
                                            nullptr) != 1)
        return false;
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), data.data(), data.size()) == 1;
}

std::optional<std::string> publicKeyPem(std::string_view pemPrivateKey) {
    const Key key = readRsaKey(pemPrivateKey, KeyKind::privateKey);
    if (!key) return std::nullopt;
    std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree> check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!check || EVP_PKEY_pairwise_check(check.get()) != 1) return std::nullopt;
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key.get()) != 1) return std::nullopt;
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    if (length <= 0 || !data) return std::nullopt;
    return std::string(data, static_cast<size_t>(length));
}

}  // namespace

std::optional<std::string> rsaPublicKeyPem(std::string_view pemPrivateKey) {
    auto pem = publicKeyPem(pemPrivateKey);
    ERR_clear_error();
    return pem;
}

std::optional<Bytes> rsaSha1Sign(std::string_view pemPrivateKey, std::span<const uint8_t> data) {
    auto signature = sign(pemPrivateKey, data);
    // Failures leave reasons on this thread's OpenSSL error queue; none of them is ours to keep.
    ERR_clear_error();
    return signature;
}

bool rsaSha1Verify(std::string_view pemPublicKey, std::span<const uint8_t> data,
                   std::span<const uint8_t> signature) {
    const bool valid = verify(pemPublicKey, data, signature);
    ERR_clear_error();
    return valid;
}

}  // namespace crypto
