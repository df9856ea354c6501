// The app in its window on the X server (the suites run under Xvfb), driven by
// pointer, wheel and key events sent through the server with XTest; what happened is
// read back from the app's state and the window's pixels. The app runs against the
// in-process sandbox in a temporary home, on the virtual clock.

#include "app/AppRunner.h"
#include "app/WebTour.h"
#include "core/UserLoginDataManager.h"
#include "web/IndexViewController.h"
#include "chat/EMIMHelper.h"
#include "core/AlertHook.h"
#include "core/FMDBManager.h"
#include "platform/device/AddressBook.h"
#include "platform/display/ClipboardReader.h"
#include "platform/display/Display.h"
#include "platform/display/TextKeys.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopIo.h"
#include "platform/foundation/text.h"
#include "platform/foundation/Settings.h"
#include "platform/kits/AnalyticsClient.h"
#include "platform/kits/FeedbackClient.h"
#include "platform/kits/InstantMessagingClient.h"
#include "platform/kits/PushClient.h"
#include "platform/kits/SharingClient.h"
#include "platform/kits/WeChatClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/CycleBanner.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "sandbox/SandboxServer.h"
#include "shell/AppDelegate.h"
#include "shell/GuideOperationView.h"
#include "shell/IntroViewController.h"
#include "shell/PushManager.h"
#include "shell/RoutingServices.h"
#include "shell/TSVRootViewController.h"
#include "shell/TabBar.h"
#include "shell/TabBarButton.h"
#include "subnumber/XHAllContactsViewController.h"
#include "subnumber/XSWCustomSearchBar.h"
#include "support/ChildProcess.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include "ScriptedInputMethod.h"
#include "XDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <span>
#include <sstream>
#include <set>
#include <source_location>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kvn;

const char* const kDisplayHostSettings[] = {"ServerBase",      "GatewayBase",   "MemberBase",       "FinanceBase",
                                            "FeedbackBase",    "WeChatPayBase", "SubNumberWebBase", "CrossBorderPayBase",
                                            "PaymentAppsBase", "FaceCloudBase", "AirTravelWebBase"};
// What follows an event within this much loop time (an animation, a timer of the app's).
constexpr double kEventSeconds = 10;

// The touches a window has had, whatever took them: it recognises nothing itself. Each
// is counted as it goes down (when the recognisers are asked whether they take it, before
// any of them can win it), and again as its sequence ends (lifted or cancelled), when
// every recogniser of the touch is reset.
class TouchCounter : public ui::GestureRecognizer {
public:
    TouchCounter() {
        shouldReceiveTouch = [this](ui::GestureRecognizer&, const ui::Touch&) {
            ++down;
            return true;
        };
    }
    int down = 0;
    int ended = 0;

protected:
    void didReset() override { ++ended; }
};

