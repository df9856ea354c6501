// Start-up and life cycle of the application delegate: the launch steps in order
// (the kits' calls and the service hooks in one recorder), the first screen, the
// upgrade clean-up, the once-a-day rule on returning to the foreground, and each
// activation. Every test runs in its own app home on the virtual clock.

#include "shell/AppDelegate.h"

#include "core/AlertHook.h"
#include "core/EBF.h"
#include "core/FMDBManager.h"
#include "core/PreferencesMgr.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/AnalyticsClient.h"
#include "platform/kits/CallRecorder.h"
#include "platform/kits/FeedbackClient.h"
#include "platform/kits/InstantMessagingClient.h"
#include "platform/kits/LocalAnalyticsClient.h"
#include "platform/kits/LocalFeedbackClient.h"
#include "platform/kits/LocalInstantMessagingClient.h"
#include "platform/kits/LocalPushClient.h"
#include "platform/kits/LocalSharingClient.h"
#include "platform/kits/LocalWeChatClient.h"
#include "platform/kits/PushClient.h"
#include "platform/kits/SharingClient.h"
#include "platform/kits/WeChatClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "shell/PTLNavigationController.h"
#include "platform/ui/NavigationController.h"
#include "shell/PushManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "shell/RoutingServices.h"
#include "shell/ShellServices.h"
#include "shell/StandInScreens.h"
#include "shell/TSVRootViewController.h"
#include "shell/TabBar.h"
#include "shell/UserBehaviorStatisticsManager.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using namespace kvn;
namespace fs = std::filesystem;

// Settings the launch reads. SetUp writes them over whatever fnd::Settings held, and the launch
// test checks that they reach the kits verbatim; the analytics key also goes to sharing and
// feedback.
const std::map<std::string, std::string> kTestSettings = {
    {"AnalyticsAppKey", "0123456789abcdef01234567"},
    {"AnalyticsChannel", "Web"},
    {"PushChannel", "Product"},
    {"WeChatAppId", "wx0123456789abcdef"},
    {"WeChatAppDescription", "APP_XQTX"},
    {"IMAppKey", "test#korvena"},
};
// Stands for the version an earlier install left behind. It must differ from
// fnd::Bundle::shortVersion() for the upgrade cases to trigger the clean-up.
const std::string kOldVersion = "0.9.0";

// Each test gets its own app home from TempHomeTest. The six kit clients are replaced with local
// ones that write to one CallRecorder, and the shell's service hooks record into the same
// recorder. The result is a single ordered list of names such as "Push.setup" and
// "Shell.checkVersion" that shows how kit calls and hooks interleave.
class AppDelegateTest : public kvntest::TempHomeTest {
protected:
    void SetUp() override {
        ui::Application::shared().reset();
        // Kept in a field because tests drive the push client directly (deliverMessage,
        // openNotification) and read its badge.
        push = std::make_shared<kit::LocalPushClient>(recorder);
        kit::PushClient::setShared(push);
        kit::AnalyticsClient::setShared(std::make_shared<kit::LocalAnalyticsClient>(recorder));
        kit::SharingClient::setShared(std::make_shared<kit::LocalSharingClient>(recorder));
        kit::FeedbackClient::setShared(std::make_shared<kit::LocalFeedbackClient>(recorder));
        kit::InstantMessagingClient::setShared(std::make_shared<kit::LocalInstantMessagingClient>(recorder));
        kit::WeChatClient::setShared(std::make_shared<kit::LocalWeChatClient>(recorder));

        // Each setting's previous value is saved first, with JSON null when it was unset, so
        // TearDown can write it back.
        auto& settings = fnd::Settings::shared();
        for (const auto& [name, value] : kTestSettings) {
            savedSettings_[name] = settings.value(name).value_or(fnd::Json(nullptr));
            settings.set(name, value);
        }
        // The push key's setting name includes the bundle identifier, so it is built here rather
        // than listed in kTestSettings.
        pushKeyName_ = "PushAppKey." + fnd::Bundle::bundleIdentifier();
        savedSettings_[pushKeyName_] = settings.value(pushKeyName_).value_or(fnd::Json(nullptr));
        settings.set(pushKeyName_, "abcdefabcdefabcdefabcdef");

        // Every service hook records its call next to the kits' calls.
        auto& services = ShellServices::shared();
        // The hooks capture their own copy of the shared_ptr rather than this, so they keep the
        // recorder alive on their own.
        auto rec = recorder;
        // simple(name) builds a no-argument hook that records Shell.name. Only the pointer is
        // captured, so name must outlive the hook; string literals do.
        auto simple = [rec](const char* name) { return [rec, name] { rec->record("Shell", name); }; };
        services.clearMessagesOnce = simple("clearMessagesOnce");
        // Records the count argument, so tests can read the badge it was given, for example
        // "Shell.updateMyTabHint(3)".
        services.updateMyTabHint = [rec](long long count) { rec->record("Shell", "updateMyTabHint", {count}); };
        services.checkVersion = simple("checkVersion");
        services.refreshToken = simple("refreshToken");
        services.getActivities = simple("getActivities");
        services.updateWillEnterForeground = simple("updateWillEnterForeground");
        // Records the chat login but never calls its completion, and getRealNameStatus below calls
        // neither callback. Tests that need results install their own hooks.
        RoutingServices::shared().loginChat = [rec](std::function<void(bool)>) { rec->record("Shell", "loginChat"); };
        services.getRealNameStatus = [rec](ShellServices::RealNameSuccess, ShellServices::RealNameFailure) {
            rec->record("Shell", "getRealNameStatus");
        };
        kvntest::registerStandInScreens();
        UserBehaviorStatisticsManager::shareInstance().reset();
    }

