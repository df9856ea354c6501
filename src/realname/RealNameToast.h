#pragma once
// The real-name and activation screens' fading toast: a black box on the key window,
// 20 points wide per UTF-16 unit of the text, centred horizontally with its top at the
// given position, white text in a centred label; shown at opacity 0.6, it fades to
// 0.01 over 3 seconds and is then removed. Each screen gives its own box height.

#include <memory>
#include <string>
#include <vector>

namespace ui {
class ProgressHUD;
class View;
struct Size;
}

namespace kvn {

class RealNameToast {
public:
    static constexpr double kFadeSeconds = 3;

    // The box (on the key window); none without a key window.
    static std::shared_ptr<ui::View> show(const std::string& text, double top, double height);
    // The text of the toast box `view`, for tests; empty for another view.
    static std::string textOf(const ui::View& view);
    // The toasts on the key window now, oldest first.
    static std::vector<std::string> visibleTexts();
};

// The application window the real-name screens' HUDs go on: the app delegate's, else
// the key window.
std::shared_ptr<ui::View> realNameHudWindow();
// A spinner labelled `text` on that window, at least `minSize`, removed once hidden;
// none without a window.
std::shared_ptr<ui::ProgressHUD> showRealNameHud(const std::string& text, const ui::Size& minSize);

}  // namespace kvn
