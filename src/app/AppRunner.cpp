#include "app/AppRunner.h"
#include "app/TourTabs.h"
#include "app/TourScroll.h"
#include "app/TourWait.h"

#include "app/BridgeTour.h"
#include "app/ChatTour.h"

#include "app/HomeTour.h"
#include "shell/GuideOperationView.h"
#include "app/LayoutGallery.h"
#include "app/MyTour.h"
#include "app/PartnerTour.h"
#include "app/PersonalCenterTour.h"
#include "app/RealNameTour.h"
#include "app/WebTour.h"
#include "core/CachedReplies.h"
#include "core/EBF.h"
#include "core/FMDBManager.h"
#include "core/UserLoginDataManager.h"
#include "core/WebBridgeOrigins.h"
#include "home/ActivityManager.h"
#include "home/HomeServices.h"
#include "home/LayoutCell1.h"
#include "platform/device/VpnManager.h"
#include "platform/engine/DisplayProbe.h"
#include "platform/engine/Engine.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "chat/ChatServices.h"
#include "pay/PayServices.h"
#include "realname/JVRCertiSuccessViewController.h"
#include "my/MyServices.h"
#include "my/SignAlertView.h"
#include "my/SignAwardView.h"
#include "my/SignView.h"
#include "my/SignViewController.h"
#include "subnumber/SubNumberServices.h"
#include "realname/RealNameServices.h"
#include "pay/UnifiedPayViewController.h"
#include "platform/kits/ChatStore.h"
#include "platform/kits/PaymentApps.h"
#include "platform/net/HttpClient.h"
#include "shell/AppDelegate.h"
#include "shell/PushManager.h"
#include "shell/RoutingServices.h"
#include "shell/IntroViewController.h"
#include "shell/MessageViewController.h"
#include "shell/PTLADViewController.h"
#include "shell/ShellServices.h"
#include "shell/ShellWiring.h"
#include "shell/TSVRootViewController.h"
#include "web/IndexViewController.h"
#include "web/WebServices.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

namespace kvn {

namespace {

namespace fs = std::filesystem;

// Loop time a tour gives each screen to settle (transitions, animations).
constexpr double kSettleSeconds = 2;
// Loop time a first screen gets to end on its own before the shell is entered for it.
constexpr double kFirstScreenSeconds = 10;
// Longest wait for a server's reply (real time while a transfer is under way).
constexpr double kReplySeconds = 30;
// Longest real time a picture waits for the replies and page loads under way.
constexpr double kScreenSeconds = 20;
// Loop time the advertisement's picture may take: far less than one countdown tick,
// so the picture is waited for in real time while the countdown stands still.
constexpr double kPictureSeconds = 0.05;
// Longest real time a stop waits for the cached replies to reach their files.
constexpr double kCacheWriteSeconds = 2;
// When the web engine starts ahead of the first page, after the window's first frame.
constexpr double kPrepareWebAfterFirstFrame = 1.5;
// Blocks of at least this many bytes get pages of their own from the system.
constexpr int kOwnPagesFrom = 1 << 20;
// Screenfuls of pixels the decoded pictures keep between them (see Image::setDecodedBudget).
constexpr std::size_t kDecodedScreenfuls = 4;

// The app's bound on decoded pictures: a few screenfuls at the screen's scale (16 MB on
// the 375 x 667 phone). What a screen shows stays well inside it; the pictures of the
// screens out of sight (other tabs, screens under the one shown, the picture cache's)
// give their pixels back and are decoded again when next shown, instead of holding
// them for the whole run (some 30 MB of them by the tour's last screens).
std::size_t decodedPictureBudget() {
    const auto& screen = ui::Screen::main();
    const double pixels = screen.size().width * screen.scale() * screen.size().height * screen.scale();
    return kDecodedScreenfuls * static_cast<std::size_t>(pixels) * sizeof(std::uint32_t);
}
// How far the finger drags the last intro page into the bounce area (past the
// 80 points that end the intro).
constexpr double kPastLastPage = 120;

// The picture names of the main shell's tabs, in tab order.
constexpr const char* kTabPictureNames[] = {"home", "activities", "top-up", "wealth", "my"};

// The login record the web login page stores for the sandbox's demo subscriber
// (its accounts fixture). The tour signs in with it before it shows the signed-in
// layouts and opens the message centre, which needs a signed-in user.
constexpr const char* kTourLoginRecord =
    R"({"LOGIN_NBR":"17012345678","PWD":"","CUST_NAME":"沙盒用户","cnName":"沙盒用户","CUST_ID":"800001",)"
    R"("TOKEN":"sandbox-token-17012345678","JVR_USER_ID":"900001","CONTRACT_ID":"C800001",)"
    R"("nickName":"沙盒用户","MOBILE_170":"17012345678"})";
// The pages the layout gallery shows, in order.
constexpr const char* kGalleryPages[] = {"home", "superrecharge", "wealth", "mywealth", "my", "mysign"};
// Where the login page's "登录" button sits (points below the page's top).
constexpr double kLoginButtonTop = 244;
// Longest wait for a web page (real time while it loads).
constexpr double kPageSeconds = 30;
// The message of the tour's push notification.
constexpr const char* kTourPushText = "您本月的账单已出，点击查看详情";

// The stop signals and their way to the watcher: the handler writes the signal's
// number into a pipe, whatever thread takes it. Constant-initialised, so set up
// before any initialiser of the program runs.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
int gStopPipe[2] = {-1, -1};
std::atomic<bool> gStopHandlersInstalled{false};
// The stop signal that came, once one has; 0 before.
std::atomic<int> gStopSignal{0};

sigset_t stopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kStopSignals) sigaddset(&set, signal);
    return set;
}

void onStopSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(gStopPipe[1], &byte, 1);
    errno = saved;
}

std::string noWindowLine(const std::string& why);

// Turns SIGINT, SIGTERM and SIGHUP into a stop of the main loop (and of a tour). The
// signals are blocked in every thread but the watcher's (threads inherit the block from
// the thread that starts them, and the program blocks them before anything else runs);
// a thread a library started earlier may still take one, and the handler passes it on.
// Whatever the app is doing (a tour, a start-up that waits, an exit held by a library
// still loading), it ends within a grace time: past it the process exits with 128 + the
// signal's number. A tour unwinds its steps first, which takes seconds on a loaded
// machine under the sanitizers. Stored files are written whole and renamed, so nothing is
// left half-written; once the run has stored what it keeps, the exit itself gets the grace
// time too, and the watcher stays to the process's end.
// The display's part of the stop (the window let go) has a bound of its own: a display
// that does not answer (a frozen link to a remote one) is given up then, and the stop
// goes on as when a display is lost, keeping what is stored, the status saying the
// signal ended the run.
// A run that is to open its window has the start's bound here too: should the window's
// module not have loaded by then and the run not have said so (the main thread held by
// the loader, which the module's load keeps), the watcher says why no window opens and
// ends the process. It needs nothing the load may hold: its thread is there already.
// A stop while the run has yet to open its window (waiting for the display or the
// window's module, or launching meanwhile) ends those waits: the run has a second and a
// half, not the grace time, to come back from them, or the process ends.
class SignalWatcher {
public:
    static constexpr auto kGrace = std::chrono::seconds(10);
    static constexpr auto kDisplayBound = std::chrono::seconds(1);
    // How long past the window module's bound the watcher leaves it to the run to say so.
    static constexpr auto kStartMargin = std::chrono::seconds(1);
    // How long a run stopped before its window opened has to come back from its waits.
    static constexpr auto kStartWaitsGrace = std::chrono::milliseconds(1500);

