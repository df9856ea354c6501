// The app in its window on the X server (run under a desktop or xvfb-run), input
// sent through XTest as a person's:
//   - ClickToFrame: a click on the tab bar (alternating two tabs) to the frame that
//     shows the new tab sent to the server and read back there; median and p90 in ms
//     against one frame (16.7 ms; goal: median under it). Baseline: drawing the same
//     window off-screen once, measured in the same run.
//   - Fling/scale: the 1,000-row all-contacts table flung by fast pointer drags (30
//     points a motion event, one event a frame); p99 and median frame time in ms
//     (goal: p99 under 16.7 ms at scale 1 and 2). Baseline: the same table screen
//     drawn off-screen whole.
//   - Idle: CPU time of the process over three seconds of an idle window (the My tab,
//     where nothing moves), as a share of one core (goal: under 0.2 %). Baseline: the
//     same three seconds with the window closed.
//   - HomeTabIdle and MyTabIdle: the CPU time of the app with its web engine's processes
//     (started ahead, as a windowed run starts them) over 60 seconds of the home tab
//     against the sandbox, whose banner turns every two seconds (goal: under 1 %), and of
//     the My tab, where nothing moves (goal: under 0.5 %); HomeTabMinimisedIdle: the home
//     tab with the window minimised (goal: within 0.1 % of a core of the baseline).
//     Baseline: 60 seconds with the window closed, measured in the same run. Each also
//     reports the frames drawn and shown meanwhile. The sandbox runs in this process on a
//     loopback port with its chat server (a Prosody of its own, stopped at the end; the
//     sandbox's threads and the server's process are left out of the figures), and
//     the sandbox's demo subscriber is signed in, so the chat is connected as a signed-in
//     user's is ("chat_connected": logged in, and no loss of the connection seen); the
//     other figures are taken offline, so these run alone (--benchmark_filter=TabIdle).
// Each figure is the median of the benchmark's repetitions (three by default).

#include "app/AppRunner.h"
#include "chat/EMIMHelper.h"
#include "core/EBF.h"
#include "platform/device/AddressBook.h"
#include "platform/display/Display.h"
#include "platform/display/FrameRenderer.h"
#include "platform/engine/Engine.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/kits/InstantMessagingClient.h"
#include "platform/kits/XmppInstantMessagingClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/CycleBanner.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "sandbox/ChatSandbox.h"
#include "sandbox/SandboxServer.h"
#include "shell/AppDelegate.h"
#include "shell/GuideOperationView.h"
#include "shell/TSVRootViewController.h"
#include "shell/TabBar.h"
#include "shell/TabBarButton.h"
#include "subnumber/XHAllContactsViewController.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Last: Xlib's macros must not meet the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrame = 1.0 / 60;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::min<double>(values.size() - 1, p * (values.size() - 1) + 0.5));
    return values[index];
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The first 13 fields after the name in a /proc stat file, as numbers (state reads as 0):
// the parent is the 2nd, user and system time in clock ticks the 12th and 13th.
std::optional<std::vector<double>> statFields(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::vector<double> f;
    for (std::string field; fields >> field && f.size() < 13;) f.push_back(std::atof(field.c_str()));
    if (f.size() < 13) return std::nullopt;
    return f;
}

// Every process below this one (the web engine's web and network processes, and what
// they run through) with its CPU seconds so far, read from /proc.
std::map<int, double> descendantsCpu() {
    std::map<int, std::pair<int, double>> all;   // pid: parent, CPU seconds
    std::error_code error;
    const double tick = double(::sysconf(_SC_CLK_TCK));
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto f = statFields(entry.path() / "stat");
        if (!f) continue;
        all[std::atoi(name.c_str())] = {int((*f)[1]), ((*f)[11] + (*f)[12]) / tick};
    }
    std::map<int, double> below;
    std::vector<int> parents{int(::getpid())};
    while (!parents.empty()) {
        const int parent = parents.back();
        parents.pop_back();
        for (const auto& [pid, info] : all)
            if (info.first == parent && below.emplace(pid, info.second).second) parents.push_back(pid);
    }
    return below;
}

