#pragma once
// A character's section letter from its transliteration, shared by the contact sections
// (ChineseString.cpp) and the table of every character made at build time from the same
// transliteration (tables/HanInitials.cpp).

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <string_view>

namespace kvn::han {

// The words whose first character the transliteration reads otherwise than alone:
// 藏文 "zàng", 重庆 "chóng", 沈阳 "shěn" and 秘鲁 "bì".
inline constexpr char16_t kWordsReadTogether[][3] = {u"藏文", u"重庆", u"沈阳", u"秘鲁"};

// The word of kWordsReadTogether that `c` starts (or one of its compatibility forms, such
// as ㊙ for 秘), null for any other character.
inline const char16_t* wordStartedBy(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    icu::UnicodeString plain(c);
    if (U_SUCCESS(status)) plain = nfkc->normalize(plain, status);
    for (const auto& word : kWordsReadTogether)
        if (c == word[0] || (U_SUCCESS(status) && plain == icu::UnicodeString(word[0]))) return word;
    return nullptr;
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
