#pragma once
// Small readers of one member of a JSON object, as the app reads server replies,
// page messages and stored records. A value that is not an object has no members;
// a member of another kind than the reader asks for counts as missing.
//
//   jsonText(reply, "respCode")         "000000"; none for 0, null or a list
//   jsonTextOrNumber(order, "order_id") "2024" for "2024" and for 2024 ("%@" form)

#include "platform/foundation/Json.h"

#include <optional>
#include <string>

namespace kvn {

// The member itself, none when missing (or when `object` is not an object).
const fnd::Json* jsonMember(const fnd::Json& object, const char* key);

// A text member as it is.
std::optional<std::string> jsonText(const fnd::Json& object, const char* key);
std::optional<std::string> jsonText(const std::optional<fnd::Json>& object, const char* key);

// A text member as it is, a number in its "%@" form; anything else is none.
std::optional<std::string> jsonTextOrNumber(const fnd::Json& object, const char* key);
std::optional<std::string> jsonTextOrNumber(const std::optional<fnd::Json>& object, const char* key);

}  // namespace kvn