    // Undoes SetUp: visible alerts, the application, both service tables, the tab hint, the alert
    // hook, the statistics, the message store, the kit clients, and last the saved settings.
    void TearDown() override {
        ui::AlertView::removeAllVisibleAlerts();
        ui::Application::shared().reset();
        ShellServices::reset();
        RoutingServices::reset();
        TabBar::myTabHint() = {};
        AlertHook::set({});
        UserBehaviorStatisticsManager::shareInstance().reset();
        // The message store is opened inside the temp home by makeOldHome and storeMessage, so it
        // is closed before the next test's home is used.
        FMDBManager::shareInstance().close();
        kit::PushClient::setShared(nullptr);
        kit::AnalyticsClient::setShared(nullptr);
        kit::SharingClient::setShared(nullptr);
        kit::FeedbackClient::setShared(nullptr);
        kit::InstantMessagingClient::setShared(nullptr);
        kit::WeChatClient::setShared(nullptr);
        for (const auto& [name, value] : savedSettings_) fnd::Settings::shared().set(name, value);
    }

    static ui::Application& app() { return ui::Application::shared(); }

    // Launches a new delegate; the first screen's end (on the next loop turn) has not run yet.
    std::shared_ptr<AppDelegate> launch(int badge = 0) {
        // The badge is set before launch so that the launch's updateMyTabHint sees it; the launch
        // then resets it to 0.
        app().setApplicationIconBadgeNumber(badge);
        delegate = AppDelegate::create();
        app().setDelegate(delegate);
        app().simulateLaunch();
        return delegate;
    }
    // Launches and lets the main tab shell arrive.
    std::shared_ptr<AppDelegate> launchIntoShell() {
        launch();
        // Runs queued main-loop work, which includes the first screen's end that launch() leaves
        // pending.
        fnd::RunLoop::main().runPending();
        return delegate;
    }

    // The names of the calls recorded since `from`.
    std::vector<std::string> namesFrom(std::size_t from) const {
        auto names = recorder->names();
        // from is clamped to the record size, so an index taken before recorder->clear() yields an
        // empty list rather than reading past the end.
        return {names.begin() + static_cast<std::ptrdiff_t>(std::min(from, names.size())), names.end()};
    }
    std::size_t count(const char* kit, const char* method) const { return recorder->count(kit, method); }

    static fs::path documents() { return fnd::AppPaths::documents(); }
    static void write(const fs::path& path, const std::string& text) {
        ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(path, text)) << path;
    }
    // Inserts a message with state 1 into the shared store. storedMessageIds reads them back in
    // select() order, using "(none)" for a missing id.
    static void storeMessage(const std::string& id) {
        NewInfomationModel message;
        message.msgid = id;
        message.contentDesc = "message " + id;
        message.state = 1;
        FMDBManager::shareInstance().insertDataWithModel(message);
    }
    static std::vector<std::string> storedMessageIds() {
        std::vector<std::string> ids;
        for (const auto& m : FMDBManager::shareInstance().select()) ids.push_back(m.msgid.value_or("(none)"));
        return ids;
    }
    // Writes the login record, with or without a TOKEN, and login_type "1" or "0". The activation
    // test shows that the real-name fetch needs the token and flag "1" together.
    static void logIn(bool withToken, bool loginFlag) {
        EBF::InformationStringWrite(withToken ? R"({"LOGIN_NBR":"17000000001","TOKEN":"t0k"})"
                                              : R"({"LOGIN_NBR":"17000000001"})");
        EBF::setlogin_type(loginFlag ? "1" : "0");
    }

    kvntest::VirtualClock clock_;
    std::shared_ptr<kit::CallRecorder> recorder = std::make_shared<kit::CallRecorder>();
    std::shared_ptr<kit::LocalPushClient> push;
    std::shared_ptr<AppDelegate> delegate;

