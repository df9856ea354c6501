#pragma once
// The notification centre: named notifications, delivered synchronously on the
// posting thread to every observer of that name, in the order they were added.
//
//     token_ = fnd::NotificationCenter::defaultCenter().addObserver(
//         "kMsgNotification", [weak = weak_from(this)](const fnd::Notification& n) {
//             if (auto self = weak.lock()) self->reload(n.userInfo);
//         });
//
// The returned token removes the observer when it is destroyed or reset.

#include "platform/foundation/Json.h"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace fnd {

struct Notification {
    std::string name;
    // What the notification is about: a text, a Json, a shared_ptr to a model...
    // Observers read it with std::any_cast; empty when the poster sent nothing.
    std::any object;
    Json userInfo;   // null when the poster sent nothing
};

using NotificationBlock = std::function<void(const Notification&)>;

class NotificationCenter;

// Keeps an observer registered. Destroying, resetting or assigning over the
// token removes it; an empty token does nothing. A token may outlive its centre.
class ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(ObserverToken&& other) noexcept;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    ~ObserverToken();

    // Removes the observer now. Safe during a delivery, also from the observer
    // itself: a removed observer is not called again, not even for the post
    // that is being delivered.
    void reset();
    bool isActive() const;
    explicit operator bool() const { return isActive(); }

    struct Registry;

private:
    friend class NotificationCenter;
    ObserverToken(std::weak_ptr<Registry> registry, std::uint64_t id);

    std::weak_ptr<Registry> registry_;
    std::uint64_t id_ = 0;
};

class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Thread-safe. An observer added while a notification is being delivered
    // hears the next post, not that one.
    [[nodiscard]] ObserverToken addObserver(std::string name, NotificationBlock block);

    // Calls every observer of `name` on this thread, in the order they were
    // added, before returning. Thread-safe; observers may post, add and remove.
    void post(const std::string& name, std::any object = {}, Json userInfo = nullptr);
    void post(const Notification& notification);

private:
    std::shared_ptr<ObserverToken::Registry> registry_;
};

}  // namespace fnd
