#include "platform/foundation/Json.h"
#include "platform/foundation/JsonNesting.h"

#include "platform/foundation/text.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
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

namespace {

// The strict JSON grammar read in one pass, each value handed to a SAX handler as
// nlohmann's parser hands it (the same kinds of numbers, the same refusals), without
// its per-character bookkeeping. Containers are tracked on a stack of their own.
class EventReader {
public:
    EventReader(std::string_view text, nlohmann::json_sax<Json>& events)
        : p_(text.data()), end_(text.data() + text.size()), events_(events) {}

    bool read() {
        // A byte-order mark before the value is passed over.
        if (end_ - p_ >= 3 && std::string_view(p_, 3) == "\xEF\xBB\xBF") p_ += 3;
        std::vector<bool> open;  // true for an object
        for (;;) {
            // A value.
            skipSpace();
            if (p_ == end_) return false;
            switch (*p_) {
            case '{':
                ++p_;
                if (!events_.start_object(std::size_t(-1))) return false;
                skipSpace();
                if (p_ != end_ && *p_ == '}') {
                    ++p_;
                    if (!events_.end_object()) return false;
                    break;
                }
                if (!readKey()) return false;
                open.push_back(true);
                continue;
            case '[':
                ++p_;
                if (!events_.start_array(std::size_t(-1))) return false;
                skipSpace();
                if (p_ != end_ && *p_ == ']') {
                    ++p_;
                    if (!events_.end_array()) return false;
                    break;
                }
                open.push_back(false);
                continue;
            case '"': {
                Json::string_t text;
                if (!readString(text) || !events_.string(text)) return false;
                break;
            }
            case 't':
                if (!literal("true") || !events_.boolean(true)) return false;
                break;
            case 'f':
                if (!literal("false") || !events_.boolean(false)) return false;
                break;
            case 'n':
                if (!literal("null") || !events_.null()) return false;
                break;
            default:
                if (!readNumber()) return false;
            }
            // After a value: the next one, the end of its container or of the text.
            for (;;) {
                skipSpace();
                // A NUL byte ends the text, as it ends nlohmann's.
                if (open.empty()) return p_ == end_ || *p_ == '\0';
                if (p_ == end_) return false;
                const char c = *p_++;
                if (c == ',') {
                    if (open.back() && !readKey()) return false;
                    break;
                }
                if (c != (open.back() ? '}' : ']')) return false;
                if (!(open.back() ? events_.end_object() : events_.end_array())) return false;
                open.pop_back();
            }
        }
    }

private:
    void skipSpace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
            return false;
        p_ += word.size();
        return true;
    }

    // A key, its colon and the space before its value.
    bool readKey() {
        skipSpace();
        if (p_ == end_ || *p_ != '"') return false;
        key_.clear();
        if (!readString(key_) || !events_.key(key_)) return false;
        skipSpace();
        if (p_ == end_ || *p_ != ':') return false;
        ++p_;
        return true;
    }

    // A string literal from its opening quote, escapes decoded.
    bool readString(Json::string_t& out) {
        ++p_;
        for (;;) {
            const char* run = p_;
            while (p_ != end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20 &&
                   static_cast<unsigned char>(*p_) < 0x80)
                ++p_;
            out.append(run, p_);
            if (p_ == end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20) return false;  // a control character must be escaped
            if (c >= 0x80) {
                bool valid = false;
                const std::size_t length =
                    utf8SequenceAt(std::string_view(p_, static_cast<std::size_t>(end_ - p_)), 0, valid);
                if (!valid) return false;
                out.append(p_, length);
                p_ += length;
                continue;
            }
            if (!readEscape(out)) return false;
        }
    }

    bool readEscape(Json::string_t& out) {
        if (end_ - p_ < 2) return false;
        const char kind = p_[1];
        p_ += 2;
        switch (kind) {
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': break;
        default: return false;
        }
        const std::string_view rest(p_, static_cast<std::size_t>(end_ - p_));
        unsigned unit = 0;
        if (readHex4(rest, 0, unit) != 4) return false;
        p_ += 4;
        std::uint32_t code = unit;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            unsigned low = 0;
            if (end_ - p_ < 6 || p_[0] != '\\' || p_[1] != 'u' ||
                readHex4(std::string_view(p_ + 2, 4), 0, low) != 4 || low < 0xDC00 || low > 0xDFFF)
                return false;
            p_ += 6;
            code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        return true;
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?: a whole number that fits 64 bits
    // is an unsigned (not negative) or signed integer, anything else a finite real.
    bool readNumber() {
        const char* start = p_;
        const auto digits = [this] {
            const char* from = p_;
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
            return p_ != from;
        };
        const bool negative = p_ != end_ && *p_ == '-';
        if (negative) ++p_;
        if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
        if (*p_ == '0')
            ++p_;
        else
            digits();
        bool whole = true;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            whole = false;
            if (!digits()) return false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            whole = false;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (!digits()) return false;
        }
        const std::string token(start, p_);
        if (whole) {
            errno = 0;
            char* stop = nullptr;
            if (negative) {
                const long long value = std::strtoll(token.c_str(), &stop, 10);
                if (errno == 0 && stop == token.c_str() + token.size())
                    return events_.number_integer(static_cast<Json::number_integer_t>(value));
            } else {
                const unsigned long long value = std::strtoull(token.c_str(), &stop, 10);
                if (errno == 0 && stop == token.c_str() + token.size())
                    return events_.number_unsigned(static_cast<Json::number_unsigned_t>(value));
            }
        }
        const double value = std::strtod(token.c_str(), nullptr);
        if (!std::isfinite(value)) return false;
        return events_.number_float(value, token);
    }

    const char* p_;
    const char* end_;
    nlohmann::json_sax<Json>& events_;
    Json::string_t key_;
};

}  // namespace

bool readJson(std::string_view text, nlohmann::json_sax<Json>& events) {
    try {
        std::string repaired;
        if (!repairText(text, repaired)) return false;
        return EventReader(repaired.empty() ? text : std::string_view(repaired), events).read();
    } catch (...) {
        return false;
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
