/*
 * Shows and hides progress HUDs for a screen. One is a labelled spinner that NSObjectCombineObject
 * attaches to the view controller under the key "HUD", so that hideHud and HUD can read it back
 * later. The other is a text hint placed on the application delegate's window, or on the key
 * window when there is none. hideHud finds nothing for a screen until showHudInView has run for
 * it, and showHint keeps no state at all.
 */
#include "shell/UIViewControllerHUD.h"

#include "core/NSObjectCombineObject.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "shell/AppDelegate.h"

namespace kvn {

namespace {

const char kHUDKey[] = "HUD";

// The application delegate's window; the key window while there is no delegate of
// ours with a window (a screen shown on its own).
std::shared_ptr<ui::Window> hintWindow() {
    // A delegate that exists but has no window also falls through to the key window.
    if (auto delegate = AppDelegate::shared())
        if (auto window = delegate->window()) return window;
    return ui::Application::shared().keyWindow();
}

}  // namespace

void UIViewControllerHUD::showHudInView(const std::shared_ptr<ui::ViewController>& vc,
                                        const std::shared_ptr<ui::View>& view, const std::string& hint) {
    if (!vc || !view) return;
    auto hud = ui::ProgressHUD::create(view);
    hud->setLabelText(hint);
    view->addSubview(hud);
    hud->show(true);
    // Attaching under the same key replaces the screen's earlier HUD, so HUD(vc) and hideHud
    // always reach the newest one.
    NSObjectCombineObject::combineObject(vc, hud, kHUDKey);
}

void UIViewControllerHUD::hideHud(const std::shared_ptr<ui::ViewController>& vc) {
    if (auto hud = HUD(vc)) hud->hide(true);
}

void UIViewControllerHUD::showHint(const std::shared_ptr<ui::ViewController>&, const std::string& hint) {
    const auto window = hintWindow();
    if (!window) return;
    auto hud = ui::ProgressHUD::showHUDAddedTo(window, true);
    hud->setUserInteractionEnabled(false);
    hud->setMode(ui::ProgressHUDMode::Text);
    hud->setLabelText(hint);
    hud->setMargin(kHintMargin);
    hud->setYOffset(ui::Screen::main().size().height == 568 ? 200 : 150);
    // Because the HUD is removed on hide, the hide delayed by kHintDuration seconds also takes the
    // hint out of the window, so the caller keeps nothing.
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(true, kHintDuration);
}

std::shared_ptr<ui::ProgressHUD> UIViewControllerHUD::HUD(const std::shared_ptr<ui::ViewController>& vc) {
    if (!vc) return nullptr;
    return NSObjectCombineObject::getCombineObjectByKey<ui::ProgressHUD>(vc, kHUDKey);
}

}  // namespace kvn
