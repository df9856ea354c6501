#pragma once
// The process-wide instance of one kit: made on first use by a factory (the local
// implementation), replaceable by tests and the app. Thread-safe.

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace kit {

template <class Kit>
class KitSlot {
public:
    explicit KitSlot(std::function<std::shared_ptr<Kit>()> makeDefault) : makeDefault_(std::move(makeDefault)) {}

    std::shared_ptr<Kit> get() {
        std::lock_guard lock(mutex_);
        if (!instance_) instance_ = makeDefault_();
        return instance_;
    }

    // An empty pointer drops the instance; the next get() makes a fresh default one.
    void set(std::shared_ptr<Kit> instance) {
        std::shared_ptr<Kit> old;
        {
            std::lock_guard lock(mutex_);
            old = std::exchange(instance_, std::move(instance));
        }
        // `old` is released here, outside the lock.
    }

private:
    std::mutex mutex_;
    std::function<std::shared_ptr<Kit>()> makeDefault_;
    std::shared_ptr<Kit> instance_;
};

}  // namespace kit
