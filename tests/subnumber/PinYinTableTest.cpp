#include "SearchTestSupport.h"

#include "KvnBuildPaths.h"
#include "support/ChildProcess.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <latch>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <type_traits>

namespace kvn::test {
namespace {

namespace fs = std::filesystem;

int syllableIndex(const char* text) {
    for (int i = 0; i < PINYIN_SYLLABLE_COUNT; ++i)
        if (std::strcmp(PinYinSyllables[i], text) == 0) return i;
    return -1;
}

std::vector<int> readingsOf(char16_t unit, std::uint16_t* folded = nullptr) {
    std::uint16_t code = 0;
    std::uint16_t readings[PINYIN_MAX_READINGS] = {};
    int count = PinYinGetReadings(unit, &code, readings);
    if (folded) *folded = code;
    return std::vector<int>(readings, readings + count);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The ranks are a constant table: no thread fills them, none can see them half filled.
static_assert(std::is_const_v<std::remove_extent_t<decltype(PinYinSyllableRank)>>);

TEST(PinYinTables, SyllablesKeepTheirNumbersAndRankByBytes) {
    const struct { int index; const char* text; int rank; } rows[] = {
        {0, "a", 1}, {84, "fou", -1}, {91, "ji", -1}, {126, "qiao", -1}, {219, "yao", -1},
        {393, "", 0}, {392, "zuo", 405}, {405, "fo", -1}, {400, "jv", -1},
    };
    for (const auto& row : rows) {
        EXPECT_STREQ(PinYinSyllables[row.index], row.text) << row.index;
        if (row.rank >= 0) {
            EXPECT_EQ(PinYinSyllableRank[row.index], row.rank) << row.text;
        }
    }
    std::set<int> ranks(PinYinSyllableRank, PinYinSyllableRank + PINYIN_SYLLABLE_COUNT);
    EXPECT_EQ(ranks.size(), 406u);
    for (int i = 0; i < PINYIN_SYLLABLE_COUNT; ++i)
        for (int k = 0; k < PINYIN_SYLLABLE_COUNT; ++k)
            if (PinYinSyllableRank[i] < PinYinSyllableRank[k]) {
                ASSERT_LT(std::strcmp(PinYinSyllables[i], PinYinSyllables[k]), 0) << i << " " << k;
            }
}

TEST(PinYinTables, TellingRowsOfTheCharacterTable) {
    EXPECT_EQ(sizeof PinYinCharTable / sizeof PinYinCharTable[0], 20992u);
    const struct { char16_t code; int value; } rows[] = {
        {u'一', 348}, {u'三', 270}, {u'乐', 161}, {u'张', 370}, {u'长', 370}, {u'重', 376},
        {u'给', syllableIndex("ji") + 1}, {u'谁', syllableIndex("shui") + 1}, {u'阿', 1},
    };
    for (const auto& row : rows) EXPECT_EQ(PinYinCharTable[row.code - 0x4E00], row.value) << int(row.code);
    int withReading = 0;
    for (std::uint16_t value : PinYinCharTable) {
        ASSERT_LE(value, PINYIN_SYLLABLE_COUNT);
        ASSERT_NE(value, PINYIN_EMPTY_SYLLABLE + 1);
        withReading += value != 0;
    }
    EXPECT_EQ(withReading, 20895);
}

// Every token of the committed polyphone file is used: each entry opens once and each
// reading is stored; each entry starts with the character's default reading.
TEST(PinYinTables, CommittedPolyphoneFileIsWhollyUsed) {
    loadCommittedMultiTable();
    std::string text = readFile(committedMultiTable());
    ASSERT_FALSE(text.empty());
    std::size_t entries = 0;
    std::size_t readings = 0;
    std::string token;
    for (char c : text + "\n") {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
            token += c;
        } else if (!token.empty()) {
            (std::strtoul(token.c_str(), nullptr, 16) > 4096 ? entries : readings)++;
            token.clear();
        }
    }
    ASSERT_EQ(static_cast<std::size_t>(PinYinMultiTable.size), entries);
    EXPECT_EQ(entries, 2750u);
    std::size_t stored = 0;
    for (std::int64_t i = 0; i < PinYinMultiTable.size; ++i) {
        auto* entry = reinterpret_cast<const PinYinMultiEntry*>(PinYinMultiTable.GetValue(&PinYinMultiTable, i));
        stored += entry->count;
        ASSERT_GE(entry->count, 2) << entry->code;
        ASSERT_GE(entry->code, 0x4E00);
        EXPECT_EQ(entry->pReadings[0] + 1, PinYinCharTable[entry->code - 0x4E00]) << entry->code;
        if (i > 0) {
            EXPECT_LT(reinterpret_cast<const PinYinMultiEntry*>(PinYinMultiTable.GetValue(&PinYinMultiTable, i - 1))->code,
                      entry->code);
        }
    }
    EXPECT_EQ(stored, readings);
}

TEST(PinYinTables, ReadingsOfOneUnit) {
    loadCommittedMultiTable();
    std::uint16_t folded = 0;
    EXPECT_EQ(readingsOf(u'张', &folded), std::vector<int>{369});
    EXPECT_EQ(folded, u'张');
    EXPECT_EQ(readingsOf(u'长'), (std::vector<int>{369, 31}));  // zhang, chang
    EXPECT_EQ(readingsOf(u'乐'), (std::vector<int>{160, 355}));  // le, yue
    // Full-width forms: capitals fold to a..z, lower case to 129..154, digits stay.
    const struct { char16_t unit; std::uint16_t folded; } forms[] = {
        {u'Ａ', 'a'}, {u'Ｚ', 'z'}, {u'ａ', 129}, {u'ｚ', 154}, {u'０', u'０'}, {u'\uFF00', 0xFF00}, {u'\uFFFF', 0xFF + 64},
        {u'a', 'a'}, {char16_t(0xD83D), 0xD83D}, {u'\u3400', 0x3400}, {0, 0},
    };
    for (const auto& form : forms) {
        EXPECT_TRUE(readingsOf(form.unit, &folded).empty()) << int(form.unit);
        EXPECT_EQ(folded, form.folded) << int(form.unit);
    }
}

// The contact keys' worker and the main thread's search may both be first to load the
// polyphone table: the one that comes second waits for it whole, in every round.
TEST(PinYinTables, TwoThreadsLoadingThePolyphoneTableAtOnceBothFindItWhole) {
    loadCommittedMultiTable();
    const std::vector<int> whole = readingsOf(u'长');
    ASSERT_EQ(whole.size(), 2u);
    for (int round = 0; round < 20; ++round) {
        PinYinFreeMultiTable();
        std::latch start(2);
        std::vector<int> found[2];
        auto loadAndRead = [&](int who) {
            start.arrive_and_wait();
            PinYinLoadMultiTable(committedMultiTable().c_str());
            found[who] = readingsOf(u'长');
        };
        std::thread first(loadAndRead, 0);
        std::thread second(loadAndRead, 1);
        first.join();
        second.join();
        EXPECT_EQ(found[0], whole) << "round " << round;
        EXPECT_EQ(found[1], whole) << "round " << round;
    }
    loadCommittedMultiTable();
}

// The loader on small files written by the test.
class PolyphoneFile : public kvntest::TempHomeTest {
protected:
    void TearDown() override { loadCommittedMultiTable(); }

