#include "platform/display/Toolkit.h"

#include <gtk/gtk.h>

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/display/GLibEventSource.h"
#include "platform/engine/Engine.h"
#include "platform/foundation/RunLoop.h"

namespace display {

namespace {

bool gStarted = false;
bool gBridgeHeld = false;  // GTK started without its accessibility bridge, not started since
std::once_flag gOpened;
bool gDisplay = false;   // written once, under gOpened

// GTK's own start (on whichever thread comes first): it opens the display.
void openDisplay() {
    std::call_once(gOpened, [] {
        // Numbers and dates stay in the C locale; GTK must not switch it.
        gtk_disable_setlocale();
        gDisplay = gtk_init_check(nullptr, nullptr);
    });
}

// Keeps an X protocol error (a request about a window the server has already let go)
// from ending the process: GDK ends it on an error no trap expects.
void ignoreStrayXErrors();

}  // namespace

bool startToolkit() {
    if (gStarted) return gDisplay;
    gStarted = true;
    openDisplay();
    // GDK has chosen its drawing (no GL) as it opened the display: the processes the
    // app starts from now on see the environment as it was.
    auto& environment = engine::glEnvironment();
    if (environment.gdkGl) {
        ::unsetenv("GDK_GL");
        environment.gdkGl = false;
    }
    if (environment.atBridge) {
        ::unsetenv("NO_AT_BRIDGE");
        environment.atBridge = false;
        gBridgeHeld = gDisplay;
    }
    environment.gtkStarted = true;
    if (gDisplay) ignoreStrayXErrors();
    fnd::setRunLoopEventSource(std::make_shared<GLibEventSource>());
    return gDisplay;
}

void startToolkitEarly() { openDisplay(); }

void startAccessibility() {
    if (!gBridgeHeld) return;
    gBridgeHeld = false;
    // GTK links the bridge in: it is loaded, and starts once.
    void* bridge = ::dlopen("libatk-bridge-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!bridge) return;
    using Init = int (*)(int*, char***);
    if (const auto init = reinterpret_cast<Init>(::dlsym(bridge, "atk_bridge_adaptor_init"))) init(nullptr, nullptr);
    ::dlclose(bridge);
}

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
