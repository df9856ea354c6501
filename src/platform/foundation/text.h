#pragma once
// The phone's text rules over UTF-8 std::string.
//
// - Lengths, indexes and ranges count UTF-16 code units, as the phone does: "中" is
//   one unit, "😀" two. Invalid UTF-8 in an input reads as U+FFFD.
// - Where the phone raises on a range outside the text, these helpers return none;
//   they never clamp silently and never throw. A cut through a surrogate pair
//   leaves U+FFFD in its place (UTF-8 cannot hold half a pair).
// - Text-to-number reading takes the longest valid prefix and never throws.
// - describe() and format() write values as the phone's "%@" does: a missing value
//   is "(null)", a JSON null "<null>".

#include "platform/foundation/Json.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fnd {

// The location of a range that was not found.
inline constexpr std::size_t kNotFound = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());

// A range of UTF-16 units.
struct TextRange {
    std::size_t location = kNotFound;
    std::size_t length = 0;

    bool found() const { return location != kNotFound; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// ---- UTF-16 counting and cutting -------------------------------------------------

std::size_t utf16Length(std::string_view text);
// The units [location, location + length); none unless the range lies inside the text.
std::optional<std::string> utf16Substring(std::string_view text, std::size_t location, std::size_t length);
// The units from `index` to the end; none if index > length.
std::optional<std::string> utf16SubstringFrom(std::string_view text, std::size_t index);
// The first `index` units; none if index > length.
std::optional<std::string> utf16SubstringTo(std::string_view text, std::size_t index);
// The UTF-16 unit at `index` (half of a pair for emoji); none if index >= length.
std::optional<char16_t> utf16CharacterAt(std::string_view text, std::size_t index);
// First occurrence of `needle`, unit by unit; {kNotFound, 0} when absent or needle is empty.
TextRange utf16RangeOf(std::string_view text, std::string_view needle);
// `text` with the units in `range` replaced; none unless the range lies inside the text.
std::optional<std::string> utf16ReplaceRange(std::string_view text, TextRange range, std::string_view replacement);

// ---- Trimming --------------------------------------------------------------------

// Trims tab and Unicode space separators (Zs: space, U+00A0, U+3000, ...), no line breaks.
std::string trimWhitespace(std::string_view text);
// Also trims line breaks: U+000A-U+000D, U+0085, U+2028, U+2029.
std::string trimWhitespaceAndNewlines(std::string_view text);
// The same, as the part of `text` it keeps (no copy).
std::string_view trimmedOfWhitespaceAndNewlines(std::string_view text);

// ---- Reading a number from the start of a text -----------------------------------
// Leading white space and line breaks are skipped, then an optional sign and ASCII
// digits are read; anything after them is ignored. No digits gives 0.

std::int32_t intValue(std::string_view text);      // overflow gives INT32_MAX / INT32_MIN
std::int64_t integerValue(std::string_view text);  // overflow gives INT64_MAX / INT64_MIN
// Digits, '.', digits and an optional exponent ("1.5e3x" is 1500). "inf", "nan" and
// hex read as 0; a value beyond the type's range gives +/- infinity.
double doubleValue(std::string_view text);
float floatValue(std::string_view text);
// After an optional sign and any zeros: true when the next character is Y, y, T, t or 1-9.
bool boolValue(std::string_view text);

// ---- Describing values and formatting ----------------------------------------------

// One argument of format() or describe(). It only lives for the call: a `const char*`
// is kept as the pointer.
class FormatArg {
public:
    struct Missing {};
    using Value = std::variant<Missing, std::optional<std::string>, Json, std::int64_t, std::uint64_t, double,
                               const char*>;

    FormatArg() = default;  // a missing value
    FormatArg(std::nullopt_t) : value_(std::optional<std::string>{}) {}
    FormatArg(std::nullptr_t) : value_(static_cast<const char*>(nullptr)) {}
    FormatArg(const std::optional<std::string>& text) : value_(text) {}
    FormatArg(std::string text) : value_(std::optional<std::string>(std::move(text))) {}
    FormatArg(std::string_view text) : value_(std::optional<std::string>(std::string(text))) {}
    FormatArg(const char* text) : value_(text) {}
    FormatArg(const Json& value) : value_(value) {}
    template <std::integral T>
    FormatArg(T number) {
        if constexpr (std::is_signed_v<T>)
            value_ = static_cast<std::int64_t>(number);
        else
            value_ = static_cast<std::uint64_t>(number);
    }
    template <std::floating_point T>
    FormatArg(T number) : value_(static_cast<double>(number)) {}

    const Value& value() const { return value_; }

private:
    Value value_;
};

// The value as "%@" writes it: "(null)" for a missing value, a none text or a null
// pointer; "<null>" for JSON null; booleans "1" / "0"; integers as integers; reals
// in the shortest form that reads back the same ("0.1", "1.5", 3.0 as "3", 1e+20);
// texts as they are; arrays and objects as compact JSON.
std::string describe(const FormatArg& value);

// printf-style formatting with "%@" for describe(). Supports flags, width and
// precision (also '*'), the length modifiers hh h l ll q z j t L, and the
// conversions d i u o x X c s f F e E g G a A %@ %%. Integers are cut to the width
// the length modifier names, as printf does ("%d" is 32 bits). A conversion whose
// argument is missing prints "(null)" for %@ and %s, 0 for numbers. An unknown
// conversion is copied as it is and takes no argument. Call it as fnd::format: with
// std::string arguments, argument lookup would also find std::format.
std::string formatArgs(std::string_view fmt, std::span<const FormatArg> args);

template <typename... Args>
std::string format(std::string_view fmt, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return formatArgs(fmt, {});
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return formatArgs(fmt, list);
    }
}

// ---- Percent escaping --------------------------------------------------------------

// Escapes every byte except A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex).
std::string percentEscape(std::string_view text);
// Decodes %XX; none when a '%' is not followed by two hex digits or the result is
// not valid UTF-8.
std::optional<std::string> percentUnescape(std::string_view text);

// ---- Pinyin ------------------------------------------------------------------------

// Each Chinese character replaced by its first Mandarin reading without tones, lower
// case, "ü" written "v", no separator ("张三" is "zhangsan", "绿" is "lv"). Characters
// without a reading (Latin letters, digits, emoji) are kept as they are.
std::string pinyinOf(std::string_view text);

// ---- links in text -----------------------------------------------------------------

// A web address found in a text: where it stands (UTF-16 units) and the address it
// opens ("www." addresses get "http://" in front).
struct DetectedLink {
    TextRange range;
    std::string url;
    friend bool operator==(const DetectedLink&, const DetectedLink&) = default;
};

// The "http://", "https://" and "www." addresses of `text`, in order. An address
// starts where no letter, digit or dot stands before it and runs over the printable
// ASCII characters that may stand in an address; trailing punctuation (".,;:!?'\")]")
// is not part of it. A prefix with nothing after it is no address.
std::vector<DetectedLink> detectLinks(std::string_view text);

}  // namespace fnd
