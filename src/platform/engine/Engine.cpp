#include "platform/engine/Engine.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <utility>

#include "platform/engine/DisplayProbe.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/WebView.h"
#include "platform/ui/WebsiteDataStore.h"

namespace engine {

namespace {

// The store until the module is asked: the first call loads it and goes to its store.
class LoadingDataStore : public ui::WebsiteDataStore {
public:
    void clearCookies(std::function<void()> completion) override { store().clearCookies(std::move(completion)); }
    void clearURLCache(std::function<void()> completion) override { store().clearURLCache(std::move(completion)); }
    void clearWebsiteData(std::function<void()> completion) override {
        store().clearWebsiteData(std::move(completion));
    }
    bool cachesResponses() const override { return store().cachesResponses(); }

private:
    ui::WebsiteDataStore& store() const {
        if (!store_) {
            const WebTable* module = webTable(true);
            if (module) store_ = module->newWebsiteDataStore();
            if (!store_) store_ = std::make_shared<ui::CountingWebsiteDataStore>();
        }
        return *store_;
    }
    mutable std::shared_ptr<ui::WebsiteDataStore> store_;
};

// How long a server gets to answer displayLetsAppIn(); a slower one is asked again the
// usual way, by the window's module.
constexpr double kDisplayAnswerSeconds = 0.5;

int gHeldConnection = -1;  // displayLetsAppIn's, until displayProblem() has answered

void releaseHeldConnection() {
    if (gHeldConnection >= 0) ::close(std::exchange(gHeldConnection, -1));
}

bool displayNamed() { return !namedDisplay().empty(); }

// The window module's load, on a thread of its own (a module's file may be held by a
// stalled file system, and the exit waits for no such thread); the main thread waits for
// it no longer than opening the display may take.
struct WindowLoad {
    std::mutex mutex;
    std::condition_variable finished;
    bool started = false;
    bool done = false;
    bool late = false;   // the main thread has given up on it
    std::chrono::steady_clock::time_point giveUpAt;
};
WindowLoad& gWindowLoad = *new WindowLoad;   // kept to the very end: the load's thread may outlive main()

// Starts loading the window module unless it is under way; with `openDisplay`, GDK's
// display is opened after it there (see WindowTable::startEarly).
void startWindowLoad(bool openDisplay) {
    {
        std::lock_guard lock(gWindowLoad.mutex);
        if (gWindowLoad.started) return;
        gWindowLoad.started = true;
        gWindowLoad.giveUpAt = std::chrono::steady_clock::now() +
                               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(displayWait()));
    }
    fnd::dispatch::detached([openDisplay] {
        const WindowTable* module = windowTable(true);
        {
            std::lock_guard lock(gWindowLoad.mutex);
            gWindowLoad.done = true;
        }
        gWindowLoad.finished.notify_all();
        if (module && openDisplay) module->startEarly();
    });
}

// The window module, loaded first when it is not; none when it cannot be, or has not
// loaded within the display's bound (`late` then). Main thread.
const WindowTable* windowModule() {
    if (const WindowTable* module = windowTable(false)) return module;
    startWindowLoad(false);
    std::unique_lock lock(gWindowLoad.mutex);
    if (!gWindowLoad.finished.wait_until(lock, gWindowLoad.giveUpAt, [] { return gWindowLoad.done; })) {
        if (!std::exchange(gWindowLoad.late, true))
            fnd::AppLog::log("engine: the window module did not load in " + secondsText(displayWait()) +
                             " s; no window will open");
        return nullptr;
    }
    return windowTable(false);
}

// The mark of a start of the engine ahead, in the app home: set before the start, and
// cleared once a web process is up. The engine ends the whole process when its web
// process cannot start (WebKitGTK's fatal error, which no handler can stop: a sandbox
// that cannot be set up, in a container or where user namespaces are restricted), so a
// run that finds the mark starts no engine ahead: at most one run is lost to an engine
// it did not need yet. The mark stays until a page shows that a web process can start.
constexpr const char* kEarlyStartMark = ".web-starting";
std::filesystem::path gEarlyStartMark;   // set or found by this run, while it is there (main thread)

}  // namespace

GlEnvironment& glEnvironment() {
    static GlEnvironment environment;
    return environment;
}

