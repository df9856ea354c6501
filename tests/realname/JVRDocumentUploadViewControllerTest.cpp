// The certification screen against the in-process sandbox (carrier and face cloud):
// both sides, the police check, the upload and the certification; the recognition,
// check, upload and certification failures; edits; a new picture after certification.

#include "realname/JVRDocumentUploadViewController.h"

#include "RealNameSandbox.h"
#include "core/EBF.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "realname/FaceRecognitionViewController.h"
#include "realname/RealNameServices.h"
#include "realname/RealNameToast.h"
#include "sandbox/RealNameReports.h"
#include "support/ScriptedLivenessCapture.h"

#include <gtest/gtest.h>

namespace {

using kvn::JVRDocumentUploadViewController;

class CertificationScreenTest : public realnametest::RealNameSandboxTest {
protected:
    // Points the face cloud at the sandbox and signs in as its second account. It counts
    // "updateRealName" and pushes the certification screen, advancing one second so the screen has
    // appeared.
    void SetUp() override {
        RealNameSandboxTest::SetUp();
        settings.set("FaceCloudBase", server->url());
        login = server->account("17011112222").value()["loginRecord"];
        kvn::EBF::InformationStringWrite(fnd::writeJson(login));
        kvn::EBF::setlogin_type("1");
        window = ui::Window::create();
        root = ui::ViewController::create();
        navigation = ui::NavigationController::create(root);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        token = fnd::NotificationCenter::defaultCenter().addObserver(
            "updateRealName", [this](const fnd::Notification&) { ++updates; });
        screen = JVRDocumentUploadViewController::create();
        navigation->pushViewController(screen, false);
        clock.advance(1);
    }
    void TearDown() override {
        // Alerts left by a test are removed before teardown.
        ui::AlertView::removeAllVisibleAlerts();
        RealNameSandboxTest::TearDown();
    }

    // A shot of the side through the screen's own button or icon, then its replies.
    void shoot(bool front, bool icon = false) {
        // The front uses the first button or image, the back the second.
        if (front)
            icon ? screen->firstImgTap() : screen->firstBtnClick();
        else
            icon ? screen->secondImgTap() : screen->secondBtnClick();
        clock.advance(1);
        // The screen must have presented a camera for the requested side. The camera is cancelled
        // so it delivers nothing, and the picture is handed to imageChooseFinish directly.
        auto camera = std::dynamic_pointer_cast<kvn::JVRCameraViewController>(screen->presentedViewController());
        ASSERT_TRUE(camera);
        EXPECT_EQ(camera->isBackSide, !front);
        camera->cancel();
        clock.advance(1);
        ASSERT_FALSE(screen->presentedViewController());
        // 279×483 is the camera's cut size on a 375×667 screen. Front and back use different fills
        // so the two pictures differ.
        screen->imageChooseFinish(ui::Image::filled(ui::Color::hex(front ? 0xF5F0E1 : 0xE3F2FD), {279, 483}, 1));
        settle();
    }
    void settle() {
        // Waits up to 30 s for the progress HUD to go, then one more second for follow-up work; a
        // timeout fails the test.
        ASSERT_TRUE(clock.runUntil([&] { return !screen->hud(); }, 30));
        clock.advance(1);
    }
    std::string lastToast() {
        // Returns the newest visible toast, or "" when none is shown.
        const auto texts = kvn::RealNameToast::visibleTexts();
        return texts.empty() ? "" : texts.back();
    }
    std::string alertText() {
        const auto alerts = ui::AlertView::visibleAlerts();
        if (alerts.empty()) return "";
        // Joins title and message with "/", then clears the alerts so the next check sees only new
        // ones.
        auto text = alerts.back()->title() + "/" + alerts.back()->message();
        ui::AlertView::removeAllVisibleAlerts();
        return text;
    }
    void edit(bool nameRow, const std::string& value) {
        // The modify button starts editing, the text is set, and the same button confirms the edit
        // and triggers the check. The wait's result is ignored because an accepted edit may raise
        // no toast.
        nameRow ? screen->firstModifyBtnClick() : screen->secondModifyBtnClick();
        auto field = nameRow ? screen->nameField() : screen->idNumberField();
        field->setText(value);
        nameRow ? screen->firstModifyBtnClick() : screen->secondModifyBtnClick();
        // The police check's answer (or a toast) within a moment; toasts fade after 3 s.
        clock.runUntil([] { return !kvn::RealNameToast::visibleTexts().empty(); }, 2);
    }

