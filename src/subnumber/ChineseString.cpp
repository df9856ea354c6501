#include "subnumber/ChineseString.h"
#include "subnumber/HanInitial.h"

#include "core/PreferencesMgr.h"
#include "core/SXPersonInfoEntity.h"
#include "platform/foundation/TextCut.h"
#include "platform/foundation/text.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace kvn {

namespace {

constexpr const char* kOtherKey = "#";

#include "subnumber/HanInitials.inc"

// The length of the UTF-8 sequence starting with `lead` (1 for a stray byte).
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

// The UTF-8 character (or stray byte) of a text that starts at byte `at`.
std::string_view characterAt(std::string_view text, std::size_t at) {
    return text.substr(at, std::min(sequenceLength(static_cast<unsigned char>(text[at])), text.size() - at));
}

// The UTF-8 characters of a text, one string each.
std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < text.size(); i += out.back().size()) out.push_back(characterAt(text, i));
    return out;
}

// UTF-16 code units of a text, for the phone's comparison order.
std::u16string utf16(std::string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto ch = characterAt(text, i);
        i += ch.size();
        char32_t c = static_cast<unsigned char>(ch[0]);
        if (ch.size() == 2) c = ((c & 0x1F) << 6) | (ch[1] & 0x3F);
        else if (ch.size() == 3) c = ((c & 0x0F) << 12) | ((ch[1] & 0x3F) << 6) | (ch[2] & 0x3F);
        else if (ch.size() == 4)
            c = ((c & 0x07) << 18) | ((ch[1] & 0x3F) << 12) | ((ch[2] & 0x3F) << 6) | (ch[3] & 0x3F);
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Each word's first letter upper case, its other letters lower case; words are
// separated by blanks and line breaks.
std::string capitalised(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool wordStart = true;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {  // a broken sequence stays as it is
            out.append(text.substr(std::size_t(start), std::size_t(i - start)));
            wordStart = false;
            continue;
        }
        if (u_isUWhiteSpace(c)) {
            wordStart = true;
        } else {
            c = wordStart ? u_toupper(c) : u_tolower(c);
            wordStart = false;
        }
        char buffer[U8_MAX_LENGTH];
        int32_t written = 0;
        UBool error = false;
        U8_APPEND(reinterpret_cast<uint8_t*>(buffer), written, U8_MAX_LENGTH, c, error);
        (void)error;  // a code point always fits
        out.append(buffer, std::size_t(written));
    }
    return out;
}

// The key letter of the texts that start with one character: the first letter of that
// character's transliteration. A name's first character is transliterated the same
// whatever follows it, so its key needs no transliteration of the whole name, except for
// - the few characters whose reading the transliteration takes from the word they start
//   (藏文, 重庆, 沈阳, 秘鲁: "zàng", "chóng", "shěn" and "bì" there, else other readings;
//   it matches their compatibility forms too, such as ㊙), where the two readings' first
//   letters differ (the table decides 沈, "shěn" either way),
// - a combining mark, which the transliteration drops (the next character decides),
// - a character it turns into nothing (the same).
// Those are read from a bounded start of the text (initialOf). The letters of every code
// point are worked out at build time with the same transliteration (HanInitials.inc), so a
// list needs no transliterator (whose making takes a tenth of a second and more and keeps
// some 6 MB) for a name that starts with any other character: rare Han characters, styled
// letters such as 𝐀, historic scripts and unassigned code points among them.
// 'A' to 'Z' or '#' for a text that starts with `c`; 0 when the whole text decides.
char initialOfCharacter(UChar32 c) {
    if (c < 0) return 0;
    const auto point = static_cast<char32_t>(c);
    for (const auto& range : kInitialsRanges) {
        if (point < range.first || point > range.last) continue;
        const char32_t offset = point - range.first;
        const std::size_t block = kInitialsBlocks[range.firstBlock + (offset >> kInitialsBlockBits)];
        const char initial =
            kInitials[(block << kInitialsBlockBits) | (offset & ((char32_t(1) << kInitialsBlockBits) - 1))];
        return initial == '?' ? 0 : initial;
    }
    return 0;
}

// The key and cleaned text of every display text met so far. The transliteration makes
// up nearly all of a key's cost and a name's key never changes, so each name's key is
// worked out once (when the contact first shows up, or after it was renamed) and kept.
// Thread-safe: the sections are built on the global queue.
class KnownKeys {
public:
    struct Entry {
        std::string key;
        std::string cleaned;
        std::u16string order;  // the key as UTF-16, what keys are compared by
    };

    static KnownKeys& shared() {
        static KnownKeys* const keys = new KnownKeys;  // lives to the end: workers may still read it
        return *keys;
    }

    // Room for `more` entries, so a first list of many names fills the table without
    // growing it again and again.
    void reserve(std::size_t more) {
        std::lock_guard lock(mutex_);
        entries_.reserve(std::min(entries_.size() + more, kLimit));
    }

