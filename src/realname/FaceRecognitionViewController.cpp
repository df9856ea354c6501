/*
 * Runs the liveness check screen: it embeds the liveness kit's capture controller, and when the
 * kit delivers a blob and frames it checks the name and ID number. It then hands the work to
 * LivenessPipeline with hooks that record the score, upload the images, store their addresses and
 * build the report body. A finished report dismisses this screen and pushes the certification
 * success page; a failure shows an alert or a toast and dismisses. LivenessImageSet turns the
 * first four frames into eight base64 images.
 */
#include "realname/FaceRecognitionViewController.h"

#include "core/CommonFunc.h"
#include "core/EBF.h"
#include "core/IdImageHelper.h"
#include "core/PostHttpRequest.h"
#include "core/TypeJugdmentManager.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "realname/FaceCloudClient.h"
#include "realname/JVRCertiSuccessViewController.h"
#include "realname/LivenessPipeline.h"
#include "realname/RealNameToast.h"
#include "realname/UploadFileRequest.h"

#include <cstdio>

namespace kvn {

namespace {

constexpr double kToastHeight = 40;

}  // namespace

// A camera frame is decoded straight at half its size (a JPEG decodes at halves
// directly): the whole frame is never decoded for the upload.
std::shared_ptr<ui::Image> LivenessImageSet::halfSize(const std::shared_ptr<ui::Image>& frame) {
    // A null frame gives null, so the set cannot be built from it.
    if (!frame) return nullptr;
    // A 1280×720 frame gives 640×360.
    return EBF::imageWithImage(frame, ui::Size{frame->pixelWidth() / 2.0, frame->pixelHeight() / 2.0});
}

std::optional<LivenessImageSet> LivenessImageSet::build(const std::vector<kit::LivenessFrame>& frames) {
    // Fewer than four frames give none; frames after the fourth are ignored.
    if (frames.size() < 4) return std::nullopt;
    LivenessImageSet set;
    for (std::size_t i = 0; i < 4; ++i) {
        auto half = halfSize(frames[i].image);
        auto plain = IdImageHelper::UIImageToBase64Str(half);
        auto marked = IdImageHelper::UIImageToBase64Str(IdImageHelper::watermarked(half));
        // One frame that fails to encode fails the whole set; no partial set is returned.
        if (!plain || !marked) return std::nullopt;
        // Frame i's plain image goes at i and its watermarked one at i + 4, e.g. frame 2 at 2 and
        // 6.
        set.images[i] = std::move(*plain);
        set.images[i + 4] = std::move(*marked);
    }
    return set;
}

std::shared_ptr<FaceRecognitionViewController> FaceRecognitionViewController::create() {
    return ViewController::make<FaceRecognitionViewController>();
}

void FaceRecognitionViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    livenessbaseSet();
}

void FaceRecognitionViewController::livenessbaseSet() {
    // A 10-second run.
    kit_ = kit::LivenessCaptureController::initWithDuration(
        10.0, (fnd::Bundle::resourceRoot() / "liveness" / "LivenessKit.bundle").string(),
        LivenessPipeline::resource("track", "model"), LivenessPipeline::resource("liveness", "model"));
    // The kit's callbacks are run by handing each block to the main queue.
    kit_->setDelegate(std::static_pointer_cast<FaceRecognitionViewController>(shared_from_this()),
                      [](std::function<void()> block) { fnd::dispatch::main(std::move(block)); },
                      {kit::LivenessMotionBlink, kit::LivenessMotionOpenMouth, kit::LivenessMotionNod,
                       kit::LivenessMotionShakeHead});
    kit_->setOutputType(1, 1);
    kit_->setBVoicePrompt(true);
    addChildViewController(kit_);
    // Added as a child before its view goes in, with the view filling this screen's bounds as they
    // are at load.
    kit_->view()->setFrame(view()->bounds());
    view()->addSubview(kit_->view());
}

void FaceRecognitionViewController::showHud() {
    // Without a HUD window no HUD is shown, and hideHud then finds nothing.
    if (!realNameHudWindow()) return;
    // An earlier HUD is removed first so repeated runs don't stack them.
    if (hud_) hud_->removeFromSuperview();
    hud_ = showRealNameHud("认证中...", ui::Size{150, 100});
}

void FaceRecognitionViewController::hideHud() {
    if (!hud_) return;
    hud_->hide(true);
    // Reset so a second hideHud does nothing.
    hud_.reset();
}

void FaceRecognitionViewController::showAlert(const std::string& title, const std::string& message) {
    ui::AlertView::create(title, message, {}, std::string("知道了"))->show();
}

void FaceRecognitionViewController::toastAndDismiss(const std::string& text) {
    RealNameToast::show(text, ui::Screen::main().size().height / 2, kToastHeight);
    dismissViewController(true);
}

