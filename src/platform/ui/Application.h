#pragma once
// The application object: its delegate, its life-cycle state, the key window,
// the icon badge and the links it opens. Tests and the runner drive the life
// cycle through the simulate...() calls, which move the state and tell the
// delegate in the phone's order; each step is also posted by name on the
// default notification centre.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Json.h"
#include "platform/ui/ViewController.h"

namespace ui {

class Application;
class Window;

enum class ApplicationState { Active, Inactive, Background };

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunching(Application&, const fnd::Json& /*launchOptions*/) { return true; }
    virtual void willResignActive(Application&) {}
    virtual void didEnterBackground(Application&) {}
    virtual void willEnterForeground(Application&) {}
    virtual void didBecomeActive(Application&) {}
    virtual void willTerminate(Application&) {}
    virtual bool openURL(Application&, const std::string& /*url*/, const std::string& /*sourceApplication*/,
                         const fnd::Json& /*annotation*/) {
        return false;
    }
    virtual void didReceiveRemoteNotification(Application&, const fnd::Json& /*userInfo*/) {}
    virtual void didRegisterForRemoteNotifications(Application&, const fnd::Bytes& /*deviceToken*/) {}
    virtual void didFailToRegisterForRemoteNotifications(Application&, const std::string& /*error*/) {}
    virtual void didReceiveLocalNotification(Application&, const fnd::Json& /*userInfo*/) {}
};

// Notification names posted on fnd::NotificationCenter::defaultCenter().
inline constexpr const char* kApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* kApplicationProtectedDataWillBecomeUnavailable =
    "UIApplicationProtectedDataWillBecomeUnavailable";
inline constexpr const char* kApplicationProtectedDataDidBecomeAvailable =
    "UIApplicationProtectedDataDidBecomeAvailable";

class Application {
public:
    static Application& shared();

    // The application keeps its delegate, as the phone does.
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate);
    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }

    ApplicationState state() const { return state_; }
    bool hasLaunched() const { return launched_; }

    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
    void setKeyWindow(const std::shared_ptr<Window>& window) { keyWindow_ = window; }

    int applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(int number) { badge_ = number < 0 ? 0 : number; }

    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle style) { statusBarStyle_ = style; }
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }
    // The status bar's network activity indicator.
    bool isNetworkActivityIndicatorVisible() const { return networkActivityVisible_; }
    void setNetworkActivityIndicatorVisible(bool visible) { networkActivityVisible_ = visible; }

    // --- links to other apps: recorded, nothing is launched ---
    // Whether a link can be opened: its scheme ("weixin" of "weixin://x") is
    // among the openable ones; http and https always are.
    bool canOpenURL(const std::string& url) const;
    // Records the link; returns canOpenURL(url).
    bool openURL(const std::string& url);
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    void setSchemeOpenable(const std::string& scheme, bool openable);

    // --- remote notifications ---
    void registerForRemoteNotifications() { registeredForRemote_ = true; }
    bool isRegisteredForRemoteNotifications() const { return registeredForRemote_; }

    // --- the life cycle (tests and the runner) ---
    // Inactive, didFinishLaunching(options), then becomes active. Returns the delegate's answer.
    bool simulateLaunch(const fnd::Json& launchOptions = fnd::Json::object());
    // Active → Inactive: willResignActive.
    void simulateResignActive();
    // (Resigns first when active) → Background: didEnterBackground.
    void simulateEnterBackground();
    // Background → Inactive: willEnterForeground, then becomes active.
    void simulateEnterForeground();
    // Inactive → Active: didBecomeActive.
    void simulateBecomeActive();
    void simulateTerminate();
    // The system running short of memory; the device locking and unlocking its protected data.
    void simulateMemoryWarning();
    void simulateProtectedDataWillBecomeUnavailable();
    void simulateProtectedDataDidBecomeAvailable();
    // Another app opening a link into this one; the delegate's answer.
    bool simulateOpenURL(const std::string& url, const std::string& sourceApplication = {},
                         const fnd::Json& annotation = nullptr);
    void simulateRemoteNotification(const fnd::Json& userInfo);
    void simulateRegisteredForRemoteNotifications(const fnd::Bytes& deviceToken);
    void simulateFailedToRegisterForRemoteNotifications(const std::string& error);
    void simulateLocalNotification(const fnd::Json& userInfo);

    // Back to a fresh, not launched application (between tests).
    void reset();

private:
    Application() = default;
    void post(const char* name);

    std::shared_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::Inactive;
    bool launched_ = false;
    std::weak_ptr<Window> keyWindow_;
    int badge_ = 0;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    bool statusBarHidden_ = false;
    bool networkActivityVisible_ = false;
    std::vector<std::string> openedURLs_;
    std::set<std::string> openableSchemes_;
    bool registeredForRemote_ = false;
};

}  // namespace ui
