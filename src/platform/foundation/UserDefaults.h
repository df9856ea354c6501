#pragma once
// The app's user defaults: keyed JSON values kept in one file,
// Library/Preferences/<bundle id>.json under the app home.
//
// Every change writes the whole file atomically, so synchronize() has nothing left
// to do. The file is read on first use and again after the home changes. A file that
// cannot be read as a JSON object is renamed aside (<name>.broken-<seconds>) and the
// defaults start empty; it is never overwritten. All operations are thread-safe.

#include "platform/foundation/Json.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace fnd {

class UserDefaults {
public:
    static UserDefaults& standard();

    // The stored value as it was set; none if missing.
    std::optional<Json> object(const std::string& key) const;
    // Only a text value; none for anything else.
    std::optional<std::string> string(const std::string& key) const;
    // Numbers (reals truncated), booleans (0/1) and texts read by their leading number
    // ("42abc" is 42); 0 for anything else or a missing key.
    std::int64_t integer(const std::string& key) const;
    double doubleValue(const std::string& key) const;
    // Booleans as is, numbers non-zero, texts "YES"/"true"/"1"... as the phone reads them.
    bool boolValue(const std::string& key) const;
    // Only a JSON object / array value.
    std::optional<Json> dictionary(const std::string& key) const;
    std::optional<Json> array(const std::string& key) const;

    // Stores `value` and writes the file; a null value removes the key.
    void set(const std::string& key, const Json& value);
    void remove(const std::string& key);
    // Changes are already on disk; retries a write that failed. True when the file is current.
    bool synchronize();
    // Every key and value, as an object.
    Json dictionaryRepresentation() const;

    // Drops what is in memory and reads the file of the current home again.
    void reloadFromDisk();
    // The file the defaults live in (under the current home).
    std::filesystem::path filePath() const;
    // True when the file of the current home was there but could not be read (and was
    // moved aside): the app has run in this home before, so one-time clean-ups that
    // look for a missing flag must not take this for a first run.
    bool startedFromDamagedFile() const;

    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

private:
    UserDefaults() = default;
    void ensureLoaded() const;  // with mutex_ held
    void load() const;          // with mutex_ held
    bool write() const;         // with mutex_ held

    mutable std::mutex mutex_;
    mutable Json values_ = Json::object();
    mutable std::filesystem::path path_;
    mutable std::uint64_t loadedGeneration_ = 0;
    mutable bool loaded_ = false;
    // False when a broken file could not be moved aside: changes then stay in memory.
    mutable bool writable_ = true;
    // True when the last write failed.
    mutable bool unsaved_ = false;
    mutable bool damaged_ = false;
};

}  // namespace fnd
