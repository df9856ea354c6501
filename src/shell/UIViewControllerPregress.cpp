/*
 * Puts tagged status HUDs on a screen's view or on the key window, and removes them by searching
 * for kHUDTag. Each show first calls hiddenMBStatus, which reads the file-wide hudInWindow flag to
 * pick where to search. The show then sets that flag for its own HUD. Timed messages schedule
 * hiddenMBStatusInViewController on the main run loop.
 */
#include "shell/UIViewControllerPregress.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace kvn {

namespace {

// Where the last HUD was put: true for the key window. Main thread only.
bool hudInWindow = false;

// Only the first tagged subview goes; a second tagged HUD in the same view stays until another
// call.
void removeFirstHUD(const std::shared_ptr<ui::View>& view) {
    if (!view) return;
    for (const auto& subview : view->subviews()) {
        if (subview->tag() == UIViewControllerPregress::kHUDTag) {
            auto hud = subview;  // keep it alive while it leaves the list being walked
            hud->removeFromSuperview();
            return;
        }
    }
}

}  // namespace

void UIViewControllerPregress::showMBStatusInViewController(const std::shared_ptr<ui::ViewController>& vc,
                                                            const std::string& text, double duration) {
    if (!vc) return;
    hiddenMBStatus(vc);

    const auto view = vc->view();
    auto hud = ui::ProgressHUD::create(view);
    view->addSubview(hud);
    hud->setTag(kHUDTag);
    hud->setMode(ui::ProgressHUDMode::Text);
    hud->setLabelText(text);
    hud->show(true);
    // The flag is set after the earlier HUD was removed, so the next hiddenMBStatus searches this
    // screen's view.
    hudInWindow = false;

    // Example: a duration of 0 waits 2 seconds, while 0.5 waits 0.5 seconds.
    const double delay = duration == 0 ? kDefaultDuration : duration;
    // The block holds vc strongly and, when it runs, removes whichever tagged HUD is first in that
    // view by then.
    fnd::RunLoop::main().performAfter(delay, [vc] { hiddenMBStatusInViewController(vc); });
}

void UIViewControllerPregress::showMBCircleInWindow(const std::shared_ptr<ui::ViewController>& vc) {
    hiddenMBStatus(vc);

    if (auto window = ui::Application::shared().keyWindow()) {
        auto hud = ui::ProgressHUD::create(window);
        window->addSubview(hud);
        hud->setTag(kHUDTag);
        hud->show(true);
    }
    // The flag is set even when there is no key window, so the next hiddenMBStatus searches the
    // key window regardless.
    hudInWindow = true;
}

void UIViewControllerPregress::hiddenMBStatus(const std::shared_ptr<ui::ViewController>& vc) {
    if (hudInWindow)
        hiddenMBStatusInWindow(vc);
    else
        hiddenMBStatusInViewController(vc);
}

void UIViewControllerPregress::hiddenMBStatusInViewController(const std::shared_ptr<ui::ViewController>& vc) {
    if (vc) removeFirstHUD(vc->view());
}

void UIViewControllerPregress::hiddenMBStatusInWindow(const std::shared_ptr<ui::ViewController>&) {
    removeFirstHUD(ui::Application::shared().keyWindow());
}

bool UIViewControllerPregress::isLastHUDInWindow() { return hudInWindow; }

void UIViewControllerPregress::resetPlaceFlag() { hudInWindow = false; }

}  // namespace kvn
