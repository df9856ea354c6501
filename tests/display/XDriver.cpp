/*
 * Drives an X11 window from a separate Xlib connection that is opened in the constructor and
 * closed in the destructor. It sends synthetic pointer, wheel and key input through XTest, sends
 * move, resize, map, unmap and close requests, and reads viewability, geometry, work area, size
 * hints, class and single pixels. Points are in the app's units and are multiplied by the scale to
 * give pixels. Methods that use the connection do nothing, or return false or nullopt, when it did
 * not open. Most actions end with XSync, so the server has handled the requests before the test
 * checks anything.
 */
#include "XDriver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <vector>

namespace kvntest {

namespace {

::Display* dpy(void* display) { return static_cast<::Display*>(display); }

// A request about a window that went away in the meantime (a process's window the
// server has just destroyed) fails quietly instead of ending the test program, as
// Xlib's own handler would. Set before GTK opens its display, which passes errors
// on connections of others (these) to the handler it found.
int ignoreXError(::Display*, XErrorEvent*) { return 0; }
// The comma expression installs the handler as a side effect while this static is initialized at
// program load, before any test code runs.
[[maybe_unused]] const bool kQuietXErrors = (XSetErrorHandler(ignoreXError), true);

// The root's pixel of the window's point.
void rootPixel(::Display* display, Window window, ui::Point point, double scale, int& x, int& y) {
    // The window's origin in root coordinates plus the scaled, rounded point: a window at (100,
    // 50) with point (10.4, 3) and scale 2 gives (121, 56).
    Window child = 0;
    int wx = 0, wy = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &wx, &wy, &child);
    x = wx + static_cast<int>(std::lround(point.x * scale));
    y = wy + static_cast<int>(std::lround(point.y * scale));
}

}  // namespace

XDriver::XDriver(unsigned long window, double scale) : window_(window), scale_(scale) {
    // A null name uses $DISPLAY. A failed open leaves display_ null, which every method checks.
    display_ = XOpenDisplay(nullptr);
}

XDriver::~XDriver() {
    if (display_) XCloseDisplay(dpy(display_));
}

bool XDriver::viewable() {
    if (!display_ || !window_) return false;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(dpy(display_), window_, &attributes)) return false;
    // IsViewable requires the window and all of its ancestors to be mapped.
    return attributes.map_state == IsViewable;
}

void XDriver::focus() {
    if (!display_) return;
    XSetInputFocus(dpy(display_), window_, RevertToParent, CurrentTime);
    sync();
}

void XDriver::moveTo(ui::Point point) {
    if (!display_) return;
    int x = 0, y = 0;
    rootPixel(dpy(display_), window_, point, scale_, x, y);
    // Absolute motion on the default screen, in root pixels.
    XTestFakeMotionEvent(dpy(display_), DefaultScreen(dpy(display_)), x, y, CurrentTime);
}

void XDriver::press() {
    // Button 1 is the primary button.
    if (display_) XTestFakeButtonEvent(dpy(display_), 1, True, CurrentTime);
}

void XDriver::release() {
    if (display_) XTestFakeButtonEvent(dpy(display_), 1, False, CurrentTime);
}

void XDriver::click(ui::Point point) {
    moveTo(point);
    press();
    release();
    sync();
}