    fnd::Json login;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<JVRDocumentUploadViewController> screen;
    fnd::ObserverToken token;
    int updates = 0;
};

TEST_F(CertificationScreenTest, FrontThenBackCertifiesTheAccount) {
    // Before any picture, "下一步" is inactive and the recognised rows are hidden.
    EXPECT_FALSE(screen->isNextActive());
    EXPECT_TRUE(screen->nameRow()->isHidden());
    shoot(true);
    EXPECT_FALSE(screen->nameRow()->isHidden());
    EXPECT_EQ(screen->nameField()->text(), "沙盒用户");
    EXPECT_EQ(screen->idNumberField()->text(), "110101199001011234");
    // The birthdate matches the 19900101 inside the number, written without leading zeros.
    EXPECT_EQ(screen->birthdate, "1990-1-1");
    EXPECT_TRUE(screen->firstRemakeButton());
    // The front side alone does not activate the next step.
    EXPECT_FALSE(screen->isNextActive());

    shoot(false);
    EXPECT_EQ(alertText(), "证件认证成功/我们接下来将对您进行人脸识别,这个过程中会打开摄像头,如果您准备好了，请点击下一步开始");
    EXPECT_TRUE(screen->isCnNameSuccees);
    EXPECT_TRUE(screen->isNextActive());
    // Certification posts one "updateRealName" and leaves no HUD on the window.
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(window));
    // The sandbox now stores the screen's front picture address and the validity range read from
    // the back.
    const auto info = server->account("17011112222").value()["userInfo"]["certificationInfo"];
    EXPECT_EQ(info["certiZmUrl"], screen->certiZmUrl);
    EXPECT_EQ(info["timelimit"], "20200101-20400101");
    // imgPath lists four addresses joined by commas: front, back, then the nsy front and back.
    EXPECT_EQ(screen->imgPath, screen->certiZmUrl + "," + screen->certiFmUrl + "," + screen->nsyCertiZmUrl + "," +
                                   screen->nsyCertiFmUrl);

    // "下一步" opens the liveness check with the name and number.
    kvntest::ScriptedLivenessCapture kits;
    // Tapping "下一步" pushes the liveness screen with the recognised name and number.
    screen->nextBtn()->sendActions(ui::ControlEventTouchUpInside);
    clock.advance(1);
    auto liveness = std::dynamic_pointer_cast<kvn::FaceRecognitionViewController>(navigation->topViewController());
    ASSERT_TRUE(liveness);
    EXPECT_EQ(liveness->cerName, "沙盒用户");
    EXPECT_EQ(liveness->cerNumber, "110101199001011234");
}

TEST_F(CertificationScreenTest, PictureOrderAndRecognitionFailures) {
    // A back picture before the front is refused with a toast, and no camera opens.
    screen->secondBtnClick();
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_EQ(lastToast(), "请按图片顺序上传图片");

    // OCR returning no info fails the front: the rows stay hidden, but a retake button appears.
    server->setOcrMode(sandbox::OcrMode::NoInfo);
    shoot(true);
    EXPECT_EQ(lastToast(), "识别失败，请重新上传");
    EXPECT_TRUE(screen->nameRow()->isHidden());
    EXPECT_FALSE(screen->isfrontSucess);
    EXPECT_TRUE(screen->firstRemakeButton());

    server->setOcrMode(sandbox::OcrMode::Normal);
    shoot(true, true);
    EXPECT_TRUE(screen->isfrontSucess);

    // An expired back side is rejected with its own toast and a retake button.
    server->setOcrMode(sandbox::OcrMode::Expired);
    shoot(false);
    EXPECT_EQ(lastToast(), "身份证已过期,请重新上传");
    EXPECT_FALSE(screen->isbackSucess);
    EXPECT_TRUE(screen->secondRemakeButton());

    // A validity with no dash counts as a recognition failure.
    server->setOcrMode(sandbox::OcrMode::NoDash);
    shoot(false, true);
    EXPECT_EQ(lastToast(), "识别失败，请重新上传");

    // A long-term back side is accepted with "长期" as its end date, and with both sides accepted
    // the account is certified.
    server->setOcrMode(sandbox::OcrMode::LongTerm);
    shoot(false, true);
    EXPECT_TRUE(screen->isbackSucess);
    EXPECT_EQ(screen->timelimit, "20200101-长期");
    EXPECT_TRUE(screen->isCnNameSuccees);
}

TEST_F(CertificationScreenTest, MismatchThenEditRechecksWithoutCertifying) {
    shoot(true);
    // Editing the name triggers the police check, which reports that the wrong name does not match
    // the number.
    edit(true, "错误姓名");
    EXPECT_EQ(lastToast(), "身份证号码与姓名不匹配");
    // The corrected name passes, but certification still waits for the back picture.
    edit(true, "沙盒用户");
    EXPECT_FALSE(screen->isNextActive());   // no certification yet
    EXPECT_EQ(screen->name, "沙盒用户");

    // An empty number is refused with a toast, and the row is left marked as confirmed.
    edit(false, "");
    EXPECT_EQ(lastToast(), "身份证号不能为空!");
    EXPECT_TRUE(screen->secondIsSure);
    // While one row is being edited the other and the pictures wait.
    screen->firstModifyBtnClick();
    screen->secondModifyBtnClick();
    // Starting the second edit while the first is open gives a toast, and the picture buttons do
    // nothing.
    EXPECT_EQ(lastToast(), "请先完成姓名修改!");
    screen->firstBtnClick();
    EXPECT_FALSE(screen->presentedViewController());
    // Typing anywhere greys "下一步".
    screen->nameField()->simulateTyping("x");
    EXPECT_FALSE(screen->isNextActive());
}

