/*
 * Every string form is percent-escaped through fnd::percentEscape. A null C string gives an empty
 * string, and an absent optional stays absent.
 */
#include "core/NSStringAddition.h"

#include "platform/foundation/text.h"

namespace kvn {

std::string NSStringAddition::encodeToPercentEscapeString(std::string_view input) {
    return fnd::percentEscape(input);
}

std::string NSStringAddition::encodeToPercentEscapeString(const std::string& input) {
    return fnd::percentEscape(input);
}

std::string NSStringAddition::encodeToPercentEscapeString(const char* input) {
    return input ? fnd::percentEscape(input) : std::string();
}

std::optional<std::string> NSStringAddition::encodeToPercentEscapeString(const std::optional<std::string>& input) {
    if (!input) return std::nullopt;
    return fnd::percentEscape(*input);
}

}  // namespace kvn
