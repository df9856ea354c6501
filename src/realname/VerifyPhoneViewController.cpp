/*
 * Runs the password reset as a chain of posts. For type 0 the code button runs isUserRegister then
 * sendMessage, and the next button runs checkSmsCodeAndPhone, checkRealName and getUseridBymobile;
 * when "isrealname" is "0" the liveness kit, LivenessPipeline and checkcertification follow, and
 * openNewPasswordStep then pushes a type 1 screen carrying the code, identity, score and user id.
 * The type 1 screen posts forgetPasswordList and pops to the root after a delay. The screen's own
 * requests go through post, which holds the screen weakly and gives each ending (no data, a reply,
 * a transport error) to one handler; the form owns the HUD and the submit lock, and formMessage
 * releases the lock.
 */
#include "realname/VerifyPhoneViewController.h"

#include "core/CommonFunc.h"
#include "core/JsonFields.h"
#include "core/PostHttpRequest.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Color.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"
#include "realname/FaceCloudClient.h"
#include "realname/FaceRecognitionViewController.h"
#include "realname/LivenessPipeline.h"
#include "realname/UploadFileRequest.h"
#include "realname/VerifyPhoneView.h"

#include <cstdio>

namespace kvn {

namespace {

constexpr const char* kWorking = "正在处理...";

// None when the object is missing, not an object, or lacks the key; otherwise a copy of the value,
// of any type.
std::optional<fnd::Json> objectAt(const std::optional<fnd::Json>& object, const char* key) {
    if (!object || !object->is_object()) return std::nullopt;
    const auto it = object->find(key);
    if (it == object->end()) return std::nullopt;
    return *it;
}

bool succeeded(const std::optional<fnd::Json>& envelope) {
    // A missing envelope counts as a failure.
    return envelope && PostHttpRequest::getRespCodeisSuccess(*envelope);
}

// The server's "MESSAGE" text, or `fallback` when it is missing or empty.
std::string messageOr(const std::optional<fnd::Json>& envelope, const char* fallback) {
    const auto message = jsonText(envelope, "MESSAGE");
    // {"MESSAGE":""} and a missing "MESSAGE" both give `fallback`.
    return message && !message->empty() ? *message : std::string(fallback);
}

}  // namespace

std::shared_ptr<VerifyPhoneViewController> VerifyPhoneViewController::create(int type) {
    auto screen = ViewController::make<VerifyPhoneViewController>();
    // Set before the view loads, because viewDidLoad reads it for the title and the form.
    screen->type = type;
    return screen;
}

VerifyPhoneViewController::~VerifyPhoneViewController() {
    // Stops a pending pop to the root and the form's countdown before the screen goes.
    if (pushTimer_) pushTimer_->invalidate();
    if (verifyPhoneView) verifyPhoneView->removeView();
}

std::shared_ptr<VerifyPhoneViewController> VerifyPhoneViewController::self() {
    return std::static_pointer_cast<VerifyPhoneViewController>(shared_from_this());
}

// ---- screen ----

void VerifyPhoneViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white(240.0 / 255));
    createNavigationBarWithTitle(type == 0 ? "身份验证" : "重置密码", true, "");
    const auto bounds = view()->bounds();
    // The form fills the view below the bar: with a 667-point view it is 667 − kBarHeight high.
    verifyPhoneView = VerifyPhoneView::create(
        ui::Rect::make(0, kBarHeight, bounds.width(), bounds.height() - kBarHeight), type);
    const std::weak_ptr<VerifyPhoneViewController> weak = self();
    // The form lives in the screen's view, so its blocks hold the screen weakly to avoid a cycle.
    verifyPhoneView->getCodeBtnBlock = [weak] {
        if (auto screen = weak.lock()) screen->isUserRegister();
    };
    verifyPhoneView->submitBtnBlock = [weak] {
        auto screen = weak.lock();
        if (!screen) return;
        if (screen->type == 0) screen->checkSmsCodeAndPhone();
        else screen->forgetPasswordList();
    };
    view()->addSubview(verifyPhoneView);
}

void VerifyPhoneViewController::viewWillAppear(bool animated) {
    MySuperViewController::viewWillAppear(animated);
    // Each time the screen comes back into view, a pending pop to the root is cancelled.
    if (pushTimer_) {
        pushTimer_->invalidate();
        pushTimer_.reset();
    }
}

