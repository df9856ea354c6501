#include "platform/webkit/WebKitEngine.h"

#include <EGL/egl.h>
#include <cairo.h>
#include <gtk/gtk.h>
#include <dirent.h>
#include <pthread.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/Display.h"
#include "platform/display/Toolkit.h"
#include "platform/engine/DisplayProbe.h"
#include "platform/engine/Engine.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopIo.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/Image.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebView.h"
#include "platform/ui/WebsiteDataStore.h"

namespace webkit {

namespace {

constexpr const char* kBridgeWorld = "kvn-bridge-transport";
constexpr const char* kBridgeChannel = "kvnBridge";
constexpr const char* kTransportMarker = "// ---- transport ----";
// The engine answers these schemes itself (an empty text, never shown), so that a
// navigation to one asks for it like a page: its request names the page that
// asks (the referrer) and its response the frame it is for. Other schemes that
// leave the web tell neither.
constexpr const char* kAnsweredSchemes[] = {"tel"};
// The view a WebKitWebView belongs to.
constexpr const char* kEngineViewKey = "kvn-engine-view";
// Navigations to answered schemes waiting for their response, per view.
constexpr std::size_t kMaxPendingNavigations = 16;
// How long after the person's press or key a navigation the engine calls a gesture
// still counts as their tap (the engine lets a page's timers carry a gesture for a
// second; a slow machine takes a while to ask).
constexpr gint64 kPersonsInputMicroseconds = 2'000'000;

bool gStarted = false;
bool gDisplay = false;

// What one page may take: its web and network processes keep under a memory limit
// (and one far past it is ended), and a page load still under way after a time is
// stopped. Settings, in MB and seconds.
constexpr std::int64_t kDefaultProcessMemoryMB = 1024;
constexpr double kKillPastLimit = 1.5;
constexpr std::int64_t kDefaultPageLoadSeconds = 120;

std::int64_t pageLoadMaxSeconds() {
    return fnd::Settings::shared().integer("WebPageLoadMaxSeconds", kDefaultPageLoadSeconds);
}

WebKitMemoryPressureSettings* newMemoryPressureSettings() {
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    const auto limit = fnd::Settings::shared().integer("WebProcessMemoryLimitMB", kDefaultProcessMemoryMB, 64);
    webkit_memory_pressure_settings_set_memory_limit(settings, static_cast<guint>(std::min<std::int64_t>(limit, 1 << 20)));
    webkit_memory_pressure_settings_set_kill_threshold(settings, kKillPastLimit);
    return settings;
}

// The engine's web processes are the app's children; one busy with a page may not
// notice that the app has gone and stay behind (a process of a gigabyte or more, for
// many seconds), so they are ended as the app ends. (The network process, which writes
// the cookies, ends by itself once the app has gone.)
// Whether the process `pid` (its stat line in /proc) is a web process of this one.
bool isOwnWebProcess(long pid, pid_t self) {
    // Plain reads: this runs as the process ends.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    std::FILE* file = std::fopen(path, "re");
    if (!file) return false;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!read) return false;
    const std::string stat(line);
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
    const auto close = stat.rfind(')');
    const auto open = stat.find('(');
    if (close == std::string::npos || open == std::string::npos || close < open) return false;
    const std::string name = stat.substr(open + 1, close - open - 1);
    long parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %*c %ld", &parent) != 1 || parent != self) return false;
    return name.rfind("WebKitWebProces", 0) == 0;
}

// Calls `found` with the pid of each web process of this one: the children its threads
// started, as the kernel lists them, else every process's parent.
template <class Found>
void forEachWebProcess(Found found) {
    const pid_t self = ::getpid();
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        bool listed = false;
        while (dirent* entry = ::readdir(tasks)) {
            char* end = nullptr;
            const long task = std::strtol(entry->d_name, &end, 10);
            if (task <= 0 || *end != '\0') continue;
            char path[64];
            std::snprintf(path, sizeof path, "/proc/self/task/%ld/children", task);
            std::FILE* file = std::fopen(path, "re");
            if (!file) continue;
            listed = true;
            long pid = 0;
            while (std::fscanf(file, "%ld", &pid) == 1)
                if (isOwnWebProcess(pid, self)) found(static_cast<pid_t>(pid));
            std::fclose(file);
        }
        ::closedir(tasks);
        if (listed) return;
    }
    DIR* proc = ::opendir("/proc");
    if (!proc) return;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        if (isOwnWebProcess(pid, self)) found(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
}

void endWebProcessesAtExit() {
    forEachWebProcess([](pid_t pid) { ::kill(pid, SIGKILL); });
}

// An app that ends without its exit handlers (the display going away ends it at once,
// as does a crash or a kill) leaves its web processes behind. A small guard process,
// started with the engine, is told each web process as it comes; once the app has gone
// (the pipe it reads closes) it ends those of them still running.
class WebProcessGuard {
public:
    static WebProcessGuard& shared() {
        static WebProcessGuard* guard = new WebProcessGuard();   // lives as long as the process
        return *guard;
    }
    void start() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        // Reads pids until the app has gone; then kills those that are still web processes.
        static const char* const script =
            "trap '' HUP INT TERM; pids=; while read -r pid; do pids=\"$pids $pid\"; done; "
            "for pid in $pids; do name=; { read -r name < /proc/$pid/comm; } 2>/dev/null; "
            "[ \"$name\" = WebKitWebProces ] && kill -KILL $pid 2>/dev/null; done; exit 0";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        char* const args[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(script),
                              const_cast<char*>("kvn-web-guard"), nullptr};
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        if (spawned != 0) {
            ::close(fds[1]);
            fnd::AppLog::log("webkit: no guard for the web processes");
            return;
        }
        pipe_ = fds[1];
        // Its end is seen to by the pipe; it is not waited for (a child that ends first
        // stays a zombie until the app ends).
    }
    // Tells the guard the web processes it has not heard of yet.
    void tellNew() {
        if (pipe_ < 0) return;
        forEachWebProcess([this](pid_t pid) {
            if (std::find(told_.begin(), told_.end(), pid) != told_.end()) return;
            told_.push_back(pid);
            const std::string line = std::to_string(pid) + "\n";
            bool written = false;
            {
                // A guard that has gone must not end the app with a broken pipe's signal.
                const engine::QuietBrokenPipe quiet;
                written = ::write(pipe_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
            }
            if (!written) {
                ::close(pipe_);
                pipe_ = -1;
            }
        });
    }

private:
    int pipe_ = -1;
    std::vector<pid_t> told_;
};

// Pages are drawn in software here (hardware acceleration is off), yet the engine
// queries EGL in this process as it starts: with Mesa, that loads its LLVM too, over
// 50 MB resident for nothing. engine::keepGlOutOfThisProcess() tells the GL vendor
// library off through an empty vendor list, which it reads once, when first asked (and
// GDK through its "GDK_GL" switch, which GDK's start puts back). Once the vendor
// library has read its list, the environment is put back as it was, so the web
// processes the engine starts (which draw with EGL) load their driver as usual. A
// variable the user set is left alone.
void restoreEglEnvironment() {
    auto& environment = engine::glEnvironment();
    if (environment.eglVendors) {
        // The vendor library reads the list now, for the life of the process.
        eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        ::unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
        environment.eglVendors = false;
    }
}

// The engine starts (and GTK with it, if the window has not started it) when the first
// web view (or website-data call) needs it, so a run that shows no page never loads it.
// Returns whether GTK found a display.
bool startGtk() {
    if (gStarted) return gDisplay;
    gStarted = true;
    // The engine's processes write their stores (HSTS, salts, databases) with the
    // process's umask; they hold what the user's pages left, so they are the user's
    // alone, as the app's own files are: 0600 files, 0700 folders.
    const mode_t mask = ::umask(077);
    ::umask(mask | 077);
    gDisplay = display::startToolkit();
    restoreEglEnvironment();
    std::atexit(endWebProcessesAtExit);
    WebProcessGuard::shared().start();
    if (!gDisplay) fnd::AppLog::log("webkit: no display; web pages will not load");
    return gDisplay;
}

// Pages renew their pictures as they draw while the app is in its window.
bool livePictures() { return display::isOpen(); }

// Script results arrive in WebKit's shared JavaScript context, which it drops after
// ten idle seconds. JavaScriptCore is built without RTTI, and when its VM goes
// away it releases shared pointers through the program's own, vptr-checked copy
// of the standard library's inline code, which the undefined-behaviour checker
// cannot tell from a bad object. Sanitizer builds therefore keep every such
// context for the life of the process (one per idle spell of the engine).
void keepScriptContext([[maybe_unused]] JSCValue* value) {
#if defined(__SANITIZE_ADDRESS__)
    static std::vector<JSCContext*>* kept = new std::vector<JSCContext*>();
    JSCContext* context = value ? jsc_value_get_context(value) : nullptr;
    if (!context || std::find(kept->begin(), kept->end(), context) != kept->end()) return;
    kept->push_back(JSC_CONTEXT(g_object_ref(context)));
#endif
}

void answerSchemeRequest(WebKitURISchemeRequest* request, gpointer);

bool isAnsweredScheme(const std::string& url) {
    return std::any_of(std::begin(kAnsweredSchemes), std::end(kAnsweredSchemes), [&url](const char* scheme) {
        const std::size_t length = std::strlen(scheme);
        return url.size() > length && url[length] == ':' && g_ascii_strncasecmp(url.c_str(), scheme, length) == 0;
    });
}

// The origin of the page a request comes from (its referrer); none without one.
std::optional<std::string> sourceOrigin(SoupMessageHeaders* headers) {
    const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    if (!referrer || !*referrer) return std::nullopt;
    return ui::webOrigin(referrer);
}

// ---------------------------------------------------------------- web context

// One web context per app home: cookies, caches and website data under Library/.
struct Context {
    std::uint64_t homeGeneration = 0;
    WebKitWebContext* context = nullptr;
    WebKitWebsiteDataManager* data = nullptr;
};

Context& currentContext() {
    static Context current;
    const auto generation = fnd::AppPaths::homeGeneration();
    if (current.context && current.homeGeneration == generation) return current;
    // A context of an earlier home stays alive: its views may still exist.
    const auto base = fnd::AppPaths::library() / "WebKit";
    const auto caches = fnd::AppPaths::caches() / "WebKit";
    fnd::AppPaths::createDirectories(base);
    fnd::AppPaths::createDirectories(caches);
    current.homeGeneration = generation;
    static const bool networkBounded = [] {
        // For every network process started from now on.
        WebKitMemoryPressureSettings* settings = newMemoryPressureSettings();
        webkit_website_data_manager_set_memory_pressure_settings(settings);
        webkit_memory_pressure_settings_free(settings);
        return true;
    }();
    (void)networkBounded;
    current.data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                                   caches.c_str(), nullptr);
    // Loopback (the local sandbox) never goes through a proxy the environment names.
    const char* proxy = std::getenv("http_proxy");
    if (!proxy || !*proxy) proxy = std::getenv("HTTP_PROXY");
    if (proxy && *proxy) {
        const char* ignore[] = {"localhost", "127.0.0.0/8", "::1", nullptr};
        WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy, ignore);
        webkit_website_data_manager_set_network_proxy_settings(current.data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                               settings);
        webkit_network_proxy_settings_free(settings);
    }
    WebKitMemoryPressureSettings* pressure = newMemoryPressureSettings();
    current.context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", current.data,
                                                      "memory-pressure-settings", pressure, nullptr));
    webkit_memory_pressure_settings_free(pressure);
    for (const char* scheme : kAnsweredSchemes)
        webkit_web_context_register_uri_scheme(current.context, scheme, answerSchemeRequest, nullptr, nullptr);
    // No response goes into the engine's HTTP cache: sign-on addresses carry the
    // password and the token in their query, as the carrier requires, and the cache
    // would keep them on disk in clear. WebKitGTK has no memory-only cache for a data
    // manager that keeps its cookies, so the cache is off (what a page loads twice is
    // fetched twice).
    webkit_web_context_set_cache_model(current.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(current.data);
    webkit_cookie_manager_set_persistent_storage(cookies, (base / "cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return current;
}

// The live views, oldest first. A view made while another of its context is alive
// shares that view's web process: each web process holds the engine's libraries and,
// for its EGL display, the system's GL driver (with Mesa, its LLVM), some 150 MB
// resident before it draws anything, so a page opened over another (a page screen
// pushed over one that stays below) costs no second one.
std::vector<WebKitWebView*>& liveViews() {
    static std::vector<WebKitWebView*> views;
    return views;
}

WebKitWebView* viewSharingProcess(WebKitWebContext* context) {
    for (WebKitWebView* view : liveViews())
        if (webkit_web_view_get_context(view) == context) return view;
    return nullptr;
}

// The two halves of the bridge script; empty when the resource is missing.
const std::pair<std::string, std::string>& bridgeScripts() {
    static const std::pair<std::string, std::string> halves = [] {
        std::pair<std::string, std::string> result;
        const auto path = fnd::Bundle::resourcePath("web/kvn-bridge.js");
        const auto text = path ? fnd::AppPaths::readFile(*path) : std::nullopt;
        if (!text) {
            fnd::AppLog::log("webkit: resources/web/kvn-bridge.js is missing; pages get no bridge");
            return result;
        }
        const auto marker = text->find(kTransportMarker);
        result.first = text->substr(0, marker);
        if (marker != std::string::npos) result.second = text->substr(marker);
        return result;
    }();
    return halves;
}

// ---------------------------------------------------------------- errors

ui::WebError translate(const GError* error) {
    ui::WebError result;
    result.description = error && error->message ? error->message : "";
    const char* domain = error ? g_quark_to_string(error->domain) : "";
    const int code = error ? error->code : 0;
    result.domain = ui::kWebURLErrorDomain;
    if (std::strcmp(domain, "WebKitNetworkError") == 0 && code == WEBKIT_NETWORK_ERROR_CANCELLED) {
        result.code = -999;
    } else if (std::strcmp(domain, "g-resolver-error-quark") == 0) {
        result.code = -1003;
    } else if (std::strcmp(domain, "soup-session-error-quark") == 0 && code == 0 /* parsing */) {
        result.code = -1017;
    } else if (std::strcmp(domain, "WebKitPolicyError") == 0) {
        result.domain = ui::kWebKitErrorDomain;
        result.code = code;
    } else if (std::strcmp(domain, "g-io-error-quark") == 0 && code == G_IO_ERROR_CONNECTION_REFUSED) {
        result.code = -1004;   // could not connect
    } else if (std::strcmp(domain, "g-io-error-quark") == 0 && code == G_IO_ERROR_TIMED_OUT) {
        result.code = -1001;
    } else {
        result.code = -1;      // unknown: the web process went away, ...
    }
    return result;
}

ui::WebNavigationType navigationType(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return ui::WebNavigationType::LinkClicked;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return ui::WebNavigationType::FormSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return ui::WebNavigationType::BackForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD: return ui::WebNavigationType::Reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return ui::WebNavigationType::FormResubmitted;
        default: return ui::WebNavigationType::Other;
    }
}

// A cairo image surface as a picture of `scale` pixels a point (premultiplied
// ARGB32, as the painter wants it). The engine hands each snapshot over as a surface
// of its own; one in the painter's layout already becomes the picture as it is, so a
// page's picture is held once, also while it is renewed (the old picture, the engine's
// surface and a copy of it were three screenfuls at once).
std::shared_ptr<ui::Image> imageOf(cairo_surface_t* surface, double scale) {
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const auto format = cairo_image_surface_get_format(surface);
    if (width <= 0 || height <= 0 || (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)) return nullptr;
    if (format == CAIRO_FORMAT_ARGB32 && stride == width * 4)
        return std::make_shared<ui::Image>(cairo_surface_reference(surface), scale);
    auto pixels = std::make_shared<std::vector<uint32_t>>(static_cast<std::size_t>(width) * height);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < height; ++y) {
        std::memcpy(pixels->data() + static_cast<std::size_t>(y) * width, data + static_cast<std::size_t>(y) * stride,
                    static_cast<std::size_t>(width) * 4);
        if (format == CAIRO_FORMAT_RGB24)
            for (int x = 0; x < width; ++x) (*pixels)[static_cast<std::size_t>(y) * width + x] |= 0xFF000000u;
    }
    return std::make_shared<ui::Image>(width, height, scale, std::move(pixels));
}

