/*
 * Decides whether a page may send the app outside the web view or open a login screen. install()
 * registers follow() once as the web views' handler for addresses that leave the web. follow() and
 * both login checks rely on fromCarrierTopFrame(), which needs a main-frame navigation whose
 * source origin equals the top document's origin, with that origin allowed by WebBridgeOrigins.
 * The login rule also reads a function-static weak pointer to the last login screen, which
 * noteLoginScreen() replaces. A second login screen is therefore refused while the first one is
 * still on top.
 */
#include "web/PageNavigationGate.h"

#include <strings.h>

#include "core/WebBridgeOrigins.h"
#include "platform/foundation/AppLog.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "web/CallConfirmation.h"
#include "web/IndexViewController.h"

namespace kvn {

void PageNavigationGate::install() { ui::setNonWebNavigationHandler(&PageNavigationGate::follow); }

bool PageNavigationGate::fromCarrierTopFrame(const ui::WebNavigationAction& action,
                                             const std::optional<std::string>& topDocument) {
    // App-started loads give false here, so follow() lets them through by its own appStarted test
    // instead. A missing source origin or a missing top document also gives false.
    if (action.appStarted || !action.mainFrame || !action.sourceOrigin || !topDocument) return false;
    const auto topOrigin = ui::webOrigin(*topDocument);
    return topOrigin && *action.sourceOrigin == *topOrigin && WebBridgeOrigins::allows(*topOrigin);
}

void PageNavigationGate::follow(const ui::WebNavigationAction& action, const std::optional<std::string>& topDocument) {
    // The scheme is the text before the first ':', so "tel:123" gives "tel". With no ':' at all,
    // find returns npos and substr takes the whole address.
    const std::string scheme = action.url.substr(0, action.url.find(':'));
    if (!action.appStarted && !(action.userGesture && fromCarrierTopFrame(action, topDocument))) {
        fnd::AppLog::log("web: a page's \"" + scheme + ":\" address refused (no tap in the top frame of a carrier page)");
        return;
    }
    // The comparison ignores case, so "TEL:" also goes through the user's confirmation rather than
    // straight to openURL.
    if (strcasecmp(scheme.c_str(), "tel") == 0)
        CallConfirmation::ask(action.url);
    else
        ui::Application::shared().openURL(action.url);
}

namespace {

std::weak_ptr<ui::ViewController>& lastLoginScreen() {
    static std::weak_ptr<ui::ViewController> login;
    return login;
}

}  // namespace

bool PageNavigationGate::opensLoginScreen(const ui::WebNavigationAction& action,
                                          const std::optional<std::string>& topDocument) {
    return IndexViewController::isLoginPseudoUrl(action.url) && admitsLoginScreen(action, topDocument);
}

bool PageNavigationGate::admitsLoginScreen(const ui::WebNavigationAction& action,
                                           const std::optional<std::string>& topDocument) {
    if (!fromCarrierTopFrame(action, topDocument)) {
        fnd::AppLog::log("web: the login pseudo-URL refused (not the top frame's own on a carrier page)");
        return false;
    }
    return !loginScreenOnTop();   // one login screen at a time
}

void PageNavigationGate::noteLoginScreen(const std::shared_ptr<ui::ViewController>& login) { lastLoginScreen() = login; }

bool PageNavigationGate::loginScreenOnTop() {
    auto login = lastLoginScreen().lock();
    // A login screen that is presenting another screen is not on top. Inside a navigation stack it
    // counts only as the top view controller; outside one it counts only while something presents
    // it.
    if (!login || login->presentedViewController()) return false;
    if (auto nav = login->navigationController()) return nav->topViewController() == login;
    return login->presentingViewController() != nullptr;
}

}  // namespace kvn