TEST_F(CertificationScreenTest, ATouchOutsideTheFieldsEndsEditing) {
    shoot(true);
    screen->firstModifyBtnClick();
    ASSERT_TRUE(screen->nameField()->isFirstResponder());
    // x is just inside the name field; y 640 is below the button on the 667-high screen.
    window->simulateTapAt(ui::Point{screen->nameField()->frame().x() + 2, 640});   // blank screen below the button
    EXPECT_FALSE(screen->nameField()->isFirstResponder());
    EXPECT_FALSE(screen->firstIsSure) << "the row is still being edited";
    screen->nameField()->simulateTap();   // a touch on the field edits again
    EXPECT_TRUE(screen->nameField()->isFirstResponder());
}

TEST_F(CertificationScreenTest, OpenedByNameKeepsThePagesBackAddress) {
    // Registers the screens by name, then creates the upload screen and looks up its openWith
    // operation through the registry.
    kvn::registerRealNameScreens();
    auto& registry = ui::ClassRegistry::shared();
    using OpenWith = std::function<void(ui::ViewController&, const fnd::Json&)>;
    const auto openWith = registry.operation<OpenWith>("JVRDocumentUploadViewController", "openWith");
    ASSERT_TRUE(openWith);
    auto opened = std::dynamic_pointer_cast<JVRDocumentUploadViewController>(
        registry.createViewController("JVRDocumentUploadViewController"));
    ASSERT_TRUE(opened);
    (*openWith)(*opened, fnd::Json{{"backUrl", "http://carrier.test/back"}});
    // A string backUrl is kept, while a JSON null leaves none.
    EXPECT_EQ(opened->backUrl, "http://carrier.test/back");
    auto without = JVRDocumentUploadViewController::create();
    (*openWith)(*without, fnd::Json{{"backUrl", nullptr}});
    EXPECT_FALSE(without->backUrl);
}

TEST_F(CertificationScreenTest, TakenNumberUploadAndCertificationFailures) {
    shoot(true);
    // Sets a name and number from a different sandbox identity, so the back shot meets a number
    // already certified by another account.
    edit(true, "测试乙");
    edit(false, "110101199001011250");
    shoot(false);
    // The taken number is reported in an alert, not a toast, and certification stays off.
    EXPECT_EQ(alertText(), "温馨提示/该证件号已被其他账户认证");
    EXPECT_FALSE(screen->isCnNameSuccees);
    EXPECT_FALSE(screen->isNextActive());

    // Upload replies with too few addresses or none both end in the network alert. With no
    // certification in the whole test, no notification is posted.
    server->setUploadMode(sandbox::UploadMode::TooFewAddresses);
    shoot(false, true);
    EXPECT_EQ(alertText(), "验证失败/网络原因，请稍后再试");
    server->setUploadMode(sandbox::UploadMode::NoAddresses);
    shoot(false, true);
    EXPECT_EQ(alertText(), "验证失败/网络原因，请稍后再试");
    EXPECT_EQ(updates, 0);
}

TEST_F(CertificationScreenTest, ANewPictureAfterCertificationMustBeAcceptedAgain) {
    shoot(true);
    shoot(false);
    alertText();
    ASSERT_TRUE(screen->isNextActive());
    server->setOcrMode(sandbox::OcrMode::Expired);
    // A rejected new back picture leaves "下一步" active, but tapping it reports that the picture
    // failed review.
    shoot(false, true);
    EXPECT_TRUE(screen->isNextActive());
    screen->nextBtnClick();
    EXPECT_EQ(alertText(), "认证失败/因您上传的身份证照片未通过审核，请重新上传照片");
    server->setOcrMode(sandbox::OcrMode::Normal);
    // An accepted picture certifies again, giving the second notification.
    shoot(false, true);
    EXPECT_EQ(alertText(), "证件认证成功/我们接下来将对您进行人脸识别,这个过程中会打开摄像头,如果您准备好了，请点击下一步开始");
    EXPECT_EQ(updates, 2);
}

TEST_F(CertificationScreenTest, TransportErrorsLeaveTheSideUnaccepted) {
    // Points the face cloud at a local port where the test expects the request to fail in
    // transport.
    settings.set("FaceCloudBase", "http://127.0.0.1:1");
    shoot(true);
    // A transport failure gives the retry toast and, unlike a recognition failure, no retake
    // button.
    EXPECT_EQ(lastToast(), "请求失败，请重试");
    EXPECT_FALSE(screen->firstRemakeButton());
    EXPECT_FALSE(screen->isfrontSucess);
}

}  // namespace
