/*
 * Simulates the application's life cycle on one shared instance. Each simulate...() call checks
 * the current state, moves it, calls the delegate and posts the matching notification, and later
 * steps reuse earlier ones: launch ends by becoming active, and entering the background resigns
 * first. Links are recorded, and whether one opens depends on its lowercased scheme. reset() puts
 * every field and the telephony object back to their starting values.
 */
#include "platform/ui/Application.h"

#include "platform/device/Telephony.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
std::string lowercaseScheme(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return {};
        c = static_cast<char>(std::tolower(u));
    }
    return scheme;
}
}  // namespace

Application& Application::shared() {
    static Application app;
    return app;
}

void Application::setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

void Application::post(const char* name) { fnd::NotificationCenter::defaultCenter().post(name); }

bool Application::canOpenURL(const std::string& url) const {
    const auto scheme = lowercaseScheme(url);
    if (scheme.empty()) return false;
    // setSchemeOpenable lowercases what it stores, so this match ignores case.
    if (scheme == "http" || scheme == "https") return true;
    return openableSchemes_.count(scheme) > 0;
}

bool Application::openURL(const std::string& url) {
    // Every link is recorded, even one that cannot be opened.
    openedURLs_.push_back(url);
    const bool opens = canOpenURL(url);
    // "tel:N" or "tel://N": the phone dials N.
    if (opens && url.size() > 4 && std::equal(url.begin(), url.begin() + 4, "tel:", [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
        })) {
        std::string number = url.substr(4);
        if (number.rfind("//", 0) == 0) number.erase(0, 2);
        if (!number.empty()) device::Telephony::shared().dial(number);
    }
    return opens;
}

void Application::setSchemeOpenable(const std::string& scheme, bool openable) {
    std::string lower = scheme;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (openable)
        openableSchemes_.insert(lower);
    else
        openableSchemes_.erase(lower);
}

bool Application::simulateLaunch(const fnd::Json& launchOptions) {
    // A second launch returns true without calling the delegate again, whatever the first answer
    // was.
    if (launched_) return true;
    launched_ = true;
    state_ = ApplicationState::Inactive;
    // The local copy keeps the delegate alive through the call, even if the delegate replaces or
    // clears delegate_; the other steps do the same.
    auto delegate = delegate_;
    const bool answer = delegate ? delegate->didFinishLaunching(*this, launchOptions) : true;
    post(kApplicationDidFinishLaunchingNotification);
    simulateBecomeActive();
    return answer;
}

void Application::simulateResignActive() {
    if (state_ != ApplicationState::Active) return;
    auto delegate = delegate_;
    if (delegate) delegate->willResignActive(*this);
    post(kApplicationWillResignActiveNotification);
    // The state changes only after the delegate and observers are told, so they still read Active.
    state_ = ApplicationState::Inactive;
}

void Application::simulateEnterBackground() {
    if (state_ == ApplicationState::Background) return;
    // From Active this runs willResignActive first; from Inactive it does nothing. Either way the
    // state is already Background when didEnterBackground runs.
    simulateResignActive();
    state_ = ApplicationState::Background;
    auto delegate = delegate_;
    if (delegate) delegate->didEnterBackground(*this);
    post(kApplicationDidEnterBackgroundNotification);
}

void Application::simulateEnterForeground() {
    if (state_ != ApplicationState::Background) return;
    auto delegate = delegate_;
    if (delegate) delegate->willEnterForeground(*this);
    post(kApplicationWillEnterForegroundNotification);
    // The delegate reads Background during willEnterForeground. Passing through Inactive keeps
    // simulateBecomeActive from returning early.
    state_ = ApplicationState::Inactive;
    simulateBecomeActive();
}

void Application::simulateBecomeActive() {
    if (state_ == ApplicationState::Active) return;
    // Unlike resigning, the state is set first, so the delegate and observers already read Active.
    state_ = ApplicationState::Active;
    auto delegate = delegate_;
    if (delegate) delegate->didBecomeActive(*this);
    post(kApplicationDidBecomeActiveNotification);
}

void Application::simulateMemoryWarning() { post(kApplicationDidReceiveMemoryWarningNotification); }

void Application::simulateProtectedDataWillBecomeUnavailable() { post(kApplicationProtectedDataWillBecomeUnavailable); }

void Application::simulateProtectedDataDidBecomeAvailable() { post(kApplicationProtectedDataDidBecomeAvailable); }

// Tells the delegate and observers without checking or changing the state.
void Application::simulateTerminate() {
    auto delegate = delegate_;
    if (delegate) delegate->willTerminate(*this);
    post(kApplicationWillTerminateNotification);
}

bool Application::simulateOpenURL(const std::string& url, const std::string& sourceApplication,
                                  const fnd::Json& annotation) {
    auto delegate = delegate_;
    // Without a delegate the link is refused.
    return delegate ? delegate->openURL(*this, url, sourceApplication, annotation) : false;
}

void Application::simulateRemoteNotification(const fnd::Json& userInfo) {
    if (auto delegate = delegate_) delegate->didReceiveRemoteNotification(*this, userInfo);
}

void Application::simulateRegisteredForRemoteNotifications(const fnd::Bytes& deviceToken) {
    if (auto delegate = delegate_) delegate->didRegisterForRemoteNotifications(*this, deviceToken);
}

void Application::simulateFailedToRegisterForRemoteNotifications(const std::string& error) {
    if (auto delegate = delegate_) delegate->didFailToRegisterForRemoteNotifications(*this, error);
}

void Application::simulateLocalNotification(const fnd::Json& userInfo) {
    if (auto delegate = delegate_) delegate->didReceiveLocalNotification(*this, userInfo);
}

void Application::reset() {
    delegate_.reset();
    state_ = ApplicationState::Inactive;
    launched_ = false;
    keyWindow_.reset();
    badge_ = 0;
    statusBarStyle_ = StatusBarStyle::Default;
    statusBarHidden_ = false;
    networkActivityVisible_ = false;
    openedURLs_.clear();
    // Emptying the set leaves only http and https openable.
    openableSchemes_.clear();
    device::Telephony::shared().reset();
    registeredForRemote_ = false;
}

}  // namespace ui
