#include "app/RealNameTour.h"
#include "app/TourWait.h"

#include "core/EBF.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/kits/LocalLivenessCaptureController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "realname/FaceRecognitionViewController.h"
#include "realname/JVRCameraViewController.h"
#include "realname/JVRCertiSuccessViewController.h"
#include "realname/JVRDocumentUploadViewController.h"
#include "realname/JVRSafeLevelViewController.h"
#include "shell/AppDelegate.h"
#include "shell/TSVRootViewController.h"
#include "web/IndexViewController.h"

namespace kvn {

namespace {

constexpr double kRealNameSettle = 2;
// Longest wait for a shot, a cloud reply or a server reply chain (real time while
// transfers are under way).
constexpr double kRealNameReplies = 60;
// The liveness run: its frames are taken on the capture worker while the countdown
// ticks on, so the loop time allowed is generous; it bounds real waiting.
constexpr double kLivenessRun = 600;
// Where the certification page's "立即认证" sits (points below the page's top).
constexpr double kCertifyButtonTop = 244;
// The sandbox's subscriber awaiting certification, as its login record is stored.
constexpr const char* kUncertifiedLogin =
    R"({"LOGIN_NBR":"17011112222","PWD":"","CUST_NAME":"待认证用户","cnName":"待认证用户","CUST_ID":"800003",)"
    R"("TOKEN":"sandbox-token-17011112222","JVR_USER_ID":"900003","CONTRACT_ID":"C800003","nickName":"待认证用户"})";

template <class T>
std::shared_ptr<T> topScreen(const std::shared_ptr<ui::NavigationController>& navigation) {
    return std::dynamic_pointer_cast<T>(navigation->topViewController());
}

// One side: the picture button, the camera's photograph, the shutter, then the
// cloud's reading of the shot.
bool shootSide(JVRDocumentUploadViewController& screen, bool front, const TourCamera& camera) {
    auto& loop = fnd::RunLoop::main();
    (front ? screen.firstButton() : screen.secondButton())->simulateTap();
    loop.advance(kRealNameSettle);
    auto shooter = std::dynamic_pointer_cast<JVRCameraViewController>(screen.presentedViewController());
    if (!shooter) return camera.fail("the ID-card camera did not open");
    if (!camera.snapshot(front ? "realname-camera-front" : "realname-camera-back")) return false;
    shooter->shutterButton()->simulateTap();
    const bool read = tourWait(loop,
        [&] { return !screen.presentedViewController() && !screen.hud() && (front ? screen.isfrontSucess : screen.isbackSucess); },
        kRealNameReplies);
    if (!read) return camera.fail(front ? "the front of the ID card was not accepted" : "the back of the ID card was not accepted");
    loop.advance(kRealNameSettle);
    return true;
}

}  // namespace

bool tourRealName(const AppDelegate& delegate, const TourCamera& camera, const PageWait& waitForPage) {
    auto& loop = fnd::RunLoop::main();
    const auto shell = delegate.tsvBarController();
    const auto navigation = shell ? shell->navigationController() : nullptr;
    if (!navigation) return camera.fail("no tab shell for the real-name road");
    navigation->popToRootViewController(false);

    // The subscriber awaiting certification signs in for this road; the tour's own
    // login comes back at its end.
    const auto ownLogin = EBF::ReadInformationString();
    const auto signInWith = [](const std::string& record) {
        EBF::setlogin_type("1");
        EBF::InformationStringWrite(record);
        fnd::NotificationCenter::defaultCenter().post("login.user.changed.notification");
    };
    signInWith(kUncertifiedLogin);
    struct RestoreLogin {
        std::function<void()> restore;
        ~RestoreLogin() { restore(); }
    } restoreLogin{[&] {
        if (ownLogin) signInWith(*ownLogin);
    }};

    // The carrier's certification page and its "立即认证".
    auto page = IndexViewController::create();
    page->urlHome = fnd::Settings::shared().string("ServerBase") + "/app/xq/html/realname.html";
    navigation->pushViewController(page, true);
    loop.advance(kRealNameSettle);
    if (!waitForPage(*page, "!!document.getElementById('certify') || document.title === '网络异常'"))
        return camera.fail("the certification page did not load");
    const auto webView = page->indexWebView();
    if (!webView->mainDocumentURL() || webView->mainDocumentURL()->rfind("http", 0) != 0) {
        fnd::AppLog::log("tour: the certification page is not available");
        navigation->popToRootViewController(false);
        loop.advance(kRealNameSettle);
        return true;
    }
    if (!camera.snapshot("realname-page")) return false;
    delegate.window()->simulateTapAt(
        webView->convertPointTo(ui::Point{webView->bounds().size.width / 2, kCertifyButtonTop}, nullptr));
    std::shared_ptr<JVRDocumentUploadViewController> screen;
    if (!tourWait(loop, [&] { return (screen = topScreen<JVRDocumentUploadViewController>(navigation)) != nullptr; },
                       kRealNameReplies))
        return camera.fail("立即认证 did not open the certification screen");
    loop.advance(kRealNameSettle);
    if (!camera.snapshot("realname-certification")) return false;

    // Both sides, the police check, the upload and the certification.
    if (!shootSide(*screen, true, camera) || !camera.snapshot("realname-certification-front")) return false;
    if (!shootSide(*screen, false, camera)) return false;
    if (!tourWait(loop, [&] { return screen->isCnNameSuccees && !screen->hud(); }, kRealNameReplies))
        return camera.fail("the account was not certified");
    loop.advance(kRealNameSettle);
    if (!camera.snapshot("realname-certified")) return false;
    for (const auto& alert : ui::AlertView::visibleAlerts()) alert->simulateTapButton(0);
    loop.advance(kRealNameSettle);

    // The liveness check with the kit of this machine.
    screen->nextBtn()->simulateTap();
    loop.advance(kRealNameSettle);
    const auto liveness = topScreen<FaceRecognitionViewController>(navigation);
    if (!liveness) return camera.fail("下一步 did not open the liveness check");
    if (!camera.snapshot("realname-liveness")) return false;
    const auto kit = std::dynamic_pointer_cast<kit::LocalLivenessCaptureController>(liveness->livenessController());
    if (!kit) return camera.fail("the liveness check has no kit of this machine");
    kit->startButton()->simulateTap();
    loop.advance(0.5);
    if (!camera.snapshot("realname-liveness-motion")) return false;
    std::shared_ptr<JVRCertiSuccessViewController> result;
    if (!tourWait(loop, [&] { return (result = topScreen<JVRCertiSuccessViewController>(navigation)) != nullptr; },
                       kLivenessRun))
        return camera.fail("the liveness check did not end on the result page");
    if (!tourWait(loop, [&] { return result->safetyLevel() == 4; }, kRealNameReplies))
        return camera.fail("the result page did not reach four green bars");
    loop.advance(kRealNameSettle);
    if (!camera.snapshot("realname-result")) return false;

    // The arrow to the safety level page.
    result->arrowButton()->simulateTap();
    loop.advance(kRealNameSettle);
    if (!topScreen<JVRSafeLevelViewController>(navigation)) return camera.fail("the arrow did not open the safety level page");
    if (!camera.snapshot("realname-safety-level")) return false;
    navigation->popToRootViewController(false);
    loop.advance(kRealNameSettle);
    return true;
}

}  // namespace kvn
