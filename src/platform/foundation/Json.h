#pragma once
// JSON values as the phone's reader keeps them: key order, and text, integer,
// real, boolean, null, array and object kept apart.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace fnd {

using Json = nlohmann::ordered_json;

struct JsonReadOptions {
    // Allow a top-level value that is not an object or array ("3", "\"x\"", "null").
    bool allowFragments = false;
};

// Lenient reader: malformed \u escapes and invalid UTF-8 inside strings become
// U+FFFD; never throws; returns none for anything it cannot read.
std::optional<Json> parseJson(std::string_view text, JsonReadOptions options = {});

// Compact writer, keys in insertion order; never throws (invalid UTF-8 is replaced).
std::string writeJson(const Json& value);

}  // namespace fnd
