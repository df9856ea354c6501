/*
 * Drives the ID-photo web page and then the password reset the way a user would, on the main run
 * loop's clock, and reports each failed step through the camera's fail. tourIdPhotos opens the
 * page from its home tile and checks that it loaded from an address starting with http. It then
 * calls the page's script functions one at a time and taps through the native screens they
 * present. After each one it waits on a field of the page's window.received. It ends by passing
 * the same page and navigation controller to tourPasswordReset, which starts from the page's
 * forgot() call and must finish with only the root on the stack.
 */
#include "app/BridgeTour.h"
#include "app/TourWait.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/LocalLivenessCaptureController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageCropViewController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "realname/CameraViewController.h"
#include "realname/VerifyPhoneView.h"
#include "realname/VerifyPhoneViewController.h"
#include "shell/AppDelegate.h"
#include "shell/TSVRootViewController.h"
#include "web/IndexViewController.h"

namespace kvn {

namespace {

// Loop seconds a screen that was just presented or pushed gets to settle before it is read or
// photographed.
constexpr double kBridgeSettle = 2;
// Upper bound, in loop seconds, for each wait on a server reply or a screen change in this file.
constexpr double kBridgeReplies = 60;
// The liveness run takes its frames in real time while the loop's clock runs on.
constexpr double kLivenessRun = 600;
// The sandbox's subscriber who is not real-named, and the code its reset sends.
constexpr const char* kResetNumber = "17011112222";
constexpr const char* kResetCode = "135790";
// Typed into both fields of the new-password step, so the password and its repetition match.
constexpr const char* kResetPassword = "kvn2026new";

// The text of the progress HUD on the key window. It is empty when there is no window, no HUD, or
// a HUD that is not showing. The waits compare it with the exact message the reset screens show.
std::string keyWindowHud() {
    auto window = ui::Application::shared().keyWindow();
    auto hud = window ? ui::ProgressHUD::HUDForView(window) : nullptr;
    return hud && hud->isShowing() ? hud->labelText() : std::string();
}

// Sets the text and then sends the editing-changed event, so the field's editing handlers run as
// they would for real typing.
void typeInto(const std::shared_ptr<ui::TextField>& field, const std::string& text) {
    field->setText(text);
    field->sendActions(ui::ControlEventEditingChanged);
}

// The password reset from the page's "忘记密码": number, code, new password, back to the root.
bool tourPasswordReset(IndexViewController& page, const std::shared_ptr<ui::NavigationController>& navigation,
                       const TourCamera& camera) {
    auto& loop = fnd::RunLoop::main();
    page.indexWebView()->evaluateJavaScript("forgot()");
    std::shared_ptr<VerifyPhoneViewController> identity;
    // Polls the top of the stack until it is the identity step; the assignment inside the
    // predicate leaves `identity` pointing at that screen when the wait succeeds.
    if (!tourWait(loop, [&] {
            return (identity = std::dynamic_pointer_cast<VerifyPhoneViewController>(navigation->topViewController())) !=
                   nullptr;
        }, kBridgeReplies))
        return camera.fail("忘记密码 did not open the password reset");
    loop.advance(kBridgeSettle);
    auto& form = *identity->verifyPhoneView;
    typeInto(form.phoneTextField(), kResetNumber);
    form.getCodeBtn()->simulateTap();
    // The HUD text is the sign that the server accepted the code request; an exact match is
    // needed, so any other message times out as a failure.
    if (!tourWait(loop, [] { return keyWindowHud() == "验证码已发送"; }, kBridgeReplies))
        return camera.fail("the reset code was not sent");
    loop.advance(3);   // the countdown runs on
    typeInto(form.veriCodeTextField(), kResetCode);
    if (!camera.snapshot("reset-identity")) return false;
    form.submitBtn()->simulateTap();
    std::shared_ptr<VerifyPhoneViewController> step;
    // The new-password form is a second VerifyPhoneViewController, told apart by type 1. Each call
    // refreshes `step`, so later lines use whatever is on top at that moment.
    const auto newPasswordShown = [&] {
        step = std::dynamic_pointer_cast<VerifyPhoneViewController>(navigation->topViewController());
        return step && step->type == 1;
    };
    // A real-named subscriber passes the liveness check first, with the kit of this machine.
    std::shared_ptr<kit::LocalLivenessCaptureController> kit;
    // Either outcome ends this wait: the new-password step directly, or a local liveness kit on
    // the identity screen while it presents a screen. The result is not checked here because the
    // lines below test the same conditions again.
    tourWait(loop, [&] {
        kit = std::dynamic_pointer_cast<kit::LocalLivenessCaptureController>(identity->livenessController());
        return newPasswordShown() || (kit && identity->presentedViewController());
    }, kBridgeReplies);
    // Only when the kit came up and the new-password step did not does the tour photograph the kit
    // and tap start. The long wait covers frames taken in real time.
    if (!newPasswordShown() && kit) {
        loop.advance(kBridgeSettle);
        if (!camera.snapshot("reset-liveness")) return false;
        kit->startButton()->simulateTap();
        tourWait(loop, newPasswordShown, kLivenessRun);
    }
    // Reached after the liveness run, and also when either wait above timed out, so any timeout is
    // reported here.
    if (!newPasswordShown()) return camera.fail("the identity check did not lead to the new password");
    loop.advance(kBridgeSettle);
    // The new-password form reuses the phone field for the password and the code field for its
    // confirmation.
    typeInto(step->verifyPhoneView->phoneTextField(), kResetPassword);
    typeInto(step->verifyPhoneView->veriCodeTextField(), kResetPassword);
    if (!camera.snapshot("reset-new-password")) return false;
    step->verifyPhoneView->submitBtn()->simulateTap();
    if (!tourWait(loop, [] { return keyWindowHud() == "修改成功"; }, kBridgeReplies))
        return camera.fail("the new password was not accepted");
    // Half a loop second lets the success HUD be photographed while it still shows.
    loop.advance(0.5);
    if (!camera.snapshot("reset-done")) return false;
    // After one second beyond the settle time, the stack must hold only its root; a deeper stack
    // fails the reset.
    loop.advance(kBridgeSettle + 1);
    if (navigation->viewControllers().size() != 1) return camera.fail("the reset did not end at the root");
    return true;
}

}  // namespace

// Returns false only on a failed step or snapshot. A missing tile, or a page not served over http,
// is logged and returns true so the rest of the tour still runs.
bool tourIdPhotos(const AppDelegate& delegate, const TourCamera& camera, const PageWait& waitForPage) {
    auto& loop = fnd::RunLoop::main();
    const auto shell = delegate.tsvBarController();
    const auto navigation = shell ? shell->navigationController() : nullptr;
    if (!navigation) return camera.fail("no tab shell for the ID-photo page");
    if (!openHomeTile(delegate, "idPhotos.html")) {
        fnd::AppLog::log("tour: no ID-photo tile on the home tab");
        return true;
    }
    loop.advance(kBridgeSettle);
    const auto page = std::dynamic_pointer_cast<IndexViewController>(navigation->topViewController());
    if (!page) return camera.fail("the ID-photo tile did not open a web page");
    // The tile must have opened the ID-photo address itself; the failure names the address it did
    // open, or "no address".
    if (!page->urlHome || page->urlHome->find("idPhotos.html") == std::string::npos)
        return camera.fail("the ID-photo tile opened " + page->urlHome.value_or("no address"));
    // The wait ends either when the page's script has set window.received or when the page shows
    // the network-error title; the next check tells these two cases apart.
    if (!waitForPage(*page, "!!window.received || document.title === '网络异常'"))
        return camera.fail("the ID-photo page did not load");
    const auto webView = page->indexWebView();
    // A main document whose address does not start with http counts as unavailable: the tour logs
    // it, goes back to the root and counts the step as passed.
    if (!webView->mainDocumentURL() || webView->mainDocumentURL()->rfind("http", 0) != 0) {
        fnd::AppLog::log("tour: the ID-photo page is not available");
        navigation->popToRootViewController(false);
        loop.advance(kBridgeSettle);
        return true;
    }
    if (!camera.snapshot("idphotos-page")) return false;

    // The front with the document camera.
    webView->evaluateJavaScript("camera('front')");
    std::shared_ptr<CameraViewController> documentCamera;
    // The document camera is presented over the page, not pushed, so it is looked for as the
    // page's presented controller.
    if (!tourWait(loop, [&] {
            return (documentCamera = std::dynamic_pointer_cast<CameraViewController>(page->presentedViewController())) !=
                   nullptr;
        }, kBridgeReplies))
        return camera.fail("拍正面 did not open the document camera");
    loop.advance(kBridgeSettle);
    if (!camera.snapshot("idphotos-camera")) return false;
    documentCamera->shutterButton()->simulateTap();
    // The page counts as back once nothing is presented over it any more.
    if (!tourWait(loop, [&] { return !page->presentedViewController(); }, kBridgeReplies))
        return camera.fail("the document camera did not close after its shot");
    loop.advance(kBridgeSettle);
    // Success here means the picture reached the page's script, not only that the camera closed.
    if (!waitForPage(*page, "!!(window.received && window.received.front)"))
        return camera.fail("the page did not get the front picture");

    // The back from the album, through the crop step.
    webView->evaluateJavaScript("album('back')");
    std::shared_ptr<ui::ImagePickerController> picker;
    if (!tourWait(loop, [&] {
            return (picker = std::dynamic_pointer_cast<ui::ImagePickerController>(page->presentedViewController())) !=
                   nullptr;
        }, kBridgeReplies))
        return camera.fail("相册选反面 did not open the album");
    loop.advance(kBridgeSettle);
    // At least two cells are required, so size() - 2 cannot wrap around as an unsigned value; with
    // five cells, index 3 is tapped.
    if (picker->albumCells().size() < 2) return camera.fail("the album holds no card photos");
    picker->albumCells()[picker->albumCells().size() - 2]->simulateTap();
    loop.advance(kBridgeSettle);
    // The right button confirms the pick. The crop screen then comes up as the top of a navigation
    // controller presented over the page, which the wait below unwraps.
    picker->rightButton()->simulateTap();
    std::shared_ptr<ui::ImageCropViewController> crop;
    if (!tourWait(loop, [&] {
            auto presented = std::dynamic_pointer_cast<ui::NavigationController>(page->presentedViewController());
            crop = presented ? std::dynamic_pointer_cast<ui::ImageCropViewController>(presented->topViewController())
                             : nullptr;
            return crop != nullptr;
        }, kBridgeReplies))
        return camera.fail("the album picture did not reach the crop screen");
    loop.advance(kBridgeSettle);
    if (!camera.snapshot("idphotos-crop")) return false;
    crop->doneButton()->simulateTap();
    loop.advance(kBridgeSettle);
    if (!waitForPage(*page, "!!(window.received && window.received.back)"))
        return camera.fail("the page did not get the back picture");

    // The city, then the position: "localInfo" answers the last known position at once,
    // which is zeros until the locating the city started has reported.
    webView->evaluateJavaScript("city();");
    loop.advance(kBridgeSettle);
    // city.length is non-zero only once a non-empty city name has come back.
    if (!waitForPage(*page, "!!(window.received && window.received.city.length)"))
        return camera.fail("the page did not get the city");
    // Asked only after the city has arrived, in the order the comment above requires.
    webView->evaluateJavaScript("position();");
    loop.advance(kBridgeSettle);
    if (!waitForPage(*page, "!!(window.received && window.received.position)"))
        return camera.fail("the page did not get the position");
    if (!camera.snapshot("idphotos-both")) return false;

    // The reset runs on the same page and stack; a failure in it fails the whole ID-photo step.
    if (!tourPasswordReset(*page, navigation, camera)) return false;
    // Pops whether or not the reset already ended at the root, so the next tour step starts from
    // the root.
    navigation->popToRootViewController(false);
    loop.advance(kBridgeSettle);
    return true;
}

}  // namespace kvn