    // The entry of a display text, worked out when it is new.
    Entry entryOf(const std::string& display) {
        {
            std::lock_guard lock(mutex_);
            if (auto it = entries_.find(display); it != entries_.end()) return it->second;
        }
        Entry entry;
        entry.key = ChineseString::sortKey(display, &entry.cleaned);
        entry.order = utf16(entry.key);
        std::lock_guard lock(mutex_);
        // Bounded: a book of more names than this starts the memory over rather than growing it.
        if (entries_.size() >= kLimit) entries_.clear();
        entries_.emplace(display, entry);
        return entry;
    }

private:
    static constexpr std::size_t kLimit = 50000;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

// The characters a key is read from: the start of the cleaned name (names are far shorter).
constexpr std::size_t kKeyCodePoints = 1024;
// The characters the transliteration is given once the marks that lead a name are passed:
// the longest word it reads together is two characters, each with its marks.
constexpr int32_t kStartCodePoints = 16;

// The bytes of a name its key is read from: a name of blanks and removed characters alone
// up to there files under "#" without the rest being read.
constexpr std::size_t kKeyWindowBytes = 16 * 1024;

// The start of a name its key is read from: up to kKeyWindowBytes, cut before a character.
std::string_view keyWindowOf(std::string_view name) {
    return name.substr(0, fnd::leadingPointsEnd(name, kKeyWindowBytes));
}

// The first `count` characters (or stray bytes) of a text.
std::string_view leadingCharacters(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (; end < text.size() && count > 0; --count) end += characterAt(text, end).size();
    return text.substr(0, end);
}

// The letter of a text, as its transliteration's first letter: the transliteration drops the
// nonspacing marks that lead it (those alone turn into nothing); a first character the table
// decides gives its letter (see initialOfCharacter), else a bounded start of the text from
// the first character after the marks gives the letter the whole text would. The
// transliteration's cost grows with the square of a run of marks: a name's start is all it
// is given.
char initialOf(std::string_view cleaned) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(cleaned.data());
    // The start of a name (kKeyCodePoints): far below what a 32-bit offset reaches.
    const auto length = static_cast<int32_t>(std::min<std::size_t>(cleaned.size(), INT32_MAX));
    int32_t start = 0;
    UChar32 c = 0;
    for (int32_t next = 0; start < length; start = next) {
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || (U_GET_GC_MASK(c) & U_GC_MN_MASK) == 0) break;
    }
    if (start == length) return kOtherKey[0];   // marks alone: nothing is left
    // The table has the letter of a text's first character; after marks the transliteration
    // reads the character within its word, as the whole text's would.
    if (start == 0)
        if (const char initial = initialOfCharacter(c)) return initial;
    int32_t end = start;
    for (int32_t counted = 0; end < length && counted < kStartCodePoints; ++counted) U8_FWD_1(bytes, end, length);
    const char letter =
        han::letterOf(ChineseString::transform(cleaned.substr(std::size_t(start), std::size_t(end - start))));
    return letter ? letter : kOtherKey[0];
}

std::string displayText(const ChineseString::Item& item) {
    if (const auto* text = std::get_if<std::string>(&item)) return *text;
    const auto& person = std::get<std::shared_ptr<SXPersonInfoEntity>>(item);
    return person ? person->displayName() : std::string();
}

// What sorting needs of one item: its key as compared, and its section title.
struct SortKey {
    std::u16string order;
    std::string title;
};

// The keys of the items and the order that sorts them: by key, the "#" group last.
// The wrappers are made afterwards, straight into the list handed out, from the kept keys:
// a first list of a process pays for every page of memory it touches.
std::vector<std::size_t> sortedOrder(const std::vector<ChineseString::Item>& items, std::vector<SortKey>& keys) {
    keys.resize(items.size());
    KnownKeys::shared().reserve(items.size());
    // From the back: prepare() works out a list from the front, so a first build of the
    // list it is working on (the screen opened as the sub-number mode starts) meets it
    // halfway instead of following it through names it is working out too.
    for (std::size_t i = items.size(); i-- > 0;) {
        KnownKeys::Entry known = KnownKeys::shared().entryOf(displayText(items[i]));
        keys[i] = {std::move(known.order), ChineseString::titleOf(known.key)};
    }
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a].order < keys[b].order; });
    // The "#" group goes last, in its sorted order.
    std::stable_partition(order.begin(), order.end(), [&](std::size_t i) { return keys[i].order != u"#"; });
    return order;
}

// The wrapper of an item whose key is kept.
ChineseString wrapperOf(const ChineseString::Item& item) {
    KnownKeys::Entry known = KnownKeys::shared().entryOf(displayText(item));
    ChineseString entry;
    entry.string = std::move(known.cleaned);
    entry.pinYin = std::move(known.key);
    entry.object = item;
    return entry;
}

}  // namespace

