/*
 * Implements the body cipher and the Base64 codec. The text operations turn optional strings into
 * byte spans, run single DES in ECB mode through the crypto module with a key built by desKey, and
 * then encode or decode Base64. Encoding uses crypto::base64Encode, while decoding uses the local
 * lenient reader, which looks up each character in a 256-entry sextet table built at compile time.
 * Most failures end as ""; none is kept for decoded bytes that are not valid UTF-8.
 */
#include "core/CommonFunc.h"

#include "platform/foundation/text.h"

#include "platform/crypto/Base64.h"
#include "platform/crypto/Des.h"
#include "platform/foundation/Settings.h"

#include <array>

namespace kvn {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kNotInAlphabet = 0xff;

// Sextet value of every byte; kNotInAlphabet for anything outside the alphabet.
constexpr std::array<uint8_t, 256> makeSextetTable() {
    // The zero-filled table is first set to the marker in every entry, so any byte the alphabet
    // does not overwrite reads as invalid.
    std::array<uint8_t, 256> table{};
    for (auto& value : table) value = kNotInAlphabet;
    // Each alphabet character maps to its position, so 'A' gives 0 and '/' gives 63.
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    return table;
}
constexpr std::array<uint8_t, 256> kSextets = makeSextetTable();

// These are the six characters isspace accepts in the C locale; the reader skips them.
bool isBase64Space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The DES key: the key text copied as a C string into a zero-filled buffer, its first
// 8 bytes used. A shorter key (or one cut by a zero byte) is padded with zero bytes.
std::array<uint8_t, 8> desKey(std::string_view key) {
    // Copying stops at the key's end, at 8 bytes or at the first zero byte, whichever comes first:
    // "ab\0cd" gives 'a','b' and six zero bytes, and a 12-byte key loses its last 4.
    std::array<uint8_t, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size() && i < key.size() && key[i] != '\0'; ++i)
        bytes[i] = static_cast<uint8_t>(key[i]);
    return bytes;
}

std::optional<std::string> textFromUtf8(const fnd::Bytes& bytes) {
    // The only path on which the text decoders return none: the bytes are checked as UTF-8 before
    // they are copied into a string.
    if (!fnd::isValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

// A view over the text's own bytes, with no copy, so it is valid only while that text lives.
std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string CommonFunc::bodyKey() { return fnd::Settings::shared().string("BodyKey"); }

std::string CommonFunc::base64StringFromText(const std::optional<std::string>& text, std::string_view key) {
    if (!text || text->empty()) return {};
    // value_or turns a cipher failure into "", which the caller cannot tell apart from an empty
    // input.
    return crypto::desEcbEncryptBase64(desKey(key), bytesOf(*text)).value_or(std::string());
}

std::optional<std::string> CommonFunc::textFromBase64String(const std::optional<std::string>& base64,
                                                            std::string_view key) {
    // Missing input, bad Base64 and a failed decipher all return an engaged "", not none.
    if (!base64 || base64->empty()) return std::string();
    std::optional<fnd::Bytes> cipher = dataWithBase64EncodedString(*base64);
    if (!cipher) return std::string();
    std::optional<fnd::Bytes> plain = DESDecrypt(*cipher, key);
    if (!plain) return std::string();
    return textFromUtf8(*plain);
}

std::string CommonFunc::base64StringFromText(const std::optional<std::string>& text) {
    if (!text || text->empty()) return {};
    return crypto::base64Encode(bytesOf(*text));
}

std::optional<std::string> CommonFunc::textFromBase64String(const std::optional<std::string>& base64) {
    if (!base64 || base64->empty()) return std::string();
    std::optional<fnd::Bytes> bytes = dataWithBase64EncodedString(*base64);
    if (!bytes) return std::string();
    return textFromUtf8(*bytes);
}

std::optional<fnd::Bytes> CommonFunc::DESEncrypt(std::span<const uint8_t> data, std::string_view key) {
    return crypto::desEcbEncrypt(desKey(key), data);
}

std::optional<fnd::Bytes> CommonFunc::DESDecrypt(std::span<const uint8_t> data, std::string_view key) {
    return crypto::desEcbDecrypt(desKey(key), data);
}

std::string CommonFunc::base64EncodedStringFrom(const fnd::Bytes& data) {
    if (data.empty()) return {};
    return crypto::base64Encode(data);
}

std::string CommonFunc::base64EncodedStringFrom(const std::optional<fnd::Bytes>& data) {
    if (!data) return {};
    return base64EncodedStringFrom(*data);
}

std::optional<fnd::Bytes> CommonFunc::dataWithBase64EncodedString(std::string_view text) {
    fnd::Bytes out;
    if (text.empty()) return out;
    // Upper bound on the output: 8 characters reserve (8+3)/4*3 = 6 bytes. Skipped spaces and "="
    // only lower the real count.
    out.reserve((text.size() + 3) / 4 * 3);

    uint8_t group[4];
    std::size_t pending = 0;
    // A group of n sextets gives n-1 bytes. For n = 2, the 12 bits give 1 byte and the low 4 bits
    // of group[1] are dropped.
    auto flush = [&out, &group](std::size_t count) {
        out.push_back(static_cast<uint8_t>((group[0] << 2) | (group[1] >> 4)));
        if (count > 2) out.push_back(static_cast<uint8_t>((group[1] << 4) | (group[2] >> 2)));
        if (count > 3) out.push_back(static_cast<uint8_t>((group[2] << 6) | group[3]));
    };
    for (char c : text) {
        if (static_cast<uint8_t>(c) >= 0x80) return std::nullopt;  // not ASCII
        // Because "=" is skipped wherever it stands, "QQ==" and "Q=Q" both decode to the single
        // byte (16<<2)|(16>>4) = 65.
        if (isBase64Space(c) || c == '=') continue;
        const uint8_t sextet = kSextets[static_cast<uint8_t>(c)];
        if (sextet == kNotInAlphabet) return std::nullopt;
        group[pending++] = sextet;
        if (pending == 4) {
            flush(4);
            pending = 0;
        }
    }
    // A lone leftover sextet holds only 6 bits, fewer than one byte, so the whole text is
    // rejected.
    if (pending == 1) return std::nullopt;
    if (pending > 1) flush(pending);
    return out;
}

}  // namespace kvn
