#pragma once
// The controls the picture picker and the crop screen share: plain text buttons of
// their bars, the camera's round shutter, and the rectangle a picture fills when
// fitted into an area.

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

class Button;

class PickerBars {
public:
    // A 17-point text button that runs `action` on touch up inside.
    static std::shared_ptr<Button> textButton(const std::string& title, Rect frame, const Color& color,
                                              std::function<void()> action);
    // A white ring with a white disc, 66 points across, centred on `centre`.
    static std::shared_ptr<Button> shutterButton(Point centre, std::function<void()> action);
    // `content` scaled to fit `area` whole, centred.
    static Rect aspectFitRect(Size content, const Rect& area);
};

}  // namespace ui
