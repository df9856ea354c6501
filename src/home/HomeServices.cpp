/*
 * Wires the home module into the app. Each layout cell class and the three home screens are
 * entered in registries under their class names, and two shell hooks are pointed at the
 * ActivityManager singleton.
 */
#include "home/HomeServices.h"

#include "home/ActivityManager.h"
#include "home/KVNNewHomeViewController.h"
#include "home/TSVHomeViewController.h"
#include "home/WealthViewController.h"
#include "home/LayoutCell1.h"
#include "home/LayoutCell10.h"
#include "home/LayoutCell11.h"
#include "home/LayoutCell12.h"
#include "home/LayoutCell14.h"
#include "home/LayoutCell15.h"
#include "home/LayoutCell16.h"
#include "home/LayoutCell17.h"
#include "home/LayoutCell18.h"
#include "home/LayoutCell2.h"
#include "home/LayoutCell3.h"
#include "home/LayoutCell4.h"
#include "home/LayoutCell5.h"
#include "home/LayoutCell6.h"
#include "home/LayoutCell8.h"
#include "home/LayoutCell9.h"
#include "shell/ShellServices.h"

namespace kvn {

void registerLayoutCells() {
    // Each class is filed under its own class name, so a lookup has to use exactly that string.
    LayoutCell::registerLayoutCell<LayoutCell>("LayoutCell");
    LayoutCell::registerLayoutCell<LayoutCell1>("LayoutCell1");
    LayoutCell::registerLayoutCell<LayoutCell2>("LayoutCell2");
    LayoutCell::registerLayoutCell<LayoutCell3>("LayoutCell3");
    LayoutCell::registerLayoutCell<LayoutCell4>("LayoutCell4");
    LayoutCell::registerLayoutCell<LayoutCell5>("LayoutCell5");
    LayoutCell::registerLayoutCell<LayoutCell6>("LayoutCell6");
    LayoutCell::registerLayoutCell<LayoutCell8>("LayoutCell8");
    LayoutCell::registerLayoutCell<LayoutCell9>("LayoutCell9");
    LayoutCell::registerLayoutCell<LayoutCell10>("LayoutCell10");
    LayoutCell::registerLayoutCell<LayoutCell11>("LayoutCell11");
    LayoutCell::registerLayoutCell<LayoutCell12>("LayoutCell12");
    LayoutCell::registerLayoutCell<LayoutCell14>("LayoutCell14");
    LayoutCell::registerLayoutCell<LayoutCell15>("LayoutCell15");
    LayoutCell::registerLayoutCell<LayoutCell16>("LayoutCell16");
    LayoutCell::registerLayoutCell<LayoutCell17>("LayoutCell17");
    LayoutCell::registerLayoutCell<LayoutCell18>("LayoutCell18");
}

void registerHomeScreens() {
    // The screens go into the shared class registry under their class names, like the cells.
    auto& registry = ui::ClassRegistry::shared();
    registry.registerViewController<KVNNewHomeViewController>("KVNNewHomeViewController");
    registry.registerViewController<TSVHomeViewController>("TSVHomeViewController");
    registry.registerViewController<WealthViewController>("WealthViewController");
}

void installHomeServices() {
    // Registration comes before the hooks are set, so the classes are in place before either hook
    // can run.
    registerLayoutCells();
    registerHomeScreens();
    auto& services = ShellServices::shared();
    // The hooks look up the singleton on every call rather than holding an instance.
    services.getActivities = [] { ActivityManager::shareInstance().getActivities(); };
    services.updateWillEnterForeground = [] { ActivityManager::shareInstance().updateWillEnterForeground(); };
}

}  // namespace kvn