// ---------------------------------------------------------------- the web view

class EngineWebView;

// What a GLib callback needs to reach its view and keep the loop listening.
struct Callback {
    std::weak_ptr<EngineWebView> view;
    fnd::PendingWork pending;
    ui::WebScriptCompletion completion;
};

class EngineWebView : public ui::WebView {
public:
    explicit EngineWebView(const ui::Rect& frame) : ui::WebView(frame) {}
    ~EngineWebView() override;

    // `shown`: the page's window is shown, as the engine draws and runs a shown page. The
    // blank page started ahead is not: it stays idle in its web process.
    void start(bool shown = true);

    void loadRequest(const std::string& url) override;
    void loadHTMLString(const std::string& html, const std::string& baseUrl) override;
    void reload() override;
    void stopLoading() override;
    void goBack() override;
    bool canGoBack() const override;
    bool isLoading() const override;
    std::optional<std::string> mainDocumentURL() const override;
    void evaluateJavaScript(const std::string& script, ui::WebScriptCompletion completion) override;
    void setMessageHandler(ui::WebMessageHandler handler) override { messageHandler_ = std::move(handler); }
    void setOpaque(bool opaque) override;
    void setFrame(const ui::Rect& frame) override;
    void renewSnapshot(std::function<void()> completion) override;
    void draw(ui::Painter& painter, const ui::Rect& bounds) const override;
    // The desktop's input, handed to the page as its own toolkit's events.
    bool canBecomeFirstResponder() const override { return view_ != nullptr; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void forceResignFirstResponder() override;
    void touchesBegan(const ui::Touch& touch) override;
    void touchesMoved(const ui::Touch& touch) override;
    void touchesEnded(const ui::Touch& touch) override;
    void touchesCancelled(const ui::Touch& touch) override;
    void sendKey(const Key& key) override;
    void sendWheel(ui::Point location, ui::Point notches) override;

private:
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
    static void onProgress(GObject*, GParamSpec*, gpointer self);
    static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);

