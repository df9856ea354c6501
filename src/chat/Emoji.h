#pragma once
// The chat's 35 emoji, the table that pairs each with the bracketed code that chat text
// carries on the wire, and the two conversions.

#include "platform/foundation/Json.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kvn {

class Emoji {
public:
    // The four UTF-8 bytes of a code point from U+10000 to U+3FFFF (the first byte is
    // always 0xF0, so other code points do not come out right).
    static std::string emojiWithCode(int code);
    // The 35 panel emoji in panel order; a new list each call.
    static std::vector<std::string> allEmoji();
};

class EmojiEmoticons {
public:
    static std::vector<std::string> allEmoticons();
};

struct EmojiCode {
    int codePoint;
    const char* wireCode;
};

// The 35 pairs, in panel order.
const std::array<EmojiCode, 35>& EmojiCodeTable();

class ConvertToCommonEmoticonsHelper {
public:
    // Panel emoji to wire codes, for a text about to be sent.
    static std::string convertToCommonEmoticons(const std::string& text);
    // Wire codes to panel emoji, for a received text; no text, a value of another kind
    // and the empty text give the empty text.
    static std::string convertToSystemEmoticons(const std::optional<std::string>& text);
    static std::string convertToSystemEmoticons(const fnd::Json& value);
};

}  // namespace kvn
