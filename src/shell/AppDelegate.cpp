#include "shell/AppDelegate.h"

#include "core/AlertHook.h"
#include "core/FMDBManager.h"
#include "core/PreferencesMgr.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/AnalyticsClient.h"
#include "platform/kits/FeedbackClient.h"
#include "platform/kits/SharingClient.h"
#include "platform/kits/WeChatClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Window.h"
#include "shell/PTLNavigationController.h"
#include "shell/PayResultRouter.h"
#include "shell/PushManager.h"
#include "shell/RemoteNotificationHandler.h"
#include "shell/RoutingServices.h"
#include "shell/ShellServices.h"
#include "shell/TSVRootViewController.h"
#include "shell/UserBehaviorStatisticsManager.h"

namespace kvn {

namespace {

// The report policy the analytics kit is started with (send at launch).
constexpr int kAnalyticsReportPolicy = 1;

std::string setting(const char* name) { return fnd::Settings::shared().string(name); }

void showCoreAlert(const std::string& title, const std::string& message, const std::string& button) {
    ui::AlertView::create(title, message, {}, button)->show();
}

}  // namespace

const std::vector<std::string>& AppDelegate::requiredSettings() {
    static const std::vector<std::string> names = {
        "AnalyticsAppKey", "AnalyticsChannel", "PushChannel", "WeChatAppId", "WeChatAppDescription", "IMAppKey",
    };
    return names;
}

std::shared_ptr<AppDelegate> AppDelegate::create() { return std::make_shared<AppDelegate>(); }

std::shared_ptr<AppDelegate> AppDelegate::shared() {
    return std::dynamic_pointer_cast<AppDelegate>(ui::Application::shared().delegate());
}

AppDelegate::~AppDelegate() = default;

std::string AppDelegate::dayText(fnd::Date date) { return fnd::DateFormatter("YYYYMMdd").string(date); }

// ---- launch ----------------------------------------------------------------------------

bool AppDelegate::didFinishLaunching(ui::Application& application, const fnd::Json& launchOptions) {
    // The core services' one alert is shown as an alert view from now on.
    AlertHook::set(showCoreAlert);
    // Modes loosened since the last run (0777, 0666) go back to 0700 and 0600.
    fnd::AppPaths::tightenHome();

    ShellServices& services = ShellServices::shared();

    // 1-2. The window, white; light status-bar text.
    window_ = ui::Window::create();
    window_->setBackgroundColor(ui::Color::white());
    application.setStatusBarStyle(ui::StatusBarStyle::LightContent);

    // 3-4. The one-time clear of the message table; the My-tab hint from the icon badge.
    services.clearMessagesOnce();
    FMDBManager::shareInstance().flushUnwritten();
    services.updateMyTabHint(application.applicationIconBadgeNumber());

    // 5. The first screen: the launch advertisement once this version's intro pages
    // were seen, else the intro pages. Either ends in enterBeginPage(); a first
    // screen that is not available ends at once, on the next turn of the loop.
    std::shared_ptr<ui::ViewController> firstScreen;
    if (services.isNewAppVersion()) {
        if (auto advertisement = services.makeLaunchAdvertisement())
            firstScreen = PTLNavigationController::create(advertisement);
    } else {
        firstScreen = services.makeIntroPages();
    }
    if (firstScreen) {
        window_->setRootViewController(firstScreen);
    } else {
        fnd::dispatch::main([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->enterBeginPage();
        });
    }
    window_->makeKeyAndVisible();

    // 6-8. The push client: its broadcasts, the registration, the start.
    observePushClient();
    auto push = kit::PushClient::shared();
    push->registerForRemoteNotifications(kit::kPushTypeBadge | kit::kPushTypeSound | kit::kPushTypeAlert,
                                         std::weak_ptr<kit::PushNotificationDelegate>(shared_from_this()));
    push->setup(launchOptions, services.pushAppKey(), setting("PushChannel"), true, std::nullopt);
    push->registrationIDCompletionHandler([](int resultCode, const std::optional<std::string>& registrationId) {
        fnd::AppLog::log("push registration: resCode " + std::to_string(resultCode) +
                         (registrationId ? ", registration id received" : ", no registration id"));
    });
    push->crashLogON();

    // 9. Sharing and feedback share the analytics app key; then analytics starts.
    const std::string analyticsKey = setting("AnalyticsAppKey");
    kit::SharingClient::shared()->setAppKey(analyticsKey);
    kit::FeedbackClient::shared()->setAppkey(analyticsKey);
    auto analytics = kit::AnalyticsClient::shared();
    analytics->startWithAppkey(analyticsKey, kAnalyticsReportPolicy, setting("AnalyticsChannel"));
    analytics->setCrashReportEnabled(false);

    // 10. The instant-messaging kit and the chat login.
    easemobApplication(application, launchOptions);

    // 11. WeChat.
    kit::WeChatClient::shared()->registerApp(setting("WeChatAppId"), setting("WeChatAppDescription"));

    // 12. No badge.
    push->setBadge(0);
    application.setApplicationIconBadgeNumber(0);

    // 13. The first launch of a new version empties the Documents folder and drops
    // the cached layouts of the logged-out state.
    const std::string running = fnd::Bundle::shortVersion();
    const auto stored = fnd::UserDefaults::standard().string(kVersionKey);
    if (stored && *stored != running) {
        fnd::AppLog::log("upgrade from " + *stored + " to " + running + ": clearing the documents");
        removeCache();
        PreferencesMgr::deleteActivities();
    }

    // 14-17. The running version; the version check; the layouts.
    getVersion();
    analytics->setAppVersion(running);
    checkVersion();
    services.getActivities();
    return true;
}

void AppDelegate::observePushClient() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    auto logOnly = [&center](const char* name, std::string text) {
        return center.addObserver(name, [text = std::move(text)](const fnd::Notification&) {
            fnd::AppLog::log(text);
        });
    };
    observers_.push_back(logOnly(kit::kPushNetworkDidSetupNotification, "push: connected"));
    observers_.push_back(logOnly(kit::kPushNetworkDidCloseNotification, "push: connection closed"));
    observers_.push_back(logOnly(kit::kPushNetworkDidRegisterNotification, "push: registered"));
    observers_.push_back(logOnly(kit::kPushNetworkDidLoginNotification, "push: logged in"));
    observers_.push_back(center.addObserver(kit::kPushNetworkDidReceiveMessageNotification,
                                            [](const fnd::Notification& n) {
                                                ShellServices::shared().networkDidReceiveMessage(n.userInfo);
                                            }));
    observers_.push_back(logOnly(kit::kPushServiceErrorNotification, "push: service error"));
}

