#pragma once
// The application's delegate: owner of the one window and of the main tab shell in
// it. It runs the launch (window, first screen, the kits, the upgrade clean-up, the
// stored version, the version check and the layout download), puts a fresh main tab
// shell into the window (intoHome / enterBeginPage), and handles the return to the
// foreground (with its once-a-day rule) and each activation. It also keeps the state
// of a pending Alipay payment for the payment screens.
//
// Services of other parts of the app are called through ShellServices. Every
// callback runs on the main thread.

#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/InstantMessagingClient.h"
#include "platform/kits/PushClient.h"
#include "platform/ui/Application.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Window;
}

namespace kvn {

class TSVRootViewController;

class AppDelegate : public ui::ApplicationDelegate,
                    public kit::PushNotificationDelegate,
                    public kit::InstantMessagingDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    // The user-defaults key of the version of the last launch.
    static constexpr const char* kVersionKey = "version";
    // The push certificate the instant-messaging service uses for this app.
    static constexpr const char* kChatApnsCertName = "kvnpush_distribution";
    // The settings the launch reads; main() requires them before it starts.
    static const std::vector<std::string>& requiredSettings();

    static std::shared_ptr<AppDelegate> create();
    // The shared application's delegate; none when it is not an AppDelegate.
    static std::shared_ptr<AppDelegate> shared();

    AppDelegate() = default;
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // --- the life cycle ---
    bool didFinishLaunching(ui::Application& application, const fnd::Json& launchOptions) override;
    void willEnterForeground(ui::Application& application) override;
    void didBecomeActive(ui::Application& application) override;
    // Resigning, entering the background and terminating do nothing here (the
    // instant-messaging kit hears them through the application's broadcasts).

    // --- links and notifications ---
    // A payment app's return link (PayResultRouter); every link counts as handled.
    bool openURL(ui::Application& application, const std::string& url, const std::string& sourceApplication,
                 const fnd::Json& annotation) override;
    void didReceiveRemoteNotification(ui::Application& application, const fnd::Json& userInfo) override;
    void didRegisterForRemoteNotifications(ui::Application& application, const fnd::Bytes& deviceToken) override;
    void didFailToRegisterForRemoteNotifications(ui::Application& application, const std::string& error) override;
    void didReceiveLocalNotification(ui::Application& application, const fnd::Json& userInfo) override;

    // Makes a new main tab shell (a main-mode TSVRootViewController in a new
    // PTLNavigationController) the window's root; the shell shows the home tab.
    // A push opened while a first screen was the root is routed then.
    void intoHome();
    // The end of every first screen: intoHome().
    void enterBeginPage();
    // Empties the Documents folder of the app home. Runs to its end before it
    // returns, after closing the message store (which opens a fresh file on its
    // next use), so nothing the rest of the run stores there is touched.
    void removeCache();
    // Stores the running short version under "version".
    void getVersion();
    // The version check and the token refresh (through ShellServices).
    void checkVersion();
    void refreshToken();

    // --- state ---
    std::shared_ptr<ui::Window> window() const { return window_; }
    // The main tab shell in the window; none before the first intoHome().
    std::shared_ptr<TSVRootViewController> tsvBarController() const { return tsvBarController_; }
    // Never set: the activity-layout request sends it as its "imei".
    std::optional<std::string> deviceToken() const { return std::nullopt; }

    // The pending Alipay payment, set by the payment screens before they hand an
    // order to the Alipay app.
    std::optional<std::string> pay_fee_Str;
    std::optional<std::string> order_id_Str;
    std::optional<std::string> pay_type;     // "all_recharge", "OnlyAliPay" or another kind
    std::optional<std::string> type;         // the order type
    std::optional<std::string> call_back_succUrl;
    std::optional<std::string> call_back_failUrl;

    // The day text of the once-a-day rule ("YYYYMMdd" in the local time zone); the
    // token refresh stores the same text under "time" when it gets a reply.
    static std::string dayText(fnd::Date date);

    // --- kit::PushNotificationDelegate (through ShellServices) ---
    void willPresentNotification(const fnd::Json& userInfo, std::function<void(int options)> completion) override;
    void didReceiveNotificationResponse(const fnd::Json& userInfo, std::function<void()> completion) override;

    // --- kit::InstantMessagingDelegate ---
    // Raises the My-tab hint unless a chat screen is the top of the root navigation stack,
    // and posts the message to the message centre.
    void didReceiveMessage(const std::shared_ptr<kit::Message>& message) override;
    // Log the chat account off (RoutingServices::logoffChat).
    void didLoginFromOtherDevice() override;
    void didRemovedFromServer() override;

private:
    void observePushClient();
    // The chat part of the launch: registers the instant-messaging kit, forwards the
    // launch and the application's life cycle to it, and starts the chat login.
    void easemobApplication(ui::Application& application, const fnd::Json& launchOptions);
    void forwardLifeCycleToChat();
    bool needsDailyRefresh() const;

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<TSVRootViewController> tsvBarController_;
    std::vector<fnd::ObserverToken> observers_;
};

}  // namespace kvn
