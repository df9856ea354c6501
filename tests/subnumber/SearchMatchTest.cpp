#include "SearchTestSupport.h"

#include "subnumber/search/SearchInternal.h"

#include <gtest/gtest.h>

#include <random>

namespace kvn::test {
namespace {

using Ids = std::vector<std::int64_t>;

constexpr std::int32_t score(std::uint32_t start, std::uint32_t end, bool full, bool whole) {
    return static_cast<std::int32_t>(start << 24 | end << 16 | (full && whole) << 8 | whole);
}

const std::u16string kKeypad = u"22233344455566677778889999";

class SearchMatching : public ::testing::Test {
protected:
    void SetUp() override { loadCommittedMultiTable(); }

    void setTranslation(const std::u16string& text) { SearchTreeSetMatchFunc(tree.get(), units(text), text.size()); }

    TestTree tree;
};

TEST_F(SearchMatching, ScoresInitialsWholeSyllablesAndMixes) {
    tree.add(1, u"张三");
    const struct { std::u16string text; std::int32_t score; } rows[] = {
        {u"s", score(1, 1, false, false)},
        {u"zs", score(0, 1, false, true)},
        {u"zsan", score(0, 1, false, true)},
        {u"zhangs", score(0, 1, false, true)},
        {u"zhangsan", score(0, 1, true, true)},
        {u"ZhangSan", score(0, 1, true, true)},
        {u"张s", score(0, 1, false, true)},
        {u"san", score(1, 1, false, false)},
        {u"sz", SEARCH_NO_MATCH},
        {u"zhangsanx", SEARCH_NO_MATCH},
        {u"zz", SEARCH_NO_MATCH},
    };
    for (const auto& row : rows) EXPECT_EQ(tree.score(1, row.text), row.score) << std::string(row.text.begin(), row.text.end());
}

TEST_F(SearchMatching, PunctuationMayBeJumpedOnlyAfterALetterOrDigit) {
    tree.add(1, u"张-三");
    tree.add(2, u"，");
    tree.add(3, u"，，");
    EXPECT_EQ(tree.score(1, u"zs"), score(0, 2, false, true));
    EXPECT_EQ(tree.score(1, u"z-s"), score(0, 2, false, true));
    EXPECT_EQ(tree.score(2, u"，"), score(0, 0, true, true));
    // A character without readings is matched once, even by a typed character.
    EXPECT_EQ(tree.score(2, u"，，"), SEARCH_NO_MATCH);
    EXPECT_EQ(tree.score(3, u"，，"), score(0, 1, true, true));
}

TEST_F(SearchMatching, LongRunsOfPunctuationAreJumpedInOneStep) {
    // Each node before a run lands past it at once: every "z" below faces the whole run.
    const std::u16string run(6000, u'-');
    tree.add(1, u"张" + run + u"三" + run + u"李");
    tree.add(2, std::u16string(40, u'张') + run + u"三");
    tree.add(3, run + u"张" + run);
    // Places past 255 read as 255.
    EXPECT_EQ(tree.score(1, u"zsl"), score(0, 255, false, true));
    EXPECT_EQ(tree.score(1, u"zs-"), score(0, 255, false, false));
    EXPECT_EQ(tree.score(2, std::u16string(40, u'z') + u"s"), score(0, 255, false, true));
    EXPECT_EQ(tree.score(2, std::u16string(41, u'z')), SEARCH_NO_MATCH);
    EXPECT_EQ(tree.score(3, u"z"), score(255, 255, false, false));
    EXPECT_EQ(tree.score(3, u"zs"), SEARCH_NO_MATCH);
    // The letter pairs of a name span its runs too.
    EXPECT_EQ(tree.search(u"zs"), (Ids{1, 2}));
    EXPECT_EQ(tree.search(u"sl"), (Ids{1}));
}

TEST_F(SearchMatching, AMatchNeedingMoreNodesThanTheLimitIsNoMatch) {
    // The first "n" has 20 places; each next one at least the places after the last.
    tree.add(1, std::u16string(20, u'那') + u"x");
    const std::u16string text = std::u16string(19, u'n') + u"x";
    EXPECT_EQ(SearchSetNodeLimit(tree.get(), 200), SEARCH_MATCH_NODE_LIMIT);
    EXPECT_EQ(tree.score(1, text), SEARCH_NO_MATCH);
    EXPECT_EQ(tree.score(1, u"nx"), score(19, 20, false, false));
    SearchSetNodeLimit(tree.get(), SEARCH_MATCH_NODE_LIMIT);
    EXPECT_EQ(tree.score(1, text), score(1, 20, false, false));
}

TEST_F(SearchMatching, RanksWholeNamesFirstThenEarlierStarts) {
    tree.add(1, u"张三丰");
    tree.add(2, u"张三");
    tree.add(3, u"李张三");
    tree.add(4, u"王五");
    EXPECT_EQ(tree.search(u"zs"), (Ids{2, 1, 3}));
    // Full syllables rank first, then whole names, whatever the sort key says.
    tree.add(5, u"s");
    tree.add(6, u"三");
    EXPECT_EQ(tree.search(u"s"), (Ids{5, 6, 2, 1, 3}));
    // Hits equal in every field keep id order.
    tree.add(20, u"李四");
    tree.add(10, u"李四");
    EXPECT_EQ(tree.search(u"ls"), (Ids{10, 20}));
}

TEST_F(SearchMatching, StartsPast127AreStillHits) {
    tree.add(1, std::u16string(300, u'x') + u"张");
    tree.add(2, std::u16string(129, u'x') + u"张");
    EXPECT_EQ(tree.score(2, u"z"), score(129, 129, false, false));
    EXPECT_LT(tree.score(2, u"z"), 0);
    EXPECT_EQ(tree.score(1, u"z"), score(255, 255, false, false));
    EXPECT_EQ(tree.search(u"z"), (Ids{2, 1}));
}

TEST_F(SearchMatching, PolyphonesSharingAnInitialAreExploredOncePerState) {
    // 那 reads na, nai, ne and nei: after each "n" every position offers four ways on, so
    // the first seed's chains, all failing at the "x", number 4^19.
    tree.add(1, std::u16string(20, u'那') + u"x");
    EXPECT_EQ(tree.score(1, std::u16string(19, u'n') + u"x"), score(1, 20, false, false));
    EXPECT_EQ(tree.search(std::u16string(19, u'n') + u"x"), (Ids{1}));
    tree.add(2, std::u16string(200, u'差'));  // cha, chai, ci
    EXPECT_EQ(tree.score(2, std::u16string(150, u'c') + u"q"), SEARCH_NO_MATCH);
    EXPECT_EQ(tree.score(2, std::u16string(150, u'c')), score(0, 149, false, false));
}

// Remembering dead states changes no score and no trace: random names of polyphones that
// share initials, against texts spelled from them (half of them spoilt at the end),
// matched with it from the first node and without it.
TEST_F(SearchMatching, DeadStatesChangeNoMatch) {
    const std::u16string nameUnits = u"那差著长重行张三an-h，";
    std::mt19937 random(28);
    auto textFor = [&](const std::u16string& name) {
        std::u16string text;
        for (std::size_t j = random() % name.size(); j < name.size() && text.size() < 8; ++j) {
            std::uint16_t folded = 0;
            std::uint16_t readings[PINYIN_MAX_READINGS];
            const int count = PinYinGetReadings(name[j], &folded, readings);
            if (count == 0) {
                text += static_cast<char16_t>(folded);
                continue;
            }
            const char* syllable = PinYinSyllables[readings[random() % static_cast<unsigned>(count)]];
            for (int k = 1 + static_cast<int>(random() % 2); k > 0 && *syllable; --k) text += *syllable++;
        }
        if (random() % 2) text.back() = u"nacxq"[random() % 5];
        return text;
    };
    auto match = [&](std::int64_t id, std::int64_t threshold) {
        const std::int64_t previous = SearchSetDeadStateThreshold(tree.get(), threshold);
        const std::int32_t result =
            SearchTreeMatchName(tree.get(), SearchTreeFindData(tree.get(), id), tree.get()->iCurSeachData, 1);
        SearchSetDeadStateThreshold(tree.get(), previous);
        Ids trace{result};
        for (std::int64_t i = 0; i < tree.get()->iMatchTrace.size; ++i)
            trace.push_back(tree.get()->iMatchTrace.GetValue(&tree.get()->iMatchTrace, i));
        return trace;
    };
    int matched = 0;
    for (int id = 0; id < 400; ++id) {
        std::u16string name;
        for (int k = 1 + static_cast<int>(random() % 10); k > 0; --k) name += nameUnits[random() % nameUnits.size()];
        tree.add(id, name);
        tree.search(textFor(name));
        const Ids remembered = match(id, 0);
        EXPECT_EQ(remembered, match(id, INT64_MAX)) << id;
        matched += remembered.front() != SEARCH_NO_MATCH;
    }
    EXPECT_GT(matched, 100);
}

TEST_F(SearchMatching, KeypadTranslationScansEveryEntryForADigit) {
    tree.add(1, u"张三");
    tree.add(2, u"王三");
    tree.add(3, u"Bob");
    tree.add(4, u"97");
    setTranslation(kKeypad);
    EXPECT_EQ(tree.search(u"97"), (Ids{4, 2, 1}));
    EXPECT_EQ(tree.search(u"ZS"), (Ids{1}));  // letters pick the list of their initial
    // A translation shorter than 26 units counts as none.
    setTranslation(kKeypad.substr(0, 25));
    EXPECT_EQ(tree.get()->iMatchFunc, nullptr);
    EXPECT_EQ(tree.search(u"97"), (Ids{4}));
    setTranslation(u"");
    EXPECT_EQ(tree.get()->iMatchFunc, nullptr);
}

TEST_F(SearchMatching, FullWidthCapitalsMatchTheirLetters) {
    tree.add(1, u"ＺＨＡＮＧ ＳＡＮ");
    tree.add(2, u"ＺＳ");
    EXPECT_EQ(tree.search(u"zs"), (Ids{2}));
    EXPECT_EQ(tree.search(u"zhangsan"), (Ids{1}));
    EXPECT_EQ(tree.score(1, u"zhangsan"), score(0, 7, true, true));
    EXPECT_EQ(tree.spell(1), u"zhangsan");
}

TEST_F(SearchMatching, PhoneHitsUseTheTextAsTypedAndNeverRepeatANameHit) {
    tree.add(7, u"张三", u"567/10086/");
    tree.add(8, u"1号", u"1/");
    tree.add(9, u"", u"12/");
    Ids phones;
    EXPECT_TRUE(tree.search(u"008", &phones).empty());
    EXPECT_EQ(phones, (Ids{7}));
    EXPECT_EQ(tree.search(u"1", &phones), (Ids{8}));
    EXPECT_EQ(phones, (Ids{7, 9}));
    tree.search(u"10 086", &phones);  // blanks kept for the phone search
    EXPECT_TRUE(phones.empty());
    tree.search(u"5671008600", &phones);  // longer than every phone text
    EXPECT_TRUE(phones.empty());
    setTranslation(kKeypad);
    tree.add(10, u"", u"9726/");
    tree.search(u"zs", &phones);  // letters translated
    EXPECT_EQ(phones, (Ids{10}));
}

TEST_F(SearchMatching, PhoneMatchGivesThePositionsOfTheBlankFreeText) {
    tree.add(7, u"张三", u"567/10086/");
    tree.search(u"10 086");
    std::vector<std::uint16_t> out(16, 0xAAAA);
    ScopedArray positions({42});
    ASSERT_EQ(SearchTreeGetPhoneMatch(tree.get(), 7, out.data(), out.size(), positions.get()), 1);
    EXPECT_EQ(positions.values(), (Ids{4, 5, 6, 7, 8}));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.data())), u"567/10086/");
    // A short buffer keeps a terminated prefix; an unknown id answers 0 with no positions.
    ASSERT_EQ(SearchTreeGetPhoneMatch(tree.get(), 7, out.data(), 4, positions.get()), 1);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.data())), u"567");
    EXPECT_EQ(SearchTreeGetPhoneMatch(tree.get(), 8, out.data(), out.size(), positions.get()), 0);
    EXPECT_TRUE(positions.values().empty());
}