// 1,000 contacts: "张三", two whose names hold "zs" ("Erzsébet", "Rózsa") and 997 others
// (none of them has "zs" in its name, its pinyin or its number).
void writeThousandContacts() {
    const std::vector<std::string> family = {"王", "李", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐"};
    const std::vector<std::string> given = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋"};
    std::vector<device::AddressBookContact> contacts;
    const auto add = [&contacts](std::string familyName, std::string givenName, std::string number) {
        device::AddressBookContact contact;
        contact.familyName = std::move(familyName);
        contact.givenName = std::move(givenName);
        contact.phones.push_back({0, device::ContactLabel::kMobile, std::move(number)});
        contacts.push_back(std::move(contact));
    };
    add("张", "三", "13800000000");
    add("", "Erzsébet", "13800000001");
    add("", "Rózsa", "13800000002");
    for (int i = 3; i < 1000; ++i)
        add(family[i % family.size()], given[(i / 10) % given.size()] + given[(i / 100) % given.size()],
            "139" + std::to_string(10000000 + i));
    ASSERT_TRUE(device::SqliteAddressBook::writeFixture(device::SqliteAddressBook::defaultPath(), contacts));
}

class DisplayTest : public kvntest::TempHomeTest {
protected:
    void SetUp() override {
        std::string missing;
        auto options = sandbox::SandboxServer::optionsFrom(fnd::Settings::shared(), &missing);
        ASSERT_TRUE(options) << missing;
        sandbox_ = std::make_unique<sandbox::SandboxServer>(std::move(*options));
        ASSERT_EQ(sandbox_->start(), std::nullopt);
        for (const char* name : kDisplayHostSettings) setSetting(name, sandbox_->url());
        setSetting("WebBridgeOrigins", fnd::Json::array({sandbox_->url()}));
        writeThousandContacts();

        ui::Screen::setMainSize({375, 667});
        ui::Application::shared().reset();
        const auto problem = AppRunner::prepare({});
        ASSERT_FALSE(problem) << *problem;
        delegate_ = AppRunner::start();
        fnd::RunLoop::main().runPending();
        ASSERT_TRUE(display::open({.scale = 1})) << "no display (the suite runs under xvfb-run)";
        x_ = std::make_unique<kvntest::XDriver>(display::nativeWindow(), display::scale());
        ASSERT_TRUE(x_->connected());
        touches_ = std::make_shared<TouchCounter>();
        delegate_->window()->addGestureRecognizer(touches_);
        ASSERT_TRUE(waitForServer([&] { return x_->viewable() && display::framesShown() > 0; }));
        x_->focus();
    }

    void TearDown() override {
        // A test that stopped halfway through a drag leaves no button held for the next.
        if (x_) {
            x_->release();
            x_->sync();
        }
        x_.reset();
        display::setAnimating({});
        display::useInputMethod(nullptr);
        display::close();
        ui::Pasteboard::general().clear();
        ui::Keyboard::reset();
        ui::AlertView::removeAllVisibleAlerts();
        delegate_.reset();
        AppRunner::shutDown();
        RoutingServices::reset();
        PushManager::clearPendingPush();
        TabBar::myTabHint() = {};
        AlertHook::set({});
        FMDBManager::shareInstance().close();
        kit::PushClient::setShared(nullptr);
        kit::AnalyticsClient::setShared(nullptr);
        kit::SharingClient::setShared(nullptr);
        kit::FeedbackClient::setShared(nullptr);
        kit::InstantMessagingClient::setShared(nullptr);
        EMIMHelper::reset();
        kit::WeChatClient::setShared(nullptr);
        ui::Screen::resetMainSize();
        for (const auto& [name, value] : savedSettings_) fnd::Settings::shared().set(name, value);
        if (sandbox_) sandbox_->stop();
    }

    void setSetting(const std::string& name, const fnd::Json& value) {
        auto& settings = fnd::Settings::shared();
        if (!savedSettings_.count(name)) savedSettings_[name] = settings.value(name).value_or(fnd::Json(nullptr));
        settings.set(name, value);
    }

    bool waitFor(const std::function<bool()>& condition, double seconds = kEventSeconds,
                 const std::source_location& where = std::source_location::current()) {
        return clock_.runUntil(condition, seconds, where);
    }

    // What the X server brings about: the input it delivers, a frame it shows, a size it
    // gives the window. The server and the app's reading of its events take real time,
    // which a loaded machine stretches (the app may take a drag's events over several
    // turns of its loop): the wait announces them as work under way, so virtual time
    // stands still until the condition holds, with the loop's hang guard as the limit.
    // No timer of the app's overtakes the input, and a drag's events all come at one
    // moment of the app's time.
    bool waitForServer(const std::function<bool()>& condition,
                       const std::source_location& where = std::source_location::current()) {
        const fnd::PendingWork serverAtWork;
        return clock_.runUntil(condition, kEventSeconds, where);
    }
    // A click or drag through `driver` (the test's own by default), waited for until the
    // window has had the whole touch.
    bool click(ui::Point point, kvntest::XDriver* driver = nullptr,
               const std::source_location& where = std::source_location::current()) {
        const int ended = touches_->ended;
        (driver ? *driver : *x_).click(point);
        return waitForServer([&] { return touches_->ended > ended; }, where);
    }
    bool drag(ui::Point from, ui::Point to, const std::source_location& where = std::source_location::current()) {
        const int ended = touches_->ended;
        x_->drag(from, to);
        return waitForServer([&] { return touches_->ended > ended; }, where);
    }

    bool inShell() const {
        const auto shell = delegate_->tsvBarController();
        return shell && delegate_->window()->rootViewController() == shell->navigationController();
    }

    // A view's centre in the window's points.
    static ui::Point centreOf(const ui::View& view) {
        const ui::Rect b = view.bounds();
        return view.convertPointTo({b.x() + b.width() / 2, b.y() + b.height() / 2}, nullptr);
    }

    // The intro pages dragged through by the pointer, into the tab shell.
    void dragThroughIntro() {
        auto root = delegate_->window()->rootViewController();
        if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(root)) root = nav->topViewController();
        auto intro = std::dynamic_pointer_cast<IntroViewController>(root);
        ASSERT_TRUE(intro);
        const auto scroll = intro->scrollView();
        const double width = scroll->bounds().width();
        for (int page = 1; page < IntroViewController::kPageCount; ++page) {
            ASSERT_TRUE(drag({300, 300}, {60, 300})) << "page " << page;
            ASSERT_TRUE(waitFor([&] { return scroll->contentOffset().x == page * width && !scroll->isDecelerating(); }))
                << "page " << page << " at " << scroll->contentOffset().x;
        }
        ASSERT_TRUE(drag({300, 300}, {20, 300}));
        ASSERT_TRUE(waitFor([&] { return inShell(); }));
        clickThroughHomeGuide();
    }

    // The first-launch guide over the home tab, clicked through as a new user does.
    void clickThroughHomeGuide() {
        clock_.advance(1);
        const auto& windowViews = delegate_->window()->subviews();
        auto guide = windowViews.empty() ? nullptr : std::dynamic_pointer_cast<GuideOperationView>(windowViews.back());
        if (!guide || guide->isHidden() || guide->isFinish()) return;
        const ui::Point middle = centreOf(*guide);
        for (int i = 0; i < GuideOperationView::kPhaseCount && !guide->isFinish(); ++i) {
            const int phase = guide->phase();
            ASSERT_TRUE(click(middle)) << "phase " << phase;
            ASSERT_TRUE(waitFor([&] { return guide->isFinish() || guide->phase() != phase; })) << "phase " << phase;
        }
        ASSERT_TRUE(guide->isFinish());
        clock_.advance(1);
    }

    // The all-contacts screen pushed on the shell, its 1,000 rows read.
    std::shared_ptr<XHAllContactsViewController> openAllContacts() {
        dragThroughIntro();
        if (HasFatalFailure()) return nullptr;
        auto screen = XHAllContactsViewController::create();
        delegate_->tsvBarController()->navigationController()->pushViewController(screen, false);
        EXPECT_TRUE(waitFor([&] {
            return XHAllContactsViewController::rereadsInFlight() == 0 && screen->allContactsArray().size() == 1000;
        }));
        clock_.advance(1);
        return screen;
    }

    // The sandbox's login page pushed on the shell, loaded.
    std::shared_ptr<IndexViewController> openLoginPage() {
        dragThroughIntro();
        if (HasFatalFailure()) return nullptr;
        auto page = IndexViewController::create();
        page->urlHome = IndexViewController::loginPageAddress();
        delegate_->tsvBarController()->navigationController()->pushViewController(page, false);
        clock_.advance(1);
        EXPECT_TRUE(page->indexWebView());
        if (!page->indexWebView()) return nullptr;
        EXPECT_TRUE(waitForWebPage(*page->indexWebView(), "!!document.getElementById('login')"));
        return page;
    }
    // What a script on the page answers; none when it fails or does not answer.
    std::optional<std::string> scriptValue(ui::WebView& webView, const std::string& script) {
        std::optional<std::string> value;
        bool answered = false;
        webView.evaluateJavaScript(script, [&](const std::optional<std::string>& answer) {
            value = answer;
            answered = true;
        });
        EXPECT_TRUE(waitFor([&] { return answered; })) << "the page's answer to " << script;
        return value;
    }
    // The centre of the page's element `id`, in the window's points.
    std::optional<ui::Point> elementCentre(ui::WebView& webView, const std::string& id) {
        const auto box = scriptValue(webView, "(function(){var r=document.getElementById('" + id +
                                                  "').getBoundingClientRect();return (r.left+r.width/2)+','+(r.top+r.height/2);})()");
        const auto comma = box ? box->find(',') : std::string::npos;
        if (comma == std::string::npos) return std::nullopt;
        return webView.convertPointTo({std::atof(box->substr(0, comma).c_str()), std::atof(box->substr(comma + 1).c_str())},
                                      nullptr);
    }

    // The frames the window has drawn (sent or not) once each of `marks` real seconds has
    // passed, the main loop running meanwhile and virtual time standing still: what the
    // window draws then it draws on its own. The marks are read by a deadline of the loop's,
    // which is no work the window draws for.
    std::vector<std::uint64_t> framesDrawnAt(const std::vector<double>& marks) {
        class Marks : public fnd::RunLoopIo {
        public:
            explicit Marks(const std::vector<double>& seconds) {
                const auto start = std::chrono::steady_clock::now();
                for (const double s : seconds)
                    due_.push_back(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(s)));
            }
            double prepare(std::vector<pollfd>&) override {
                if (counts.size() == due_.size()) return -1;
                const auto left = due_[counts.size()] - std::chrono::steady_clock::now();
                return std::max(0.0, std::chrono::duration<double>(left).count());
            }
            void dispatch(std::span<const pollfd>) override {
                while (counts.size() < due_.size() && std::chrono::steady_clock::now() >= due_[counts.size()]) {
                    counts.push_back(display::framesDrawn());
                    // The last mark ends the wait.
                    if (counts.size() == due_.size()) {
                        *done = true;
                        fnd::RunLoop::main().wake();
                    }
                }
            }
            std::vector<std::uint64_t> counts;
            std::shared_ptr<bool> done = std::make_shared<bool>(false);

        private:
            std::vector<std::chrono::steady_clock::time_point> due_;
        };
        Marks reader(marks);
        fnd::PendingWork listening;   // the loop listens in real time; virtual time stands still
        fnd::addRunLoopIo(&reader);
        const double last = marks.empty() ? 0 : marks.back();
        waitFor([done = reader.done] { return *done; }, last + kEventSeconds);
        fnd::removeRunLoopIo(&reader);
        EXPECT_EQ(reader.counts.size(), marks.size()) << "the marks were not all reached";
        reader.counts.resize(marks.size(), display::framesDrawn());
        return reader.counts;
    }

    // The frames drawn over `seconds` of real time in which the app ran no work of its own
    // (a reply, a timer, an event): such a stretch is looked for again whenever something
    // came in (a loaded machine brings the launch's replies late), until one is found.
    // None when a minute (a guard against a hang) had no such stretch.
    std::optional<std::uint64_t> framesWhileQuiet(double seconds) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < guard) {
            const auto work = fnd::runLoopWorkDone();
            const auto counts = framesDrawnAt({0.1, 0.1 + seconds});
            if (fnd::runLoopWorkDone() == work) return counts[1] - counts[0];
        }
        return std::nullopt;
    }

    kvntest::VirtualClock clock_;
    std::shared_ptr<AppDelegate> delegate_;
    std::unique_ptr<kvntest::XDriver> x_;
    std::shared_ptr<TouchCounter> touches_;

