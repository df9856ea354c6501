// Contact names in phone-book order: keys, the "#" group last, sections and titles.

#include "subnumber/ChineseString.h"

#include "core/SXPersonInfoEntity.h"

#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <unicode/uclean.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <thread>

namespace {

using kvn::ChineseString;

std::vector<ChineseString::Item> nameItems(std::initializer_list<const char*> names) {
    std::vector<ChineseString::Item> items;
    for (const char* name : names) items.emplace_back(std::string(name));
    return items;
}

std::vector<std::string> sortedTexts(const std::vector<ChineseString::Item>& items) {
    std::vector<std::string> out;
    for (const auto& entry : ChineseString::SortArray(items)) out.push_back(std::get<std::string>(entry.object));
    return out;
}

TEST(ChineseStringTest, KeysOfOneName) {
    const struct {
        const char* name;
        const char* key;
        const char* cleaned;
    } cases[] = {
        {"张三", "Z", "张三"},
        {"李四", "L", "李四"},
        {"Adam", "Adam", "Adam"},
        {"bob", "Bob", "bob"},
        {"liMing", "Liming", "liMing"},
        {"Li Ming", "Liming", "LiMing"},
        {"(Tom)", "Tom", "Tom"},
        {"  王五 \n", "W", "王五"},
        {"长江", "C", "长江"},
        {"长孙无忌", "C", "长孙无忌"},
        {"123", "#", "123"},
        {"😀笑", "#", "😀笑"},
        {"Émile", "E", "Émile"},
        {"——李——", "L", "李"},
        {"", "#", ""},
        {"   ", "#", ""},
        {"()【】", "#", ""},
        {"Ωmega", "#", "Ωmega"},
    };
    for (const auto& c : cases) {
        std::string cleaned;
        EXPECT_EQ(ChineseString::sortKey(c.name, &cleaned), c.key) << c.name;
        EXPECT_EQ(cleaned, c.cleaned) << c.name;
    }
    EXPECT_EQ(ChineseString::transform("李四"), "LI SI");
    EXPECT_EQ(ChineseString::RemoveSpecialCharacter("a,b.c？d、e f~g￥h#i&j"), "abcdefghij");
    // Whole characters only: a Han character, a cut-off special character and a stray
    // byte that a special character starts with all stay.
    EXPECT_EQ(ChineseString::RemoveSpecialCharacter("（王）\xEF\xBC\xEF£€—§"), "王\xEF\xBC\xEF£");
}

// A code point in UTF-8.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    }
    if (c >= 0x800) out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    if (c >= 0x80) out += static_cast<char>(0x80 | (c & 0x3F));
    return out;
}

// The key letter as the whole name's transliteration gives it.
std::string keyOfWholeText(const std::string& cleaned) {
    const std::string latin = ChineseString::transform(cleaned);
    return !latin.empty() && latin.front() >= 'A' && latin.front() <= 'Z' ? std::string(1, latin.front()) : "#";
}