    static EngineWebView* from(gpointer self) { return static_cast<EngineWebView*>(self); }
    friend void answerSchemeRequest(WebKitURISchemeRequest* request, gpointer);
    // A navigation that leaves the web: asks the delegate, then hands it to the app.
    void leaveTheWeb(const ui::WebNavigationAction& action);
    void takeTopFrameOnly(const std::string& address);
    // Whether the person's input reached the page a moment ago and has not yet been
    // taken by a navigation (each press or key is one tap).
    bool takePersonsInput();
    void notePersonsInput();
    // The response to a navigation of an answered scheme: which frame it was for.
    void answeredSchemeResponse(const std::string& url, bool mainFrame);
    void appStartsLoad();
    void loadEnded();
    void failWithoutDisplay();
    void resizeWindow();
    // --- input ---
    GdkEvent* newEvent(GdkEventType type, bool fromKeyboard) const;
    void deliver(GdkEvent* event) const;
    void sendButton(GdkEventType type, ui::Point point);
    void sendMotion(ui::Point point);
    void setPageFocus(bool focused);
    // The page's picture follows what the page drew (typing, a focus ring, scrolling).
    static gboolean onDamage(GtkWidget*, GdkEventExpose*, gpointer self);
    void pageChanged();
    // As renewSnapshot; `forCaller`: the completion is a caller's, which may change what
    // is drawn wherever the page is.
    void takeSnapshot(std::function<void()> completion, bool forCaller);

    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    std::vector<gulong> viewSignals_;
    gulong messageSignal_ = 0;
    ui::WebMessageHandler messageHandler_;
    std::unique_ptr<fnd::PendingWork> loadWork_;
    int appStartedNavigations_ = 0;
    bool failed_ = false;
    // Engine pixels a point: the page is laid out in points and drawn at the
    // screen's scale, so its text is as sharp as the app's own.
    double scale_ = 1;
    // Navigations to answered schemes, oldest first: their source is filled in when
    // their request comes, their frame when their response does.
    struct PendingNavigation {
        ui::WebNavigationAction action;
        bool requested = false;
    };
    std::deque<PendingNavigation> pendingNavigations_;
    // Navigations the delegate takes only from the top frame, let through to learn their
    // frame, oldest first: the engine tells only when the load's response comes (or it
    // fails), and then refuses it.
    std::deque<ui::WebNavigationAction> topFrameOnly_;
    // How many of them had been asked for when the top frame's load started (none once
    // the load was redirected or handed over).
    std::optional<std::size_t> topFrameAsked_;
    // When the person's last press or key reached the page (GLib's monotonic clock), and
    // whether a navigation has taken it.
    gint64 personsInputAt_ = 0;
    bool personsInputTaken_ = true;
    // The address of the page the top frame shows (its last committed load).
    std::optional<std::string> committedURL_;
    // The time bound of the load under way (a GLib source; 0 when none): set as the load
    // starts, removed as it ends or the next one starts, so that it stops only its own.
    guint loadBound_ = 0;
    void boundLoad();
    void endLoadBound();
    // The last address handed over by takeTopFrameOnly (its load ends as cancelled).
    std::string takenTopFrameURL_;
    // The last navigation let through was one to an answered scheme; its load in the
    // top frame (start, refusal, end) is the engine's own and the delegate never hears of it.
    bool answeredSchemeLast_ = false;
    bool answeredSchemeLoad_ = false;
    std::shared_ptr<ui::Image> snapshot_;
    std::optional<std::string> displaylessURL_;
    gulong damageSignal_ = 0;
    bool pressed_ = false;
    bool snapshotting_ = false;
    bool pageChangedSince_ = false;
    // The page changed while in no window: its picture is renewed when it is drawn again.
    mutable bool pictureStale_ = false;
};