// Moves in equal steps, so from (0,0) to (100,0) with 4 steps passes 25, 50, 75 and 100. With
// steps at or below 0 the loop is skipped and the press and release both happen at from, with no
// division.
void XDriver::drag(ui::Point from, ui::Point to, int steps) {
    moveTo(from);
    press();
    for (int i = 1; i <= steps; ++i)
        moveTo({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    release();
    sync();
}

void XDriver::wheel(ui::Point point, int notches) {
    if (!display_) return;
    moveTo(point);
    // By X convention button 4 scrolls up and button 5 scrolls down, so a positive count scrolls
    // down. Each notch is one press and release.
    const unsigned button = notches > 0 ? 5 : 4;
    for (int i = 0; i < std::abs(notches); ++i) {
        XTestFakeButtonEvent(dpy(display_), button, True, CurrentTime);
        XTestFakeButtonEvent(dpy(display_), button, False, CurrentTime);
    }
    sync();
}

// name is a keysym name such as "Return". A name that is unknown or has no keycode on this
// keyboard sends nothing at all. Control_L is held around the key when control is set.
void XDriver::key(const std::string& name, bool control) {
    if (!display_) return;
    const KeySym sym = XStringToKeysym(name.c_str());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy(display_), sym);
    if (!code) return;
    const KeyCode ctrl = XKeysymToKeycode(dpy(display_), XK_Control_L);
    if (control) XTestFakeKeyEvent(dpy(display_), ctrl, True, CurrentTime);
    XTestFakeKeyEvent(dpy(display_), code, True, CurrentTime);
    XTestFakeKeyEvent(dpy(display_), code, False, CurrentTime);
    if (control) XTestFakeKeyEvent(dpy(display_), ctrl, False, CurrentTime);
    sync();
}

// Each character is passed to key() as a keysym name. Letters and digits are their own names, a
// space must be spelled "space", and characters that are not names are dropped by key().
void XDriver::type(const std::string& text) {
    for (const char c : text) {
        if (c == ' ')
            key("space");
        else
            key(std::string(1, c));
    }
}

void XDriver::sync() {
    if (display_) XSync(dpy(display_), False);
}

std::optional<std::uint32_t> XDriver::pixel(ui::Point point) {
    if (!display_) return std::nullopt;
    const int x = static_cast<int>(std::lround(point.x * scale_));
    const int y = static_cast<int>(std::lround(point.y * scale_));
    // The coordinates are relative to the window. XGetImage fails, and nullopt is returned, for
    // example when the pixel lies outside the window.
    XImage* image = XGetImage(dpy(display_), window_, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Only the low 24 bits are kept, so 0xFF336699 reads as 0x336699.
    return static_cast<std::uint32_t>(value & 0xFFFFFF);
}

void XDriver::resize(int width, int height) {
    if (!display_) return;
    // This is only a request, and a window manager may change or refuse it. The sync only ensures
    // the server has received it.
    XResizeWindow(dpy(display_), window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    sync();
}

void XDriver::moveWindow(int x, int y) {
    if (!display_) return;
    XMoveWindow(dpy(display_), window_, x, y);
    sync();
}

std::optional<XDriver::Box> XDriver::geometry() {
    if (!display_ || !window_) return std::nullopt;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(dpy(display_), window_, &attributes)) return std::nullopt;
    Window child = 0;
    int x = 0, y = 0;
    // The attributes' x and y are relative to the parent, which may be a window manager's frame,
    // so the origin is taken by translating (0,0) to the root instead.
    if (!XTranslateCoordinates(dpy(display_), window_, DefaultRootWindow(dpy(display_)), 0, 0, &x, &y, &child))
        return std::nullopt;
    return Box{x, y, attributes.width, attributes.height};
}

std::optional<XDriver::Box> XDriver::workArea() {
    if (!display_) return std::nullopt;
    ::Display* display = dpy(display_);
    const Window root = DefaultRootWindow(display);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads the first four cardinals of _NET_WORKAREA, which are x, y, width and height.
    if (XGetWindowProperty(display, root, XInternAtom(display, "_NET_WORKAREA", False), 0, 4, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 32 && count >= 4) {
        // Xlib returns 32-bit property items as an array of long.
        const auto* values = reinterpret_cast<const long*>(data);
        const Box area{int(values[0]), int(values[1]), int(values[2]), int(values[3])};
        XFree(data);
        return area;
    }
    if (data) XFree(data);
    // Without a published work area, the whole root window is used.
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, root, &attributes)) return std::nullopt;
    return Box{0, 0, attributes.width, attributes.height};
}

std::optional<XDriver::SizeHints> XDriver::sizeHints() {
    if (!display_) return std::nullopt;
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(dpy(display_), window_, &hints, &supplied)) return std::nullopt;
    SizeHints out;
    // Sizes the window does not supply keep SizeHints' defaults.
    if (hints.flags & PMinSize) {
        out.minWidth = hints.min_width;
        out.minHeight = hints.min_height;
    }
    if (hints.flags & PMaxSize) {
        out.maxWidth = hints.max_width;
        out.maxHeight = hints.max_height;
    }
    // Aspect ratios are read only when both denominators are positive, so the division cannot be
    // by zero.
    if ((hints.flags & PAspect) && hints.min_aspect.y > 0 && hints.max_aspect.y > 0) {
        out.minAspect = double(hints.min_aspect.x) / hints.min_aspect.y;
        out.maxAspect = double(hints.max_aspect.x) / hints.max_aspect.y;
    }
    return out;
}

