/*
 * Keeps one process-wide set of start-up hooks; reset swaps in a freshly built set, and two
 * defaults forward to PushManager.
 */
#include "shell/ShellServices.h"

#include "shell/PushManager.h"

namespace kvn {

ShellServices& ShellServices::shared() {
    static ShellServices services;
    return services;
}

void ShellServices::reset() { shared() = ShellServices{}; }

bool ShellServices::defaultIsNewAppVersion() { return PushManager::isNewAppVersion(); }

std::string ShellServices::defaultPushAppKey() { return PushManager::getJpushKey(); }

}  // namespace kvn