    // `windowSeconds`: the bound on the window module's load, for a run that opens its
    // window (0 for one that does not).
    explicit SignalWatcher(double windowSeconds) {
        running_.store(this);
        AppRunner::blockStopSignals();
        std::optional<std::chrono::steady_clock::time_point> startBound;
        std::string noWindow;
        if (windowSeconds > 0) {
            startBound = std::chrono::steady_clock::now() + kStartMargin +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(windowSeconds));
            noWindow = "korvena: " +
                       noWindowLine("the window's module did not load in " + engine::secondsText(windowSeconds) + " s") +
                       "\n";
        }
        thread_ = std::thread([this, startBound, noWindow] {
            const sigset_t set = stopSignalSet();
            pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
            const int signal = nextSignal(startBound, noWindow);
            if (signal == 0) return;
            std::unique_lock lock(mutex_);
            if (finishing_) return;   // it came as the run ended
            gStopSignal.store(signal);
            interrupted_ = true;
            const auto now = std::chrono::steady_clock::now();
            const auto deadline = now + kGrace;
            lock.unlock();
            stopTour();
            engine::stopWaiting();
            lock.lock();
            // (Something may hold the run in them: a module's load holds the loader's lock.)
            const bool cameBack = ended_.wait_until(lock, now + kStartWaitsGrace, [this] {
                return finishing_.load() || !startingWindow_;
            });
            if (cameBack &&
                !ended_.wait_for(lock, kDisplayBound, [this] { return finishing_.load() || displayLetGo_; }) &&
                engine::giveUpDisplay()) {
                displayGivenUp_ = true;
                std::fprintf(stderr, "korvena: the display did not answer the stop; it is given up\n");
            }
            const bool runEnded =
                cameBack && ended_.wait_until(lock, deadline, [this] { return finishing_.load(); });
            // The run has kept what it stores; its exit gets the grace time too. From here
            // the watcher uses nothing of this object, which goes with the run.
            const auto end = runEnded ? std::max(deadline, std::chrono::steady_clock::now() + kGrace) : deadline;
            if (runEnded) {
                released_ = true;
                ended_.notify_all();
                lock.unlock();
                std::this_thread::sleep_until(end);
            }
            char line[96];
            const int length = std::snprintf(line, sizeof line, "korvena: stopped by signal %d%s\n", signal,
                                             cameBack ? "" : " while the window was starting");
            [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, static_cast<std::size_t>(length));
            std::_Exit(128 + signal);
        });
    }
    ~SignalWatcher() {
        running_.store(nullptr);
        std::unique_lock lock(mutex_);
        finishing_ = true;
        ended_.notify_all();
        if (interrupted_) {
            // The watcher bounds the exit: it goes on, without this object.
            ended_.wait(lock, [this] { return released_; });
            thread_.detach();
            return;
        }
        lock.unlock();
        const unsigned char done = 0;
        [[maybe_unused]] const ssize_t written = ::write(gStopPipe[1], &done, 1);
        thread_.join();
    }
    // The run has opened its window or said why it cannot: the start's bound is over. (A
    // watcher saying why in its place holds its lock to the end: this then waits for it.)
    void windowStartDecided() {
        std::lock_guard lock(mutex_);
        startDecided_ = true;
    }
    // The run has yet to open its window (or to say why it cannot), or no longer.
    void startingWindow(bool starting) {
        {
            std::lock_guard lock(mutex_);
            startingWindow_ = starting;
        }
        ended_.notify_all();
    }
    bool interrupted() const { return interrupted_; }
    // The run is done with the display (its window closed, or none): from now on the stop
    // does not give it up. Whether it was given up before.
    bool letGoOfDisplay() {
        std::lock_guard lock(mutex_);
        displayLetGo_ = true;
        return displayGivenUp_;
    }
    // The display is lost (given up here, or gone) and the process ends next: a give-up
    // under way says so first.
    static void displayLost() {
        if (SignalWatcher* watcher = running_.load()) watcher->letGoOfDisplay();
    }

private:
    // The next signal from the pipe; 0 when the watcher is to end. Before `startBound`
    // (when there is one) has passed, its end is watched for too.
    int nextSignal(std::optional<std::chrono::steady_clock::time_point> startBound, const std::string& noWindow) {
        for (;;) {
            int timeout = -1;
            if (startBound) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*startBound - std::chrono::steady_clock::now());
                timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
            }
            pollfd watched{gStopPipe[0], POLLIN, 0};
            const int ready = ::poll(&watched, 1, timeout);
            if (ready < 0 && errno != EINTR) return 0;
            if (ready == 0 && startBound) {
                if (std::chrono::steady_clock::now() < *startBound) continue;
                startBound.reset();
                std::unique_lock lock(mutex_);
                if (startDecided_ || finishing_ || engine::windowLoaded()) continue;
                // The lock stays held: a run that comes to say why now waits for the end.
                [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, noWindow.data(), noWindow.size());
                std::_Exit(1);
            }
            unsigned char byte = 0;
            if (::read(gStopPipe[0], &byte, 1) == 1) return byte;
        }
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ended_;
    std::atomic<bool> finishing_{false};
    std::atomic<bool> interrupted_{false};
    bool displayLetGo_ = false;     // under mutex_
    bool displayGivenUp_ = false;   // under mutex_
    bool startDecided_ = false;     // under mutex_
    bool startingWindow_ = false;   // under mutex_
    bool released_ = false;         // under mutex_: the watcher uses this object no more
    static inline std::atomic<SignalWatcher*> running_{nullptr};
};

// The pictures of one tour and the reason it stopped, if it did.
class Tour {
public:
    Tour(fs::path outDir, std::string& error, AppRunner::TourWebPages* webPages)
        : outDir_(std::move(outDir)), error_(error), webPages_(webPages) {}

