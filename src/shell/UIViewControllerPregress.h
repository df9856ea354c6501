#pragma once
// Status HUDs any screen can show: a timed text message on the screen's view, or a
// spinner without text on the key window that stays until removed.
//
// Every HUD shown here carries the tag kHUDTag. Where the last one was put (key window
// or a screen's view) is one process-wide flag, not one per screen, so hiddenMBStatus
// on any screen takes away the window spinner another screen put up.
//
// A timed message's removal is never cancelled: an earlier message's removal also
// takes away a later message when its time comes. The pending removal keeps the
// screen alive until it runs. Main thread only.

#include <memory>
#include <string>

namespace ui {
class ViewController;
}

namespace kvn {

class UIViewControllerPregress {
public:
    static constexpr int kHUDTag = 100384;
    // The time a message with duration 0 stays, in seconds.
    static constexpr double kDefaultDuration = 2;

    // Removes the current HUD, then shows `text` on the screen's view for `duration`
    // seconds (kDefaultDuration when it is exactly 0).
    static void showMBStatusInViewController(const std::shared_ptr<ui::ViewController>& vc, const std::string& text,
                                             double duration);
    // Removes the current HUD, then shows a spinner without text on the key window.
    static void showMBCircleInWindow(const std::shared_ptr<ui::ViewController>& vc);
    // Removes the current HUD: from the key window when the last HUD was put there,
    // else from the screen's view.
    static void hiddenMBStatus(const std::shared_ptr<ui::ViewController>& vc);
    // Takes the first subview of the screen's view with the HUD tag out at once.
    static void hiddenMBStatusInViewController(const std::shared_ptr<ui::ViewController>& vc);
    // Takes the first subview of the key window with the HUD tag out at once.
    static void hiddenMBStatusInWindow(const std::shared_ptr<ui::ViewController>& vc);

    // The place flag: whether the last HUD was put on the key window.
    static bool isLastHUDInWindow();
    // Back to "on a screen's view" (between tests).
    static void resetPlaceFlag();
};

}  // namespace kvn
