#pragma once
// Small pieces the web page screen, its bridge handlers and the app-call links share.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"

namespace ui {
class NavigationController;
}

namespace kvn {

// The text under `key` of a JSON object; none when it is missing or not a text.
std::optional<std::string> jsonText(const fnd::Json& object, const char* key);

// The navigation controller of the main tab shell; none before the shell exists.
std::shared_ptr<ui::NavigationController> tabShellNavigation();

}  // namespace kvn
