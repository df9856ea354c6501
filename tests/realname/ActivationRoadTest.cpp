// The activation road against the in-process sandbox: the form's card check, the three
// photos through the album picker, upload, reading, comparison, the success alert, the
// liveness check and the result page; a rejected card, a card the server cannot read,
// a comparison that fails on a repeated chain; the submit page built from the photo
// screen sending both order forms and opening the review page.

#include "ActivationFixture.h"

#include "platform/foundation/AppPaths.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "realname/AuditViewController.h"
#include "realname/FaceRecognitionViewController.h"
#include "realname/JVRCertiSuccessViewController.h"
#include "realname/NumberActivationViewController.h"
#include "realname/SuccessViewController.h"

namespace {

using kvn::DucomentsTakingpicturesViewController;
using kvn::NumberActivationViewController;

class ActivationRoadTest : public activationtest::ActivationTest {
protected:
    // The form filled with the card's number and ICCID and a contact phone, "下一步" tapped.
    std::shared_ptr<NumberActivationViewController> checkCard(const std::string& number, const std::string& iccid) {
        auto form = NumberActivationViewController::create();
        navigation->pushViewController(form, false);
        clock.advance(1);
        form->telephoneTextField()->simulateTyping(number);
        form->iccidTextField()->simulateTyping(iccid);
        form->secondContactInfoTextField()->simulateTyping("13800000000");
        form->redBottomBtn()->simulateTap();
        EXPECT_TRUE(clock.runUntil([&] { return !form->isChecking(); }, 30)) << "the card's check";
        clock.advance(1);
        return form;
    }
    std::shared_ptr<DucomentsTakingpicturesViewController> photoScreen() {
        return std::dynamic_pointer_cast<DucomentsTakingpicturesViewController>(navigation->topViewController());
    }
    void chooseAllThree(DucomentsTakingpicturesViewController& photos) {
        for (int k = 1; k <= 3; ++k) ASSERT_TRUE(choosePhoto(photos, k, static_cast<std::size_t>(k - 1))) << k;
        ASSERT_TRUE(settleChecks(photos));
    }
};

TEST_F(ActivationRoadTest, FormPhotosChecksLivenessAndResultPage) {
    const auto before = server->uploadedPictures();
    auto form = checkCard("17100000001", "89860117000000000001");
    auto photos = photoScreen();
    ASSERT_TRUE(photos);
    EXPECT_EQ(photos->deviceNumber, "17100000001");
    EXPECT_EQ(photos->iccId, "89860117000000000001");
    EXPECT_EQ(photos->mobile, "13800000000");

    // Two photos send nothing; the third starts the chain at once.
    ASSERT_TRUE(choosePhoto(*photos, 1, 0));
    ASSERT_TRUE(choosePhoto(*photos, 2, 1));
    clock.advance(2);
    EXPECT_EQ(server->uploadedPictures(), before);
    EXPECT_FALSE(photos->hud());
    EXPECT_NE(photos->firstBtn()->currentBackgroundImage(), ui::Image::named("default_account_front"));
    ASSERT_TRUE(choosePhoto(*photos, 3, 2));
    EXPECT_TRUE(photos->hud());
    ASSERT_TRUE(settleChecks(*photos));
    EXPECT_EQ(server->uploadedPictures(), before + 3);
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(window));

