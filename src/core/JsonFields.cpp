/*
 * Every reader goes through jsonMember and then turns the member into text according to its kind.
 * The optional overloads pass none straight through.
 */
#include "core/JsonFields.h"

#include "platform/foundation/text.h"

#include <nlohmann/json.hpp>

namespace kvn {

const fnd::Json* jsonMember(const fnd::Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    // The pointer refers into `object`, so it stays valid only while that value lives and is not
    // modified.
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> jsonText(const fnd::Json& object, const char* key) {
    const fnd::Json* value = jsonMember(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::string> jsonText(const std::optional<fnd::Json>& object, const char* key) {
    return object ? jsonText(*object, key) : std::nullopt;
}

std::optional<std::string> jsonTextOrNumber(const fnd::Json& object, const char* key) {
    const fnd::Json* value = jsonMember(object, key);
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    // Numbers become text through fnd::describe; booleans, null, lists and objects fall through to
    // none.
    if (value->is_number()) return fnd::describe(*value);
    return std::nullopt;
}

std::optional<std::string> jsonTextOrNumber(const std::optional<fnd::Json>& object, const char* key) {
    return object ? jsonTextOrNumber(*object, key) : std::nullopt;
}

}  // namespace kvn
