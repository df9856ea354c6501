#pragma once
// A character's section letter from its transliteration, shared by the contact sections
// (ChineseString.cpp) and the table of the common characters made at build time from the same
// transliteration (tables/HanInitials.cpp).

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace kvn::han {

// True where a text's first character does not decide its letter alone: the
// transliteration takes the reading of 藏, 重, 沈 and 秘 (and their compatibility forms,
// such as ㊙) from the word they start, and drops a combining mark.
inline bool wholeTextDecides(UChar32 c) {
    if ((U_GET_GC_MASK(c) & U_GC_M_MASK) != 0) return true;
    static constexpr UChar32 kWordStarts[] = {0x85CF, 0x91CD, 0x6C88, 0x79D8};  // 藏 重 沈 秘
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status)) return true;
    const icu::UnicodeString plain = nfkc->normalize(icu::UnicodeString(c), status);
    if (U_FAILURE(status)) return true;
    return std::any_of(std::begin(kWordStarts), std::end(kWordStarts),
                       [&](UChar32 start) { return c == start || plain == icu::UnicodeString(start); });
}

// The letter a transliteration files its text under: its first character upper case when
// that is a Latin letter A-Z, '#' for any other; 0 for an empty transliteration (the next
// character decides).
inline char letterOf(std::string_view latin) {
    if (latin.empty()) return 0;
    const char first = latin.front();
    if (first >= 'a' && first <= 'z') return static_cast<char>(first - 'a' + 'A');
    return first >= 'A' && first <= 'Z' ? first : '#';
}

}  // namespace kvn::han