void VerifyPhoneViewController::viewWillDisappear(bool animated) {
    MySuperViewController::viewWillDisappear(animated);
    // On leaving, the HUD is hidden and submit reopened, with no text.
    if (verifyPhoneView) verifyPhoneView->restNextBtn(std::nullopt);
}

void VerifyPhoneViewController::leftBarButtonItemClick(ui::Button&) {
    auto navigation = navigationController();
    if (!navigation) return;
    // Type 0 goes back one screen; type 1 returns to the root, past the type 0 screen.
    if (type == 0) navigation->popViewController(true);
    else navigation->popToRootViewController(true);
}

void VerifyPhoneViewController::formMessage(const std::optional<std::string>& text) {
    if (verifyPhoneView) verifyPhoneView->restNextBtn(text);
}

// ---- requests ----

void VerifyPhoneViewController::post(const char* path, const fnd::Json& body, Handler handler) {
    // A reply arriving after the screen is gone is dropped; a transport error is still logged.
    const std::weak_ptr<VerifyPhoneViewController> weak = self();
    PostHttpRequest::POSTRequestUrlStr(
        fnd::Settings::shared().string("ServerBase") + path, fnd::writeJson(body), CommonFunc::bodyKey(),
        [weak, handler](const fnd::Bytes& reply) {
            auto screen = weak.lock();
            if (!screen) return;
            // An empty reply is NoData; otherwise the envelope may still be none when the reply
            // does not decipher.
            if (reply.empty()) handler(*screen, Ended::NoData, std::nullopt);
            else handler(*screen, Ended::Reply, PostHttpRequest::getResultData(reply));
        },
        [weak, handler, path](const net::HttpError& error) {
            fnd::AppLog::log(std::string("password reset: ") + path + " failed: " + error.description);
            if (auto screen = weak.lock()) handler(*screen, Ended::TransportError, std::nullopt);
        });
}

fnd::Json VerifyPhoneViewController::isUserRegisterBody() const {
    return fnd::Json::object({{"baseMobile", verifyPhoneView->getPhoneText()}});
}

fnd::Json VerifyPhoneViewController::sendMessageBody() const {
    fnd::Json body = fnd::Json::object();
    body["number"] = verifyPhoneView->getPhoneText();
    // The fixed "type" text "2" goes with every code request.
    body["type"] = "2";
    return body;
}

fnd::Json VerifyPhoneViewController::checkSmsCodeBody() const {
    fnd::Json body = fnd::Json::object();
    body["baseMobile"] = verifyPhoneView->getPhoneText();
    body["smscode"] = verifyPhoneView->getVeriCodeText();
    return body;
}

// The user id lookup sends the same {"baseMobile"} body as the registration check.
fnd::Json VerifyPhoneViewController::userIdBody() const { return isUserRegisterBody(); }

std::string VerifyPhoneViewController::scoreText() const {
    char text[64];
    // Two decimals: a score of 0.8765 is sent as "0.88", and 0 as "0.00".
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(score));
    return text;
}

fnd::Json VerifyPhoneViewController::checkcertificationBody() const {
    fnd::Json body = fnd::Json::object();
    body["baseMobile"] = verifyPhoneView->getPhoneText();
    body["cnName"] = cnName;
    body["idNumber"] = idNumber;
    body["score"] = scoreText();
    body["validatecode"] = verifyPhoneView->getVeriCodeText();
    return body;
}

fnd::Json VerifyPhoneViewController::forgetPasswordBody() const {
    fnd::Json body = fnd::Json::object();
    body["userId"] = userId;
    // On the type 1 screen the first field holds the new password; the code, identity and score
    // were carried over by openNewPasswordStep.
    body["new_pwd"] = verifyPhoneView->getPhoneText();
    body["validatecode"] = validatecode;
    body["idNumber"] = idNumber;
    body["cnName"] = cnName;
    body["score"] = scoreText();
    return body;
}

