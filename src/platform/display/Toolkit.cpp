#include "platform/display/Toolkit.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <time.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/display/Display.h"
#include "platform/engine/DisplayProbe.h"
#include "platform/display/GLibEventSource.h"
#include "platform/engine/Engine.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"

namespace display {

namespace {

bool gDisplayStarted = false;
bool gToolkitStarted = false;
bool gToolkit = false;
GtkCalls gCalls{};

// The display's one open, on a thread of its own; the threads that need it wait for it,
// none longer than the open's bound (a server can take GDK's connection and then say
// nothing, and GDK waits for it for ever).
struct Open {
    std::mutex mutex;
    std::condition_variable finished;
    bool started = false;
    bool done = false;
    bool stopped = false;      // the waits are ended (stopWaiting)
    bool display = false;      // whether GDK has the display, once done
    std::string problem;       // why there is no display, once done
    std::chrono::steady_clock::time_point giveUpAt;   // for a busy server, asked again until then
    std::chrono::steady_clock::time_point inAllAt;    // for a display that keeps answering
    std::optional<clockid_t> work;   // the CPU clock of the open's thread, once it runs
};
Open& gOpen = *new Open;   // kept to the very end: the open's thread may outlive main()

// How much longer than the open's bound its waiters wait, so the open's own reason (a
// server found silent, or busy) comes first.
constexpr auto kWaiterGrace = std::chrono::milliseconds(500);
// How often a waiter looks whether the open's thread is still at work.
constexpr auto kWorkCheck = std::chrono::milliseconds(200);

std::chrono::steady_clock::duration seconds(double value) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(value));
}

// Descriptor 2 while GDK opens the display: the X library writes a server's words to
// the terminal as they came (escape sequences, control bytes, kilobytes of them) when the
// server turns it away, which a server that let the probe in may still do. Meanwhile
// descriptor 2 leads into a pipe, whose lines a thread of its own writes into the log as
// printable text; the terminal gets the app's one line on why, after it is put back.
class CleanedErrors {
public:
    // Leads descriptor 2 into the pipe; nothing when it cannot be, or once given up.
    static void begin() {
        std::lock_guard lock(mutex());
        if (saved() >= 0 || closed()) return;
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        const int kept = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
        std::fflush(stderr);
        if (kept < 0 || ::dup2(ends[1], 2) < 0) {
            if (kept >= 0) ::close(kept);
            ::close(ends[0]);
            ::close(ends[1]);
            return;
        }
        ::close(ends[1]);
        saved() = kept;
        // Ends when the pipe's last writer has gone (descriptor 2 put back).
        std::thread([from = ends[0]] { logLines(from); }).detach();
    }
    // Puts descriptor 2 back (any thread; nothing when it is not led away). With
    // `forGood`, it is not led away again: the open is given up on, and its thread,
    // should it come back, must not take the terminal from the app.
    static void end(bool forGood = false) {
        std::lock_guard lock(mutex());
        if (forGood) closed() = true;
        if (saved() < 0) return;
        std::fflush(stderr);
        ::dup2(saved(), 2);
        ::close(std::exchange(saved(), -1));
    }

private:
    static std::mutex& mutex() {
        static auto* m = new std::mutex;   // the reader may outlive main()
        return *m;
    }
    static int& saved() {
        static int fd = -1;
        return fd;
    }
    static bool& closed() {
        static bool given = false;
        return given;
    }
    static void logLines(int from) {
        std::string line;
        const auto flush = [&line] {
            const std::string text = engine::printableLine(line, 200);
            if (!text.empty()) fnd::AppLog::log("display: while opening: " + text);
            line.clear();
        };
        char chunk[512];
        for (;;) {
            const ssize_t n = ::read(from, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) {
                if (chunk[i] == '\n' || chunk[i] == '\r') flush();
                else if (line.size() < 4096) line += chunk[i];
            }
        }
        flush();
        ::close(from);
    }
};

