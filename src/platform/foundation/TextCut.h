#pragma once
// Cutting and masking texts in UTF-16 units, as the phone counts them, without
// ever leaving half of a surrogate pair: a cut backs off before a pair it would
// split, a mask that touches a pair covers it whole, one mask character a unit.
// And, for rules that count by character, a text cut into its code points.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

// The first `length` units, one fewer when the cut would fall inside a surrogate
// pair (an emoji is kept whole or left out); the whole text when it is shorter.
std::string utf16CutTo(std::string_view text, std::size_t length);

// `text` with each unit of [location, location + length) replaced by `mask`; a
// surrogate pair the range touches is covered whole, so the length stays the same
// and no half pair is left. None unless the range lies inside the text.
std::optional<std::string> utf16Mask(std::string_view text, std::size_t location, std::size_t length,
                                     char16_t mask = u'*');

// Each code point of UTF-8 `text` as a view into it, in order; an ill-formed
// sequence counts as one point for each maximal part ICU reads past.
std::vector<std::string_view> codePoints(std::string_view text);

}  // namespace fnd
