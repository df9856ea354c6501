#pragma once
// HUDs a screen keeps: a spinner with a label that the screen shows on a view and
// hides later (one per screen, attached to the screen), and a short text hint on the
// application's window that goes away by itself after two seconds and lets touches
// through to the screen underneath. Main thread only.

#include <memory>
#include <string>

namespace ui {
class ProgressHUD;
class View;
class ViewController;
}  // namespace ui

namespace kvn {

class UIViewControllerHUD {
public:
    // How long a hint stays, in seconds.
    static constexpr double kHintDuration = 2;
    static constexpr double kHintMargin = 10;

    // Shows a spinner labelled `hint` on `view` and keeps it as the screen's HUD (an
    // earlier kept HUD is only let go, not hidden).
    static void showHudInView(const std::shared_ptr<ui::ViewController>& vc, const std::shared_ptr<ui::View>& view,
                              const std::string& hint);
    // Hides the screen's HUD, animated; it stays in its view and stays kept.
    static void hideHud(const std::shared_ptr<ui::ViewController>& vc);
    // Shows `hint` as text on the application's window for kHintDuration seconds,
    // 200 points below the centre on a 568-point-high screen, else 150.
    static void showHint(const std::shared_ptr<ui::ViewController>& vc, const std::string& hint);

    // The screen's HUD; none before the first showHudInView.
    static std::shared_ptr<ui::ProgressHUD> HUD(const std::shared_ptr<ui::ViewController>& vc);
};

}  // namespace kvn