void FaceRecognitionViewController::livenessDidSuccessfulGetData(const fnd::Bytes& blob,
                                                                  const std::vector<kit::LivenessFrame>& frames) {
    // The HUD is shown before the checks, so each early return hides it again.
    showHud();
    if (TypeJugdmentManager::isEmptyString(cerName) || TypeJugdmentManager::isEmptyString(cerNumber)) {
        hideHud();
        toastAndDismiss("身份证号码或姓名不能为空");
        return;
    }
    // The upload needs four frames; a run without them, or without a blob, is a failed run.
    if (frames.size() < 4 || blob.empty()) {
        hideHud();
        showAlert("", "检测失败，请重新检测");
        return;
    }
    // The screen is kept strongly only as hooks.owner; the callbacks hold it weakly.
    const auto self = std::static_pointer_cast<FaceRecognitionViewController>(shared_from_this());
    const std::weak_ptr<FaceRecognitionViewController> weak = self;
    // Every hook runs only while the screen lives (the pipeline checks its owner first).
    const auto screen = [weak] { return weak.lock(); };
    LivenessPipeline::Hooks hooks;
    hooks.owner = self;
    hooks.scored = [screen](float score) { screen()->verify_score = score; };
    hooks.upload = [](std::vector<std::string> images, UploadFileRequest::Completion done) {
        UploadFileRequest::jvrUpload(std::move(images), std::move(done));
    };
    hooks.uploaded = [screen](const std::vector<std::string>& addresses) { screen()->storeAddresses(addresses); };
    hooks.reportBody = [screen] { return screen()->reportBody(); };
    // A failed Verify step keeps the screen with the mismatch alert so the user can try again; any
    // other step toasts and dismisses.
    hooks.failed = [screen](LivenessPipeline::Step step) {
        const auto me = screen();
        me->hideHud();
        if (step == LivenessPipeline::Step::Verify)
            me->showAlert(kMismatchTitle, kMismatchMessage);
        else
            me->toastAndDismiss("验证失败，请重试");
    };
    hooks.reported = [screen] {
        const auto me = screen();
        me->hideHud();
        me->gotojvrCertiSuccessVC();
    };
    LivenessPipeline::run(blob, frames, *cerNumber, *cerName, std::move(hooks));
}

void FaceRecognitionViewController::storeAddresses(const std::vector<std::string>& addresses) {
    // The eight fields in the order reportBody lists them, so each address keeps its index.
    LivenessPipeline::storeAddresses(addresses, imgPath,
                                     {&nsyTtCertiHtUrl, &nsyYtCertiHtUrl, &nsyDtCertiHtUrl, &nsyZyCertiHtUrl,
                                      &ttCertiHtUrl, &ytCertiHtUrl, &dtCertiHtUrl, &zyCertiHtUrl});
}

std::string FaceRecognitionViewController::reportBody() const {
    char score[64];
    // "%f" prints six decimals: 0.85 as float prints "0.850000".
    std::snprintf(score, sizeof score, "%f", static_cast<double>(verify_score));
    return reportBody(fnd::describe(UserLoginDataManager::getLoginNum()),
                      fnd::describe(UserLoginDataManager::getJvr_user_id()), score,
                      {nsyTtCertiHtUrl, nsyYtCertiHtUrl, nsyDtCertiHtUrl, nsyZyCertiHtUrl, ttCertiHtUrl, ytCertiHtUrl,
                       dtCertiHtUrl, zyCertiHtUrl});
}

// Indexes 0–3 fill the nsy* keys and 4–7 the others, in the order storeAddresses filled them; the
// keys are written in a different order, but each takes its own index.
std::string FaceRecognitionViewController::reportBody(const std::string& phone, const std::string& userId,
                                                      const std::string& score,
                                                      const std::array<std::string, 8>& addresses) {
    fnd::Json body = fnd::Json::object();
    body["phone"] = phone;
    body["userId"] = userId;
    body["score"] = score;
    body["ttCertiHtUrl"] = addresses[4];
    body["nsyTtCertiHtUrl"] = addresses[0];
    body["zyCertiHtUrl"] = addresses[7];
    body["nsyZyCertiHtUrl"] = addresses[3];
    body["ytCertiHtUrl"] = addresses[5];
    body["nsyYtCertiHtUrl"] = addresses[1];
    body["dtCertiHtUrl"] = addresses[6];
    body["nsyDtCertiHtUrl"] = addresses[2];
    return fnd::writeJson(body);
}

void FaceRecognitionViewController::gotojvrCertiSuccessVC() {
    auto page = JVRCertiSuccessViewController::create();
    page->name = cerName;
    page->idNumber = cerNumber;
    // Dismissed without animation, then the page is pushed only when there is a navigation
    // controller; without one it is not shown.
    dismissViewController(false);
    if (auto navigation = navigationController()) navigation->pushViewController(page, true);
}

void FaceRecognitionViewController::livenessDidFailWithErrorType(int, int, int, const fnd::Bytes&,
                                                                 const std::vector<kit::LivenessFrame>&) {
    // The error codes and data are not read; every failure gets the same alert.
    showAlert("", "检测失败，请重新检测");
}

void FaceRecognitionViewController::livenessDidCancelWithDetectionType(int, int) {
    // Cancelling pops this screen when it sits in a navigation controller.
    if (auto navigation = navigationController()) navigation->popViewController(true);
}

}  // namespace kvn