TEST_F(SearchMatching, EmptyTextGivesEveryEntryBySortKeyAndBlanksGiveNothing) {
    tree.add(1, u"bob", u"1/");
    tree.add(2, u"张三");
    tree.add(3, u"阿三");
    tree.add(4, u"");
    tree.add(5, u"Ｚ");
    tree.add(6, u"张三丰");
    Ids phones;
    EXPECT_EQ(tree.search(u"", &phones), (Ids{3, 2, 6, 1, 5, 4}));
    EXPECT_TRUE(phones.empty());
    ScopedArray names;
    SearchTreeSearch(tree.get(), nullptr, 0, nullptr, names.get(), nullptr);
    EXPECT_EQ(names.values(), (Ids{3, 2, 6, 1, 5, 4}));
    EXPECT_TRUE(tree.search(u"   ", &phones).empty());
    EXPECT_TRUE(phones.empty());
    const Ids candidates{6, 1, 99, 1};
    EXPECT_EQ(tree.search(u"", nullptr, &candidates), (Ids{6, 1}));
    EXPECT_EQ(tree.search(u"zs", nullptr, &candidates), (Ids{6}));
}

TEST_F(SearchMatching, SortKeysPairRankAndCode) {
    tree.add(1, u"张三");
    tree.add(2, u"");
    tree.add(3, u"a😀");
    tree.add(4, std::u16string(200, u'张'));
    auto key = [&](std::int64_t id) {
        std::uint16_t* raw = SearchDataMakeSortKey(SearchTreeFindData(tree.get(), id));
        std::vector<std::uint16_t> values;
        for (std::size_t i = 0; raw[i]; ++i) values.push_back(raw[i]);
        free(raw);
        return values;
    };
    EXPECT_EQ(key(1), (std::vector<std::uint16_t>{PinYinSyllableRank[369], u'张', PinYinSyllableRank[269], u'三'}));
    EXPECT_EQ(key(2), (std::vector<std::uint16_t>{0xFFFF, 0xFFFF}));
    EXPECT_EQ(key(3), (std::vector<std::uint16_t>{0xFFFF, 0xFF61, 0xFFFF, 0xFF3D, 0xFFFF, 0xFF00}));
    EXPECT_EQ(key(4).size(), 254u);
    const std::uint16_t shorter[] = {5, 6, 0}, longer[] = {5, 6, 1, 0}, other[] = {5, 7, 0};
    EXPECT_LT(SearchSortKeyCompare(shorter, longer), 0);
    EXPECT_GT(SearchSortKeyCompare(other, longer), 0);
    EXPECT_EQ(SearchSortKeyCompare(shorter, shorter), 0);
}

