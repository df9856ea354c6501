// Loads the web engine as the app does: not at the start, but with the first web view.
// Exit status 0 when that holds; 2 when the engine or its toolkit was in the process
// before, 3 when no web view came, 4 when the engine was not in the process after.
#include <unistd.h>

#include <string>

#include "platform/engine/Engine.h"
#include "platform/foundation/AppPaths.h"
#include "platform/ui/WebView.h"
#include "support/TempHome.h"

namespace {

bool mapped(const char* part) {
    return fnd::AppPaths::readFile("/proc/self/maps").value_or("").find(part) != std::string::npos;
}

}  // namespace

int main() {
    kvntest::TempHome home;
    engine::keepGlOutOfThisProcess();
    engine::install();
    int status = 0;
    if (engine::isLoaded() || mapped("korvena-engine") || mapped("libgtk-3") || mapped("libwebkit2gtk"))
        status = 2;
    else if (!ui::WebView::create(ui::Rect{{0, 0}, {40, 40}}))
        status = 3;
    else if (!engine::isLoaded() || !mapped("korvena-engine") || !mapped("libwebkit2gtk"))
        status = 4;
    // Ends here: the sanitizers' leak check at exit misreads the loaded libraries'
    // thread-local storage (see kvn_loads_engine).
    ::_exit(status);
}
