// Cuts and masks in UTF-16 units that never leave half a surrogate pair; code points.

#include <gtest/gtest.h>

#include "platform/foundation/TextCut.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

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

namespace {

// Where each character of `text` starts, and its end, found by walking the whole text.
std::vector<std::size_t> characterStartsOfWholeText(const std::string& text) {
    std::vector<std::size_t> out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText utext = UTEXT_INITIALIZER;
    utext_openUTF8(&utext, text.data(), static_cast<std::int64_t>(text.size()), &status);
    breaks->setText(&utext, status);
    for (std::int32_t at = breaks->first(); at != icu::BreakIterator::DONE; at = breaks->next())
        out.push_back(static_cast<std::size_t>(at));
    utext_close(&utext);
    return out;
}

// Where the last `count` characters start, no more than `maxBytes` before the end, by
// the characters of the whole text.
std::size_t trailingStartAmong(const std::vector<std::size_t>& starts, const std::string& text, std::size_t count,
                               std::size_t maxBytes) {
    if (text.size() <= count && text.size() <= maxBytes) return 0;
    if (count == 0) return text.size();
    std::size_t floor = text.size() > maxBytes ? text.size() - maxBytes : 0;
    for (int step = 0; step < 3 && floor < text.size() && (static_cast<unsigned char>(text[floor]) & 0xC0) == 0x80;
         ++step)
        ++floor;
    std::size_t first = text.size(), found = 0;
    for (auto it = starts.rbegin() + 1; it != starts.rend() && *it >= floor; ++it) {
        first = *it;
        if (++found == count) break;
    }
    return first < text.size() ? first : floor;
}

}  // namespace

// The end of a long text is read from a point shortly before the bound, yet its
// characters fall as in the whole text: rows of flags of either length, emoji joined
// into one, letters with marks, syllables, ill-formed bytes, and one character longer
// than the search.
TEST(CharacterCuts, TrailingCharactersFallAsInTheWholeText) {
    const std::string pieces[] = {
        "a", "张", "\xF0\x9F\x87\xA8",                                           // a flag's half
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",  // a family
        "\xE2\x80\x8D", "\xCC\x81", "\xF0\x9F\x8F\xBD",                          // joiner, mark, skin tone
        "\xD8\x80",                                                               // a sign set before a number
        "\xE1\x84\x80", "\xE1\x85\xA1", "\xEA\xB0\x80",                          // Hangul parts and a syllable
        "\xE0\xA4\x95\xE0\xA5\x8D", "\r", "\n", "\x80", "\xF0\x9F\x87", "\xC0\xAF", "\xED\xA0\x80",
    };
    const auto repeat = [](const std::string& piece, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i) out += piece;
        return out;
    };
    std::vector<std::string> texts = {
        repeat("\xF0\x9F\x87\xA8", 200), "a" + repeat("\xF0\x9F\x87\xA8", 201),
        "\xD8\x80" + repeat("\xF0\x9F\x87\xA8", 199) + "b", repeat("\xCC\x81", 300) + "x",
        "\xF0\x9F\x91\xA8" + repeat("\xCC\x81", 300) + "\xE2\x80\x8D\xF0\x9F\x91\xA9",
        repeat("\xE1\x84\x80", 100) + "\xEA\xB0\x80", repeat("\r\n", 200),
    };
    std::uint32_t seed = 87;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int t = 0; t < 100; ++t) {
        std::string text;
        const std::size_t length = next() % 400;
        // Runs of one piece, as long as several searches, among single pieces.
        while (text.size() < length) {
            const std::string& piece = pieces[next() % std::size(pieces)];
            text += next() % 8 == 0 ? repeat(piece, 1 + next() % 100) : piece;
        }
        texts.push_back(std::move(text));
    }
    // Byte bounds one by one near the end, so that the bound falls on each kind of point.
    for (const std::string& text : texts) {
        const std::vector<std::size_t> starts = characterStartsOfWholeText(text);
        for (std::size_t maxBytes = 0; maxBytes <= text.size() + 1; maxBytes += maxBytes < 400 ? 1 : 97)
            for (const std::size_t count : {1, 3, 100000}) {
                ASSERT_EQ(fnd::trailingCharactersStart(text, count, maxBytes),
                          trailingStartAmong(starts, text, count, maxBytes))
                    << "count " << count << " bytes " << maxBytes << " of " << text.size();
            }
    }
}