namespace {

// `text` without its special characters, up to its first `limit` characters (a stray byte
// counts as one).
std::string withoutSpecialCharacters(std::string_view text, std::size_t limit) {
    // The special characters by their first byte: most characters of a name (the Han
    // ones among them) start with a byte no special character starts with.
    struct Special {
        std::vector<std::uint32_t> packed;   // each character's bytes as one number, sorted
        bool leads[256] = {};
        static std::uint32_t pack(std::string_view ch) {
            std::uint32_t value = 0;
            for (const char byte : ch) value = (value << 8) | static_cast<unsigned char>(byte);
            return value;
        }
        Special() {
            for (auto ch : characters(ChineseString::kSpecialCharacters)) {
                leads[static_cast<unsigned char>(ch[0])] = true;
                packed.push_back(pack(ch));
            }
            std::sort(packed.begin(), packed.end());
        }
        bool has(std::string_view ch) const {
            return leads[static_cast<unsigned char>(ch[0])] && std::binary_search(packed.begin(), packed.end(), pack(ch));
        }
    };
    static const Special special;
    std::string out;
    out.reserve(std::min(text.size(), limit));
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size() && kept < limit;) {
        // A run of characters no special character starts like goes over whole.
        std::size_t run = i;
        for (unsigned char lead = 0;
             run < text.size() && kept < limit && !special.leads[lead = static_cast<unsigned char>(text[run])]; ++kept)
            run += lead < 0x80 ? 1 : std::min(sequenceLength(lead), text.size() - run);
        out.append(text.substr(i, run - i));
        if (run == text.size() || kept == limit) break;
        const auto ch = characterAt(text, run);
        if (!special.has(ch)) {
            out.append(ch);
            ++kept;
        }
        i = run + ch.size();
    }
    return out;
}

}  // namespace

std::string ChineseString::RemoveSpecialCharacter(std::string_view text) {
    return withoutSpecialCharacters(text, std::string::npos);
}

std::string ChineseString::transform(std::string_view text) {
    std::string latin = PreferencesMgr::transform(text);
    for (auto& c : latin)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return latin;
}

std::string ChineseString::sortKey(std::string_view display, std::string* cleanedOut) {
    if (cleanedOut) *cleanedOut = RemoveSpecialCharacter(fnd::trimmedOfWhitespaceAndNewlines(display));
    // The key is read from the name's start alone, cleaned as the whole name is (a name that
    // fits in it has the cleaned text's start).
    const std::string_view window = keyWindowOf(display);
    const bool cleanedWhole = cleanedOut && window.size() == display.size();
    std::string windowCleaned;
    if (!cleanedWhole)
        windowCleaned = withoutSpecialCharacters(fnd::trimmedOfWhitespaceAndNewlines(window), kKeyCodePoints);
    const std::string_view start = leadingCharacters(cleanedWhole ? *cleanedOut : windowCleaned, kKeyCodePoints);
    if (start.empty()) return kOtherKey;   // nothing left to file it by
    if (isAsciiLetter(start.front())) return capitalised(start);
    if (start.starts_with("长")) return "C";
    return std::string(1, initialOf(start));
}

void ChineseString::prepare(const std::vector<Item>& items) {
    KnownKeys::shared().reserve(items.size());
    for (const auto& item : items) KnownKeys::shared().entryOf(displayText(item));
}

std::string ChineseString::titleOf(const std::string& key) {
    if (key.empty()) return std::string();
    return key.substr(0, std::min(sequenceLength(static_cast<unsigned char>(key[0])), key.size()));
}

std::vector<ChineseString> ChineseString::ReturnSortChineseArrar(const std::vector<Item>& items) {
    std::vector<SortKey> keys;
    const auto order = sortedOrder(items, keys);
    std::vector<ChineseString> sorted;
    sorted.reserve(order.size());
    for (auto i : order) sorted.push_back(wrapperOf(items[i]));
    return sorted;
}

std::vector<ChineseString> ChineseString::SortArray(const std::vector<Item>& items) {
    return ReturnSortChineseArrar(items);
}

std::vector<std::vector<ChineseString>> ChineseString::LetterSortArray(const std::vector<Item>& items) {
    std::vector<SortKey> keys;
    const auto order = sortedOrder(items, keys);
    // Each section takes its memory once.
    std::vector<std::size_t> sizes;
    const std::string* current = nullptr;
    for (auto i : order) {
        if (!current || keys[i].title != *current) {
            sizes.push_back(0);
            current = &keys[i].title;
        }
        ++sizes.back();
    }
    std::vector<std::vector<ChineseString>> sections(sizes.size());
    std::size_t next = 0;
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        sections[s].reserve(sizes[s]);
        for (std::size_t k = 0; k < sizes[s]; ++k) sections[s].push_back(wrapperOf(items[order[next++]]));
    }
    return sections;
}

std::vector<std::string> ChineseString::IndexArray(const std::vector<Item>& items) {
    return titlesOf(LetterSortArray(items));
}

std::vector<std::string> ChineseString::titlesOf(const std::vector<std::vector<ChineseString>>& sections) {
    std::vector<std::string> titles;
    titles.reserve(sections.size());
    for (const auto& section : sections)
        if (!section.empty()) titles.push_back(titleOf(section.front().pinYin));
    return titles;
}

}  // namespace kvn
