#pragma once
// The desktop's pointer as the phone's finger, and its wheel as a finger's drag of
// the scroll view under it. Locations are in the window's points. Main thread.

#include <memory>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Geometry.h"

namespace ui {
class ScrollView;
class Window;
}  // namespace ui

namespace display {

class PointerInput {
public:
    PointerInput() = default;
    ~PointerInput();
    PointerInput(const PointerInput&) = delete;
    PointerInput& operator=(const PointerInput&) = delete;

    // A press starts a touch through the window's hit test, moves follow it and
    // the release ends it. A press on the keyboard's area (while the keyboard is
    // up) is the keyboard's: the app does not see it.
    void press(ui::Window& window, ui::Point point);
    void move(ui::Window& window, ui::Point point);
    void release(ui::Window& window, ui::Point point);
    // The touch under way ends as cancelled (the pointer grab was lost).
    void cancel(ui::Window& window);
    bool isDown() const { return down_; }

    // The wheel moved the content under `point` by `delta` points (positive y:
    // further down the content). The innermost scroll view that can move that way
    // is dragged by it; the drag ends once the wheel has rested kWheelRest seconds.
    void wheel(ui::Window& window, ui::Point point, ui::Point delta);
    static constexpr double kWheelRest = 0.15;
    // Points one notch of a wheel scrolls.
    static constexpr double kNotch = 48;

private:
    void endWheel();

    bool down_ = false;
    ui::Point last_;
    std::weak_ptr<ui::ScrollView> wheeled_;
    std::shared_ptr<fnd::Timer> wheelRest_;
};

}  // namespace display
