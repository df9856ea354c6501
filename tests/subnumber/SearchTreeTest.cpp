/*
 * Checks a name index through the TestTree helper. add files an id with a name and an optional
 * phone text and reports whether it was accepted. listsOf names the initial lists the id landed
 * in, and iCachedHits[n].size counts the entries in list n. SearchTreeFindData,
 * SearchTreeDeleteData and SearchTreeReplaceData read, remove and rewrite one entry by id. Every
 * fixture reloads the committed polyphone table first, so 长 reads as both zhang and chang unless a
 * case swaps the table out.
 */
#include "SearchTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

namespace kvn::test {
namespace {

// List indexes count from a as 0, so z is 25, s is 18, c is 2 and b is 1; the same counting makes
// w 22, l 11 and o 14 below.
constexpr int kZ = 25, kS = 18, kC = 2, kB = 1;

class SearchIndex : public ::testing::Test {
protected:
    // Reloading in SetUp undoes any table change an earlier case left behind, such as the one in
    // PolyphoneEntriesDecideTheLists.
    void SetUp() override { loadCommittedMultiTable(); }
    TestTree tree;
};

// Each reading of each character adds its initial, and every entry also goes into SEARCH_LIST_ALL.
// Characters with no letter initial go to SEARCH_LIST_OTHER or, for ASCII digits, to
// SEARCH_LIST_DIGITS plus the digit.
TEST_F(SearchIndex, FilesANameUnderTheInitialOfEveryReading) {
    ASSERT_TRUE(tree.add(7, u"张 三", u"567/10086/"));
    const SearchData* entry = SearchTreeFindData(tree.get(), 7);
    ASSERT_NE(entry, nullptr);
    // The stored name drops the space, so "张 三" is kept as the two units of 张三, and nameLen counts
    // UTF-16 units.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(entry->pName), entry->nameLen), u"张三");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(entry->pPhone)), u"567/10086/");
    // 张三 reads zhang san, so it files under s (18) and z (25) and then ALL, listed in ascending
    // order.
    EXPECT_EQ(tree.listsOf(7), (std::vector<int>{kS, kZ, SEARCH_LIST_ALL}));

    const struct { std::u16string name; std::vector<int> lists; } rows[] = {
        {u"长", {kC, kZ, SEARCH_LIST_ALL}},                           // zhang and chang
        {u"Bob", {kB, 14, SEARCH_LIST_ALL}},                           // either case
        {u"ＢＯＢ", {kB, 14, SEARCH_LIST_ALL}},                         // full-width capitals
        {u"ｂ", {SEARCH_LIST_OTHER, SEARCH_LIST_ALL}},                  // full-width lower case: 130
        {u"a1０", {0, SEARCH_LIST_DIGITS + 1, SEARCH_LIST_OTHER, SEARCH_LIST_ALL}},
        {u"😀-", {SEARCH_LIST_OTHER, SEARCH_LIST_ALL}},
        {u"", {SEARCH_LIST_ALL}},
        {u"   ", {SEARCH_LIST_ALL}},
    };
    // The pre-increment means the first row gets id 101, and id ends on the last row, the
    // all-space name.
    std::int64_t id = 100;
    for (const auto& row : rows) {
        ASSERT_TRUE(tree.add(++id, row.name));
        EXPECT_EQ(tree.listsOf(id), row.lists) << id;
    }
    // A name of spaces only keeps no name buffer, and since no phone was given pPhone stays null
    // as well.
    const SearchData* blank = SearchTreeFindData(tree.get(), id);
    EXPECT_EQ(blank->nameLen, 0);
    EXPECT_EQ(blank->pName, nullptr);
    EXPECT_EQ(blank->pPhone, nullptr);
}

TEST_F(SearchIndex, PolyphoneEntriesDecideTheLists) {
    PinYinFreeMultiTable();
    // Loading with nullptr leaves no polyphone entries, so only the main reading of 长 decides its
    // lists.
    PinYinLoadMultiTable(nullptr);  // no polyphone file: 长 keeps only zhang
    tree.add(1, u"长");
    EXPECT_EQ(tree.listsOf(1), (std::vector<int>{kZ, SEARCH_LIST_ALL}));
    // Reloads the committed table so the remaining steps see the same state SetUp gives.
    loadCommittedMultiTable();
}

TEST_F(SearchIndex, KeepsTheFirstEntryOfAnIdAndSortsById) {
    const std::int64_t ids[] = {5, -3, INT32_MAX, INT32_MIN, 0, 5};
    // Every name starts with 李, so each accepted id lands in the li list. The letter after it
    // comes from id & 7, which also works for the negative ids. The second 5 is refused, and its
    // result is not checked here.
    for (std::int64_t id : ids) tree.add(id, u"李" + std::u16string(1, char16_t(u'A' + (id & 7))));
    // A repeated id is refused, and the entry filed first keeps its name, as the next line shows.
    EXPECT_FALSE(tree.add(5, u"王"));
    EXPECT_EQ(SearchTreeFindData(tree.get(), 5)->pName[0], u'李');
    std::vector<std::int64_t> order;
    // Walks SearchDataArray in storage order. The expected order is ascending by id, with the
    // INT32 extremes at both ends.
    for (std::int64_t i = 0; i < tree.get()->SearchDataArray.size; ++i)
        order.push_back(reinterpret_cast<const SearchData*>(
                            tree.get()->SearchDataArray.GetValue(&tree.get()->SearchDataArray, i))->id);
    EXPECT_EQ(order, (std::vector<std::int64_t>{INT32_MIN, -3, 0, 5, INT32_MAX}));
    // Six adds but five distinct ids, so the li list (11) holds 5.
    EXPECT_EQ(tree.get()->iCachedHits[11].size, 5);  // li
}

TEST_F(SearchIndex, DeletesFromEveryListAndIgnoresUnknownIds) {
    tree.add(1, u"张三", u"1/");
    tree.add(2, u"长");
    // Deleting an unknown id changes nothing: the array still holds two entries.
    SearchTreeDeleteData(tree.get(), 99);
    EXPECT_EQ(tree.get()->SearchDataArray.size, 2);
    SearchTreeDeleteData(tree.get(), 2);
    EXPECT_TRUE(tree.listsOf(2).empty());
    // 长 sat in both c and z. After deleting it, c is empty, and z keeps one entry because 张三 (id
    // 1) still reads zhang.
    EXPECT_EQ(tree.get()->iCachedHits[kC].size, 0);
    EXPECT_EQ(tree.get()->iCachedHits[kZ].size, 1);
    EXPECT_EQ(SearchTreeFindData(tree.get(), 2), nullptr);
    const std::u16string name = u"王五";
    // Replaces id 1's name and passes a null phone with length 0, which clears the old phone "1/".
    SearchTreeReplaceData(tree.get(), 1, units(name), name.size(), nullptr, 0);
    // 王五 reads wang wu, and the two w initials give one list entry, not two.
    EXPECT_EQ(tree.listsOf(1), (std::vector<int>{22, SEARCH_LIST_ALL}));  // w
    EXPECT_EQ(SearchTreeFindData(tree.get(), 1)->pPhone, nullptr);
}

TEST_F(SearchIndex, HoldsAtMost12544EntriesAndNeverHalfFilesOne) {
    // Fills the array to ARRAY_MAX_ELEMENTS with distinct ids; each of these adds must succeed.
    for (std::int64_t id = 0; id < ARRAY_MAX_ELEMENTS; ++id) ASSERT_TRUE(tree.add(id, u"张")) << id;
    EXPECT_FALSE(tree.add(ARRAY_MAX_ELEMENTS, u"三"));
    // A full array refuses a new id whatever its value, even one below all the stored ids.
    EXPECT_FALSE(tree.add(-1, u"三"));
    EXPECT_EQ(tree.get()->SearchDataArray.size, ARRAY_MAX_ELEMENTS);
    // The refused 三 appears in no list, so a refused add leaves no partial filing behind.
    EXPECT_EQ(tree.get()->iCachedHits[kS].size, 0);
    EXPECT_EQ(tree.get()->iCachedHits[SEARCH_LIST_ALL].size, ARRAY_MAX_ELEMENTS);
    SearchTreeDeleteData(tree.get(), 0);
    // Deleting one entry frees exactly one slot, and the entry filed there is searchable under s.
    EXPECT_TRUE(tree.add(-1, u"三"));
    EXPECT_EQ(tree.search(u"s"), std::vector<std::int64_t>{-1});
}

// Odd names and phone texts are filed and searched without reading past them.
TEST_F(SearchIndex, BadNamesAndPhoneTexts) {
    std::u16string longName;
    // Builds 10000 CJK units from 一 onward, stepping by 37 and wrapping within 20992 code points.
    for (int i = 0; i < 10000; ++i) longName += static_cast<char16_t>(u'一' + (i * 37) % 20992);
    // Each name is also used as its phone text. The names include a lone high surrogate before 张,
    // a reversed surrogate pair, embedded and all-NUL strings, and long runs.
    const std::u16string names[] = {
        longName, std::u16string(10000, u' '), std::u16string(1, char16_t(0xD83D)) + u"张", std::u16string{char16_t(0xDE00), char16_t(0xD83D)},
        std::u16string(u"a\0b", 3), std::u16string(3, u'\0'), u"😀😀", std::u16string(10000, u'z'),
    };
    std::int64_t id = 0;
    for (const auto& name : names) EXPECT_TRUE(tree.add(++id, name, name)) << id;
    const std::u16string texts[] = {
        u"z", u"zzz", u"yi", longName.substr(0, 300), std::u16string(1, u'\0'), std::u16string(1, char16_t(0xD83D)), u"😀",
        std::u16string(20000, u'z'), u"a b", u"一",
    };
    for (const auto& text : texts) {
        std::vector<std::int64_t> phones;
        tree.search(text, &phones);
        // Searches and spells every id after each text. No results are asserted; only the final
        // exact search below is checked.
        for (std::int64_t i = 1; i <= id; ++i) tree.spell(i);
    }
    // The name "a\0b" is matched with its embedded NUL included, so the lengths bound the
    // comparison and only id 5 is found.
    EXPECT_EQ(tree.search(std::u16string(u"a\0b", 3)), std::vector<std::int64_t>{5});
}

}  // namespace
}  // namespace kvn::test
