#pragma once
// The app's keychain: text items by (service, account), kept apart from the user's
// documents in one file, Library/keychain.json (mode 0600), so wiping Documents or the
// caches leaves them. Every change writes the whole file atomically; the file is read on
// every call, so a change of home needs no reset. Thread-safe.

#include "platform/foundation/Bytes.h"

#include <filesystem>
#include <optional>
#include <string>

namespace fnd {

class Keychain {
public:
    // Stores `value`, replacing an item of the same service and account; false if it could not be saved.
    static bool set(const std::string& service, const std::string& account, const std::string& value);
    static std::optional<std::string> get(const std::string& service, const std::string& account);
    // True if an item was there and has been removed.
    static bool remove(const std::string& service, const std::string& account);

    // A persistent reference to the item: opaque bytes that stay valid while the item
    // exists and are resolved back to its value later; none when there is no item.
    static std::optional<Bytes> persistentReference(const std::string& service, const std::string& account);
    // The value of the item a persistent reference names; none when the bytes name no
    // item (removed since, or not a reference).
    static std::optional<std::string> valueForPersistentReference(const Bytes& reference);

    // The file the items live in (under the current home).
    static std::filesystem::path filePath();
};

}  // namespace fnd