TEST_F(SearchMatching, SpellsNamesWithTheMatchedLettersMarked) {
    tree.add(1, u"张三");
    tree.add(2, u"长三");
    tree.add(3, u"长长");
    tree.add(4, u"a张😀");
    std::vector<std::int64_t> positions{99};
    EXPECT_EQ(tree.spell(1, &positions), u"ZhangSan");  // no search yet
    EXPECT_TRUE(positions.empty());
    const struct { std::u16string text; std::int64_t id; std::u16string spelling; Ids positions; } rows[] = {
        {u"zs", 1, u"ZhangSan", {0, 5}},
        {u"zhangs", 1, u"ZhangSan", {0, 1, 2, 3, 4, 5}},
        {u"san", 1, u"ZhangSan", {5, 6, 7}},
        {u"sz", 1, u"ZhangSan", {}},
        {u"cs", 2, u"ChangSan", {0, 5}},
        {u"zs", 2, u"ZhangSan", {0, 5}},
        {u"长", 3, u"ZhangZhang", {0}},          // one typed unit: the first matching reading
        {u"长长", 3, u"ChangChang", {0, 5}},     // the highest matching reading is tried first
        {u"az", 4, u"aZhang😀", {0, 1}},
        {u"a张😀", 4, u"aZhang😀", {0, 1, 6, 7}},
    };
    for (const auto& row : rows) {
        tree.search(row.text);
        EXPECT_EQ(tree.spell(row.id, &positions), row.spelling) << row.id;
        EXPECT_EQ(positions, row.positions) << row.id;
    }
    EXPECT_EQ(tree.spell(99), u"?");
    // A short buffer keeps a terminated prefix.
    tree.search(u"zs");
    std::uint16_t out[4];
    ScopedArray marks;
    EXPECT_EQ(SearchTreeGetPinYin(tree.get(), 1, out, 4, marks.get()), 1);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out)), u"Zha");
}

