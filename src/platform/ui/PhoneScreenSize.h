#pragma once
// The screen sizes the phone has, read from text ("375x667"): Screen::parseSize, and the
// launcher's --screen, which links nothing of the app (so this is all inline).

#include <optional>
#include <string>

#include "platform/ui/Geometry.h"

namespace ui {

// "375x667" -> 375x667 when it is a size the phone has; none otherwise.
inline std::optional<Size> parsePhoneScreenSize(const std::string& text) {
    static constexpr Size known[] = {{320, 480}, {320, 568}, {375, 667}, {414, 736}};
    const auto x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return std::nullopt;
    auto number = [](const std::string& s) -> std::optional<int> {
        if (s.empty() || s.size() > 5) return std::nullopt;
        int v = 0;
        for (char c : s) {
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + (c - '0');
        }
        return v;
    };
    const auto w = number(text.substr(0, x)), h = number(text.substr(x + 1));
    if (!w || !h) return std::nullopt;
    for (const auto& size : known)
        if (size.width == *w && size.height == *h) return size;
    return std::nullopt;
}

}  // namespace ui
