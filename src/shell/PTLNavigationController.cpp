/*
 * Keeps the stack's left bar items and back behaviour for screens that draw their own bars. Each
 * screen pushed above the root hides the bottom bar and gets a fresh back button that pops one
 * screen; the pairs are kept in leftItems_, with the screen held weakly, and read back through
 * leftBarButtonFor. The controller is its own delegate, which gates the swipe-back gesture.
 */
#include "shell/PTLNavigationController.h"

#include <algorithm>

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

namespace kvn {

std::shared_ptr<PTLNavigationController> PTLNavigationController::create(std::shared_ptr<ui::ViewController> root) {
    return make<PTLNavigationController>(std::move(root));
}

void PTLNavigationController::setup() {
    ui::NavigationController::setup();
    auto self = std::static_pointer_cast<PTLNavigationController>(shared_from_this());
    // Set after the base setup; held weakly, so the controller does not own itself through its
    // delegate.
    setDelegate(std::weak_ptr<ui::NavigationControllerDelegate>(self));
}

// Components divided by 255 into the 0 to 1 range, fully opaque.
ui::Color PTLNavigationController::barTintColor() { return ui::Color::rgba(246 / 255.0, 65 / 255.0, 65 / 255.0, 1); }

void PTLNavigationController::pushViewController(const std::shared_ptr<ui::ViewController>& vc, bool animated) {
    if (!vc) return;
    // The first screen on an empty stack keeps its bottom bar and gets no button.
    if (!viewControllers().empty()) {
        vc->setHidesBottomBarWhenPushed(true);
        // Drops entries whose screen is gone and any earlier entry for this same screen, so a
        // screen pushed again has a single button.
        std::erase_if(leftItems_, [&](const auto& item) {
            auto held = item.first.lock();
            return !held || held == vc;
        });
        std::weak_ptr<PTLNavigationController> weak =
            std::static_pointer_cast<PTLNavigationController>(shared_from_this());
        auto back = makeBackButton();
        back->addTarget(
            [weak](ui::Control&) {
                // Captured weakly so a button held in leftItems_ does not keep this controller
                // alive.
                if (auto self = weak.lock()) self->back();
            },
            ui::ControlEventTouchUpInside);
        leftItems_.emplace_back(vc, std::move(back));
    }
    // The entry is recorded before the push, so it already exists when the screen appears.
    ui::NavigationController::pushViewController(vc, animated);
}

void PTLNavigationController::pushOn(const std::shared_ptr<ui::NavigationController>& nav,
                                     const std::shared_ptr<ui::ViewController>& vc, bool animated) {
    if (nav) nav->pushViewController(vc, animated);
}

void PTLNavigationController::back() { popViewController(true); }

std::shared_ptr<ui::Button> PTLNavigationController::leftBarButtonFor(const ui::ViewController& vc) const {
    for (const auto& [screen, button] : leftItems_) {
        // A linear search by address; the first match wins.
        if (screen.lock().get() == &vc) return button;
    }
    return nullptr;
}

bool PTLNavigationController::shouldBeginInteractivePop(ui::NavigationController& nav) {
    // With only the root left there is nothing to pop to.
    return nav.viewControllers().size() > 1;
}

std::shared_ptr<ui::Button> PTLNavigationController::makeBackButton() {
    auto button = ui::Button::create(ui::ButtonType::Custom);
    button->setTitle("返回");
    button->setImage(ui::Image::named("white_back_icon"));
    button->setTitleColor(ui::Color::red(), ui::ControlStateHighlighted);
    button->setFont(ui::Font::system(16));
    button->sizeToFit();
    // Applied after sizeToFit: the title gets a 10-point right inset and the whole content shifts
    // 10 points left.
    button->setTitleEdgeInsets({0, 0, 0, 10});
    button->setContentEdgeInsets({0, -10, 0, 0});
    return button;
}

}  // namespace kvn
