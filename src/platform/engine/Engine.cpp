#include "platform/engine/Engine.h"

#include <unistd.h>

#include <atomic>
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

const WebTable* webModule();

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
            const WebTable* module = webModule();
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

// A module's load, on a thread of its own: a module's file may be held by a stalled file
// system, or its start may never end, and the exit waits for no such thread. The main
// thread waits for it no longer than opening the display may take, counted from the
// load's start; past that the module counts as not there (said once in the log). The wait
// takes nothing the load may hold (the loader's lock): a lock and a condition of its own.
class ModuleLoad {
public:
    // `load` loads the module on the load's thread: whether it is there after.
    ModuleLoad(bool (*load)(), const char* what, const char* without) : load_(load), what_(what), without_(without) {}

    // Starts the load unless it is under way; `then` runs after it on its thread (at once
    // here when it has ended).
    void start(std::function<void()> then = {}) {
        std::unique_lock lock(mutex_);
        if (done_) {
            lock.unlock();
            if (then) then();
            return;
        }
        if (then) then_ = std::move(then);
        if (std::exchange(started_, true)) return;
        giveUpAt_ = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                          std::chrono::duration<double>(displayWait()));
        lock.unlock();
        fnd::dispatch::detached([this] {
            load_();
            std::function<void()> after;
            {
                std::lock_guard ended(mutex_);
                done_ = true;
                after = std::move(then_);
            }
            finished_.notify_all();
            if (after) after();
        });
    }
    // Starts the load and waits until it has ended or its bound has passed (or the
    // waits are stopped): whether it has ended. Main thread.
    bool wait() {
        start();
        std::unique_lock lock(mutex_);
        if (finished_.wait_until(lock, giveUpAt_, [this] { return done_ || stopped_; }) && done_) return true;
        if (stopped_) return false;
        if (!std::exchange(late_, true))
            fnd::AppLog::log(std::string("engine: ") + what_ + " did not load in " + secondsText(displayWait()) + " s; " +
                             without_);
        return false;
    }
    // Whether the main thread has given up on it.
    bool late() {
        std::lock_guard lock(mutex_);
        return late_;
    }
    // Ends the waits for it, now and from now on (any thread).
    void stopWaits() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        finished_.notify_all();
    }
    // Whether it has started and not ended.
    bool underWay() {
        std::lock_guard lock(mutex_);
        return started_ && !done_;
    }

private:
    bool (*const load_)();
    const char* const what_;
    const char* const without_;
    std::mutex mutex_;
    std::condition_variable finished_;
    bool started_ = false;
    bool done_ = false;
    bool late_ = false;
    bool stopped_ = false;
    std::chrono::steady_clock::time_point giveUpAt_;
    std::function<void()> then_;
};
// Kept to the very end: a load's thread may outlive main().
ModuleLoad& gWindowLoad =
    *new ModuleLoad([] { return windowTable(true) != nullptr; }, "the window module", "no window will open");
ModuleLoad& gWebLoad =
    *new ModuleLoad([] { return webTable(true) != nullptr; }, "the web module", "web pages will not show");

// Whether a stop has ended the start's waits (stopWaiting).
std::atomic<bool> gWaitsStopped{false};

// The window module, loaded first when it is not; none when it cannot be, or has not
// loaded within its bound (gWindowLoad.late() then). Main thread.
const WindowTable* windowModule() {
    if (const WindowTable* module = windowTable(false)) return module;
    return gWindowLoad.wait() ? windowTable(false) : nullptr;
}

// The web module (and the window module under it) likewise.
const WebTable* webModule() {
    if (const WebTable* module = webTable(false)) return module;
    return gWebLoad.wait() ? webTable(false) : nullptr;
}

// The mark of a start of the engine ahead, in the app home: set before the start, and
// cleared once a web process is up. The engine ends the whole process when its web
// process cannot start (WebKitGTK's fatal error, which no handler can stop: a sandbox
// that cannot be set up, in a container or where user namespaces are restricted), so a
// run that finds the mark starts no engine ahead: at most one run is lost to an engine
// it did not need yet. The mark stays until a page shows that a web process can start.
constexpr const char* kEarlyStartMark = ".web-starting";
std::filesystem::path gEarlyStartMark;   // set or found by this run, while it is there (main thread)
bool gEarlyStartSetHere = false;         // set by this run (main thread)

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
        const WebTable* module = webModule();
        return module ? module->createWebView(frame) : nullptr;
    });
    ui::WebsiteDataStore::setShared(std::make_shared<LoadingDataStore>());
}

bool openWindow(const WindowOptions& options) {
    if (!displayNamed()) return false;
    const WindowTable* module = windowModule();
    return module && !gWaitsStopped.load() && module->openWindow(options);
}

void loadWindowInBackground() {
    if (!displayNamed() || windowTable(false)) return;
    gWindowLoad.start([] {
        if (const WindowTable* module = windowTable(false)) module->startEarly();
    });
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
    gEarlyStartSetHere = true;
    // The module loads on a thread of its own; the engine starts on the main loop.
    gWebLoad.start([] {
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

void runEnds() {
    // Its own start ahead, still under way, has not shown that a web process cannot start.
    if (gEarlyStartSetHere) webProcessUp();
}

std::optional<std::string> displayProblem() {
    if (!displayNamed()) return "no display is set (DISPLAY and WAYLAND_DISPLAY are empty)";
    const WindowTable* module = windowModule();
    // (Asked after the module: a stop that found no module yet left the waits to this.)
    if (gWaitsStopped.load()) {
        releaseHeldConnection();
        return "the start was stopped";
    }
    std::string problem = module ? module->displayProblem()
                          : gWindowLoad.late()
                              ? "the window's module did not load in " + secondsText(displayWait()) + " s (see the log)"
                              : "the window's module could not be loaded (see the log)";
    releaseHeldConnection();
    if (problem.empty()) return std::nullopt;
    return problem;
}

void stopWaiting() {
    gWaitsStopped.store(true);
    gWindowLoad.stopWaits();
    if (const WindowTable* module = windowTable(false)) module->stopWaiting();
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

bool loadUnderWay() { return gWindowLoad.underWay() || gWebLoad.underWay(); }

}  // namespace engine
