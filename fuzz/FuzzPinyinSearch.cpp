// The pinyin search engine through its own UTF-16 interface: entries are added, replaced
// and deleted, and searched, spelled and phone-matched, with names and texts of mixed
// scripts (polyphones, Latin letters of both widths, digits, punctuation, lone surrogates,
// any unit, long runs). Besides the engine's own invariants, each search checks that
// - the letter-pair test and the dead-state memory change no answer;
// - a search whose Nth allocation fails either says it ran out of memory or answers as
//   the same search with all its memory does, and an add that fails leaves no trace;
// - every list of the index stays sorted by id, each entry once.

#include "subnumber/search/SearchInternal.h"
#include "subnumber/search/SearchTree.h"

#include "KvnBuildPaths.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_PINYIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_PINYIN_ASAN 1
#endif
#endif
#ifdef FUZZ_PINYIN_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Units worth meeting often: polyphones and letters that share initials, the two widths,
// digits, punctuation that may be jumped, blanks, surrogates alone and in pairs, the ends
// of the table range and of the full-width block.
const char16_t kUnits[] = u"zhangsnliecw"
                          u"ZSAX0123456789"
                          u"张三长重行那差著阿额哦王李一乐"
                          u"ＺＳｂ０"
                          u" -，/#"
                          u"\xD83D\xDE00\xDC00\xD800\xFFFF\xFF00\x4E00\x9FFF\x9FA6\x0001\x00FF\x0100";
constexpr std::size_t kUnitCount = sizeof kUnits / sizeof kUnits[0] - 1;

// At most this many operations of an input are run. Every list holds at most the 24 ids,
// and a text of thousands of units takes a few bytes, so a few dozen operations reach every
// state; the cap keeps the longest inputs about as quick as the short ones.
constexpr int kMaxOperations = 64;

// A match that would make more nodes than this counts as no match, and one remembers its
// dead states from this many nodes on. The engine's own bound (1.6 million nodes) takes a
// quarter of a second to reach under the sanitizers, and a search reaches it for every long
// name it scans; both are scaled down alike, so that texts of some dozen units reach them
// through the same code, and a bound reached in one order of the search is reached in the
// other as in the engine's own.
constexpr std::int64_t kScale = 256;
constexpr std::int64_t kNodeLimit = SEARCH_MATCH_NODE_LIMIT / kScale;
constexpr std::int64_t kDeadStateThreshold = 4096 / kScale;

// The engine's memory, failing the allocation the counter is armed for, as SearchFailingAlloc
// does. Under AddressSanitizer every block above its small sizes (128 KiB) is a mapping of
// its own, mapped, faulted in and unmapped each time: the pair lists of a tree (made with its
// first entry) and the facts of long names cost more than the rest of a run. Such blocks are
// kept when freed, poisoned, and handed out again for a request of up to their size: a use
// after the free, or past the end of the request, is still reported.
class KeptBlocks {
public:
    static void* alloc(void* context, void* block, std::size_t size) {
        auto* counter = static_cast<SearchFailingCounter*>(context);
        if (size == 0) {
            instance().keep(block);
            return nullptr;
        }
        if (++counter->calls == counter->failAt) {
            counter->failed = 1;
            return nullptr;
        }
        if (!block)
            if (void* kept = instance().take(size)) return kept;
        // A kept block's poisoned end is not read: ASan copies a block it moves unchecked.
        return std::realloc(block, size);
    }

private:
#ifdef FUZZ_PINYIN_ASAN
    static constexpr std::size_t kFrom = 64 * 1024;
    static constexpr std::size_t kMostBytes = std::size_t{256} << 20;
#endif

    static KeptBlocks& instance() {
        static KeptBlocks* blocks = new KeptBlocks;  // never freed: its blocks stay reachable
        return *blocks;
    }

    void keep(void* block) {
        if (!block) return;
#ifdef FUZZ_PINYIN_ASAN
        const std::size_t room = malloc_usable_size(block);  // the size first asked for, under ASan
        if (room >= kFrom && bytes_ + room <= kMostBytes) {
            ASAN_POISON_MEMORY_REGION(block, room);
            kept_.emplace(room, block);
            bytes_ += room;
            return;
        }
#endif
        std::free(block);
    }