std::string VerifyPhoneViewController::reportBody() const {
    // The eight addresses go in the order LivenessPipeline::storeAddresses filled them.
    return FaceRecognitionViewController::reportBody(
        verifyPhoneView->getPhoneText(), userId, scoreText(),
        {nsyTtCertiHtUrl, nsyYtCertiHtUrl, nsyDtCertiHtUrl, nsyZyCertiHtUrl, ttCertiHtUrl, ytCertiHtUrl, dtCertiHtUrl,
         zyCertiHtUrl});
}

// ---- identity check: code ----

void VerifyPhoneViewController::isUserRegister() {
    post(kIsUserRegisterPath, isUserRegisterBody(), [](VerifyPhoneViewController& screen, Ended ended,
                                                       const std::optional<fnd::Json>& envelope) {
        if (screen.failedCodeStep(ended, envelope)) return;
        auto& form = *screen.verifyPhoneView;
        // "rspData" nested in "rspData" equal to "1" ends the step with the countdown reset; any
        // other value goes on to the countdown and the SMS.
        if (jsonText(objectAt(envelope, "rspData"), "rspData") == std::optional<std::string>("1")) {
            form.restTimer();
            form.showHubOnlyText("该手机号未注册");
            return;
        }
        form.startTimer();
        screen.sendMessage();
    });
}

void VerifyPhoneViewController::sendMessage() {
    post(kSendMessagePath, sendMessageBody(), [](VerifyPhoneViewController& screen, Ended ended,
                                                 const std::optional<fnd::Json>& envelope) {
        if (screen.failedCodeStep(ended, envelope)) return;
        auto& form = *screen.verifyPhoneView;
        // Only "RESULT" equal to "0" counts as sent; anything else resets the countdown so a new
        // code can be asked for.
        if (jsonText(envelope, "RESULT") == std::optional<std::string>("0")) {
            form.showHubOnlyText("验证码已发送");
        } else {
            form.restTimer();
            form.showHubOnlyText("验证码发送失败，请重试");
        }
    });
}

// The code steps fail alike: quietly without data, else with the timer reset and the
// network text or the server's message (the busy text without one).
bool VerifyPhoneViewController::failedCodeStep(Ended ended, const std::optional<fnd::Json>& envelope) {
    if (ended == Ended::NoData) return true;
    if (ended == Ended::Reply && succeeded(envelope)) return false;
    verifyPhoneView->restTimer();
    // A transport failure shows the network text directly; a refused reply goes through
    // formMessage, which also hides the current HUD.
    if (ended == Ended::TransportError)
        verifyPhoneView->showHubOnlyText(kNetworkError);
    else
        formMessage(messageOr(envelope, kBusy));
    return true;
}

// ---- identity check: code, real name, user id ----

// Steps 4 to 6 fail alike: the server's message or the busy text, the network text.
bool VerifyPhoneViewController::failedStep(Ended ended, const std::optional<fnd::Json>& envelope) {
    // Each failure goes through formMessage, which hides the spinner from checkSmsCodeAndPhone and
    // reopens submit.
    if (ended == Ended::NoData) formMessage(std::string(kBusy));
    else if (ended == Ended::TransportError) formMessage(std::string(kNetworkError));
    else if (!succeeded(envelope)) formMessage(messageOr(envelope, kBusy));
    else return false;
    return true;
}

void VerifyPhoneViewController::checkSmsCodeAndPhone() {
    // The spinner does not hide itself; it stays until a step ends through formMessage.
    verifyPhoneView->showHubText(kWorking, VerifyPhoneView::HubSpinner, false);
    post(kCheckSmsCodePath, checkSmsCodeBody(), [](VerifyPhoneViewController& screen, Ended ended,
                                                   const std::optional<fnd::Json>& envelope) {
        if (screen.failedStep(ended, envelope)) return;
        // "yesorno" must be exactly "0"; a missing value fails as a wrong code does.
        if (jsonText(objectAt(envelope, "rspData"), "yesorno") != std::optional<std::string>("0")) {
            screen.formMessage(messageOr(envelope, "手机号或验证码错误"));
            return;
        }
        screen.checkRealName();
    });
}