    // A PNG of the delegate's window, numbered in order, once the replies and pages
    // under way have arrived.
    bool snapshot(const AppDelegate& delegate, const std::string& name) {
        if (tourStopped()) return fail("stopped by a signal");
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "%02zu-", written.size() + 1);
        const fs::path path = outDir_ / (prefix + name + ".png");
        const auto window = delegate.window();
        if (!window) return fail("cannot write " + path.string());
        if (!waitForScreen(*window, kScreenSeconds))
            fnd::AppLog::log("tour: " + name + " taken with replies or pages still under way");
        // The screen as it settles: content sliding on its own (a banner's turn) comes
        // to rest at once, animations still running are drawn at their ends.
        ui::ScrollView::finishMovesUnderWay();
        const ui::Animation::FinalValuesShown settled;
        if (!ui::renderToFile(*window, path.string())) return fail("cannot write " + path.string());
        if (webPages_) {
            auto& frames = (*webPages_)[path.filename().string()];
            for (const auto& page : webPagesInSight(*window)) frames.push_back(page->convertRectTo(page->bounds(), nullptr));
        }
        written.push_back(path);
        return true;
    }
    bool fail(const std::string& reason) {
        error_ = reason;
        return false;
    }

    std::vector<fs::path> written;

private:
    fs::path outDir_;
    std::string& error_;
    AppRunner::TourWebPages* webPages_;
};

// The first screen in the delegate's window (inside its navigation controller, if
// any) when it is a T.
template <class T>
std::shared_ptr<T> firstScreen(const AppDelegate& delegate) {
    const auto window = delegate.window();
    auto root = window ? window->rootViewController() : nullptr;
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(root))
        root = navigation->topViewController();
    return std::dynamic_pointer_cast<T>(root);
}

bool inShell(const AppDelegate& delegate) {
    const auto window = delegate.window();
    const auto shell = delegate.tsvBarController();
    return shell && window && window->rootViewController() == shell->navigationController();
}

// Each intro page in turn, by a finger drag to the next one; then a drag past the
// last page, which ends the intro.
bool walkIntroPages(Tour& tour, const AppDelegate& delegate, IntroViewController& intro) {
    auto& loop = fnd::RunLoop::main();
    const auto scroll = intro.scrollView();
    if (!scroll) return tour.fail("the intro pages have no scroll view");
    const double width = scroll->bounds().width();
    for (int page = 1; page <= IntroViewController::kPageCount; ++page) {
        if (page > 1) {
            scroll->simulateDrag({(page - 1) * width, 0});
            loop.advance(kSettleSeconds);
            if (scroll->contentOffset().x != (page - 1) * width)
                return tour.fail("the intro did not turn to page " + std::to_string(page));
        }
        if (!tour.snapshot(delegate, "intro-" + std::to_string(page))) return false;
    }
    scroll->simulateDrag({(IntroViewController::kPageCount - 1) * width + kPastLastPage, 0});
    return true;
}

// The launch advertisement: its reply, its picture and "跳过" (photographed), then
// the countdown.
bool watchAdvertisement(Tour& tour, const AppDelegate& delegate, PTLADViewController& ad) {
    auto& loop = fnd::RunLoop::main();
    tourWait(loop, [&] { return ad.timerBtn() != nullptr || inShell(delegate); }, kReplySeconds);
    if (!ad.timerBtn()) {
        fnd::AppLog::log("tour: no launch advertisement");
        return true;
    }
    const auto picture = ad.adImageView();
    if (!tourWait(loop, [&] { return picture && picture->image() != nullptr; }, kPictureSeconds))
        fnd::AppLog::log("tour: the advertisement's picture did not arrive");
    return tour.snapshot(delegate, "launch-advertisement");
}

// Whatever first screen the launch shows, passed as a person would; then waits for
// the main tab shell.
bool passFirstScreen(Tour& tour, AppDelegate& delegate) {
    auto& loop = fnd::RunLoop::main();
    loop.runPending();
    if (auto intro = firstScreen<IntroViewController>(delegate)) {
        if (!walkIntroPages(tour, delegate, *intro)) return false;
    } else if (auto ad = firstScreen<PTLADViewController>(delegate)) {
        if (!watchAdvertisement(tour, delegate, *ad)) return false;
    }
    if (!tourWait(loop, [&] { return inShell(delegate); }, kFirstScreenSeconds)) {
        fnd::AppLog::log("tour: the first screen did not end; entering the main tab shell");
        delegate.enterBeginPage();
    }
    loop.advance(kSettleSeconds);
    return true;
}

// Each tab of the main shell in turn, by a tap on its button.
bool visitTabs(Tour& tour, const AppDelegate& delegate) {
    auto& loop = fnd::RunLoop::main();
    const auto shell = delegate.tsvBarController();
    const auto& tabs = TSVRootViewController::tabSpecs(RootTypeMain);
    for (std::size_t index = 0; index < tabs.size(); ++index) {
        if (!shell || !tapTab(*shell, static_cast<int>(index)))
            return tour.fail("the tab bar has no button " + std::to_string(index));
        loop.advance(kSettleSeconds);
        const std::string name = index < std::size(kTabPictureNames) ? kTabPictureNames[index] : tabs[index].className;
        if (!tour.snapshot(delegate, name)) return false;
        // The first-launch guide covers the window: a finger goes through it before the next tab.
        const auto window = delegate.window();
        auto guide = window && !window->subviews().empty()
                         ? std::dynamic_pointer_cast<GuideOperationView>(window->subviews().back())
                         : nullptr;
        if (guide && !guide->isHidden() && !guide->isFinish()) {
            if (!tour.snapshot(delegate, "home-guide")) return false;
            for (int i = 0; i < GuideOperationView::kPhaseCount && !guide->isFinish(); ++i) guide->simulateTap();
            if (!guide->isFinish()) return tour.fail("the home guide took no taps");
            loop.advance(kSettleSeconds);
        }
    }
    return true;
}

// The message centre the push routing presents over the window's root, if it does.
std::shared_ptr<MessageViewController> presentedMessageCentre(const AppDelegate& delegate) {
    const auto window = delegate.window();
    const auto root = window ? window->rootViewController() : nullptr;
    auto presented = root ? root->presentedViewController() : nullptr;
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(presented))
        presented = navigation->topViewController();
    return std::dynamic_pointer_cast<MessageViewController>(presented);
}

// The user signs in as the web login page does it: the whole login record, the
// login notice, and the account's layouts downloaded again.
void signIn() {
    EBF::setlogin_type("1");
    EBF::InformationStringWrite(kTourLoginRecord);
    fnd::NotificationCenter::defaultCenter().post("login.user.changed.notification");
    ActivityManager::shareInstance().updateActivitiesOnAccountChanged();
}