    // The half-size, watermarked last photo is the saved copy.
    const auto saved = kvn::ImagePickerViewController::loadImageFromSandbox("hmjhImage");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->size(), photos->img3->size());
    EXPECT_EQ(photos->frontStr + "," + photos->backStr + "," + photos->autoStr, photos->imgPath);
    EXPECT_EQ(photos->name, fnd::Json("沙盒用户"));
    EXPECT_EQ(photos->certNumber, fnd::Json("110101199001011234"));
    EXPECT_EQ(photos->faceMark, fnd::Json("85"));

    // The success alert; only its "知道了" turns "下一步" active.
    EXPECT_EQ(alertShown(), "证件认证成功/我们接下来将对您进行人脸识别，这个过程中会打开摄像头，如果您准备好了,请点击下一步开始");
    EXPECT_FALSE(photos->isNextActive());
    closeAlert();
    EXPECT_TRUE(photos->isNextActive());

    kvntest::ScriptedLivenessCapture kits;
    photos->scrollView()->setContentOffset({0, kvn::DucomentsTakingpicturesViewController::kExtraScroll});
    photos->redBottomBtn()->simulateTap();
    clock.advance(1);
    auto liveness = std::dynamic_pointer_cast<kvn::FaceRecognitionViewController>(navigation->topViewController());
    ASSERT_TRUE(liveness);
    EXPECT_EQ(liveness->cerName, "沙盒用户");
    EXPECT_EQ(liveness->cerNumber, "110101199001011234");
    ASSERT_EQ(kits.kits().size(), 1u);
    passLiveness(*kits.kits()[0]);
    std::shared_ptr<kvn::JVRCertiSuccessViewController> result;
    ASSERT_TRUE(clock.runUntil([&] {
        result = std::dynamic_pointer_cast<kvn::JVRCertiSuccessViewController>(navigation->topViewController());
        return result != nullptr;
    }, 60));
    EXPECT_EQ(result->name, "沙盒用户");
    EXPECT_EQ(result->idNumber, "110101199001011234");
    // The flow submits no activation order.
    EXPECT_TRUE(server->activationOrders().empty());
}

TEST_F(ActivationRoadTest, RejectedCardShowsTheToastAndKeepsTheForm) {
    auto form = checkCard("17100000001", "89860117000000000002");
    EXPECT_EQ(navigation->topViewController(), form);
    const auto toasts = window->subviews();
    EXPECT_TRUE(std::any_of(toasts.begin(), toasts.end(), [](const auto& view) {
        return view->tag() == NumberActivationViewController::kToastTag;
    }));
    EXPECT_EQ(form->telephoneTextField()->text(), "17100000001");
    EXPECT_TRUE(form->redBottomBtn() && !form->redBottomBtn()->isHidden());
    // The toast goes away by itself after 2 seconds.
    clock.advance(2.5);
    for (const auto& view : window->subviews()) EXPECT_NE(view->tag(), NumberActivationViewController::kToastTag);
}

TEST_F(ActivationRoadTest, UnreadableCardAndLowConfidenceFailTheChecks) {
    // The card whose reading fails: the check-failure alert, "下一步" stays inactive.
    checkCard("17100000004", "89860117000000000004");
    auto photos = photoScreen();
    ASSERT_TRUE(photos);
    chooseAllThree(*photos);
    EXPECT_EQ(alertShown(), "证件验证失败/您提供的证件信息和号码不匹配，请按规则提交正确清晰的照片");
    closeAlert();
    EXPECT_FALSE(photos->isNextActive());
    EXPECT_FALSE(photos->name);

    // A card answering "30" fails the comparison.
    navigation->popToRootViewController(false);
    checkCard("17100000002", "89860117000000000002");
    photos = photoScreen();
    ASSERT_TRUE(photos);
    chooseAllThree(*photos);
    EXPECT_EQ(photos->faceMark, fnd::Json("30"));
    EXPECT_EQ(alertShown(), "证件验证失败/您提供的证件信息和号码不匹配，请按规则提交正确清晰的照片");
    closeAlert();
    EXPECT_FALSE(photos->isNextActive());
}

TEST_F(ActivationRoadTest, RepeatedChainThatFailsLeavesNextInactive) {
    checkCard("17100000003", "89860117000000000003");
    auto photos = photoScreen();
    ASSERT_TRUE(photos);
    chooseAllThree(*photos);
    EXPECT_EQ(photos->faceMark, fnd::Json(31));
    closeAlert();
    ASSERT_TRUE(photos->isNextActive());

    // The server now reads the card of another check; a new photo runs the chain again.
    checkCard("17100000004", "89860117000000000004");
    navigation->popToViewController(photos, false);
    clock.advance(1);

    ASSERT_TRUE(choosePhoto(*photos, 2, 1));
    EXPECT_FALSE(photos->isNextActive());   // inactive as soon as the chain starts
    ASSERT_TRUE(settleChecks(*photos));
    EXPECT_EQ(alertShown(), "证件验证失败/您提供的证件信息和号码不匹配，请按规则提交正确清晰的照片");
    closeAlert();
    EXPECT_FALSE(photos->isNextActive());
}