private:
    std::unique_ptr<sandbox::SandboxServer> sandbox_;
    std::map<std::string, fnd::Json> savedSettings_;
};

TEST_F(DisplayTest, DraggingThroughTheIntroReachesTheShellAndTheTabBarTakesClicks) {
    ASSERT_NO_FATAL_FAILURE(dragThroughIntro());
    const auto shell = delegate_->tsvBarController();
    const auto button = shell->tabBarView()->buttonAtIndex(4);
    ASSERT_TRUE(button);
    ASSERT_TRUE(shell->myVC());
    ASSERT_TRUE(click(centreOf(*button)));
    ASSERT_TRUE(waitFor([&] { return shell->currentVC() == shell->myVC(); }));
    EXPECT_TRUE(shell->myVC()->view()->window());

    // The window on the server shows what the app drew: the frame follows the click.
    const auto frames = display::framesShown();
    const auto home = shell->childViewControllers().front();
    ASSERT_TRUE(click(centreOf(*shell->tabBarView()->buttonAtIndex(0))));
    ASSERT_TRUE(waitForServer([&] { return shell->currentVC() == home && display::framesShown() > frames; }));
    EXPECT_TRUE(x_->pixel({187, 660}).has_value());
}

TEST_F(DisplayTest, ADragFromTheLeftEdgeGoesBack) {
    ASSERT_NO_FATAL_FAILURE(dragThroughIntro());
    const auto nav = delegate_->tsvBarController()->navigationController();
    auto pushed = ui::ViewController::create();
    nav->pushViewController(pushed, false);
    clock_.advance(1);
    ASSERT_EQ(nav->topViewController(), pushed);

    // A drag that starts inside the screen moves nothing back.
    ASSERT_TRUE(drag({120, 300}, {340, 300}));
    clock_.advance(1);
    EXPECT_EQ(nav->topViewController(), pushed);

    ASSERT_TRUE(drag({3, 300}, {260, 300}));
    ASSERT_TRUE(waitFor([&] { return nav->topViewController() != pushed; }));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(DisplayTest, TheWheelScrollsTheTableUnderThePointer) {
    const auto screen = openAllContacts();
    ASSERT_TRUE(screen);
    const auto table = screen->allContactsTable();
    ASSERT_TRUE(table);
    const ui::Point over = centreOf(*table);
    x_->wheel(over, 3);
    ASSERT_TRUE(waitForServer([&] { return table->contentOffset().y >= 3 * 48 - 1; })) << table->contentOffset().y;
    const double down = table->contentOffset().y;
    // The wheel rests: the drag it made ends.
    ASSERT_TRUE(waitFor([&] { return !table->isDragging(); }));
    x_->wheel(over, -1);
    ASSERT_TRUE(waitForServer([&] { return table->contentOffset().y < down; }));
    // Up past the top stops at the top.
    x_->wheel(over, -20);
    ASSERT_TRUE(waitForServer([&] { return table->contentOffset().y == table->minContentOffset().y; }));
}

TEST_F(DisplayTest, AFlungTableGlidesOnAfterThePointerLiftsUntilAClickStopsIt) {
    const auto screen = openAllContacts();
    ASSERT_TRUE(screen);
    const auto table = screen->allContactsTable();
    ASSERT_TRUE(table);
    // A pointer drag up the table, 30 points a frame: each event reaches the app before
    // the app's clock moves on to the next frame. The first move starts the drag (it is
    // past the slop) where it is; each further one moves the content 30 points more.
    const double start = table->contentOffset().y;
    const int down = touches_->down, ended = touches_->ended;
    x_->moveTo({200, 560});
    x_->press();
    x_->sync();
    ASSERT_TRUE(waitForServer([&] { return touches_->down > down; }));
    for (int step = 1; step <= 8; ++step) {
        clock_.advance(1.0 / 60);
        x_->moveTo({200, 560 - 30.0 * step});
        x_->sync();
        ASSERT_TRUE(waitForServer([&] {
            return table->isDragging() && table->contentOffset().y >= start + 30.0 * (step - 1) - 0.5;
        })) << "step " << step << " at " << table->contentOffset().y;
    }
    ASSERT_GE(table->contentOffset().y, 200);
    x_->release();
    x_->sync();
    ASSERT_TRUE(waitForServer([&] { return touches_->ended > ended; }));
    EXPECT_FALSE(table->isDragging());
    const double lifted = table->contentOffset().y;
    EXPECT_TRUE(table->isDecelerating());
    clock_.advance(0.3);
    const double gliding = table->contentOffset().y;
    EXPECT_GT(gliding, lifted + 100);

    // A press on the gliding table stops it and holds it; the click opens no row.
    const int downAgain = touches_->down, endedAgain = touches_->ended;
    x_->moveTo({200, 400});
    x_->press();
    x_->sync();
    ASSERT_TRUE(waitForServer([&] { return touches_->down > downAgain; }));
    EXPECT_TRUE(table->isDragging());
    EXPECT_FALSE(table->isDecelerating());
    x_->release();
    x_->sync();
    ASSERT_TRUE(waitForServer([&] { return touches_->ended > endedAgain; }));
    EXPECT_FALSE(table->isDragging());
    EXPECT_FALSE(table->isDecelerating());
    const double stopped = table->contentOffset().y;
    clock_.advance(2);
    EXPECT_EQ(table->contentOffset().y, stopped);
    EXPECT_EQ(delegate_->tsvBarController()->navigationController()->topViewController(), screen);
}

TEST_F(DisplayTest, KeysTypedIntoTheContactSearchListTheMatchingRows) {
    const auto screen = openAllContacts();
    ASSERT_TRUE(screen);
    const auto bar = screen->searchBar();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(click(centreOf(*bar)));
    ASSERT_TRUE(waitFor([&] { return bar->searchTxtField()->isFirstResponder(); }));
    EXPECT_TRUE(ui::Keyboard::isVisible()) << "the keyboard's notices fire as on the phone";

    x_->type("zs");
    ASSERT_TRUE(waitForServer([&] { return bar->searchTxtField()->text() == "zs"; })) << bar->searchTxtField()->text();
    // The search looks for the text in each name, its pinyin and its number.
    ASSERT_TRUE(waitFor([&] { return !screen->searchDataSource().empty(); }));
    std::multiset<std::string> found;
    for (const auto& person : screen->searchDataSource()) found.insert(person->fullname.value_or(""));
    EXPECT_EQ(found, (std::multiset<std::string>{"Erzsébet", "Rózsa"}));
    EXPECT_TRUE(screen->isSearching());

    // Backspace, select-all and cut through the keyboard.
    x_->key("BackSpace");
    ASSERT_TRUE(waitForServer([&] { return bar->searchTxtField()->text() == "z"; }));
    x_->key("a", true);
    x_->key("x", true);
    ASSERT_TRUE(waitForServer([&] { return bar->searchTxtField()->text().empty(); }));
    EXPECT_EQ(ui::Pasteboard::general().string().value_or(""), "z");
}

TEST_F(DisplayTest, AnInputMethodsPreeditIsMarkedTextAndItsCommitInsertsTheCharacters) {
    const auto screen = openAllContacts();
    ASSERT_TRUE(screen);
    const auto bar = screen->searchBar();
    ASSERT_TRUE(click(centreOf(*bar)));
    const auto field = bar->searchTxtField();
    ASSERT_TRUE(waitFor([&] { return field->isFirstResponder(); }));
    void* im = kvntest::newScriptedInputMethod();
    display::useInputMethod(im);
    kvntest::releaseInputMethod(im);

    x_->type("zhang");
    ASSERT_TRUE(waitForServer([&] { return field->markedTextRange().length == 5; }));
    EXPECT_EQ(field->text(), "zhang");
    x_->key("space");
    ASSERT_TRUE(waitForServer([&] { return field->text() == "张"; })) << field->text();
    EXPECT_EQ(field->markedTextRange().length, 0u);
    x_->type("san");
    x_->key("space");
    ASSERT_TRUE(waitForServer([&] { return field->text() == "张三"; })) << field->text();
    ASSERT_TRUE(waitFor([&] { return screen->searchDataSource().size() == 1; }));
}

// Lines another program writes into a pipe, read as they come while the main loop runs.
class ProgramLines : public fnd::RunLoopIo {
public:
    ProgramLines() {
        if (::pipe2(fds_, O_CLOEXEC) == 0) fnd::addRunLoopIo(this);
    }
    ~ProgramLines() override {
        if (fds_[0] < 0) return;
        fnd::removeRunLoopIo(this);
        ::close(fds_[0]);
        if (fds_[1] >= 0) ::close(fds_[1]);
    }
    ProgramLines(const ProgramLines&) = delete;
    ProgramLines& operator=(const ProgramLines&) = delete;

    // The end the program writes to; closed here once it has it.
    int writeEnd() const { return fds_[1]; }
    void programHasIt() {
        if (fds_[1] >= 0) ::close(fds_[1]);
        fds_[1] = -1;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> all;
        std::istringstream in(text_);
        for (std::string line; std::getline(in, line);) all.push_back(line);
        return all;
    }
    bool has(const std::string& prefix) const {
        for (const auto& line : lines())
            if (line.rfind(prefix, 0) == 0) return true;
        return false;
    }

    double prepare(std::vector<pollfd>& fds) override {
        fds.push_back({fds_[0], POLLIN, 0});
        return -1;
    }
    void dispatch(std::span<const pollfd> fds) override {
        for (const auto& fd : fds)
            if (fd.fd == fds_[0] && (fd.revents & POLLIN)) {
                char buffer[4096];
                const ssize_t got = ::read(fds_[0], buffer, sizeof buffer);
                if (got <= 0) continue;
                text_.append(buffer, static_cast<std::size_t>(got));
                // A wait on the program's lines ends on them, not on the window's next frame.
                fnd::RunLoop::main().wake();
            }
    }

private:
    int fds_[2] = {-1, -1};
    std::string text_;
};

// Another program's copy of 100 MB costs the app nothing; a paste asks for it and takes
// the paste limit's worth, after which the owner sends no more.
TEST_F(DisplayTest, AHugeDesktopCopyIsReadOnlyByAPasteAndOnlyAsFarAsThePasteTakes) {
    const auto screen = openAllContacts();
    ASSERT_TRUE(screen);
    const auto field = screen->searchBar()->searchTxtField();
    ASSERT_TRUE(click(centreOf(*screen->searchBar())));
    ASSERT_TRUE(waitFor([&] { return field->isFirstResponder(); }));

    constexpr long long kCopied = 100LL * 1024 * 1024;
    ProgramLines owner;
    ASSERT_GE(owner.writeEnd(), 0);
    kvntest::ChildProcess program({KVN_CLIPBOARD_OWNER_PROBE, std::to_string(kCopied)}, {}, {}, owner.writeEnd());
    ASSERT_TRUE(program.started()) << program.error();
    owner.programHasIt();
    // The owner's own pace is real time: the loop listens for it meanwhile.
    fnd::PendingWork ownerAtWork;
    ASSERT_TRUE(waitFor([&] { return owner.has("owner"); })) << program.output();

    // The copy comes to the app before the keys do (the server keeps their order).
    x_->key("v", true);
    ASSERT_TRUE(waitFor([&] { return owner.has("ended"); })) << ::testing::PrintToString(owner.lines());
    ASSERT_TRUE(waitFor([&] { return fnd::utf16Length(field->text()) == display::kMostPastedUnits; }))
        << fnd::utf16Length(field->text());
    EXPECT_EQ(field->text(), std::string(display::kMostPastedUnits, 'a'));
    const auto lines = owner.lines();
    ASSERT_EQ(lines.size(), 3u) << "one request, the paste's: " << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[1], "request 1");
    long long sent = -1;
    ASSERT_EQ(std::sscanf(lines[2].c_str(), "ended 1 %lld", &sent), 1) << lines[2];
    EXPECT_LE(sent, 128 * 1024) << "the owner sent on after the paste had what it takes";

    // Once the app has copied, a paste takes the app's own copy.
    x_->key("a", true);
    x_->key("x", true);
    ASSERT_TRUE(waitFor([&] { return field->text().empty(); }));
    x_->key("v", true);
    ASSERT_TRUE(waitFor([&] { return !field->text().empty(); }));
    EXPECT_EQ(field->text(), std::string(display::kMostPastedUnits, 'a'));
    EXPECT_EQ(owner.lines().size(), 3u) << ::testing::PrintToString(owner.lines());
}

