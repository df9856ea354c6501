// Loads the web engine as the app does: not at the start, but with the first web view.
// Exit status 0 when that holds; 2 when the engine or its toolkit was in the process
// before, 3 when no web view came, 4 when the engine was not in the process after.
// With --in-background (and a display named), the engine is loaded on a worker as a
// run that opens the window loads it: 5 when it was not in the process once the
// worker was done.
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/WebView.h"
#include "support/TempHome.h"

namespace {

bool mapped(const char* part) {
    return fnd::AppPaths::readFile("/proc/self/maps").value_or("").find(part) != std::string::npos;
}

// The engine loaded on a worker, as a run that opens the window loads it.
bool loadedOnAWorker() {
    engine::loadWindowInBackground();
    fnd::RunLoop::main().runUntil([] { return fnd::PendingWork::outstanding() == 0; }, 60);
    return engine::isLoaded() && mapped("korvena-engine") && mapped("libgtk-3");
}

}  // namespace

int main(int argc, char** argv) {
    const bool inBackground = argc == 2 && std::strcmp(argv[1], "--in-background") == 0;
    kvntest::TempHome home;
    engine::keepGlOutOfThisProcess();
    engine::install();
    int status = 0;
    if (engine::isLoaded() || mapped("korvena-engine") || mapped("libgtk-3") || mapped("libwebkit2gtk"))
        status = 2;
    else if (inBackground && !loadedOnAWorker())
        status = 5;
    else if (!ui::WebView::create(ui::Rect{{0, 0}, {40, 40}}))
        status = 3;
    else if (!engine::isLoaded() || !mapped("korvena-engine") || !mapped("libwebkit2gtk"))
        status = 4;
    // Ends here: the sanitizers' leak check at exit misreads the loaded libraries'
    // thread-local storage (see kvn_loads_engine).
    ::_exit(status);
}
