#pragma once
// The process-wide instance of one service (a kit, a device service): made on first
// use by a factory (the local implementation), replaceable by tests and the app.
// Thread-safe.

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace fnd {

template <class Service>
class SharedSlot {
public:
    explicit SharedSlot(std::function<std::shared_ptr<Service>()> makeDefault) : makeDefault_(std::move(makeDefault)) {}

    std::shared_ptr<Service> get() {
        std::lock_guard lock(mutex_);
        if (!instance_) instance_ = makeDefault_();
        return instance_;
    }

    // An empty pointer drops the instance; the next get() makes a fresh default one.
    void set(std::shared_ptr<Service> instance) {
        std::shared_ptr<Service> old;
        {
            std::lock_guard lock(mutex_);
            old = std::exchange(instance_, std::move(instance));
        }
        // `old` is released here, outside the lock.
    }

private:
    std::mutex mutex_;
    std::function<std::shared_ptr<Service>()> makeDefault_;
    std::shared_ptr<Service> instance_;
};

}  // namespace fnd
