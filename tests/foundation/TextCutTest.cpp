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
