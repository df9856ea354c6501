// When memory runs out the engine says so: a search, an add, a spelling or a phone match
// whose allocation fails answers SEARCH_NOMEM (the front: false and a log line), never
// an answer that reads as "no match", and never a different answer.

#include "subnumber/SearchCoreManager.h"

#include "SearchTestSupport.h"
#include "platform/foundation/AppLog.h"
#include "subnumber/search/SearchInternal.h"

#include <gtest/gtest.h>


namespace kvn::test {
namespace {

using Ids = std::vector<std::int64_t>;

// Fails the nth allocation from when it is armed.
struct Budget : SearchFailingCounter {
    Budget() : SearchFailingCounter{} {}
    void arm(std::size_t nth) { SearchFailingArm(this, nth); }
    void disarm() { SearchFailingArm(this, 0); }
};

class SearchOutOfMemory : public ::testing::Test {
protected:
    void SetUp() override {
        loadCommittedMultiTable();
        SearchTreeInitWithAllocator(&tree, SearchFailingAlloc, &budget);
        const struct { std::int64_t id; std::u16string name, phone; } entries[] = {
            {1, u"张三", u"567/10086/"}, {2, u"张三丰", u""}, {3, u"李张三", u"138/"},
            {4, u"那那那那那那那那那x", u""}, {5, u"Bob", u"10010/"},
        };
        for (const auto& e : entries)
            ASSERT_EQ(SearchTreeAddData(&tree, e.id, units(e.name), e.name.size(), units(e.phone), e.phone.size()), 1);
    }
    void TearDown() override { SearchTreeFree(&tree); }

    int search(const std::u16string& text, Ids& names, Ids& phones, const Ids* candidates = nullptr) {
        ScopedArray nameHits({-7});  // what the caller had: kept on failure
        ScopedArray phoneHits;
        ScopedArray given(candidates ? *candidates : Ids{});
        const int result = SearchTreeSearch(&tree, units(text), text.size(), candidates ? given.get() : nullptr,
                                            nameHits.get(), phoneHits.get());
        names = nameHits.values();
        phones = phoneHits.values();
        return result;
    }

