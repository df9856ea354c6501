#include "platform/foundation/Json.h"
#include "platform/foundation/JsonNesting.h"

#include "platform/foundation/text.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fnd {

namespace {

// Replies nested deeper than this are refused: the writer and copies of a value
// recurse once per level, and no server reply comes near it.
constexpr int kMaxNestingDepth = 512;

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Number of hex digits (at most 4) at text[pos...]; their value in `value`.
std::size_t readHex4(std::string_view text, std::size_t pos, unsigned& value) {
    value = 0;
    std::size_t count = 0;
    while (count < 4 && pos + count < text.size() && isHexDigit(text[pos + count])) {
        value = value * 16 + static_cast<unsigned>(hexValue(text[pos + count]));
        ++count;
    }
    return count;
}

// Length of the UTF-8 sequence starting at text[pos] (a byte >= 0x80). When the
// sequence is broken, `valid` is false and the length is that of its maximal
// valid prefix (at least one byte), so one U+FFFD replaces it as ICU and the
// phone's decoder do.
std::size_t utf8SequenceAt(std::string_view text, std::size_t pos, bool& valid) {
    const auto byte = [&](std::size_t i) -> unsigned {
        return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : 0x100u;
    };
    const unsigned lead = byte(0);
    std::size_t need = 0;
    unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        valid = false;
        return 1;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        const unsigned b = byte(i);
        const unsigned min = i == 1 ? lo : 0x80, max = i == 1 ? hi : 0xBF;
        if (b < min || b > max) {
            valid = false;
            return i;
        }
    }
    valid = true;
    return need + 1;
}

// Rewrites string literals so that nlohmann's strict reader accepts what the
// phone's reader accepts: broken \u escapes (too few hex digits, unpaired
// surrogates) and invalid UTF-8 become U+FFFD. Everything else is left for the
// strict reader to judge. Returns false when the nesting is too deep.
// `repaired` stays empty when the text needs no change.
bool repairText(std::string_view text, std::string& repaired) {
    std::size_t copied = 0;  // text[0, copied) is already in `repaired`
    const auto replace = [&](std::size_t from, std::size_t to) {
        repaired.append(text.substr(copied, from - copied));
        repaired.append(kReplacementCharacter);
        copied = to;
    };

    int depth = 0;
    bool inString = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (!inString) {
            if (c == '"') {
                inString = true;
            } else if (c == '[' || c == '{') {
                if (++depth > kMaxNestingDepth) return false;
            } else if ((c == ']' || c == '}') && depth > 0) {
                --depth;
            }
            ++i;
            continue;
        }
        if (c == '"') {
            inString = false;
            ++i;
        } else if (c == '\\') {
            if (i + 1 >= text.size()) break;  // unterminated: the strict reader refuses it
            if (text[i + 1] != 'u') {
                i += 2;
                continue;
            }
            unsigned unit = 0;
            const std::size_t digits = readHex4(text, i + 2, unit);
            if (digits < 4) {
                replace(i, i + 2 + digits);
                i += 2 + digits;
            } else if (unit >= 0xD800 && unit <= 0xDBFF) {
                unsigned low = 0;
                const bool paired = i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' &&
                                    readHex4(text, i + 8, low) == 4 && low >= 0xDC00 && low <= 0xDFFF;
                if (paired) {
                    i += 12;
                } else {
                    replace(i, i + 6);
                    i += 6;
                }
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                replace(i, i + 6);
                i += 6;
            } else {
                i += 6;
            }
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            bool valid = false;
            const std::size_t length = utf8SequenceAt(text, i, valid);
            if (!valid) replace(i, i + length);
            i += length;
        } else {
            ++i;
        }
    }
    if (copied > 0) repaired.append(text.substr(copied));
    return true;
}

}  // namespace

std::optional<Json> parseJson(std::string_view text, JsonReadOptions options) {
    try {
        std::string repaired;
        if (!repairText(text, repaired)) return std::nullopt;
        const std::string_view input = repaired.empty() ? text : std::string_view(repaired);
        Json value = Json::parse(input.begin(), input.end(), nullptr, /*allow_exceptions=*/false,
                                 /*ignore_comments=*/false);
        if (value.is_discarded()) return std::nullopt;
        if (!options.allowFragments && !value.is_object() && !value.is_array()) return std::nullopt;
        return value;
    } catch (...) {
        return std::nullopt;
    }
}

bool jsonNestingFits(const Json& value) {
    struct Pending {
        const Json* value;
        int depth;  // of the containers around it, itself included
    };
    if (!value.is_structured()) return true;
    std::vector<Pending> pending{{&value, 1}};
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        if (next.depth > kMaxNestingDepth) return false;
        for (const Json& child : *next.value)
            if (child.is_structured()) pending.push_back({&child, next.depth + 1});
    }
    return true;
}

std::string writeJson(const Json& value) {
    // The writer recurses once per level.
    if (!jsonNestingFits(value)) return {};
    try {
        return value.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
    } catch (...) {
        return {};
    }
}

std::optional<bool> boolOf(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() != 0;
    if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
    if (value.is_number_float()) return value.get<double>() != 0;
    if (value.is_string()) return boolValue(value.get_ref<const std::string&>());
    return std::nullopt;
}

}  // namespace fnd
