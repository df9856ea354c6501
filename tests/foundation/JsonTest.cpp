/*
 * Checks the JSON reader and writer. parseJson keeps key order and the integer, unsigned and real
 * kinds, replaces broken escapes and bytes inside strings with kFFFD, refuses malformed or too
 * deeply nested text, and takes bare scalars only with allowFragments. readJson, which reports
 * events to a sink, is checked against parseJson on the same texts through JsonEventTree.
 * writeJson is checked for compact insertion-order output, for writing nothing for over-deep
 * values and for round-tripping through the reader; boolOf is checked for mapping values to an
 * optional bool.
 */
#include "platform/foundation/Json.h"
#include "platform/foundation/JsonNesting.h"
#include "support/JsonEventTree.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using fnd::Json;
using fnd::parseJson;
using fnd::writeJson;
using kvntest::JsonEventTree;

namespace {

// The byte sequence expected wherever a broken escape or an invalid byte was replaced.
const std::string kFFFD = "\xEF\xBF\xBD";

// The text of {"s": <literal>} after reading, or "<none>".
std::string readString(const std::string& literal) {
    // The literal is wrapped as a string in an object so that the default reader, which refuses
    // bare scalars, accepts it; the marker results tell a refused text apart from a non-string
    // value in a failure message.
    const auto value = parseJson("{\"s\":\"" + literal + "\"}");
    if (!value) return "<none>";
    if (!(*value)["s"].is_string()) return "<not a string>";
    return (*value)["s"].get<std::string>();
}

}  // namespace

// Keys come back in the order written, not sorted; 18446744073709551615 is the largest 64-bit
// unsigned value and keeps the unsigned kind, and 1.0 keeps the real kind.
TEST(JsonRead, KeepsKeyOrderAndValueKinds) {
    const auto value = parseJson(R"({"z":1,"a":-2,"m":1.0,"big":18446744073709551615,"t":true,"n":null,
                                     "s":"中文","arr":[1,"2",[]],"o":{}})");
    ASSERT_TRUE(value);
    std::string keys;
    for (const auto& [key, _] : value->items()) keys += key + ",";
    EXPECT_EQ(keys, "z,a,m,big,t,n,s,arr,o,");
    EXPECT_TRUE((*value)["z"].is_number_integer());
    EXPECT_EQ((*value)["a"].get<int>(), -2);
    EXPECT_TRUE((*value)["m"].is_number_float()) << "1.0 stays a real";
    EXPECT_TRUE((*value)["big"].is_number_unsigned());
    EXPECT_TRUE((*value)["t"].is_boolean());
    EXPECT_TRUE((*value)["n"].is_null());
    EXPECT_EQ((*value)["s"], "中文");
    EXPECT_EQ((*value)["arr"].size(), 3u);
}

// A bad or short hex escape becomes one kFFFD, and the text after it is kept. A surrogate escape
// without its partner becomes kFFFD. Each invalid, overlong or surrogate-encoding byte gets its
// own kFFFD, while a truncated sequence gets one. Valid escapes, including NUL, and valid UTF-8
// pass unchanged.
TEST(JsonRead, RepairsBrokenEscapesAndBytesInStrings) {
    const struct {
        const char* name;
        std::string literal;
        std::string expected;
    } cases[] = {
        {"plain escapes", R"(a\"b\\c\/d\n)", "a\"b\\c/d\n"},
        {"BMP escape", R"(\u4e2d)", "中"},
        {"surrogate pair", R"(\ud83d\ude00)", "😀"},
        {"upper-case hex pair", R"(\uD83D\uDE00x)", "😀x"},
        {"bad hex digit", R"(\u12G4)", kFFFD + "G4"},
        {"too few digits at end", R"(ab\u12)", "ab" + kFFFD},
        {"no digits", R"(\uxyz)", kFFFD + "xyz"},
        {"lone high surrogate", R"(\ud83dx)", kFFFD + "x"},
        {"high then non-surrogate escape", R"(\ud83d\u0041)", kFFFD + "A"},
        {"high then high then low", R"(\ud83d\ud83d\ude00)", kFFFD + "😀"},
        {"lone low surrogate", R"(\ude00)", kFFFD},
        {"reversed pair", R"(\ude00\ud83d)", kFFFD + kFFFD},
        {"high surrogate at end", R"(\ud83d)", kFFFD},
        {"invalid lead byte", "a\xFF" "b", "a" + kFFFD + "b"},
        {"stray continuation", "\x80\x80", kFFFD + kFFFD},
        {"truncated 3-byte sequence", "\xE4\xB8" "x", kFFFD + "x"},
        {"overlong encoding", "\xC0\xAF", kFFFD + kFFFD},
        {"encoded surrogate", "\xED\xA0\x80", kFFFD + kFFFD + kFFFD},
        {"valid 4-byte sequence", "\xF0\x9F\x98\x80", "😀"},
        {"NUL escape", R"(a\u0000b)", std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(readString(c.literal), c.expected) << c.name;
}

TEST(JsonRead, RepairOnlyTouchesStringLiterals) {
    // A \u-looking sequence after an escaped quote and backslash is still inside the string.
    const auto value = parseJson(R"(["\\", "\"\ud800", {"k\ud800":"v"}])");
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)[0], "\\");
    EXPECT_EQ((*value)[1], "\"" + kFFFD);
    EXPECT_TRUE((*value)[2].contains("k" + kFFFD));
}