// The web engine's processes' CPU seconds between two readings (processes in both),
// those in `left out` not counted.
double descendantsSpent(const std::map<int, double>& before, const std::map<int, double>& after,
                        const std::set<int>& leftOut = {}) {
    double spent = 0;
    for (const auto& [pid, seconds] : after)
        if (auto it = before.find(pid); it != before.end() && !leftOut.contains(pid)) spent += seconds - it->second;
    return spent;
}

// This process's threads.
std::set<int> threadIds() {
    std::set<int> ids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
        ids.insert(std::atoi(entry.path().filename().c_str()));
    return ids;
}

// The CPU seconds the threads `ids` of this process have spent so far (those still there).
double threadsCpu(const std::set<int>& ids) {
    const double tick = double(::sysconf(_SC_CLK_TCK));
    double total = 0;
    for (const int id : ids) {
        if (const auto f = statFields("/proc/self/task/" + std::to_string(id) + "/stat"))
            total += ((*f)[11] + (*f)[12]) / tick;
    }
    return total;
}

bool webProcessRunning() {
    for (const auto& [pid, seconds] : descendantsCpu()) {
        // The name as the kernel keeps it: its first 15 bytes ("WebKitWebProces").
        std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
        std::string comm;
        if (std::getline(in, comm) && comm.starts_with("WebKitWebProc")) return true;
    }
    return false;
}

// The XTest side: a connection of its own, points of the app's window.
class Pointer {
public:
    Pointer() : display_(XOpenDisplay(nullptr)) {}
    ~Pointer() {
        if (display_) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }
    void moveTo(double x, double y) {
        int wx = 0, wy = 0;
        ::Window child = 0;
        XTranslateCoordinates(display_, display::nativeWindow(), DefaultRootWindow(display_), 0, 0, &wx, &wy, &child);
        const double scale = display::scale();
        XTestFakeMotionEvent(display_, DefaultScreen(display_), wx + int(x * scale), wy + int(y * scale), CurrentTime);
        XFlush(display_);
    }
    void button(bool down) {
        XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
        XFlush(display_);
    }
    // A round trip through the server: everything it was sent before is handled.
    void roundTrip() {
        XImage* image = XGetImage(display_, display::nativeWindow(), 0, 0, 1, 1, AllPlanes, ZPixmap);
        if (image) XDestroyImage(image);
    }
    // The app's window minimised as a person does it: the window manager asked to
    // iconify it, or, with none (a bare X server), unmapped as a window manager does.
    void minimise() {
        const ::Window window = display::nativeWindow();
        XIconifyWindow(display_, window, DefaultScreen(display_));
        if (!windowManager()) XUnmapWindow(display_, window);
        XSync(display_, False);
    }
    // Shown again (a mapped iconic window is a normal one again).
    void restore() {
        XMapWindow(display_, display::nativeWindow());
        XSync(display_, False);
    }

private:
    // Whether a window manager runs on the display (EWMH's check window on the root).
    bool windowManager() {
        const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", True);
        if (check == None) return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW,
                                              &type, &format, &count, &after, &data) == Success &&
                           type == XA_WINDOW && count == 1;
        if (data) XFree(data);
        return found;
    }

    ::Display* display_;
};

ui::Point centreOf(const ui::View& view);

// The sandbox's demo subscriber (its accounts fixture), signed in against the sandbox.
constexpr const char* kDemoSubscriber = "17012345678";

// Hears of the chat connection lost (from the sign-in on).
struct ChatWatch : kit::InstantMessagingDelegate {
    int lost = 0;
    void didConnectionStateChanged(kit::ConnectionState state) override {
        if (state == kit::ConnectionState::Disconnected) ++lost;
    }
};

