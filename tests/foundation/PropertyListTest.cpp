/*
 * Tests for PropertyList, which converts between Json and XML property-list text and reads and
 * writes such files. The writing tests pin the exact output layout: a fixed header, tab
 * indentation, nulls left out, and escaped markup. The round-trip tests feed writeText output back
 * through readText and require identical values, key order and number kinds. The reading tests
 * cover input from other writers, malformed documents that must yield nothing, and a nesting limit
 * shared by both directions. The file tests check owner-only permissions and that a failed write
 * leaves the existing file untouched.
 */
#include "platform/foundation/PropertyList.h"
#include "support/TestUtil.h"

#include "platform/foundation/AppPaths.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

using kvntest::modeOf;

namespace fs = std::filesystem;
using fnd::AppPaths;
using fnd::Json;
using fnd::PropertyList;

// The declaration, doctype and opening plist tag that start every written document; document()
// wraps a body between this header and the closing tag.
constexpr const char* kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

std::string document(const std::string& body) { return kHeader + body + "</plist>\n"; }


// ---- Writing --------------------------------------------------------------------------

TEST(PropertyListWrite, UsesThePhoneLayoutAndLeavesOutNulls) {
    // Nulls appear at the top level, inside an array and inside a nested dictionary, and all three
    // must vanish from the output.
    const Json value = Json::parse(R"({
        "token": "gw-token",
        "gone": null,
        "list": [1, -2.5, true, null, {}, []],
        "sub": {"flag": false, "none": null},
        "empty": ""
    })");
    // Expected layout: one tab per nesting level, keys in the order parsed, empty containers
    // self-closing, integers and reals chosen by the Json number kind, and null entries dropped
    // from arrays as well as dictionaries.
    EXPECT_EQ(PropertyList::writeText(value), document("<dict>\n"
                                                       "\t<key>token</key>\n"
                                                       "\t<string>gw-token</string>\n"
                                                       "\t<key>list</key>\n"
                                                       "\t<array>\n"
                                                       "\t\t<integer>1</integer>\n"
                                                       "\t\t<real>-2.5</real>\n"
                                                       "\t\t<true/>\n"
                                                       "\t\t<dict/>\n"
                                                       "\t\t<array/>\n"
                                                       "\t</array>\n"
                                                       "\t<key>sub</key>\n"
                                                       "\t<dict>\n"
                                                       "\t\t<key>flag</key>\n"
                                                       "\t\t<false/>\n"
                                                       "\t</dict>\n"
                                                       "\t<key>empty</key>\n"
                                                       "\t<string></string>\n"
                                                       "</dict>\n"));
    // A dictionary whose values are all null is written empty; a null alone is nothing.
    EXPECT_EQ(PropertyList::writeText(Json{{"a", nullptr}}), document("<dict/>\n"));
    // A scalar at the top level is written as a document holding just that value.
    EXPECT_EQ(PropertyList::writeText(Json("x")), document("<string>x</string>\n"));
    // A null top level leaves nothing to write, so writeText gives none rather than an empty
    // document.
    EXPECT_EQ(PropertyList::writeText(Json()), std::nullopt);
}

TEST(PropertyListWrite, EscapesMarkupAndKeepsChineseAsItIs) {
    // Both the key and the value contain &, < and >; the non-ASCII key and value must appear
    // unescaped.
    const Json value = {{"a<&>b", "x & y < z > w"}, {"名字", "小号令牌"}};
    const auto text = PropertyList::writeText(value);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("<key>a&lt;&amp;&gt;b</key>"), std::string::npos) << *text;
    EXPECT_NE(text->find("<string>x &amp; y &lt; z &gt; w</string>"), std::string::npos) << *text;
    // Also checks layout: the key is followed by a newline and one tab before its string.
    EXPECT_NE(text->find("<key>名字</key>\n\t<string>小号令牌</string>"), std::string::npos) << *text;
}

// ---- Round trip -----------------------------------------------------------------------

TEST(PropertyListRoundTrip, KeepsNestedValuesTypesAndKeyOrder) {
    Json value = Json::object();
    value["z-first"] = "keeps its place";
    // The texts cover: whitespace only, CR LF and tab, control characters, both quote kinds, an
    // emoji, a literal "&amp;" that must come back as those five characters, and a CDATA
    // terminator that the writer must not emit raw.
    value["texts"] = {"", "   ", "line\r\nnext\ttab", "ctrl\x01\x1f", "quotes \" '", "中文 😀", "&amp; stays literal",
                      "]]> <![CDATA[x]]>"};
    // The values cover both int64 extremes, uint64 max (which only an unsigned Json number holds),
    // reals down to a tiny negative, and the largest finite double.
    value["numbers"] = {0,
                        -1,
                        std::numeric_limits<std::int64_t>::min(),
                        std::numeric_limits<std::int64_t>::max(),
                        std::numeric_limits<std::uint64_t>::max(),
                        0.1,
                        1.0,
                        -1e-300,
                        1.7976931348623157e308};
    value["bools"] = {true, false};
    value["deep"] = {{"a", {{"b", {{"c", Json::array({Json::object(), Json::array({"x"})})}}}}}};
    value["a"] = "last";

    const auto text = PropertyList::writeText(value);
    ASSERT_TRUE(text);
    const auto back = PropertyList::readText(*text);
    ASSERT_TRUE(back) << *text;
    EXPECT_EQ(*back, value) << *text;
    // Json equality can treat 1 and 1.0 as equal, so comparing dumps also catches a changed number
    // kind or key order.
    EXPECT_EQ(back->dump(), value.dump());  // same order, and 1.0 stays a real
    // Index 4 is the uint64 maximum and index 6 is 1.0.
    EXPECT_TRUE((*back)["numbers"][4].is_number_unsigned());
    EXPECT_TRUE((*back)["numbers"][6].is_number_float());
}