// A paste takes another program's text whole or not at all. An owner that answers with a
// picture, or not within its time, pastes nothing, and the app's own older copy (it may be
// a password) stays on the pasteboard and out of the field; a slow owner gets its time
// again at each piece it sends.
TEST_F(DisplayTest, APasteTakesAnotherProgramsWholeTextOrNothing) {
    const auto screen = openAllContacts();
    ASSERT_TRUE(screen);
    const auto field = screen->searchBar()->searchTxtField();
    ASSERT_TRUE(click(centreOf(*screen->searchBar())));
    ASSERT_TRUE(waitFor([&] { return field->isFirstResponder(); }));
    const std::string appCopy = "an older copy of the app's own";
    ui::Pasteboard::general().setString(appCopy);
    ASSERT_TRUE(waitForServer([] { return display::clipboardOwner() == display::ClipboardOwner::App; }));
    // The owners' own pace is real time: the loop listens for them meanwhile.
    fnd::PendingWork ownersAtWork;

    for (const std::string answer : {"silent", "picture"}) {
        SCOPED_TRACE(answer);
        ProgramLines owner;
        ASSERT_GE(owner.writeEnd(), 0);
        kvntest::ChildProcess program({KVN_CLIPBOARD_OWNER_PROBE, answer}, {}, {}, owner.writeEnd());
        ASSERT_TRUE(program.started()) << program.error();
        owner.programHasIt();
        ASSERT_TRUE(waitFor([&] { return owner.has("owner"); })) << program.output();
        x_->key("v", true);
        ASSERT_TRUE(waitFor([&] { return owner.has("request 1"); })) << ::testing::PrintToString(owner.lines());
        if (answer == "silent") {
            EXPECT_TRUE(field->text().empty()) << "nothing pasted while the owner may still answer";
            clock_.advance(display::kClipboardPatience);
        }
        ASSERT_TRUE(waitFor([&] { return owner.has("ended 1"); })) << ::testing::PrintToString(owner.lines());
        EXPECT_EQ(field->text(), "");
        EXPECT_EQ(ui::Pasteboard::general().string(), appCopy);
    }

    // 3 KiB in pieces of 1 KiB, each sent a little before the owner's time is up: 16 s
    // in all, three times the patience.
    constexpr long kCopied = 3 * 1024;
    ProgramLines owner;
    ASSERT_GE(owner.writeEnd(), 0);
    kvntest::ChildProcess program({KVN_CLIPBOARD_OWNER_PROBE, std::to_string(kCopied), "paced"}, {}, {},
                                  owner.writeEnd());
    ASSERT_TRUE(program.started()) << program.error();
    owner.programHasIt();
    ASSERT_TRUE(waitFor([&] { return owner.has("owner"); })) << program.output();
    x_->key("v", true);
    for (int piece = 1; piece <= 4; ++piece) {   // the last one is the empty end
        ASSERT_TRUE(waitFor([&] { return owner.has("wants " + std::to_string(piece)); }))
            << ::testing::PrintToString(owner.lines());
        clock_.advance(display::kClipboardPatience - 1);
        EXPECT_TRUE(field->text().empty()) << "piece " << piece;
        ASSERT_TRUE(program.signal(SIGUSR1));
    }
    ASSERT_TRUE(waitFor([&] { return owner.has("ended 1 " + std::to_string(kCopied)); }))
        << ::testing::PrintToString(owner.lines());
    ASSERT_TRUE(waitFor([&] { return !field->text().empty(); }));
    EXPECT_EQ(field->text(), std::string(kCopied, 'a'));
}

