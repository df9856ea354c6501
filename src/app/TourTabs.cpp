#include "app/TourTabs.h"

#include "shell/TSVRootViewController.h"
#include "shell/TabBar.h"
#include "shell/TabBarButton.h"

namespace kvn {

bool tapTab(TSVRootViewController& shell, int index) {
    const auto bar = shell.tabBarView();
    const auto button = bar ? bar->buttonAtIndex(index) : nullptr;
    if (!button) return false;
    button->simulateTap();
    return true;
}

}  // namespace kvn
