/*
 * Wraps the C search-tree engine in a main-thread singleton that indexes contacts by name and
 * phone text and searches them. Incoming UTF-8 is turned into UTF-16 units through ICU, ids are
 * narrowed to the engine's 32-bit entry ids, and the engine's Arrays are copied back into int64
 * lists. A search first sends the letter translation, which is cached in matchFunction so an
 * unchanged one is not sent again, and then runs the tree search over optional candidates.
 * GetPinYin and GetPhoneNum read back match marks for one entry. Out-of-memory results are logged
 * and reported as false with the outputs left empty.
 */
#include "subnumber/SearchCoreManager.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/MainThread.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <climits>

namespace kvn {

namespace {

// An engine array freed when it goes out of scope.
class ScopedArray {
public:
    // The array is initialised on construction and reset in the destructor; copying is deleted so
    // that reset happens exactly once.
    ScopedArray() { ArrayInit(&array_); }
    ~ScopedArray() { array_.Reset(&array_); }
    ScopedArray(const ScopedArray&) = delete;
    ScopedArray& operator=(const ScopedArray&) = delete;

    Array* get() { return &array_; }

private:
    Array array_;
};

// char16_t and uint16_t have the same size, so the units pass to the engine unchanged, terminated
// by c_str().
const std::uint16_t* units(const std::u16string& text) {
    return reinterpret_cast<const std::uint16_t*>(text.c_str());
}

// Only the low 32 bits are kept: for example, 4294967297 becomes entry 1.
std::int32_t entryId(std::int64_t number) { return static_cast<std::int32_t>(number); }

// UTF-8 to UTF-16 units and back; invalid UTF-8 and unpaired surrogates read as U+FFFD.
std::u16string toUnits(std::string_view text) {
    // ICU takes int32 lengths, so any text longer than INT32_MAX bytes is cut at that length.
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    const icu::UnicodeString units = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), length));
    if (units.length() == 0) return {};
    return std::u16string(units.getBuffer(), static_cast<std::size_t>(units.length()));
}

void logOutOfMemory(const char* doing) {
    fnd::AppLog::log(std::string("SearchCoreManager: out of memory ") + doing);
}

// The read-only alias constructor (false: not terminated) reads the units in place before
// converting them to UTF-8.
std::string toText(std::u16string_view units) {
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(units.size(), INT32_MAX));
    std::string text;
    icu::UnicodeString(false, units.data(), length).toUTF8String(text);
    return text;
}

}  // namespace

SearchCoreManager& SearchCoreManager::share() {
    KVN_ASSERT_MAIN_THREAD();
    // Built on the first call, which the assertion above keeps on the main thread.
    static SearchCoreManager manager;
    return manager;
}

SearchCoreManager::SearchCoreManager() {
    SearchTreeInit(&iSearchTree);
    auto path = fnd::Bundle::pathForResource("multipy_unicode", "dat");
    if (path) PinYinLoadMultiTable(path->c_str());
    else {
        PinYinLoadMultiTable(nullptr);  // every character keeps its default reading
        fnd::AppLog::log("SearchCoreManager: no multipy_unicode.dat in the bundle");
    }
    // Appended after every phone in AddContact; ChangeToOranagePhones cuts numbers out at the same
    // "/".
    separateWord = "/";
}

SearchCoreManager::~SearchCoreManager() { SearchTreeFree(&iSearchTree); }

std::u16string SearchCoreManager::string_u2char(std::string_view text) { return toUnits(text); }

void SearchCoreManager::AddContact(std::int64_t contactId, const std::optional<std::string>& name,
                                   const std::vector<std::string>& phones) {
    KVN_ASSERT_MAIN_THREAD();
    std::string phoneText;
    // For example, phones {"123","456"} give the phone text "123/456/".
    for (const std::string& phone : phones) phoneText += phone + separateWord;
    const std::u16string nameUnits = name ? string_u2char(*name) : std::u16string();
    const std::u16string phoneUnits = string_u2char(phoneText);
    // Lengths are counted in UTF-16 units; an absent name is passed with length 0.
    if (SearchTreeAddData(&iSearchTree, entryId(contactId), units(nameUnits), nameUnits.size(), units(phoneUnits),
                          phoneUnits.size()) == SEARCH_NOMEM)
        logOutOfMemory("adding a contact");
}

