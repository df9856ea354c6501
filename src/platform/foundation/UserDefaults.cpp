#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/text.h"

#include <cmath>
#include <limits>

namespace fnd {

namespace {

// The defaults hold small settings (cached replies live in files of their own). A valid
// file of any size the app could have written is read; only one far larger than that,
// which no run of the app makes, is kept aside rather than read into memory.
constexpr std::size_t kMaxDefaultsBytes = AppPaths::kMaxFileBytes;

// Equal and stored alike: 1 and 1.0 compare equal as JSON but are written apart.
bool sameStoredValue(const Json& a, const Json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
            if (x.key() != y.key() || !sameStoredValue(*x, *y)) return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameStoredValue(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}

std::int64_t integerFromReal(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// The home a defaults file lives in (<home>/Library/Preferences/<name>.json) is still
// there: changes are not written into a home that was removed.
bool homeStillThere(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::is_directory(file.parent_path().parent_path().parent_path(), error);
}

}  // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults instance;
    return instance;
}

UserDefaults::~UserDefaults() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (writer_.joinable()) writer_.join();
    std::lock_guard lock(mutex_);
    if (loaded_ && writable_ && fileBehind() && homeStillThere(path_)) write();
}

void UserDefaults::ensureLoaded() const {
    if (loaded_ && loadedGeneration_ == AppPaths::homeGeneration()) return;
    // Changes still left to the worker go to the file of the home they were made in.
    if (loaded_ && writable_ && fileBehind() && homeStillThere(path_)) write();
    load();
}

bool UserDefaults::fileBehind() const {
    std::lock_guard writing(writeMutex_);
    return changes_ > written_;
}

bool UserDefaults::writeState(const std::filesystem::path& path, const std::string& text,
                              std::uint64_t change) const {
    std::lock_guard writing(writeMutex_);
    if (change <= written_) return true;  // the file holds this state or a later one
    if (!AppPaths::writeFileAtomically(path, text)) return false;
    written_ = change;
    return true;
}

void UserDefaults::load() const {
    loadedGeneration_ = AppPaths::homeGeneration();
    loaded_ = true;
    writable_ = true;
    unsaved_ = false;
    damaged_ = false;
    values_ = Json::object();
    {
        // What is read is what the file holds.
        std::lock_guard writing(writeMutex_);
        written_ = changes_;
    }

    std::string name = Bundle::bundleIdentifier();
    if (name.empty()) name = "standard";
    // Only a write creates the folder.
    path_ = AppPaths::home() / "Library" / "Preferences" / (name + ".json");
    if (!AppPaths::fileExists(path_)) return;

    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(path_, sizeError);
    const bool tooLarge = !sizeError && size > kMaxDefaultsBytes;
    if (!tooLarge) {
        if (std::optional<std::string> text = AppPaths::readFile(path_, kMaxDefaultsBytes)) {
            std::optional<Json> parsed = parseJson(*text);
            if (parsed && parsed->is_object()) {
                values_ = std::move(*parsed);
                return;
            }
        }
    }
    damaged_ = true;
    const std::string why = tooLarge ? " of " + std::to_string(size) + " bytes (over the limit of " +
                                           std::to_string(kMaxDefaultsBytes) + ")"
                                     : "";
    if (auto aside = AppPaths::moveAside(path_)) {
        AppLog::log("UserDefaults: unreadable " + path_.filename().string() + why + " kept as " +
                    aside->filename().string() + "; starting empty");
    } else {
        writable_ = false;
        AppLog::log("UserDefaults: unreadable " + path_.filename().string() + why +
                    " could not be moved aside; changes stay in memory");
    }
}

bool UserDefaults::write() const {
    if (!writable_) return false;
    unsaved_ = !writeState(path_, writeJson(values_), changes_);
    if (unsaved_) AppLog::log("UserDefaults: could not write " + path_.string());
    return !unsaved_;
}

void UserDefaults::runWriter() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return writeWanted_ || stopping_; });
        if (!writeWanted_) return;
        writeWanted_ = false;
        if (!loaded_ || !writable_ || !fileBehind()) continue;
        // The text is made here, off the caller's thread, from a copy of the values (a
        // copy is quick, writing the text is not); the text is made and the disk written
        // without the lock, so reads and changes go on meanwhile.
        const std::filesystem::path path = path_;
        const std::uint64_t change = changes_;
        const Json values = values_;
        lock.unlock();
        const bool written = writeState(path, writeJson(values), change);
        lock.lock();
        if (!written) {
            unsaved_ = true;  // synchronize() tries again
            AppLog::log("UserDefaults: could not write " + path.string());
        }
    }
}

std::optional<Json> UserDefaults::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    std::optional<Json> value = object(key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::int64_t UserDefaults::integer(const std::string& key) const {
    std::optional<Json> value = object(key);
    if (!value) return 0;
    if (value->is_number_unsigned()) {
        auto u = value->get<std::uint64_t>();
        return u > std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? std::numeric_limits<std::int64_t>::max()
                                                                           : static_cast<std::int64_t>(u);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_number_float()) return integerFromReal(value->get<double>());
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_string()) return integerValue(value->get<std::string>());
    return 0;
}

double UserDefaults::doubleValue(const std::string& key) const {
    std::optional<Json> value = object(key);
    if (!value) return 0;
    if (value->is_number()) return value->get<double>();
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_string()) return fnd::doubleValue(value->get<std::string>());
    return 0;
}

bool UserDefaults::boolValue(const std::string& key) const {
    std::optional<Json> value = object(key);
    return value && boolOf(*value).value_or(false);
}

std::optional<Json> UserDefaults::dictionary(const std::string& key) const {
    std::optional<Json> value = object(key);
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

std::optional<Json> UserDefaults::array(const std::string& key) const {
    std::optional<Json> value = object(key);
    if (!value || !value->is_array()) return std::nullopt;
    return value;
}

bool UserDefaults::storeValue(const std::string& key, const Json& value) {
    // Storing what is already stored (a cached reply stored again) writes nothing.
    if (auto it = values_.find(key); it != values_.end() && !unsaved_ && sameStoredValue(*it, value)) return false;
    values_[key] = value;
    ++changes_;
    return true;
}

void UserDefaults::set(const std::string& key, const Json& value) {
    if (value.is_null() || value.is_discarded()) {
        remove(key);
        return;
    }
    std::lock_guard lock(mutex_);
    ensureLoaded();
    if (storeValue(key, value)) write();
}

void UserDefaults::setInBackground(const std::string& key, const Json& value) {
    if (value.is_null() || value.is_discarded()) {
        remove(key);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        ensureLoaded();
        if (!storeValue(key, value) || !writable_) return;
        writeWanted_ = true;
        if (!writer_.joinable()) writer_ = std::thread([this] { runWriter(); });
    }
    wake_.notify_one();
}

void UserDefaults::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    if (values_.erase(key) == 0 && !unsaved_) return;
    ++changes_;
    write();
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    if (!writable_) return false;
    return unsaved_ || fileBehind() ? write() : true;
}

Json UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    return values_;
}

void UserDefaults::reloadFromDisk() {
    std::lock_guard lock(mutex_);
    // Changes left to the worker reach the file first, as they would have with set().
    if (loaded_ && writable_ && fileBehind() && homeStillThere(path_)) write();
    load();
}

bool UserDefaults::startedFromDamagedFile() const {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    return damaged_;
}

std::filesystem::path UserDefaults::filePath() const {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    return path_;
}

}  // namespace fnd