TEST_F(ActivationRoadTest, SubmitPageFromThePhotosSendsBothFormsAndOpensTheReview) {
    checkCard("17100000001", "89860117000000000001");
    auto photos = photoScreen();
    ASSERT_TRUE(photos);
    chooseAllThree(*photos);
    closeAlert();

    // A new activation.
    photos->entoSuccessVC();
    auto page = std::dynamic_pointer_cast<kvn::SuccessViewController>(navigation->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->deviceNumber, "17100000001");
    EXPECT_EQ(page->name, "沙盒用户");
    EXPECT_EQ(page->mobile, "13800000000");
    EXPECT_EQ(page->iccId, "89860117000000000001");
    EXPECT_EQ(page->imgPath, photos->imgPath);
    EXPECT_EQ(page->certNumber, "110101199001011234");
    EXPECT_EQ(page->certAddr, "北京市东城区沙盒路1号");
    EXPECT_EQ(page->faceMark, "85");
    EXPECT_FALSE(page->modifyOrder);
    ASSERT_TRUE(clock.runUntil([&] { return page->tariffLabel()->text() == "沙盒畅享套餐58元"; }, 30));
    EXPECT_EQ(page->numberLabel()->text(), "17100000001");

    page->submitButton()->simulateTap();
    page->submitButton()->simulateTap();   // ignored while the first is on its way
    std::shared_ptr<kvn::AuditViewController> audit;
    ASSERT_TRUE(clock.runUntil([&] {
        audit = std::dynamic_pointer_cast<kvn::AuditViewController>(navigation->topViewController());
        return audit != nullptr;
    }, 30));
    clock.advance(1);
    EXPECT_EQ(audit->mobile, "17100000001");
    EXPECT_EQ(audit->bannerLabel()->text(), "号码17100000001已提交审核");
    ASSERT_EQ(server->activationOrders().size(), 1u);
    EXPECT_EQ(server->activationOrders()[0]["userActive"][0]["contactAddr"], "");

    // The same order again is refused: the hint, no second review page.
    navigation->popViewController(false);
    clock.advance(1);
    page->submitButton()->simulateTap();
    ASSERT_TRUE(clock.runUntil([&] { return !page->isSubmitting(); }, 30));
    EXPECT_EQ(navigation->topViewController(), page);
    const auto hint = ui::ProgressHUD::HUDForView(window);
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->labelText(), "网络原因，请稍后再试");

    // The modification of an existing order from a web page.
    photos->modifyOrder = "ACT202601010001";
    navigation->popToViewController(photos, false);
    clock.advance(1);
    photos->entoSuccessVC();
    page = std::dynamic_pointer_cast<kvn::SuccessViewController>(navigation->topViewController());
    ASSERT_TRUE(page);
    clock.advance(1);
    page->submitButton()->simulateTap();
    ASSERT_TRUE(clock.runUntil([&] {
        return std::dynamic_pointer_cast<kvn::AuditViewController>(navigation->topViewController()) != nullptr;
    }, 30));
    ASSERT_EQ(server->activationOrders().size(), 2u);
    const auto modification = server->activationOrders()[1]["orderModify"];
    EXPECT_EQ(modification["custId"], "800003");
    EXPECT_EQ(modification["certAddr"], "");
    EXPECT_EQ(modification["orderId"], "ACT202601010001");

    // "返回首页" goes to the root, past the submit page.
    std::dynamic_pointer_cast<kvn::AuditViewController>(navigation->topViewController())->backHomeButton()->simulateTap();
    clock.advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

}  // namespace