    // The smallest kept block of the size up to twice it.
    void* take([[maybe_unused]] std::size_t size) {
#ifdef FUZZ_PINYIN_ASAN
        if (size < kFrom) return nullptr;
        const auto found = kept_.lower_bound(size);
        if (found == kept_.end() || found->first / 2 > size) return nullptr;
        void* block = found->second;
        bytes_ -= found->first;
        kept_.erase(found);
        ASAN_UNPOISON_MEMORY_REGION(block, size);
        // Not zeroed, as malloc's are not: filled as ASan fills a fresh block's start.
        std::memset(block, 0xBE, std::min<std::size_t>(size, 4096));
        return block;
#else
        return nullptr;
#endif
    }

#ifdef FUZZ_PINYIN_ASAN
    std::multimap<std::size_t, void*> kept_;
    std::size_t bytes_ = 0;
#endif
};

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

    std::uint16_t unit() {
        const std::uint8_t b = byte();
        if (b < 0xF0) return kUnits[b % kUnitCount];
        return static_cast<std::uint16_t>(byte() << 8 | byte());  // any unit
    }
    // A short text, or a pattern of up to 8 units repeated up to 256 times: up to 2,048
    // units, past every bound that depends on a text's length (the sort key's 127 units,
    // the score's 255, an array's 256-element chunk, the node limit) but the 12,544
    // elements of an array, which neither a trace nor its positions can reach.
    std::u16string text() {
        const std::uint8_t head = byte();
        std::u16string out;
        if (head < 0xE0) {
            for (int i = head % 24; i > 0 && more(); --i) out += static_cast<char16_t>(unit());
            return out;
        }
        std::u16string pattern;
        for (int i = 1 + (head & 7); i > 0 && more(); --i) pattern += static_cast<char16_t>(unit());
        for (int times = 1 + byte(); times > 0; --times) out += pattern;
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

const std::uint16_t* units(const std::u16string& text) { return reinterpret_cast<const std::uint16_t*>(text.data()); }

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_pinyin: %s\n", what);
    std::abort();
}

void check(bool condition, const char* what) {
    if (!condition) fail(what);
}

std::vector<std::int64_t> values(const Array& array) {
    std::vector<std::int64_t> out;
    for (std::int64_t i = 0; i < array.size; ++i) out.push_back(array.GetValue(&array, i));
    return out;
}

void checkList(const Array& list) {
    for (std::int64_t i = 1; i < list.size; ++i)
        check(reinterpret_cast<const SearchData*>(list.GetValue(&list, i - 1))->id <
                  reinterpret_cast<const SearchData*>(list.GetValue(&list, i))->id,
              "a list is out of id order");
}

void checkTree(const SearchTree& tree) {
    checkList(tree.SearchDataArray);
    for (const Array& list : tree.iCachedHits) checkList(list);
    if (tree.iPairHits)
        for (int i = 0; i < SEARCH_PAIR_CODES; ++i) checkList(tree.iPairHits[i]);
    check(tree.iCachedHits[SEARCH_LIST_ALL].size == tree.SearchDataArray.size, "list 37 is not every entry");
    for (std::int64_t i = 0; i < tree.SearchDataArray.size; ++i)
        check(tree.iCachedHits[SEARCH_LIST_ALL].GetValue(&tree.iCachedHits[SEARCH_LIST_ALL], i) ==
                  tree.SearchDataArray.GetValue(&tree.SearchDataArray, i),
              "list 37 holds other entries");
}

// Every list's size: an add that fails must leave them all as they were.
std::vector<std::int64_t> listSizes(const SearchTree& tree) {
    std::vector<std::int64_t> sizes;
    sizes.reserve(1 + SEARCH_LIST_COUNT + SEARCH_PAIR_CODES);
    sizes.push_back(tree.SearchDataArray.size);
    for (const Array& list : tree.iCachedHits) sizes.push_back(list.size);
    for (int i = 0; i < SEARCH_PAIR_CODES; ++i) sizes.push_back(tree.iPairHits ? tree.iPairHits[i].size : 0);
    return sizes;
}

