/*
 * Puts the my-part view controllers into the shared class registry under their names, so other
 * parts can create them by name. installMyServices does nothing beyond this registration.
 */
#include "my/MyServices.h"

#include "my/KVNNewMyViewController.h"
#include "my/MyPersonalCenterViewController.h"
#include "my/MySetViewController.h"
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
    // These three register under each class's kClassName, which is the name callers must pass to
    // open them.
    registry.registerViewController<KVNNewMyViewController>(KVNNewMyViewController::kClassName);
    registry.registerViewController<MySetViewController>(MySetViewController::kClassName);
    registry.registerViewController<MyPersonalCenterViewController>(MyPersonalCenterViewController::kClassName);
}

void installMyServices() { registerMyScreens(); }

}  // namespace kvn
