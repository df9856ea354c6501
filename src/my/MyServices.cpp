#include "my/MyServices.h"

#include "platform/ui/ClassRegistry.h"

namespace kvn {

void registerMyScreens() {
    [[maybe_unused]] auto& registry = ui::ClassRegistry::shared();
    // Each screen of this module registers itself here, one line per screen.
}

void installMyServices() { registerMyScreens(); }

}  // namespace kvn