// A paste still waiting for its owner ends with the window: it holds the loop's clock no
// longer, and nothing is pasted when an answer comes after all.
TEST_F(DisplayTest, APasteWaitingForItsOwnerEndsWithTheWindow) {
    ProgramLines silent;
    ASSERT_GE(silent.writeEnd(), 0);
    kvntest::ChildProcess silentProgram({KVN_CLIPBOARD_OWNER_PROBE, "silent"}, {}, {}, silent.writeEnd());
    ASSERT_TRUE(silentProgram.started()) << silentProgram.error();
    silent.programHasIt();
    {
        fnd::PendingWork ownerAtWork;
        ASSERT_TRUE(waitFor([&] { return silent.has("owner"); })) << silentProgram.output();
    }
    bool answered = false;
    ASSERT_TRUE(display::readClipboardText(0, 64, [&](const std::string&) { answered = true; }));
    ASSERT_TRUE(waitFor([&] { return silent.has("request 1"); })) << ::testing::PrintToString(silent.lines());

    display::close();
    bool ticked = false;
    const auto timer = fnd::Timer::scheduled(1, false, [&](fnd::Timer&) { ticked = true; });
    EXPECT_TRUE(waitFor([&] { return ticked; })) << "the loop's clock is still held by the read";
    EXPECT_FALSE(answered);
}