TEST(PropertyListRoundTrip, NonFiniteRealsComeBack) {
    const double inf = std::numeric_limits<double>::infinity();
    const auto back = PropertyList::readText(*PropertyList::writeText(Json{inf, -inf, std::nan("")}));
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)[0], inf);
    EXPECT_EQ((*back)[1], -inf);
    // NaN never compares equal, so it is checked with isnan.
    EXPECT_TRUE(std::isnan((*back)[2].get<double>()));
}

TEST(PropertyListRoundTrip, BrokenUtf8BecomesReplacementCharacter) {
    // \xff is never valid UTF-8 and \xc3 is a lead byte with no continuation; each bad sequence
    // reads back as one U+FFFD.
    const auto text = PropertyList::writeText(Json{{"k\xff", "a\xc3"}});
    ASSERT_TRUE(text);
    EXPECT_EQ(PropertyList::readText(*text), (Json{{"k\uFFFD", "a\uFFFD"}}));
    // A multi-byte sequence cut off before the closing tag is also replaced by a single U+FFFD.
    EXPECT_EQ(PropertyList::readText(document("<string>b\xe4\xb8</string>")), Json("b\uFFFD"));
}

// ---- Reading --------------------------------------------------------------------------

TEST(PropertyListRead, AcceptsWhatOtherWritersProduce) {
    // The input adds what the writer never produces: a byte-order mark, a single-quoted
    // declaration, comments, no doctype, CDATA, character references, padded and signed integers,
    // an exponent real, date and data elements, a duplicate key, and whitespace inside true.
    const char* text = "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?>\n"
                       "<!-- made by hand -->\n"
                       "<plist version=\"1.0\"><dict>"
                       "<key>cdata</key><string><![CDATA[<b>&]]> and &#x4E2D;&#25991;</string>"
                       "<key>signed</key><integer> +42 </integer>"
                       "<key>real</key><real>1E3</real>"
                       "<key>whole</key><real>3</real>"
                       "<key>when</key><date>2016-01-02T03:04:05Z</date>"
                       "<key>blob</key><data>\n\tAAEC\n\tAw==\n</data>"
                       "<key>split</key><string>a<!-- note -->b</string>"
                       "<key>dup</key><integer>1</integer>"
                       "<key>dup</key><integer>2</integer>"
                       "<key>yes</key><true> </true>"
                       "</dict></plist>";
    const auto value = PropertyList::readText(text);
    ASSERT_TRUE(value);
    // date and data come back as their text, with whitespace stripped from the base64. A comment
    // inside a string joins its halves, and the later duplicate key wins.
    EXPECT_EQ(*value, Json::parse(R"({"cdata":"<b>& and 中文","signed":42,"real":1000.0,"whole":3.0,
        "when":"2016-01-02T03:04:05Z","blob":"AAECAw==","split":"ab","dup":2,"yes":true})"));
    // A real with no fraction stays a float rather than becoming an integer.
    EXPECT_TRUE((*value)["whole"].is_number_float());
}

TEST(PropertyListRead, TopLevelThatIsNotADictionaryIsStillItsValue) {
    EXPECT_EQ(PropertyList::readText(document("<array><string>token</string></array>")), Json::array({"token"}));
    EXPECT_EQ(PropertyList::readText(document("<string>gw</string>")), Json("gw"));
    EXPECT_EQ(PropertyList::readText(document("<integer>-7</integer>")), Json(-7));
}