private:
    std::map<std::string, fnd::Json> savedSettings_;
    std::string pushKeyName_;
};

// ---- launch ---------------------------------------------------------------------------

TEST_F(AppDelegateTest, LaunchRunsItsStepsInOrder) {
    // Both first-screen hooks are recorded. makeIntroPages returns null, so the launch goes on
    // without an intro screen.
    ShellServices::shared().isNewAppVersion = [rec = recorder] {
        rec->record("Shell", "isNewAppVersion");
        return false;
    };
    ShellServices::shared().makeIntroPages = [rec = recorder] {
        rec->record("Shell", "makeIntroPages");
        return std::shared_ptr<ui::ViewController>();
    };
    launch(/*badge*/ 3);

    // The IM delegate is removed and added twice, the chat login sits between the IM and WeChat
    // setup, and the badge reset follows. The application's own broadcasts reach the chat kit only
    // after getActivities, and refreshToken is absent.
    const std::vector<std::string> expected = {
        "Shell.clearMessagesOnce", "Shell.updateMyTabHint", "Shell.isNewAppVersion", "Shell.makeIntroPages",
        "Push.registerForRemoteNotifications", "Push.setup", "Push.registrationIDCompletionHandler",
        "Push.crashLogON", "Sharing.setAppKey", "Feedback.setAppkey", "Analytics.startWithAppkey",
        "Analytics.setCrashReportEnabled", "IM.registerSDKWithAppKey", "IM.setIsAutoFetchBuddyList",
        "IM.removeDelegate", "IM.addDelegate", "IM.didFinishLaunchingWithOptions", "IM.removeDelegate",
        "IM.addDelegate", "Shell.loginChat", "WeChat.registerApp",
        "Push.setBadge", "Analytics.setAppVersion", "Shell.checkVersion", "Shell.getActivities",
        // The application's own broadcasts, forwarded to the chat kit.
        "IM.applicationDidFinishLaunching", "IM.applicationDidBecomeActive",
    };
    EXPECT_EQ(recorder->names(), expected);

    // The values each kit was given.
    const auto text = [&](const char* kit, const char* method) { return recorder->last(kit, method)->text(); };
    EXPECT_EQ(text("Shell", "updateMyTabHint"), "Shell.updateMyTabHint(3)");
    EXPECT_EQ(text("Push", "registerForRemoteNotifications"), "Push.registerForRemoteNotifications(7,true)");
    // The key comes from the per-bundle PushAppKey setting and the channel from PushChannel.
    EXPECT_EQ(text("Push", "setup"), R"(Push.setup({},"abcdefabcdefabcdefabcdef","Product",true,null))");
    EXPECT_EQ(text("Sharing", "setAppKey"), R"(Sharing.setAppKey("0123456789abcdef01234567"))");
    EXPECT_EQ(text("Feedback", "setAppkey"), R"(Feedback.setAppkey("0123456789abcdef01234567"))");
    EXPECT_EQ(text("Analytics", "startWithAppkey"), R"(Analytics.startWithAppkey("0123456789abcdef01234567",1,"Web"))");
    EXPECT_EQ(text("Analytics", "setCrashReportEnabled"), "Analytics.setCrashReportEnabled(false)");
    EXPECT_EQ(text("IM", "registerSDKWithAppKey"), R"(IM.registerSDKWithAppKey("test#korvena","kvnpush_distribution"))");
    EXPECT_EQ(text("IM", "setIsAutoFetchBuddyList"), "IM.setIsAutoFetchBuddyList(false)");
    EXPECT_EQ(text("WeChat", "registerApp"), R"(WeChat.registerApp("wx0123456789abcdef","APP_XQTX"))");
    EXPECT_EQ(text("Push", "setBadge"), "Push.setBadge(0)");
    EXPECT_EQ(text("Analytics", "setAppVersion"), "Analytics.setAppVersion(\"" + fnd::Bundle::shortVersion() + "\")");

    // The window, the status bar, the badge, the stored version.
    ASSERT_TRUE(delegate->window());
    EXPECT_TRUE(delegate->window()->isKeyWindow());
    EXPECT_EQ(delegate->window()->backgroundColor(), ui::Color::white());
    EXPECT_EQ(app().statusBarStyle(), ui::StatusBarStyle::LightContent);
    EXPECT_EQ(app().applicationIconBadgeNumber(), 0);
    EXPECT_EQ(push->badge(), 0);
    // The launch stores the current short version under "version". The next launch compares
    // against it to decide on the upgrade clean-up.
    EXPECT_EQ(fnd::UserDefaults::standard().string("version"), fnd::Bundle::shortVersion());
    // The token refresh runs only on returning to the foreground.
    EXPECT_EQ(count("Shell", "refreshToken"), 0u);
}

// Removing the per-bundle key gives setup an empty key as its second argument, and the launch
// still reaches analytics.
TEST_F(AppDelegateTest, MissingPushKeyStartsThePushClientWithAnEmptyKey) {
    fnd::Settings::shared().set("PushAppKey." + fnd::Bundle::bundleIdentifier(), nullptr);
    launch();
    EXPECT_EQ(recorder->last("Push", "setup")->args[1], "");
    EXPECT_EQ(count("Analytics", "startWithAppkey"), 1u);   // the launch went on
}

// The launch advertisement, inside a PTLNavigationController, is shown only when
// "kAppVersion_2.4.0" holds the current short version. When it is unset or holds another version,
// the intro pages become the root directly. The version inside the key name is fixed and is not
// compared with the bundle.
TEST_F(AppDelegateTest, FirstScreenFollowsWhetherThisVersionsIntroWasSeen) {
    const struct {
        std::optional<std::string> seen;   // "kAppVersion_2.4.0"
        bool advertisement;
    } cases[] = {{std::nullopt, false}, {kOldVersion, false}, {fnd::Bundle::shortVersion(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seen.value_or("(none)"));
        fnd::UserDefaults::standard().set("kAppVersion_2.4.0", c.seen ? fnd::Json(*c.seen) : fnd::Json(nullptr));
        auto advertisement = ui::ViewController::create();
        auto intro = ui::ViewController::create();
        // The hooks return this iteration's controllers, and the checks below compare them by
        // pointer identity.
        ShellServices::shared().makeLaunchAdvertisement = [&] { return advertisement; };
        ShellServices::shared().makeIntroPages = [&] { return intro; };
        launch();
        fnd::RunLoop::main().runPending();

        auto root = delegate->window()->rootViewController();
        if (c.advertisement) {
            auto navigation = std::dynamic_pointer_cast<PTLNavigationController>(root);
            ASSERT_TRUE(navigation);
            EXPECT_EQ(navigation->topViewController(), advertisement);
        } else {
            EXPECT_EQ(root, intro);
        }
        EXPECT_TRUE(delegate->window()->isKeyWindow());
        // The tab shell appears only when enterBeginPage runs, which here is called directly in
        // place of the first screen's end.
        EXPECT_FALSE(delegate->tsvBarController());   // until the first screen ends

        delegate->enterBeginPage();
        ASSERT_TRUE(delegate->tsvBarController());
        // Resets the application so the next case launches a fresh delegate.
        ui::Application::shared().reset();
    }
}

// With no first-screen hooks set, the next loop turn puts a main-type shell on top of the
// navigation root, selects the first child (the home tab) and logs the "app_home" analytics event.
TEST_F(AppDelegateTest, WithoutFirstScreensTheLaunchGoesStraightIntoTheHomeTab) {
    launch();
    EXPECT_FALSE(delegate->tsvBarController());
    fnd::RunLoop::main().runPending();

    auto shell = delegate->tsvBarController();
    ASSERT_TRUE(shell);
    auto navigation = std::dynamic_pointer_cast<PTLNavigationController>(delegate->window()->rootViewController());
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->topViewController(), shell);
    EXPECT_EQ(shell->rootType(), RootTypeMain);
    ASSERT_TRUE(shell->currentVC());
    EXPECT_EQ(std::static_pointer_cast<ui::ViewController>(shell->currentVC()), shell->childViewControllers().at(0));   // the home tab
    EXPECT_EQ(recorder->last("Analytics", "event")->args[0], "app_home");
}

// enterBeginPage replaces the shell even after another tab was selected and a screen pushed. The
// weak pointer expiring shows the old shell is released, the new shell starts on child 0, and the
// navigation stack holds a single controller.
TEST_F(AppDelegateTest, EnterBeginPageAlwaysMakesAFreshShellOnTheHomeTab) {
    launchIntoShell();
    std::weak_ptr<TSVRootViewController> first = delegate->tsvBarController();
    first.lock()->changeSelectedIndexto(3);
    auto pushed = ui::ViewController::create();
    delegate->tsvBarController()->navigationController()->pushViewController(pushed, false);

    delegate->enterBeginPage();
    fnd::RunLoop::main().advance(1);

    auto second = delegate->tsvBarController();
    ASSERT_TRUE(second);
    EXPECT_TRUE(first.expired()) << "the old shell and what was pushed on it are released";
    EXPECT_EQ(std::static_pointer_cast<ui::ViewController>(second->currentVC()), second->childViewControllers().at(0));
    auto navigation = std::dynamic_pointer_cast<PTLNavigationController>(delegate->window()->rootViewController());
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

// A core alert raised before launch produces no alert view. After launch, each one becomes a
// single AlertView with the given title, message and one button.
TEST_F(AppDelegateTest, CoreAlertsShowAsAlertViewsAfterLaunch) {
    AlertHook::show("before", "launch", "OK");
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    launchIntoShell();
    AlertHook::show("支付订单异常", "订单签名不符", "确定");
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "支付订单异常");
    EXPECT_EQ(alerts[0]->message(), "订单签名不符");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确定");
    EXPECT_EQ(alerts[0]->numberOfButtons(), 1);
}

TEST_F(AppDelegateTest, PushClientMessagesAndNotificationsReachTheServices) {
    fnd::Json message;
    ShellServices::shared().networkDidReceiveMessage = [&](const fnd::Json& userInfo) { message = userInfo; };
    bool opened = false;
    ShellServices::shared().didReceiveNotificationResponse = [&](const fnd::Json& userInfo,
                                                                 std::function<void()> completion) {
        opened = userInfo.value("JumpPage", "") == "2";
        completion();
    };
    launchIntoShell();

    push->deliverMessage({{"content", "hello"}});
    EXPECT_TRUE(push->openNotification({{"JumpPage", "2"}}));
    fnd::RunLoop::main().runPending();
    EXPECT_EQ(message.value("content", ""), "hello");
    EXPECT_TRUE(opened);
    EXPECT_EQ(count("Push", "didReceiveNotificationResponseCompleted"), 1u);
}

// Going to the background forwards resign-active then did-enter-background. Returning forwards
// will-enter-foreground then did-become-active. The other events are forwarded one to one. Only
// the "IM." entries are compared.
TEST_F(AppDelegateTest, LifeCycleIsForwardedToTheChatKit) {
    launchIntoShell();
    const auto from = recorder->size();
    app().simulateEnterBackground();
    app().simulateEnterForeground();
    app().simulateMemoryWarning();
    app().simulateProtectedDataWillBecomeUnavailable();
    app().simulateProtectedDataDidBecomeAvailable();
    app().simulateTerminate();
    auto names = namesFrom(from);
    std::vector<std::string> chat;
    std::copy_if(names.begin(), names.end(), std::back_inserter(chat),
                 [](const std::string& n) { return n.starts_with("IM."); });
    EXPECT_EQ(chat, (std::vector<std::string>{"IM.applicationWillResignActive", "IM.applicationDidEnterBackground",
                                              "IM.applicationWillEnterForeground", "IM.applicationDidBecomeActive",
                                              "IM.applicationDidReceiveMemoryWarning",
                                              "IM.applicationProtectedDataWillBecomeUnavailable",
                                              "IM.applicationProtectedDataDidBecomeAvailable",
                                              "IM.applicationWillTerminate"}));
}

// A chat message raises the My-tab hint unless a chat screen tops the root stack;
// it always reaches the message centre. Login elsewhere and removal log the chat off.
TEST_F(AppDelegateTest, ChatKitCallbacks) {
    launchIntoShell();
    std::vector<std::string> posted;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        PushManager::kMsgNotification, [&](const fnd::Notification&) { posted.push_back("msg"); });
    std::shared_ptr<ui::ViewController> chatScreen;
    RoutingServices::shared().isChatScreen = [&](const std::shared_ptr<ui::ViewController>& screen) {
        return screen && screen == chatScreen;
    };
    auto message = std::make_shared<kit::Message>();

    // The root stack's top is not a chat screen yet, so the message raises the My-tab hint and the
    // customer-service flag and posts one notification.
    delegate->didReceiveMessage(message);
    EXPECT_TRUE(PushManager::isNewMyVCIconHint());
    EXPECT_TRUE(PushManager::isShowCustomerService());
    EXPECT_EQ(posted.size(), 1u);

    // After the hint is cleared and chatScreen is pushed, the isChatScreen hook matches the top of
    // the stack. A second message leaves the hint off but is still posted.
    PushManager::clearNewMyVCIconHint();
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(delegate->window()->rootViewController());
    ASSERT_TRUE(navigation);
    chatScreen = ui::ViewController::create();
    navigation->pushViewController(chatScreen, false);
    fnd::RunLoop::main().runPending();
    delegate->didReceiveMessage(message);
    EXPECT_FALSE(PushManager::isNewMyVCIconHint());
    EXPECT_EQ(posted.size(), 2u);

    int logoffs = 0;
    // A login from another device and a removal from the server each log the chat off once, so two
    // in all.
    RoutingServices::shared().logoffChat = [&] { ++logoffs; };
    delegate->didLoginFromOtherDevice();
    delegate->didRemovedFromServer();
    EXPECT_EQ(logoffs, 2);
}