void SearchCoreManager::ReplaceContact(std::int64_t contactId, const std::optional<std::string>& name,
                                       const std::vector<std::string>& phones) {
    // The delete comes first because adding an id that already exists adds nothing.
    DeleteContact(contactId);
    AddContact(contactId, name, phones);
}

void SearchCoreManager::DeleteContact(std::int64_t contactId) {
    KVN_ASSERT_MAIN_THREAD();
    SearchTreeDeleteData(&iSearchTree, entryId(contactId));
}

// Keeps the tree's current allocator and context, so an allocator installed by ResetWithAllocator
// survives later resets.
void SearchCoreManager::Reset() { ResetWithAllocator(iSearchTree.iAlloc, iSearchTree.iAllocContext); }

void SearchCoreManager::ResetWithAllocator(SearchAllocFunc alloc, void* context) {
    KVN_ASSERT_MAIN_THREAD();
    // The fresh tree has no translation; without this, SetMatchFunction's early return could skip
    // sending one the cache still held.
    matchFunction.reset();
    SearchTreeFree(&iSearchTree);
    SearchTreeInitWithAllocator(&iSearchTree, alloc, context);
}

bool SearchCoreManager::SetMatchFunction(const std::optional<std::string>& text) {
    KVN_ASSERT_MAIN_THREAD();
    // Two unset optionals compare equal, so repeating either the same text or no text leaves the
    // engine untouched.
    if (text == matchFunction) return true;
    const std::u16string translation = text ? string_u2char(*text) : std::u16string();
    // Unset sends a null pointer; set but empty sends a pointer with length 0.
    if (SearchTreeSetMatchFunc(&iSearchTree, text ? units(translation) : nullptr, translation.size()) ==
        SEARCH_NOMEM) {
        matchFunction.reset();  // the engine has no translation now
        logOutOfMemory("setting the letter translation");
        return false;
    }
    matchFunction = text;
    return true;
}

bool SearchCoreManager::Search(const std::optional<std::string>& text, const NumberList* candidates,
                               NumberList* nameHits, NumberList* phoneHits) {
    // This passes an engaged empty text, not an unset one, so a translation set earlier is
    // replaced by the empty, translation-free one.
    return searchWith(std::string(), text, candidates, nameHits, phoneHits);
}

bool SearchCoreManager::SearchWithFunc(const std::optional<std::string>& translation,
                                       const std::optional<std::string>& text, const NumberList* candidates,
                                       NumberList* nameHits, NumberList* phoneHits) {
    return searchWith(translation, text, candidates, nameHits, phoneHits);
}

bool SearchCoreManager::searchWith(const std::optional<std::string>& translation,
                                   const std::optional<std::string>& text, const NumberList* candidates,
                                   NumberList* nameHits, NumberList* phoneHits) {
    KVN_ASSERT_MAIN_THREAD();
    if (!SetMatchFunction(translation)) {
        // Searching without the translation asked for would answer another question.
        if (nameHits) nameHits->clear();
        if (phoneHits) phoneHits->clear();
        return false;
    }
    return SearchDefault(text, candidates, nameHits, phoneHits);
}

bool SearchCoreManager::SearchDefault(const std::optional<std::string>& text, const NumberList* candidates,
                                      NumberList* nameHits, NumberList* phoneHits) {
    KVN_ASSERT_MAIN_THREAD();
    // The outputs are cleared first so every failure path below leaves them empty.
    if (nameHits) nameHits->clear();
    if (phoneHits) phoneHits->clear();
    ScopedArray candidateIds;
    if (candidates)
        for (std::int64_t id : *candidates) {
            Array* ids = candidateIds.get();
            // Candidates past the limit are dropped, and the search still runs over the first
            // ARRAY_MAX_ELEMENTS of them.
            if (ids->size >= ARRAY_MAX_ELEMENTS) break;  // an engine array holds no more
            if (!ids->Append(ids, entryId(id))) {
                logOutOfMemory("listing the candidates of a search");
                return false;
            }
        }
    ScopedArray names;
    ScopedArray numbers;
    const std::u16string typed = text ? string_u2char(*text) : std::u16string();
    // A null output array tells the engine to skip that list; any result other than SEARCH_OK is
    // treated as running out of memory.
    if (SearchTreeSearch(&iSearchTree, text ? units(typed) : nullptr, typed.size(),
                         candidates ? candidateIds.get() : nullptr, nameHits ? names.get() : nullptr,
                         phoneHits ? numbers.get() : nullptr) != SEARCH_OK) {
        logOutOfMemory("searching");
        return false;
    }
    if (nameHits) ArrayToNSArray(*nameHits, *names.get());
    if (phoneHits) ArrayToNSArray(*phoneHits, *numbers.get());
    return true;
}

