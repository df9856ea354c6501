#pragma once
// The window: the root of what is on screen, the size of the main screen. It
// shows its root controller's view and delivers touches (View::sendTouch).
// A window starts hidden; makeKeyAndVisible shows it and makes the root appear.

#include <memory>

#include "platform/ui/View.h"

namespace ui {

class ViewController;

class Window : public View {
public:
    // A window with the main screen's bounds.
    static std::shared_ptr<Window> create();
    static std::shared_ptr<Window> create(Rect frame);
    explicit Window(Rect frame);

    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    // The new root's view fills the window; on a visible window the old root
    // disappears and the new one appears (old.willDisappear, new.willAppear,
    // old.didDisappear, new.didAppear).
    void setRootViewController(const std::shared_ptr<ViewController>& vc);

    void makeKeyAndVisible();
    bool isKeyWindow() const;
    // Shows or hides the window; the root controller appears or disappears with it.
    void setHidden(bool hidden) override;
    // Whether the desktop shows any of it (true unless told otherwise: off a display it
    // counts as shown). Out of sight (iconified, wholly covered) its banners and slides
    // wake nothing, as in no window; nothing else changes for its screens.
    bool isInSight() const { return inSight_; }
    void setInSight(bool inSight);

protected:
    void setup() override;

private:
    std::shared_ptr<ViewController> root_;
    bool inSight_ = true;
};

}  // namespace ui
