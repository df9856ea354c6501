#include "platform/crypto/Base64.h"

#include <array>

namespace crypto {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kInvalid = 0xff;

constexpr std::array<uint8_t, 256> makeDecodeTable() {
    std::array<uint8_t, 256> table{};
    for (auto& value : table) value = kInvalid;
    for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = i;
    return table;
}
constexpr std::array<uint8_t, 256> kDecode = makeDecodeTable();

}  // namespace

std::string base64Encode(std::span<const uint8_t> bytes) {
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    size_t in = 0;
    size_t at = 0;
    for (; in + 3 <= bytes.size(); in += 3) {
        const uint32_t group = uint32_t{bytes[in]} << 16 | uint32_t{bytes[in + 1]} << 8 | bytes[in + 2];
        out[at++] = kAlphabet[group >> 18];
        out[at++] = kAlphabet[(group >> 12) & 0x3f];
        out[at++] = kAlphabet[(group >> 6) & 0x3f];
        out[at++] = kAlphabet[group & 0x3f];
    }
    const size_t rest = bytes.size() - in;
    if (rest > 0) {
        const uint32_t group = uint32_t{bytes[in]} << 16 | (rest == 2 ? uint32_t{bytes[in + 1]} << 8 : 0);
        out[at++] = kAlphabet[group >> 18];
        out[at++] = kAlphabet[(group >> 12) & 0x3f];
        if (rest == 2) out[at] = kAlphabet[(group >> 6) & 0x3f];
    }
    return out;
}

std::string base64Encode(std::span<const uint8_t> bytes, LineBreaks breaks) {
    std::string flat = base64Encode(bytes);
    if (breaks == LineBreaks::None || flat.size() <= 64) return flat;
    constexpr size_t kLine = 64;
    std::string out;
    out.reserve(flat.size() + (flat.size() - 1) / kLine * 2);
    for (size_t at = 0; at < flat.size(); at += kLine) {
        if (at > 0) out += "\r\n";
        out.append(flat, at, kLine);
    }
    return out;
}

std::optional<Bytes> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    const size_t letters = text.size() - padding;
    Bytes out;
    out.reserve(letters * 3 / 4);
    uint32_t bits = 0;
    int pending = 0;
    for (size_t i = 0; i < letters; ++i) {
        const uint8_t value = kDecode[static_cast<uint8_t>(text[i])];
        if (value == kInvalid) return std::nullopt;  // also any "=" before the padding
        bits = bits << 6 | value;
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            out.push_back(static_cast<uint8_t>(bits >> pending));
            bits &= (1u << pending) - 1;
        }
    }
    // With padding, the last letter carries 2 ("==") or 4 ("=") bits that belong to no byte;
    // they must be zero, so every byte string has exactly one encoding.
    if (bits != 0) return std::nullopt;
    return out;
}

}  // namespace crypto
