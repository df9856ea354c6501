/*
 * Text helpers that take UTF-8 strings but count positions in UTF-16 units, by converting through
 * ICU for slicing, searching and replacing. They also trim by Unicode space classes, read leading
 * numbers the way the phone reads them, and expand printf-style formats whose arguments are
 * FormatArg values, with '%@' describing any value. Number reading and formatting use the C
 * locale, so the decimal point is always '.'. Percent escaping and a link finder that reports
 * UTF-16 ranges complete the set; the private helpers in the anonymous namespaces serve only these
 * functions.
 */
#include "platform/foundation/text.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace fnd {

namespace {

// ICU indexes with int32_t; longer texts are cut to what it can index.
std::int32_t icuLength(std::string_view text) {
    return static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
}

icu::UnicodeString toUtf16(std::string_view text) {
    // ICU's fromUTF8 turns ill-formed bytes into U+FFFD, so every UTF-16 index below counts the
    // text as repaired.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), icuLength(text)));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);  // unpaired surrogates become U+FFFD
    return out;
}

// True when [location, location + length) lies inside [0, size), without overflow.
bool rangeInside(std::size_t location, std::size_t length, std::size_t size) {
    // Comparing the length against size - location rather than location + length against size
    // keeps huge values from wrapping around and passing the check.
    return location <= size && length <= size - location;
}

// The C locale, so '.' is the decimal point whatever the process locale is.
locale_t cLocale() {
    // Made once per process; newlocale gives null if it fails, and every user then checks for that
    // and falls back instead of using a null locale.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Switches this thread to the C locale for printf-style calls.
class CLocaleScope {
public:
    // uselocale returns the thread's previous locale, which the destructor puts back; with no C
    // locale nothing is switched and nothing is restored.
    CLocaleScope() : previous_(cLocale() ? uselocale(cLocale()) : static_cast<locale_t>(nullptr)) {}
    ~CLocaleScope() {
        if (previous_) uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};

bool isWhitespace(UChar32 c) {
    // Tab plus the Unicode space separators (space, no-break space and the like); line breaks are
    // left to isWhitespaceOrNewline.
    return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR;
}

bool isWhitespaceOrNewline(UChar32 c) {
    // Adds LF, VT, FF, CR, NEL and the Unicode line and paragraph separators to the plain white
    // space.
    if (isWhitespace(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85) return true;
    const auto type = u_charType(c);
    return type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Byte index of the first character that `isSkipped` does not accept (or that is not
// valid UTF-8).
template <typename Predicate>
std::int32_t leadingEnd(std::string_view text, Predicate isSkipped) {
    const char* s = text.data();
    const std::int32_t length = icuLength(text);
    std::int32_t i = 0;
    while (i < length) {
        std::int32_t next = i;
        UChar32 c = 0;
        // U8_NEXT gives a negative c for an ill-formed sequence, which ends the scan there, so bad
        // bytes are never skipped.
        U8_NEXT(s, next, length, c);
        if (c < 0 || !isSkipped(c)) break;
        i = next;
    }
    return i;
}

template <typename Predicate>
std::string_view trim(std::string_view text, Predicate isTrimmed) {
    const char* s = text.data();
    const std::int32_t start = leadingEnd(text, isTrimmed);
    std::int32_t end = icuLength(text);
    // Walks backwards one character at a time but never past start, so a text made only of trimmed
    // characters comes out empty rather than with end before start.
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(s, start, previous, c);
        if (c < 0 || !isTrimmed(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// Index of the first character after leading white space and line breaks.
std::size_t skipLeadingSpace(std::string_view text) {
    return static_cast<std::size_t>(leadingEnd(text, isWhitespaceOrNewline));
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Sign and digits at the start of the text, saturating at the int64 limits.
std::int64_t readInteger(std::string_view text) {
    std::size_t i = skipLeadingSpace(text);
    bool negative = false;
    // Only one sign is read; "--5" stops at the second '-' and gives 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulate towards the sign so INT64_MIN itself is reachable.
    std::int64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        // Once saturated, the remaining digits are still consumed but ignored, so
        // "99999999999999999999" gives INT64_MAX.
        if (saturated) continue;
        const int digit = text[i] - '0';
        if (negative) {
            // (INT64_MIN + digit) / 10 truncates towards zero, the smallest value that can take
            // one more digit without passing INT64_MIN; "-9223372036854775808" therefore ends
            // exactly at INT64_MIN.
            if (value < (INT64_MIN + digit) / 10) {
                value = INT64_MIN;
                saturated = true;
            } else {
                value = value * 10 - digit;
            }
        } else {
            if (value > (INT64_MAX - digit) / 10) {
                value = INT64_MAX;
                saturated = true;
            } else {
                value = value * 10 + digit;
            }
        }
    }
    return value;
}

// The leading decimal number of the text ("-1.5e3" of "-1.5e3x"), or empty.
std::string decimalPrefix(std::string_view text) {
    const std::size_t start = skipLeadingSpace(text);
    std::size_t i = start;
    const auto digitsFrom = [&](std::size_t pos) {
        while (pos < text.size() && isDigit(text[pos])) ++pos;
        return pos;
    };
    // The sign counts only if digits follow: "-" alone and "." alone give an empty result, while
    // ".5" and "5." are kept.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t integerEnd = digitsFrom(i);
    std::size_t end = integerEnd;
    bool hasDigits = integerEnd > i;
    if (end < text.size() && text[end] == '.') {
        const std::size_t fractionEnd = digitsFrom(end + 1);
        hasDigits = hasDigits || fractionEnd > end + 1;
        end = fractionEnd;
    }
    if (!hasDigits) return {};
    // An exponent is taken only with at least one digit, so "2e" and "2e+" give "2".
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t e = end + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
        const std::size_t exponentEnd = digitsFrom(e);
        if (exponentEnd > e) end = exponentEnd;
    }
    return std::string(text.substr(start, end - start));
}

std::string describeReal(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Shortest digits that read back the same, laid out as "%.17g" would lay them out:
    // plain notation for exponents -4..16, scientific beyond.
    std::array<char, 64> buffer{};
    // Shortest scientific form first, only to learn the decimal exponent: 0.1 gives "1e-01",
    // exponent -1, and so the fixed form "0.1"; 1e20 gives "1e+20" and stays scientific.
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific);
    if (error != std::errc()) return "nan";
    const std::string_view scientific(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    const auto e = scientific.find('e');
    int exponent = 0;
    // from_chars does not accept a leading '+', so that sign is stepped over; a '-' is left for it
    // to read.
    std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1),
                    scientific.data() + scientific.size(), exponent);
    if (exponent < -4 || exponent >= 17) return std::string(scientific);
    std::array<char, 64> fixed{};
    auto [fixedEnd, fixedError] = std::to_chars(fixed.data(), fixed.data() + fixed.size(), value,
                                                std::chars_format::fixed);
    if (fixedError != std::errc()) return std::string(scientific);
    return std::string(fixed.data(), fixedEnd);
}

std::string describeJson(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return "<null>";
    case Json::value_t::boolean:
        // Booleans read as 1 and 0, and null as "<null>"; objects and arrays fall through to
        // writeJson.
        return value.get<bool>() ? "1" : "0";
    case Json::value_t::number_integer:
        return std::to_string(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return std::to_string(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return describeReal(value.get<double>());
    case Json::value_t::string:
        return value.get_ref<const std::string&>();
    case Json::value_t::discarded:
        return "(null)";
    default:
        return writeJson(value);
    }
}

// Lets std::visit take one lambda per alternative; a trailing generic lambda catches the types not
// named.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

std::int64_t saturatingInt64(double value) {
    if (std::isnan(value)) return 0;
    // Converting a double outside the int64 range to an integer is undefined, so the bounds are
    // checked first; 9223372036854775808.0 is 2^63, and -2^63 itself passes to the cast because it
    // fits exactly.
    if (value >= 9223372036854775808.0) return INT64_MAX;
    if (value < -9223372036854775808.0) return INT64_MIN;
    return static_cast<std::int64_t>(value);
}

// The argument as an integer's bits; texts and missing values are 0.
std::uint64_t integerBits(const FormatArg& arg) {
    return std::visit(
        Overloaded{
            [](std::int64_t v) { return static_cast<std::uint64_t>(v); },
            [](std::uint64_t v) { return v; },
            [](double v) { return static_cast<std::uint64_t>(saturatingInt64(v)); },
            [](const Json& v) -> std::uint64_t {
                if (v.is_number_unsigned()) return v.get<std::uint64_t>();
                if (v.is_number_integer()) return static_cast<std::uint64_t>(v.get<std::int64_t>());
                if (v.is_number_float()) return static_cast<std::uint64_t>(saturatingInt64(v.get<double>()));
                if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
                return 0;
            },
            [](const auto&) -> std::uint64_t { return 0; },
        },
        arg.value());
}

double realValue(const FormatArg& arg) {
    return std::visit(Overloaded{
                          [](std::int64_t v) { return static_cast<double>(v); },
                          [](std::uint64_t v) { return static_cast<double>(v); },
                          [](double v) { return v; },
                          [](const Json& v) -> double {
                              if (v.is_number()) return v.get<double>();
                              if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
                              return 0.0;
                          },
                          [](const auto&) { return 0.0; },
                      },
                      arg.value());
}

template <typename T>
void appendPrintf(std::string& out, const std::string& directive, T value) {
    std::array<char, 256> buffer;
    // The 256-byte buffer covers most directives in one call; snprintf still returns the full
    // length when the text did not fit.
    const int n = std::snprintf(buffer.data(), buffer.size(), directive.c_str(), value);
    if (n < 0) return;
    const auto count = static_cast<std::size_t>(n);
    if (count < buffer.size()) {
        out.append(buffer.data(), count);
        return;
    }
    const std::size_t old = out.size();
    // The extra byte holds the terminating NUL snprintf writes; the second resize drops it, so a
    // 300-character result costs two snprintf calls and no temporary.
    out.resize(old + count + 1);
    std::snprintf(out.data() + old, count + 1, directive.c_str(), value);
    out.resize(old + count);
}

// Widths and precisions are capped so a stray argument cannot ask for gigabytes.
constexpr int kMaxFieldWidth = 65535;

}  // namespace

// ---- UTF-16 ----------------------------------------------------------------------

std::size_t utf16Length(std::string_view text) {
    const char* s = text.data();
    const std::int32_t length = icuLength(text);
    std::size_t units = 0;
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        // Characters beyond U+FFFF take a surrogate pair, so "a😀" counts 3 units; an ill-formed
        // sequence counts as one unit, matching the U+FFFD toUtf16 puts in its place.
        units += c > 0xFFFF ? 2 : 1;
    }
    return units;
}

std::optional<std::string> utf16Substring(std::string_view text, std::size_t location, std::size_t length) {
    const icu::UnicodeString units = toUtf16(text);
    if (!rangeInside(location, length, static_cast<std::size_t>(units.length()))) return std::nullopt;
    return toUtf8(units.tempSubString(static_cast<std::int32_t>(location), static_cast<std::int32_t>(length)));
}

std::optional<std::string> utf16SubstringFrom(std::string_view text, std::size_t index) {
    const icu::UnicodeString units = toUtf16(text);
    // An index equal to the length is allowed and gives an empty string; only indexes past the end
    // give none.
    if (index > static_cast<std::size_t>(units.length())) return std::nullopt;
    return toUtf8(units.tempSubString(static_cast<std::int32_t>(index)));
}

std::optional<std::string> utf16SubstringTo(std::string_view text, std::size_t index) {
    const icu::UnicodeString units = toUtf16(text);
    if (index > static_cast<std::size_t>(units.length())) return std::nullopt;
    return toUtf8(units.tempSubString(0, static_cast<std::int32_t>(index)));
}

std::optional<char16_t> utf16CharacterAt(std::string_view text, std::size_t index) {
    const icu::UnicodeString units = toUtf16(text);
    if (index >= static_cast<std::size_t>(units.length())) return std::nullopt;
    return static_cast<char16_t>(units.charAt(static_cast<std::int32_t>(index)));
}

TextRange utf16RangeOf(std::string_view text, std::string_view needle) {
    // An empty needle and a needle not found both give the default range; otherwise the first
    // occurrence, with its length also in UTF-16 units.
    if (needle.empty()) return {};
    const icu::UnicodeString units = toUtf16(text);
    const icu::UnicodeString wanted = toUtf16(needle);
    const std::int32_t at = units.indexOf(wanted);
    if (at < 0) return {};
    return {static_cast<std::size_t>(at), static_cast<std::size_t>(wanted.length())};
}

std::optional<std::string> utf16ReplaceRange(std::string_view text, TextRange range, std::string_view replacement) {
    icu::UnicodeString units = toUtf16(text);
    if (!rangeInside(range.location, range.length, static_cast<std::size_t>(units.length()))) return std::nullopt;
    // An empty replacement deletes the range; the result is converted back from the whole modified
    // text.
    units.replace(static_cast<std::int32_t>(range.location), static_cast<std::int32_t>(range.length),
                  toUtf16(replacement));
    return toUtf8(units);
}

// ---- Trimming --------------------------------------------------------------------

std::string trimWhitespace(std::string_view text) {
    return std::string(trim(text, isWhitespace));
}

std::string trimWhitespaceAndNewlines(std::string_view text) {
    return std::string(trimmedOfWhitespaceAndNewlines(text));
}

std::string_view trimmedOfWhitespaceAndNewlines(std::string_view text) {
    return trim(text, isWhitespaceOrNewline);
}

// ---- Numbers ---------------------------------------------------------------------

std::int32_t intValue(std::string_view text) {
    // Clamped from the 64-bit reading, so "3000000000" gives INT32_MAX rather than wrapping.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(readInteger(text), INT32_MIN, INT32_MAX));
}

std::int64_t integerValue(std::string_view text) {
    return readInteger(text);
}

double doubleValue(std::string_view text) {
    const std::string number = decimalPrefix(text);
    // Only the decimal prefix reaches strtod_l, so "1.5kg" gives 1.5 and text without digits gives
    // 0.0, as does a process where the C locale could not be made.
    if (number.empty() || !cLocale()) return 0.0;
    return strtod_l(number.c_str(), nullptr, cLocale());
}

float floatValue(std::string_view text) {
    const std::string number = decimalPrefix(text);
    if (number.empty() || !cLocale()) return 0.0f;
    return strtof_l(number.c_str(), nullptr, cLocale());
}

bool boolValue(std::string_view text) {
    std::size_t i = skipLeadingSpace(text);
    // Sign and leading zeros are skipped, and the next character decides: "  -007" and "YES" are
    // true, "0", "0.5" and "no" are false.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// ---- Describing and formatting -----------------------------------------------------

std::string describe(const FormatArg& value) {
    return std::visit(Overloaded{
                          [](const FormatArg::Missing&) -> std::string { return "(null)"; },
                          [](const std::optional<std::string>& v) -> std::string { return v ? *v : "(null)"; },
                          [](const Json& v) { return describeJson(v); },
                          [](std::int64_t v) { return std::to_string(v); },
                          [](std::uint64_t v) { return std::to_string(v); },
                          [](double v) { return describeReal(v); },
                          [](const char* v) -> std::string { return v ? v : "(null)"; },
                      },
                      value.value());
}

std::string formatArgs(std::string_view fmt, std::span<const FormatArg> args) {
    // Once the arguments run out, each further directive reads this empty argument: "(null)" for
    // %@ and %s, 0 for numbers.
    static const FormatArg missing;
    std::size_t nextArg = 0;
    const auto takeArg = [&]() -> const FormatArg& { return nextArg < args.size() ? args[nextArg++] : missing; };

    // Keeps '.' as the decimal point in %f and friends and turns off the grouping the ' flag would
    // add in other locales.
    const CLocaleScope localeScope;
    std::string out;
    out.reserve(fmt.size());
    std::size_t i = 0;
    while (i < fmt.size()) {
        const std::size_t percent = fmt.find('%', i);
        if (percent == std::string_view::npos) {
            out.append(fmt.substr(i));
            break;
        }
        out.append(fmt.substr(i, percent - i));
        std::size_t p = percent + 1;

        std::string flags;
        while (p < fmt.size() && std::string_view("-+ #0'").find(fmt[p]) != std::string_view::npos) flags += fmt[p++];

        const auto readCount = [&](bool& present) {
            present = false;
            if (p < fmt.size() && fmt[p] == '*') {
                ++p;
                present = true;
                const auto bits = integerBits(takeArg());
                // A '*' argument keeps only its low 32 bits, read as signed, the way printf reads
                // an int: -5 gives width 5 left-justified.
                return static_cast<std::int64_t>(static_cast<std::int32_t>(bits));
            }
            std::int64_t n = 0;
            while (p < fmt.size() && isDigit(fmt[p])) {
                present = true;
                // Clamping at every digit keeps a long digit run from overflowing: "%99999999d"
                // uses width 65535.
                n = std::min<std::int64_t>(n * 10 + (fmt[p++] - '0'), kMaxFieldWidth);
            }
            return n;
        };

        bool hasWidth = false;
        std::int64_t width = readCount(hasWidth);
        if (width < 0) {  // a negative '*' width means left-justified
            flags += '-';
            width = -width;
        }
        width = std::min<std::int64_t>(width, kMaxFieldWidth);

        bool hasPrecision = false;
        std::int64_t precision = 0;
        if (p < fmt.size() && fmt[p] == '.') {
            ++p;
            bool digits = false;
            precision = readCount(digits);
            // A negative '*' precision behaves as if none were given, so "%.*f" with -1 prints the
            // default six decimals.
            hasPrecision = precision >= 0;  // a negative '*' precision counts as none
            precision = std::min<std::int64_t>(std::max<std::int64_t>(precision, 0), kMaxFieldWidth);
        }

        // Length modifier: how many bits an integer conversion keeps.
        int bits = 32;
        while (p < fmt.size()) {
            const char m = fmt[p];
            if (m == 'h') {
                // One 'h' means 16 bits and "hh" 8; 'L' is skipped because reals are always passed
                // as double.
                bits = bits == 16 ? 8 : 16;
            } else if (m == 'l' || m == 'q' || m == 'j' || m == 'z' || m == 't') {
                bits = 64;
            } else if (m != 'L') {
                break;
            }
            ++p;
        }

        // Flags, width or modifiers with no conversion letter, as in a trailing "%5", are copied
        // to the output unchanged.
        if (p >= fmt.size()) {  // a dangling directive is kept as written
            out.append(fmt.substr(percent));
            break;
        }
        const char conversion = fmt[p++];

        // The directive is rebuilt from the parsed parts, so '*' widths appear as plain numbers
        // and the length modifier is chosen by the conversion below.
        std::string directive = "%" + flags;
        if (hasWidth) directive += std::to_string(width);
        if (hasPrecision) directive += "." + std::to_string(precision);

        switch (conversion) {
        case '%':
            out += '%';
            break;
        case '@':
            out += describe(takeArg());
            break;
        case 'd':
        case 'i': {
            const std::uint64_t v = integerBits(takeArg());
            std::int64_t n = static_cast<std::int64_t>(v);
            // Cutting to the directive's width and sign-extending makes 0xFFFFFFFF print as -1
            // with %d and as 4294967295 with %ld.
            if (bits == 32) n = static_cast<std::int32_t>(v);
            if (bits == 16) n = static_cast<std::int16_t>(v);
            if (bits == 8) n = static_cast<std::int8_t>(v);
            appendPrintf(out, directive + "lld", static_cast<long long>(n));
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            std::uint64_t v = integerBits(takeArg());
            // The unsigned conversions cut without sign extension: -1 with %u prints 4294967295,
            // with %hhx prints ff.
            if (bits == 32) v = static_cast<std::uint32_t>(v);
            if (bits == 16) v = static_cast<std::uint16_t>(v);
            if (bits == 8) v = static_cast<std::uint8_t>(v);
            appendPrintf(out, directive + "ll" + conversion, static_cast<unsigned long long>(v));
            break;
        }
        case 'c':
            // Only the low byte of the argument is printed.
            appendPrintf(out, directive + "c", static_cast<int>(static_cast<unsigned char>(integerBits(takeArg()))));
            break;
        case 's': {
            const std::string text = describe(takeArg());
            // Any value is described first, so %s accepts numbers and JSON too; a precision then
            // limits the result in bytes, not characters.
            appendPrintf(out, directive + "s", text.c_str());
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            appendPrintf(out, directive + conversion, realValue(takeArg()));
            break;
        // An unknown conversion takes no argument, so the directives after it read the arguments
        // it would otherwise have used.
        default:  // unknown (including %n and %p): kept as written, no argument taken
            out.append(fmt.substr(percent, p - percent));
            break;
        }
        i = p;
    }
    return out;
}

// ---- Percent escaping --------------------------------------------------------------

std::string percentEscape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Only the RFC 3986 unreserved characters pass unchanged; every other byte becomes %XX, so
        // a space gives "%20" and "é" gives "%C3%A9".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '-' || c == '.' || c == '_' ||
            c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::optional<std::string> percentUnescape(std::string_view text) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A '%' needs two more characters: "%2" at the end and "%zz" both make the whole result
        // none.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hex(text[i + 1]), low = hex(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Decoded bytes must form valid UTF-8, so "%FF" alone is rejected even though it is well
    // formed as an escape.
    if (!isValidUtf8(out)) return std::nullopt;
    return out;
}

bool isValidUtf8(std::string_view text) {
    const std::int32_t length = icuLength(text);
    // A text too long for ICU to index is reported as invalid rather than checked in part.
    if (static_cast<std::size_t>(length) != text.size()) return false;
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(text.data(), i, length, c);
        if (c < 0) return false;
    }
    return true;
}

namespace {

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
    // The caller's at is always inside the text, so the subtraction cannot wrap; prefix must be
    // given in lower case.
    if (text.size() - at < prefix.size()) return false;
    for (std::size_t k = 0; k < prefix.size(); ++k) {
        char c = text[at + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[k]) return false;
    }
    return true;
}

bool isAddressByte(unsigned char c) {
    // Printable ASCII minus the characters that cannot appear in an address, so a link also stops
    // at spaces and at any non-ASCII byte.
    if (c <= 0x20 || c >= 0x7F) return false;
    switch (c) {
        case '<': case '>': case '"': case '{': case '}': case '|': case '\\': case '^': case '`': return false;
        default: return true;
    }
}

bool isWordByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '/' ||
           c == '@' || c == '-' || c == '_';
}

}  // namespace

std::vector<DetectedLink> detectLinks(std::string_view text) {
    std::vector<DetectedLink> links;
    std::size_t units = 0;  // UTF-16 units before byte i
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool wordStart = i == 0 || !isWordByte(static_cast<unsigned char>(text[i - 1]));
        std::size_t prefix = 0;
        bool www = false;
        if (wordStart) {
            if (startsWithNoCase(text, i, "https://")) prefix = 8;
            else if (startsWithNoCase(text, i, "http://")) prefix = 7;
            else if (startsWithNoCase(text, i, "www.")) prefix = 4, www = true;
        }
        if (prefix > 0) {
            std::size_t end = i + prefix;
            while (end < text.size() && isAddressByte(static_cast<unsigned char>(text[end]))) ++end;
            while (end > i + prefix && std::string_view(".,;:!?'\")]").find(text[end - 1]) != std::string_view::npos)
                --end;
            if (end > i + prefix) {
                const std::string_view found = text.substr(i, end - i);
                links.push_back(DetectedLink{TextRange{units, end - i},
                                             www ? "http://" + std::string(found) : std::string(found)});
                // Link bytes are all ASCII, so their byte count equals their UTF-16 unit count.
                units += end - i;
                i = end;
                continue;
            }
        }
        // Step over one UTF-8 sequence, counting its UTF-16 units.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // A sequence cut off by the end of the text is stepped over one byte at a time.
        if (i + len > text.size()) len = 1;
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return links;
}

}  // namespace fnd