// A page's fresh download, as its screen's pull-to-refresh asks for it, run to its end.
void refreshPage(const std::string& page) {
    using Update = void (ActivityManager::*)(ActivityManager::Completion);
    static const std::map<std::string, Update> updates = {
        {"home", &ActivityManager::updateHomeViewActivity},
        {"superrecharge", &ActivityManager::updateTSVHomeViewActivity},
        {"wealth", &ActivityManager::updateCaiFuViewActivity},
        {"mywealth", &ActivityManager::updateMyCaiFuViewActivity},
        {"my", &ActivityManager::updateMyViewActivity},
        {"mysign", &ActivityManager::updateMySignViewActivity},
    };
    const auto update = updates.find(page);
    if (update == updates.end()) return;
    auto done = std::make_shared<bool>(false);
    (ActivityManager::shareInstance().*update->second)([done] { *done = true; });
    tourWait(fnd::RunLoop::main(), [done] { return *done; }, kReplySeconds);
}

// Whether every picture on screen has arrived (or failed for good): no download on
// its way, and no carousel page still showing its placeholder for a web address.
bool picturesSettled(const ui::TableView& table) {
    if (ui::ImageCache::shared().pendingCount() > 0) return false;
    for (const auto& cell : table.visibleCells()) {
        const auto carousel = std::dynamic_pointer_cast<LayoutCell1>(cell);
        if (!carousel) continue;
        const auto& banner = carousel->cycleScrollView();
        const auto page = banner->imageViewAtIndex(banner->currentIndex());
        if (page && page->image() == banner->placeholderImage() &&
            banner->imageURLStrings()[banner->currentIndex()].rfind("http://", 0) == 0)
            return false;
    }
    return true;
}

// Each gallery page pushed on the shell, photographed screenful by screenful.
bool showLayoutGallery(Tour& tour, const AppDelegate& delegate) {
    auto& loop = fnd::RunLoop::main();
    const auto shell = delegate.tsvBarController();
    const auto navigation = shell ? shell->navigationController() : nullptr;
    if (!navigation) return tour.fail("no navigation controller for the layout gallery");
    for (const char* page : kGalleryPages) {
        refreshPage(page);
        // Home and wealth fall back to their offline defaults, as their tabs do.
        auto& manager = ActivityManager::shareInstance();
        const std::string name = page;
        auto layout = name == "home"     ? manager.getHomeViewActivity()
                      : name == "wealth" ? manager.getCaiFuViewActivity()
                                         : manager.getActivity(name);
        auto gallery = ui::ViewController::make<LayoutGalleryViewController>(std::move(layout));
        navigation->pushViewController(gallery, false);
        loop.advance(kSettleSeconds);
        const auto& table = gallery->tableView();
        const bool taken = photographScreenfuls(*table, table->bounds().height(), [&](int index) {
            tourWait(loop, [&] { return picturesSettled(*table); }, kPictureSeconds);
            return tour.snapshot(delegate, std::string("layouts-") + page + "-" + std::to_string(index));
        });
        if (!taken) return false;
        navigation->popViewController(false);
        loop.advance(kSettleSeconds);
    }
    return true;
}

// The app opened again with the stored login logs the chat account in at launch. What
// the chat server kept for the account comes with the login: the customer service's
// greeting at the account's first login, which raises the My tab's hint; a chat used
// before has had it, and shows its history or nothing. Without a chat server (the
// settings name no "IMPort") nothing arrives.
bool receiveChatGreeting(Tour& tour, std::shared_ptr<AppDelegate>& delegate) {
    delegate = AppRunner::start();
    if (!passFirstScreen(tour, *delegate)) return false;
    if (!fnd::Settings::shared().value("IMPort")) {
        fnd::AppLog::log("tour: no chat server");
        return true;
    }
    // Joins the launch's login; its answer comes after the messages the server kept.
    auto loggedIn = std::make_shared<std::optional<bool>>();
    RoutingServices::shared().loginChat([loggedIn](bool success) { *loggedIn = success; });
    auto& loop = fnd::RunLoop::main();
    if (!tourWait(loop, [&] { return PushManager::isShowCustomerService() || loggedIn->has_value(); }, kReplySeconds))
        return tour.fail("the chat did not log in");
    if (*loggedIn == false) return tour.fail("the chat could not log in");
    loop.advance(kSettleSeconds);
    if (!PushManager::isShowCustomerService())
        fnd::AppLog::log("tour: no greeting arrived (the chat server handed it over before)");
    return tour.snapshot(*delegate, "chat-greeting");
}

// The web page screen on top of the tab shell's stack or presented over the window's root.
std::shared_ptr<IndexViewController> shownWebPage(const AppDelegate& delegate, bool presented) {
    const auto window = delegate.window();
    auto root = window ? window->rootViewController() : nullptr;
    auto screen = presented && root ? root->presentedViewController() : root;
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(screen))
        screen = navigation->topViewController();
    return std::dynamic_pointer_cast<IndexViewController>(screen);
}

// Waits until the page has loaded and `ready` holds in it, then renews its picture.
bool waitForPage(IndexViewController& page, const std::string& ready) {
    auto webView = page.indexWebView();
    return webView && waitForWebPage(*webView, ready);
}

// The tour's push notification, opened as a tap on it opens it: `jumpPage` says where
// it leads; `idOffset` keeps two pushes of one moment apart.
void openTourPush(const std::string& jumpPage, const std::optional<std::string>& jumpUrl = std::nullopt,
                  long long idOffset = 0) {
    fnd::Json push = fnd::Json::object();
    push["_j_msgid"] = static_cast<long long>(fnd::Clock::now()) + idOffset;
    push["aps"] = {{"alert", kTourPushText}, {"badge", 1}, {"sound", "default"}};
    push["JumpPage"] = jumpPage;
    if (jumpUrl) push["JumpUrl"] = *jumpUrl;
    AppRunner::openRemoteNotification(push);
}