TEST_F(DisplayTest, OnTheLoginPageClicksAndTypingSignTheDemoSubscriberIn) {
    ASSERT_FALSE(UserLoginDataManager::isLogin());
    const auto page = openLoginPage();
    ASSERT_TRUE(page);
    auto& webView = *page->indexWebView();
    const auto number = elementCentre(webView, "number");
    ASSERT_TRUE(number);
    ASSERT_TRUE(click(*number));
    ASSERT_TRUE(waitFor([&] { return webView.isFirstResponder(); }));
    const auto empty = [&] {
        x_->key("a", true);
        x_->key("BackSpace");
        return waitForWebPage(webView, "document.getElementById('number').value === ''");
    };
    ASSERT_TRUE(empty());

    // The field is emptied and the number typed key by key.
    ASSERT_TRUE(empty());
    x_->type("17012345678");
    ASSERT_TRUE(waitForWebPage(webView, "document.getElementById('number').value === '17012345678'"));

    const auto login = elementCentre(webView, "login");
    ASSERT_TRUE(login);
    ASSERT_TRUE(click(*login));
    // The page's script enciphers and posts the sign-in in the engine's process: work
    // under way, so virtual time cannot run out while a loaded machine runs it.
    const fnd::PendingWork pageAtWork;
    EXPECT_TRUE(waitFor([] { return UserLoginDataManager::isLogin(); }, 30)) << "the sign-in";
}

