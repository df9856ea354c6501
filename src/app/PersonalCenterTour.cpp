/*
 * Walks the sub-number personal centre: it opens the tab through ComponentCall, waits for the
 * page's bridge and power switch, then uses that switch to turn the sub-number off and on again.
 * While it is off, a relay call to kTourCallee must raise an alert whose button 1 leads back to
 * the tab, which centreOnTop then looks up afresh. A page that never loads is logged and skipped
 * with success; any other missing screen or switch state fails through the camera.
 */
#include "app/PersonalCenterTour.h"
#include "app/TourWait.h"

#include "app/WebTour.h"
#include "core/XHInfoManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "shell/AppDelegate.h"
#include "shell/TSVRootViewController.h"
#include "subnumber/ComponentCall.h"
#include "subnumber/XHPersonalCenterViewController.h"

namespace kvn {

namespace {

constexpr double kSettle = 2;
constexpr double kReply = 30;
constexpr int kCentreTab = 2;
constexpr const char* kTourCallee = "10086";

// The personal-centre tab of the sub-number mode on top of the root stack.
std::shared_ptr<XHPersonalCenterViewController> centreOnTop(ui::NavigationController& nav) {
    // The sub-number mode is a tab shell of its own on top of the root stack; the result is null
    // if the top is anything else or has too few tabs.
    auto mode = std::dynamic_pointer_cast<TSVRootViewController>(nav.topViewController());
    if (!mode || mode->childViewControllers().size() <= kCentreTab) return nullptr;
    return std::dynamic_pointer_cast<XHPersonalCenterViewController>(mode->childViewControllers()[kCentreTab]);
}

// Taps the page's power switch and waits until the page told the app `flag`; the
// picture of the page then shows the switch as it is.
bool switchPower(const AppDelegate& delegate, XHPersonalCenterViewController& tab, const std::string& flag) {
    auto& web = *tab.myWebView();
    // The tap must land, then the app's stored flag must equal flag, then the page's checkbox must
    // agree, so the picture taken afterwards matches both sides; flag "0" waits for unchecked and
    // any other value for checked.
    if (!tapWebElement(*delegate.window(), web, "powerSwitch")) return false;
    if (!tourWait(fnd::RunLoop::main(), [&] { return XHInfoManager::sharemanager().powerOffFlag() == flag; }, kReply))
        return false;
    return waitForWebPage(web, std::string(flag == "0" ? "!" : "") + "document.getElementById('powerSwitch').checked");
}

}  // namespace

bool tourPersonalCenter(const AppDelegate& delegate, const TourCamera& camera) {
    auto& loop = fnd::RunLoop::main();
    const auto shell = delegate.tsvBarController();
    const auto nav = shell ? shell->navigationController() : nullptr;
    if (!nav) return camera.fail("no tab shell for the personal centre");

    ComponentCall::gotoXiaoHaoPersonCenter();
    loop.advance(kSettle);
    auto tab = centreOnTop(*nav);
    if (!tab || !tab->myWebView()) return camera.fail("the personal-centre tab did not open");
    // Both the bridge and the switch must appear; offline neither does, the wait fails and the
    // walk ends after the tab.
    if (!waitForWebPage(*tab->myWebView(), "!!window.KvnBridge && !!document.getElementById('powerSwitch')")) {
        fnd::AppLog::log("tour: no personal-centre page (no server); the power switch is left out");
        nav->popToRootViewController(false);
        loop.advance(kSettle);
        return true;
    }
    loop.advance(kSettle);
    if (!camera.snapshot("sub-number-personal-centre")) return false;

    // Off: the next relay call stops at the alert; "去开机" comes back to the tab.
    if (!switchPower(delegate, *tab, "0")) return camera.fail("the power switch did not reach the app");
    // Starting a relay call while switched off is what raises the power-off alert checked below.
    ComponentCall::sharedComponent().startCall(std::string(kTourCallee));
    loop.advance(kSettle);
    const auto alerts = ui::AlertView::visibleAlerts();
    if (alerts.empty()) return camera.fail("a relay call while switched off showed no alert");
    if (!camera.snapshot("sub-number-power-off-alert")) return false;
    // Button 1 of the topmost alert is the one expected to lead back to the tab.
    alerts.back()->simulateTapButton(1);
    loop.advance(kSettle);
    // The tab is looked up again rather than reused, and its page must show the switch unchecked.
    tab = centreOnTop(*nav);
    if (!tab || !tab->myWebView() ||
        !waitForWebPage(*tab->myWebView(), "!!window.KvnBridge && !document.getElementById('powerSwitch').checked"))
        return camera.fail("\"去开机\" did not come back to the personal centre");
    loop.advance(kSettle);
    if (!camera.snapshot("sub-number-personal-centre-off")) return false;

    // The sub-number is switched on again before the walk pops back to the main shell.
    if (!switchPower(delegate, *tab, "1")) return camera.fail("the power switch did not switch back on");
    nav->popToRootViewController(false);
    loop.advance(kSettle);
    return true;
}

}  // namespace kvn
