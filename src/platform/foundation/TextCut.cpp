#include "platform/foundation/TextCut.h"

#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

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

}  // namespace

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
