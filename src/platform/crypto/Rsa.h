#pragma once
// RSA signatures: PKCS#1 v1.5 over a SHA-1 digest.

#include "platform/foundation/Bytes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace crypto {

using fnd::Bytes;

// Signs `data` with an RSA private key given as PEM text ("-----BEGIN PRIVATE KEY-----", PKCS#8).
// None when the text holds no readable unencrypted RSA private key; a pass-phrase is never asked for.
std::optional<Bytes> rsaSha1Sign(std::string_view pemPrivateKey, std::span<const uint8_t> data);

// True when `signature` is a valid signature of `data` under the RSA public key given as PEM text
// ("-----BEGIN PUBLIC KEY-----"). False for any unreadable key or mismatching signature.
bool rsaSha1Verify(std::string_view pemPublicKey, std::span<const uint8_t> data,
                   std::span<const uint8_t> signature);

// The public half ("-----BEGIN PUBLIC KEY-----" PEM) of an RSA private key given as PEM text,
// after the key's consistency check; none when the text holds no usable RSA private key.
std::optional<std::string> rsaPublicKeyPem(std::string_view pemPrivateKey);

}  // namespace crypto
