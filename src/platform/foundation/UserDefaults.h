#pragma once
// The app's user defaults: keyed JSON values kept in one file,
// Library/Preferences/<bundle id>.json under the app home.
//
// Every change writes the whole file atomically (write, then rename), before set()
// returns; setInBackground() leaves the writing to a worker thread, and synchronize()
// waits until the file holds every change. The file is read on first use and again
// after the home changes. A file that cannot be read as a JSON object is renamed aside
// (<name>.broken-<seconds>) and the defaults start empty; it is never overwritten. All
// operations are thread-safe.

#include "platform/foundation/Json.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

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
    // Stores `value` at once (every read sees it) and has a worker thread write the file,
    // so the caller does not wait for the disk: for large values that change often, such
    // as cached replies. Changes reach the file in order. The file holds the value before
    // the home changes, after synchronize() and by the end of the process.
    void setInBackground(const std::string& key, const Json& value);
    void remove(const std::string& key);
    // Writes what the file does not hold yet (a change left to the worker, a write that
    // failed). True when the file is current.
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
    ~UserDefaults();
    void ensureLoaded() const;  // with mutex_ held
    void load() const;          // with mutex_ held
    bool write() const;         // with mutex_ held
    bool storeValue(const std::string& key, const Json& value);  // with mutex_ held; false when unchanged
    bool fileBehind() const;    // with mutex_ held: a change the file does not hold yet
    // Writes `text`, the state after `change`, unless the file already holds a later one.
    bool writeState(const std::filesystem::path& path, const std::string& text, std::uint64_t change) const;
    void runWriter();

    // Changes to the values so far (over every home), and the latest the file holds.
    // Writes go one at a time (writeMutex_), so an older state never replaces a newer one.
    mutable std::uint64_t changes_ = 0;
    mutable std::mutex writeMutex_;
    mutable std::uint64_t written_ = 0;  // under writeMutex_
    std::condition_variable wake_;
    bool writeWanted_ = false;
    bool stopping_ = false;
    std::thread writer_;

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