// One app for the whole run: a fresh home with 1,000 contacts; offline, or against the
// sandbox and its chat server, signed in, when the run measures the tabs at rest.
struct App {
    std::filesystem::path home;
    std::unique_ptr<sandbox::SandboxServer> server;
    std::unique_ptr<sandbox::ChatSandbox> chat;
    std::shared_ptr<ChatWatch> chatWatch = std::make_shared<ChatWatch>();
    // The sandbox's own threads in this process (its servers, the chat's responder) and the
    // chat server's process: the servers' side of the figures, left out of them.
    std::set<int> sandboxThreads;
    std::shared_ptr<kvn::AppDelegate> delegate;

    explicit App(bool withSandbox) {
        home = std::filesystem::temp_directory_path() / ("kvn-bench-display-" + std::to_string(::getpid()));
        fnd::AppPaths::setHome(home);
        if (withSandbox) useSandbox();
        std::vector<device::AddressBookContact> contacts(1000);
        const char* family[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"};
        const char* given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋"};
        for (std::size_t i = 0; i < contacts.size(); ++i) {
            contacts[i].familyName = family[i % 10];
            contacts[i].givenName = std::string(given[(i / 10) % 10]) + given[(i / 100) % 10];
            contacts[i].phones.push_back({0, device::ContactLabel::kMobile, "139" + std::to_string(10000000 + i)});
        }
        device::SqliteAddressBook::writeFixture(device::SqliteAddressBook::defaultPath(), contacts);
        if (auto problem = kvn::AppRunner::prepare({})) std::fprintf(stderr, "bench_display: %s\n", problem->c_str());
        if (server) signIn();
        delegate = kvn::AppRunner::start();
        fnd::RunLoop::main().runPending();
        delegate->enterBeginPage();
        settle(1);
        // The first-launch guide over the home tab, tapped through as a new user does.
        const auto& onWindow = delegate->window()->subviews();
        if (auto guide = onWindow.empty() ? nullptr : std::dynamic_pointer_cast<kvn::GuideOperationView>(onWindow.back())) {
            for (int i = 0; i < kvn::GuideOperationView::kPhaseCount && !guide->isFinish(); ++i) guide->simulateTap();
            settle(0.5);
        }
    }
    ~App() {
        display::close();
        delegate.reset();
        kvn::AppRunner::shutDown();
        stopServers();
        std::error_code error;
        std::filesystem::remove_all(home, error);
    }
    void stopServers() {
        if (chat) chat->stop();
        if (server) server->stop();
    }
    // The servers of the settings are the sandbox's (offline when it does not start).
    void useSandbox() {
        const auto threadsBefore = threadIds();
        struct Note {
            App& app;
            const std::set<int>& before;
            ~Note() {
                for (const int id : threadIds())
                    if (!before.contains(id)) app.sandboxThreads.insert(id);
            }
        } note{*this, threadsBefore};
        auto& settings = fnd::Settings::shared();
        std::string missing;
        auto options = sandbox::SandboxServer::optionsFrom(settings, &missing);
        if (!options) {
            std::fprintf(stderr, "bench_display: no sandbox: %s\n", missing.c_str());
            return;
        }
        const std::filesystem::path fixtures = options->fixtureDir;
        server = std::make_unique<sandbox::SandboxServer>(std::move(*options));
        if (auto problem = server->start()) {
            std::fprintf(stderr, "bench_display: no sandbox: %s\n", problem->c_str());
            server.reset();
            return;
        }
        for (const char* name : {"ServerBase", "GatewayBase", "MemberBase", "FinanceBase", "FeedbackBase", "WeChatPayBase",
                                 "SubNumberWebBase", "CrossBorderPayBase", "PaymentAppsBase", "FaceCloudBase",
                                 "AirTravelWebBase"})
            settings.set(name, server->url());
        settings.set("WebBridgeOrigins", fnd::Json::array({server->url()}));
        // The chat server, with the demo subscriber's account and greeting; the app's chat
        // keys point at it.
        auto chatOptions = sandbox::ChatSandbox::optionsFrom(settings, fixtures, &missing);
        if (!chatOptions) {
            std::fprintf(stderr, "bench_display: no chat server: %s\n", missing.c_str());
            return;
        }
        chatOptions->subscribers = {kDemoSubscriber};
        chat = std::make_unique<sandbox::ChatSandbox>(std::move(*chatOptions));
        if (auto problem = chat->start()) {
            std::fprintf(stderr, "bench_display: no chat server: %s\n", problem->c_str());
            chat.reset();
            return;
        }
        const fnd::Json chatSettings = chat->appSettings();
        for (const auto& [name, value] : chatSettings.items()) settings.set(name, value);
    }
    // The demo subscriber's login record stored as the web login page stores it: the
    // launch then logs the chat account in, as it does for a stored login.
    void signIn() {
        const auto account = server->account(kDemoSubscriber);
        if (!account || !account->contains("loginRecord")) {
            std::fprintf(stderr, "bench_display: no login record for %s\n", kDemoSubscriber);
            return;
        }
        kvn::EBF::InformationStringWrite(fnd::writeJson((*account)["loginRecord"]));
        kvn::EBF::setlogin_type("1");
    }
    // The chat logged in over XMPP (the launch's login given up to 30 s), watched from now on.
    bool chatLoggedIn() {
        if (!chat || !std::dynamic_pointer_cast<kit::XmppInstantMessagingClient>(kit::InstantMessagingClient::shared()))
            return false;
        if (!fnd::RunLoop::main().runUntil([] { return kvn::EMIMHelper::defaultHelper().isLoginSDK(); }, 30)) return false;
        kit::InstantMessagingClient::shared()->addDelegate(chatWatch);
        return true;
    }
    bool chatConnected() const {
        return chat && kvn::EMIMHelper::defaultHelper().isLoginSDK() && chatWatch->lost == 0;
    }
    static void settle(double seconds) { fnd::RunLoop::main().runUntil([] { return false; }, seconds); }
    static bool frameAfter(std::uint64_t frames, double seconds = 2) {
        return fnd::RunLoop::main().runUntil([frames] { return display::framesShown() > frames; }, seconds);
    }
    bool show(double scale) {
        display::close();
        if (!display::open({.scale = scale})) return false;
        return fnd::RunLoop::main().runUntil([] { return display::framesShown() > 0; }, 10);
    }
    std::shared_ptr<kvn::TSVRootViewController> shell() const { return delegate->tsvBarController(); }
    // A click on the tab bar's button `index`, as a person's.
    void tapTab(Pointer& pointer, int index) {
        const ui::Point at = centreOf(*shell()->tabBarView()->buttonAtIndex(index));
        pointer.moveTo(at.x, at.y);
        pointer.button(true);
        pointer.button(false);
        settle(0.2);
    }
};

// The offline app the other figures were first measured with; the sandbox only where a
// figure needs it (the first benchmark of a run decides). Kept to the process's end; its
// servers are stopped then (main).
App* gApp = nullptr;
App& app(bool withSandbox = false) {
    if (!gApp) gApp = new App(withSandbox);
    return *gApp;
}

// Drawing the key window off-screen at `scale` whole (a fresh picture each time): ms.
double offscreenDrawMs(double scale) {
    auto window = ui::Application::shared().keyWindow();
    if (!window) return 0;
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        display::FrameRenderer renderer(ui::Screen::main().size(), scale);
        const auto start = Clock::now();
        renderer.draw(*window);
        times.push_back(ms(Clock::now() - start));
    }
    return percentile(times, 0.5);
}