// ---- upgrade ---------------------------------------------------------------------------

// An app home as an earlier version left it: login files, the message database with a
// message, the gateway token, a photo folder, and a cached logged-out home layout.
void makeOldHome(const fs::path& documents) {
    // The login files carry the old version in their names, and the photo file puts a folder under
    // documents. The clean-up must remove both.
    fnd::AppPaths::writeFileAtomically(documents / "Individual" / (kOldVersion + "Information.text"),
                                       R"({"LOGIN_NBR":"17000000001","TOKEN":"old"})");
    fnd::AppPaths::writeFileAtomically(documents / "Individual" / (kOldVersion + "setlogin_type.text"), "1");
    PreferencesMgr::saveXiaoHaoToken("gw", std::string("17000000001"));
    fnd::AppPaths::writeFileAtomically(documents / "photos" / "front.jpg", "jpeg");
    NewInfomationModel old;
    old.msgid = "old";
    old.state = 1;
    FMDBManager::shareInstance().insertDataWithModel(old);   // the store is open from here on
    // Cached with no login record present, so this is the logged-out home layout.
    PreferencesMgr::saveActivities(R"({"CODE":"0000"})", "home");
}

// The clean-up runs only when a stored version exists and differs from the bundle's. It then
// removes every file under documents, the cached home layout and the stored message. In all three
// cases the stored version ends as the current one.
TEST_F(AppDelegateTest, UpgradeDecisionFollowsTheStoredVersion) {
    const struct {
        const char* name;
        std::optional<std::string> stored;
        bool cleans;
    } cases[] = {
        {"first installation", std::nullopt, false},
        {"same version", fnd::Bundle::shortVersion(), false},
        {"upgrade", kOldVersion, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty documents folder and a closed store, so makeOldHome
        // builds the same old home every time.
        fnd::AppPaths::removeContents(documents());
        FMDBManager::shareInstance().close();
        makeOldHome(documents());
        fnd::UserDefaults::standard().set("version", c.stored ? fnd::Json(*c.stored) : fnd::Json(nullptr));

        launch();
        // The clean-up has finished when the launch returns; nothing waits in the background.
        // (Reading the login state afterwards makes an empty "Individual" folder again.)
        std::vector<fs::path> files;
        for (const auto& path : fnd::AppPaths::listRecursive(documents()))
            if (!fnd::AppPaths::isDirectory(path)) files.push_back(path);
        EXPECT_EQ(files.empty(), c.cleans);
        EXPECT_EQ(PreferencesMgr::getActivities("home").has_value(), !c.cleans);
        EXPECT_EQ(storedMessageIds(), c.cleans ? std::vector<std::string>{} : std::vector<std::string>{"old"});
        EXPECT_EQ(fnd::UserDefaults::standard().string("version"), fnd::Bundle::shortVersion());
        ui::Application::shared().reset();
    }
}

// getActivities is the launch's last shell step, so a message stored from it comes after the
// clean-up and must survive. Later logins, messages and 30 seconds of queued work must also be
// untouched, while the old home's versioned login file, xiaohao.plist and photos are gone.
TEST_F(AppDelegateTest, UpgradeCleanUpNeverTouchesWhatTheRunStoresAfterIt) {
    makeOldHome(documents());
    fnd::UserDefaults::standard().set("version", kOldVersion);
    // A message that arrives while the launch is still running: stored after the clean-up.
    ShellServices::shared().getActivities = [] { storeMessage("during-launch"); };
    launch();

    // The rest of the run: a login, more messages; time passes, queued work runs.
    EBF::InformationStringWrite(R"({"LOGIN_NBR":"17000000002","TOKEN":"new"})");
    EBF::setlogin_type("1");
    storeMessage("after-launch");
    fnd::RunLoop::main().advance(30);
    storeMessage("later");

    EXPECT_EQ(storedMessageIds(), (std::vector<std::string>{"during-launch", "after-launch", "later"}));
    EXPECT_TRUE(fnd::AppPaths::fileExists(FMDBManager::databasePath()));
    EXPECT_TRUE(fnd::AppPaths::fileExists(EBF::InformationText()));
    EXPECT_TRUE(fnd::AppPaths::fileExists(EBF::login_typePath()));
    EXPECT_FALSE(fnd::AppPaths::fileExists(documents() / "Individual" / (kOldVersion + "Information.text")));
    EXPECT_FALSE(fnd::AppPaths::fileExists(documents() / "xiaohao.plist"));
    EXPECT_FALSE(fnd::AppPaths::fileExists(documents() / "photos"));
}

// The first layout is saved while a login number is recorded. deleteCustInfo then logs out and the
// second save is the logged-out entry. After the upgrade, only the logged-out entry is gone:
// writing the same login record back brings the user's entry back unchanged.
TEST_F(AppDelegateTest, UpgradeKeepsPerUserLayoutCaches) {
    // A user's cached layouts are stored under their login number; after an upgrade the
    // record is gone, so only the logged-out entries are dropped.
    EBF::InformationStringWrite(R"({"LOGIN_NBR":"17000000001"})");
    PreferencesMgr::saveActivities(R"({"CODE":"0000","user":true})", "home");
    EBF::deleteCustInfo();
    PreferencesMgr::saveActivities(R"({"CODE":"0000"})", "home");
    fnd::UserDefaults::standard().set("version", kOldVersion);

    launch();
    EXPECT_FALSE(PreferencesMgr::getActivities("home"));
    EBF::InformationStringWrite(R"({"LOGIN_NBR":"17000000001"})");
    EXPECT_EQ(PreferencesMgr::getActivities("home"), R"({"CODE":"0000","user":true})");
}

// ---- foreground -------------------------------------------------------------------------

TEST_F(AppDelegateTest, ForegroundRunsItsStepsInOrder) {
    launchIntoShell();
    bool hintArmed = false;
    // The hint hook reads hintArmed, which is set only after going to the background. Its effect
    // is therefore the refresh on return, visible as the My-tab dot being shown.
    TabBar::myTabHint().isNewMyVCIconHint = [&] { return hintArmed; };
    app().simulateEnterBackground();
    app().setApplicationIconBadgeNumber(2);
    hintArmed = true;
    const auto from = recorder->size();
    app().simulateEnterForeground();

    auto names = namesFrom(from);
    std::erase_if(names, [](const std::string& n) { return n.starts_with("IM."); });
    // On return, the badge of 2 is passed to updateMyTabHint and then reset to 0 on the app and
    // the push client. The three once-a-day steps follow in their launch order.
    EXPECT_EQ(names, (std::vector<std::string>{"Shell.updateWillEnterForeground", "Shell.updateMyTabHint",
                                               "Push.setBadge", "Shell.refreshToken", "Shell.checkVersion",
                                               "Shell.getActivities"}));
    EXPECT_EQ(recorder->last("Shell", "updateMyTabHint")->text(), "Shell.updateMyTabHint(2)");
    EXPECT_EQ(app().applicationIconBadgeNumber(), 0);
    EXPECT_EQ(push->badge(), 0);
    // The shell's My-tab dot was refreshed.
    ASSERT_TRUE(delegate->tsvBarController()->tabBarView()->myVCHitView());
    EXPECT_FALSE(delegate->tsvBarController()->tabBarView()->myVCHitView()->isHidden());
}

// The three daily steps are skipped only when "time" equals today's dayText and "num" holds any
// number, even another user's. A missing value, yesterday, or a day stored as a number makes them
// run. updateWillEnterForeground runs on every return.
TEST_F(AppDelegateTest, OnceADayRuleLooksOnlyAtTheDayAndTheStoredNumber) {
    const std::string today = AppDelegate::dayText(fnd::Date::now());
    const std::string yesterday = AppDelegate::dayText(fnd::Date::now().addingSeconds(-86400));
    const struct {
        const char* name;
        std::optional<fnd::Json> time, num;
        bool runs;
    } cases[] = {
        {"nothing stored (logged out)", std::nullopt, std::nullopt, true},
        {"refreshed today", today, "17000000001", false},
        {"refreshed today, another user's number", today, "17000000009", false},
        {"refreshed yesterday", yesterday, "17000000001", true},
        {"today but no number", today, std::nullopt, true},
        {"number but no day", std::nullopt, "17000000001", true},
        {"day of the wrong kind", 20260101, "17000000001", true},
    };
    launchIntoShell();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& defaults = fnd::UserDefaults::standard();
        defaults.set("time", c.time.value_or(nullptr));
        defaults.set("num", c.num.value_or(nullptr));
        // Clearing the record makes each count below cover this case's single return.
        recorder->clear();
        app().simulateEnterBackground();
        app().simulateEnterForeground();
        EXPECT_EQ(count("Shell", "refreshToken"), c.runs ? 1u : 0u);
        EXPECT_EQ(count("Shell", "checkVersion"), c.runs ? 1u : 0u);
        EXPECT_EQ(count("Shell", "getActivities"), c.runs ? 1u : 0u);
        EXPECT_EQ(count("Shell", "updateWillEnterForeground"), 1u);
    }
}

