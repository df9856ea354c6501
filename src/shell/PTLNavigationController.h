#pragma once
// The navigation controller every app screen hangs from. A screen pushed onto
// a non-empty stack hides the bottom bar and gets a "返回" back button as its
// left bar item; the swipe-back gesture starts only when more than one screen
// is on the stack. The screens draw their own bars (MySuperViewController), so
// the left bar item is kept here rather than drawn.

#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/NavigationController.h"

namespace ui {
class Button;
}

namespace kvn {

class PTLNavigationController : public ui::NavigationController, public ui::NavigationControllerDelegate {
public:
    static std::shared_ptr<PTLNavigationController> create(std::shared_ptr<ui::ViewController> root = nullptr);
    explicit PTLNavigationController(std::shared_ptr<ui::ViewController> root = nullptr)
        : ui::NavigationController(std::move(root)) {}

    // Gives a screen pushed onto a non-empty stack its back button, then pushes.
    void pushViewController(const std::shared_ptr<ui::ViewController>& vc, bool animated) override;
    // Pushes onto `nav`; nothing when `nav` is none.
    static void pushOn(const std::shared_ptr<ui::NavigationController>& nav,
                       const std::shared_ptr<ui::ViewController>& vc, bool animated);
    // Pops one screen, animated.
    void back();

    // The left bar item given to `vc` when it was pushed; none for the root.
    std::shared_ptr<ui::Button> leftBarButtonFor(const ui::ViewController& vc) const;

    // The bar look the app asks for (tint 246, 65, 65; white titles in system
    // font 17; not translucent). Kept for screens that show the system bar.
    static ui::Color barTintColor();

    // The app's "返回" button (white title and arrow picture, red while pressed,
    // system font 16, sized to fit), without an action: pushed screens get it as
    // their left bar item and the base screen's bar uses the same look.
    static std::shared_ptr<ui::Button> makeBackButton();

    // The interactive-pop gesture's test: only when more than one screen is on the stack.
    bool shouldBeginInteractivePop(ui::NavigationController& nav) override;

protected:
    void setup() override;

private:
    std::vector<std::pair<std::weak_ptr<ui::ViewController>, std::shared_ptr<ui::Button>>> leftItems_;
};

}  // namespace kvn
