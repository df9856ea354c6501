#include "platform/foundation/TextCut.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Where a character starts depends, for a few rules, on what comes before it: the
// pairs of a row of flags count from the row's start, and a joiner or mark binds to
// the letter or emoji before it. A point where the code point after is a letter, a
// symbol or a control (not a mark, joiner, syllable part or flag half) and the one
// before neither joins nor prepends is a boundary whatever precedes it, and the
// characters after it fall as they do in the whole text.
bool startsCharacterAnyway(std::string_view text, std::size_t at) {
    if (at == 0 || at >= text.size()) return true;  // the text's start and end
    if (isContinuation(text[at])) return false;
    // The code points on either side, read within a few bytes (a code point has at most four).
    const std::size_t sliceStart = at > 4 ? at - 4 : 0;
    const std::string_view slice = text.substr(sliceStart, 8);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(slice.data());
    const auto length = static_cast<std::int32_t>(slice.size());
    const auto mid = static_cast<std::int32_t>(at - sliceStart);
    std::int32_t next = mid, prev = mid;
    UChar32 after = 0, before = 0;
    U8_NEXT_OR_FFFD(bytes, next, length, after);
    U8_PREV_OR_FFFD(bytes, 0, prev, before);
    const auto afterKind = u_getIntPropertyValue(after, UCHAR_GRAPHEME_CLUSTER_BREAK);
    const auto beforeKind = u_getIntPropertyValue(before, UCHAR_GRAPHEME_CLUSTER_BREAK);
    const bool plainAfter = afterKind == U_GCB_OTHER || afterKind == U_GCB_CONTROL || afterKind == U_GCB_CR ||
                            afterKind == U_GCB_LF;
    const bool bindsForward = beforeKind == U_GCB_PREPEND || beforeKind == U_GCB_EXTEND || beforeKind == U_GCB_ZWJ ||
                              (beforeKind == U_GCB_CR && afterKind == U_GCB_LF);
    return plainAfter && !bindsForward;
}

// A regional indicator (half of a flag): four bytes, F0 9F 87 A6..BF.
constexpr std::size_t kIndicatorBytes = 4;
bool isIndicatorAt(std::string_view text, std::size_t at) {
    if (at + kIndicatorBytes > text.size()) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(text.data() + at);
    return b[0] == 0xF0 && b[1] == 0x9F && b[2] == 0x87 && b[3] >= 0xA6 && b[3] <= 0xBF;
}

// The start of the row of regional indicators that ends at `end` (`end` when none ends
// there). Only the row's length tells how its pairs fall, so the row is read whole,
// sixteen bytes a step where the processor can.
std::size_t indicatorRowStart(std::string_view text, std::size_t end) {
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi32(static_cast<int>(0xA6879FF0u));  // F0 9F 87 A6, as memory holds it
    const __m128i high = _mm_set1_epi32(static_cast<int>(0xBF879FF0u));
    while (end >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + end - 16));
        const __m128i within =
            _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(x, low), x), _mm_cmpeq_epi8(_mm_min_epu8(x, high), x));
        if (_mm_movemask_epi8(within) != 0xFFFF) break;
        end -= 16;
    }
#endif
    while (end >= kIndicatorBytes && isIndicatorAt(text, end - kIndicatorBytes)) end -= kIndicatorBytes;
    return end;
}

// How far before the bytes a cut keeps a boundary that holds whatever comes before is
// looked for: a few characters of any kind, as long as a letter with several marks.
constexpr std::size_t kSafeStartSearchBytes = 256;

// A point at or before `at` where a character starts whatever precedes it, found within
// kSafeStartSearchBytes or by counting a row of flags back to its start; none when the
// text there is one long character (thousands of marks).
std::optional<std::size_t> safeStartBefore(std::string_view text, std::size_t at) {
    std::size_t limit = at > kSafeStartSearchBytes ? at - kSafeStartSearchBytes : 0;
    for (std::size_t q = at;; --q) {
        if (startsCharacterAnyway(text, q)) return q;
        if (!isContinuation(text[q]) && isIndicatorAt(text, q)) {
            // Inside a row of flags the pairs fall from the row's start: a point an even
            // number of indicators in, after the first pair, starts a flag.
            const std::size_t row = indicatorRowStart(text, q);
            const std::size_t pairs = (q - row) / (2 * kIndicatorBytes);
            if (pairs > 0) return row + pairs * 2 * kIndicatorBytes;
            if (row == 0) return 0;
            // A row of one or two: look on before it.
            q = row;
            limit = std::min(limit, row > kSafeStartSearchBytes ? row - kSafeStartSearchBytes : 0);
        }
        if (q <= limit) return std::nullopt;
    }
}

// A character that shows nothing and binds to nothing on either side.
bool isInvisible(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) &&
           u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_CONTROL &&
           !u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL);
}

}  // namespace

std::size_t leadingInvisiblesEnd(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t at = 0;
    while (at < text.size()) {
        // Read a code point within a few bytes, so that no index outgrows the macros' own.
        const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size() - at, 4));
        std::int32_t next = 0;
        UChar32 c = 0;
        U8_NEXT(bytes + at, next, length, c);
        if (c < 0 || !isInvisible(c)) break;
        at += static_cast<std::size_t>(next);
    }
    return at;
}

std::size_t trailingInvisiblesStart(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t at = text.size();
    while (at > 0) {
        const std::size_t from = at > 4 ? at - 4 : 0;
        auto prev = static_cast<std::int32_t>(at - from);
        UChar32 c = 0;
        U8_PREV(bytes + from, 0, prev, c);
        if (c < 0 || !isInvisible(c)) break;
        at = from + static_cast<std::size_t>(prev);
    }
    return at;
}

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
    // Read from a point before the bound where a character starts whatever precedes it:
    // from there on the characters fall as in the whole text. Only within one character
    // longer than the search is the whole text read.
    const std::optional<std::size_t> safe = safeStartBefore(text, floor);
    const std::size_t from = safe.value_or(0);
    if (!breaks || !setCharacters(*breaks, text.substr(from))) return floor;
    if (safe) {
        // Read forward (the iterator's quick way) from there, keeping the last `count`
        // starts at or after the bound.
        std::vector<std::size_t> last(std::min(count, text.size() - from + 1));
        std::size_t kept = 0;
        if (from >= floor && from < text.size()) last[kept++] = from;  // the start read from is one too
        breaks->first();
        for (std::int32_t at = breaks->next(); at != icu::BreakIterator::DONE; at = breaks->next()) {
            const std::size_t boundary = from + static_cast<std::size_t>(at);
            if (boundary >= text.size()) break;
            if (boundary >= floor) last[kept++ % last.size()] = boundary;
        }
        if (kept == 0) return floor;
        // The earliest kept: the first, or once the ring has turned, the oldest in it.
        return kept <= last.size() ? last[0] : last[kept % last.size()];
    }
    // Within one long character: read back from the end.
    std::size_t first = text.size(), found = 0;
    breaks->last();
    for (std::int32_t at = breaks->previous(); at != icu::BreakIterator::DONE; at = breaks->previous()) {
        const auto boundary = from + static_cast<std::size_t>(at);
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