// The replacement refresh stores the day and the number half a second later, like a reply. The
// first return runs all three steps, and advance(1) delivers the reply, so the second return skips
// them. After 86400 seconds the stored day no longer matches and the refresh runs again.
TEST_F(AppDelegateTest, TwoReturnsOnOneDayRefreshOnceUntilTheNextDay) {
    // The token refresh stores the day and the number when it gets a reply.
    ShellServices::shared().refreshToken = [rec = recorder] {
        rec->record("Shell", "refreshToken");
        fnd::RunLoop::main().performAfter(0.5, [] {
            fnd::UserDefaults::standard().set("time", AppDelegate::dayText(fnd::Date::now()));
            fnd::UserDefaults::standard().set("num", "17000000001");
        });
    };
    logIn(true, true);
    launchIntoShell();
    for (int i = 0; i < 2; ++i) {
        app().simulateEnterBackground();
        app().simulateEnterForeground();
        fnd::RunLoop::main().advance(1);   // the reply arrives
    }
    EXPECT_EQ(count("Shell", "refreshToken"), 1u);
    EXPECT_EQ(count("Shell", "checkVersion"), 2u);   // the launch's and the first return's
    EXPECT_EQ(count("Shell", "getActivities"), 2u);

    fnd::RunLoop::main().advance(86400);   // the next day
    app().simulateEnterBackground();
    app().simulateEnterForeground();
    EXPECT_EQ(count("Shell", "refreshToken"), 2u);
}