// Sends the WM_PROTOCOLS / WM_DELETE_WINDOW client message a window manager sends on close. With
// an empty event mask, X delivers it to the client that created the window.
void XDriver::requestClose() {
    if (!display_) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(dpy(display_), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy(display_), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy(display_), window_, False, NoEventMask, &event);
    sync();
}

std::optional<std::string> XDriver::windowClass() {
    if (!display_) return std::nullopt;
    XClassHint hint{};
    if (!XGetClassHint(static_cast<::Display*>(display_), window_, &hint)) return std::nullopt;
    // Joined as "name/class", with a missing part left empty, as in "korvena/Korvena".
    std::string both = std::string(hint.res_name ? hint.res_name : "") + "/" + (hint.res_class ? hint.res_class : "");
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return both;
}

namespace {

// The mapped child of the root whose _NET_WM_PID is `pid`; 0 when none. Each child is
// watched for its properties and mapping before it is looked at, so a later change
// wakes the wait.
Window mappedWindowOf(::Display* display, Atom pidAtom, int pid) {
    Window found = 0;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XSelectInput(display, children[i], PropertyChangeMask | StructureNotifyMask);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &data) == Success &&
            data && items == 1 && format == 32 && static_cast<int>(*reinterpret_cast<unsigned long*>(data)) == pid) {
            XWindowAttributes attributes{};
            // A window that carries the pid but is not yet viewable is skipped, and a later
            // mapping event wakes the wait to look again.
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
                found = children[i];
        }
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

// Returns the window id, or 0 when the deadline passes, the stop descriptor becomes readable, or
// the connection fails. A negative stop polls only the X connection.
unsigned long XDriver::waitForWindowOfProcess(int pid, double seconds, int stop, const std::string& displayName) {
    ::Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (!display) return 0;
    // Windows made, mapped and changed at the top level wake the wait.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask | PropertyChangeMask);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                 std::chrono::duration<double>(seconds));
    Window found = 0;
    for (;;) {
        found = mappedWindowOf(display, pidAtom, pid);
        if (found) break;
        // Events that came meanwhile: look again.
        bool events = false;
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            events = true;
        }
        // Drained events mean something may have changed, so the search runs again before any
        // waiting.
        if (events) continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {stop, POLLIN, 0}};
        // A poll interrupted by a signal (EINTR) loops back and tries again, while any other poll
        // error ends the wait.
        if (::poll(fds, stop >= 0 ? 2 : 1, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        // A readable stop descriptor, or a hung-up or broken X connection, ends the wait.
        if (fds[1].revents || (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) break;
    }
    XCloseDisplay(display);
    return found;
}

void XDriver::iconify() {
    if (!display_) return;
    // Unmapping takes the window out of the viewable state.
    XUnmapWindow(dpy(display_), window_);
    sync();
}

void XDriver::restore() {
    if (!display_) return;
    XMapWindow(dpy(display_), window_);
    sync();
}

}  // namespace kvntest
