/*
 * Cleans a picked contact number by text removals and a trim, then accepts it only at the mobile
 * length.
 */
#include "core/ContactPhoneNumber.h"

#include "platform/foundation/text.h"

#include <string_view>

namespace kvn {

namespace {

void removeAll(std::string& text, std::string_view part) {
    // The search resumes where the last match was erased, so each occurrence is removed from left
    // to right.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

}  // namespace

std::string ContactPhoneNumber::cleaned(const std::string& number) {
    std::string text = number;
    removeAll(text, " ");
    removeAll(text, "-");
    removeAll(text, "+86");
    return fnd::trimWhitespace(text);
}

std::optional<std::string> ContactPhoneNumber::pickedNumber(const std::optional<std::string>& number) {
    if (!number) return std::nullopt;
    std::string text = cleaned(*number);
    // "+86 138-0013-8000" loses its spaces, then its dashes, then "+86", which leaves
    // "13800138000": 11 units, so it is accepted.
    if (fnd::utf16Length(text) != kMobileLength) return std::nullopt;
    return text;
}

}  // namespace kvn
