#pragma once
// Helpers for the pinyin engine's tests: UTF-16 texts, engine arrays and trees that free
// themselves, and the committed polyphone file.

#include "subnumber/search/SearchTree.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kvn::test {

inline const std::uint16_t* units(const std::u16string& text) {
    return reinterpret_cast<const std::uint16_t*>(text.data());
}

// resources/multipy_unicode.dat of the source tree.
std::filesystem::path committedMultiTable();
// Puts the committed polyphone table back (tests of the loader replace it).
void loadCommittedMultiTable();

class ScopedArray {
public:
    ScopedArray() { ArrayInit(&array_); }
    explicit ScopedArray(const std::vector<std::int64_t>& values) : ScopedArray() {
        for (std::int64_t v : values) array_.Append(&array_, v);
    }
    ~ScopedArray() { array_.Reset(&array_); }
    ScopedArray(const ScopedArray&) = delete;
    ScopedArray& operator=(const ScopedArray&) = delete;

    Array* get() { return &array_; }
    std::vector<std::int64_t> values() const {
        std::vector<std::int64_t> out;
        for (std::int64_t i = 0; i < array_.size; ++i) out.push_back(array_.GetValue(&array_, i));
        return out;
    }

private:
    Array array_;
};

// A tree over the committed tables, freed at the end of the test.
class TestTree {
public:
    TestTree() { SearchTreeInit(&tree_); }
    ~TestTree() { SearchTreeFree(&tree_); }
    TestTree(const TestTree&) = delete;
    TestTree& operator=(const TestTree&) = delete;

    SearchTree* get() { return &tree_; }

    bool add(std::int64_t id, const std::u16string& name, const std::u16string& phone = u"") {
        return SearchTreeAddData(&tree_, id, units(name), name.size(), units(phone), phone.size()) == 1;
    }
    // Name hits of a search, and phone hits when asked for.
    std::vector<std::int64_t> search(const std::u16string& text, std::vector<std::int64_t>* phoneHits = nullptr,
                                     const std::vector<std::int64_t>* candidates = nullptr) {
        ScopedArray names;
        ScopedArray phones;
        ScopedArray given(candidates ? *candidates : std::vector<std::int64_t>{});
        SearchTreeSearch(&tree_, units(text), text.size(), candidates ? given.get() : nullptr, names.get(),
                         phoneHits ? phones.get() : nullptr);
        if (phoneHits) *phoneHits = phones.values();
        return names.values();
    }
    // The match score of entry `id` against a text.
    std::int32_t score(std::int64_t id, const std::u16string& text) {
        SearchData* parsed = nullptr;
        SearchTreeSearch(&tree_, units(text), text.size(), nullptr, nullptr, nullptr);
        parsed = tree_.iCurSeachData;
        return SearchTreeMatchName(&tree_, SearchTreeFindData(&tree_, id), parsed, 0);
    }
    std::u16string spell(std::int64_t id, std::vector<std::int64_t>* positions = nullptr) {
        ScopedArray marks;
        std::vector<std::uint16_t> buffer(256);
        if (!SearchTreeGetPinYin(&tree_, id, buffer.data(), buffer.size(), marks.get())) return u"?";
        if (positions) *positions = marks.values();
        std::u16string out;
        for (std::size_t i = 0; buffer[i]; ++i) out += static_cast<char16_t>(buffer[i]);
        return out;
    }
    // The lists (0..37) an entry is filed in.
    std::vector<int> listsOf(std::int64_t id) const {
        std::vector<int> lists;
        for (int list = 0; list < SEARCH_LIST_COUNT; ++list) {
            const Array& a = tree_.iCachedHits[list];
            for (std::int64_t i = 0; i < a.size; ++i)
                if (reinterpret_cast<const SearchData*>(a.GetValue(&a, i))->id == id) lists.push_back(list);
        }
        return lists;
    }

private:
    SearchTree tree_;
};

}  // namespace kvn::test