void EngineWebView::start(bool shown) {
    if (!startGtk()) return;
    Context& context = currentContext();
    cancellable_ = g_cancellable_new();
    content_ = webkit_user_content_manager_new();
    const auto& [pageHalf, transportHalf] = bridgeScripts();
    if (!pageHalf.empty()) {
        WebKitUserScript* page = webkit_user_script_new(pageHalf.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content_, page);
        webkit_user_script_unref(page);
    }
    if (!transportHalf.empty()) {
        WebKitUserScript* transport = webkit_user_script_new_for_world(
            transportHalf.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
            kBridgeWorld, nullptr, nullptr);
        webkit_user_content_manager_add_script(content_, transport);
        webkit_user_script_unref(transport);
    }
    webkit_user_content_manager_register_script_message_handler_in_world(content_, kBridgeChannel, kBridgeWorld);
    messageSignal_ = g_signal_connect(content_, "script-message-received::kvnBridge", G_CALLBACK(onScriptMessage), this);

    if (WebKitWebView* related = viewSharingProcess(context.context))
        view_ = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", content_, nullptr));
    else
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.context,
                                             "user-content-manager", content_, nullptr));
    liveViews().push_back(view_);
    g_object_ref_sink(view_);
    g_object_set_data(G_OBJECT(view_), kEngineViewKey, this);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // The engine's window is `scale_` times the frame and the page zoomed by as
    // much: the page's CSS pixels stay the frame's points.
    const double screenScale = ui::Screen::main().scale();
    scale_ = std::isfinite(screenScale) && screenScale >= 1 ? screenScale : 1;
    webkit_web_view_set_zoom_level(view_, scale_);

    window_ = gtk_offscreen_window_new();
    g_object_ref_sink(window_);
    // A page's window shows no mnemonics. With a mnemonic modifier, a focus-in has
    // GTK ask the pointer for the modifiers held over this window, a query that only
    // works on a window of the display server (GDK takes the offscreen window for an
    // X11 one and the query goes to a bogus window id).
    gtk_window_set_mnemonic_modifier(GTK_WINDOW(window_), GdkModifierType(0));
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    resizeWindow();
    if (shown) gtk_widget_show_all(window_);

    viewSignals_.push_back(g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this));
    viewSignals_.push_back(g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this));
    viewSignals_.push_back(g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this));
    viewSignals_.push_back(g_signal_connect(view_, "notify::estimated-load-progress", G_CALLBACK(onProgress), this));
    viewSignals_.push_back(
        g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this));
    damageSignal_ = g_signal_connect(window_, "damage-event", G_CALLBACK(onDamage), this);
    // The page's pictures are the engine's snapshots, taken in the web process. Drawn
    // into its window, the page only goes to the display server (through a shared-memory
    // pool of cairo's, some 10 MB in this process), and without the app's window nothing
    // looks at that drawing: the window is drawn only while its damage renews pictures.
    g_signal_connect(window_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer) -> gboolean {
        return livePictures() ? FALSE : TRUE;
    }), nullptr);
}

EngineWebView::~EngineWebView() {
    endLoadBound();
    if (cancellable_) {
        g_cancellable_cancel(cancellable_);
        g_object_unref(cancellable_);
    }
    if (view_) {
        for (gulong id : viewSignals_) g_signal_handler_disconnect(view_, id);
        g_object_set_data(G_OBJECT(view_), kEngineViewKey, nullptr);
        webkit_web_view_stop_loading(view_);
    }
    if (content_) {
        if (messageSignal_) g_signal_handler_disconnect(content_, messageSignal_);
        webkit_user_content_manager_unregister_script_message_handler_in_world(content_, kBridgeChannel, kBridgeWorld);
        g_object_unref(content_);
    }
    if (window_) {
        if (damageSignal_) g_signal_handler_disconnect(window_, damageSignal_);
        gtk_widget_destroy(window_);
        g_object_unref(window_);
    }
    if (view_) {
        auto& views = liveViews();
        views.erase(std::remove(views.begin(), views.end(), view_), views.end());
        g_object_unref(view_);
    }
}

void EngineWebView::resizeWindow() {
    if (!window_) return;
    const int width = std::max(1, static_cast<int>(std::lround(frame().size.width * scale_)));
    const int height = std::max(1, static_cast<int>(std::lround(frame().size.height * scale_)));
    gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
    gtk_window_resize(GTK_WINDOW(window_), width, height);
}

void EngineWebView::setFrame(const ui::Rect& frame) {
    const bool resized = frame.size.width != this->frame().size.width || frame.size.height != this->frame().size.height;
    ui::WebView::setFrame(frame);
    if (resized && window_) {
        resizeWindow();
        renewSnapshot({});
    }
}

void EngineWebView::setOpaque(bool opaque) {
    ui::WebView::setOpaque(opaque);
    if (!view_) return;
    GdkRGBA color{1, 1, 1, opaque ? 1.0 : 0.0};
    webkit_web_view_set_background_color(view_, &color);
}

void EngineWebView::appStartsLoad() {
    ++appStartedNavigations_;
    if (!loadWork_) loadWork_ = std::make_unique<fnd::PendingWork>();
}

void EngineWebView::loadEnded() {
    loadWork_.reset();
    appStartedNavigations_ = 0;
    endLoadBound();
}

// Without a display nothing loads: every load fails as a connection that could not be made.
void EngineWebView::failWithoutDisplay() {
    std::weak_ptr<EngineWebView> weak = std::static_pointer_cast<EngineWebView>(shared_from_this());
    fnd::dispatch::main([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto delegate = self->delegate()) delegate->didStartLoad(*self);
        if (auto delegate = self->delegate())
            delegate->didFailLoad(*self, ui::WebError{ui::kWebURLErrorDomain, -1004, "no display for the web engine"});
    });
}

