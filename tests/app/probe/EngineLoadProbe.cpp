// Loads the engine's modules as the app does: neither at the start; the web module (and
// the window module under it) with the first web view or website-data call; the window
// module alone for the window, on a worker from the start of a run that is to open it
// or on the main thread when the window opens. The first argument picks the path:
//   (none)           the first web view
//   --data           the first website-data call
//   --in-background  the worker (a display named), then the first web view
//   --window         the window opened (a display named), then closed
//   --until-stopped  the web module loaded ahead on its thread as a run in its window
//                    does (a display named); says "loading" on its output, and on
//                    SIGTERM exits as the program does (exit, the workers joined)
//   --display        the window module loaded in the background; says "display: " and
//                    why it does not open (or "opens"), then ends
// Exit status 0 when it holds; 2 when a module or its toolkit was in the process
// before, 3 when no web view (or window) came, 4 when the web module, WebKitGTK or GTK
// was not in the process after the web view or data call, 5 when the window module or
// GDK was not in the process once the worker was done (or the window open; or the
// worker was not done within a minute), 6 when the window's path brought the web
// module, WebKitGTK or GTK in (GTK loads after the window's first frame, which this
// window, closed at once, never draws).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/engine/Engine.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/WebView.h"
#include "platform/ui/WebsiteDataStore.h"
#include "support/TempHome.h"

namespace {

bool mapped(const char* part) {
    return fnd::AppPaths::readFile("/proc/self/maps").value_or("").find(part) != std::string::npos;
}

bool windowIn() { return engine::windowLoaded() && mapped("libkorvena-window") && mapped("libgdk-3"); }
bool webIn() {
    return engine::webLoaded() && mapped("libkorvena-web") && mapped("libwebkit2gtk") && mapped("libgtk-3");
}
bool webOut() {
    return !engine::webLoaded() && !mapped("libkorvena-web") && !mapped("libwebkit2gtk") && !mapped("libgtk-3");
}

int withAWebView() {
    if (!ui::WebView::create(ui::Rect{{0, 0}, {40, 40}})) return 3;
    return webIn() && windowIn() ? 0 : 4;
}

int run(std::string_view path) {
    if (path == "--data") {
        ui::WebsiteDataStore::shared()->cachesResponses();
        return webIn() && windowIn() ? 0 : 4;
    }
    if (path == "--in-background") {
        engine::loadWindowInBackground();
        if (!fnd::RunLoop::main().runUntil([] { return fnd::PendingWork::outstanding() == 0; }, 60)) return 5;
        if (!windowIn()) return 5;
        if (!webOut()) return 6;
        return withAWebView();
    }
    if (path == "--until-stopped") {
        engine::prepareWeb();
        std::printf("loading\n");
        std::fflush(stdout);
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTERM);
        int signal = 0;
        while (::sigwait(&stop, &signal) != 0) {
        }
        return 0;
    }
    if (path == "--display") {
        engine::loadWindowInBackground();
        std::printf("display: %s\n", engine::displayProblem().value_or("opens").c_str());
        std::fflush(stdout);
        return 0;
    }
    if (path == "--window") {
        if (!engine::openWindow({})) return 3;
        const bool window = windowIn(), web = webOut();
        engine::closeWindow();
        return !window ? 5 : !web ? 6 : 0;
    }
    return withAWebView();
}

}  // namespace

int main(int argc, char** argv) {
    // SIGTERM waits for the --until-stopped path, in every thread.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    const std::string_view path = argc == 2 ? argv[1] : "";
    int status = 2;
    {
        kvntest::TempHome home;
        engine::keepGlOutOfThisProcess();
        engine::install();
        if (!engine::windowLoaded() && !engine::webLoaded() && !mapped("libkorvena-") && !mapped("libgdk-3") &&
            !mapped("libgtk-3") && !mapped("libwebkit2gtk"))
            status = run(path);
    }
    // A stopped run ends as the program does: the exit's own work (the workers joined).
    if (path == "--until-stopped") std::exit(status);
    // The others end here: the sanitizers' leak check at exit misreads the loaded
    // libraries' thread-local storage (see kvn_loads_engine).
    ::_exit(status);
}