ui::Point centreOf(const ui::View& view) {
    const ui::Rect b = view.bounds();
    return view.convertPointTo({b.x() + b.width() / 2, b.y() + b.height() / 2}, nullptr);
}

void BM_ClickToFrame(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display (run under xvfb-run)");
        return;
    }
    auto& a = app();
    Pointer pointer;
    if (!pointer.ok() || !a.show(1) || !a.shell()) {
        state.SkipWithError("no window");
        return;
    }
    const auto nav = a.shell()->navigationController();
    nav->popToRootViewController(false);
    App::settle(0.5);
    std::vector<double> latencies;
    std::vector<double> frameMs;
    display::setFrameObserver([&frameMs](double seconds) { frameMs.push_back(seconds * 1000); });
    for (auto _ : state) {
        for (int i = 0; i < 30; ++i) {
            const int tab = i % 2 == 0 ? 4 : 0;
            const auto screen = a.shell()->childViewControllers().at(tab);
            const auto button = a.shell()->tabBarView()->buttonAtIndex(tab);
            const ui::Point at = centreOf(*button);
            pointer.moveTo(at.x, at.y);
            App::settle(0.05);
            const auto frames = display::framesShown();
            const auto start = Clock::now();
            pointer.button(true);
            pointer.button(false);
            const bool shown = fnd::RunLoop::main().runUntil(
                [&] { return a.shell()->currentVC() == screen && display::framesShown() > frames; }, 2);
            pointer.roundTrip();
            if (shown) latencies.push_back(ms(Clock::now() - start));
            App::settle(0.05);
        }
    }
    display::setFrameObserver({});
    const double baseline = offscreenDrawMs(1);
    state.counters["frame_median_ms"] = percentile(frameMs, 0.5);
    state.counters["frames"] = double(frameMs.size());
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p90_ms"] = percentile(latencies, 0.9);
    state.counters["baseline_offscreen_draw_ms"] = baseline;
    state.counters["median_over_frame"] = percentile(latencies, 0.5) / (kFrame * 1000);
    state.counters["clicks"] = double(latencies.size());
}