// Each text is refused both with and without fragments, so the fragment option does not loosen the
// syntax; 1e400 is refused because it does not fit in a double.
TEST(JsonRead, RefusesMalformedText) {
    const char* cases[] = {
        "",
        "   ",
        "{",
        "{\"a\":}",
        "{\"a\":1,}",
        "[1,2",
        "{'a':1}",
        "{\"a\":1} x",
        "{\"a\":\"unterminated}",
        "{\"a\":\"bad escape \\q\"}",
        "{\"a\":\"raw\ncontrol\"}",
        "{\"a\":01}",
        "{\"a\":NaN}",
        "{\"a\":1e400}",
        "[1] /* comment */",
        "{\"a\":1}\xFF",
        "\xFF[]",
        "\"\\",
    };
    for (const char* text : cases) {
        EXPECT_FALSE(parseJson(text)) << text;
        EXPECT_FALSE(parseJson(text, {.allowFragments = true})) << text;
    }
}

namespace {

// The same value with the same kinds all through (1, 1u and 1.0 apart).
bool sameJsonKinds(const Json& a, const Json& b) {
    // Comparing type() tells integer, unsigned and real kinds apart, which == does not; sizes are
    // checked first so the parallel walk over b never runs past its end.
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_object()) {
        // Object members are compared in iteration order, so the key order must match too.
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
            if (x.key() != y.key() || !sameJsonKinds(*x, *y)) return false;
        return true;
    }
    if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameJsonKinds(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}

}  // namespace