    // Loads `bytes` as the only polyphone table; answers its entries as code -> readings.
    std::map<int, std::vector<int>> load(const std::string& bytes) {
        fs::path path = home() / "multi.dat";
        std::ofstream(path, std::ios::binary) << bytes;
        PinYinFreeMultiTable();
        EXPECT_EQ(PinYinLoadMultiTable(path.c_str()), 1);
        std::map<int, std::vector<int>> entries;
        for (std::int64_t i = 0; i < PinYinMultiTable.size; ++i) {
            auto* entry = reinterpret_cast<const PinYinMultiEntry*>(PinYinMultiTable.GetValue(&PinYinMultiTable, i));
            entries[entry->code] = std::vector<int>(entry->pReadings, entry->pReadings + entry->count);
        }
        return entries;
    }
};

TEST_F(PolyphoneFile, ReadsTokensInBase16AndTheirDecimalTail) {
    const struct { const char* file; std::map<int, std::vector<int>> entries; } cases[] = {
        {"4E50 160 355\n", {{0x4E50, {160, 355}}}},
        {"# lower case comments only\n4E50 160\n", {{0x4E50, {160}}}},
        {"4E50 A12 1B3 7Z", {{0x4E50, {12, 3}}}},                    // a letter restarts the decimal value
        {"14E50 5", {{0x4E50, {5}}}},                                  // codes keep their low 16 bits
        {"1001 2", {{0x1001, {2}}}},                                   // above 4096 opens an entry
        {"4E50 1000 1", {{0x4E50, {1}}}},                              // 1000 reads 4096: a reading, too large
        {"5 6 4E50 7", {{0x4E50, {7}}}},                               // readings before any entry are dropped
        {"4E50 1 2 3 4 5 6\n", {{0x4E50, {1, 2, 3, 4, 5}}}},           // at most five
        {"4E50 0 393 406 999 405\n", {{0x4E50, {405}}}},               // 0, the empty syllable and too large
        {"4E50 1\n4E50 2\n4E01 3", {{0x4E01, {3}}, {0x4E50, {1}}}},    // a repeated code keeps the first
        {"9FA5,12;4E00\t34\r\n", {{0x9FA5, {12}}, {0x4E00, {34}}}},    // any other byte ends a token
        {"4E09\n", {{0x4E09, {}}}},
        {"", {}},
        {"# HELLO\n", {{0xF668, {}}}},                                   // capitals are tokens
    };
    for (const auto& c : cases) EXPECT_EQ(load(c.file), c.entries) << c.file;
}

TEST_F(PolyphoneFile, TokensContinueAcrossBlocks) {
    std::string bytes(1022, ' ');
    bytes += "4E50 ";                 // "4E" ends the first 1,024-byte block, "50" starts the second
    bytes += std::string(1019, ' ');
    bytes += "160 355";               // "16" ends the second block, "0" starts the third
    ASSERT_EQ(bytes.find("160"), 2046u);
    EXPECT_EQ(load(bytes), (std::map<int, std::vector<int>>{{0x4E50, {160, 355}}}));
}

TEST_F(PolyphoneFile, HostileFilesLoadTheirValidParts) {
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 97 + 13) & 0xFF);
    load(binary);  // no crash, no reads out of bounds
    auto entries = load(std::string(1 << 20, 'Z') + " 4E50 7");
    EXPECT_EQ(entries.at(0x4E50), std::vector<int>{7});
    entries = load(std::string("4E50 7 ") + std::string(1 << 20, '9') + " 8");
    EXPECT_EQ(entries.at(0x4E50), std::vector<int>{7});  // the long token opened an entry of its own
}

