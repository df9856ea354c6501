#pragma once
// The body cipher and the Base64 codec of the carrier's API.
//
// A body travels as the UTF-8 bytes of a JSON text, enciphered with single DES (ECB,
// PKCS#7 padding) and written as standard Base64. The DES key is the first 8 bytes of
// the key text itself (zero-padded when shorter), not its Base64 decoding. Without a key
// the same two text operations are plain Base64 of the UTF-8 text.
//
// Class-level operations only; nothing here keeps state.

#include "platform/foundation/Bytes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kvn {

class CommonFunc {
public:
    // The key every call of the carrier's API passes (the "BodyKey" setting).
    static std::string bodyKey();

    // Enciphered Base64 text of `text`; "" for a missing or empty text, and "" when the
    // cipher fails.
    static std::string base64StringFromText(const std::optional<std::string>& text, std::string_view key);
    // The text deciphered from `base64`: "" for a missing or empty input, a malformed
    // Base64 text or a cipher failure; none when the deciphered bytes are not UTF-8.
    static std::optional<std::string> textFromBase64String(const std::optional<std::string>& base64,
                                                            std::string_view key);

    // Plain Base64 of the UTF-8 bytes of `text`; "" for a missing or empty text.
    static std::string base64StringFromText(const std::optional<std::string>& text);
    // The decoded bytes read as UTF-8: "" for a missing or empty input or a malformed
    // Base64 text; none when the bytes are not UTF-8.
    static std::optional<std::string> textFromBase64String(const std::optional<std::string>& base64);

    // DES-ECB with PKCS#7 padding keyed by the first 8 bytes of `key`; none on any
    // cipher error (for deciphering: no input, a length that is not a multiple of 8,
    // bad padding).
    static std::optional<fnd::Bytes> DESEncrypt(std::span<const uint8_t> data, std::string_view key);
    static std::optional<fnd::Bytes> DESDecrypt(std::span<const uint8_t> data, std::string_view key);

    // Standard padded Base64 on one line; "" for no or empty bytes.
    static std::string base64EncodedStringFrom(const fnd::Bytes& data);
    static std::string base64EncodedStringFrom(const std::optional<fnd::Bytes>& data);

    // Lenient Base64 reader: white space and "=" are skipped wherever they stand; a
    // trailing group of 2 or 3 sextets gives 1 or 2 bytes. None for a non-ASCII text,
    // any character outside the alphabet, or a trailing group of a single sextet.
    // "" gives no bytes.
    static std::optional<fnd::Bytes> dataWithBase64EncodedString(std::string_view text);
};

}  // namespace kvn
