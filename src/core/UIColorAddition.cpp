/*
 * Turns hex colour texts into colours. colorWithHex trims and upper-cases the text, checks its
 * length and drops a leading "#". It then reads three two-character components through component()
 * and hexPrefixValue().
 */
#include "core/UIColorAddition.h"

#include "platform/foundation/text.h"

#include <optional>
#include <string>

namespace kvn {

namespace {

// The hex digits at the start of `text` as a number; 0 when it starts with none.
unsigned hexPrefixValue(const std::string& text) {
    // Stops at the first character that is not a hex digit, so "1G" gives 1 and "G1" gives 0. A
    // bad pair therefore reads as 0 instead of failing the whole colour.
    unsigned value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            break;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

float component(const std::string& text, std::size_t location) {
    // Positions and lengths count UTF-16 units, and a pair beyond the end of the text gives none,
    // which reads as 0. Example: "80" gives 128 / 255, about 0.502.
    const std::optional<std::string> digits = fnd::utf16Substring(text, location, 2);
    return static_cast<float>(hexPrefixValue(digits.value_or(std::string()))) / 255.0f;
}

}  // namespace

ui::Color UIColorAddition::colorWithHex(std::string_view color, float alpha) {
    std::string text = fnd::trimWhitespaceAndNewlines(color);
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');

    const std::size_t length = fnd::utf16Length(text);
    // Checked before "#" is removed. "ABCDEF" and "#ABCDEF" pass, and so does "ABCDEFG", of which
    // only the first six characters are read.
    if (length < 6 || length > 7) return ui::Color::clear();
    if (text.starts_with('#')) text.erase(0, 1);
    // Catches a six-character text that starts with "#". For example, "#ABCDE" passes the first
    // check but has only five characters once the "#" is gone.
    if (fnd::utf16Length(text) < 6) return ui::Color::clear();

    return ui::Color{component(text, 0), component(text, 2), component(text, 4), alpha};
}

}  // namespace kvn