void VerifyPhoneViewController::checkRealName() {
    // The real-name check posts the same body as the code check.
    post(kCheckRealNamePath, checkSmsCodeBody(), [](VerifyPhoneViewController& screen, Ended ended,
                                                    const std::optional<fnd::Json>& envelope) {
        if (screen.failedStep(ended, envelope)) return;
        const auto data = objectAt(envelope, "rspData");
        // Missing fields become empty strings, so only an "isrealname" of "0" later leads to the
        // liveness check.
        screen.isrealname = jsonText(data, "isrealname").value_or("");
        screen.idNumber = jsonText(data, "idNumber").value_or("");
        screen.cnName = jsonText(data, "cnName").value_or("");
        screen.getUseridBymobile();
    });
}

void VerifyPhoneViewController::getUseridBymobile() {
    post(kUserIdPath, userIdBody(), [](VerifyPhoneViewController& screen, Ended ended,
                                       const std::optional<fnd::Json>& envelope) {
        if (screen.failedStep(ended, envelope)) return;
        screen.userId = jsonText(objectAt(envelope, "rspData"), "userId").value_or("");
        // The spinner is hidden and submit reopened before either branch.
        screen.formMessage(std::nullopt);
        if (screen.isrealname == "0") {
            screen.startLiveness();
        } else {
            // Without the liveness check the score is 0, sent on as "0.00".
            screen.score = 0;
            screen.openNewPasswordStep();
        }
    });
}

void VerifyPhoneViewController::openNewPasswordStep() {
    auto next = create(1);
    // The code is read from this form's field now; the next screen reuses it as "validatecode".
    next->validatecode = verifyPhoneView->getVeriCodeText();
    next->idNumber = idNumber;
    next->cnName = cnName;
    next->score = score;
    next->userId = userId;
    if (auto navigation = navigationController()) navigation->pushViewController(next, true);
}

// ---- identity check: liveness ----

void VerifyPhoneViewController::startLiveness() {
    kit_ = kit::LivenessCaptureController::initWithDuration(
        10.0, (fnd::Bundle::resourceRoot() / "liveness" / "LivenessKit.bundle").string(),
        LivenessPipeline::resource("track", "model"), LivenessPipeline::resource("liveness", "model"));
    // Kit callbacks are moved onto the main run loop by the given dispatcher; the four motions are
    // the ones the kit asks for.
    kit_->setDelegate(self(), [](std::function<void()> block) { fnd::dispatch::main(std::move(block)); },
                      {kit::LivenessMotionBlink, kit::LivenessMotionOpenMouth, kit::LivenessMotionNod,
                       kit::LivenessMotionShakeHead});
    kit_->setOutputType(1, 1);
    kit_->setBVoicePrompt(true);
    auto navigation = ui::NavigationController::create(kit_);
    navigation->setNavigationBarHidden(true);
    // The kit is shown inside its own navigation controller with the bar hidden.
    presentViewController(navigation, true);
}

void VerifyPhoneViewController::dismissLiveness() {
    // Dismisses only when something is presented, so a second call does nothing.
    if (presentedViewController()) dismissViewController(true);
}

void VerifyPhoneViewController::faceFailure() {
    formMessage(std::nullopt);
    ui::AlertView::create(kFaceFailureTitle, kFaceFailureMessage, {}, std::string("知道了"))->show();
}

void VerifyPhoneViewController::livenessDidCancelWithDetectionType(int, int) {
    // A cancel reopens the form and closes the kit.
    formMessage(std::nullopt);
    dismissLiveness();
}

void VerifyPhoneViewController::livenessDidFailWithErrorType(int, int, int, const fnd::Bytes&,
                                                             const std::vector<kit::LivenessFrame>&) {
    faceFailure();
}