void EngineWebView::loadRequest(const std::string& url) {
    if (!ui::webOrigin(url) && url.rfind("file:", 0) != 0 && url.rfind("about:", 0) != 0) return;
    if (!view_) {
        displaylessURL_ = url;
        failWithoutDisplay();
        return;
    }
    appStartsLoad();
    webkit_web_view_load_uri(view_, url.c_str());
}

void EngineWebView::loadHTMLString(const std::string& html, const std::string& baseUrl) {
    if (!view_) return;
    appStartsLoad();
    webkit_web_view_load_html(view_, html.c_str(), baseUrl.empty() ? nullptr : baseUrl.c_str());
}

void EngineWebView::reload() {
    if (!view_) return;
    appStartsLoad();
    webkit_web_view_reload(view_);
}

void EngineWebView::stopLoading() {
    if (view_) webkit_web_view_stop_loading(view_);
}

void EngineWebView::goBack() {
    if (!view_ || !webkit_web_view_can_go_back(view_)) return;
    appStartsLoad();
    webkit_web_view_go_back(view_);
}

bool EngineWebView::canGoBack() const { return view_ && webkit_web_view_can_go_back(view_); }

bool EngineWebView::isLoading() const { return view_ && webkit_web_view_is_loading(view_); }

std::optional<std::string> EngineWebView::mainDocumentURL() const {
    if (!view_) return displaylessURL_;
    const gchar* uri = webkit_web_view_get_uri(view_);
    if (!uri || !*uri) return std::nullopt;
    return std::string(uri);
}

void EngineWebView::evaluateJavaScript(const std::string& script, ui::WebScriptCompletion completion) {
    if (!view_) {
        if (completion) fnd::dispatch::main([completion] { completion(std::nullopt); });
        return;
    }
    auto* callback = new Callback{std::static_pointer_cast<EngineWebView>(shared_from_this()), {}, std::move(completion)};
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, cancellable_,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            fnd::eventReachedApp();
            std::unique_ptr<Callback> callback(static_cast<Callback*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
            keepScriptContext(value);
            std::optional<std::string> text;
            if (value && !jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
                gchar* chars = jsc_value_to_string(value);
                if (chars) text = chars;
                g_free(chars);
            }
            if (value) g_object_unref(value);
            if (error) g_error_free(error);
            if (callback->completion && !callback->view.expired()) callback->completion(text);
        },
        callback);
}

void EngineWebView::renewSnapshot(std::function<void()> completion) {
    const bool forCaller = static_cast<bool>(completion);
    takeSnapshot(std::move(completion), forCaller);
}

void EngineWebView::takeSnapshot(std::function<void()> completion, bool forCaller) {
    if (!view_) {
        if (completion) fnd::dispatch::main(std::move(completion));
        return;
    }
    struct Snapshot {
        std::weak_ptr<EngineWebView> view;
        fnd::PendingWork pending;
        std::function<void()> completion;
        bool forCaller;
    };
    auto* pending =
        new Snapshot{std::static_pointer_cast<EngineWebView>(shared_from_this()), {}, std::move(completion), forCaller};
    webkit_web_view_get_snapshot(
        view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable_,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Snapshot> snapshot(static_cast<Snapshot*>(data));
            GError* error = nullptr;
            cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(object), result, &error);
            if (error) g_error_free(error);
            auto self = snapshot->view.lock();
            // A new picture of a page in no window (a tab not shown) changes nothing drawn.
            if (snapshot->forCaller || (self && self->window())) fnd::eventReachedApp();
            if (self && surface) {
                double deviceScale = 1;
                cairo_surface_get_device_scale(surface, &deviceScale, nullptr);
                if (!(deviceScale > 0)) deviceScale = 1;
                if (auto image = imageOf(surface, self->scale_ * deviceScale)) self->snapshot_ = std::move(image);
            }
            if (surface) cairo_surface_destroy(surface);
            if (snapshot->completion) snapshot->completion();
        },
        pending);
}

void EngineWebView::draw(ui::Painter& painter, const ui::Rect& bounds) const {
    if (snapshot_) painter.drawImage(*snapshot_, ui::Rect{{0, 0}, snapshot_->size()});
    if (pictureStale_ && window()) {
        pictureStale_ = false;
        std::weak_ptr<const ui::View> weak = weak_from_this();
        fnd::dispatch::main([weak] {
            if (auto self = std::const_pointer_cast<EngineWebView>(std::static_pointer_cast<const EngineWebView>(weak.lock())))
                self->pageChanged();
        });
    }
    (void)bounds;
}

// ---- the desktop's input: a touch is the left button (press, moves, release), keys
// and the wheel go to the page as its toolkit's events.

// A new event for the page's window, from the desktop's pointer (or keyboard); null
// without a window. deliver() hands it to the page and frees it.
GdkEvent* EngineWebView::newEvent(GdkEventType type, bool fromKeyboard) const {
    // A page that is not on the screen (hidden, out of the window, its engine window
    // gone) takes no events.
    if (!view_ || isHidden() || !window() || !gtk_widget_get_realized(GTK_WIDGET(view_))) return nullptr;
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view_));
    if (!target) return nullptr;
    GdkEvent* event = gdk_event_new(type);
    event->any.window = GDK_WINDOW(g_object_ref(target));
    event->any.send_event = TRUE;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(target));
    GdkDevice* device = !seat ? nullptr : fromKeyboard ? gdk_seat_get_keyboard(seat) : gdk_seat_get_pointer(seat);
    if (device) gdk_event_set_device(event, device);
    return event;
}

void EngineWebView::deliver(GdkEvent* event) const {
    if (!event) return;
    gtk_widget_event(GTK_WIDGET(view_), event);
    gdk_event_free(event);
}

void EngineWebView::sendButton(GdkEventType type, ui::Point point) {
    GdkEvent* event = newEvent(type, false);
    if (!event) return;
    event->button.time = GDK_CURRENT_TIME;
    // The engine's window is the frame times the scale.
    event->button.x = event->button.x_root = point.x * scale_;
    event->button.y = event->button.y_root = point.y * scale_;
    event->button.button = 1;
    event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    deliver(event);
}

void EngineWebView::sendMotion(ui::Point point) {
    GdkEvent* event = newEvent(GDK_MOTION_NOTIFY, false);
    if (!event) return;
    event->motion.time = GDK_CURRENT_TIME;
    event->motion.x = event->motion.x_root = point.x * scale_;
    event->motion.y = event->motion.y_root = point.y * scale_;
    event->motion.state = GDK_BUTTON1_MASK;
    deliver(event);
}

void EngineWebView::touchesBegan(const ui::Touch& touch) {
    ui::WebView::touchesBegan(touch);
    if (!view_) return;
    // On a display the page takes the keys once clicked.
    if (livePictures()) becomeFirstResponder();
    pressed_ = true;
    notePersonsInput();
    sendButton(GDK_BUTTON_PRESS, touch.locationIn(*this));
}

