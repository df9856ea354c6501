#include "platform/ui/Screen.h"

#include <mutex>

#include "platform/foundation/Settings.h"

namespace ui {

namespace {
struct ScreenState {
    std::mutex mutex;
    std::optional<Size> override;
};
ScreenState& state() {
    static ScreenState s;
    return s;
}
}  // namespace

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

std::optional<Size> Screen::parseSize(const std::string& text) {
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

Rect Screen::bounds() const {
    {
        std::lock_guard lock(state().mutex);
        if (state().override) return Rect{{0, 0}, *state().override};
    }
    Size size = kDefaultSize;
    if (auto value = fnd::Settings::shared().value("ScreenSize"); value && value->is_string())
        if (auto parsed = parseSize(value->get<std::string>())) size = *parsed;
    return Rect{{0, 0}, size};
}

void Screen::setMainSize(Size size) {
    std::lock_guard lock(state().mutex);
    state().override = size;
}

void Screen::resetMainSize() {
    std::lock_guard lock(state().mutex);
    state().override.reset();
}

}  // namespace ui
