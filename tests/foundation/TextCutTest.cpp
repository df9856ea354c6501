// Cuts and masks in UTF-16 units that never leave half a surrogate pair; code points.

#include <gtest/gtest.h>

#include "platform/foundation/TextCut.h"

TEST(Utf16, CutsNeverSplitAPair) {
    const struct { std::string in; std::size_t length; std::string out; } cases[] = {
        {"abc", 2, "ab"}, {"abc", 9, "abc"}, {"中文字", 2, "中文"}, {"a😀b", 2, "a"}, {"a😀b", 3, "a😀"},
        {"😀", 1, ""}, {"", 3, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(fnd::utf16CutTo(c.in, c.length), c.out) << c.in << " " << c.length;
}

TEST(Utf16, MasksCoverTouchedPairsUnitByUnit) {
    const struct { std::string in; std::size_t location, length; std::optional<std::string> out; } cases[] = {
        {"13812345678", 2, 6, "13******678"},
        {"张三丰李四王五赵六钱", 2, 6, "张三******六钱"},
        {"1😀345678901", 2, 6, "1*******8901"},   // the pair's first half lies before the range
        {"1234567😀01", 2, 6, "12*******01"},     // the pair's second half lies after it
        {"ab", 0, 0, "ab"},
        {"ab", 1, 2, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fnd::utf16Mask(c.in, c.location, c.length), c.out) << c.in;
}

TEST(CodePoints, WholeCharactersAndOnePointPerIllFormedPart) {
    const struct { std::string in; std::vector<std::string> points; } cases[] = {
        {"", {}},
        {"ab", {"a", "b"}},
        {"张三", {"张", "三"}},
        {"😀明", {"😀", "明"}},
        {"a\xE4\xB8", {"a", "\xE4\xB8"}},  // a cut-off character
        {"\x80\x80", {"\x80", "\x80"}},   // stray continuation bytes
        {std::string("a\0b", 3), {"a", std::string(1, '\0'), "b"}},
    };
    for (const auto& c : cases) {
        const auto points = fnd::codePoints(c.in);
        EXPECT_EQ(std::vector<std::string>(points.begin(), points.end()), c.points) << c.in;
    }
}

// The start or end of a text as a person counts its characters: a letter with its
// combining marks, an emoji sequence and a flag stay whole; a byte bound that falls
// inside a character gives the whole characters before it, and a single character
// longer than the bound is cut at a code point inside it.
TEST(CharacterCuts, WholeCharactersWithinBothBounds) {
    const std::string acute = "e\xCC\x81";                  // e + U+0301
    const std::string flag = "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3";  // two regional indicators
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    std::string marks;
    for (int i = 0; i < 5000; ++i) marks += "\xCC\x81";
    auto repeat = [](const std::string& piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += piece;
        return out;
    };
    const struct { std::string text; std::size_t count, maxBytes, leadingEnd, trailingStart; } cases[] = {
        {"", 3, 100, 0, 0},
        {"abc", 5, 100, 3, 0},
        {"abcdef", 2, 100, 2, 4},
        {repeat(acute, 4), 2, 100, 6, 6},
        {repeat(flag, 3), 2, 100, 16, 8},
        {family + "x" + family, 1, 100, family.size(), family.size() + 1},
        {repeat("张", 10), 10, 10, 9, 0 + 30 - 9},     // the byte bound ends after three
        {repeat(acute, 10), 10, 10, 9, 30 - 9},      // ... and keeps marks with their letter
        {marks + "张", 4, 1000, 1000, 10000},          // one character of marks, cut inside
        {"\xFF\xFE" "abc", 2, 100, 2, 3},            // stray bytes count one each
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fnd::leadingCharactersEnd(c.text, c.count, c.maxBytes), c.leadingEnd) << c.text.substr(0, 40);
        EXPECT_EQ(fnd::trailingCharactersStart(c.text, c.count, c.maxBytes), c.trailingStart) << c.text.substr(0, 40);
    }
    // Marks after a letter, cut inside: a code point boundary.
    const std::string tail = "张" + marks;
    const std::size_t start = fnd::trailingCharactersStart(tail, 4, 1001);
    EXPECT_EQ(start, tail.size() - 1000);
}