void EngineWebView::touchesMoved(const ui::Touch& touch) {
    ui::WebView::touchesMoved(touch);
    if (view_ && pressed_) sendMotion(touch.locationIn(*this));
}

void EngineWebView::touchesEnded(const ui::Touch& touch) {
    ui::WebView::touchesEnded(touch);
    if (!view_ || !pressed_) return;
    pressed_ = false;
    notePersonsInput();
    sendButton(GDK_BUTTON_RELEASE, touch.locationIn(*this));
}

// Another gesture took the finger: the button lifts outside the page, so nothing is clicked.
void EngineWebView::touchesCancelled(const ui::Touch& touch) {
    ui::WebView::touchesCancelled(touch);
    if (!view_ || !pressed_) return;
    pressed_ = false;
    sendButton(GDK_BUTTON_RELEASE, ui::Point{-1, -1});
}

void EngineWebView::setPageFocus(bool focused) {
    if (!window_ || !view_) return;
    GdkWindow* target = gtk_widget_get_window(window_);
    if (!target) return;
    if (focused) gtk_widget_grab_focus(GTK_WIDGET(view_));
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    event->focus_change.window = GDK_WINDOW(g_object_ref(target));
    event->focus_change.send_event = TRUE;
    event->focus_change.in = focused ? TRUE : FALSE;
    gtk_widget_send_focus_change(window_, event);
    gdk_event_free(event);
}

bool EngineWebView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!ui::WebView::becomeFirstResponder()) return false;
    setPageFocus(true);
    return true;
}

bool EngineWebView::resignFirstResponder() {
    const bool was = isFirstResponder();
    const bool resigned = ui::WebView::resignFirstResponder();
    if (was && resigned) setPageFocus(false);
    return resigned;
}

void EngineWebView::forceResignFirstResponder() {
    const bool was = isFirstResponder();
    ui::WebView::forceResignFirstResponder();
    if (was) setPageFocus(false);
}

void EngineWebView::sendKey(const Key& key) {
    GdkEvent* event = newEvent(key.press ? GDK_KEY_PRESS : GDK_KEY_RELEASE, true);
    if (!event) return;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = key.keyval;
    event->key.hardware_keycode = static_cast<guint16>(key.keycode);
    event->key.state = key.modifiers;
    if (key.press) notePersonsInput();
    deliver(event);
}

void EngineWebView::notePersonsInput() {
    personsInputAt_ = g_get_monotonic_time();
    personsInputTaken_ = false;
}

bool EngineWebView::takePersonsInput() {
    if (personsInputTaken_ || g_get_monotonic_time() - personsInputAt_ > kPersonsInputMicroseconds) return false;
    personsInputTaken_ = true;
    return true;
}

void EngineWebView::sendWheel(ui::Point location, ui::Point notches) {
    GdkEvent* event = newEvent(GDK_SCROLL, false);
    if (!event) return;
    event->scroll.time = GDK_CURRENT_TIME;
    event->scroll.x = event->scroll.x_root = location.x * scale_;
    event->scroll.y = event->scroll.y_root = location.y * scale_;
    event->scroll.direction = GDK_SCROLL_SMOOTH;
    event->scroll.delta_x = notches.x;
    event->scroll.delta_y = notches.y;
    deliver(event);
}

gboolean EngineWebView::onDamage(GtkWidget*, GdkEventExpose*, gpointer data) {
    if (livePictures()) from(data)->pageChanged();
    return FALSE;
}

// One picture renewal at a time; changes while it is made bring one more. A page in no
// window (a tab not shown, the blank page started ahead) waits until it is drawn.
void EngineWebView::pageChanged() {
    if (!window()) {
        pictureStale_ = true;
        return;
    }
    pictureStale_ = false;
    if (snapshotting_) {
        pageChangedSince_ = true;
        return;
    }
    snapshotting_ = true;
    pageChangedSince_ = false;
    std::weak_ptr<EngineWebView> weak = std::static_pointer_cast<EngineWebView>(shared_from_this());
    takeSnapshot([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->snapshotting_ = false;
        if (self->pageChangedSince_) self->pageChanged();
    }, false);
}

// ---- engine signals (on the main loop: GLib dispatches them through it) ----

void EngineWebView::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    fnd::eventReachedApp();
    auto* self = from(data);
    auto keep = self->shared_from_this();
    // By its commit (or its end, failed loads included) the page's web process has started.
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) engine::webProcessUp();
    if (event == WEBKIT_LOAD_STARTED && self->answeredSchemeLast_) {
        self->answeredSchemeLast_ = false;
        self->answeredSchemeLoad_ = true;
        return;
    }
    if (event == WEBKIT_LOAD_FINISHED && self->answeredSchemeLoad_) {
        self->answeredSchemeLoad_ = false;
        return;
    }
    if (event == WEBKIT_LOAD_REDIRECTED) self->topFrameAsked_.reset();
    if (event == WEBKIT_LOAD_COMMITTED) {
        // The page's web process may start only after its load did (on a busy machine,
        // well after): by the commit it runs.
        WebProcessGuard::shared().tellNew();
        const gchar* uri = webkit_web_view_get_uri(self->view_);
        self->committedURL_ = uri && *uri ? std::optional<std::string>(uri) : std::nullopt;
    }
    if (event == WEBKIT_LOAD_STARTED) {
        WebProcessGuard::shared().tellNew();   // a new page's web process starts with its load
        self->topFrameAsked_ = self->topFrameOnly_.size();
        self->failed_ = false;
        self->boundLoad();
        if (!self->loadWork_) self->loadWork_ = std::make_unique<fnd::PendingWork>();
        if (auto delegate = self->delegate()) delegate->didStartLoad(*self);
    } else if (event == WEBKIT_LOAD_FINISHED) {
        const bool failed = self->failed_;
        self->loadEnded();
        if (!failed) {
            self->renewSnapshot({});
            if (auto delegate = self->delegate()) delegate->didFinishLoad(*self);
        }
    }
}

gboolean EngineWebView::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    fnd::eventReachedApp();
    auto* self = from(data);
    auto keep = self->shared_from_this();
    // The refused response of an answered scheme: the page stays as it was.
    if (uri && ui::isNonWebURL(uri)) return TRUE;
    self->failed_ = true;
    // An address taken only from the top frame (its host not found, say): handed over,
    // and its load ends as cancelled.
    auto delegate = self->delegate();
    if (uri && delegate && delegate->takesOnlyFromTopFrame(*self, uri)) {
        if (uri != self->takenTopFrameURL_) self->takeTopFrameOnly(uri);
        self->takenTopFrameURL_.clear();
        if ((delegate = self->delegate()))
            delegate->didFailLoad(*self, ui::WebError{ui::kWebURLErrorDomain, -999, "cancelled"});
        return TRUE;
    }
    const ui::WebError translated = translate(error);
    fnd::AppLog::log("webkit: load failed: " + std::string(error ? g_quark_to_string(error->domain) : "") + " " +
                     std::to_string(error ? error->code : 0) + " → " + translated.domain + " " +
                     std::to_string(translated.code));
    if (auto delegate = self->delegate()) delegate->didFailLoad(*self, translated);
    return TRUE;   // no error page of the engine's own
}

