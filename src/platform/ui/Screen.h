#pragma once
// The device screen: its size in points comes from the setting "ScreenSize"
// ("WIDTHxHEIGHT", one of 320x480, 320x568, 375x667, 414x736; 375x667 when
// missing or not one of those); tests override it in code. Scale is 2.

#include <optional>
#include <string>

#include "platform/ui/Geometry.h"

namespace ui {

class Screen {
public:
    static Screen& main();

    Rect bounds() const;
    Size size() const { return bounds().size; }
    double scale() const { return 2; }

    // Replaces the size from the settings (tests, the runner).
    static void setMainSize(Size size);
    // Back to the size from the settings.
    static void resetMainSize();
    // "375x667" → 375×667 when it is a size the phone has; none otherwise.
    static std::optional<Size> parseSize(const std::string& text);
    static constexpr Size kDefaultSize{375, 667};

private:
    Screen() = default;
};

}  // namespace ui
