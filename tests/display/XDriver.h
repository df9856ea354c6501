#pragma once
// A person at the X server: pointer, wheel and keys sent through XTest on a
// connection of its own, so they reach the app the way a desktop's input does, and
// the window's pixels read back from the server. Points are the app window's,
// turned into the server's pixels at the window's scale. (Xlib stays in XDriver.cpp:
// its macros clash with the app's names.)

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"

namespace kvntest {

class XDriver {
public:
    // Drives the window `window` (an X id) shown at `scale` pixels a point.
    XDriver(unsigned long window, double scale);
    ~XDriver();
    XDriver(const XDriver&) = delete;
    XDriver& operator=(const XDriver&) = delete;

    bool connected() const { return display_ != nullptr; }
    // Whether the window is mapped and viewable on the server.
    bool viewable();
    // The server gives the window the keyboard's focus.
    void focus();

    void moveTo(ui::Point point);
    void press();
    void release();
    void click(ui::Point point);
    // Press at `from`, `steps` moves to `to`, release.
    void drag(ui::Point from, ui::Point to, int steps = 8);
    // Wheel notches at `point`: positive down, negative up.
    void wheel(ui::Point point, int notches);
    // One key by its keysym name ("a", "BackSpace", "Return", "space"), with Control held when asked.
    void key(const std::string& name, bool control = false);
    // Each ASCII letter, digit or space of `text` as its key.
    void type(const std::string& text);
    // Waits until the server has handled everything sent so far.
    void sync();

    // The window's pixel at `point` as 0xRRGGBB; none when it cannot be read.
    std::optional<std::uint32_t> pixel(ui::Point point);
    // Resizes the window to `width` x `height` pixels, as a window manager does.
    void resize(int width, int height);
    // Moves the window's top-left corner to the root's pixel (`x`, `y`).
    void moveWindow(int x, int y);
    // A rectangle of the server's pixels.
    struct Box {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // Where the window is on the root window; none when it cannot be read.
    std::optional<Box> geometry();
    // The desktop's work area (_NET_WORKAREA's first, where a window manager sets it),
    // else the whole root window.
    std::optional<Box> workArea();
    // The size hints the window gives window managers (WM_NORMAL_HINTS), in pixels:
    // 0 where a hint is not given.
    struct SizeHints {
        int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
        double minAspect = 0, maxAspect = 0;   // width / height
    };
    std::optional<SizeHints> sizeHints();
    // Asks the window to close as a window manager does (WM_DELETE_WINDOW).
    void requestClose();
    // The window's WM_CLASS as "name/class"; none when it has none.
    std::optional<std::string> windowClass();

    // Waits for the top-level window that process `pid` shows, mapped (found by
    // _NET_WM_PID), on the display `displayName` ($DISPLAY when empty). One connection is
    // held for the whole wait (a server that resets when its last client leaves drops
    // whoever connects meanwhile), and the windows are looked at again on each event of
    // the root window and its children (made, mapped, a property set). 0 when none came
    // within `seconds` (a guard against a hang), or when `stop` (e.g. the process's end)
    // turned readable first.
    static unsigned long waitForWindowOfProcess(int pid, double seconds, int stop = -1,
                                                const std::string& displayName = {});

    // Unmaps the window as a window manager does when it iconifies it, and maps it again
    // as one does when it restores it.
    void iconify();
    void restore();

private:
    void* display_ = nullptr;   // Display*
    unsigned long window_ = 0;
    double scale_ = 1;
};

}  // namespace kvntest
