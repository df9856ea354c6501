#include "platform/display/Toolkit.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/display/Display.h"
#include "platform/engine/DisplayProbe.h"
#include "platform/display/GLibEventSource.h"
#include "platform/engine/Engine.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"

namespace display {

namespace {

bool gDisplayStarted = false;
std::once_flag gOpened;
bool gDisplay = false;   // written once, under gOpened
bool gToolkitStarted = false;
bool gToolkit = false;
GtkCalls gCalls{};

std::string gProblem;     // why there is no display; written once, under gOpened

// How long a local X server that drops the app's connection while it starts (busy, or
// starting over as a virtual server does when its last client leaves) gets to let it in.
constexpr auto kBusyServerPatience = std::chrono::seconds(20);

// GDK's own start (on whichever thread comes first): it opens the display. A local X
// server that takes the connection and then drops it is busy, not missing: the start
// waits for it, a little longer each time. One that is not there, refuses or turns the
// app away ends the start at once, its reason kept for displayProblem().
void openDisplay() {
    std::call_once(gOpened, [] {
        const std::string name = engine::namedDisplay();
        if (name.empty()) {
            gProblem = engine::describeFailure(name, std::nullopt);
            return;
        }
        const auto socket = engine::x11SocketPath(name);
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const bool x11Only = !(wayland && *wayland);
        const auto giveUpAt = std::chrono::steady_clock::now() + kBusyServerPatience;
        auto pause = std::chrono::milliseconds(50);
        for (int attempt = 1;; ++attempt) {
            if (gdk_init_check(nullptr, nullptr)) {
                gDisplay = true;
                if (attempt > 1) fnd::AppLog::log("display: " + name + " let the app in at attempt " + std::to_string(attempt));
                return;
            }
            if (!socket || !x11Only) {
                gProblem = engine::describeFailure(name, std::nullopt);
                return;
            }
            const engine::ServerAnswer answer = engine::askServer(*socket, 5);
            if (!engine::worthAnotherTry(answer) || std::chrono::steady_clock::now() + pause >= giveUpAt) {
                gProblem = engine::describeFailure(name, answer);
                return;
            }
            fnd::AppLog::log("display: " + name + " dropped the connection while the app was starting; trying again");
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(1000));
        }
    });
}

// Keeps an X protocol error (a request about a window the server has already let go)
// from ending the process: GDK ends it on an error no trap expects.
void ignoreStrayXErrors();

// GTK's library, loaded (or found loaded, when the program or the web module links it
// in) and its functions taken; false when it cannot be.
bool loadToolkit(GtkCalls& calls, decltype(&::gtk_disable_setlocale)& disableSetlocale,
                 decltype(&::gtk_init_check)& initCheck) {
    void* library = ::dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        fnd::AppLog::log(std::string("display: GTK could not be loaded (") + (why ? why : "libgtk-3.so.0") + ")");
        return false;
    }
    bool all = true;
    const auto take = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
        all &= function != nullptr;
    };
    take(disableSetlocale, "gtk_disable_setlocale");
    take(initCheck, "gtk_init_check");
    take(calls.main_do_event, "gtk_main_do_event");
    take(calls.im_multicontext_new, "gtk_im_multicontext_new");
    take(calls.im_context_set_client_window, "gtk_im_context_set_client_window");
    take(calls.im_context_focus_in, "gtk_im_context_focus_in");
    take(calls.im_context_focus_out, "gtk_im_context_focus_out");
    take(calls.im_context_reset, "gtk_im_context_reset");
    take(calls.im_context_set_cursor_location, "gtk_im_context_set_cursor_location");
    take(calls.im_context_get_preedit_string, "gtk_im_context_get_preedit_string");
    take(calls.im_context_filter_keypress, "gtk_im_context_filter_keypress");
    take(calls.clipboard_get, "gtk_clipboard_get");
    take(calls.clipboard_set_text, "gtk_clipboard_set_text");
    take(calls.clipboard_request_text, "gtk_clipboard_request_text");
    if (!all) fnd::AppLog::log("display: the GTK library lacks functions the window calls");
    return all;  // stays loaded for the run
}

}  // namespace

bool startDisplay() {
    if (gDisplayStarted) return gDisplay;
    gDisplayStarted = true;
    openDisplay();
    // GDK has chosen its drawing (no GL) as it opened the display: the processes the
    // app starts from now on see the environment as it was.
    auto& environment = engine::glEnvironment();
    if (environment.gdkGl) {
        ::unsetenv("GDK_GL");
        environment.gdkGl = false;
    }
    environment.displayStarted = true;
    if (gDisplay) ignoreStrayXErrors();
    fnd::setRunLoopEventSource(std::make_shared<GLibEventSource>());
    return gDisplay;
}

bool startToolkit() {
    if (gToolkitStarted) return gToolkit;
    gToolkitStarted = true;
    if (!startDisplay()) return false;
    GtkCalls calls{};
    decltype(&::gtk_disable_setlocale) disableSetlocale = nullptr;
    decltype(&::gtk_init_check) initCheck = nullptr;
    if (!loadToolkit(calls, disableSetlocale, initCheck)) return false;
    // Numbers and dates stay in the C locale; GTK must not switch it.
    disableSetlocale();
    gToolkit = initCheck(nullptr, nullptr);
    if (!gToolkit) return false;
    gCalls = calls;
    // GTK's start hands GDK's events to GTK; the window takes its own back.
    keepWindowEvents();
    return true;
}

void startToolkitEarly() { openDisplay(); }

std::string displayProblem() {
    openDisplay();
    return gDisplay ? std::string() : gProblem;
}

const GtkCalls* gtk() { return gToolkit ? &gCalls : nullptr; }

}  // namespace display

// Last: Xlib's macros (None, Status, ...) must not meet the code above.
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace display {

namespace {

// One trap, open for the life of the process, under those GDK opens and closes
// itself: an error no inner trap takes is dropped instead of ending the app.
void ignoreStrayXErrors() {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display)) gdk_x11_display_error_trap_push(display);
#endif
}

}  // namespace

}  // namespace display
