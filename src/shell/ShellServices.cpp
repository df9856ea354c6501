#include "shell/ShellServices.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"

namespace kvn {

ShellServices& ShellServices::shared() {
    static ShellServices services;
    return services;
}

void ShellServices::reset() { shared() = ShellServices{}; }

bool ShellServices::defaultIsNewAppVersion() {
    const auto seen = fnd::UserDefaults::standard().string("kAppVersion_2.4.0");
    return seen && *seen == fnd::Bundle::shortVersion();
}

std::string ShellServices::defaultPushAppKey() {
    const auto key = fnd::Settings::shared().value("PushAppKey." + fnd::Bundle::bundleIdentifier());
    return key && key->is_string() ? key->get<std::string>() : std::string();
}

}  // namespace kvn