// A name's key comes from its first character alone, except where the transliteration
// reads that character from the word it starts, or drops it.
TEST(ChineseStringTest, KeysFollowTheWholeNamesTransliteration) {
    const struct {
        const char* name;
        const char* key;
    } cases[] = {
        {"藏文", "Z"}, {"藏", "C"}, {"藏宝", "C"},    // zàng only before 文
        {"重庆", "C"}, {"重", "Z"}, {"重阳", "Z"},    // chóng only before 庆
        {"秘鲁", "B"}, {"秘", "M"}, {"秘书", "M"},    // bì only before 鲁
        {"沈阳", "S"}, {"沈", "S"}, {"\xEF\xA5\xB2阳", "S"},
        {"㊙鲁", "B"}, {"㊙", "M"}, {"藏⽂", "Z"},  // compatibility forms count as the characters
        {"\xCC\x81李", "L"}, {"\xCC\x81\xCC\x81", "#"},  // a leading mark goes; the next character decides
        {"阿", "A"}, {"嗯", "N"}, {"呣", "M"}, {"𠀀", "H"}, {"〇", "L"},
        {"１２", "#"}, {"ⓐ", "#"}, {"Ａ", "#"}, {"ü", "U"}, {"Ølaf", "#"}, {"\xff李", "#"},
        // Beyond the Han blocks: Latin, Greek, Cyrillic, kana, Hangul, full-width and
        // compatibility forms, radicals, enclosed ideographs and emoji.
        {"😀小王", "#"}, {"Émile", "E"}, {"Ñandú", "N"}, {"Đức", "#"}, {"Łukasz", "#"}, {"ß", "#"},
        {"K", "K"}, {"Å", "A"}, {"Ωmega", "#"}, {"Юлия", "#"}, {"さくら", "#"}, {"カタカナ", "#"},
        {"ｶﾀｶﾅ", "#"}, {"김민수", "#"}, {"Ａｌｉｃｅ", "#"}, {"豈", "Q"}, {"⽂字", "W"}, {"㊣", "Z"},
        {"㋀", "#"}, {"🈶", "Y"}, {"🀄", "#"},
        {"丽", "L"}, {"𝐀", "#"},  // a compatibility ideograph of plane 2; a styled letter of plane 1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChineseString::sortKey(c.name), c.key) << c.name;
        EXPECT_EQ(ChineseString::sortKey(c.name), keyOfWholeText(c.name)) << c.name;
    }
    // Across extension A and the common block (whose first letters come from the table
    // made at build time), each character before a few others.
    for (char32_t c = 0x3400; c <= 0x9FFF; c += c < 0x4E00 ? 11 : 13) {
        const std::string name = utf8(c);
        if (name == "长") continue;
        for (const char* rest : {"", "文", "庆"})
            EXPECT_EQ(ChineseString::sortKey(name + rest), keyOfWholeText(name + rest)) << name + rest;
    }
    // Across the rest of the table: the Basic Multilingual Plane (no surrogates) and the
    // planes from the first supplementary one on (historic scripts, styled letters, emoji,
    // the Han extensions, code points not assigned yet, private use), a character in every
    // few, before a name. A character the key drops (a blank, a special character) leaves
    // the name to decide.
    for (char32_t c = 0x80; c <= 0x10FFFF; c += c < 0x10000 ? 7 : c < 0x20000 ? 3 : 101) {
        if (c >= 0x3400 && c <= 0x9FFF) c = 0xA000;  // sampled above
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string name = utf8(c) + "李";
        std::string cleaned;
        const std::string key = ChineseString::sortKey(name, &cleaned);
        EXPECT_EQ(key, keyOfWholeText(cleaned)) << name;
    }
}

// Names that start in the first supplementary plane: styled letters, which the
// transliteration leaves as they are (so they file under "#", as full-width letters do),
// historic scripts, digits, enclosed letters and ideographs; a leading mark goes, as any.
TEST(ChineseStringTest, KeysOfNamesStartingInTheFirstSupplementaryPlane) {
    const struct {
        const char* name;
        const char* key;
    } cases[] = {
        {"𝐀lice", "#"}, {"𝑨nna", "#"}, {"𝔅ob", "#"}, {"𝕮harles", "#"}, {"𝒜my", "#"}, {"𝘢lex", "#"},
        {"𝚣oe", "#"},   {"𝟏23", "#"},  {"𐐀𐐨", "#"},  {"𑂚李", "#"},     {"🄰", "#"},   {"🅐", "#"},
        {"🈐", "S"},     {"\U000101FD李", "L"}, {"\U00010A01王", "W"},
    };
    for (const auto& c : cases) {
        std::string cleaned;
        EXPECT_EQ(ChineseString::sortKey(c.name, &cleaned), c.key) << c.name;
        EXPECT_EQ(c.key, keyOfWholeText(cleaned)) << c.name;
    }
}

// A list of such names makes no transliterator: the letters of their first characters come
// from the table made at build time (names that start with a mark are the whole text's to
// decide). Checked in a process of its own, where no other case made it, by what ICU
// allocates: making the transliterator takes megabytes.
std::atomic<std::size_t> chineseStringIcuBytes{0};
void* U_CALLCONV chineseStringIcuAlloc(const void*, std::size_t size) {
    chineseStringIcuBytes += size;
    return std::malloc(size);
}
void* U_CALLCONV chineseStringIcuRealloc(const void*, void* memory, std::size_t size) {
    chineseStringIcuBytes += size;
    return std::realloc(memory, size);
}
void U_CALLCONV chineseStringIcuFree(const void*, void* memory) { std::free(memory); }

