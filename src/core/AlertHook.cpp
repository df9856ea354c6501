#include "core/AlertHook.h"

#include <mutex>

namespace kvn {

namespace {

std::mutex& hookMutex() {
    static std::mutex mutex;
    return mutex;
}

AlertHook::Handler& hookHandler() {
    static AlertHook::Handler handler;
    return handler;
}

}  // namespace

void AlertHook::set(Handler handler) {
    std::lock_guard lock(hookMutex());
    hookHandler() = std::move(handler);
}

void AlertHook::show(const std::string& title, const std::string& message, const std::string& button) {
    Handler handler;
    {
        std::lock_guard lock(hookMutex());
        handler = hookHandler();
    }
    if (handler) handler(title, message, button);
}

}  // namespace kvn