gboolean EngineWebView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer data) {
    fnd::eventReachedApp();
    auto* self = from(data);
    auto keep = self->shared_from_this();
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        const gchar* uri = webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response));
        const bool mainFrame = webkit_response_policy_decision_is_main_frame_main_resource(response);
        if (uri && ui::isNonWebURL(uri)) {
            webkit_policy_decision_ignore(decision);
            self->answeredSchemeResponse(uri, mainFrame);
            return TRUE;
        }
        auto delegate = self->delegate();
        // An address taken only from the top frame never loads; from the top frame it is handed over.
        if (delegate && uri && delegate->takesOnlyFromTopFrame(*self, uri)) {
            webkit_policy_decision_ignore(decision);
            if (mainFrame) self->takeTopFrameOnly(uri);
            return TRUE;
        }
        const bool allowed = !delegate || delegate->shouldLoadResponse(*self, uri ? uri : "", mainFrame);
        if (allowed && webkit_response_policy_decision_is_mime_type_supported(response))
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    ui::WebNavigationAction info;
    const gchar* uri = webkit_uri_request_get_uri(request);
    info.url = uri ? uri : "";
    info.type = navigationType(webkit_navigation_action_get_navigation_type(action));
    // Only the person's input is a tap: the engine also counts scripts the app runs in
    // the page (its calls of the page's functions, the bridge's answers) as gestures.
    info.userGesture = webkit_navigation_action_is_user_gesture(action) && self->takePersonsInput();
    info.appStarted = self->appStartedNavigations_ > 0 && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION;
    if (info.appStarted) --self->appStartedNavigations_;
    if (!info.appStarted) info.sourceOrigin = sourceOrigin(webkit_uri_request_get_http_headers(request));
    if (ui::isNonWebURL(info.url)) {
        // Only a tap's navigation is worth telling apart: a page's script never makes the
        // engine start a load of its own (which would stop what the page is loading).
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && info.userGesture && !info.appStarted &&
            isAnsweredScheme(info.url)) {
            // Decided when its request and response tell where it comes from and which frame it is for.
            info.sourceOrigin.reset();
            if (self->pendingNavigations_.size() == kMaxPendingNavigations) self->pendingNavigations_.pop_front();
            self->pendingNavigations_.push_back({info, false});
            self->answeredSchemeLast_ = true;
            webkit_policy_decision_use(decision);
        } else {
            // Neither its source nor its frame is told.
            info.sourceOrigin.reset();
            webkit_policy_decision_ignore(decision);
            self->leaveTheWeb(info);
        }
        return TRUE;
    }
    auto delegate = self->delegate();
    if (delegate && delegate->takesOnlyFromTopFrame(*self, info.url) && webkit_navigation_action_is_redirect(action)) {
        // A server's redirect is no page's own navigation, whichever server sent it. The
        // top frame's load that fails with it is no page's own either (the engine tells
        // no redirect it refused): none of what waits is handed over for it.
        fnd::AppLog::log("webkit: a redirect to an address taken only from the top frame refused");
        self->topFrameAsked_.reset();
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (!info.appStarted && delegate && delegate->takesOnlyFromTopFrame(*self, info.url)) {
        // Which frame it is for shows with its response or failure; a second window gets none.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // A page that sends no referrer: should this turn out to be the top frame's
        // load, it comes from the page the top frame shows now.
        if (!info.sourceOrigin && self->committedURL_) info.sourceOrigin = ui::webOrigin(*self->committedURL_);
        if (self->topFrameOnly_.size() == kMaxPendingNavigations) {
            self->topFrameOnly_.pop_front();
            if (self->topFrameAsked_ && *self->topFrameAsked_ > 0) --*self->topFrameAsked_;
        }
        self->topFrameOnly_.push_back(info);
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    const bool allowed = !delegate || delegate->shouldStartLoad(*self, info);
    if (allowed && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) self->answeredSchemeLast_ = false;
    if (!allowed) {
        webkit_policy_decision_ignore(decision);
    } else if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // No second window: the page opens in this view.
        webkit_policy_decision_ignore(decision);
        webkit_web_view_load_request(self->view_, request);
    } else {
        webkit_policy_decision_use(decision);
    }
    return TRUE;
}

// The top frame's load of an address the delegate takes only from the top frame (its
// response came, or it failed): handed over with what was known when it was asked for.
// Only the top frame's own navigation is: the last one to the address asked for before
// the top frame's load started (the engine starts it as soon as it is let through; a
// frame's navigation to the same address asked before it), and none once the load was
// redirected (a server's redirect is no page's navigation).
void EngineWebView::takeTopFrameOnly(const std::string& address) {
    takenTopFrameURL_ = address;
    if (!topFrameAsked_) return;
    const auto asked = topFrameOnly_.begin() + static_cast<std::ptrdiff_t>(std::min(*topFrameAsked_, topFrameOnly_.size()));
    topFrameAsked_.reset();
    const auto waiting = std::find_if(std::make_reverse_iterator(asked), topFrameOnly_.rend(),
                                      [&address](const ui::WebNavigationAction& a) { return a.url == address; });
    if (waiting == topFrameOnly_.rend()) return;
    ui::WebNavigationAction action = *waiting;
    topFrameOnly_.erase(std::next(waiting).base());
    action.mainFrame = true;
    if (auto delegate = this->delegate()) delegate->takeTopFrameNavigation(*this, action, committedURL_);
}

void EngineWebView::leaveTheWeb(const ui::WebNavigationAction& action) {
    auto delegate = this->delegate();
    if (!delegate || delegate->shouldStartLoad(*this, action)) ui::handOverNonWebNavigation(action, mainDocumentURL());
}

void EngineWebView::answeredSchemeResponse(const std::string& url, bool mainFrame) {
    ui::WebNavigationAction action;
    action.url = url;
    const auto pending = std::find_if(pendingNavigations_.begin(), pendingNavigations_.end(),
                                      [&url](const PendingNavigation& p) { return p.action.url == url; });
    if (pending != pendingNavigations_.end()) {
        action = pending->action;
        pendingNavigations_.erase(pending);
    }
    if (!mainFrame && pendingNavigations_.empty()) answeredSchemeLast_ = false;
    action.mainFrame = mainFrame;
    leaveTheWeb(action);
}