// The sign-in screen from the home tab's left button: before signing, a gift
// day's prize, the rules, after signing, the rewards overlay.
bool tourSignIn(Tour& tour, const AppDelegate& delegate) {
    auto& loop = fnd::RunLoop::main();
    const auto shell = delegate.tsvBarController();
    const auto nav = shell ? shell->navigationController() : nullptr;
    if (!nav) return tour.fail("no main tab shell for the sign-in screen");
    nav->popToRootViewController(false);
    shell->changeSelectedIndexto(0);
    loop.advance(kSettleSeconds);
    const auto home = std::dynamic_pointer_cast<MySuperViewController>(shell->currentVC());
    if (!home || !home->leftBtn()) return tour.fail("the home tab has no sign-in button");
    home->leftBtn()->simulateTap();
    tourWait(loop, [] { return fnd::PendingWork::outstanding() == 0; }, kReplySeconds);
    loop.advance(kSettleSeconds);
    const auto screen = std::dynamic_pointer_cast<SignViewController>(nav->topViewController());
    if (!screen) return tour.fail("the sign-in button did not open the sign-in screen");
    if (!tour.snapshot(delegate, "sign-in")) return false;
    // Without a server no date arrives: the screen shows its bar only.
    const auto header = screen->signView();
    if (!header) {
        nav->popToRootViewController(false);
        loop.advance(kSettleSeconds);
        return true;
    }

    // A gift day's prize, then the rules.
    for (const auto& item : header->scrollBackgroundView()->subviews()) {
        const auto gift = std::dynamic_pointer_cast<ui::Button>(item);
        if (!gift) continue;
        gift->sendActions(ui::ControlEventTouchUpInside);
        loop.advance(kSettleSeconds);
        if (!tour.snapshot(delegate, "sign-gift")) return false;
        break;
    }
    for (const auto& child : screen->view()->subviews())
        if (const auto alert = std::dynamic_pointer_cast<SignAlertView>(child); alert && !alert->buttons().empty())
            alert->buttons().front()->sendActions(ui::ControlEventTouchUpInside);
    if (!header->promptBtn()->isHidden()) {
        header->promptBtn()->sendActions(ui::ControlEventTouchUpInside);
        loop.advance(kSettleSeconds);
        if (!tour.snapshot(delegate, "sign-rules")) return false;
        for (const auto& child : screen->view()->subviews())
            if (const auto alert = std::dynamic_pointer_cast<SignAlertView>(child); alert && !alert->buttons().empty())
                alert->buttons().front()->sendActions(ui::ControlEventTouchUpInside);
    }

    // Signing: the flip, the "+1" and the record again.
    if (header->signBtn()->isEnabled()) {
        header->signBtn()->sendActions(ui::ControlEventTouchUpInside);
        tourWait(loop, [] { return fnd::PendingWork::outstanding() == 0; }, kReplySeconds);
        loop.advance(kSettleSeconds * 3);
        if (!tour.snapshot(delegate, "sign-signed")) return false;
    } else {
        fnd::AppLog::log("tour: the subscriber signed in today before (the sandbox kept it), no signing");
    }

    // The rewards overlay with its page.
    screen->rightBarButtonItemClick(*screen->rightBtn());
    if (const auto overlay = screen->signAwardView(); overlay && overlay->indexVC()) {
        waitForPage(*overlay->indexVC(), "document.readyState === 'complete'");
        loop.advance(kSettleSeconds);
        if (!tour.snapshot(delegate, "sign-rewards")) return false;
        overlay->closeBtnCliked(nullptr);
        loop.advance(kSettleSeconds);
    }
    nav->popToRootViewController(false);
    loop.advance(kSettleSeconds);
    return true;
}

// Signed out, the user taps a push for the message centre; the login page comes
// instead, and one tap on its "登录" signs the sandbox's demo subscriber in.
bool signInOnTheLoginPage(Tour& tour, const AppDelegate& delegate) {
    EBF::setlogin_type("0");
    openTourPush("2");
    auto& loop = fnd::RunLoop::main();
    loop.advance(kSettleSeconds);
    auto login = shownWebPage(delegate, false);
    if (!login) return tour.fail("the push notification did not open the login page");
    if (!waitForPage(*login, "!!document.getElementById('login') || document.title === '网络异常'"))
        // Without a display the web engine loads no page at all.
        return tour.fail(
            "the login page did not load: the tour's web pages need a display "
            "(without one, run it under xvfb-run -a)");
    if (!tour.snapshot(delegate, "web-login")) return false;
    const auto webView = login->indexWebView();
    if (!webView->mainDocumentURL() || webView->mainDocumentURL()->rfind("http", 0) != 0) {
        // No server: the fallback page came instead; the login the page would store is stored here.
        fnd::AppLog::log("tour: the login page is not available; signing in without it");
        login->close();
        signIn();
        loop.advance(kSettleSeconds);
        return true;
    }
    const auto tap = webView->convertPointTo(ui::Point{webView->bounds().size.width / 2, kLoginButtonTop}, nullptr);
    delegate.window()->simulateTapAt(tap);
    if (!tourWait(loop, [&] { return UserLoginDataManager::isLogin() && shownWebPage(delegate, false) != login; },
                       kPageSeconds))
        return tour.fail("tapping 登录 on the login page did not sign in");
    loop.advance(kSettleSeconds);
    return true;
}

// A push that opens the message page, which lists the messages the app keeps.
bool openMessagePage(Tour& tour, const AppDelegate& delegate) {
    openTourPush("3", IndexViewController::messagePageAddress(), 1);
    auto& loop = fnd::RunLoop::main();
    loop.advance(kSettleSeconds);
    auto page = shownWebPage(delegate, true);
    if (!page) return tour.fail("the push notification did not open the message page");
    if (!waitForPage(*page, "document.querySelectorAll('.item').length > 0 || document.title === '网络异常'"))
        return tour.fail("the message page does not list the push message");
    if (!tour.snapshot(delegate, "web-message")) return false;
    page->close();
    loop.advance(kSettleSeconds);
    return true;
}

// The signed-in user taps a push notification that opens the message centre.
bool openMessageCentre(Tour& tour, const AppDelegate& delegate) {
    openTourPush("2");

    auto& loop = fnd::RunLoop::main();
    loop.advance(kSettleSeconds);
    const auto centre = presentedMessageCentre(delegate);
    if (!centre) return tour.fail("the push notification did not open the message centre");
    if (centre->dataArr().empty()) return tour.fail("the message centre does not list the push message");
    return tour.snapshot(delegate, "message-centre");
}

// The sandbox's recharge order, as a carrier page hands it to the cashier; none when
// no sandbox answers.
std::optional<std::string> sandboxRechargeOrder() {
    auto& loop = fnd::RunLoop::main();
    bool done = false;
    std::optional<std::string> order;
    net::HttpRequest request;
    request.url = fnd::Settings::shared().string(kit::PaymentApps::kBaseSetting) + "/sandbox/orders/recharge";
    request.timeoutSeconds = kReplySeconds;
    net::HttpClient::shared().send(std::move(request),
                                   [&done, &order](std::optional<net::HttpResponse> response,
                                                   std::optional<net::HttpError>) {
                                       if (response && response->status == 200) order = response->text();
                                       done = true;
                                   });
    tourWait(loop, [&] { return done; }, kReplySeconds);
    return order;
}

