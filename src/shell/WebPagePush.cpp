/*
 * Builds the web page screen for a URL through RoutingServices and pushes it, animated, onto the
 * given navigation stack.
 */
#include "shell/WebPagePush.h"

#include "platform/ui/NavigationController.h"
#include "shell/RoutingServices.h"

namespace kvn {

void pushWebPage(const std::shared_ptr<ui::NavigationController>& navigation, const std::string& url) {
    if (!navigation) return;
    if (auto page = RoutingServices::shared().makeWebPage(url, std::nullopt, std::nullopt))
        navigation->pushViewController(page, true);
}

}  // namespace kvn