    Budget budget;
    SearchTree tree;
};

// Every allocation a search makes, failed in turn: the search either reports the failure
// (its arrays as given) or answers as with all its memory. Before, a failed allocation
// gave no hits and no sign of it.
TEST_F(SearchOutOfMemory, ASearchReportsEachFailedAllocation) {
    const Ids candidates{1, 2, 4};
    const struct { std::u16string text; const Ids* candidates; } searches[] = {
        {u"zs", nullptr}, {u"s", nullptr}, {u"", nullptr}, {u"10", nullptr},
        {u"nnnnnnnnnx", nullptr}, {u"zs", &candidates}, {u"张s", nullptr},
    };
    for (const auto& row : searches) {
        SCOPED_TRACE(std::string(row.text.begin(), row.text.end()));
        Ids names, phones;
        ASSERT_EQ(search(row.text, names, phones, row.candidates), SEARCH_OK);
        const Ids expectedNames = names, expectedPhones = phones;
        ASSERT_GT(expectedNames.size() + expectedPhones.size(), 1u);
        int failures = 0;
        for (std::size_t nth = 1;; ++nth) {
            // Each run starts without the tree's cache and work areas, so that every
            // allocation of a first search fails in turn.
            SearchTreeDropCache(&tree);
            SearchTreeFreeWork(&tree);
            budget.arm(nth);
            const int result = search(row.text, names, phones, row.candidates);
            const bool failed = budget.failed;
            budget.disarm();
            if (!failed) {
                EXPECT_EQ(result, SEARCH_OK);
                break;
            }
            if (result == SEARCH_NOMEM) {
                ++failures;
                EXPECT_EQ(names, Ids{-7}) << nth;
                EXPECT_TRUE(phones.empty()) << nth;
            } else {
                // Only the tree's cache may fail quietly: the search takes the slower way.
                EXPECT_EQ(result, SEARCH_OK) << nth;
                EXPECT_EQ(names, expectedNames) << nth;
                EXPECT_EQ(phones, expectedPhones) << nth;
            }
        }
        EXPECT_GT(failures, 2);
    }
}

TEST_F(SearchOutOfMemory, TheFirstFailedAllocationOfASearchIsNotNoMatch) {
    budget.arm(1);
    Ids names, phones;
    EXPECT_EQ(search(u"zs", names, phones), SEARCH_NOMEM);
    budget.disarm();
    EXPECT_EQ(search(u"zs", names, phones), SEARCH_OK);
    EXPECT_EQ(names, (Ids{-7, 1, 2, 3}));
}

TEST_F(SearchOutOfMemory, AFailedAddLeavesNoTrace) {
    const std::u16string name = u"长重行a1，";
    const std::u16string phone = u"139/";
    for (std::size_t nth = 1;; ++nth) {
        const Ids lists = {tree.iCachedHits[2].size, tree.iCachedHits[25].size, tree.iCachedHits[SEARCH_LIST_ALL].size,
                           tree.SearchDataArray.size};
        budget.arm(nth);
        const int result = SearchTreeAddData(&tree, 9, units(name), name.size(), units(phone), phone.size());
        const bool failed = budget.failed;
        budget.disarm();
        if (!failed) {
            EXPECT_EQ(result, 1);
            EXPECT_GT(nth, 3u);
            break;
        }
        ASSERT_EQ(result, SEARCH_NOMEM) << nth;
        EXPECT_EQ(SearchTreeFindData(&tree, 9), nullptr) << nth;
        EXPECT_EQ((Ids{tree.iCachedHits[2].size, tree.iCachedHits[25].size, tree.iCachedHits[SEARCH_LIST_ALL].size,
                       tree.SearchDataArray.size}),
                  lists)
            << nth;
    }
    Ids names, phones;
    EXPECT_EQ(search(u"czx", names, phones), SEARCH_OK);
    EXPECT_EQ(names, (Ids{-7, 9}));
}

TEST_F(SearchOutOfMemory, SpellingAndPhoneMatchReportAFailedAllocation) {
    Ids names, phones;
    ASSERT_EQ(search(u"zs", names, phones), SEARCH_OK);
    std::vector<std::uint16_t> out(32);
    ScopedArray positions;
    int failures = 0;
    for (std::size_t nth = 1;; ++nth) {
        SearchTreeFreeWork(&tree);
        budget.arm(nth);
        const int result = SearchTreeGetPinYin(&tree, 2, out.data(), out.size(), positions.get());
        const bool failed = budget.failed;
        budget.disarm();
        if (!failed) {
            ASSERT_EQ(result, 1);
            EXPECT_EQ(positions.values(), (Ids{0, 5}));
            break;
        }
        EXPECT_EQ(result, SEARCH_NOMEM) << nth;
        ++failures;
    }
    EXPECT_GT(failures, 1);
    ASSERT_EQ(search(u"0086", names, phones), SEARCH_OK);
    SearchTreeFreeWork(&tree);
    budget.arm(1);
    EXPECT_EQ(SearchTreeGetPhoneMatch(&tree, 1, out.data(), out.size(), positions.get()), SEARCH_NOMEM);
    budget.disarm();
    EXPECT_EQ(SearchTreeGetPhoneMatch(&tree, 1, out.data(), out.size(), positions.get()), 1);
    EXPECT_EQ(positions.values(), (Ids{5, 6, 7, 8}));
}

TEST_F(SearchOutOfMemory, ATranslationThatCannotBeKeptIsCleared) {
    const std::u16string keypad = u"22233344455566677778889999";
    budget.arm(1);
    EXPECT_EQ(SearchTreeSetMatchFunc(&tree, units(keypad), keypad.size()), SEARCH_NOMEM);
    budget.disarm();
    EXPECT_EQ(tree.iMatchFunc, nullptr);
    EXPECT_EQ(SearchTreeSetMatchFunc(&tree, units(keypad), keypad.size()), SEARCH_OK);
    Ids names, phones;
    EXPECT_EQ(search(u"97", names, phones), SEARCH_OK);
    EXPECT_EQ(names, (Ids{-7, 1, 2, 3}));
}

// The front turns the engine's failure into a failed search and a log line; before, the
// lists came back empty as for a text that matches nothing.
TEST(SearchFrontOutOfMemory, ASearchThatRunsOutOfMemoryFailsAndLogs) {
    loadCommittedMultiTable();
    Budget budget;
    SearchCoreManager& manager = SearchCoreManager::share();
    manager.ResetWithAllocator(SearchFailingAlloc, &budget);
    std::vector<std::string> lines;
    fnd::AppLog::setSink([&](const std::string& line) { lines.push_back(line); });
    struct Restore {
        SearchCoreManager& manager;
        ~Restore() {
            fnd::AppLog::setSink({});
            manager.ResetWithAllocator(nullptr, nullptr);
        }
    } restore{manager};

    manager.AddContact(7, "张 三", {"567", "10086"});
    Ids names{42}, phones{42};
    budget.arm(1);
    EXPECT_FALSE(manager.Search("zs", nullptr, &names, &phones));
    budget.disarm();
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(phones.empty());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("SearchCoreManager: out of memory searching"), std::string::npos) << lines[0];

    EXPECT_TRUE(manager.Search("zs", nullptr, &names, &phones));
    EXPECT_EQ(names, Ids{7});

    std::string spelling = "old";
    Ids marks{9};
    budget.arm(1);
    EXPECT_FALSE(manager.GetPinYin(7, spelling, marks));
    budget.disarm();
    EXPECT_TRUE(spelling.empty());
    EXPECT_TRUE(marks.empty());

    budget.arm(1);
    EXPECT_FALSE(manager.SearchWithFunc("22233344455566677778889999", "97", nullptr, &names, nullptr));
    budget.disarm();
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(manager.SearchWithFunc("22233344455566677778889999", "97", nullptr, &names, nullptr));
    EXPECT_EQ(names, Ids{7});

    budget.arm(1);
    manager.AddContact(8, "李四", {});
    budget.disarm();
    EXPECT_TRUE(manager.Search("ls", nullptr, &names, nullptr));
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(lines.size(), 4u);
}

}  // namespace
}  // namespace kvn::test