// The message centre closed, a recharge order is paid in the cashier with WeChat Pay,
// opened from the home tab as a carrier page opens it; the result page follows.
bool payRechargeOrder(Tour& tour, const AppDelegate& delegate) {
    auto& loop = fnd::RunLoop::main();
    if (auto root = delegate.window() ? delegate.window()->rootViewController() : nullptr;
        root && root->presentedViewController())
        root->dismissViewController(false);
    loop.advance(kSettleSeconds);

    const auto order = sandboxRechargeOrder();
    if (!order) {
        fnd::AppLog::log("tour: no sandbox order to pay");
        return true;
    }
    const auto shell = delegate.tsvBarController();
    const auto opener = shell ? shell->currentVC() : nullptr;
    const auto nav = shell ? shell->navigationController() : nullptr;
    if (!opener || !nav) return tour.fail("no tab screen to open the cashier from");
    const auto cashier = UnifiedPayViewController::openFrom(*opener, *order);
    loop.advance(kSettleSeconds);
    if (nav->topViewController() != cashier) return tour.fail("the cashier did not open");
    if (!tour.snapshot(delegate, "cashier")) return false;

    cashier->payButton()->simulateTap();
    if (!tourWait(loop, [&] { return nav->topViewController() != cashier; }, kReplySeconds))
        return tour.fail("the payment did not end on a result page");
    loop.advance(kSettleSeconds);
    const auto result = std::dynamic_pointer_cast<IndexViewController>(nav->topViewController());
    if (!result) return tour.fail("the payment's result is not a web page");
    if (!waitForPage(*result, "document.readyState === 'complete'"))
        return tour.fail("the pay result page did not load");
    return tour.snapshot(delegate, "pay-result");
}

// Taps a button of the page shown in `page` (by its id) as a person would: at its centre.
bool tapPageButton(const AppDelegate& delegate, IndexViewController& page, const std::string& id) {
    auto webView = page.indexWebView();
    return webView && delegate.window() && tapWebElement(*delegate.window(), *webView, id);
}

// The recharge page's own button pays its order in the cashier; back on the page, its
// share button opens the share menu.
bool payAndShareFromThePage(Tour& tour, const AppDelegate& delegate) {
    auto& loop = fnd::RunLoop::main();
    const auto shell = delegate.tsvBarController();
    const auto nav = shell ? shell->navigationController() : nullptr;
    if (!nav) return tour.fail("no tab shell for the recharge page");
    nav->popToRootViewController(false);
    auto page = IndexViewController::create();
    page->urlHome = IndexViewController::rechargePageAddress();
    nav->pushViewController(page, false);
    loop.advance(kSettleSeconds);
    if (!waitForPage(*page, "!!document.getElementById('callUniPay') || document.title === '网络异常'"))
        return tour.fail("the recharge page did not load");
    if (!tapPageButton(delegate, *page, "callUniPay")) {
        fnd::AppLog::log("tour: the recharge page has no buttons");
        return true;
    }
    if (!tourWait(loop, [&] { return std::dynamic_pointer_cast<UnifiedPayViewController>(nav->topViewController()) != nullptr; },
                       kReplySeconds))
        return tour.fail("the page's button did not open the cashier");
    loop.advance(kSettleSeconds);
    if (!tour.snapshot(delegate, "cashier-from-page")) return false;
    nav->popViewController(false);
    loop.advance(kSettleSeconds);

    if (!tapPageButton(delegate, *page, "setShareContent") || !tapPageButton(delegate, *page, "makemoney"))
        return tour.fail("the recharge page has no share buttons");
    if (!tourWait(loop, [] { return !ui::ActionSheet::visibleSheets().empty(); }, kReplySeconds))
        return tour.fail("the share menu did not open");
    loop.advance(kSettleSeconds);
    if (!tour.snapshot(delegate, "share-menu")) return false;
    const auto menu = ui::ActionSheet::visibleSheets().back();
    menu->simulateTapButton(menu->cancelButtonIndex());
    loop.advance(kSettleSeconds);
    return true;
}

// The end of every run: a message the store could not take is not lost silently (one
// more try, then the run fails); then the services are let go. The exit status.
int finishRun(int status) {
    engine::runEnds();
    if (auto& store = FMDBManager::shareInstance(); !store.flushUnwritten()) {
        std::fprintf(stderr, "korvena: %zu push messages could not be stored\n", store.unwrittenCount());
        status = 1;
    }
    if (!kit::ChatStore::closeAll()) {
        std::fprintf(stderr, "korvena: chat messages could not be kept\n");
        status = 1;
    }
    AppRunner::shutDown();
    return status;
}

// On a desktop, the app's window: closing it ends the run; a display that goes away
// ends the run as a termination does, at once. False without a display.
bool openWindow(const AppRunner::Options& options) {
    engine::WindowOptions window;
    if (options.scale) window.scale = *options.scale;
    if (!engine::openWindow(window)) return false;
    engine::setWindowCloseHandler([] { fnd::RunLoop::main().stop(); });
    engine::setDisplayLostHandler([] {
        engine::setDisplayLostHandler({});
        SignalWatcher::displayLost();
        ui::Application::shared().simulateTerminate();
        // A stop that gave up a display that did not answer ends here too.
        const int signal = gStopSignal.load();
        const int status = finishRun(signal ? 128 + signal : 0);
        std::fflush(nullptr);
        std::_Exit(status);
    });
    std::printf("korvena: the app is in its window at scale %g\n", engine::windowScale());
    std::fflush(stdout);
    return true;
}

// The one line a run prints when its window cannot open: why, and what to do.
std::string noWindowLine(const std::string& why) {
    return "cannot open the window: " + why +
           ". Run it on a desktop, under a virtual display (xvfb-run -a korvena), or write the screens' "
           "pictures without a window (korvena --tour OUTDIR)";
}

// The descriptor KORVENA_FIRST_FRAME_FD names, which gets one byte when the window's
// first frame has been drawn (bench_start times the start from outside with it); -1
// when there is none. It is not handed on to the processes the app starts.
int firstFrameDescriptor() {
    const char* value = std::getenv("KORVENA_FIRST_FRAME_FD");
    if (!value || !*value) return -1;
    char* end = nullptr;
    const long fd = std::strtol(value, &end, 10);
    if (*end != '\0' || fd < 0 || fd > 65535 || ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC) != 0) return -1;
    return static_cast<int>(fd);
}

// Once the window's first frame is out: the byte for `fd` (when there is one), then
// `load` on a worker (the libraries the first frame does not need, loaded after it
// rather than beside it; at the latest after a second, should no frame come). A moment
// later, once the launch's own work is under way, the web engine starts with a blank
// page, so that the first page a person opens draws as soon as later ones do (not after
// a run in this home that ended while it started: see engine::prepareWeb).
void afterFirstFrame(int fd, std::function<void()> load) {
    auto pending = std::make_shared<std::function<void()>>(std::move(load));
    const auto startLoading = [pending] {
        if (*pending) fnd::dispatch::global(std::exchange(*pending, {}));
    };
    engine::setFrameObserver([fd, startLoading, told = false](double) mutable {
        if (std::exchange(told, true)) return;
        if (fd >= 0) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
            ::close(fd);
        }
        startLoading();
        fnd::RunLoop::main().performAfter(kPrepareWebAfterFirstFrame, engine::prepareWeb);
    });
    fnd::RunLoop::main().performAfter(1.0, startLoading);
}

}  // namespace