void keepGlOutOfThisProcess() {
    auto& environment = glEnvironment();
    if (environment.displayStarted) return;
    if (std::getenv("GDK_GL") == nullptr) environment.gdkGl = ::setenv("GDK_GL", "disable", 1) == 0;
    if (std::getenv("__EGL_VENDOR_LIBRARY_FILENAMES") == nullptr && std::getenv("__EGL_VENDOR_LIBRARY_DIRS") == nullptr)
        environment.eglVendors = ::setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/dev/null", 1) == 0;
}

void install() {
    ui::WebView::setFactory([](const ui::Rect& frame) -> std::shared_ptr<ui::WebView> {
        const WebTable* module = webTable(true);
        return module ? module->createWebView(frame) : nullptr;
    });
    ui::WebsiteDataStore::setShared(std::make_shared<LoadingDataStore>());
}

bool openWindow(const WindowOptions& options) {
    if (!displayNamed()) return false;
    const WindowTable* module = windowModule();
    return module && module->openWindow(options);
}

void loadWindowInBackground() {
    if (!displayNamed() || windowTable(false)) return;
    startWindowLoad(true);
}

void prepareWeb() {
    if (!displayNamed()) return;
    const auto mark = fnd::AppPaths::home() / kEarlyStartMark;
    if (fnd::AppPaths::fileExists(mark)) {
        gEarlyStartMark = mark;
        fnd::AppLog::log("engine: the web engine is not started ahead: a run ended while it started (" + mark.string() +
                         "); it starts with the first page");
        return;
    }
    if (!fnd::AppPaths::writeFileAtomically(mark, "")) {
        fnd::AppLog::log("engine: the web engine is not started ahead: its mark " + mark.string() +
                         " cannot be written; it starts with the first page");
        return;
    }
    gEarlyStartMark = mark;
    // The module loads on a thread of its own; the engine starts on the main loop.
    fnd::dispatch::detached([] {
        if (!webTable(true)) {
            fnd::dispatch::main(webProcessUp);
            return;
        }
        fnd::dispatch::main([] {
            const WebTable* module = webTable(false);
            if (!module || !module->prepare()) webProcessUp();
        });
    });
}

void webProcessUp() {
    if (gEarlyStartMark.empty()) return;
    fnd::AppPaths::removeItem(gEarlyStartMark);
    gEarlyStartMark.clear();
}

std::optional<std::string> displayProblem() {
    if (!displayNamed()) return "no display is set (DISPLAY and WAYLAND_DISPLAY are empty)";
    const WindowTable* module = windowModule();
    std::string problem = module ? module->displayProblem()
                          : gWindowLoad.late
                              ? "the window's module did not load in " + secondsText(displayWait()) + " s (see the log)"
                              : "the window's module could not be loaded (see the log)";
    releaseHeldConnection();
    if (problem.empty()) return std::nullopt;
    return problem;
}

bool displayLetsAppIn() {
    // Where Wayland is named too, GDK may open that instead.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) return false;
    int connection = -1;
    const auto answer = askDisplay(namedDisplay(), kDisplayAnswerSeconds, &connection);
    const bool admitted = answer && answer->kind == ServerAnswer::Kind::Accepted;
    if (connection >= 0) {
        releaseHeldConnection();
        gHeldConnection = connection;
    }
    return admitted;
}

void closeWindow() {
    if (const WindowTable* module = windowTable(false)) module->closeWindow();
}

void setWindowCloseHandler(std::function<void()> handler) {
    const WindowTable* module = windowTable(false);
    if (!module && handler) module = windowModule();
    if (module) module->setCloseHandler(std::move(handler));
}

void setDisplayLostHandler(std::function<void()> handler) {
    const WindowTable* module = windowTable(false);
    if (!module && handler) module = windowModule();
    if (module) module->setLostHandler(std::move(handler));
}

double windowScale() {
    const WindowTable* module = windowTable(false);
    return module ? module->scale() : 0;
}

void setFrameObserver(std::function<void(double seconds)> observer) {
    if (const WindowTable* module = windowTable(false)) module->setFrameObserver(std::move(observer));
}

bool giveUpDisplay() {
    const WindowTable* module = windowTable(false);
    return module && module->giveUpDisplay();
}

bool windowLoaded() { return windowTable(false) != nullptr; }

bool webLoaded() { return webTable(false) != nullptr; }

}  // namespace engine