TEST(PropertyListRead, MalformedDocumentsGiveNone) {
    std::string nested;
    for (int i = 0; i < 600; ++i) nested += "<array>";
    for (int i = 0; i < 600; ++i) nested += "</array>";
    // The cases cover: no plist root, wrong value count, unclosed or mismatched tags, unpaired
    // keys and values, stray text or markup, unknown or wrongly cased element names, bad integer
    // or real syntax, integers out of 64-bit range, content in true or false, invalid base64, and
    // excessive nesting.
    const std::string cases[] = {
        "",
        "   ",
        "not xml at all",
        R"({"token":"gw-token"})",
        "<plist>",
        "<plist><dict><key>token</key><string>x</string></plist>",  // unclosed dict
        "<plist></plist>",                                              // no value
        "<plist><dict/><dict/></plist>",                                // two values
        "<plist>text<dict/></plist>",
        "<dict><key>token</key><string>x</string></dict>",  // no <plist> root
        "<html><dict/></html>",
        "<plist><dict/></plist><plist><dict/></plist>",
        "<plist><dict><key>token</key></dict></plist>",           // key without value
        "<plist><dict><string>x</string></dict></plist>",         // value without key
        "<plist><dict><key><b>k</b></key><true/></dict></plist>",  // markup in a key
        "<plist><dict>junk<key>k</key><true/></dict></plist>",
        "<plist><array>junk</array></plist>",
        "<plist><null/></plist>",
        "<plist><String>x</String></plist>",
        "<plist><string>a<b/>c</string></plist>",
        "<plist><integer>12abc</integer></plist>",
        "<plist><integer></integer></plist>",
        "<plist><integer>1.5</integer></plist>",
        "<plist><integer>++1</integer></plist>",
        "<plist><integer>+-1</integer></plist>",
        "<plist><integer>-99999999999999999999</integer></plist>",
        "<plist><integer>999999999999999999999</integer></plist>",
        "<plist><real>abc</real></plist>",
        "<plist><real></real></plist>",
        "<plist><real>1.5.2</real></plist>",
        "<plist><real>+-1.5</real></plist>",
        "<plist><true>yes</true></plist>",
        "<plist><false><x/></false></plist>",
        "<plist><data>not*base64</data></plist>",
        "<plist><dict><key>a</key><string>x</string></dict>",
        "<plist><string>x</strin></plist>",
        "<plist>" + nested + "</plist>",
    };
    // Every case must give nullopt rather than a partial value.
    for (const auto& c : cases) EXPECT_EQ(PropertyList::readText(c), std::nullopt) << c;
}

TEST(PropertyListRead, NestingUpToTheLimitIsRead) {
    std::string nested;
    // 512 levels are read successfully.
    for (int i = 0; i < 512; ++i) nested += "<array>";
    for (int i = 0; i < 512; ++i) nested += "</array>";
    const auto value = PropertyList::readText(document(nested));
    ASSERT_TRUE(value);

    Json tooDeep = Json::array();
    // Starting from an empty array and wrapping it 600 times gives 601 levels, which writeText
    // refuses.
    for (int i = 0; i < 600; ++i) tooDeep = Json::array({std::move(tooDeep)});
    EXPECT_EQ(PropertyList::writeText(tooDeep), std::nullopt);
    // The writer's limit is at least the reader's, so any document read can be written back.
    EXPECT_TRUE(PropertyList::writeText(*value));  // what was read can be written back
}

// ---- Files ----------------------------------------------------------------------------

class PropertyListFileTest : public kvntest::TempHomeTest {};

TEST_F(PropertyListFileTest, WritesAPrivateFileAndReadsItBack) {
    const auto file = AppPaths::documents() / "sub" / "state.plist";
    // A file that does not exist reads as none.
    EXPECT_EQ(PropertyList::read(file), std::nullopt);  // missing

    // write creates the missing "sub" directory: the check below requires it to be owner-only
    // (0700) and the file owner read/write (0600).
    ASSERT_TRUE(PropertyList::write(file, Json{{"token", "one"}, {"count", 3}}));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);
    EXPECT_EQ(PropertyList::read(file), (Json{{"token", "one"}, {"count", 3}}));

    // A second write replaces the whole file rather than merging keys, and keeps mode 0600.
    ASSERT_TRUE(PropertyList::write(file, Json{{"token", "two"}}));  // replaced whole
    EXPECT_EQ(PropertyList::read(file), (Json{{"token", "two"}}));
    EXPECT_EQ(fs::directory_iterator(file.parent_path())->path(), file);  // no temporary left behind
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST_F(PropertyListFileTest, AFailedWriteKeepsTheOldFile) {
    const auto file = AppPaths::documents() / "state.plist";
    ASSERT_TRUE(PropertyList::write(file, Json{{"token", "kept"}}));
    const auto before = AppPaths::readFile(file);

    EXPECT_FALSE(PropertyList::write(file, Json()));  // nothing to write
    Json tooDeep = Json::array();
    for (int i = 0; i < 600; ++i) tooDeep = Json::array({std::move(tooDeep)});
    EXPECT_FALSE(PropertyList::write(file, tooDeep));
    EXPECT_FALSE(PropertyList::write(file / "child.plist", Json{{"a", 1}}));  // parent is a file
    EXPECT_EQ(AppPaths::readFile(file), before);

    // A broken file reads as none and is left as it is.
    ASSERT_TRUE(AppPaths::writeFileAtomically(file, "<plist><dict><key>token</key>"));
    EXPECT_EQ(PropertyList::read(file), std::nullopt);
    EXPECT_EQ(AppPaths::readFile(file), "<plist><dict><key>token</key>");
}

}  // namespace
