#pragma once
// The pinyin search engine's front: converts the app's texts, numbers and lists to the
// engine's UTF-16 units and arrays and back. Main thread only (KVN_ASSERT_MAIN_THREAD).
//
// Identifiers are taken as 32-bit integers, as the index files them. Texts may be of any
// length; positions count UTF-16 units.
//
// When the engine runs out of memory, an operation says so (false, outputs empty) and
// logs a line, rather than answering as if nothing matched.

#include "subnumber/search/SearchTree.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvn {

class SearchCoreManager {
public:
    using NumberList = std::vector<std::int64_t>;

    // The singleton: an empty index with the polyphone table loaded from the bundle's
    // "multipy_unicode.dat".
    static SearchCoreManager& share();

    SearchCoreManager(const SearchCoreManager&) = delete;
    SearchCoreManager& operator=(const SearchCoreManager&) = delete;
    ~SearchCoreManager();

    // Adds an entry unless the id exists; its phone text is every phone followed by "/".
    // Out of memory, nothing is added and a line is logged.
    void AddContact(std::int64_t contactId, const std::optional<std::string>& name,
                    const std::vector<std::string>& phones);
    void ReplaceContact(std::int64_t contactId, const std::optional<std::string>& name,
                        const std::vector<std::string>& phones);
    void DeleteContact(std::int64_t contactId);
    // Empties the index and clears the letter translation; the polyphone table stays.
    void Reset();
    // Reset, and from then on the engine takes its memory from `alloc` (unset: the C
    // library's); tests make allocations fail with it.
    void ResetWithAllocator(SearchAllocFunc alloc, void* context);

    // Sets the letter translation (26 units replacing a..z; unset, empty or shorter: none).
    // False when memory ran out: there is no translation then.
    bool SetMatchFunction(const std::optional<std::string>& text);
    // Searches without a letter translation. `candidates` limits the entries scanned; the
    // output lists are emptied and receive the ids of the ranked name hits and of the
    // entries whose phone text holds the text. Each list is optional. True when the search
    // ran; false when it failed for want of memory (the lists stay empty).
    bool Search(const std::optional<std::string>& text, const NumberList* candidates, NumberList* nameHits,
                NumberList* phoneHits);
    bool SearchWithFunc(const std::optional<std::string>& translation, const std::optional<std::string>& text,
                        const NumberList* candidates, NumberList* nameHits, NumberList* phoneHits);
    // Searches with the current letter translation.
    bool SearchDefault(const std::optional<std::string>& text, const NumberList* candidates, NumberList* nameHits,
                       NumberList* phoneHits);

    // The entry's name in pinyin ("ZhangSan") and the positions of the letters the last
    // search text matched. False, outputs emptied, for an unknown id or when memory ran out.
    bool GetPinYin(std::int64_t contactId, std::string& spelling, NumberList& positions);
    // The one phone number of the entry holding the last search text, and the positions
    // of the match within it (one list); both empty without a match. False, both empty, for
    // an unknown id or when memory ran out.
    bool GetPhoneNum(std::int64_t contactId, std::vector<std::string>& phones, std::vector<NumberList>& positions);

    // Cuts the number holding the matched positions out of a phone text of numbers each
    // followed by "/".
    static void ChangeToOranagePhones(std::u16string_view phoneText, const NumberList& matched,
                                      std::vector<std::string>& phones, std::vector<NumberList>& positions);
    static void ArrayToNSArray(NumberList& list, const Array& array);
    // A text's UTF-16 units; c_str() gives them terminated by 0.
    static std::u16string string_u2char(std::string_view text);

private:
    SearchCoreManager();
    bool searchWith(const std::optional<std::string>& translation, const std::optional<std::string>& text,
                    const NumberList* candidates, NumberList* nameHits, NumberList* phoneHits);

    SearchTree iSearchTree;
    std::string separateWord;
    std::optional<std::string> matchFunction;
};

}  // namespace kvn
