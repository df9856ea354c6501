/*
 * Makes the view controller registered under a name, stopping or logging when there is none.
 */
#include "platform/ui/NamedScreen.h"

#include "platform/foundation/AppLog.h"
#include "platform/ui/ClassRegistry.h"

#include <cstdio>
#include <cstdlib>

namespace ui {

std::shared_ptr<ViewController> screenNamed(const std::string& name) {
    const auto entry = ClassRegistry::shared().entry(name);
    // An entry without a viewController factory counts as unregistered.
    if (entry && entry->viewController) return entry->viewController();
    const std::string message = "ClassRegistry: no screen is registered as " + name;
#ifndef NDEBUG
    std::fprintf(stderr, "%s\n", message.c_str());
    // The name is printed before aborting, so it shows in the crash output.
    std::abort();
#else
    fnd::AppLog::log(message);
    return nullptr;
#endif
}

}  // namespace ui
