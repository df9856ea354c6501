#pragma once
// The emptiness test for values that come from JSON or from the login data.
//
// A value counts as empty when it is missing, is not a text, is only spaces and tabs
// (line breaks do not count as blank), or is exactly "<null>", "null" or "(null)".

#include "platform/foundation/Json.h"

#include <optional>
#include <string>
#include <string_view>

namespace kvn {

class TypeJugdmentManager {
public:
    // The one shared instance, made on first use.
    static TypeJugdmentManager& shareInstance();

    static bool isEmptyString(const fnd::Json& value);                  // any JSON value
    static bool isEmptyString(const std::optional<std::string>& value);
    static bool isEmptyString(const std::string& value);
    static bool isEmptyString(std::string_view value);
    static bool isEmptyString(const char* value);                       // nullptr is missing
    static bool isEmptyString(std::nullopt_t) { return true; }

    TypeJugdmentManager(const TypeJugdmentManager&) = delete;
    TypeJugdmentManager& operator=(const TypeJugdmentManager&) = delete;

private:
    TypeJugdmentManager() = default;
};

}  // namespace kvn
