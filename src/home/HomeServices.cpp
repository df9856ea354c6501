#include "home/HomeServices.h"

#include "home/ActivityManager.h"
#include "home/LayoutCell1.h"
#include "home/LayoutCell12.h"
#include "home/LayoutCell15.h"
#include "home/LayoutCell16.h"
#include "home/LayoutCell3.h"
#include "shell/ShellServices.h"

namespace kvn {

void registerLayoutCells() {
    LayoutCell::registerLayoutCell<LayoutCell>("LayoutCell");
    LayoutCell::registerLayoutCell<LayoutCell1>("LayoutCell1");
    LayoutCell::registerLayoutCell<LayoutCell12>("LayoutCell12");
    LayoutCell::registerLayoutCell<LayoutCell3>("LayoutCell3");
    LayoutCell::registerLayoutCell<LayoutCell15>("LayoutCell15");
    LayoutCell::registerLayoutCell<LayoutCell16>("LayoutCell16");
}

void installHomeServices() {
    registerLayoutCells();
    auto& services = ShellServices::shared();
    services.getActivities = [] { ActivityManager::shareInstance().getActivities(); };
    services.updateWillEnterForeground = [] { ActivityManager::shareInstance().updateWillEnterForeground(); };
}

}  // namespace kvn
