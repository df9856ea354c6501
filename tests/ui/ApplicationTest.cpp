/*
 * Checks the shared application: the order of lifecycle callbacks and posted notifications as
 * simulated launch, resign, background, foreground and terminate calls move its state, and how
 * link and notification events reach a delegate. It also checks which URL schemes count as
 * openable, the icon badge, which window is key, and how the screen size is parsed and chosen. A
 * recording delegate appends one line per callback. take() hands over the log and empties it, so
 * each check sees only the calls since the previous one.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include "LifecycleLog.h"

namespace {

using namespace ui;
using uitest::Log;

struct RecordingDelegate : ApplicationDelegate {
    Log log;
    bool acceptLinks = true;
    // Asserts the app is still inactive while launching, then logs the options as JSON text.
    bool didFinishLaunching(Application& app, const fnd::Json& options) override {
        EXPECT_EQ(app.state(), ApplicationState::Inactive);
        log.push_back("launch " + options.dump());
        return true;
    }
    void willResignActive(Application&) override { log.push_back("willResign"); }
    void didEnterBackground(Application& app) override {
        EXPECT_EQ(app.state(), ApplicationState::Background);
        log.push_back("background");
    }
    void willEnterForeground(Application& app) override {
        EXPECT_EQ(app.state(), ApplicationState::Background);
        log.push_back("willForeground");
    }
    void didBecomeActive(Application& app) override {
        EXPECT_EQ(app.state(), ApplicationState::Active);
        log.push_back("active");
    }
    void willTerminate(Application&) override { log.push_back("terminate"); }
    // Returns acceptLinks, so a test can make the delegate refuse a link.
    bool openURL(Application&, const std::string& url, const std::string& source, const fnd::Json&) override {
        log.push_back("open " + url + " from " + source);
        return acceptLinks;
    }
    void didReceiveRemoteNotification(Application&, const fnd::Json& info) override {
        log.push_back("remote " + info.dump());
    }
    void didRegisterForRemoteNotifications(Application&, const fnd::Bytes& token) override {
        log.push_back("token " + std::to_string(token.size()));
    }
    void didReceiveLocalNotification(Application&, const fnd::Json& info) override {
        log.push_back("local " + info.dump());
    }
    // std::exchange returns the log and leaves an empty one in its place.
    Log take() { return std::exchange(log, {}); }
};

class ApplicationTest : public uitest::UiTest {
protected:
    Application& app = Application::shared();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    // Installs the recorder before each test body runs.
    void SetUp() override { app.setDelegate(delegate); }
};

TEST_F(ApplicationTest, LifeCycleRunsInThePhonesOrder) {
    Log posted;
    // Each observer appends the notification's name to posted. The returned tokens are held in t1
    // and t2 for the test's length.
    auto observe = [&](const char* name) {
        return fnd::NotificationCenter::defaultCenter().addObserver(
            name, [&posted](const fnd::Notification& n) { posted.push_back(n.name); });
    };
    auto t1 = observe(kApplicationWillEnterForegroundNotification);
    auto t2 = observe(kApplicationDidBecomeActiveNotification);

    // Launch returns true and runs launch then active; the options arrive as {"k":1}.
    EXPECT_TRUE(app.simulateLaunch({{"k", 1}}));
    EXPECT_EQ(delegate->take(), (Log{"launch {\"k\":1}", "active"}));
    // A second launch and a become-active while already active add nothing to the log.
    app.simulateLaunch();  // once only
    app.simulateBecomeActive();  // already active
    EXPECT_TRUE(delegate->take().empty());

    app.simulateEnterBackground();
    EXPECT_EQ(delegate->take(), (Log{"willResign", "background"}));
    // Entering the background twice logs only once.
    app.simulateEnterBackground();
    EXPECT_TRUE(delegate->take().empty());
    app.simulateEnterForeground();
    EXPECT_EQ(delegate->take(), (Log{"willForeground", "active"}));
    EXPECT_EQ(app.state(), ApplicationState::Active);

    // A call or the app switcher: inactive, then back without going to the background.
    app.simulateResignActive();
    EXPECT_EQ(app.state(), ApplicationState::Inactive);
    // From inactive, enter-foreground does nothing, since the app is not in the background.
    app.simulateEnterForeground();  // not in the background: nothing
    app.simulateBecomeActive();
    // Resign and return log only willResign then active, with no background or willForeground in
    // between.
    EXPECT_EQ(delegate->take(), (Log{"willResign", "active"}));
    app.simulateTerminate();
    EXPECT_EQ(delegate->take(), (Log{"terminate"}));
    // Only the two observed names are recorded, in posting order: active at launch, willForeground
    // and active on return from the background, and active after the resign.
    EXPECT_EQ(posted, (Log{kApplicationDidBecomeActiveNotification, kApplicationWillEnterForegroundNotification,
                           kApplicationDidBecomeActiveNotification, kApplicationDidBecomeActiveNotification}));
}

TEST_F(ApplicationTest, EventsReachTheDelegate) {
    // The delegate gets both URL and source, and its answer is returned.
    EXPECT_TRUE(app.simulateOpenURL("wx123://pay?ret=0", "com.other.app"));
    delegate->acceptLinks = false;
    EXPECT_FALSE(app.simulateOpenURL("x://", ""));
    app.simulateRemoteNotification({{"type", "3"}});
    // 32 bytes make the log entry "token 32".
    app.simulateRegisteredForRemoteNotifications(fnd::Bytes(32, 1));
    app.simulateLocalNotification({{"id", 9}});
    EXPECT_EQ(delegate->take(), (Log{"open wx123://pay?ret=0 from com.other.app", "open x:// from ",
                                     "remote {\"type\":\"3\"}", "token 32", "local {\"id\":9}"}));
    // With no delegate a link is refused, yet launch still makes the app active.
    app.setDelegate(nullptr);
    EXPECT_FALSE(app.simulateOpenURL("x://", ""));
    app.simulateLaunch();
    EXPECT_EQ(app.state(), ApplicationState::Active);
}

TEST_F(ApplicationTest, LinksAreRecordedAndOpenableBySchemes) {
    // https is openable without registering; an unregistered scheme, text with no scheme and an
    // empty string are not.
    EXPECT_TRUE(app.canOpenURL("https://example.com"));
    EXPECT_FALSE(app.canOpenURL("weixin://"));
    EXPECT_FALSE(app.canOpenURL("no scheme"));
    EXPECT_FALSE(app.canOpenURL(""));
    // The scheme is registered in mixed case, and the lowercase URL then counts as openable.
    app.setSchemeOpenable("WeiXin", true);
    EXPECT_TRUE(app.canOpenURL("weixin://app/pay"));
    EXPECT_TRUE(app.openURL("weixin://app/pay"));
    EXPECT_FALSE(app.openURL("tel:10010"));
    // Every openURL call is recorded in order, the refused one too.
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"weixin://app/pay", "tel:10010"}));
    app.setSchemeOpenable("weixin", false);
    EXPECT_FALSE(app.canOpenURL("weixin://"));

    app.setApplicationIconBadgeNumber(3);
    EXPECT_EQ(app.applicationIconBadgeNumber(), 3);
    app.setApplicationIconBadgeNumber(-1);
    // A negative badge is stored as 0.
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
}

TEST_F(ApplicationTest, KeyWindowIsTheLastMadeKey) {
    EXPECT_EQ(app.keyWindow(), nullptr);
    auto a = Window::create(), b = Window::create();
    a->makeKeyAndVisible();
    b->makeKeyAndVisible();
    // The later makeKeyAndVisible takes key status from a.
    EXPECT_EQ(app.keyWindow(), b);
    EXPECT_FALSE(a->isKeyWindow());
    b.reset();
    EXPECT_EQ(app.keyWindow(), nullptr);  // the application does not keep windows alive
}

TEST(Screen, SizeComesFromTheSettingOrCode) {
    // Of these cases only the four listed sizes parse. Another well-formed size, an upper-case X,
    // a missing side, a sign, empty text and an over-long number are all rejected.
    const struct { const char* text; std::optional<Size> size; } cases[] = {
        {"375x667", Size{375, 667}}, {"320x480", Size{320, 480}}, {"320x568", Size{320, 568}},
        {"414x736", Size{414, 736}}, {"400x800", std::nullopt}, {"375X667", std::nullopt},
        {"x667", std::nullopt}, {"375x", std::nullopt}, {"-375x667", std::nullopt}, {"", std::nullopt},
        {"99999999999x1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Screen::parseSize(c.text), c.size) << c.text;

    auto& settings = fnd::Settings::shared();
    // The setting is saved here and restored at the end, so later tests see it unchanged.
    const auto saved = settings.value("ScreenSize");
    // Clears any size set in code, so the setting decides.
    Screen::resetMainSize();
    settings.set("ScreenSize", "320x568");
    EXPECT_EQ(Screen::main().bounds(), Rect::make(0, 0, 320, 568));
    settings.set("ScreenSize", 42);  // the wrong kind: the default
    EXPECT_EQ(Screen::main().size(), Screen::kDefaultSize);
    // A size that parses but is not one of the accepted ones also falls back to the default.
    settings.set("ScreenSize", "1x1");
    EXPECT_EQ(Screen::main().size(), Screen::kDefaultSize);
    // A size set in code wins over the setting, and new windows take the main screen's size.
    Screen::setMainSize({414, 736});
    EXPECT_EQ(Window::create()->frame(), Rect::make(0, 0, 414, 736));
    EXPECT_EQ(Screen::main().scale(), 2);
    Screen::resetMainSize();
    // Restores the saved value, or null if there was none.
    settings.set("ScreenSize", saved ? *saved : fnd::Json(nullptr));
}

}  // namespace
