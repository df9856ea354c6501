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
// U+FFFD; never throws; returns none for anything it cannot read (including
// nesting deeper than 512 levels). Integers stay integers and reals stay reals.
std::optional<Json> parseJson(std::string_view text, JsonReadOptions options = {});

// The same reader without the tree: each value of `text` goes to `events` as it is
// read (the same repairs and limits as parseJson). False when the text is not JSON or
// `events` stopped the reading by answering false.
bool readJson(std::string_view text, nlohmann::json_sax<Json>& events);

// A value as the phone's boolValue reads it: booleans as they are, numbers as
// non-zero, texts by the prefix rule of fnd::boolValue; none for other kinds.
std::optional<bool> boolOf(const Json& value);

// Compact writer, keys in insertion order; never throws (invalid UTF-8 is replaced
// by U+FFFD, a real that is not finite is written as null).
std::string writeJson(const Json& value);

}  // namespace fnd