// A request of an answered scheme: a page's navigation (or a picture or script it
// asks for). Its referrer is the source of the oldest navigation to that address
// still waiting for one; it is answered with an empty text.
void answerSchemeRequest(WebKitURISchemeRequest* request, gpointer) {
    fnd::eventReachedApp();
    WebKitWebView* web = webkit_uri_scheme_request_get_web_view(request);
    auto* self = web ? static_cast<EngineWebView*>(g_object_get_data(G_OBJECT(web), kEngineViewKey)) : nullptr;
    const gchar* uri = webkit_uri_scheme_request_get_uri(request);
    if (self && uri) {
        for (auto& pending : self->pendingNavigations_) {
            if (pending.requested || pending.action.url != uri) continue;
            pending.requested = true;
            pending.action.sourceOrigin = sourceOrigin(webkit_uri_scheme_request_get_http_headers(request));
            break;
        }
    }
    GInputStream* empty = g_memory_input_stream_new();
    webkit_uri_scheme_request_finish(request, empty, 0, "text/plain");
    g_object_unref(empty);
}

// ---- what a page load may take ----

// A load still under way when its time is up is stopped: what came stays shown. The
// bound is a network time-out and runs on real time (GLib's clock, as libcurl's and the
// chat kit's limits do), whatever clock the main loop runs on: under the virtual clock
// the loop holds its own time still while the load is under way. It is the load's own:
// it ends with it. (A bound left behind would stop the view's next load when it came
// due in the moment between that load's request and its start, a moment a busy machine
// stretches, and with the time the next load has barely begun.)
void EngineWebView::boundLoad() {
    endLoadBound();
    const auto seconds = static_cast<guint>(std::clamp<std::int64_t>(pageLoadMaxSeconds(), 1, 86400));
    loadBound_ = g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, seconds,
        [](gpointer data) -> gboolean {
            fnd::eventReachedApp();
            auto self = static_cast<const std::weak_ptr<EngineWebView>*>(data)->lock();
            if (!self) return G_SOURCE_REMOVE;
            self->loadBound_ = 0;
            if (!self->view_ || !self->isLoading()) return G_SOURCE_REMOVE;
            fnd::AppLog::log("webkit: a page load stopped past its time bound");
            webkit_web_view_stop_loading(self->view_);
            return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<EngineWebView>(std::static_pointer_cast<EngineWebView>(shared_from_this())),
        [](gpointer data) { delete static_cast<std::weak_ptr<EngineWebView>*>(data); });
}

void EngineWebView::endLoadBound() {
    if (loadBound_) g_source_remove(std::exchange(loadBound_, 0));
}

void EngineWebView::onProgress(GObject*, GParamSpec*, gpointer data) {
    fnd::eventReachedApp();
    auto* self = from(data);
    auto keep = self->shared_from_this();
    if (self->answeredSchemeLoad_) return;
    if (auto delegate = self->delegate())
        delegate->didChangeProgress(*self, webkit_web_view_get_estimated_load_progress(self->view_));
}

void EngineWebView::onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    fnd::eventReachedApp();
    auto* self = from(data);
    auto keep = self->shared_from_this();
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    keepScriptContext(value);
    if (!value || !jsc_value_is_string(value)) return;
    gchar* chars = jsc_value_to_string(value);
    const std::string envelope = chars ? chars : "";
    g_free(chars);
    // {"message": text, "origin": the top frame's origin}, written by the transport script.
    const auto parsed = fnd::parseJson(envelope);
    const auto parse = [&parsed](const std::string&, const char* key) -> std::optional<std::string> {
        if (!parsed || !parsed->is_object()) return std::nullopt;
        auto it = parsed->find(key);
        if (it == parsed->end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    const auto message = parse(envelope, "message");
    const auto origin = parse(envelope, "origin");
    if (message && origin && self->messageHandler_) {
        auto handler = self->messageHandler_;
        handler(*message, *origin);
    }
}

void EngineWebView::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    fnd::eventReachedApp();
    auto* self = from(data);
    auto keep = self->shared_from_this();
    self->failed_ = true;
    self->loadEnded();
    engine::webProcessUp();   // it had started, and its end has not taken the app with it
    fnd::AppLog::log("webkit: the web process ended");
    if (auto delegate = self->delegate())
        delegate->didFailLoad(*self, ui::WebError{ui::kWebURLErrorDomain, -1, "the web process ended"});
}

// ---------------------------------------------------------------- website data

class EngineDataStore : public ui::WebsiteDataStore {
public:
    void clearCookies(std::function<void()> completion) override {
        clear(WEBKIT_WEBSITE_DATA_COOKIES, std::move(completion));
    }
    void clearURLCache(std::function<void()> completion) override {
        cachesResponses_ = false;
        if (startGtk()) webkit_web_context_set_cache_model(currentContext().context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        clear(static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE),
              std::move(completion));
    }
    void clearWebsiteData(std::function<void()> completion) override {
        clear(static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_ALL & ~WEBKIT_WEBSITE_DATA_COOKIES &
                                                  ~WEBKIT_WEBSITE_DATA_MEMORY_CACHE & ~WEBKIT_WEBSITE_DATA_DISK_CACHE),
              std::move(completion));
    }
    bool cachesResponses() const override { return cachesResponses_; }

private:
    static void clear(WebKitWebsiteDataTypes types, std::function<void()> completion) {
        if (!startGtk()) {
            if (completion) fnd::dispatch::main(std::move(completion));
            return;
        }
        struct Clearing {
            fnd::PendingWork pending;
            std::function<void()> completion;
        };
        webkit_website_data_manager_clear(
            currentContext().data, types, 0, nullptr,
            [](GObject* object, GAsyncResult* result, gpointer data) {
                fnd::eventReachedApp();
            std::unique_ptr<Clearing> clearing(static_cast<Clearing*>(data));
                GError* error = nullptr;
                webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(object), result, &error);
                if (error) {
                    fnd::AppLog::log(std::string("webkit: clearing website data failed: ") + error->message);
                    g_error_free(error);
                }
                if (clearing->completion) clearing->completion();
            },
            new Clearing{{}, std::move(completion)});
    }
    bool cachesResponses_ = true;
};

}  // namespace

namespace {

// The blank page prepare() makes ahead of the first page. The first web view shares its
// web process (see viewSharingProcess) and then lets it go.
std::shared_ptr<ui::WebView>& spareView() {
    // The live views' list is made first, so the exit lets it go after the spare view,
    // which leaves that list as it goes.
    liveViews();
    static std::shared_ptr<ui::WebView> spare;
    return spare;
}

}  // namespace

std::shared_ptr<ui::WebView> createWebView(const ui::Rect& frame) {
    auto view = ui::View::make<EngineWebView>(frame);
    view->start();
    spareView().reset();
    return view;
}

bool prepare() {
    if (spareView() || !liveViews().empty() || !startGtk()) return false;
    auto spare = ui::View::make<EngineWebView>(ui::Rect{{0, 0}, {1, 1}});
    spare->start(false);
    spare->loadHTMLString("<html></html>", "about:blank");
    spareView() = std::move(spare);
    return true;
}

std::shared_ptr<ui::WebsiteDataStore> newWebsiteDataStore() { return std::make_shared<EngineDataStore>(); }

void install() {
    ui::WebView::setFactory(createWebView);
    ui::WebsiteDataStore::setShared(newWebsiteDataStore());
}

bool hasDisplay() { return startGtk(); }

bool hasStarted() { return gStarted; }

}  // namespace webkit