void AppDelegate::easemobApplication(ui::Application&, const fnd::Json& launchOptions) {
    auto chat = kit::InstantMessagingClient::shared();
    const std::weak_ptr<kit::InstantMessagingDelegate> self(shared_from_this());
    // 1-4. Registration, no contact list, the delegate (attached once), the launch.
    chat->registerSDKWithAppKey(setting("IMAppKey"), std::string(kChatApnsCertName));
    chat->setIsAutoFetchBuddyList(false);
    chat->removeDelegate(self);
    chat->addDelegate(self);
    chat->didFinishLaunchingWithOptions(launchOptions);
    // 5. The nine application broadcasts.
    forwardLifeCycleToChat();
    // 6. Detached and attached again: it stays attached once.
    chat->removeDelegate(self);
    chat->addDelegate(self);
    // 7. The chat account follows the app user's login.
    RoutingServices::shared().loginChat([](bool) {});
}

void AppDelegate::forwardLifeCycleToChat() {
    using Forward = void (kit::InstantMessagingClient::*)();
    const std::pair<const char*, Forward> events[] = {
        {ui::kApplicationDidEnterBackgroundNotification, &kit::InstantMessagingClient::applicationDidEnterBackground},
        {ui::kApplicationWillEnterForegroundNotification, &kit::InstantMessagingClient::applicationWillEnterForeground},
        {ui::kApplicationDidFinishLaunchingNotification, &kit::InstantMessagingClient::applicationDidFinishLaunching},
        {ui::kApplicationDidBecomeActiveNotification, &kit::InstantMessagingClient::applicationDidBecomeActive},
        {ui::kApplicationWillResignActiveNotification, &kit::InstantMessagingClient::applicationWillResignActive},
        {ui::kApplicationDidReceiveMemoryWarningNotification,
         &kit::InstantMessagingClient::applicationDidReceiveMemoryWarning},
        {ui::kApplicationWillTerminateNotification, &kit::InstantMessagingClient::applicationWillTerminate},
        {ui::kApplicationProtectedDataWillBecomeUnavailable,
         &kit::InstantMessagingClient::applicationProtectedDataWillBecomeUnavailable},
        {ui::kApplicationProtectedDataDidBecomeAvailable,
         &kit::InstantMessagingClient::applicationProtectedDataDidBecomeAvailable},
    };
    for (const auto& [name, forward] : events)
        observers_.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
            name, [forward](const fnd::Notification&) { (kit::InstantMessagingClient::shared().get()->*forward)(); }));
}

// ---- the chat kit's callbacks -----------------------------------------------------------------

void AppDelegate::didReceiveMessage(const std::shared_ptr<kit::Message>& message) {
    // The top of the root navigation stack: a chat screen presented over it does not count.
    std::shared_ptr<ui::ViewController> top;
    if (auto root = window_ ? window_->rootViewController() : nullptr; root && !root->childViewControllers().empty())
        top = root->childViewControllers().back();
    if (!RoutingServices::shared().isChatScreen(top)) {
        PushManager::isUpdateShowCustomerService("YES");
        PushManager::updateNewMyVCMsgHint(1);
    }
    PushManager::postNotification(message);
}

