/*
 * Converts the Han characters of a UTF-8 text into plain pinyin, one code point at a time, using a
 * per-thread ICU Han-Latin transliterator. Each reading is then made plain for search: tone marks
 * are dropped, "ü" becomes "v" and the result is lower case. Every other code point is copied
 * unchanged.
 */
#include "platform/foundation/text.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <memory>

namespace fnd {

namespace {

// Transliterators are not safe to share between threads; each thread makes its own.
icu::Transliterator* hanLatin() {
    thread_local std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(
            icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, status));
        // When ICU cannot make the transform, this is null and pinyinOf copies the text unchanged.
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return transliterator.get();
}

bool isHan(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(c, &status) == USCRIPT_HAN && U_SUCCESS(status);
}

// A reading as the search wants it: marks dropped, "ü" as "v", lower case.
icu::UnicodeString plainReading(const icu::UnicodeString& reading) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return reading;
    // NFD splits tone marks from their letters. For example, "lǜ" becomes l, u, U+0308, U+0300,
    // which the loop below turns into "lv".
    const icu::UnicodeString decomposed = nfd->normalize(reading, status);
    if (U_FAILURE(status)) return reading;
    icu::UnicodeString out;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        // This check runs before the marks are dropped; otherwise the diaeresis would be discarded
        // and "ü" would read as "u".
        if ((c == u'u' || c == u'U') && i < decomposed.length() && decomposed.char32At(i) == 0x0308) {
            out.append(static_cast<UChar32>(u'v'));
            ++i;
            continue;
        }
        if (u_charType(c) == U_NON_SPACING_MARK) continue;
        out.append(c);
    }
    return out.toLower();
}

}  // namespace

std::string pinyinOf(std::string_view text) {
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::Transliterator* transliterator = hanLatin();
    icu::UnicodeString out;
    for (int32_t i = 0; i < source.length();) {
        const UChar32 c = source.char32At(i);
        const int32_t width = U16_LENGTH(c);
        i += width;
        // One character at a time: over a whole text the readings change with context.
        if (transliterator && isHan(c)) {
            icu::UnicodeString reading(c);
            transliterator->transliterate(reading);
            // An unchanged result means the transform had no reading for the character, so it is
            // kept as it is.
            if (reading != icu::UnicodeString(c)) {
                out.append(plainReading(reading));
                continue;
            }
        }
        out.append(c);
    }
    std::string result;
    out.toUTF8String(result);
    return result;
}

}  // namespace fnd