TEST(ChineseStringTest, NamesStartingInTheFirstSupplementaryPlaneMakeNoTransliterator) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            UErrorCode status = U_ZERO_ERROR;
            u_setMemoryFunctions(nullptr, chineseStringIcuAlloc, chineseStringIcuRealloc, chineseStringIcuFree,
                                 &status);
            if (U_FAILURE(status)) std::_Exit(2);
            std::vector<ChineseString::Item> names;
            for (char32_t c = 0x10000; c <= 0x1FFFF; ++c)
                if ((U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) == 0) names.emplace_back(utf8(c) + "lice");
            const std::size_t before = chineseStringIcuBytes;
            if (ChineseString::LetterSortArray(names).empty()) std::_Exit(3);
            const std::size_t listed = chineseStringIcuBytes - before;
            ChineseString::transform("李");  // the transliterator, made now
            const std::size_t made = chineseStringIcuBytes - before - listed;
            std::_Exit(made < (1u << 20) ? 4 : listed > made / 16 ? 5 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The keys of names that start with marks, blanks or a word read together, next to
// ordinary ones, as they were when the whole name was transliterated: the key is now read
// from a bounded start of the name.
TEST(ChineseStringTest, KeysOfNamesThatStartOddlyStayTheSame) {
    const std::string mark = "\xCC\x81";         // U+0301, nonspacing
    const std::string spacing = "\xE0\xA4\xBE";  // U+093E, a spacing mark
    const std::string enclosing = "\xE2\x83\x9D";  // U+20DD, an enclosing mark
    std::string marks;
    for (int i = 0; i < 40; ++i) marks += i % 2 ? mark : "\xCC\xA3";   // U+0323 between: reordered
    const struct {
        std::string name;
        const char* key;
    } cases[] = {
        {"张伟", "Z"}, {"Zhang Wei", "Zhangwei"}, {"  李娜", "L"}, {"007", "#"}, {"😀", "#"}, {"", "#"},
        {mark + "张伟", "Z"}, {mark + "Zhang", "Z"}, {mark + "zhang", "Z"}, {mark + " 李", "L"},
        {mark + "7", "#"}, {mark + "😀", "#"}, {mark + "长江", "Z"}, {mark + "藏文", "Z"}, {mark + "重庆", "C"},
        {mark + "秘鲁", "B"}, {mark + mark + "秘书", "M"}, {marks + "王", "W"}, {marks, "#"},
        {marks + "Émile", "E"}, {spacing + "李", "#"}, {enclosing + "李", "#"}, {mark + spacing + "李", "#"},
        {"藏" + marks + "文", "C"}, {"藏" + mark + "文", "C"}, {"重" + std::string(30, ' ') + "庆", "C"},
        {"  " + mark + "  王", "W"}, {"——" + mark + "李", "L"}, {mark + "\xff李", "#"}, {mark + "丽", "L"},
        {mark + "𝐀", "#"}, {"李a1😀" + mark, "L"}, {"a" + mark + "李", "A\xCC\x81李"}, {"长" + mark, "C"},
    };
    for (const auto& c : cases) {
        std::string cleaned;
        EXPECT_EQ(ChineseString::sortKey(c.name, &cleaned), c.key) << c.name;
        // As the whole name's transliteration gives it, where no other rule decides.
        if (!cleaned.empty() && !std::isalpha(static_cast<unsigned char>(cleaned[0])) && !cleaned.starts_with("长")) {
            EXPECT_EQ(c.key, keyOfWholeText(cleaned)) << c.name;
        }
    }
}

// Names of a megabyte, of every kind, each get their key (the cost is a benchmark's), the
// same whether the cleaned text is asked for or not.
TEST(ChineseStringTest, KeysOfNamesOfAMegabyte) {
    const std::size_t megabyte = 1u << 20;
    const auto repeated = [&](const std::string& piece) {
        std::string out;
        while (out.size() + piece.size() <= megabyte) out += piece;
        return out;
    };
    const std::string mark = "\xCC\x81";
    std::string thousandMarks;
    for (int i = 0; i < 1000; ++i) thousandMarks += mark;
    const std::size_t window = 16 * 1024;
    std::string brackets;
    for (int i = 0; i < 1000; ++i) brackets += "【】";
    const struct {
        std::string name;
        const char* key;
    } cases[] = {
        // The key is read from the name's first 1,024 characters after blanks and removed
        // characters, within its first 16 KiB (cut before a character): marks within them are
        // passed over, a name whose start is all marks, blanks or removed characters files under "#".
        {thousandMarks + "李", "L"},
        {repeated(mark) + "李", "#"}, {repeated(mark), "#"}, {std::string(megabyte / 2, ' ') + repeated(mark) + "王", "#"},
        {"藏" + repeated(mark) + "文", "C"}, {repeated("张"), "Z"}, {repeated("7"), "#"}, {repeated("😀"), "#"},
        {std::string(8000, '\n') + brackets + "李", "L"}, {repeated("【】") + "李", "#"},
        {"李" + repeated("\xE3\x80\x80"), "L"}, {std::string(megabyte / 2, ' ') + repeated("-") + "李", "#"},
        {std::string(window - 3, ',') + "李" + repeated("x"), "L"}, {std::string(window - 2, ',') + "李" + repeated("x"), "#"},
    };
    for (const auto& c : cases) {
        std::string cleaned;
        EXPECT_EQ(ChineseString::sortKey(c.name), c.key) << c.name.substr(0, 40);
        EXPECT_EQ(ChineseString::sortKey(c.name, &cleaned), c.key) << c.name.substr(0, 40);
    }
    const std::string latin = repeated("ab");
    EXPECT_EQ(ChineseString::sortKey(latin), "A" + latin.substr(1, 1023));
}

// Keys worked out ahead on another thread while a list is built give the same sections.
TEST(ChineseStringTest, KeysPreparedOnAWorkerMeanwhile) {
    const auto items = nameItems({"欧阳锋", "Ｑ", "蔺相如", "Nina", "ǎ", "🀄", "重庆火锅"});
    std::thread worker([&items] { ChineseString::prepare(items); });
    const auto titles = ChineseString::IndexArray(items);
    worker.join();
    EXPECT_EQ(titles, (std::vector<std::string>{"A", "C", "L", "N", "O", "#"}));
    EXPECT_EQ(ChineseString::IndexArray(items), titles);
}

TEST(ChineseStringTest, SevenNamesSortIntoSectionsWithTheOtherGroupLast) {
    const auto items = nameItems({"张三", "李四", "王五", "Adam", "bob", "123", "长江"});
    EXPECT_EQ(sortedTexts(items), (std::vector<std::string>{"Adam", "bob", "长江", "李四", "王五", "张三", "123"}));
    EXPECT_EQ(ChineseString::IndexArray(items), (std::vector<std::string>{"A", "B", "C", "L", "W", "Z", "#"}));
    const auto sections = ChineseString::LetterSortArray(items);
    ASSERT_EQ(sections.size(), 7u);
    EXPECT_EQ(sections[6][0].string, "123");

    // Lee and 李四 share L, the Chinese name first; equal keys keep their input order.
    const auto shared = nameItems({"Lee", "李四", "刘一", "Lucy", "柳二"});
    EXPECT_EQ(sortedTexts(shared), (std::vector<std::string>{"李四", "刘一", "柳二", "Lee", "Lucy"}));
    EXPECT_EQ(ChineseString::IndexArray(shared), (std::vector<std::string>{"L"}));
    EXPECT_EQ(ChineseString::LetterSortArray(shared)[0].size(), 5u);

    // Without a "#" name the titles end with the last letter; no names, nothing.
    EXPECT_EQ(ChineseString::IndexArray(nameItems({"赵", "Amy"})), (std::vector<std::string>{"A", "Z"}));
    EXPECT_TRUE(ChineseString::SortArray({}).empty());
    EXPECT_TRUE(ChineseString::IndexArray({}).empty());
    EXPECT_TRUE(ChineseString::LetterSortArray({}).empty());

    // Contact records sort by their display name and come back as themselves.
    auto person = std::make_shared<kvn::SXPersonInfoEntity>();
    person->fullname = "王明";
    const auto mixed = ChineseString::SortArray({person, std::string("Amy"), std::shared_ptr<kvn::SXPersonInfoEntity>()});
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_EQ(std::get<std::string>(mixed[0].object), "Amy");
    EXPECT_EQ(std::get<std::shared_ptr<kvn::SXPersonInfoEntity>>(mixed[1].object), person);
    EXPECT_EQ(mixed[2].pinYin, "#");
}

TEST(ChineseStringTest, OddNamesEachGetAKeyAndASection) {
    std::vector<ChineseString::Item> items = nameItems({"", " ", "\t\n", "——", "9号", "🙂", "Zoë", "é"});
    items.emplace_back(std::string(2000, 'a'));
    std::string longChinese;
    for (int i = 0; i < 700; ++i) longChinese += "长";
    items.emplace_back(longChinese);
    items.emplace_back(std::string("\xff\xfe broken"));
    const auto sections = ChineseString::LetterSortArray(items);
    std::size_t total = 0;
    for (const auto& section : sections) total += section.size();
    EXPECT_EQ(total, items.size());
    const auto titles = ChineseString::IndexArray(items);
    EXPECT_EQ(titles.back(), "#");
    for (const auto& title : titles) EXPECT_FALSE(title.empty());
}

}  // namespace
