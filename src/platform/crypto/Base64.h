#pragma once
// Standard Base64 (the "+/" alphabet with "=" padding).

#include "platform/foundation/Bytes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace crypto {

using fnd::Bytes;

// Padded Base64 on one line, no line breaks.
std::string base64Encode(std::span<const uint8_t> bytes);

// Base64 of bytes that arrive in pieces, appended to `out` as they come: the same text as
// base64Encode of all the pieces joined. Bytes that do not fill a 3-byte group yet wait for
// the next piece; finish() writes them with the padding.
class Base64Appender {
public:
    explicit Base64Appender(std::string& out) : out_(out) {}
    void append(std::span<const uint8_t> bytes);
    void finish();

private:
    std::string& out_;
    uint8_t held_[2] = {};
    size_t heldCount_ = 0;
};

enum class LineBreaks {
    None,
    Every64CRLF,   // lines of 64 characters joined by "\r\n"; none after the last line
};
std::string base64Encode(std::span<const uint8_t> bytes, LineBreaks breaks);

// Strict reader: the text must be whole 4-character groups of the standard alphabet, with "="
// only as the last one or two characters and no unused bits set before the padding; no
// whitespace, line breaks or URL-safe letters. None for anything else. "" reads as no bytes.
std::optional<Bytes> base64Decode(std::string_view text);

}  // namespace crypto