void BM_Fling(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display (run under xvfb-run)");
        return;
    }
    const double scale = double(state.range(0));
    auto& a = app();
    Pointer pointer;
    if (!pointer.ok() || !a.show(scale) || !a.shell()) {
        state.SkipWithError("no window");
        return;
    }
    const auto nav = a.shell()->navigationController();
    nav->popToRootViewController(false);
    auto screen = kvn::XHAllContactsViewController::create();
    nav->pushViewController(screen, false);
    fnd::RunLoop::main().runUntil(
        [&] { return kvn::XHAllContactsViewController::rereadsInFlight() == 0 && screen->allContactsArray().size() == 1000; },
        10);
    App::settle(0.5);
    const auto table = screen->allContactsTable();
    std::vector<double> frameMs;
    display::setFrameObserver([&frameMs](double seconds) { frameMs.push_back(seconds * 1000); });
    for (auto _ : state) {
        for (int fling = 0; fling < 6; ++fling) {
            const bool up = fling % 2 == 0;   // up: the content moves up, the offset grows
            const double x = 200, top = 150, bottom = 600;
            pointer.moveTo(x, up ? bottom : top);
            pointer.button(true);
            for (double y = up ? bottom : top; up ? y > top : y < bottom; y += up ? -30 : 30) {
                const auto frames = display::framesShown();
                pointer.moveTo(x, y);
                App::frameAfter(frames, 0.5);
            }
            pointer.button(false);
            App::settle(0.4);
        }
    }
    display::setFrameObserver({});
    const double baseline = offscreenDrawMs(scale);
    state.counters["p99_frame_ms"] = percentile(frameMs, 0.99);
    state.counters["median_frame_ms"] = percentile(frameMs, 0.5);
    state.counters["baseline_offscreen_draw_ms"] = baseline;
    state.counters["p99_over_frame"] = percentile(frameMs, 0.99) / (kFrame * 1000);
    state.counters["frames"] = double(frameMs.size());
    state.counters["offset_end"] = table ? table->contentOffset().y : -1;
    nav->popToRootViewController(false);
}

// The process's CPU time over `seconds` of the loop running, as a share of one core;
// with `engine`, the web engine's processes' time is added.
// The sandbox's threads and the chat server's process (when `a` runs them) are left out.
double cpuShare(double seconds, bool engine = false, const App* a = nullptr) {
    const auto below = engine ? descendantsCpu() : std::map<int, double>{};
    const std::set<int> servers = a ? a->sandboxThreads : std::set<int>{};
    std::set<int> serverProcesses;
    if (a && a->chat && a->chat->server().pid() > 0) serverProcesses.insert(a->chat->server().pid());
    const double start = cpuSeconds() - threadsCpu(servers);
    App::settle(seconds);
    const double spent = cpuSeconds() - threadsCpu(servers) - start +
                         (engine ? descendantsSpent(below, descendantsCpu(), serverProcesses) : 0);
    return spent / seconds;
}

