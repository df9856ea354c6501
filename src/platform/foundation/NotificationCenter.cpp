/*
 * Delivers notifications by name. addObserver stores a shared Observer under its name and returns
 * an ObserverToken that holds a weak pointer to the registry and the observer's id; resetting or
 * destroying the token unregisters it. Only the center owns the registry, so tokens that outlive
 * the center do nothing. post copies the observer list for the name under the mutex and calls the
 * blocks outside it, so a block may add observers, remove them or post again without deadlock. The
 * active flag skips observers removed during a delivery.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fnd {

namespace {

// The id and block are fixed at creation. active is atomic because remove clears it under the
// mutex while post reads it without the lock.
struct Observer {
    Observer(std::uint64_t id, NotificationBlock block) : id(id), block(std::move(block)) {}
    const std::uint64_t id;
    const NotificationBlock block;
    std::atomic<bool> active{true};
};

}  // namespace

// byName keeps each name's observers in the order they were added. nameOf maps an id to its name
// so remove finds the right list without scanning them all. Both change only under mutex.
struct ObserverToken::Registry {
    std::mutex mutex;
    // Ids start at 1, so a token whose id is 0 names no observer.
    std::uint64_t nextId = 1;
    std::unordered_map<std::string, std::vector<std::shared_ptr<Observer>>> byName;
    std::unordered_map<std::uint64_t, std::string> nameOf;

    // Unregisters an observer and hands it back, so that the caller releases it
    // (and whatever its block holds) outside the lock.
    std::shared_ptr<Observer> remove(std::uint64_t id) {
        std::lock_guard lock(mutex);
        auto name = nameOf.find(id);
        if (name == nameOf.end()) return nullptr;
        std::shared_ptr<Observer> removed;
        auto list = byName.find(name->second);
        if (list != byName.end()) {
            auto& observers = list->second;
            auto it = std::find_if(observers.begin(), observers.end(),
                                   [id](const auto& observer) { return observer->id == id; });
            if (it != observers.end()) {
                removed = std::move(*it);
                removed->active.store(false);
                observers.erase(it);
            }
            // An empty list is erased, so a later post to that name finds nothing and returns
            // early.
            if (observers.empty()) byName.erase(list);
        }
        nameOf.erase(name);
        return removed;
    }

    bool contains(std::uint64_t id) {
        std::lock_guard lock(mutex);
        return nameOf.count(id) != 0;
    }
};

// ---------------------------------------------------------------- ObserverToken

ObserverToken::ObserverToken(std::weak_ptr<Registry> registry, std::uint64_t id)
    : registry_(std::move(registry)), id_(id) {}

// The moved-from token is left with id 0 and no registry, so its destructor unregisters nothing.
ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : registry_(std::move(other.registry_)), id_(std::exchange(other.id_, 0)) {
    other.registry_.reset();
}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        // The observer this token held is unregistered before it takes the other's. The self-move
        // guard keeps it from unregistering its own.
        reset();
        registry_ = std::move(other.registry_);
        other.registry_.reset();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

ObserverToken::~ObserverToken() { reset(); }

void ObserverToken::reset() {
    // Both fields are cleared first, so a second reset does nothing. If the center is gone, lock()
    // yields null and nothing is removed.
    auto registry = std::exchange(registry_, {}).lock();
    const auto id = std::exchange(id_, 0);
    if (registry && id != 0) registry->remove(id);   // the observer is released outside the lock
}

// False after reset or a move, once the center is destroyed, or once the registry no longer lists
// the id.
bool ObserverToken::isActive() const {
    auto registry = registry_.lock();
    return registry && id_ != 0 && registry->contains(id_);
}

// ---------------------------------------------------------------- NotificationCenter

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: tokens and posts in static destructors stay safe at exit.
    static NotificationCenter* const center = new NotificationCenter();
    return *center;
}

NotificationCenter::NotificationCenter() : registry_(std::make_shared<ObserverToken::Registry>()) {}

NotificationCenter::~NotificationCenter() = default;

ObserverToken NotificationCenter::addObserver(std::string name, NotificationBlock block) {
    // An empty block registers nothing and yields an empty token.
    if (!block) return {};
    std::lock_guard lock(registry_->mutex);
    const auto id = registry_->nextId++;
    registry_->nameOf.emplace(id, name);
    // The name is copied into nameOf before it is moved into byName; the reverse order would leave
    // nameOf an emptied string.
    registry_->byName[std::move(name)].push_back(std::make_shared<Observer>(id, std::move(block)));
    return ObserverToken(registry_, id);
}

void NotificationCenter::post(const std::string& name, std::any object, Json userInfo) {
    post(Notification{name, std::move(object), std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification) {
    // Deliver to the observers registered now; each is checked again just before
    // its call, so one removed by an earlier observer is skipped.
    std::vector<std::shared_ptr<Observer>> observers;
    {
        std::lock_guard lock(registry_->mutex);
        auto list = registry_->byName.find(notification.name);
        if (list == registry_->byName.end()) return;
        // The copied shared_ptrs keep each observer alive for the whole delivery, even if it is
        // removed meanwhile. Observers added during delivery do not get this post.
        observers = list->second;
    }
    for (const auto& observer : observers) {
        if (observer->active.load()) observer->block(notification);
    }
}

}  // namespace fnd
