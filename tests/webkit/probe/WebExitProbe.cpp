// Opens a web view on a page that keeps its web process busy for good (a script that
// never returns), writes the pids of the engine's helper processes and of the app's
// guard of its web processes (one a line, "web <pid>", "network <pid>" or "guard <pid>")
// once its web process is there, then ends as the app
// does, by returning from main, or with "--at-once" as the app does when its display
// goes away: at once, without its exit handlers. Exit status 0 when it got that far; 3
// without a web view, 4 when no web process came.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/WebView.h"
#include "platform/webkit/WebKitEngine.h"
#include "support/TempHome.h"

namespace {

// The engine's helpers and the web processes' guard among this process's children:
// {"web" | "network" | "guard", pid}.
std::vector<std::pair<std::string, long>> helpers() {
    std::vector<std::pair<std::string, long>> found;
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        const auto stat = fnd::AppPaths::readFile("/proc/" + std::string(entry->d_name) + "/stat");
        if (!stat) continue;
        const auto open = stat->find('('), close = stat->rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        const std::string name = stat->substr(open + 1, close - open - 1);
        long parent = 0;
        if (std::sscanf(stat->c_str() + close + 1, " %*c %ld", &parent) != 1 || parent != ::getpid()) continue;
        if (name.rfind("WebKitWebProces", 0) == 0) found.emplace_back("web", pid);
        if (name.rfind("WebKitNetworkPr", 0) == 0) found.emplace_back("network", pid);
        // The guard is a shell named by its first argument.
        const auto command = fnd::AppPaths::readFile("/proc/" + std::string(entry->d_name) + "/cmdline");
        if (command && command->find(std::string("kvn-web-guard") + '\0') != std::string::npos)
            found.emplace_back("guard", pid);
    }
    ::closedir(proc);
    return found;
}

struct Loads : ui::WebViewDelegate {
    bool finished = false;
    void didFinishLoad(ui::WebView&) override { finished = true; }
};

bool hasWebProcess() {
    for (const auto& [kind, pid] : helpers())
        if (kind == "web") return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    kvntest::TempHome home;
    webkit::install();
    auto view = ui::WebView::create(ui::Rect{{0, 0}, {320, 480}});
    if (!view) return 3;
    const bool atOnce = argc > 1 && std::string(argv[1]) == "--at-once";
    const std::string page = argc > 1 && !atOnce ? argv[1] : "";
    auto loads = std::make_shared<Loads>();
    view->setDelegate(loads);
    if (!page.empty()) view->loadRequest(page);
    else view->loadHTMLString("<html><body>busy</body></html>", "http://127.0.0.1/");
    if (!fnd::RunLoop::main().runUntil(hasWebProcess, 60)) return 4;
    if (page.empty()) {
        // The page's loop is started by a script whose result comes back first: once
        // the result is here, the web process is in the loop (or about to be, at its
        // next turn), however slowly the machine ran the load.
        if (!fnd::RunLoop::main().runUntil([&] { return loads->finished; }, 60)) return 4;
        bool started = false;
        view->evaluateJavaScript("setTimeout(function () { for (;;) {} }, 0); 'started'",
                                 [&started](const std::optional<std::string>&) { started = true; });
        if (!fnd::RunLoop::main().runUntil([&] { return started; }, 60)) return 4;
    }
    fnd::RunLoop::main().runUntil([] { return false; }, 0.2);
    for (const auto& [kind, pid] : helpers()) std::printf("%s %ld\n", kind.c_str(), pid);
    std::fflush(stdout);
    if (atOnce) std::_Exit(0);
    return 0;
}
