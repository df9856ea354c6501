#pragma once
// Opening a web page screen on a navigation stack.

#include <memory>
#include <string>

namespace ui {
class NavigationController;
}

namespace kvn {

// The web page screen for `url` (RoutingServices::makeWebPage) pushed, animated, on
// `navigation`; nothing without a navigation controller or a page.
void pushWebPage(const std::shared_ptr<ui::NavigationController>& navigation, const std::string& url);

}  // namespace kvn