void AppDelegate::didLoginFromOtherDevice() { RoutingServices::shared().logoffChat(); }

void AppDelegate::didRemovedFromServer() { RoutingServices::shared().logoffChat(); }

// ---- the main tab shell ------------------------------------------------------------------

void AppDelegate::intoHome() {
    if (!window_) return;
    auto root = TSVRootViewController::create(RootTypeMain);
    auto navigation = PTLNavigationController::create(root);
    window_->setRootViewController(navigation);
    tsvBarController_ = root;
    window_->makeKeyAndVisible();
    // Last: routing a kept push may itself rebuild the shell.
    PushManager::routePendingPush();
}

// ---- links and notifications ----------------------------------------------------------------

bool AppDelegate::openURL(ui::Application&, const std::string& url, const std::string& sourceApplication,
                          const fnd::Json&) {
    return PayResultRouter::totalApplication(*this, url, sourceApplication);
}

void AppDelegate::didReceiveRemoteNotification(ui::Application& application, const fnd::Json& userInfo) {
    RemoteNotificationHandler::didReceiveRemoteNotification(application.state(), userInfo);
}

void AppDelegate::didRegisterForRemoteNotifications(ui::Application&, const fnd::Bytes& deviceToken) {
    RemoteNotificationHandler::didRegisterForRemoteNotifications(deviceToken);
}

void AppDelegate::didFailToRegisterForRemoteNotifications(ui::Application&, const std::string& error) {
    RemoteNotificationHandler::didFailToRegisterForRemoteNotifications(error);
}

void AppDelegate::didReceiveLocalNotification(ui::Application&, const fnd::Json& userInfo) {
    RemoteNotificationHandler::didReceiveLocalNotification(userInfo);
}

void AppDelegate::enterBeginPage() { intoHome(); }

// ---- upgrade clean-up and version ----------------------------------------------------------

void AppDelegate::removeCache() {
    // The store's connection must not go on writing into a file that is removed
    // here: close it, and the next use opens a fresh Documents/KVN.db.
    FMDBManager::shareInstance().close();
    // Removal errors are ignored: whatever could not be removed stays.
    const bool emptied = fnd::AppPaths::removeContents(fnd::AppPaths::documents());
    fnd::AppLog::log(emptied ? "removeCache: documents emptied" : "removeCache: some documents could not be removed");
}

// The running version replaces the stored one. One durable write when it changed and
// none when it is stored already: a launch does not wait on the disk for it.
void AppDelegate::getVersion() {
    auto& defaults = fnd::UserDefaults::standard();
    defaults.set(kVersionKey, fnd::Bundle::shortVersion());
    defaults.synchronize();
}

void AppDelegate::checkVersion() { ShellServices::shared().checkVersion(); }

void AppDelegate::refreshToken() { ShellServices::shared().refreshToken(); }

// ---- foreground and active -----------------------------------------------------------------

bool AppDelegate::needsDailyRefresh() const {
    const auto& defaults = fnd::UserDefaults::standard();
    const auto time = defaults.object("time");
    const auto num = defaults.object("num");
    if (!time || !num) return true;
    return !time->is_string() || time->get<std::string>() != dayText(fnd::Date::now());
}

void AppDelegate::willEnterForeground(ui::Application& application) {
    ShellServices& services = ShellServices::shared();
    services.updateWillEnterForeground();
    FMDBManager::shareInstance().flushUnwritten();

    services.updateMyTabHint(application.applicationIconBadgeNumber());
    if (tsvBarController_) tsvBarController_->reloadMyVCViewHint();

    kit::PushClient::shared()->setBadge(0);
    application.setApplicationIconBadgeNumber(0);

    // Once a day: unless a token refresh got a reply today.
    if (needsDailyRefresh()) {
        refreshToken();
        checkVersion();
        services.getActivities();
    }
}

void AppDelegate::didBecomeActive(ui::Application&) {
    if (UserLoginDataManager::getToken() && UserLoginDataManager::isLogin()) {
        ShellServices::shared().getRealNameStatus(
            [](const std::optional<fnd::Json>& record) {
                fnd::AppLog::log(record ? "real-name status updated" : "real-name status: empty reply");
            },
            [](const std::string& error) { fnd::AppLog::log("real-name status failed: " + error); });
    }
    UserBehaviorStatisticsManager::shareInstance().event("startUp");
}

// ---- push notifications shown in front or opened -------------------------------------------

void AppDelegate::willPresentNotification(const fnd::Json& userInfo, std::function<void(int options)> completion) {
    ShellServices::shared().willPresentNotification(userInfo, std::move(completion));
}

void AppDelegate::didReceiveNotificationResponse(const fnd::Json& userInfo, std::function<void()> completion) {
    ShellServices::shared().didReceiveNotificationResponse(userInfo, std::move(completion));
}

}  // namespace kvn
