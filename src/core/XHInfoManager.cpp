#include "core/XHInfoManager.h"

namespace kvn {

XHInfoManager& XHInfoManager::sharemanager() {
    static XHInfoManager manager;
    return manager;
}

std::optional<std::string> XHInfoManager::powerOffFlag() const {
    std::lock_guard lock(mutex_);
    return powerOffFlag_;
}

void XHInfoManager::setPowerOffFlag(std::optional<std::string> flag) {
    std::lock_guard lock(mutex_);
    powerOffFlag_ = std::move(flag);
}

void XHInfoManager::reset() { setPowerOffFlag(std::nullopt); }

}  // namespace kvn