// Reading events gives what reading the tree gives: the same values of the same kinds,
// and the same texts refused.
TEST(JsonRead, EventsMatchTheTree) {
    using namespace std::string_literals;
    // The accepted texts include a repeated key, a byte-order mark, NUL escapes, bytes that need
    // repair and edge-case numbers; the s suffix keeps embedded NUL bytes in the std::string, and
    // the texts after them must be refused by both readers.
    const std::string texts[] = {
        R"({"z":1,"a":-2,"m":1.0,"big":18446744073709551615,"huge":18446744073709551616,
            "low":-9223372036854775808,"lower":-9223372036854775809,"e":1E5,"f":-0.5e-3,"tiny":1e-400,"z0":-0,
            "t":true,"f2":false,"n":null,"s":"中文\u4e2d\ud83d\ude00\"\\\/\b\f\n\r\t","arr":[1,"2",[],{}],
            "o":{"k":{"k":[null]}},"a":"repeated"})",
        " \t\n\r[ 1 , 2 ]\r\n",
        "\xEF\xBB\xBF{\"after a byte-order mark\":1}",
        "{\"k\\u0000\":\"a\\u0000b\",\"\":\"\"}",
        "{\"a\":\"\\u12G4\xFF\\ud800\"}",
        "3", "\"x\"", "null", "-0.0", "[[[[]]]]",
        "[1]\0 a NUL byte ends the text"s,
        // refused
        "", "   ", "{", "{\"a\":}", "{\"a\":1,}", "[1,2", "{'a':1}", "{\"a\":1} x", "{\"a\":\"unterminated}",
        "{\"a\":\"bad escape \\q\"}", "{\"a\":\"raw\ncontrol\"}", "{\"a\":01}", "{\"a\":NaN}", "{\"a\":1e400}",
        "[-1e999]", "[1] /* comment */", "{\"a\":1}\xFF", "\xFF[]", "\"\\", "-", "1.", "1e", "1e+", "-01", ".5",
        "+1", "[1,]", "[,1]", "{\"a\" 1}", "{1:2}", "tru", "nul", "[1 2]", "\xEF\xBB{}", "{\"a\":1}}", "]",
        "{\"a\":1 \"b\":2}", "[\"tab\there\"]",
        "[\0]"s, "[\"\0\"]"s,
    };
    // The two readers must agree on acceptance, and when they accept, the tree built from the
    // events must match parseJson's value kind for kind.
    for (const auto& text : texts) {
        JsonEventTree events;
        const bool read = fnd::readJson(text, events);
        const auto tree = parseJson(text, {.allowFragments = true});
        ASSERT_EQ(read, tree.has_value()) << text;
        if (tree) {
            EXPECT_TRUE(sameJsonKinds(events.tree, *tree)) << text << "\n" << events.tree.dump() << "\n" << tree->dump();
        }
    }
}

// Bare scalars are refused by default and accepted with allowFragments, keeping their kind; repair
// applies to fragment strings too, and arrays and objects need no option.
TEST(JsonRead, FragmentsOnlyWhenAllowed) {
    const struct {
        const char* text;
        Json expected;
    } cases[] = {
        {"3", 3}, {"-2.5", -2.5}, {"\"x\\ud800\"", "x" + kFFFD}, {"null", nullptr}, {"true", true}, {" false ", false},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(parseJson(c.text)) << c.text;
        const auto value = parseJson(c.text, {.allowFragments = true});
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(*value, c.expected) << c.text;
        // == alone would let an integer equal a real of the same value, so the kinds are compared
        // separately.
        EXPECT_EQ(value->is_number_integer(), c.expected.is_number_integer()) << c.text;
        EXPECT_EQ(value->is_number_float(), c.expected.is_number_float()) << c.text;
        EXPECT_EQ(value->is_string(), c.expected.is_string()) << c.text;
    }
    EXPECT_TRUE(parseJson("[]"));
    EXPECT_TRUE(parseJson(" {} "));
}

TEST(JsonRead, RefusesNestingTooDeepToWriteBack) {
    // 100000 levels are refused, while 100 levels are read and written back unchanged because the
    // writer adds no spaces.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_FALSE(parseJson(deep));
    const std::string fine = std::string(100, '[') + std::string(100, ']');
    const auto value = parseJson(fine);
    ASSERT_TRUE(value);
    EXPECT_EQ(writeJson(*value), fine);
    // Brackets inside strings do not count.
    EXPECT_TRUE(parseJson("[\"" + std::string(100000, '[') + "\"]"));
}

TEST(JsonWrite, RefusesValuesTooDeepToReadBack) {
    // Made level by level: copying or writing such a value recursively would end the process.
    Json deep = Json::object();
    for (int level = 0; level < 60000; ++level) {
        Json outer = Json::object();
        // Moving instead of copying keeps each step from walking the whole tree built so far.
        outer["a"] = std::move(deep);
        deep = std::move(outer);
    }
    // The nesting check refuses such a value, and the writer returns an empty string for it.
    EXPECT_FALSE(fnd::jsonNestingFits(deep));
    EXPECT_EQ(writeJson(deep), "");

    Json edge = Json::array();
    // Starting from one empty array, each of the 511 passes wraps it in [1, ...], which gives 512
    // levels.
    for (int level = 1; level < 512; ++level) edge = Json::array({1, std::move(edge)});
    EXPECT_TRUE(fnd::jsonNestingFits(edge));  // 512 levels: as deep as the reader reads
    EXPECT_EQ(parseJson(writeJson(edge)), edge);
    // One more level, 513, fails the check, and nothing is written.
    edge = Json::array({std::move(edge)});
    EXPECT_FALSE(fnd::jsonNestingFits(edge));
    EXPECT_EQ(writeJson(edge), "");
    EXPECT_TRUE(fnd::jsonNestingFits(Json("x")));
}

