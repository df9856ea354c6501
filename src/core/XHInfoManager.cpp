/*
 * Holds the sub-number state as one instance behind a mutex. Each getter returns a copy taken
 * under the lock, and each setter replaces a field under it, so a reader on another thread sees
 * either the old value or the new one. setIsCall also stamps or clears isCallSince, keeping the
 * two in step.
 */
#include "core/XHInfoManager.h"

namespace kvn {

XHInfoManager& XHInfoManager::sharemanager() {
    // Function-local static: it is created on the first call, and the language makes that
    // initialisation thread-safe.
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

std::optional<std::string> XHInfoManager::xiaohao() const {
    std::lock_guard lock(mutex_);
    return xiaohao_;
}

void XHInfoManager::setXiaohao(std::optional<std::string> number) {
    std::lock_guard lock(mutex_);
    xiaohao_ = std::move(number);
}

std::optional<std::string> XHInfoManager::numberB() const {
    std::lock_guard lock(mutex_);
    return numberB_;
}

void XHInfoManager::setNumberB(std::optional<std::string> number) {
    std::lock_guard lock(mutex_);
    numberB_ = std::move(number);
}

bool XHInfoManager::isCall() const {
    std::lock_guard lock(mutex_);
    return isCall_;
}

void XHInfoManager::setIsCall(bool calling) {
    std::lock_guard lock(mutex_);
    isCall_ = calling;
    // Setting true while it is already true restarts the time from now.
    if (calling)
        isCallSince_ = fnd::Date::now();
    else
        isCallSince_.reset();
}

std::optional<fnd::Date> XHInfoManager::isCallSince() const {
    std::lock_guard lock(mutex_);
    return isCallSince_;
}

void XHInfoManager::reset() {
    // All fields are cleared under one lock, so no reader sees a half-reset state.
    std::lock_guard lock(mutex_);
    powerOffFlag_.reset();
    xiaohao_.reset();
    numberB_.reset();
    isCall_ = false;
    isCallSince_.reset();
}

}  // namespace kvn