bool AppRunner::returnToWebPage(ui::ViewController& screen, const std::string& url) {
    auto* page = dynamic_cast<IndexViewController*>(&screen);
    if (!page || !WebBridgeOrigins::allows(url)) return false;
    page->urlHome = url;
    return true;
}

std::optional<std::string> AppRunner::prepare(const Options& options) {
    if (options.home) {
        fnd::AppPaths::setHome(*options.home);
        if (!fnd::AppPaths::isDirectory(fnd::AppPaths::home()))
            return "the app home " + options.home->string() + " cannot be created";
    }
    auto& settings = fnd::Settings::shared();
    if (options.config) {
        if (auto error = settings.load(*options.config)) return *error;
    }
    if (auto missing = settings.require(AppDelegate::requiredSettings())) return *missing;
    if (options.screen)
        ui::Screen::setMainSize(*options.screen);
    ui::Image::setDecodedBudget(decodedPictureBudget());
    installShellServices();
    installPayServices();
    installRealNameServices();
    JVRCertiSuccessViewController::setWebPageReturn(&AppRunner::returnToWebPage);
    // The payment apps the local kits play return through the app's links.
    kit::PaymentApps::setOpenURL([](const std::string& url, const std::string& sourceApplication) {
        ui::Application::shared().simulateOpenURL(url, sourceApplication);
    });
    installHomeServices();
    installMyServices();
    installChatServices();
    installWebServices();
    installSubNumberServices();
    seedRunAddressBook();
    // The web view's engine; it is loaded and starts with the first web view (without
    // a display its pages fail to load).
    engine::install();
    return std::nullopt;
}

std::shared_ptr<AppDelegate> AppRunner::start() {
    auto& application = ui::Application::shared();
    if (application.hasLaunched()) {
        application.simulateTerminate();
        application.reset();
    }
    // The phone dials "tel:" links in every run.
    application.setSchemeOpenable("tel", true);
    auto delegate = AppDelegate::create();
    application.setDelegate(delegate);
    application.simulateLaunch();
    return delegate;
}

std::shared_ptr<AppDelegate> AppRunner::launch(double timeout) {
    auto delegate = start();
    auto& loop = fnd::RunLoop::main();
    if (!tourWait(loop, [&] { return delegate->tsvBarController() != nullptr; }, timeout)) {
        fnd::AppLog::log("the first screen did not end; entering the main tab shell");
        delegate->enterBeginPage();
    }
    loop.runPending();
    return delegate;
}

void AppRunner::openRemoteNotification(const fnd::Json& userInfo) {
    auto& application = ui::Application::shared();
    application.simulateResignActive();
    application.simulateRemoteNotification(userInfo);
    application.simulateBecomeActive();
}

std::optional<std::vector<std::filesystem::path>> AppRunner::runTour(const std::filesystem::path& outDir,
                                                                     std::string& error, TourWebPages* webPages) {
    if (!fnd::AppPaths::createDirectories(outDir)) {
        error = "cannot create " + outDir.string();
        return std::nullopt;
    }
    Tour tour(outDir, error, webPages);
    seedRunAddressBook();

    TourCamera camera;
    camera.snapshot = [&tour](const std::string& name) {
        const auto delegate = AppDelegate::shared();
        return delegate && tour.snapshot(*delegate, name);
    };
    camera.fail = [&tour](const std::string& reason) { return tour.fail(reason); };
    camera.waitForPictures = [](const ui::TableView& table) {
        tourWait(fnd::RunLoop::main(), [&] { return picturesSettled(table); }, kPictureSeconds);
    };

    // 1. The first launch: its first screen, then each tab of the shell, then the
    //    home tab screenful by screenful.
    auto delegate = start();
    if (!passFirstScreen(tour, *delegate) || !visitTabs(tour, *delegate)) return std::nullopt;
    if (!tourHomeTab(*delegate, "logged-out", camera) || !tourTopUpTab(*delegate, "logged-out", camera) ||
        !tourWealthTab(*delegate, "logged-out", camera))
        return std::nullopt;

    // 2. The app opened again: its first screen, then the shell it ends in.
    delegate = start();
    if (!passFirstScreen(tour, *delegate) || !tour.snapshot(*delegate, "after-advertisement")) return std::nullopt;

    // 3. Signing in on the web login page; the layouts of the signed-in pages in the gallery.
    if (!signInOnTheLoginPage(tour, *delegate) || !showLayoutGallery(tour, *delegate)) return std::nullopt;

    // 4. The signed-in home tab, its number entry, a picked contact, a tile and the sub-number entry.
    if (!tourHomeTab(*delegate, "signed-in", camera) || !tourHomeActions(*delegate, camera)) return std::nullopt;
    //    The sub-number personal centre: its page's power switch and the power-off alert.
    if (!tourPersonalCenter(*delegate, camera)) return std::nullopt;
    //    The number activation from the home tab's activation tile to the real-name result page.
    if (!tourNumberActivation(*delegate, camera)) return std::nullopt;
    //    The top-up programme tab with the member's figures and the order dot.
    if (!tourTopUpTab(*delegate, "signed-in", camera)) return std::nullopt;
    //    The wealth tab with the member's figures, amounts hidden, the my-wealth page; the wallet.
    if (!tourWealthTab(*delegate, "signed-in", camera) || !tourWallet(*delegate, camera)) return std::nullopt;
    //    The daily sign-in from the home tab's left button.
    if (!tourSignIn(tour, *delegate)) return std::nullopt;

    // 5. The app opened again with the stored login: the chat logs in and its greeting arrives.
    if (!receiveChatGreeting(tour, delegate)) return std::nullopt;

    // 6. A push that opens the message page, and one that opens the message centre (with the chat's row).
    if (!openMessagePage(tour, *delegate) || !openMessageCentre(tour, *delegate)) return std::nullopt;

    //    The customer-service chat from the message centre's row.
    if (auto centre = presentedMessageCentre(*delegate); centre && !tourChat(*centre, camera)) return std::nullopt;

    // 7. A recharge order paid in the cashier with WeChat Pay.
    if (!payRechargeOrder(tour, *delegate)) return std::nullopt;
    //    The recharge page pays through its own button and opens its share menu.
    if (!payAndShareFromThePage(tour, *delegate)) return std::nullopt;
    //    The partner tab, on one of its own pages full-page; "我的订单" and the order chooser.
    if (!tourPartnerAndOrders(*delegate, camera)) return std::nullopt;

    // 8. A subscriber awaiting certification certifies the account from a carrier page:
    //    ID-card camera, liveness check, result page and its safety level page.
    if (!tourRealName(*delegate, camera, waitForPage)) return std::nullopt;

    // 9. The ID-photo page from its home tile: the document camera, the album with its crop
    //    step, the city; its "忘记密码" resets a subscriber's password back to the root.
    if (!tourIdPhotos(*delegate, camera, waitForPage)) return std::nullopt;

    // 10. The signed-in My tab with the VPN switched on, the personal centre, the
    //    settings, a feedback, and the logout onto the login page.
    if (!tourMyPages(*delegate, camera)) return std::nullopt;

    ui::Application::shared().simulateTerminate();
    return tour.written;
}