// The CPU share over `seconds` with the window shown, the frames it drew and showed
// meanwhile, and the same span with the window closed (the baseline); the window is
// shown again after.
struct IdleShares {
    double windowed = 0, closed = 0;
    std::uint64_t frames = 0, drawn = 0, drawnInPart = 0;
    double drawingMs = 0;   // wall time in the frames shown, putting them on screen included
    bool minimised = false;
};
// With `minimiser`, the window is minimised through it for the span (and shown again
// before the baseline); `minimised` tells whether the app went to the background then.
IdleShares idleShares(App& a, double seconds, bool engine = false, Pointer* minimiser = nullptr) {
    IdleShares shares;
    if (minimiser) {
        minimiser->minimise();
        shares.minimised = fnd::RunLoop::main().runUntil(
            [] { return ui::Application::shared().state() == ui::ApplicationState::Background; }, 5);
        App::settle(1);
    }
    const auto before = display::framesShown();
    const auto drawnBefore = display::framesDrawn();
    const auto inPartBefore = display::framesDrawnInPart();
    display::setFrameObserver([&shares](double frameSeconds) { shares.drawingMs += frameSeconds * 1000; });
    shares.windowed = cpuShare(seconds, engine, &a);
    display::setFrameObserver({});
    shares.frames = display::framesShown() - before;
    shares.drawn = display::framesDrawn() - drawnBefore;
    shares.drawnInPart = display::framesDrawnInPart() - inPartBefore;
    if (minimiser) {
        minimiser->restore();
        App::settle(1);
    }
    display::close();
    App::settle(1);
    shares.closed = cpuShare(seconds, engine, &a);
    a.show(1);
    App::settle(1);
    return shares;
}

void BM_Idle(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display (run under xvfb-run)");
        return;
    }
    auto& a = app();
    Pointer pointer;
    if (!pointer.ok() || !a.show(1) || !a.shell()) {
        state.SkipWithError("no window");
        return;
    }
    a.shell()->navigationController()->popToRootViewController(false);
    a.tapTab(pointer, 4);
    App::settle(1);
    IdleShares shares;
    for (auto _ : state) shares = idleShares(a, 3);
    state.counters["window_cpu_percent"] = shares.windowed * 100;
    state.counters["baseline_no_window_cpu_percent"] = shares.closed * 100;
    state.counters["frames_while_idle"] = double(shares.frames);
}

// The app against the sandbox, signed in with the chat connected, on its tab `tab`, its
// web engine started ahead as a windowed run starts it, idle for 60 seconds with the
// window shown (or minimised) and then closed.
void tabIdle(benchmark::State& state, int tab, bool minimised = false) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display (run under xvfb-run)");
        return;
    }
    constexpr double kSeconds = 60;
    auto& a = app(true);
    if (!a.server || !a.chat) {
        state.SkipWithError("no sandbox or chat server: run this benchmark alone, or they did not start");
        return;
    }
    static const bool chatLoggedIn = a.chatLoggedIn();
    if (!chatLoggedIn) {
        state.SkipWithError("the chat did not log in");
        return;
    }
    Pointer pointer;
    if (!pointer.ok() || !a.show(1) || !a.shell()) {
        state.SkipWithError("no window");
        return;
    }
    static const bool engineStarted = [] {
        engine::prepareWeb();
        return fnd::RunLoop::main().runUntil(webProcessRunning, 30);
    }();
    if (!engineStarted) {
        state.SkipWithError("the web engine did not start");
        return;
    }
    a.shell()->navigationController()->popToRootViewController(false);
    a.tapTab(pointer, tab);
    App::settle(2);
    IdleShares shares;
    for (auto _ : state) shares = idleShares(a, kSeconds, true, minimised ? &pointer : nullptr);
    state.counters["window_cpu_percent"] = shares.windowed * 100;
    state.counters["baseline_no_window_cpu_percent"] = shares.closed * 100;
    state.counters["over_baseline_cpu_percent"] = (shares.windowed - shares.closed) * 100;
    state.counters["frames_drawn"] = double(shares.drawn);
    state.counters["frames_drawn_in_part"] = double(shares.drawnInPart);
    state.counters["frames_shown"] = double(shares.frames);
    state.counters["drawing_ms"] = shares.drawingMs;
    state.counters["on_tab"] = a.shell()->currentVC() == a.shell()->childViewControllers().at(tab) ? 1 : 0;
    state.counters["chat_connected"] = a.chatConnected() ? 1 : 0;
    if (minimised) state.counters["minimised"] = shares.minimised ? 1 : 0;
}