// Members appear in insertion order with no spaces; 3 and 3.0 stay apart as integer and real, and
// the quote, backslash and newline are escaped.
TEST(JsonWrite, CompactInInsertionOrder) {
    Json body;
    body["phone"] = "13800138000";
    body["amount"] = 1.5;
    body["count"] = 3;
    body["real"] = 3.0;
    body["ok"] = true;
    body["none"] = nullptr;
    body["list"] = Json::array({1, "二"});
    body["quote"] = "a\"b\\c\n";
    EXPECT_EQ(writeJson(body),
              R"({"phone":"13800138000","amount":1.5,"count":3,"real":3.0,"ok":true,"none":null,)"
              R"("list":[1,"二"],"quote":"a\"b\\c\n"})");
}

TEST(JsonWrite, NeverThrowsOnBadTextOrNumbers) {
    // The invalid byte is written as kFFFD, and infinity, which JSON cannot hold, as null.
    Json value = Json::array({std::string("a\xFF" "b"), std::numeric_limits<double>::infinity()});
    EXPECT_EQ(writeJson(value), "[\"a" + kFFFD + "b\",null]");
}

TEST(JsonWrite, RoundTripsThroughReader) {
    // Keys keep their b, a, c order, non-ASCII text is written as raw UTF-8 and the control
    // character as an escape, so the output equals the input.
    const std::string text = R"({"b":[1,-2,0.25,"😀中"],"a":{"x":null,"y":false},"c":"\u0001"})";
    const auto value = parseJson(text);
    ASSERT_TRUE(value);
    EXPECT_EQ(writeJson(*value), text);
}

// Every prefix of a realistic reply is read, and so is every copy with one character replaced by a
// damage character; refused texts are fine, but any value that is read must dump without throwing
// and write text that the reader accepts.
TEST(JsonRead, DamagedRepliesNeverCrashAndAlwaysHoldValidText) {
    const std::string reply = R"({"code":"0","msg":"成功\ud83d\ude00","data":{"list":[1,-2.5e3,true,null,"\u4e2d"]}})";
    const char damage[] = {'"', '\\', 'u', 'd', '{', ']', '\xFF', '\xED', '\xF0', '\0'};
    const auto check = [](const std::string& text) {
        const auto value = parseJson(text, {.allowFragments = true});
        if (!value) return;
        // The strict writer throws on invalid UTF-8, so this proves every text was repaired.
        EXPECT_NO_THROW((void)value->dump()) << text;
        EXPECT_TRUE(parseJson(writeJson(*value), {.allowFragments = true})) << text;
    };
    // i runs to the full length so the whole reply is also a prefix; there is no character to
    // replace at that position, hence the break.
    for (std::size_t i = 0; i <= reply.size(); ++i) {
        check(reply.substr(0, i));
        for (const char d : damage) {
            if (i == reply.size()) break;
            std::string damaged = reply;
            damaged[i] = d;
            check(damaged);
        }
    }
}

// Booleans and numbers are true when non-zero; the strings YES and " 1" are true while NO and the
// empty string are false; null, arrays and objects give no value.
TEST(JsonBool, ReadsAsThePhonesBoolValue) {
    const struct { fnd::Json in; std::optional<bool> out; } cases[] = {
        {true, true}, {false, false}, {0, false}, {-3, true}, {18446744073709551615ULL, true},
        {0.0, false}, {0.5, true}, {"YES", true}, {" 1", true}, {"NO", false}, {"", false},
        {nullptr, std::nullopt}, {fnd::Json::array({1}), std::nullopt}, {fnd::Json::object(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(fnd::boolOf(c.in), c.out) << c.in.dump();
}
