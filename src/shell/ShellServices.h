#pragma once
// The services that start-up and the life-cycle handlers call in other parts of the
// app: the push-message manager, the version check and token refresh, the
// activity-layout download, the launch advertisement and intro pages, the push and
// in-app message handlers and the real-name status fetch.
//
// The shell sits below those parts, so it reaches them only through these hooks.
// Each hook starts as a stand-in that does nothing (or gives the answer stated
// beside it); the part that provides the service installs its own at start-up:
//
//     kvn::ShellServices::shared().checkVersion = [] { VersionChecker::checkVersion(); };
//
// Hooks are set on the main thread before the launch and called on the main thread.

#include "platform/foundation/Json.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class ViewController;
}

namespace kvn {

struct ShellServices {
    using ScreenFactory = std::function<std::shared_ptr<ui::ViewController>()>;
    using RealNameSuccess = std::function<void(const std::optional<fnd::Json>& record)>;
    using RealNameFailure = std::function<void(const std::string& error)>;

    // ---- push messages and the My-tab hint ----
    // Clears the message table once per installation. Stand-in: nothing.
    std::function<void()> clearMessagesOnce = [] {};
    // Arms the My-tab hint when `count` is above 0. Stand-in: nothing.
    std::function<void(long long count)> updateMyTabHint = [](long long) {};
    // Whether the intro pages of the running version were seen
    // (PushManager::isNewAppVersion, from the start).
    std::function<bool()> isNewAppVersion = defaultIsNewAppVersion;
    // The push client's app key for the running bundle identifier
    // (PushManager::getJpushKey, from the start).
    std::function<std::string()> pushAppKey = defaultPushAppKey;

    // ---- first screens ----
    // The launch advertisement (shown inside a navigation controller) and the intro
    // pages. An empty result means the screen is not available: start-up then goes
    // straight to the main tab shell. Stand-ins: none.
    ScreenFactory makeLaunchAdvertisement = [] { return std::shared_ptr<ui::ViewController>(); };
    ScreenFactory makeIntroPages = [] { return std::shared_ptr<ui::ViewController>(); };

    // ---- notifications ----
    // An in-app message from the push client (its user info). Stand-in: nothing.
    std::function<void(const fnd::Json& userInfo)> networkDidReceiveMessage = [](const fnd::Json&) {};
    // A remote notification about to be shown while the app is in front; `completion`
    // takes the presentation options. Stand-in: shows nothing.
    std::function<void(const fnd::Json& userInfo, std::function<void(int options)> completion)>
        willPresentNotification = [](const fnd::Json&, std::function<void(int)> completion) {
            if (completion) completion(0);
        };
    // The user opened a remote notification. Stand-in: completes at once.
    std::function<void(const fnd::Json& userInfo, std::function<void()> completion)> didReceiveNotificationResponse =
        [](const fnd::Json&, std::function<void()> completion) {
            if (completion) completion();
        };

    // ---- version check, token refresh, activity layouts ----
    std::function<void()> checkVersion = [] {};
    std::function<void()> refreshToken = [] {};
    // Downloads the activity layouts of the five pages.
    std::function<void()> getActivities = [] {};
    // Marks the wealth and top-up-programme tabs for reload.
    std::function<void()> updateWillEnterForeground = [] {};

    // ---- account ----
    // Fetches the real-name status and merges it into the login record.
    std::function<void(RealNameSuccess success, RealNameFailure failure)> getRealNameStatus =
        [](RealNameSuccess, RealNameFailure) {};

    // The hooks in use.
    static ShellServices& shared();
    // Puts every hook back to its stand-in (between tests).
    static void reset();

    static bool defaultIsNewAppVersion();
    static std::string defaultPushAppKey();
};

}  // namespace kvn
