#include "my/MyServices.h"

#include "my/MyWalletViewController.h"
#include "my/MyWealthViewController.h"
#include "my/SignViewController.h"
#include "platform/ui/ClassRegistry.h"

namespace kvn {

void registerMyScreens() {
    [[maybe_unused]] auto& registry = ui::ClassRegistry::shared();
    // Each screen of this module registers itself here, one line per screen.
    registry.registerViewController<MyWalletViewController>("MyWalletViewController");
    registry.registerViewController<MyWealthViewController>("MyWealthViewController");
    registry.registerViewController<SignViewController>("SignViewController");
}

void installMyServices() { registerMyScreens(); }

}  // namespace kvn