TEST_F(PolyphoneFile, LoadsOncePerProcessEvenWhenTheFileIsMissing) {
    PinYinFreeMultiTable();
    EXPECT_EQ(PinYinLoadMultiTable((home() / "missing.dat").c_str()), 0);
    EXPECT_EQ(PinYinMultiTable.size, 0);
    EXPECT_EQ(PinYinLoadMultiTable(committedMultiTable().c_str()), 0);  // already marked loaded
    EXPECT_EQ(PinYinMultiTable.size, 0);
    EXPECT_EQ(readingsOf(u'长'), std::vector<int>{369});  // the default alone
}

TEST_F(PolyphoneFile, EntriesReplaceTheDefaultButNeverGiveAReadingToACharacterWithout) {
    char16_t without = 0;
    for (int i = 0; i < PINYIN_CHAR_COUNT && !without; ++i)
        if (PinYinCharTable[i] == 0) without = static_cast<char16_t>(0x4E00 + i);
    ASSERT_NE(without, 0);
    std::ostringstream file;
    file << std::hex << std::uppercase << int(without) << " 5\n4E09\n5F20 7 9\n";
    load(file.str());
    EXPECT_TRUE(readingsOf(without).empty());
    EXPECT_TRUE(readingsOf(u'三').empty());  // an entry without readings leaves none
    EXPECT_EQ(readingsOf(u'张'), (std::vector<int>{7, 9}));
    EXPECT_EQ(readingsOf(u'一'), std::vector<int>{347});
}

// With unicode-data installed, the generator writes both committed files byte for byte.
TEST_F(PolyphoneFile, GeneratorReproducesTheCommittedTables) {
    const fs::path source = "/usr/share/unicode/Unihan_Readings.txt.bz2";
    if (!fs::exists(source)) GTEST_SKIP() << "unicode-data (Unihan_Readings.txt) is not installed";
    const fs::path table = home() / "PinYinCharTable.c";
    const fs::path multi = home() / "multipy_unicode.dat";
    const std::string command = "command -v bzcat >/dev/null || exit 77; bzcat " + source.string() +
                                " | ASAN_OPTIONS=detect_leaks=0 " KVN_PINYINGEN " " + table.string() + " " +
                                multi.string();
    kvntest::ChildProcess generator({"/bin/sh", "-c", command});
    ASSERT_TRUE(generator.started()) << generator.error();
    const auto status = generator.waitForExit(300);
    ASSERT_TRUE(status) << command << "\n" << generator.output();
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 77) GTEST_SKIP() << "bzcat is not installed";
    ASSERT_EQ(kvntest::ChildProcess::describe(*status), "exit code 0") << command << "\n" << generator.output();
    // Compared as flags: a failure names the file rather than printing 100 kB.
    EXPECT_TRUE(readFile(table) == readFile(fs::path(KVN_SOURCE_DIR) / "src/subnumber/search/PinYinCharTable.c"))
        << "PinYinCharTable.c differs from a fresh generation";
    EXPECT_TRUE(readFile(multi) == readFile(committedMultiTable())) << "multipy_unicode.dat differs from a fresh generation";
}

}  // namespace
}  // namespace kvn::test