// Keys typed faster than the page takes them in: five hundred presses and releases
// queued at the X server while the app is busy elsewhere, then read in one burst.
// Every key reaches the page, in order. The page says through the bridge when it has
// them all (a script asking each turn would slow the keys it counts). The engine takes
// a key at a time, a loop turn each, and in a build with sanitizers every turn draws a
// frame: two thousand keys took it 75-120 s there, so the burst is kept short. On a loaded
// machine even these take longer than the hang guard: the page says too when each fiftieth
// key has come, and the wait goes on while they come.
TEST_F(DisplayTest, KeysTypedFastIntoAPageAllReachItInOrder) {
    const auto page = openLoginPage();
    ASSERT_TRUE(page);
    auto& webView = *page->indexWebView();
    std::string typed;
    for (int i = 0; i < 500; ++i) typed += "0123456789abcdefghijklmnopqrstuvwxyz"[(i * 7 + i / 36) % 36];
    bool all = false;
    int fifties = 0;
    webView.setMessageHandler([&](const std::string& message, const std::string&) {
        if (message.find("allTyped") != std::string::npos) all = true;
        if (message.find("fiftyTyped") != std::string::npos) ++fifties;
    });
    ASSERT_EQ(scriptValue(webView, "var t=document.createElement('textarea');t.id='typed';"
                                   "t.style.cssText='position:fixed;left:0;top:0;width:100%;height:40%;z-index:9';"
                                   "t.addEventListener('input',function(){"
                                   "if(t.value.length%50==0)KvnBridge.callHandler('fiftyTyped',null,function(){});"
                                   "if(t.value.length==" +
                                       std::to_string(typed.size()) +
                                       ")KvnBridge.callHandler('allTyped',null,function(){});});"
                                   "document.body.appendChild(t);'ok'"),
              "ok");
    const auto area = elementCentre(webView, "typed");
    ASSERT_TRUE(area);
    ASSERT_TRUE(click(*area));
    ASSERT_TRUE(waitFor([&] { return webView.isFirstResponder(); }));
    ASSERT_TRUE(waitForWebPage(webView, "document.activeElement === document.getElementById('typed')"));

    x_->type(typed);
    {
        // The keys are under way in the engine's process: listened for in real time.
        const fnd::PendingWork keysUnderWay;
        for (int seen = -1; !all && fifties != seen;) {
            seen = fifties;
            waitFor([&] { return all || fifties != seen; });
        }
        EXPECT_TRUE(all)
            << scriptValue(webView, "String(document.getElementById('typed').value.length)").value_or("?") << " of "
            << typed.size() << " keys reached the page";
    }
    EXPECT_EQ(scriptValue(webView, "document.getElementById('typed').value"), typed);
}

TEST_F(DisplayTest, AnAlertOverAWebPageTakesTheClickThePageDoesNot) {
    const auto page = openLoginPage();
    ASSERT_TRUE(page);
    auto& webView = *page->indexWebView();
    bool counting = false;
    webView.evaluateJavaScript("window.clicks=0;document.addEventListener('click',function(){window.clicks++;},true);"
                               "'ok'",
                               [&](const std::optional<std::string>&) { counting = true; });
    ASSERT_TRUE(waitFor([&] { return counting; }));

    auto alert = ui::AlertView::create("提示", "alert over the page", {}, std::string("确定"));
    alert->show();
    clock_.advance(1);
    const auto button = alert->buttonAtIndex(alert->cancelButtonIndex());
    ASSERT_TRUE(button);
    const ui::Point onButton = centreOf(*button);
    ASSERT_TRUE(webView.bounds().contains(webView.convertPointFrom(onButton, nullptr))) << "the alert is over the page";
    ASSERT_TRUE(click(onButton));
    ASSERT_TRUE(waitFor([] { return ui::AlertView::visibleAlerts().empty(); }));
    EXPECT_TRUE(waitForWebPage(webView, "window.clicks === 0"));

    // Without the alert (gone from the window once its animation ends) the same click reaches the page.
    clock_.advance(1);
    ASSERT_TRUE(click(onButton));
    EXPECT_TRUE(waitForWebPage(webView, "window.clicks === 1"));
}

