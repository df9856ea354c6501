#pragma once
// The app's settings: server addresses, cipher keys, salts, app keys and secrets,
// read from a flat JSON object file (config/*.json, chosen with --config).
//
// shared() starts from defaultPath(); the app loads its --config file at start and
// calls require() with the names it needs, so a missing setting is a clear error
// rather than a failure later on. Values are secrets: nothing here logs a value.
// Thread-safe.

#include "platform/foundation/Json.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fnd {

class Settings {
public:
    // The app's settings, loaded from defaultPath() on first use (a failure is logged).
    static Settings& shared();
    // KORVENA_CONFIG when set, else config/sandbox.json in the source tree.
    static std::filesystem::path defaultPath();

    // Empty settings (tests make their own).
    Settings() = default;

    // Replaces every setting with the file's; on failure the settings are left as they
    // were and the error says which file and what is wrong with it.
    std::optional<std::string> load(const std::filesystem::path& path);

    // A text setting; a number gives its JSON text. Missing or of another kind: logs
    // once per name and returns "".
    std::string string(const std::string& name) const;
    std::optional<Json> value(const std::string& name) const;
    // A whole-number setting that has a default: `fallback` when it is missing, not a
    // number, or below `minimum` (nothing is logged: the default is meant).
    std::int64_t integer(const std::string& name, std::int64_t fallback, std::int64_t minimum = 1) const;
    // None when every name is present; otherwise an error naming every missing one.
    std::optional<std::string> require(const std::vector<std::string>& names) const;
    // Sets or (with null) removes one setting.
    void set(const std::string& name, const Json& value);

    // The file last loaded; empty if none was.
    std::filesystem::path path() const;

private:
    mutable std::mutex mutex_;
    Json values_ = Json::object();
    std::filesystem::path path_;
    mutable std::set<std::string> reported_;
};

}  // namespace fnd
