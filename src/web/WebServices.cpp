/*
 * Registers the three web screen classes by name, installs the navigation gate, and sets the
 * shell's routing hook that builds an IndexViewController for a home address with an optional
 * message and title.
 */
#include "web/WebServices.h"

#include "platform/ui/ClassRegistry.h"
#include "shell/RoutingServices.h"
#include "web/IndexViewController.h"
#include "web/KVNActivityViewController.h"
#include "web/MyOrderViewController.h"
#include "web/PageNavigationGate.h"

namespace kvn {

void installWebServices() {
    auto& registry = ui::ClassRegistry::shared();
    registry.registerViewController<IndexViewController>("IndexViewController");
    registry.registerViewController<KVNActivityViewController>("KVNActivityViewController");
    registry.registerViewController<MyOrderViewController>("MyOrderViewController");
    PageNavigationGate::install();
    RoutingServices::shared().makeWebPage = [](const std::string& urlHome, const std::optional<std::string>& mesStr,
                                               const std::optional<std::string>& STitle) {
        auto page = IndexViewController::create();
        page->urlHome = urlHome;
        // An absent value is not assigned, so the screen keeps whatever mesStr and STitle it was
        // created with.
        if (mesStr) page->mesStr = mesStr;
        if (STitle) page->STitle = STitle;
        return std::static_pointer_cast<ui::ViewController>(page);
    };
}

}  // namespace kvn
