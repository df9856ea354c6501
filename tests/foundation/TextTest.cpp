/*
 * Tests the fnd text helpers as tables of inputs and expected outputs for each function: UTF-16
 * lengths, substrings, lookups and range edits over UTF-8 strings; Unicode-aware trimming; prefix
 * parsing of integers, reals and booleans; describe() and the printf-style format() with %@;
 * percent escaping; UTF-8 validation; and link detection. UTF-16 positions are counted in code
 * units, so an emoji outside the basic plane takes two, and kNotFound marks a range that has no
 * location. Each loop prints the failing input, so the table row can be found.
 */
#include "platform/foundation/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

using namespace fnd;

namespace {

// U+FFFD in UTF-8. Substrings that cut a surrogate pair give it in place of the lone half.
const std::string kFFFD = "\xEF\xBF\xBD";

// Quotes a present value and writes "none" for nullopt, for use in failure messages.
std::string show(const std::optional<std::string>& text) {
    return text ? "\"" + *text + "\"" : "none";
}

}  // namespace

// ---- UTF-16 ----------------------------------------------------------------------

TEST(Utf16, LengthCountsUtf16Units) {
    // Ill-formed bytes count one unit each: a, \xFF, b is three units, and the two bytes of a
    // cut-off character count as one. A NUL byte counts as a character.
    const struct {
        std::string text;
        std::size_t units;
    } cases[] = {
        {"", 0},          {"abc", 3},        {"中国移动", 4},      {"😀", 2},
        {"a😀中", 4},     {"👍🏽", 4},         {"é", 1},             {"e\xCC\x81", 2},  // decomposed é
        {"a\xFF" "b", 3}, {"\xE4\xB8", 1},   {std::string("\0", 1), 1},
    };
    for (const auto& c : cases) EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
}