// An idle window draws nothing; while something animates it draws at the display's rate,
// and stops after; a click that changes the screen is drawn once, at once.
TEST_F(DisplayTest, TheWindowDrawsOnlyWhatChangesAndWhileSomethingAnimates) {
    ASSERT_NO_FATAL_FAILURE(dragThroughIntro());
    const auto shell = delegate_->tsvBarController();
    const auto home = shell->childViewControllers().front();
    // Both tabs shown once, so neither has a first appearance's work left.
    for (const int tab : {4, 0}) {
        ASSERT_TRUE(click(centreOf(*shell->tabBarView()->buttonAtIndex(tab)))) << tab;
        ASSERT_TRUE(waitFor([&] { return shell->currentVC() == shell->childViewControllers().at(tab); })) << tab;
        clock_.advance(1);
    }
    ASSERT_EQ(shell->currentVC(), home);
    // The pointer rests over the My tab (its moves are events too).
    const ui::Point myTab = centreOf(*shell->tabBarView()->buttonAtIndex(4));
    x_->moveTo(myTab);
    x_->sync();

    // Two seconds of the idle home tab, once the last change is drawn.
    EXPECT_EQ(framesWhileQuiet(2), std::optional<std::uint64_t>(0)) << "frames drawn by an idle window";

    // Something animates: the window draws on with nothing else to do, at the display's
    // rate and no faster (the virtual server's is 60 a second; the bound leaves room).
    // The frames are waited for (a machine that stalls the app for a while gives fewer
    // in a given time, never more), and counted against the real time they took.
    bool animating = true;
    display::setAnimating([&animating] { return animating; });
    const auto startedAt = std::chrono::steady_clock::now();
    const auto before = display::framesDrawn();
    {
        const fnd::PendingWork framesComing;
        EXPECT_TRUE(waitFor([&] { return display::framesDrawn() >= before + 10; })) << "frames while something animates";
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
    const auto drawn = display::framesDrawn() - before;
    EXPECT_LE(static_cast<double>(drawn), took * 60 * 1.25 + 2) << drawn << " frames in " << took << " s";
    animating = false;
    EXPECT_EQ(framesWhileQuiet(0.5), std::optional<std::uint64_t>(0)) << "frames once nothing animates";
    display::setAnimating({});

    // A click on the My tab: drawn in the turn the click came in (what the tab's requests
    // bring later is drawn in frames of its own). The press and the release come in one
    // turn or, on a busy machine, two: a frame for each at most.
    const auto beforeClick = display::framesDrawn();
    const auto shownBefore = display::framesShown();
    ASSERT_TRUE(click(myTab));
    ASSERT_TRUE(waitForServer([&] { return shell->currentVC() == shell->myVC() && display::framesDrawn() > beforeClick; }));
    EXPECT_LE(display::framesDrawn(), beforeClick + 2) << "frames drawn for one click";
    EXPECT_GE(display::framesShown(), shownBefore + 1);
    EXPECT_LE(display::framesShown(), shownBefore + 2);

    // Behind the My tab the home tab's banner is in no window: it waits, arming no timer, and
    // nothing is drawn for it. A reply that comes meanwhile is work of its own, and the
    // wait is watched again (for a minute at most: a guard).
    std::shared_ptr<ui::CycleBanner> banner;
    std::function<void(const std::shared_ptr<ui::View>&)> find = [&](const std::shared_ptr<ui::View>& view) {
        if (auto found = std::dynamic_pointer_cast<ui::CycleBanner>(view); found && found->numberOfPages() > 1)
            banner = found;
        for (const auto& sub : view->subviews())
            if (!banner) find(sub);
    };
    find(home->view());
    ASSERT_TRUE(banner) << "the home tab has a banner of several pages";
    ASSERT_FALSE(banner->window());
    bool watched = false;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!watched && std::chrono::steady_clock::now() < guard) {
        ASSERT_TRUE(framesWhileQuiet(0.2)) << "the window never caught up";
        const int page = banner->currentIndex();
        const auto work = fnd::runLoopWorkDone();
        const auto drawn = display::framesDrawn();
        clock_.advance(banner->autoScrollTimeInterval() + 1);   // a turn and its slide
        if (fnd::runLoopWorkDone() != work) continue;
        EXPECT_FALSE(banner->isAutoScrolling());
        EXPECT_EQ(banner->currentIndex(), page) << "the banner turned out of sight";
        EXPECT_EQ(display::framesDrawn(), drawn) << "frames drawn for a banner in no window";
        watched = true;
    }
    EXPECT_TRUE(watched) << "every interval of the banner in no window had work in it";
}

// The window can be resized: the screen scales to fit it and keeps its aspect (the rest
// of the window black), and clicks land where the scaled screen shows its controls.
TEST_F(DisplayTest, AResizedWindowShowsTheScreenScaledToFitAtItsAspect) {
    ASSERT_NO_FATAL_FAILURE(dragThroughIntro());
    const auto hints = x_->sizeHints();
    ASSERT_TRUE(hints);
    EXPECT_TRUE(hints->maxWidth == 0 || hints->maxWidth > hints->minWidth) << hints->maxWidth;
    EXPECT_TRUE(hints->maxHeight == 0 || hints->maxHeight > hints->minHeight) << hints->maxHeight;
    EXPECT_LT(hints->minWidth, 375);
    EXPECT_NEAR(hints->minAspect, 375.0 / 667, 0.005);
    EXPECT_NEAR(hints->maxAspect, 375.0 / 667, 0.005);

    const auto shell = delegate_->tsvBarController();
    const auto home = shell->childViewControllers().front();
    const ui::Point myTab = centreOf(*shell->tabBarView()->buttonAtIndex(4));
    const ui::Point homeTab = centreOf(*shell->tabBarView()->buttonAtIndex(0));
    // The window's own pixels (no scale), read and clicked.
    kvntest::XDriver pixels(display::nativeWindow(), 1);
    const struct {
        int width, height;
        std::shared_ptr<ui::ViewController> tab;
        ui::Point at;
    } cases[] = {
        {450, 1000, shell->myVC(), myTab},   // taller than the screen's aspect: black above and below
        {700, 800, home, homeTab},           // wider: black beside it
        {300, 540, shell->myVC(), myTab},    // smaller than at the start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const double scale = std::min(c.width / 375.0, c.height / 667.0);
        const auto frames = display::framesShown();
        x_->resize(c.width, c.height);
        ASSERT_TRUE(waitForServer([&] { return display::scale() == scale && display::framesShown() > frames; }))
            << display::scale() << " for " << scale;
        const double left = std::floor((c.width - std::ceil(375 * scale)) / 2);
        const double top = std::max(0.0, std::floor((c.height - std::ceil(667 * scale)) / 2));
        // (The server may show the frame a moment after the app has sent it.)
        const auto black = [&](ui::Point at) { return waitForServer([&] { return pixels.pixel(at) == 0x000000u; }); };
        if (left >= 2) {
            EXPECT_TRUE(black({1, c.height / 2.0})) << "left";
            EXPECT_TRUE(black({c.width - 1.0, c.height / 2.0})) << "right";
        }
        if (top >= 2) {
            EXPECT_TRUE(black({c.width / 2.0, 1})) << "top";
            EXPECT_TRUE(black({c.width / 2.0, c.height - 1.0})) << "bottom";
        }
        const ui::Point tab{left + c.at.x * scale, top + c.at.y * scale};
        EXPECT_NE(pixels.pixel(tab), 0x000000u) << "the tab bar is drawn where it is clicked";
        ASSERT_TRUE(click(tab, &pixels));
        ASSERT_TRUE(waitFor([&] { return shell->currentVC() == c.tab; }));
    }
}

}  // namespace