struct Outcome {
    int result = SEARCH_OK;
    std::vector<std::int64_t> names;
    std::vector<std::int64_t> phones;
    bool operator==(const Outcome&) const = default;
};

class Session {
public:
    Session() {
        SearchTreeInitWithAllocator(&tree_, KeptBlocks::alloc, &budget_);
        SearchSetNodeLimit(&tree_, kNodeLimit);
        SearchSetDeadStateThreshold(&tree_, kDeadStateThreshold);
    }
    ~Session() { SearchTreeFree(&tree_); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void run(Reader& in) {
        for (int operations = 0; operations < kMaxOperations && in.more(); ++operations) {
            const std::uint8_t op = in.byte();
            const std::int64_t id = in.byte() % 24;
            switch (op % 8) {
            case 0:
            case 1: add(id, in.text(), in.text(), 0); break;
            case 2: SearchTreeDeleteData(&tree_, id); break;
            case 3: {
                const std::u16string name = in.text(), phone = in.text();
                const int result =
                    SearchTreeReplaceData(&tree_, id, units(name), name.size(), units(phone), phone.size());
                check(result == 1 || result == 0, "a replace failed with all its memory");
                break;
            }
            case 4: translate(in); break;
            case 5: add(id, in.text(), in.text(), 1 + in.byte()); break;
            default: search(in, op & 8 ? 1 + in.byte() : 0); break;
            }
            // Only adds, replaces and deletes file entries; the lists are checked after each
            // of them and at the end (over 1,400 lists: checking after every search as well
            // took a sixth of the time).
            if (op % 8 <= 3 || op % 8 == 5) checkTree(tree_);
        }
        checkTree(tree_);
    }

private:
    void add(std::int64_t id, const std::u16string& name, const std::u16string& phone, std::size_t failAfter) {
        // Only an add short of memory may fail.
        const std::vector<std::int64_t> before = failAfter > 0 ? listSizes(tree_) : std::vector<std::int64_t>{};
        const bool existed = SearchTreeFindData(&tree_, id) != nullptr;
        arm(failAfter);
        const int result = SearchTreeAddData(&tree_, id, units(name), name.size(), units(phone), phone.size());
        disarm();
        if (result == SEARCH_NOMEM) {
            check(failAfter > 0, "an add failed with all its memory");
            check(!existed && SearchTreeFindData(&tree_, id) == nullptr, "a failed add left its entry");
            check(listSizes(tree_) == before, "a failed add left the lists changed");
        } else {
            check(result == (existed ? 0 : 1), "an add answered wrongly");
        }
    }

    void translate(Reader& in) {
        const std::uint8_t how = in.byte();
        std::u16string translation;
        if (how % 3 == 1) translation = u"22233344455566677778889999";
        if (how % 3 == 2)
            for (int i = 0; i < 26; ++i) translation += static_cast<char16_t>(in.unit());
        arm(how >= 0x80 ? 1 : 0);
        const int result = SearchTreeSetMatchFunc(&tree_, translation.empty() ? nullptr : units(translation),
                                                  translation.size());
        disarm();
        check(result == SEARCH_OK || (result == SEARCH_NOMEM && how >= 0x80), "a translation failed wrongly");
        check((tree_.iMatchFunc != nullptr) == (result == SEARCH_OK && translation.size() >= 26),
              "the translation is not what was asked");
    }

    Outcome searchOnce(const std::u16string& text, const std::vector<std::int64_t>* candidates) {
        Array names, phones, given;
        ArrayInit(&names);
        ArrayInit(&phones);
        ArrayInit(&given);
        if (candidates)
            for (std::int64_t id : *candidates) given.Append(&given, id);
        Outcome outcome;
        outcome.result = SearchTreeSearch(&tree_, text.empty() ? nullptr : units(text), text.size(),
                                          candidates ? &given : nullptr, &names, &phones);
        outcome.names = values(names);
        outcome.phones = values(phones);
        names.Reset(&names);
        phones.Reset(&phones);
        given.Reset(&given);
        return outcome;
    }

    void search(Reader& in, std::size_t failAfter) {
        const std::u16string text = in.text();
        std::vector<std::int64_t> candidates;
        const bool withCandidates = in.byte() % 4 == 0;
        if (withCandidates)
            for (int i = in.byte() % 8; i > 0; --i) candidates.push_back(in.byte() % 28);
        const auto* given = withCandidates ? &candidates : nullptr;

        const Outcome expected = searchOnce(text, given);
        check(expected.result == SEARCH_OK, "a search failed with all its memory");
        const int pairs = SearchSetPairFilter(&tree_, 0);
        const std::int64_t threshold = SearchSetDeadStateThreshold(&tree_, 0);
        const Outcome plain = searchOnce(text, given);
        SearchSetPairFilter(&tree_, pairs);
        SearchSetDeadStateThreshold(&tree_, threshold);
        check(plain == expected, "the letter pairs or the dead states changed an answer");

        if (failAfter > 0) {
            arm(failAfter);
            const Outcome starved = searchOnce(text, given);
            const bool failed = budget_.failed;
            disarm();
            if (starved.result == SEARCH_NOMEM) {
                check(failed && starved.names.empty() && starved.phones.empty(), "a failed search kept hits");
            } else {
                check(starved == expected, "a search short of memory answered otherwise");
            }
            // The search text of the failed search is gone; search again for what follows.
            if (starved.result == SEARCH_NOMEM) searchOnce(text, given);
        }
        spellHits(expected, failAfter);
    }

    void spellHits(const Outcome& outcome, std::size_t failAfter) {
        std::vector<std::int64_t> ids(outcome.names.begin(), outcome.names.begin() + std::min<std::size_t>(4, outcome.names.size()));
        if (!outcome.phones.empty()) ids.push_back(outcome.phones.front());
        ids.push_back(23);
        for (std::int64_t id : ids) {
            const SearchData* entry = SearchTreeFindData(&tree_, id);
            std::vector<std::uint16_t> buffer(entry ? static_cast<std::size_t>(entry->nameLen) * 6 + 1 : 8);
            Array positions;
            ArrayInit(&positions);
            const int spelled = SearchTreeGetPinYin(&tree_, id, buffer.data(), buffer.size(), &positions);
            check(spelled == (entry ? 1 : 0), "a spelling failed with all its memory");
            // A name may hold U+0000, which the spelling writes as it is: bound by the room.
            for (std::int64_t p : values(positions))
                check(p >= 0 && static_cast<std::size_t>(p) + 1 < buffer.size(), "a marked position lies outside the spelling");
            if (failAfter > 0 && entry) {
                std::vector<std::uint16_t> starvedBuffer(buffer.size());
                Array starvedPositions;
                ArrayInit(&starvedPositions);
                arm(failAfter);
                const int starved =
                    SearchTreeGetPinYin(&tree_, id, starvedBuffer.data(), starvedBuffer.size(), &starvedPositions);
                disarm();
                check(starved == SEARCH_NOMEM || (starved == 1 && starvedBuffer == buffer &&
                                                   values(starvedPositions) == values(positions)),
                      "a spelling short of memory answered otherwise");
                starvedPositions.Reset(&starvedPositions);
            }
            std::vector<std::uint16_t> phone(entry && entry->pPhone ? 1 + std::char_traits<char16_t>::length(
                                                                              reinterpret_cast<const char16_t*>(entry->pPhone))
                                                                    : 1);
            const int matched = SearchTreeGetPhoneMatch(&tree_, id, phone.data(), phone.size(), &positions);
            check(matched == (entry ? 1 : 0), "a phone match failed with all its memory");
            for (std::int64_t p : values(positions))
                check(p >= 0 && static_cast<std::size_t>(p) + 1 < phone.size(), "a phone position lies outside");
            positions.Reset(&positions);
        }
    }

    void arm(std::size_t failAfter) { SearchFailingArm(&budget_, failAfter); }
    void disarm() { SearchFailingArm(&budget_, 0); }

    SearchFailingCounter budget_{};
    SearchTree tree_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool loaded = [] {
        PinYinLoadMultiTable(KVN_SOURCE_DIR "/resources/multipy_unicode.dat");
        return true;
    }();
    (void)loaded;
    Reader in(data, size);
    Session session;
    session.run(in);
    return 0;
}
