/*
 * Keeps keychain items in one JSON file shaped {service: {account: value}}. Each call reads the
 * whole file, and each change rewrites the whole file, under one process-wide mutex so
 * read-modify-write steps inside the process do not interleave. readItems returns the current map,
 * or none when a corrupt file could not be moved aside; every caller then fails rather than
 * overwrite that file. A persistent reference is "keychain-ref:" followed by a JSON array of
 * service and account, and it is resolved back through get.
 */
#include "platform/foundation/Keychain.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Json.h"

#include <mutex>

namespace fnd {

namespace {

// A function-local static, built on first use and shared by set, get and remove.
std::mutex& keychainMutex() {
    static std::mutex mutex;
    return mutex;
}

// The stored items as {service: {account: value}}; none when a broken file could not be
// moved aside, in which case nothing may be written over it.
std::optional<Json> readItems(const std::filesystem::path& path) {
    // A missing file counts as an empty store, so the first set creates the file.
    if (!AppPaths::fileExists(path)) return Json::object();
    if (std::optional<std::string> text = AppPaths::readFile(path)) {
        std::optional<Json> parsed = parseJson(*text);
        // A file that parses but is not an object is handled like an unreadable one.
        if (parsed && parsed->is_object()) return parsed;
    }
    if (auto aside = AppPaths::moveAside(path)) {
        AppLog::log("Keychain: unreadable store kept as " + aside->filename().string() + "; starting empty");
        return Json::object();
    }
    AppLog::log("Keychain: unreadable store could not be moved aside");
    return std::nullopt;
}

bool writeItems(const std::filesystem::path& path, const Json& items) {
    bool ok = AppPaths::writeFileAtomically(path, writeJson(items));
    if (!ok) AppLog::log("Keychain: could not write the store");
    return ok;
}

}  // namespace

std::filesystem::path Keychain::filePath() { return AppPaths::library() / "keychain.json"; }

bool Keychain::set(const std::string& service, const std::string& account, const std::string& value) {
    std::lock_guard lock(keychainMutex());
    const auto path = filePath();
    std::optional<Json> items = readItems(path);
    if (!items) return false;
    // operator[] adds the service when it is absent; a non-object entry under it is replaced
    // below, and its old content is lost.
    Json& byAccount = (*items)[service];
    if (!byAccount.is_object()) byAccount = Json::object();
    byAccount[account] = value;
    return writeItems(path, *items);
}

std::optional<std::string> Keychain::get(const std::string& service, const std::string& account) {
    std::lock_guard lock(keychainMutex());
    std::optional<Json> items = readItems(filePath());
    if (!items) return std::nullopt;
    auto byAccount = items->find(service);
    if (byAccount == items->end() || !byAccount->is_object()) return std::nullopt;
    auto item = byAccount->find(account);
    if (item == byAccount->end() || !item->is_string()) return std::nullopt;
    return item->get<std::string>();
}

bool Keychain::remove(const std::string& service, const std::string& account) {
    std::lock_guard lock(keychainMutex());
    const auto path = filePath();
    std::optional<Json> items = readItems(path);
    if (!items) return false;
    auto byAccount = items->find(service);
    // Returns false without writing when the service is absent, is not an object, or has no such
    // account.
    if (byAccount == items->end() || !byAccount->is_object() || byAccount->erase(account) == 0) return false;
    // A service with no accounts left is dropped, so empty objects do not pile up in the file.
    if (byAccount->empty()) items->erase(byAccount);
    return writeItems(path, *items);
}

namespace {
constexpr std::string_view kReferencePrefix = "keychain-ref:";
}

std::optional<Bytes> Keychain::persistentReference(const std::string& service, const std::string& account) {
    // get takes the mutex itself, and this method holds none, so the non-recursive mutex is never
    // locked twice.
    if (!get(service, account)) return std::nullopt;
    // Example: service "svc" and account "acct" give the bytes of keychain-ref:["svc","acct"].
    const std::string text = std::string(kReferencePrefix) + writeJson(Json::array({service, account}));
    return Bytes(text.begin(), text.end());
}

std::optional<std::string> Keychain::valueForPersistentReference(const Bytes& reference) {
    const std::string text(reference.begin(), reference.end());
    if (!text.starts_with(kReferencePrefix)) return std::nullopt;
    // Anything after the prefix that is not an array of exactly two strings is refused.
    const auto parsed = parseJson(text.substr(kReferencePrefix.size()));
    if (!parsed || !parsed->is_array() || parsed->size() != 2 || !(*parsed)[0].is_string() ||
        !(*parsed)[1].is_string())
        return std::nullopt;
    return get((*parsed)[0].get<std::string>(), (*parsed)[1].get<std::string>());
}

}  // namespace fnd
