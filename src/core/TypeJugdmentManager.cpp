/*
 * Implements the emptiness test. Each overload either decides at once for a missing or non-text
 * value, or reduces its input to a string view. That way one function holds the trimming and
 * placeholder rules.
 */
#include "core/TypeJugdmentManager.h"

#include "platform/foundation/text.h"

namespace kvn {

TypeJugdmentManager& TypeJugdmentManager::shareInstance() {
    // Function-local static: it is built on the first call, and the language makes that
    // initialisation thread-safe.
    static TypeJugdmentManager instance;
    return instance;
}

bool TypeJugdmentManager::isEmptyString(std::string_view value) {
    if (fnd::trimWhitespace(value).empty()) return true;
    // The placeholders compare against the whole text, untrimmed.
    return value == "<null>" || value == "null" || value == "(null)";
}

bool TypeJugdmentManager::isEmptyString(const fnd::Json& value) {
    // A JSON null, number, boolean, object or array counts as empty, not only a missing text.
    if (!value.is_string()) return true;
    return isEmptyString(std::string_view(value.get_ref<const std::string&>()));
}

bool TypeJugdmentManager::isEmptyString(const std::optional<std::string>& value) {
    return !value || isEmptyString(std::string_view(*value));
}

bool TypeJugdmentManager::isEmptyString(const std::string& value) { return isEmptyString(std::string_view(value)); }

bool TypeJugdmentManager::isEmptyString(const char* value) {
    // The null check comes first because building a string_view from a null pointer is undefined.
    return value == nullptr || isEmptyString(std::string_view(value));
}

}  // namespace kvn
