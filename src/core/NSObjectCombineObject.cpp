/*
 * Keeps every attachment in one process-wide map from a weak reference to the carrier to its
 * slots, each slot keyed by a name address. The null key uses the address of a private constant.
 * owner_less orders entries by owner, so copies and aliases of one shared_ptr find the same entry,
 * and the order holds after the carrier dies. Every access happens under one mutex.
 */
#include "core/NSObjectCombineObject.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace kvn {

namespace {

// The name of the unnamed slot.
const char kCombineObjectKey = 0;

using Slots = std::map<const void*, std::any>;
using Registry = std::map<std::weak_ptr<const void>, Slots, std::owner_less<std::weak_ptr<const void>>>;

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

Registry& registry() {
    static Registry* entries = new Registry();   // kept until exit: attachments may outlive statics
    return *entries;
}

const void* slotName(const void* key) { return key ? key : &kCombineObjectKey; }

}  // namespace

void NSObjectCombineObject::store(const Carrier& carrier, Key key, std::any value) {
    if (!carrier) return;
    // Attachments that go away are released after the lock is given up: their
    // destructors may attach or read again.
    std::vector<std::any> released;
    {
        std::lock_guard lock(registryMutex());
        Registry& entries = registry();
        // Each store first sweeps out carriers that have died, moving their values into
        // `released`.
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->first.expired()) {
                for (auto& [name, slot] : it->second) released.push_back(std::move(slot));
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
        const std::weak_ptr<const void> owner = carrier;
        if (value.has_value()) {
            // exchange moves the old value (empty for a new slot) into `released`, so it too is
            // destroyed only after unlocking.
            std::any& slot = entries[owner][slotName(key)];
            released.push_back(std::exchange(slot, std::move(value)));
        } else if (auto it = entries.find(owner); it != entries.end()) {
            if (auto slot = it->second.find(slotName(key)); slot != it->second.end()) {
                released.push_back(std::move(slot->second));
                it->second.erase(slot);
            }
            // A carrier entry left with no slots is removed, so the map holds only carriers that
            // have attachments.
            if (it->second.empty()) entries.erase(it);
        }
    }
}

std::any NSObjectCombineObject::load(const Carrier& carrier, Key key) {
    if (!carrier) return {};
    std::lock_guard lock(registryMutex());
    Registry& entries = registry();
    auto it = entries.find(std::weak_ptr<const void>(carrier));
    if (it == entries.end()) return {};
    auto slot = it->second.find(slotName(key));
    // The std::any is copied out, so the caller holds its own shared_ptr once the lock is
    // released.
    return slot == it->second.end() ? std::any() : slot->second;
}

}  // namespace kvn