void AppRunner::blockStopSignals() {
    const sigset_t set = stopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (gStopHandlersInstalled.exchange(true)) return;
    if (::pipe2(gStopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("korvena: no pipe for the stop signals");
        std::abort();
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    action.sa_mask = set;
    action.sa_flags = SA_RESTART;
    for (const int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

void AppRunner::shutDown() {
    // A reply received just before the stop is in its file for the next start.
    if (!CachedReplies::waitUntilWritten(kCacheWriteSeconds))
        fnd::AppLog::log("AppRunner: the cached replies were not all written before the stop");
    kit::PaymentApps::setOpenURL({});
    ui::Application::shared().reset();
    fnd::RunLoop::main().reset();
    ShellServices::reset();
    ActivityManager::reset();
    // The local tunnel belongs to the run: a later start begins disconnected.
    device::VpnManager::setShared(nullptr);
}

int AppRunner::main(int argc, char** argv) {
    const int status = run(argc, argv);
    // A module still loading holds the loader's lock, for ever if its load never ends,
    // and the exit waits on that lock to unload the libraries. The run has stored what it
    // keeps: the process ends here.
    if (engine::loadUnderWay()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

int AppRunner::run(int argc, char** argv) {
    // Pictures, frames and page snapshots come and go in blocks of megabytes, on several
    // threads. Each such block gets pages of its own and gives them back when freed;
    // left to the allocator's own rising threshold they came from the threads' heaps
    // instead, where freed blocks stayed resident (a third of the tour's peak).
    ::mallopt(M_MMAP_THRESHOLD, kOwnPagesFrom);
    // A write past the file-size limit fails (EFBIG) and takes the full-disk path.
    fnd::AppPaths::failOversizedWrites();
    // (The launcher has read the command line before: this answers a direct start.)
    int early = 0;
    const auto options = readCommandLine(argc, argv, early);
    if (!options) return early;
    // While a library loads on a worker, the loader's lock is held: a thread started
    // then, or a thread's first object with a destructor, waits for the whole load.
    // The main thread's own such things come first: the signal watcher, the text
    // layouts' cache and font map (fontconfig loads on Pango's thread meanwhile).
    const bool windowed = !options->tour && !options->noWindow;
    SignalWatcher signals(windowed && !engine::windowLoaded() ? engine::displayWait() : 0);
    signals.startingWindow(windowed);
    ui::TextMeasure::prepare();
    // On a desktop the window finds its module loaded and GDK started; the HTTP library
    // loads after the window's first frame (the launch's first requests start once it
    // has): the loader loads one library at a time, and the main thread's own loads
    // (OpenSSL's providers, a thread Pango starts) would wait for it.
    auto loadHttp = net::HttpClient::libraryLoading();
    if (windowed)
        engine::loadWindowInBackground();
    else
        fnd::dispatch::global(std::exchange(loadHttp, {}));
    // A run that is to show its window and cannot says why and ends, as desktop
    // programs do, with nothing of the app set up; a busy display is waited for (see
    // engine::displayProblem). Where the display lets the app in at once, the app's
    // launch runs while the window's module loads, and the module's word comes after it.
    // A stop during those waits ends them: the run then ends with the signal's status.
    const auto stoppedOr = [](int status) {
        const int signal = gStopSignal.load();
        return signal ? 128 + signal : status;
    };
    const auto saidNoDisplay = [&signals] {
        const auto why = engine::displayProblem();
        signals.windowStartDecided();
        if (why) signals.startingWindow(false);
        if (why && !gStopSignal.load()) std::fprintf(stderr, "korvena: %s\n", noWindowLine(*why).c_str());
        return why.has_value();
    };
    const bool launchWhileLoading = windowed && engine::displayLetsAppIn();
    if (windowed && !launchWhileLoading && saidNoDisplay()) return stoppedOr(1);
    if (auto problem = prepare(*options)) {
        std::fprintf(stderr, "korvena: %s\n", problem->c_str());
        return 1;
    }
    // One instance a home: a second would log the chat off for both.
    if (!fnd::AppPaths::lockHome()) {
        std::fprintf(stderr, "korvena: another instance is using the app home %s\n", fnd::AppPaths::home().c_str());
        return 1;
    }

    int status = 0;
    std::string error;
    if (options->tour) {
        // Timers and animations complete at once; the tour starts at the real date.
        fnd::Clock::useVirtual(fnd::Clock::now());
        const auto written = runTour(*options->tour, error);
        if (written) {
            std::printf("korvena: %zu pictures in %s\n", written->size(), options->tour->string().c_str());
        } else {
            std::fprintf(stderr, "korvena: tour failed: %s\n", error.c_str());
            status = 1;
        }
    } else {
        const int frameFd = firstFrameDescriptor();
        start();
        if (launchWhileLoading && saidNoDisplay()) {
            ui::Application::shared().simulateTerminate();
            return finishRun(stoppedOr(1));
        }
        if (!windowed) {
            std::printf("korvena: running without a window (--no-window) until stopped\n");
            std::fflush(stdout);
        } else {
            const bool opened = openWindow(*options);
            signals.startingWindow(false);
            if (!opened) {
                if (!gStopSignal.load())
                    std::fprintf(stderr, "korvena: %s\n", noWindowLine("the window could not be opened").c_str());
                ui::Application::shared().simulateTerminate();
                return finishRun(stoppedOr(1));
            }
            afterFirstFrame(frameFd, std::move(loadHttp));
        }
        fnd::RunLoop::main().run();
        engine::closeWindow();
        if (signals.letGoOfDisplay()) status = 128 + gStopSignal.load();
        ui::Application::shared().simulateTerminate();
        if (windowed && !signals.interrupted()) std::printf("korvena: the window was closed; the app has terminated\n");
    }
    return finishRun(status);
}

}  // namespace kvn
