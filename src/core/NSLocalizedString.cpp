/*
 * Texts are looked up in one JSON object read from the bundle's strings/Localizable.json and kept
 * in statics under a mutex. The table is read again whenever the resource root differs from the
 * one it was read for.
 */
#include "core/NSLocalizedString.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"

#include <mutex>
#include <optional>

namespace kvn {

std::string NSLocalizedString(const std::string& key, const std::string& value) {
    static std::mutex mutex;
    static fnd::Bundle::Path cachedRoot;
    static fnd::Json table;
    static bool loaded = false;

    const fnd::Bundle::Path root = fnd::Bundle::resourceRoot();
    std::lock_guard lock(mutex);
    // A missing, unreadable or non-object file leaves an empty table that still counts as loaded,
    // so the read is not retried until the root changes.
    if (!loaded || root != cachedRoot) {
        loaded = true;
        cachedRoot = root;
        table = fnd::Json::object();
        std::optional<fnd::Bundle::Path> path = fnd::Bundle::resourcePath("strings/Localizable.json");
        std::optional<std::string> text = path ? fnd::AppPaths::readFile(*path) : std::nullopt;
        std::optional<fnd::Json> parsed = text ? fnd::parseJson(*text) : std::nullopt;
        if (parsed && parsed->is_object()) table = std::move(*parsed);
    }
    auto it = table.find(key);
    // An entry that is not text counts as missing.
    if (it == table.end() || !it->is_string()) return value.empty() ? key : value;
    return it->get<std::string>();
}

}  // namespace kvn
