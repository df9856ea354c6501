/*
 * Loads the app's settings from a JSON object file and serves them to any thread. shared() loads
 * defaultPath() once on first use, and load() can later replace the whole set with another file's.
 * Every read and change goes through mutex_, which guards the values, the loaded path and the set
 * of names already logged. string() logs a missing or wrong-kind name only once until a reload or
 * set() for that name, and nothing here logs a value.
 */
#include "platform/foundation/Settings.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"

#include <cstdlib>

#include "KvnBuildPaths.h"

namespace fnd {

namespace {

// Line and column of a 1-based byte position, for an error message that shows where a
// file is broken without quoting its content (it holds secrets).
std::string positionOf(const std::string& text, std::size_t byte) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

Settings& Settings::shared() {
    static Settings instance;
    static std::once_flag loaded;
    // call_once makes exactly one load even when several threads call shared() at once. A failed
    // load is logged and leaves the settings empty.
    std::call_once(loaded, [] {
        if (auto error = instance.load(defaultPath())) AppLog::log("Settings: " + *error);
    });
    return instance;
}

std::filesystem::path Settings::defaultPath() {
    // An empty KORVENA_CONFIG counts as unset, so it falls through to the source-tree default.
    if (const char* path = std::getenv("KORVENA_CONFIG"); path && *path) return path;
    return std::filesystem::path(KVN_SOURCE_DIR) / "config" / "sandbox.json";
}

std::optional<std::string> Settings::load(const std::filesystem::path& path) {
    const std::string name = path.string();
    if (!AppPaths::fileExists(path)) return "settings file " + name + " does not exist";
    std::optional<std::string> text = AppPaths::readFile(path);
    if (!text) return "settings file " + name + " cannot be read";

    Json parsed;
    try {
        parsed = Json::parse(*text);
    } catch (const Json::parse_error& e) {
        // The parser's error byte becomes a line and column, so the message points at the fault
        // without quoting the file.
        return "settings file " + name + " is not valid JSON (" + positionOf(*text, e.byte) + ")";
    } catch (const std::exception&) {
        return "settings file " + name + " is not valid JSON";
    }
    if (!parsed.is_object()) return "settings file " + name + " must hold a JSON object";

    // The lock is taken only after the file is read and parsed, so readers are not held up by disk
    // work. A failed load returns earlier and leaves the old values whole.
    std::lock_guard lock(mutex_);
    values_ = std::move(parsed);
    path_ = path;
    // A name missing from the new file is logged again.
    reported_.clear();
    return std::nullopt;
}

std::string Settings::string(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(name);
    if (it != values_.end() && it->is_string()) return it->get<std::string>();
    // A number comes back as its JSON text, so 8080 gives "8080".
    if (it != values_.end() && it->is_number()) return it->dump();
    // insert() succeeds only the first time, so each name is logged once.
    if (reported_.insert(name).second) {
        AppLog::log(it == values_.end() ? "Settings: missing setting " + name
                                        : "Settings: setting " + name + " is not text");
    }
    return {};
}

std::optional<Json> Settings::value(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

std::int64_t Settings::integer(const std::string& name, std::int64_t fallback, std::int64_t minimum) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(name);
    if (it == values_.end() || !it->is_number()) return fallback;
    const double value = it->get<double>();
    // The negated test also sends a value that compares false, such as NaN, to the fallback. The
    // 9.2e18 cap stays below the int64 limit. With minimum 1, a 0 gives the fallback and 2.7
    // passes.
    if (!(value >= static_cast<double>(minimum)) || value >= 9.2e18) return fallback;
    // A float is truncated, so 2.7 gives 2. An integer is read directly rather than through the
    // double, which would round values above 2^53.
    return it->is_number_float() ? static_cast<std::int64_t>(value) : it->get<std::int64_t>();
}

std::optional<std::string> Settings::require(const std::vector<std::string>& names) const {
    std::lock_guard lock(mutex_);
    std::string missing;
    for (const std::string& name : names) {
        auto it = values_.find(name);
        // A null value counts as missing. With names {"a","b"} both absent, the error reads
        // "missing settings: a, b (in <path>)".
        if (it != values_.end() && !it->is_null()) continue;
        missing += (missing.empty() ? "" : ", ") + name;
    }
    if (missing.empty()) return std::nullopt;
    std::string source = path_.empty() ? std::string("no settings file loaded") : "in " + path_.string();
    return "missing settings: " + missing + " (" + source + ")";
}

void Settings::set(const std::string& name, const Json& value) {
    std::lock_guard lock(mutex_);
    if (value.is_null() || value.is_discarded()) {
        values_.erase(name);
    } else {
        values_[name] = value;
    }
    // A name that was changed or removed is logged again if it is later read and found missing or
    // wrong.
    reported_.erase(name);
}

std::filesystem::path Settings::path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

}  // namespace fnd
