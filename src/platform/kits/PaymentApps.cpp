/*
 * Holds the process-wide open-URL hook behind a mutex and builds sandbox addresses from the
 * "PaymentAppsBase" setting. setOpenURL replaces the hook, and openURL calls whichever hook is
 * current at that moment.
 */
#include "platform/kits/PaymentApps.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/Settings.h"

#include <mutex>

namespace kit {

namespace {

std::mutex& hookMutex() {
    static std::mutex mutex;
    return mutex;
}

PaymentApps::OpenURL& hook() {
    static PaymentApps::OpenURL openURL;
    return openURL;
}

}  // namespace

void PaymentApps::setOpenURL(OpenURL openURL) {
    std::lock_guard lock(hookMutex());
    hook() = std::move(openURL);
}

void PaymentApps::openURL(const std::string& url, const std::string& sourceApplication) {
    OpenURL openURL;
    {
        std::lock_guard lock(hookMutex());
        // The hook is copied under the lock and called outside it, so a hook may itself call
        // setOpenURL without deadlock.
        openURL = hook();
    }
    if (!openURL) {
        fnd::AppLog::log("payment app: no way back to the app for a return link");
        return;
    }
    openURL(url, sourceApplication);
}

std::string PaymentApps::address(const std::string& path) {
    return fnd::Settings::shared().string(kBaseSetting) + path;
}

}  // namespace kit