void BM_HomeTabIdle(benchmark::State& state) { tabIdle(state, 0); }
void BM_HomeTabMinimisedIdle(benchmark::State& state) { tabIdle(state, 0, true); }

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

template <class T>
std::shared_ptr<T> findView(const std::shared_ptr<ui::View>& view) {
    if (auto found = std::dynamic_pointer_cast<T>(view)) return found;
    for (const auto& sub : view->subviews())
        if (auto found = findView<T>(sub)) return found;
    return nullptr;
}

// What one frame of the home banner's turn costs to draw, in part as the window draws it
// (the banner moved a step, only its rectangle drawn again and compared) and whole, at
// scale 1, off-screen: CPU microseconds a frame over 20 turns of 18 frames each.
void BM_HomeTurnFrame(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display (run under xvfb-run)");
        return;
    }
    auto& a = app(true);
    Pointer pointer;
    if (!a.server || !pointer.ok() || !a.show(1) || !a.shell()) {
        state.SkipWithError("no sandbox or no window");
        return;
    }
    a.shell()->navigationController()->popToRootViewController(false);
    a.tapTab(pointer, 0);
    App::settle(2);
    auto window = ui::Application::shared().keyWindow();
    auto banner = window ? findView<ui::CycleBanner>(window) : nullptr;
    if (!banner) {
        state.SkipWithError("no banner on the home tab");
        return;
    }
    display::close();   // the app's own frames stay out of the figure
    App::settle(0.5);
    const auto scroll = banner->scrollView();
    const double width = banner->bounds().width();
    display::FrameRenderer renderer(ui::Screen::main().size(), 1);
    renderer.draw(*window);
    double inPart = 0, whole = 0;
    int frames = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < 20; ++turn)
            for (int step = 1; step <= 18; ++step) {
                // Eased out from the first page to the second, off whole points mid-way.
                const double t = step / 18.0, eased = 1 - (1 - t) * (1 - t) * (1 - t);
                scroll->setContentOffset({width * (1 + eased), 0});
                ui::noteChangesWithin(*banner);
                const auto parts = ui::takeChangedParts();
                double start = threadCpuSeconds();
                renderer.draw(*window, &parts);
                inPart += threadCpuSeconds() - start;
                start = threadCpuSeconds();
                renderer.draw(*window);
                whole += threadCpuSeconds() - start;
                ++frames;
            }
    }
    scroll->setContentOffset({width, 0});
    state.counters["in_part_us"] = frames ? inPart / frames * 1e6 : 0;
    state.counters["whole_us"] = frames ? whole / frames * 1e6 : 0;
    a.show(1);
}

void BM_MyTabIdle(benchmark::State& state) { tabIdle(state, 4); }

}  // namespace

BENCHMARK(BM_ClickToFrame)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fling)->Arg(1)->Arg(2)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Idle)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HomeTabIdle)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HomeTurnFrame)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MyTabIdle)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HomeTabMinimisedIdle)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The chat server is a process of its own: stopped here (the kernel ends it too should
    // this process end any other way).
    if (gApp) gApp->stopServers();
    return 0;
}