// The letter-pair test only passes over entries no match can start in: names of
// polyphones, single-letter syllables, Latin letters, digits, punctuation (jumped or not),
// full-width letters and blanks, against every text of two or three units of letters,
// digits and punctuation, plain and through the keypad, give the same hits, in the same
// order, with the test and without it.
TEST_F(SearchMatching, LetterPairsChangeNoResult) {
    const std::u16string nameUnits = u"那长重行张三阿额哦王安an-h，9#Ｚ ";
    const std::u16string typed = u"zhanwe9#-";
    std::mt19937 random(48);
    for (int id = 0; id < 300; ++id) {
        std::u16string name;
        for (int k = 1 + static_cast<int>(random() % 6); k > 0; --k) name += nameUnits[random() % nameUnits.size()];
        tree.add(id, name, id % 3 ? u"139" + std::u16string(1, typed[random() % typed.size()]) : u"");
    }
    std::vector<std::u16string> texts;
    for (char16_t a : typed)
        for (char16_t b : typed) {
            texts.push_back({a, b});
            texts.push_back({a, b, typed[random() % typed.size()]});
        }
    const Ids someCandidates{5, 1, 7, 250, 33, 33, 120};
    auto results = [&](const std::u16string& text) {
        Ids phones;
        Ids names = tree.search(text, &phones);
        names.push_back(-1);
        names.insert(names.end(), phones.begin(), phones.end());
        names.push_back(-1);
        const Ids picked = tree.search(text, nullptr, &someCandidates);
        names.insert(names.end(), picked.begin(), picked.end());
        return names;
    };
    std::size_t hits = 0;
    for (const bool keypad : {false, true}) {
        if (keypad) setTranslation(kKeypad);
        for (const auto& text : texts) {
            const Ids withPairs = results(text);
            const int previous = SearchSetPairFilter(tree.get(), 0);
            const Ids without = results(text);
            SearchSetPairFilter(tree.get(), previous);
            EXPECT_EQ(withPairs, without) << std::string(text.begin(), text.end()) << (keypad ? " keypad" : "");
            hits += withPairs.size();
        }
    }
    EXPECT_GT(hits, 2000u);  // the names do match
}

}  // namespace
}  // namespace kvn::test
