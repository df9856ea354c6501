/*
 * Gives the main screen's bounds at origin zero, sized from a mutex-guarded override, else the
 * parsed ScreenSize setting, else kDefaultSize.
 */
#include "platform/ui/Screen.h"
#include "platform/ui/PhoneScreenSize.h"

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

std::optional<Size> Screen::parseSize(const std::string& text) { return parsePhoneScreenSize(text); }

Rect Screen::bounds() const {
    {
        std::lock_guard lock(state().mutex);
        // The lock covers only the override and is released before the settings are read.
        if (state().override) return Rect{{0, 0}, *state().override};
    }
    Size size = kDefaultSize;
    // The setting is read on each call; a missing, non-string or unparseable value keeps
    // kDefaultSize.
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
