#include "platform/crypto/Base64.h"

#include <algorithm>
#include <array>
#include <cstring>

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

// The two letters of every 12-bit value, so a 3-byte group takes two lookups.
constexpr std::array<std::array<char, 2>, 4096> makePairTable() {
    std::array<std::array<char, 2>, 4096> table{};
    for (size_t i = 0; i < table.size(); ++i) table[i] = {kAlphabet[i >> 6], kAlphabet[i & 0x3f]};
    return table;
}
constexpr std::array<std::array<char, 2>, 4096> kPairs = makePairTable();

// Writes the 4 * `groups` letters of 3 * `groups` bytes, two groups to a store where it can.
void encodeGroups(const uint8_t* in, size_t groups, char* out) {
    size_t g = 0;
    for (; g + 2 <= groups; g += 2, in += 6, out += 8) {
        const uint32_t first = uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
        const uint32_t second = uint32_t{in[3]} << 16 | uint32_t{in[4]} << 8 | in[5];
        char letters[8];
        std::memcpy(letters, kPairs[first >> 12].data(), 2);
        std::memcpy(letters + 2, kPairs[first & 0xfff].data(), 2);
        std::memcpy(letters + 4, kPairs[second >> 12].data(), 2);
        std::memcpy(letters + 6, kPairs[second & 0xfff].data(), 2);
        std::memcpy(out, letters, 8);
    }
    for (; g < groups; ++g, in += 3, out += 4) {
        const uint32_t group = uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
        std::memcpy(out, kPairs[group >> 12].data(), 2);
        std::memcpy(out + 2, kPairs[group & 0xfff].data(), 2);
    }
}

}  // namespace

std::string base64Encode(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    Base64Appender appender(out);
    appender.append(bytes);
    appender.finish();
    return out;
}

void Base64Appender::append(std::span<const uint8_t> bytes) {
    if (heldCount_ > 0) {
        // Complete the held group first.
        uint8_t group[3];
        size_t have = heldCount_;
        for (size_t i = 0; i < have; ++i) group[i] = held_[i];
        while (have < 3 && !bytes.empty()) {
            group[have++] = bytes.front();
            bytes = bytes.subspan(1);
        }
        if (have < 3) {
            for (size_t i = 0; i < have; ++i) held_[i] = group[i];
            heldCount_ = have;
            return;
        }
        heldCount_ = 0;
        char text[4];
        encodeGroups(group, 1, text);
        out_.append(text, 4);
    }
    // Whole groups go through a small buffer that stays in the cache, so the text is
    // written once, straight after its bytes were read.
    constexpr size_t kGroupsPerPiece = 1024;
    char text[kGroupsPerPiece * 4];
    size_t groups = bytes.size() / 3;
    const uint8_t* in = bytes.data();
    while (groups > 0) {
        const size_t piece = std::min(groups, kGroupsPerPiece);
        encodeGroups(in, piece, text);
        out_.append(text, piece * 4);
        in += piece * 3;
        groups -= piece;
    }
    heldCount_ = bytes.size() % 3;
    for (size_t i = 0; i < heldCount_; ++i) held_[i] = in[i];
}

void Base64Appender::finish() {
    if (heldCount_ == 0) return;
    const uint32_t group = uint32_t{held_[0]} << 16 | (heldCount_ == 2 ? uint32_t{held_[1]} << 8 : 0);
    char text[4] = {kAlphabet[group >> 18], kAlphabet[(group >> 12) & 0x3f],
                    heldCount_ == 2 ? kAlphabet[(group >> 6) & 0x3f] : '=', '='};
    out_.append(text, 4);
    heldCount_ = 0;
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
