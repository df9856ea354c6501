#include "web/WebSupport.h"

#include "platform/ui/NavigationController.h"
#include "shell/RoutingServices.h"
#include "shell/TSVRootViewController.h"

namespace kvn {

std::optional<std::string> jsonText(const fnd::Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::shared_ptr<ui::NavigationController> tabShellNavigation() {
    const auto& tabShell = RoutingServices::shared().tabShell;
    auto shell = tabShell ? tabShell() : nullptr;
    return shell ? shell->navigationController() : nullptr;
}

}  // namespace kvn