TEST(Utf16, SubstringWithinAndOutsideTheText) {
    const std::string text = "a中😀b";  // units: a 中 <hi> <lo> b
    // A location equal to the length with zero length gives an empty string; any range reaching
    // past unit 5, or whose end overflows, gives nullopt. Unit 2 alone is the high half of the
    // pair and comes back as U+FFFD; {3,2} is the low half followed by b.
    const struct {
        std::size_t location, length;
        std::optional<std::string> expected;
    } cases[] = {
        {0, 0, ""},
        {0, 5, text},
        {1, 1, "中"},
        {2, 2, "😀"},
        {4, 1, "b"},
        {5, 0, ""},
        {2, 1, kFFFD},  // half a pair
        {3, 2, kFFFD + "b"},
        {5, 1, std::nullopt},
        {6, 0, std::nullopt},
        {4, 2, std::nullopt},
        {1, SIZE_MAX, std::nullopt},  // location + length overflows
        {kNotFound, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf16Substring(text, c.location, c.length), c.expected) << c.location << "," << c.length;
}

TEST(Utf16, SubstringFromAndTo) {
    const std::string text = "138😀中";  // 6 units
    // At an index between whole characters, the two results put together rebuild the text. At 4,
    // inside the emoji, each side gets U+FFFD for its half, and 7 lies past the six units.
    const struct {
        std::size_t index;
        std::optional<std::string> from, to;
    } cases[] = {
        {0, text, ""},
        {3, "😀中", "138"},
        {5, "中", "138😀"},
        {6, "", text},
        {4, kFFFD + "中", "138" + kFFFD},
        {7, std::nullopt, std::nullopt},
        {SIZE_MAX, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16SubstringFrom(text, c.index), c.from) << c.index;
        EXPECT_EQ(utf16SubstringTo(text, c.index), c.to) << c.index;
    }
}

TEST(Utf16, CharacterAt) {
    const std::string text = "a中😀";
    EXPECT_EQ(utf16CharacterAt(text, 0), u'a');
    EXPECT_EQ(utf16CharacterAt(text, 1), u'中');
    // The raw code unit is returned, so the emoji gives its high and low surrogates at 2 and 3;
    // any index at or past the length is nullopt.
    EXPECT_EQ(utf16CharacterAt(text, 2), char16_t{0xD83D});
    EXPECT_EQ(utf16CharacterAt(text, 3), char16_t{0xDE00});
    EXPECT_EQ(utf16CharacterAt(text, 4), std::nullopt);
    EXPECT_EQ(utf16CharacterAt("", 0), std::nullopt);
}

TEST(Utf16, RangeOf) {
    // Ranges are in UTF-16 units: in the third row the needle starts after an emoji and a, at unit
    // 3, and spans three units. An empty needle is never found, and overlapping matches report the
    // first.
    const struct {
        std::string text, needle;
        TextRange expected;
    } cases[] = {
        {"hello", "ll", {2, 2}},
        {"中国移动", "移动", {2, 2}},
        {"😀a😀b", "😀b", {3, 3}},
        {"abc", "", {kNotFound, 0}},
        {"", "a", {kNotFound, 0}},
        {"abc", "abcd", {kNotFound, 0}},
        {"abc", "C", {kNotFound, 0}},  // case matters
        {"aaa", "aa", {0, 2}},
    };
    for (const auto& c : cases) EXPECT_EQ(utf16RangeOf(c.text, c.needle), c.expected) << c.text << " / " << c.needle;
    EXPECT_FALSE(utf16RangeOf("abc", "x").found());
    EXPECT_TRUE(utf16RangeOf("abc", "a").found());
}

TEST(Utf16, ReplaceRangeAsTextFieldEdits) {
    // Ranges are given the way a text field reports them. A range that starts or ends past the
    // text, or whose end overflows, gives nullopt instead of being clamped.
    const struct {
        std::string text;
        TextRange range;
        std::string replacement;
        std::optional<std::string> expected;
    } cases[] = {
        {"138", {3, 0}, "0", "1380"},        // typing at the end
        {"1380", {3, 1}, "", "138"},         // backspace
        {"", {0, 0}, "中", "中"},
        {"a😀b", {1, 2}, "", "ab"},          // deleting an emoji removes both units
        {"中文", {0, 1}, "英", "英文"},
        {"abc", {0, 3}, "😀", "😀"},
        {"abc", {3, 1}, "x", std::nullopt},
        {"abc", {4, 0}, "x", std::nullopt},
        {"abc", {1, SIZE_MAX}, "x", std::nullopt},
        {"abc", {kNotFound, 0}, "x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf16ReplaceRange(c.text, c.range, c.replacement), c.expected)
            << c.text << " @" << c.range.location << "+" << c.range.length;
}

// ---- Trimming --------------------------------------------------------------------

TEST(Trim, WhitespaceAndNewlineSets) {
    // trimWhitespace removes Unicode spaces such as U+00A0, U+3000, U+2003 and U+202F, but not \n,
    // \r, \v, \f, U+0085, U+2028 or U+2029; the second function removes those as well. ZWSP and
    // BOM are never trimmed, and invalid bytes stay.
    const struct {
        std::string text;
        std::string whitespace;            // trimWhitespace
        std::string whitespaceAndNewlines;  // trimWhitespaceAndNewlines
    } cases[] = {
        {"", "", ""},
        {"  a b  ", "a b", "a b"},
        {"\t中 文\t", "中 文", "中 文"},
        {"\xC2\xA0x\xE3\x80\x80", "x", "x"},            // U+00A0, U+3000
        {"\xE2\x80\x83x\xE2\x80\xAF", "x", "x"},        // U+2003 em space, U+202F narrow nbsp
        {"\nx\r\n", "\nx\r\n", "x"},
        {" \v\fx", "\v\fx", "x"},
        {"\xC2\x85x\xE2\x80\xA8\xE2\x80\xA9", "\xC2\x85x\xE2\x80\xA8\xE2\x80\xA9", "x"},  // U+0085, U+2028, U+2029
        {"\xE2\x80\x8Bx\xEF\xBB\xBF", "\xE2\x80\x8Bx\xEF\xBB\xBF", "\xE2\x80\x8Bx\xEF\xBB\xBF"},  // ZWSP, BOM: not white
        {" \n \n ", "\n \n", ""},
        {" \xFF ", "\xFF", "\xFF"},  // invalid bytes are kept
        {" 😀 ", "😀", "😀"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimWhitespace(c.text), c.whitespace) << c.text;
        EXPECT_EQ(trimWhitespaceAndNewlines(c.text), c.whitespaceAndNewlines) << c.text;
    }
}

// ---- Numbers ---------------------------------------------------------------------

TEST(TextNumber, IntegerPrefixes) {
    // Reads an optional sign and digits after leading white space, which includes U+3000, and
    // stops at the first non-digit; with no digits the result is 0. Values out of range clamp:
    // 2147483648 becomes INT32_MAX for intValue but stays exact for integerValue, which clamps at
    // INT64_MAX and INT64_MIN. Hex and full-width digits are not read.
    const struct {
        std::string text;
        std::int32_t asInt;
        std::int64_t asInteger;
    } cases[] = {
        {"", 0, 0},
        {"abc", 0, 0},
        {"3abc", 3, 3},
        {"  -12 ", -12, -12},
        {"\n\t+7", 7, 7},
        {"\xE3\x80\x80" "42", 42, 42},  // U+3000 before the digits
        {"1.9", 1, 1},
        {"- 3", 0, 0},
        {"--3", 0, 0},
        {"0x1A", 0, 0},
        {"007", 7, 7},
        {"１２", 0, 0},  // full-width digits are not digits
        {"2147483647", INT32_MAX, 2147483647},
        {"2147483648", INT32_MAX, 2147483648},
        {"-2147483649", INT32_MIN, -2147483649},
        {"13800138000", INT32_MAX, 13800138000},
        {"9223372036854775807", INT32_MAX, INT64_MAX},
        {"9223372036854775808", INT32_MAX, INT64_MAX},
        {"-9223372036854775808", INT32_MIN, INT64_MIN},
        {"-99999999999999999999999", INT32_MIN, INT64_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(intValue(c.text), c.asInt) << c.text;
        EXPECT_EQ(integerValue(c.text), c.asInteger) << c.text;
    }
}

TEST(TextNumber, RealPrefixes) {
    // Reads a leading decimal real with an optional fraction and exponent. An exponent with no
    // digits is dropped, so 1e reads 1, while inf, nan and hex read 0. Reading stops where the
    // number cannot continue, so 12.3.4 gives 12.3 and 1,5 gives 1.
    const struct {
        std::string text;
        double expected;
    } cases[] = {
        {"", 0},          {"abc", 0},       {"1.5e3x", 1500},    {"  -0.25", -0.25}, {"+3", 3},
        {".5", 0.5},      {"5.", 5},        {"1e", 1},           {"1e+", 1},         {"2E-2", 0.02},
        {"inf", 0},       {"nan", 0},       {"-infinity", 0},    {"0x10", 0},        {".", 0},
        {"-.e1", 0},      {"12.3.4", 12.3}, {"\n 99.9元", 99.9}, {"1,5", 1},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(doubleValue(c.text), c.expected) << c.text;
        EXPECT_FLOAT_EQ(floatValue(c.text), static_cast<float>(c.expected)) << c.text;
    }
    // Overflow gives HUGE_VAL, or HUGE_VALF for float, and underflow gives 0.
    EXPECT_EQ(doubleValue("1e400"), HUGE_VAL);
    EXPECT_EQ(floatValue("1e39"), HUGE_VALF);
    EXPECT_EQ(doubleValue("1e-400"), 0.0);
    // Single precision reads the text itself, not a rounded double.
    EXPECT_EQ(floatValue("0.1"), 0.1f);
}

TEST(TextNumber, BoolPrefixes) {
    // Texts that begin, after white space, with Y, y, T or t are true, as is a non-zero integer
    // prefix. So 00001 and -1 are true, while 0.5 and +-1 are false because their integer prefix
    // is 0.
    const struct {
        std::string text;
        bool expected;
    } cases[] = {
        {"YES", true},  {"yes", true},   {"true", true},  {"T", true},     {"1", true},     {"00001", true},
        {" +9", true},  {"-1", true},    {"\n y", true},  {"NO", false},   {"no", false},   {"false", false},
        {"0", false},   {"000", false},  {"", false},     {"  ", false},   {"abc", false},  {"-", false},
        {"0.5", false}, {"+-1", false},  {"０", false},    {"是", false},
    };
    for (const auto& c : cases) EXPECT_EQ(boolValue(c.text), c.expected) << c.text;
}

// ---- Describe and format -------------------------------------------------------------

TEST(Describe, ValuesAsPercentAt) {
    // Absent values print (null), and a JSON null prints <null>. Booleans print 1 and 0. Reals
    // print in plain notation from 0.0001 up to 1e16 and in exponent form beyond that range, with
    // enough digits to tell 0.1 + 0.2 apart from 0.3. JSON containers print compactly, with keys
    // in the order they were written.
    const struct {
        FormatArg value;
        const char* expected;
    } cases[] = {
        {FormatArg(), "(null)"},
        {std::optional<std::string>{}, "(null)"},
        {std::nullopt, "(null)"},
        {static_cast<const char*>(nullptr), "(null)"},
        {Json(nullptr), "<null>"},
        {Json(true), "1"},
        {Json(false), "0"},
        {Json(42), "42"},
        {Json(-7), "-7"},
        {Json(18446744073709551615ull), "18446744073709551615"},
        {Json(0.1), "0.1"},
        {Json(1.5), "1.5"},
        {Json(3.0), "3"},
        {Json(-0.25), "-0.25"},
        {Json(100.0), "100"},
        {Json(1e16), "10000000000000000"},
        {Json(1e17), "1e+17"},
        {Json(0.0001), "0.0001"},
        {Json(0.00001), "1e-05"},
        {Json(0.1 + 0.2), "0.30000000000000004"},
        {Json(12345678.9), "12345678.9"},
        {Json("中文"), "中文"},
        {Json::array({1, "a", nullptr}), R"([1,"a",null])"},
        {Json::parse(R"({"b":1,"a":2})"), R"({"b":1,"a":2})"},
        {std::string("text"), "text"},
        {"literal", "literal"},
        {3, "3"},
        {true, "1"},
        {2.5, "2.5"},
        {2.0f, "2"},
        {INT64_MIN, "-9223372036854775808"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(c.value), c.expected) << c.expected;
}

TEST(Describe, NonFiniteReals) {
    EXPECT_EQ(describe(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(describe(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(describe(std::nan("")), "nan");
}

TEST(Format, PercentAtAndPrintfConversions) {
    const Json reply = Json::parse(R"({"name":"张三","vip":null,"balance":12.5,"count":3})");
    const std::optional<std::string> none;
    // %@ prints any argument through describe(). Json arguments convert across kinds: an integer
    // feeds %f, a real is truncated for %d, and a string feeds a numeric conversion as 0. A
    // negative * width left-aligns the value, as in printf.
    const struct {
        std::string got;
        const char* expected;
    } cases[] = {
        {fnd::format("%@-%d", none, 3), "(null)-3"},
        {fnd::format("%@|%@|%@|%@", reply["name"], reply["vip"], reply["balance"], reply["count"]), "张三|<null>|12.5|3"},
        {fnd::format("%d %i %ld %lld %u", -1, 2, 3L, 4LL, 5u), "-1 2 3 4 5"},
        {fnd::format("%f %.2f %.0f", 1.5, 3.14159, 2.5), "1.500000 3.14 2"},
        {fnd::format("%s and %s", "a", std::string("中")), "a and 中"},
        {fnd::format("%x %X %#x %o", 255, 255, 255, 8), "ff FF 0xff 10"},
        {fnd::format("%02d:%02d", 5, 30), "05:30"},
        {fnd::format("%5s|%-5s|", "ab", "cd"), "   ab|cd   |"},
        {fnd::format("%+d % d", 5, 5), "+5  5"},
        {fnd::format("%*d|%-*d|%.*f", 4, 7, 3, 8, 1, 2.25), "   7|8  |2.2"},
        {fnd::format("%*d", -3, 1), "1  "},
        {fnd::format("100%%"), "100%"},
        {fnd::format("%c%c", 'o', 'k'), "ok"},
        {fnd::format("%.3s", "abcdef"), "abc"},
        {fnd::format("%e %g %G", 1500.0, 0.0001, 1e20), "1.500000e+03 0.0001 1E+20"},
        {fnd::format("%.2f", Json(7)), "7.00"},   // integers feed real conversions
        {fnd::format("%d", Json(9.9)), "9"},      // reals feed integer conversions
        {fnd::format("%d", Json("5")), "0"},      // texts are not numbers
        {fnd::format("%s", Json(nullptr)), "<null>"},
        {fnd::format("%s", nullptr), "(null)"},
        {fnd::format("no conversions"), "no conversions"},
        {fnd::format(""), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Format, IntegersKeepTheWidthTheyAreFormattedWith) {
    const std::int64_t phone = 13800138000;
    const struct {
        std::string got;
        // Length modifiers set how many bits of an integer are printed: %d keeps the low 32 bits,
        // so 13800138000 minus 3 × 4294967296 gives 915236112. %hd keeps 16 bits (70000 − 65536 =
        // 4464), and %hhd keeps 8 bits (300 − 256 = 44).
        const char* expected;
    } cases[] = {
        {fnd::format("%lld", phone), "13800138000"},
        {fnd::format("%ld", phone), "13800138000"},
        {fnd::format("%zu", static_cast<std::size_t>(7)), "7"},
        {fnd::format("%d", phone), "915236112"},  // cut to 32 bits as printf does
        {fnd::format("%d", 3000000000LL), "-1294967296"},
        {fnd::format("%u", -1), "4294967295"},
        {fnd::format("%llu", -1), "18446744073709551615"},
        {fnd::format("%hd", 70000), "4464"},
        {fnd::format("%hhd", 300), "44"},
        {fnd::format("%d", UINT64_MAX), "-1"},
        {fnd::format("%lld", 1e300), "9223372036854775807"},  // reals saturate instead of overflowing
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Format, MissingArgumentsAndOddSpecsDoNotCrash) {
    const struct {
        std::string got;
        // A conversion with no argument prints a fallback for its kind: (null), 0, 0.000000, or
        // NUL for %c. %n, %p, %k, positional specs and unfinished specs are copied through as
        // written. Spare arguments are ignored, and a huge width is capped at 65535 characters of
        // output.
        std::string expected;
    } cases[] = {
        {fnd::format("%@ %@", 1), "1 (null)"},
        {fnd::format("%d %s %f %x %c|", 1), std::string("1 (null) 0.000000 0 \0|", 22)},  // %c of nothing is NUL
        {fnd::format("%n%p%k", 1), "%n%p%k"},
        {fnd::format("%1$@", "a"), "%1$@"},
        {fnd::format("end %"), "end %"},
        {fnd::format("end %-0"), "end %-0"},
        {fnd::format("%ll"), "%ll"},
        {fnd::format("extra", 1, 2), "extra"},
        {fnd::format("%999999999999d", 1).size() == 65535 ? "capped" : "not capped", "capped"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// ---- Percent escaping --------------------------------------------------------------

TEST(PercentEscape, UnreservedSetOnly) {
    // Every byte outside A–Z, a–z, 0–9 and -._~ becomes %XX in upper-case hex, one byte at a time,
    // so each row also round-trips through percentUnescape.
    const struct {
        std::string text;
        const char* escaped;
    } cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b+c&d=e/f?g#h%", "a%20b%2Bc%26d%3De%2Ff%3Fg%23h%25"},
        {"中", "%E4%B8%AD"},
        {"😀", "%F0%9F%98%80"},
        {std::string("\0\x7F", 2), "%00%7F"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percentEscape(c.text), c.escaped) << c.text;
        EXPECT_EQ(percentUnescape(c.escaped), c.text) << c.escaped;
    }
    EXPECT_EQ(percentEscape("\xFF\x80"), "%FF%80");  // bytes, whether or not they are UTF-8
}

TEST(PercentEscape, UnescapeRefusesMalformedInput) {
    const struct {
        std::string text;
        // Either case of hex digit is accepted and + is left alone. A % without two hex digits, or
        // a result that is not valid UTF-8, gives nullopt rather than a partial string.
        std::optional<std::string> expected;
    } cases[] = {
        {"a+b", "a+b"},              // '+' is not a space here
        {"%e4%b8%ad", "中"},         // lower-case hex
        {"100%", std::nullopt},
        {"%4", std::nullopt},
        {"%G1", std::nullopt},
        {"%%", std::nullopt},
        {"%FF", std::nullopt},       // not UTF-8
        {"%E4%B8", std::nullopt},    // truncated UTF-8
        {"中%20文", "中 文"},
    };
    for (const auto& c : cases) EXPECT_EQ(percentUnescape(c.text), c.expected) << c.text << " -> " << show(c.expected);
}

TEST(TextValidUtf8, AcceptsOnlyWellFormedText) {
    const struct { std::string in; bool valid; } cases[] = {
        {"", true}, {"abc", true}, {"中文", true}, {"\xF0\x9F\x98\x80", true},
        {std::string("a\0b", 3), true},
        {"\xC0\xAF", false},          // overlong "/"
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xE4\xB8", false},          // cut short
        {"\x80", false},              // a lone continuation byte
    };
    for (const auto& c : cases) EXPECT_EQ(fnd::isValidUtf8(c.in), c.valid) << c.in;
}

namespace {

TEST(DetectLinks, FindsWebAddressesInUtf16Units) {
    const struct {
        std::string text;
        std::vector<fnd::DetectedLink> links;
    } cases[] = {
        {"看 http://a.cn/x?y=1 吧", {{{2, 17}, "http://a.cn/x?y=1"}}},
        {"HTTPS://B.com.", {{{0, 13}, "HTTPS://B.com"}}},
        {"😀www.korvena.cn,", {{{2, 14}, "http://www.korvena.cn"}}},
        {"(see https://x.y/a)", {{{5, 13}, "https://x.y/a"}}},
        {"a http:// b www. c", {}},
        {"ftp://x.cn mail@www.x.cn awww.x.cn", {}},
        {"http://a.b http://c.d", {{{0, 10}, "http://a.b"}, {{11, 10}, "http://c.d"}}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(fnd::detectLinks(c.text), c.links) << c.text;
}

}  // namespace
