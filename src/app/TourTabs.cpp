#include "app/TourTabs.h"

#include "shell/TSVRootViewController.h"
#include "shell/TabBar.h"
#include "shell/TabBarButton.h"

namespace kvn {

namespace {

// Whether a finger on the button's middle would land on something over it.
bool covered(ui::View& button) {
    const auto root = button.rootView();
    const auto hit = root->hitTest(button.convertPointTo(button.bounds().center(), root.get()));
    return !hit || !hit->isDescendantOf(button);
}

}  // namespace

bool tapTab(TSVRootViewController& shell, int index) {
    const auto bar = shell.tabBarView();
    const auto button = bar ? bar->buttonAtIndex(index) : nullptr;
    if (!button) return false;
    // The first-launch guide covers the whole window and takes a finger's tap as its own:
    // the tab it covers and the bar shows already is not tapped, so the guide is seen from
    // its first step, as in the window.
    if (button == bar->selectedBtn() && covered(*button)) return true;
    button->simulateTap();
    return true;
}

}  // namespace kvn