bool SearchCoreManager::GetPinYin(std::int64_t contactId, std::string& spelling, NumberList& positions) {
    KVN_ASSERT_MAIN_THREAD();
    spelling.clear();
    positions.clear();
    const SearchData* entry = SearchTreeFindData(&iSearchTree, entryId(contactId));
    if (!entry) return false;
    // Each name unit can spell at most PINYIN_MAX_SYLLABLE_LENGTH letters, plus one zero for the
    // terminator; for example, a 2-unit name gets 2×max+1 zeroed units.
    std::u16string buffer(static_cast<std::size_t>(entry->nameLen) * PINYIN_MAX_SYLLABLE_LENGTH + 1, u'\0');
    ScopedArray marks;
    if (SearchTreeGetPinYin(&iSearchTree, entryId(contactId), reinterpret_cast<std::uint16_t*>(buffer.data()),
                            buffer.size(), marks.get()) == SEARCH_NOMEM) {
        logOutOfMemory("spelling a name");
        return false;
    }
    // Cuts the zero padding off at the engine's terminator.
    buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
    spelling = toText(buffer);
    ArrayToNSArray(positions, *marks.get());
    return true;
}

bool SearchCoreManager::GetPhoneNum(std::int64_t contactId, std::vector<std::string>& phones,
                                    std::vector<NumberList>& positions) {
    KVN_ASSERT_MAIN_THREAD();
    phones.clear();
    positions.clear();
    const SearchData* entry = SearchTreeFindData(&iSearchTree, entryId(contactId));
    if (!entry) return false;
    std::size_t length = 0;
    while (entry->pPhone && entry->pPhone[length]) ++length;
    std::u16string phoneText(length + 1, u'\0');
    ScopedArray marks;
    if (SearchTreeGetPhoneMatch(&iSearchTree, entryId(contactId), reinterpret_cast<std::uint16_t*>(phoneText.data()),
                                phoneText.size(), marks.get()) == SEARCH_NOMEM) {
        logOutOfMemory("matching a phone number");
        return false;
    }
    // Drops the terminator slot so the separator searches see only the numbers.
    phoneText.resize(length);
    NumberList matched;
    ArrayToNSArray(matched, *marks.get());
    ChangeToOranagePhones(phoneText, matched, phones, positions);
    return true;
}

void SearchCoreManager::ChangeToOranagePhones(std::u16string_view phoneText, const NumberList& matched,
                                              std::vector<std::string>& phones, std::vector<NumberList>& positions) {
    // Only the first and last marks bound the number; marks that are out of order or outside the
    // text give no number at all.
    if (matched.empty()) return;
    const std::int64_t first = matched.front();
    const std::int64_t last = matched.back();
    const auto size = static_cast<std::int64_t>(phoneText.size());
    if (first < 0 || last < first || last >= size) return;
    const std::u16string separator = string_u2char("/");
    // For example, "123/456/" with marks {4,5}: rfind from 3 finds "/" at 3, so start is 4; find
    // from 5 finds "/" at 7, so end is 7. The result is "456" with positions {0,1}.
    std::size_t before = first > 0 ? phoneText.rfind(separator, static_cast<std::size_t>(first - 1))
                                   : std::u16string_view::npos;
    std::int64_t start = before == std::u16string_view::npos ? 0 : static_cast<std::int64_t>(before) + 1;
    std::size_t after = phoneText.find(separator, static_cast<std::size_t>(last));
    std::int64_t end = after == std::u16string_view::npos ? size : static_cast<std::int64_t>(after);
    phones.push_back(toText(phoneText.substr(static_cast<std::size_t>(start),
                                                          static_cast<std::size_t>(end - start))));
    NumberList within;
    // Positions are shifted so they count from the start of the cut-out number.
    for (std::int64_t position : matched) within.push_back(position - start);
    positions.push_back(std::move(within));
}

void SearchCoreManager::ArrayToNSArray(NumberList& list, const Array& array) {
    list.clear();
    // Values are copied in index order through the array's own accessor.
    for (std::int64_t i = 0; i < array.size; ++i) list.push_back(array.GetValue(&array, i));
}

}  // namespace kvn