// ---- active -----------------------------------------------------------------------------

TEST_F(AppDelegateTest, EachActivationRecordsStartUpAndFetchesRealNameOnlyWhenLoggedInWithAToken) {
    // Each activation (launch, become-active after resigning, return from the background) records
    // "startUp", three in all. The real-name status is fetched on each activation only with a
    // login record, a TOKEN and login_type "1".
    const struct {
        const char* name;
        bool record, token, flag, fetches;
    } cases[] = {
        {"logged in with a token", true, true, true, true},
        {"token but logged out", true, true, false, false},
        {"logged in without a token", true, false, true, false},
        {"no record", false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EBF::deleteCustInfo();
        if (c.record) logIn(c.token, c.flag);
        // The login type is set even without a record, so the "no record" case has flag "1" and
        // still fetches nothing.
        EBF::setlogin_type(c.flag ? "1" : "0");
        UserBehaviorStatisticsManager::shareInstance().reset();
        recorder->clear();

        launchIntoShell();   // becomes active once
        app().simulateResignActive();
        app().simulateBecomeActive();
        app().simulateEnterBackground();
        app().simulateEnterForeground();   // and again

        EXPECT_EQ(count("Shell", "getRealNameStatus"), c.fetches ? 3u : 0u);
        EXPECT_EQ(UserBehaviorStatisticsManager::shareInstance().events(),
                  (std::vector<std::string>{"startUp", "startUp", "startUp"}));
        ui::Application::shared().reset();
    }
}

// The callbacks get data, then no data, then a failure. None of them changes the login record or
// records anything beyond the single "startUp".
TEST_F(AppDelegateTest, RealNameFetchCallbacksOnlyLog) {
    logIn(true, true);
    ShellServices::shared().getRealNameStatus = [](ShellServices::RealNameSuccess success,
                                                   ShellServices::RealNameFailure failure) {
        success(fnd::Json{{"isrealname", "0"}});
        success(std::nullopt);
        failure("timed out");
    };
    const auto before = EBF::ReadInformationString();
    launchIntoShell();
    EXPECT_EQ(EBF::ReadInformationString(), before);
    EXPECT_EQ(UserBehaviorStatisticsManager::shareInstance().events().size(), 1u);
}

}  // namespace
