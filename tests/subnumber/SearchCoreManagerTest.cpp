/*
 * Tests the one shared SearchCoreManager through its public calls. Contacts are added, replaced or
 * deleted by id and then searched by a text. GetPinYin and GetPhoneNum read back what the last
 * Search matched for an entry. ChangeToOranagePhones, ArrayToNSArray and string_u2char are checked
 * directly as static helpers.
 */
#include "subnumber/SearchCoreManager.h"

#include "SearchTestSupport.h"

#include <gtest/gtest.h>

namespace kvn::test {
namespace {

using Ids = SearchCoreManager::NumberList;

class SearchFront : public ::testing::Test {
protected:
    // share() gives the same instance to every test, so Reset runs before and after each one to
    // keep contacts and translations from leaking between tests.
    void SetUp() override { manager.Reset(); }
    void TearDown() override { manager.Reset(); }

    SearchCoreManager& manager = SearchCoreManager::share();
};

TEST_F(SearchFront, IsOneInstanceWithThePolyphoneTableLoaded) {
    EXPECT_EQ(&manager, &SearchCoreManager::share());
    manager.AddContact(1, "长城", {});
    Ids names;
    // "cc" can only hit if the loaded polyphone table gives 长 the reading chang.
    manager.Search("cc", nullptr, &names, nullptr);
    EXPECT_EQ(names, Ids{1});
}

TEST_F(SearchFront, FilesContactsAndCutsTheMatchedNumber) {
    manager.AddContact(7, "张 三", {"567", "10086"});
    // The 42s show that Search replaces its output lists rather than appending to them.
    Ids names{42};
    Ids phones{42};
    // "008" sits inside "10086", so contact 7 is a phone hit and not a name hit.
    manager.Search("008", nullptr, &names, &phones);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(phones, Ids{7});
    std::vector<std::string> numbers{"old"};
    std::vector<Ids> positions{{9}};
    ASSERT_TRUE(manager.GetPhoneNum(7, numbers, positions));
    EXPECT_EQ(numbers, std::vector<std::string>{"10086"});
    // In "10086", the matched "008" covers indices 1, 2 and 3.
    EXPECT_EQ(positions, std::vector<Ids>{(Ids{1, 2, 3})});

    // After a name search, GetPhoneNum still answers true but with empty lists. The marks 0 and 5
    // are the Z and S of "ZhangSan", and the blank in "张 三" is not spelled.
    manager.Search("zs", nullptr, &names, &phones);
    EXPECT_EQ(names, Ids{7});
    EXPECT_TRUE(phones.empty());
    std::string spelling = "old";
    Ids marks{9};
    ASSERT_TRUE(manager.GetPinYin(7, spelling, marks));
    EXPECT_EQ(spelling, "ZhangSan");
    EXPECT_EQ(marks, (Ids{0, 5}));
    ASSERT_TRUE(manager.GetPhoneNum(7, numbers, positions));
    EXPECT_TRUE(numbers.empty());
    EXPECT_TRUE(positions.empty());

    // An unknown id answers false and clears the outputs.
    EXPECT_FALSE(manager.GetPinYin(8, spelling, marks));
    EXPECT_TRUE(spelling.empty());
    EXPECT_TRUE(marks.empty());
    EXPECT_FALSE(manager.GetPhoneNum(8, numbers, positions));
}

TEST_F(SearchFront, IdsAreTakenAs32BitIntegers) {
    // 2^32 + 5 keeps only its low 32 bits and becomes id 5, so the later add of id 5 is refused as
    // a duplicate.
    const std::int64_t big = (std::int64_t{1} << 32) + 5;
    manager.AddContact(big, "李四", {"1"});
    manager.AddContact(5, "王五", {"2"});  // the same id: kept out
    Ids names;
    manager.Search("", nullptr, &names, nullptr);
    EXPECT_EQ(names, Ids{5});
    manager.ReplaceContact(big, "王五", {});
    manager.Search("ww", nullptr, &names, nullptr);
    EXPECT_EQ(names, Ids{5});
    manager.DeleteContact(big);
    manager.Search("", nullptr, &names, nullptr);
    EXPECT_TRUE(names.empty());
    manager.AddContact(INT32_MIN, "a", {});
    manager.AddContact(INT32_MAX, "a", {});
    manager.AddContact(-1, "a", {});
    manager.Search("a", nullptr, &names, nullptr);
    // Equal hits come back in ascending signed id order.
    EXPECT_EQ(names, (Ids{INT32_MIN, -1, INT32_MAX}));
}

TEST_F(SearchFront, TranslationsStayUntilChangedOrReset) {
    manager.AddContact(1, "张三", {});
    manager.AddContact(2, "97", {});
    // Maps the letters a to z to keypad digits, so 张三 spelled zs reads as 97.
    const std::string keypad = "22233344455566677778889999";
    Ids names;
    manager.SearchWithFunc(keypad, "97", nullptr, &names, nullptr);
    EXPECT_EQ(names, (Ids{2, 1}));
    // SearchDefault reuses the translation that SearchWithFunc installed.
    manager.SearchDefault("97", nullptr, &names, nullptr);  // the current translation
    EXPECT_EQ(names, (Ids{2, 1}));
    manager.Search("97", nullptr, &names, nullptr);  // none
    EXPECT_EQ(names, Ids{2});
    manager.SetMatchFunction(keypad);
    // Reset drops the translation set just before it, so "97" no longer finds 张三.
    manager.Reset();
    manager.AddContact(1, "张三", {});
    manager.SearchDefault("97", nullptr, &names, nullptr);
    EXPECT_TRUE(names.empty());
    const Ids candidates{1};
    // The candidates limit the hits to id 1.
    manager.SearchWithFunc(keypad, "97", &candidates, &names, nullptr);
    EXPECT_EQ(names, Ids{1});
    manager.SetMatchFunction(std::nullopt);
    manager.SearchDefault("97", nullptr, &names, nullptr);
    EXPECT_TRUE(names.empty());
}

TEST_F(SearchFront, TakesTextsOfAnyLength) {
    std::string longName;
    for (int i = 0; i < 10000; ++i) longName += "张";
    manager.AddContact(1, longName, {std::string(5000, '1')});
    manager.AddContact(2, "😀 Bob", {"😀"});
    manager.AddContact(3, std::nullopt, {});
    manager.AddContact(4, std::string("a\0b", 3), {});
    Ids names;
    Ids phones;
    std::string text;
    for (int i = 0; i < 300; ++i) text += "zhang";
    manager.Search(text, nullptr, &names, &phones);
    EXPECT_EQ(names, Ids{1});
    std::string spelling;
    Ids marks;
    ASSERT_TRUE(manager.GetPinYin(1, spelling, marks));
    // 10000 copies of "Zhang" make 50000 letters, and the 300 typed "zhang" mark 1500 of them.
    EXPECT_EQ(spelling.size(), 50000u);
    EXPECT_EQ(marks.size(), 1500u);
    manager.Search("😀b", nullptr, &names, &phones);
    EXPECT_EQ(names, Ids{2});
    EXPECT_TRUE(phones.empty());
    ASSERT_TRUE(manager.GetPinYin(2, spelling, marks));
    EXPECT_EQ(spelling, "😀Bob");  // letters without readings are written as typed
    // Marks count UTF-16 units: the emoji takes 0 and 1, and B is 2.
    EXPECT_EQ(marks, (Ids{0, 1, 2}));
    manager.Search(std::string(3000, '1'), nullptr, &names, &phones);
    EXPECT_EQ(phones, Ids{1});
    // With no text, every entry is listed, and the nameless entry 3 comes last.
    manager.Search(std::nullopt, nullptr, &names, &phones);
    EXPECT_EQ(names, (Ids{1, 2, 4, 3}));
    manager.Search("a", nullptr, nullptr, nullptr);  // no lists asked for
}

TEST_F(SearchFront, CutsTheNumberHoldingTheMatch) {
    // The phone text lists numbers, each ended by '/'. In "567/10086/", positions 4 to 8 are
    // "10086", so 5, 6 and 7 rebase to 1, 2 and 3. No match, or a position past the text, gives
    // nothing.
    const struct { std::u16string text; Ids matched; std::vector<std::string> phones; std::vector<Ids> positions; } rows[] = {
        {u"567/10086/", {5, 6, 7}, {"10086"}, {{1, 2, 3}}},
        {u"567/10086/", {0, 1}, {"567"}, {{0, 1}}},
        {u"567/10086/", {8}, {"10086"}, {{4}}},
        {u"10086", {1, 2}, {"10086"}, {{1, 2}}},
        {u"567/10086/", {}, {}, {}},
        {u"567/", {9}, {}, {}},
    };
    for (const auto& row : rows) {
        std::vector<std::string> phones;
        std::vector<Ids> positions;
        SearchCoreManager::ChangeToOranagePhones(row.text, row.matched, phones, positions);
        EXPECT_EQ(phones, row.phones);
        EXPECT_EQ(positions, row.positions);
    }
}

TEST_F(SearchFront, ConvertsArraysAndTexts) {
    ScopedArray array({3, -1, 7});
    Ids list{9, 9};
    // The old 9s are replaced, not kept.
    SearchCoreManager::ArrayToNSArray(list, *array.get());
    EXPECT_EQ(list, (Ids{3, -1, 7}));
    const std::u16string units = SearchCoreManager::string_u2char("张a😀");
    EXPECT_EQ(units, u"张a😀");
    EXPECT_EQ(units.c_str()[units.size()], u'\0');
    // An invalid UTF-8 byte becomes U+FFFD.
    EXPECT_EQ(SearchCoreManager::string_u2char("a\xFF"), u"a\uFFFD");  // invalid UTF-8
}

}  // namespace
}  // namespace kvn::test