// GDK's start, which opens the display. An X server, local or over TCP, is asked first
// (see DisplayProbe), within what is left of the bound: one that is not there, refuses,
// turns the app away or said nothing ends the open at once, with its reason; one that
// takes the connection and drops it is busy, not missing (or starting over, as a
// virtual server does when its last client leaves): it is asked again, a little later
// each time, until the bound. The probe's connection is held while GDK opens its own.
// Returns whether GDK has the display, with `problem` set when not.
bool openOnce(std::chrono::steady_clock::time_point giveUpAt, std::chrono::steady_clock::time_point inAllAt,
              std::string& problem) {
    const std::string name = engine::namedDisplay();
    if (name.empty()) {
        problem = engine::describeFailure(name, std::nullopt);
        return false;
    }
    using Kind = engine::ServerAnswer::Kind;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool x11Only = !(wayland && *wayland);
    auto pause = std::chrono::milliseconds(50);
    for (int attempt = 1;; ++attempt) {
        std::optional<engine::ServerAnswer> answer;
        int held = -1;
        if (x11Only) {
            const double left = std::chrono::duration<double>(inAllAt - std::chrono::steady_clock::now()).count();
            answer = engine::askDisplay(name, std::min(engine::displayWait(), left), &held, left);
        }
        const bool asked = answer.has_value();
        // GDK asks only a server that let the probe in (or one the probe cannot ask). One
        // that turned the probe away would turn GDK away too, and the X library writes the
        // server's words to the terminal as they come, whatever bytes they are.
        if (!answer || answer->kind == Kind::Accepted) {
            engine::QuietBrokenPipe quiet;
            CleanedErrors::begin();
            const bool opened = gdk_init_check(nullptr, nullptr);
            CleanedErrors::end();
            if (held >= 0) ::close(held);
            if (opened) {
                if (attempt > 1) fnd::AppLog::log("display: " + name + " let the app in at attempt " + std::to_string(attempt));
                return true;
            }
        }
        if (!asked) {
            problem = engine::describeFailure(name, std::nullopt);
            return false;
        }
        if (!engine::worthAnotherTry(*answer) || std::chrono::steady_clock::now() + pause >= giveUpAt) {
            // A server that let the probe in and not GDK, to the end, dropped GDK's connections.
            if (answer->kind == Kind::Accepted) answer->kind = Kind::Dropped;
            problem = engine::describeFailure(name, answer);
            return false;
        }
        fnd::AppLog::log("display: " + name + " dropped the connection while the app was starting; trying again");
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(1000));
    }
}

// Waits for the display's open, starting it when no thread has; gives up at the open's
// bound. Returns whether GDK has the display.
bool openDisplay() {
    std::unique_lock lock(gOpen.mutex);
    if (!gOpen.started && !gOpen.stopped) {
        gOpen.started = true;
        const auto now = std::chrono::steady_clock::now();
        gOpen.giveUpAt = now + seconds(engine::displayWait());
        gOpen.inAllAt = now + seconds(engine::displayWaitInAll());
        // Not one of the app's workers: those are joined at exit, and this one may never
        // come back.
        std::thread([giveUpAt = gOpen.giveUpAt, inAllAt = gOpen.inAllAt] {
            clockid_t work;
            if (::pthread_getcpuclockid(::pthread_self(), &work) == 0) {
                std::lock_guard running(gOpen.mutex);
                gOpen.work = work;
            }
            std::string problem;
            const bool display = openOnce(giveUpAt, inAllAt, problem);
            std::lock_guard done(gOpen.mutex);
            if (gOpen.done) return;   // given up on
            gOpen.done = true;
            gOpen.display = display;
            gOpen.problem = std::move(problem);
            gOpen.finished.notify_all();
        }).detach();
    }
    // The open counts as silent once its thread has done nothing (no byte from the server
    // woke it, nothing to work on) for the open's bound; one that keeps on is waited for
    // until the bound in all.
    const auto silence = seconds(engine::displayWait()) + kWaiterGrace;
    auto heard = std::chrono::steady_clock::now();
    std::optional<std::chrono::nanoseconds> worked;
    const auto finished = [] { return gOpen.done || gOpen.stopped; };
    std::optional<engine::ServerAnswer> late;
    while (!finished()) {
        const auto next = std::min({heard + silence, gOpen.inAllAt + kWaiterGrace,
                                    std::chrono::steady_clock::now() + kWorkCheck});
        if (gOpen.finished.wait_until(lock, next, finished)) break;
        const auto now = std::chrono::steady_clock::now();
        timespec time{};
        if (gOpen.work && ::clock_gettime(*gOpen.work, &time) == 0) {
            const auto spent = std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
            if (worked && spent != *worked) heard = now;
            worked = spent;
        }
        if (now >= gOpen.inAllAt + kWaiterGrace) {
            late = engine::silentFor(engine::displayWaitInAll(), engine::ServerAnswer::Kind::Slow);
            break;
        }
        if (now >= heard + silence) {
            late = engine::silentFor(engine::displayWait());
            break;
        }
    }
    if (late) {
        CleanedErrors::end(true);
        gOpen.done = true;
        gOpen.problem = engine::describeFailure(engine::namedDisplay(), late);
    } else if (!gOpen.done) {
        CleanedErrors::end(true);
        gOpen.done = true;
        gOpen.problem = "the start was stopped";
    }
    return gOpen.display;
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
    if (gDisplayStarted) return openDisplay();   // done by then
    gDisplayStarted = true;
    const bool display = openDisplay();
    // GDK has chosen its drawing (no GL) as it opened the display: the processes the
    // app starts from now on see the environment as it was.
    auto& environment = engine::glEnvironment();
    if (environment.gdkGl) {
        ::unsetenv("GDK_GL");
        environment.gdkGl = false;
    }
    environment.displayStarted = true;
    if (display) ignoreStrayXErrors();
    fnd::setRunLoopEventSource(std::make_shared<GLibEventSource>());
    return display;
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

void stopWaiting() {
    {
        std::lock_guard lock(gOpen.mutex);
        gOpen.stopped = true;
    }
    gOpen.finished.notify_all();
}

std::string displayProblem() {
    if (openDisplay()) return {};
    std::lock_guard lock(gOpen.mutex);
    return gOpen.problem;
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
