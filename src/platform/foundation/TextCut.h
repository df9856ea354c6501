#pragma once
// Cutting and masking texts in UTF-16 units, as the phone counts them, without
// ever leaving half of a surrogate pair: a cut backs off before a pair it would
// split, a mask that touches a pair covers it whole, one mask character a unit.
// And, for rules that count by character, a text cut into its code points, and the
// start or end of a text that holds a given number of characters as a person sees them.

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

// The byte length of the longest start of UTF-8 `text` of no more than `maxBytes` that
// ends between code points: a cut inside a code point backs off to its start.
// text.size() when the text is within the bound.
std::size_t leadingPointsEnd(std::string_view text, std::size_t maxBytes);

// The byte length of the start of UTF-8 `text` that holds its first `count` characters
// (extended grapheme clusters: a letter with its combining marks, an emoji sequence, a
// flag), reading no more than `maxBytes` of it: where those characters take more bytes,
// the cut falls after the last whole character within `maxBytes`, or, when the first
// character alone is longer (a run of thousands of combining marks), at the last code
// point boundary within `maxBytes`. text.size() when the text is within both bounds.
std::size_t leadingCharactersEnd(std::string_view text, std::size_t count, std::size_t maxBytes);

// The same from the end: where the last `count` characters of `text` start, no more
// than `maxBytes` before its end. 0 when the text is within both bounds. Reads about
// `maxBytes` from the end (and a row of flags that reaches there, by its bytes alone),
// not the whole text, unless one character runs from before the bound.
std::size_t trailingCharactersStart(std::string_view text, std::size_t count, std::size_t maxBytes);

// The byte length of the run of characters that show nothing and bind to nothing (zero-
// width spaces, word joiners, byte order marks, soft hyphens; not marks of direction,
// joiners or selectors, which change how their neighbours look) that `text` starts with;
// and where the run of them that it ends with starts.
std::size_t leadingInvisiblesEnd(std::string_view text);
std::size_t trailingInvisiblesStart(std::string_view text);

}  // namespace fnd
