#include "platform/foundation/TextCut.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace fnd {

namespace {

icu::UnicodeString units(std::string_view text) {
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), length));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// This thread's iterator over characters as a person sees them (grapheme clusters);
// none when ICU cannot make one.
icu::BreakIterator* characterBreaks() {
    thread_local const std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return breaks.get();
}

bool isContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// `at` moved back (or forward) onto the start of the code point it falls in.
std::size_t pointStartBefore(std::string_view text, std::size_t at) {
    for (int step = 0; step < 3 && at > 0 && at < text.size() && isContinuation(text[at]); ++step) --at;
    return at;
}
std::size_t pointStartAfter(std::string_view text, std::size_t at) {
    for (int step = 0; step < 3 && at < text.size() && isContinuation(text[at]); ++step) ++at;
    return at;
}

// `text` (UTF-8, read in place) set as the iterator's text; false when ICU refuses it.
// The iterator keeps a shallow copy: it is not used again before its next text.
bool setCharacters(icu::BreakIterator& breaks, std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    UText utext = UTEXT_INITIALIZER;
    utext_openUTF8(&utext, text.data(), static_cast<std::int64_t>(text.size()), &status);
    if (U_SUCCESS(status)) breaks.setText(&utext, status);
    utext_close(&utext);
    return U_SUCCESS(status);
}

}  // namespace

std::size_t leadingPointsEnd(std::string_view text, std::size_t maxBytes) {
    return text.size() <= maxBytes ? text.size() : pointStartBefore(text, maxBytes);
}

std::size_t leadingCharactersEnd(std::string_view text, std::size_t count, std::size_t maxBytes) {
    // A character takes at least one byte: a text of no more bytes than both bounds is whole.
    if (text.size() <= count && text.size() <= maxBytes) return text.size();
    if (count == 0) return 0;
    const bool whole = text.size() <= maxBytes;
    const std::size_t window = whole ? text.size() : pointStartBefore(text, maxBytes);
    icu::BreakIterator* breaks = characterBreaks();
    // Read with the code point after it, which tells whether the window's end is a boundary.
    const std::size_t read = whole ? window : pointStartAfter(text, window + 1);
    if (!breaks || !setCharacters(*breaks, text.substr(0, read))) return window;
    std::size_t last = 0, found = 0;
    breaks->first();
    for (std::int32_t at = breaks->next(); at != icu::BreakIterator::DONE; at = breaks->next()) {
        const auto boundary = static_cast<std::size_t>(at);
        if (!whole && boundary > window) break;
        last = boundary;
        if (++found == count) return last;
    }
    if (whole) return text.size();
    return last > 0 ? last : window;
}

std::size_t trailingCharactersStart(std::string_view text, std::size_t count, std::size_t maxBytes) {
    if (text.size() <= count && text.size() <= maxBytes) return 0;
    if (count == 0) return text.size();
    const std::size_t floor = text.size() > maxBytes ? pointStartAfter(text, text.size() - maxBytes) : 0;
    icu::BreakIterator* breaks = characterBreaks();
    // The whole text is read (from its end): a character's start may depend on what
    // comes before it (the pairs of a row of flags).
    if (!breaks || !setCharacters(*breaks, text)) return floor;
    std::size_t first = text.size(), found = 0;
    breaks->last();
    for (std::int32_t at = breaks->previous(); at != icu::BreakIterator::DONE; at = breaks->previous()) {
        const auto boundary = static_cast<std::size_t>(at);
        if (boundary < floor) break;
        first = boundary;
        if (++found == count) break;
    }
    return first < text.size() ? first : floor;
}

std::string utf16CutTo(std::string_view text, std::size_t length) {
    const icu::UnicodeString all = units(text);
    if (length >= static_cast<std::size_t>(all.length())) return utf8(all);
    auto end = static_cast<std::int32_t>(length);
    if (end > 0 && U16_IS_LEAD(all.charAt(end - 1)) && U16_IS_TRAIL(all.charAt(end))) --end;
    return utf8(all.tempSubString(0, end));
}

std::optional<std::string> utf16Mask(std::string_view text, std::size_t location, std::size_t length,
                                     char16_t mask) {
    icu::UnicodeString all = units(text);
    const auto size = static_cast<std::size_t>(all.length());
    if (location > size || length > size - location) return std::nullopt;
    if (length == 0) return utf8(all);
    auto begin = static_cast<std::int32_t>(location);
    auto end = static_cast<std::int32_t>(location + length);
    if (begin > 0 && U16_IS_TRAIL(all.charAt(begin)) && U16_IS_LEAD(all.charAt(begin - 1))) --begin;
    if (end < all.length() && U16_IS_LEAD(all.charAt(end - 1)) && U16_IS_TRAIL(all.charAt(end))) ++end;
    for (std::int32_t i = begin; i < end; ++i) all.setCharAt(i, mask);
    return utf8(all);
}

std::vector<std::string_view> codePoints(std::string_view text) {
    std::vector<std::string_view> points;
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        points.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return points;
}

}  // namespace fnd