void VerifyPhoneViewController::livenessDidSuccessfulGetData(const fnd::Bytes& blob,
                                                             const std::vector<kit::LivenessFrame>& frames) {
    // The upload needs four frames: a run without them fails as a mismatch does.
    if (frames.size() < 4) {
        faceFailure();
        return;
    }
    // This spinner stays until formMessage or faceFailure hides it.
    verifyPhoneView->showHubText("认证中...", VerifyPhoneView::HubSpinner, false);
    const auto me = self();
    const std::weak_ptr<VerifyPhoneViewController> weak = me;
    // Every hook runs only while the screen lives (the pipeline checks its owner first).
    const auto screen = [weak] { return weak.lock(); };
    LivenessPipeline::Hooks hooks;
    hooks.owner = me;
    hooks.scored = [screen](float value) { screen()->score = value; };
    // Uses the typed number as "phone" instead of the stored login number; the count is read
    // before the images are moved.
    hooks.upload = [screen](std::vector<std::string> images, UploadFileRequest::Completion done) {
        const std::size_t sent = images.size();
        UploadFileRequest::send(UploadFileRequest::kJvrUploadPath,
                                UploadFileRequest::jvrUploadBody(std::move(images),
                                                                 screen()->verifyPhoneView->getPhoneText()),
                                sent, std::move(done));
    };
    hooks.uploaded = [screen](const std::vector<std::string>& addresses) {
        const auto owner = screen();
        // The addresses go into imgPath and the eight fields in this order, the same order
        // reportBody reads them back.
        LivenessPipeline::storeAddresses(addresses, owner->imgPath,
                                         {&owner->nsyTtCertiHtUrl, &owner->nsyYtCertiHtUrl, &owner->nsyDtCertiHtUrl,
                                          &owner->nsyZyCertiHtUrl, &owner->ttCertiHtUrl, &owner->ytCertiHtUrl,
                                          &owner->dtCertiHtUrl, &owner->zyCertiHtUrl});
    };
    hooks.reportBody = [screen] { return screen()->reportBody(); };
    hooks.failed = [screen](LivenessPipeline::Step) { screen()->faceFailure(); };
    // After the report, the certification check decides whether the reset may go on.
    hooks.reported = [screen] { screen()->checkcertification(); };
    LivenessPipeline::run(blob, frames, idNumber, cnName, std::move(hooks));
}

void VerifyPhoneViewController::checkcertification() {
    post(kCheckCertificationPath, checkcertificationBody(), [](VerifyPhoneViewController& screen, Ended ended,
                                                               const std::optional<fnd::Json>& envelope) {
        // Every ending other than a successful reply counts as a failed face check.
        if (ended != Ended::Reply || !succeeded(envelope)) return screen.faceFailure();
        const auto data = objectAt(envelope, "rspData");
        // The identity is taken from this reply before "isrealname" is tested, so it replaces the
        // values from checkRealName.
        screen.idNumber = jsonText(data, "idNumber").value_or("");
        screen.cnName = jsonText(data, "cnName").value_or("");
        screen.formMessage(std::nullopt);
        if (jsonText(data, "isrealname") != std::optional<std::string>("0")) return screen.faceFailure();
        // The kit is closed before the new password step is pushed.
        screen.dismissLiveness();
        screen.openNewPasswordStep();
    });
}

// ---- new password ----

void VerifyPhoneViewController::forgetPasswordList() {
    verifyPhoneView->showHubText(kWorking, VerifyPhoneView::HubSpinner, false);
    post(kForgetPasswordPath, forgetPasswordBody(), [](VerifyPhoneViewController& screen, Ended ended,
                                                       const std::optional<fnd::Json>& envelope) {
        // The three failures hide the spinner, reopen submit and show their text.
        if (ended == Ended::NoData) return screen.formMessage(std::string(kBusy));
        if (ended == Ended::TransportError) return screen.formMessage(std::string(kNetworkError));
        if (!succeeded(envelope)) return screen.formMessage(messageOr(envelope, "修改失败"));
        screen.formMessage(std::nullopt);
        // The success HUD does not hide itself; it goes when the screen leaves through
        // restNextBtn.
        screen.verifyPhoneView->showHubText("修改成功", VerifyPhoneView::HubCustomImage, false);
        // A pop timer still pending fires at once instead of a second one being scheduled.
        if (screen.pushTimer_ && screen.pushTimer_->isValid()) {
            screen.pushTimer_->fire();
            return;
        }
        const std::weak_ptr<VerifyPhoneViewController> weak = screen.self();
        // A one-shot timer after kPopDelay; it holds the screen weakly, so a screen already gone
        // does not pop anything.
        screen.pushTimer_ = fnd::Timer::scheduled(kPopDelay, false, [weak](fnd::Timer&) {
            auto owner = weak.lock();
            if (!owner) return;
            if (auto navigation = owner->navigationController()) navigation->popToRootViewController(true);
        });
    });
}

}  // namespace kvn
