// The activation screens' rules with a scripted carrier: the form's enabling rule and
// card check outcomes, every request body (bytes for plain values, escaping), the
// comparison's "CONFIDENCE", the photo screen's chain of checks for each reply, the
// submit page's form choice and tariff rule, and the review page's text.

#include "ActivationFixture.h"

#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "realname/AuditViewController.h"
#include "realname/FaceRecognitionViewController.h"
#include "realname/NumberActivationViewController.h"
#include "realname/RealNameServices.h"
#include "realname/SuccessViewController.h"

#include <atomic>
#include <mutex>

namespace {

using activationtest::carrierReply;
using activationtest::sentBody;
using activationtest::sentText;
using kvn::DucomentsTakingpicturesViewController;
using kvn::NumberActivationViewController;
using kvntest::LoopbackResponse;
using kvntest::LoopbackServer;
using kvntest::RecordedRequest;

// Routes of the photo screen's chain, called in this order: upload the three photos, read the two
// card sides, then compare the hand-held photo.
constexpr const char* kUploadRoute = "/app/uploadFile/upload";
constexpr const char* kOcrRoute = "/app/selectnetwork/linkfaceocr";
constexpr const char* kCompareRoute = "/app/selectnetwork/linkfacecompare";

// These replies are not enciphered envelopes. The first has an empty body, the second does not
// decipher, and the third fails at the HTTP level. The screens treat these cases differently from
// a refused envelope.
const LoopbackResponse kNoData{200, {}, ""};
const LoopbackResponse kUnreadable{200, {}, "<html>busy</html>"};
const LoopbackResponse kTransportFailure{500, {}, "down"};

// The upload must answer exactly three comma-separated addresses. Two addresses count as a failed
// upload in ChainOfChecksForEachReply.
LoopbackResponse uploaded() { return carrierReply({{"CODE", "0000"}, {"img", "http://x/1.jpg,http://x/2.jpg,http://x/3.jpg"}}); }
// The reading fields (CERTI_NBR, NAME, ADDRESS) are copied onto the photo screen when CODE is
// "0000".
LoopbackResponse readCard() {
    return carrierReply({{"CODE", "0000"}, {"CERTI_NBR", "110101199001011234"}, {"ADDRESS", "沙盒路1号"}, {"NAME", "沙盒用户"}});
}
// CONFIDENCE is taken as any JSON, so string, number and odd types can all go through the same
// reply.
LoopbackResponse compared(const fnd::Json& confidence) {
    return carrierReply({{"CODE", "0000"}, {"CONFIDENCE", confidence}});
}

class ActivationRulesTest : public activationtest::ActivationTest {};

// ---- bodies ----

TEST_F(ActivationRulesTest, BodiesCarryThePlainValuesAsTheServerReadsThem) {
    using Form = kvn::ActivationOrder;
    // The fields are positional: deviceNumber, iccId, custName, mobile, appendIx, certNbr,
    // certAddr, faceMark, modifyOrder, custId. custId appears only in the modification form.
    Form order{"17100000001", "8986", "张三", "13800000000", "a,b,c", "110", "北京", "85", std::nullopt, "800003"};
    // The bytes are compared exactly, so key order, escaping and the fixed values certType "1",
    // authMethod "1" and contactAddr "" all matter. Unset optional values are written as the text
    // "(null)".
    const struct { std::string name, got, bytes; } cases[] = {
        {"check", fnd::writeJson(NumberActivationViewController::checkBody("17100000001", "8986")),
         R"({"deviceNumber":"17100000001","iccId":"8986"})"},
        {"ocr", fnd::writeJson(DucomentsTakingpicturesViewController::ocrBody("F", "B")),
         R"({"linkFace":[{"selfieFile":"F","selfieAutoRotate":"0","side":"front"},{"selfieFile":"B","selfieAutoRotate":"0","side":"back"}]})"},
        {"compare", fnd::writeJson(DucomentsTakingpicturesViewController::compareBody("110", "张三", "H")),
         R"({"linkFace":[{"certNbr":"110","name":"张三","selfieFile":"H","selfieAutoRotate":"0"}]})"},
        {"tariff", fnd::writeJson(kvn::SuccessViewController::tariffBody("17100000001")), R"({"mobile":"17100000001"})"},
        {"activation", fnd::writeJson(order.body()),
         R"({"userActive":[{"deviceNumber":"17100000001","iccId":"8986","custName":"张三","appendIx":"a,b,c","certType":"1","certNbr":"110","certAddr":"北京","authMethod":"1","faceMark":"85","mobile":"13800000000","contactAddr":""}]})"},
        {"unset values", fnd::writeJson(Form{}.body()),
         R"j({"userActive":[{"deviceNumber":"(null)","iccId":"(null)","custName":"(null)","appendIx":"(null)","certType":"1","certNbr":"(null)","certAddr":"(null)","authMethod":"1","faceMark":"(null)","mobile":"(null)","contactAddr":""}]})j"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.bytes) << c.name;

    // An empty order number still counts as a new activation and does not count as a modification.
    order.modifyOrder = "";
    EXPECT_EQ(order.path(), "/app/selectnetwork/userActive");
    order.modifyOrder = "M1";
    EXPECT_EQ(order.path(), "/app/selectnetwork/updateOrder");
    // The modification form always sends certAddr "" even though the order holds "北京". It adds
    // authFlag and modifyDesc and carries no deviceNumber, iccId or mobile.
    EXPECT_EQ(fnd::writeJson(order.body()),
              R"({"orderModify":{"orderId":"M1","custName":"张三","custId":"800003","appendIx":"a,b,c","certType":"1","certNbr":"110","certAddr":"","authMethod":"1","authFlag":"1","faceMark":"85","modifyDesc":"订单修改"}})");

    // Quotes, backslashes, emoji and long texts stay inside their own values.
    const std::string hostile = std::string(R"(1","iccId":"x\)") + "😀" + std::string(5000, '9');
    // Parsing the body back with exactly two keys shows that the quotes inside the number did not
    // open a key of their own.
    const auto parsed = fnd::parseJson(fnd::writeJson(NumberActivationViewController::checkBody(hostile, "2")));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->size(), 2u);
    EXPECT_EQ((*parsed)["deviceNumber"], hostile);
    EXPECT_EQ((*parsed)["iccId"], "2");
}

TEST_F(ActivationRulesTest, ConfidenceIsReadAsAnInteger) {
    // The value is truncated toward zero, so "85.9" gives 85 and "30.99" gives 30. A string is
    // read from its leading number, so " 40abc" gives 40. Non-numeric types give 0, and ±1e300
    // clamps to the int64 limits. A comparison passes only above 30: 31 passes and 30 fails.
    const struct { std::optional<fnd::Json> confidence; std::int64_t value; bool passes; } cases[] = {
        {fnd::Json("85"), 85, true},          {fnd::Json("85.9"), 85, true},   {fnd::Json(31.7), 31, true},
        {fnd::Json(31), 31, true},            {fnd::Json("31"), 31, true},     {fnd::Json(30), 30, false},
        {fnd::Json("30"), 30, false},         {fnd::Json("30.99"), 30, false}, {fnd::Json(" 40abc"), 40, true},
        {fnd::Json("abc"), 0, false},         {fnd::Json(nullptr), 0, false},  {fnd::Json::object(), 0, false},
        {fnd::Json::array({90}), 0, false},   {fnd::Json(true), 0, false},     {std::nullopt, 0, false},
        {fnd::Json(1e300), INT64_MAX, true},  {fnd::Json(-1e300), INT64_MIN, false},
    };
    for (const auto& c : cases) {
        const auto label = c.confidence ? fnd::writeJson(*c.confidence) : std::string("missing");
        EXPECT_EQ(DucomentsTakingpicturesViewController::confidenceValue(c.confidence), c.value) << label;
        // CODE is "0000" here so that only CONFIDENCE decides. The last check shows that any other
        // code fails even at 99.
        fnd::Json envelope = {{"CODE", "0000"}};
        if (c.confidence) envelope["CONFIDENCE"] = *c.confidence;
        EXPECT_EQ(DucomentsTakingpicturesViewController::comparisonPasses(envelope), c.passes) << label;
    }
    EXPECT_FALSE(DucomentsTakingpicturesViewController::comparisonPasses(fnd::Json{{"CODE", "1111"}, {"CONFIDENCE", 99}}));
}

// ---- the form ----

TEST_F(ActivationRulesTest, FormButtonFollowsTheThreeFields) {
    auto form = NumberActivationViewController::create();
    navigation->pushViewController(form, false);
    clock.advance(1);
    // Active means the red button exists and is shown. The gray one stands in while the form is
    // incomplete.
    const auto active = [&] { return form->redBottomBtn() && !form->redBottomBtn()->isHidden(); };
    EXPECT_FALSE(active());
    EXPECT_FALSE(form->grayBottomBtn()->isHidden());
    EXPECT_FALSE(navigation->isNavigationBarHidden());

    // The button turns active only when all three fields are non-empty. Whitespace, emoji, quotes
    // and backslashes count as content.
    const struct { const char* number; const char* iccid; const char* contact; bool active; } cases[] = {
        {"", "", "", false},   {"1", "", "", false},      {"1", "2", "", false},   {"1", "2", "3", true},
        {" ", " ", " ", true}, {"", "2", "3", false},     {"😀", "\"", "\\", true}, {"1", "", "3", false},
        {"9", "9", "9", true},
    };
    for (const auto& c : cases) {
        // The number is cleared first and typed last, because typing is what triggers the rule.
        // setText alone does not trigger it.
        form->telephoneTextField()->setText("");
        form->iccidTextField()->setText(c.iccid);
        form->secondContactInfoTextField()->setText(c.contact);
        // Typing the number (the last character of it) applies the rule at once.
        form->telephoneTextField()->simulateTyping(c.number);
        // An empty number has nothing to type, so the change handler is called directly to apply
        // the rule.
        if (!*c.number) form->textFieldChange();
        EXPECT_EQ(active(), c.active) << c.number << "|" << c.iccid << "|" << c.contact;
        // Exactly one of the two buttons is visible at any time.
        EXPECT_NE(form->redBottomBtn() && !form->redBottomBtn()->isHidden(), !form->grayBottomBtn()->isHidden());
    }
    // Emptying a field turns it inactive at once.
    form->telephoneTextField()->simulateDeleteBackward();
    EXPECT_FALSE(active());
}

TEST_F(ActivationRulesTest, CardCheckReplies) {
    // Only a deciphered envelope with CODE equal to the string "0000" opens the photo screen. A
    // refusal, a missing code, a numeric 0 or an unreadable body shows the toast. An empty body or
    // an HTTP failure does neither.
    const struct { std::string name; LoopbackResponse reply; bool pushes, toast; } cases[] = {
        {"accepted", carrierReply({{"CODE", "0000"}}), true, false},
        {"refused", carrierReply({{"CODE", "3001"}, {"MESSAGE", "不匹配"}}), false, true},
        {"no code", carrierReply({{"MESSAGE", "x"}}), false, true},
        {"code a number", carrierReply({{"CODE", 0}}), false, true},
        {"unreadable", kUnreadable, false, true},
        {"no data", kNoData, false, false},
        {"transport failure", kTransportFailure, false, false},
    };
    for (const auto& c : cases) {
        LoopbackServer carrier;
        // Each case runs against a fresh server and popToRootViewController, so requests and
        // screens do not carry over between cases.
        carrier.on("POST", NumberActivationViewController::kCheckPath, [&](const RecordedRequest&) { return c.reply; });
        useCarrier(carrier);
        navigation->popToRootViewController(false);
        auto form = NumberActivationViewController::create();
        navigation->pushViewController(form, false);
        clock.advance(1);
        // The typed values go through unchanged: spaces stay in the number and the quote is only
        // escaped in the sent JSON.
        form->telephoneTextField()->simulateTyping("171 0000 0001");
        form->iccidTextField()->simulateTyping("8986\"x");
        form->secondContactInfoTextField()->simulateTyping("13800000000");
        form->nextClick();
        ASSERT_TRUE(clock.runUntil([&] { return !form->isChecking(); }, 30)) << c.name;
        clock.advance(0.1);
        auto photos = std::dynamic_pointer_cast<DucomentsTakingpicturesViewController>(navigation->topViewController());
        EXPECT_EQ(photos != nullptr, c.pushes) << c.name;
        if (photos) {
            EXPECT_EQ(photos->deviceNumber, "171 0000 0001");
            EXPECT_EQ(photos->iccId, "8986\"x");
            EXPECT_EQ(photos->mobile, "13800000000");
        }
        bool toast = false;
        for (const auto& view : window->subviews()) {
            if (view->tag() != NumberActivationViewController::kToastTag) continue;
            toast = true;
            // The toast is 50 points high, inset 100 points on each side and placed at the
            // window's vertical middle. On a 375-wide window it is 175 wide.
            EXPECT_EQ(view->frame(), ui::Rect::make(100, window->bounds().height() / 2, window->bounds().width() - 200, 50));
        }
        EXPECT_EQ(toast, c.toast) << c.name;
        const auto requests = carrier.requests();
        // Each tap sends exactly one check request.
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(sentText(requests[0]), R"({"deviceNumber":"171 0000 0001","iccId":"8986\"x"})") << c.name;
        // Three seconds outlast the toast's 2-second life, so the next case starts with no toast
        // left on the window.
        clock.advance(3);   // the toast is gone
    }
}

TEST_F(ActivationRulesTest, TapsWhileACheckIsOnItsWayAreIgnored) {
    LoopbackServer carrier;
    carrier.on("POST", NumberActivationViewController::kCheckPath, [&](const RecordedRequest&) {
        // The handler blocks until release, which keeps the check on its way while the extra taps
        // arrive.
        carrier.holdUntilReleased();
        return carrierReply({{"CODE", "0000"}});
    });
    useCarrier(carrier);
    auto form = NumberActivationViewController::create();
    navigation->pushViewController(form, false);
    clock.advance(1);
    for (auto field : {form->telephoneTextField(), form->iccidTextField(), form->secondContactInfoTextField()})
        field->simulateTyping("1");
    form->nextClick();
    ASSERT_TRUE(clock.runUntil([&] { return carrier.requests().size() == 1; }, 10));
    form->nextClick();
    form->nextClick();
    carrier.release();
    ASSERT_TRUE(clock.runUntil([&] { return !form->isChecking(); }, 30));
    clock.advance(1);
    // Only one request was sent, and the stack of root, form and photo screen shows a single push.
    EXPECT_EQ(carrier.requests().size(), 1u);
    EXPECT_EQ(navigation->viewControllers().size(), 3u);
    // A later tap checks again.
    navigation->popViewController(false);
    clock.advance(1);
    form->nextClick();
    ASSERT_TRUE(clock.runUntil([&] { return navigation->viewControllers().size() == 3; }, 30));
}

// ---- the chain of checks ----

struct ChainCase {
    std::string name;
    LoopbackResponse upload, ocr, compare;
    // This holds the alert's "title/message" as alertShown gives it.
    std::string alert;   // "" for none
    // This counts requests to all three routes. It shows where the chain stopped.
    int requests;        // sent in all
};

TEST_F(ActivationRulesTest, ChainOfChecksForEachReply) {
    const std::string uploadFailed = "认证失败/网络原因，请稍后再试";
    const std::string checkFailed = "证件验证失败/您提供的证件信息和号码不匹配，请按规则提交正确清晰的照片";
    const std::string passed = "证件认证成功/我们接下来将对您进行人脸识别，这个过程中会打开摄像头，如果您准备好了,请点击下一步开始";
    const auto code = [](const char* value) { return carrierReply({{"CODE", value}}); };
    // The chain stops at the first failing step, so the unused replies are left empty and the
    // count drops from 3 to 2 to 1. An empty body or HTTP failure on reading or comparison shows
    // no alert. An empty upload body shows the upload alert, while an HTTP failure on upload shows
    // none.
    const ChainCase cases[] = {
        {"passes", uploaded(), readCard(), compared("85"), passed, 3},
        {"31 as a number", uploaded(), readCard(), compared(31), passed, 3},
        {"30", uploaded(), readCard(), compared("30"), checkFailed, 3},
        {"no confidence", uploaded(), readCard(), code("0000"), checkFailed, 3},
        {"comparison refused", uploaded(), readCard(), carrierReply({{"CODE", "2"}, {"CONFIDENCE", "99"}}), checkFailed, 3},
        {"comparison unreadable", uploaded(), readCard(), kUnreadable, checkFailed, 3},
        {"comparison no data", uploaded(), readCard(), kNoData, "", 3},
        {"comparison transport", uploaded(), readCard(), kTransportFailure, "", 3},
        {"reading refused", uploaded(), code("4001"), {}, checkFailed, 2},
        {"reading unreadable", uploaded(), kUnreadable, {}, checkFailed, 2},
        {"reading no data", uploaded(), kNoData, {}, "", 2},
        {"reading transport", uploaded(), kTransportFailure, {}, "", 2},
        {"upload without img", code("0000"), {}, {}, uploadFailed, 1},
        {"upload img a number", carrierReply({{"CODE", "0000"}, {"img", 5}}), {}, {}, uploadFailed, 1},
        {"upload two addresses", carrierReply({{"CODE", "0000"}, {"img", "http://x/1.jpg,http://x/2.jpg"}}), {}, {}, uploadFailed, 1},
        {"upload unreadable", kUnreadable, {}, {}, uploadFailed, 1},
        {"upload no data", kNoData, {}, {}, uploadFailed, 1},
        {"upload transport", kTransportFailure, {}, {}, "", 1},
    };
    for (const auto& c : cases) {
        LoopbackServer carrier;
        carrier.on("POST", kUploadRoute, [&](const RecordedRequest&) { return c.upload; });
        carrier.on("POST", kOcrRoute, [&](const RecordedRequest&) { return c.ocr; });
        carrier.on("POST", kCompareRoute, [&](const RecordedRequest&) { return c.compare; });
        useCarrier(carrier);
        auto photos = pushPhotos();
        // givePhoto skips the picker. The chain starts only when the third photo arrives.
        for (int k = 1; k <= 3; ++k) givePhoto(*photos, k);
        ASSERT_TRUE(settleChecks(*photos)) << c.name;
        EXPECT_FALSE(ui::ProgressHUD::HUDForView(window)) << c.name;
        EXPECT_EQ(alertShown(), c.alert) << c.name;
        EXPECT_EQ(static_cast<int>(carrier.requests().size()), c.requests) << c.name;
        closeAlert();
        // "下一步" turns active only after the success alert has been shown and closed.
        EXPECT_EQ(photos->isNextActive(), c.alert == passed) << c.name;
        navigation->popToRootViewController(false);
        clock.advance(1);
    }
}

// Reading values are kept as their JSON types: a number stays a number and null stays null. They
// are only turned into text when the comparison body is written, where 110101 becomes "110101" and
// null becomes "<null>".
TEST_F(ActivationRulesTest, ReadingValuesAreKeptAsReceivedAndSentAsWritten) {
    LoopbackServer carrier;
    carrier.on("POST", kUploadRoute, [](const RecordedRequest&) { return uploaded(); });
    std::atomic<int> readings{0};
    carrier.on("POST", kOcrRoute, [&](const RecordedRequest&) {
        // The first reading answers numbers and null; the second is refused.
        if (readings++ == 0)
            return carrierReply({{"CODE", "0000"}, {"CERTI_NBR", 110101}, {"ADDRESS", 1.5}, {"NAME", nullptr}});
        return carrierReply({{"CODE", "4001"}, {"CERTI_NBR", "999"}, {"NAME", "别人"}});
    });
    carrier.on("POST", kCompareRoute, [](const RecordedRequest&) { return compared("85"); });
    useCarrier(carrier);
    auto photos = pushPhotos();
    for (int k = 1; k <= 3; ++k) givePhoto(*photos, k);
    ASSERT_TRUE(settleChecks(*photos));
    EXPECT_EQ(photos->certNumber, fnd::Json(110101));
    EXPECT_EQ(photos->name, fnd::Json(nullptr));
    const auto requests = carrier.requests();
    ASSERT_EQ(requests.size(), 3u);
    // The reading sends the first two uploaded addresses as front and back. The comparison sends
    // the third as the hand-held photo.
    EXPECT_EQ(sentText(requests[1]),
              fnd::writeJson(DucomentsTakingpicturesViewController::ocrBody("http://x/1.jpg", "http://x/2.jpg")));
    EXPECT_EQ(sentText(requests[2]),
              R"({"linkFace":[{"certNbr":"110101","name":"<null>","selfieFile":"http://x/3.jpg","selfieAutoRotate":"0"}]})");
    const auto upload = sentBody(requests[0]);
    ASSERT_TRUE(upload);
    // The upload body has one key per photo, starting with "img1".
    EXPECT_EQ(upload->size(), 3u);
    EXPECT_EQ(upload->begin().key(), "img1");
    closeAlert();
    ASSERT_TRUE(photos->isNextActive());

    // A null name reaches the liveness check as none.
    kvntest::ScriptedLivenessCapture kits;
    // nextClick is called directly here, without scrolling to the button.
    photos->nextClick();
    clock.advance(1);
    auto liveness = std::dynamic_pointer_cast<kvn::FaceRecognitionViewController>(navigation->topViewController());
    ASSERT_TRUE(liveness);
    EXPECT_FALSE(liveness->cerName);
    EXPECT_EQ(liveness->cerNumber, "110101");
    navigation->popViewController(false);
    clock.advance(1);

    // A refused reading copies nothing and leaves "下一步" inactive.
    givePhoto(*photos, 1);
    EXPECT_FALSE(photos->isNextActive());
    ASSERT_TRUE(settleChecks(*photos));
    EXPECT_EQ(photos->certNumber, fnd::Json(110101));
    closeAlert();
    EXPECT_FALSE(photos->isNextActive());
}

TEST_F(ActivationRulesTest, ANewPhotoReplacesTheChainOnItsWay) {
    LoopbackServer carrier;
    std::atomic<int> uploads{0};
    carrier.on("POST", kUploadRoute, [&](const RecordedRequest&) {
        // Only the first upload is held. The chain started by the replacement photo goes through.
        if (uploads++ == 0) carrier.holdUntilReleased();
        return uploaded();
    });
    carrier.on("POST", kOcrRoute, [](const RecordedRequest&) { return readCard(); });
    carrier.on("POST", kCompareRoute, [](const RecordedRequest&) { return compared("85"); });
    useCarrier(carrier);
    auto photos = pushPhotos();
    for (int k = 1; k <= 3; ++k) givePhoto(*photos, k);
    ASSERT_TRUE(clock.runUntil([&] { return uploads == 1; }, 10));
    const auto first = photos->hud();
    givePhoto(*photos, 3);
    // The replacement chain shows its own HUD in place of the first chain's HUD.
    EXPECT_NE(photos->hud(), first);
    ASSERT_TRUE(clock.runUntil([&] { return !ui::AlertView::visibleAlerts().empty(); }, 30));
    carrier.release();
    clock.advance(2);
    // One alert, one HUD: the overtaken chain's reply changed nothing.
    EXPECT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(window));
    // The count is the held upload plus the second chain's upload, reading and comparison.
    EXPECT_EQ(carrier.requests().size(), 4u);
}

TEST_F(ActivationRulesTest, PhotoScreenLayoutAndSourceChoice) {
    settings.set("CameraAccess", "authorized");
    auto photos = pushPhotos();
    const double W = window->bounds().width(), H = window->bounds().height();
    // The scroll content is 350 points taller than the window.
    EXPECT_EQ(photos->scrollView()->contentSize().height, H + 350);
    // The button is inset 16 points on each side with a 343:208 aspect. On a 375-wide window it is
    // 343 by 208.
    EXPECT_EQ(photos->firstBtn()->frame(), ui::Rect::make(16, photos->firstBtn()->frame().y(), W - 32, (W - 32) * 208 / 343));
    EXPECT_EQ(photos->thirdBtn()->cornerRadius(), 8);
    EXPECT_FALSE(photos->isNextActive());
    EXPECT_FALSE(navigation->isNavigationBarHidden());

    // "拍照" opens the camera, "从手机相册选择" the album, "取消" nothing.
    const struct { int button; std::optional<ui::ImagePickerController::Stage> stage; } cases[] = {
        {0, ui::ImagePickerController::Stage::Camera},
        {1, ui::ImagePickerController::Stage::Album},
        {2, std::nullopt},
    };
    for (const auto& c : cases) {
        photos->secondBtnClick();
        // The second button records which photo the next pick fills.
        EXPECT_EQ(photos->pickNum, 2);
        auto sheets = ui::ActionSheet::visibleSheets();
        ASSERT_EQ(sheets.size(), 1u);
        EXPECT_EQ(sheets[0]->buttonTitleAtIndex(0), "拍照");
        EXPECT_EQ(sheets[0]->buttonTitleAtIndex(1), "从手机相册选择");
        EXPECT_EQ(sheets[0]->cancelButtonIndex(), 2);
        ASSERT_TRUE(sheets[0]->simulateTapButton(c.button));
        clock.advance(1);
        auto picker = std::dynamic_pointer_cast<ui::ImagePickerController>(photos->presentedViewController());
        EXPECT_EQ(picker ? std::optional(picker->stage()) : std::nullopt, c.stage) << c.button;
        if (picker) {
            kvntest::PickerScript::cancel(*picker);
            clock.advance(1);
        }
        EXPECT_FALSE(photos->presentedViewController());
        // After a cancelled or dismissed pick, nothing stays presented and the flag is cleared.
        EXPECT_FALSE(photos->secondPick);
    }

    // Each appearance scrolls back to the top.
    photos->scrollView()->setContentOffset({0, 200});
    navigation->pushViewController(ui::ViewController::create(), false);
    navigation->popViewController(false);
    clock.advance(1);
    EXPECT_EQ(photos->scrollView()->contentOffset().y, 0);
}

// ---- the submit and review pages ----

TEST_F(ActivationRulesTest, TariffRuleOnEveryAppearance) {
    LoopbackServer carrier;
    std::mutex mutex;
    // The replies are served in order and the last one repeats. The mutex guards the index because
    // the handler runs off the test thread.
    std::vector<LoopbackResponse> replies = {
        carrierReply({{"CODE", "0000"}, {"prodOfferName", "套餐A"}}),
        carrierReply({{"CODE", "9999"}, {"prodOfferName", "套餐B"}}),
        kUnreadable,
        carrierReply({{"CODE", "0000"}}),
        kTransportFailure,
    };
    std::size_t next = 0;
    carrier.on("POST", kvn::SuccessViewController::kTariffPath, [&](const RecordedRequest&) {
        std::lock_guard lock(mutex);
        return replies[std::min(next++, replies.size() - 1)];
    });
    useCarrier(carrier);
    auto page = kvn::SuccessViewController::create();
    page->deviceNumber = "17100000001";
    navigation->pushViewController(page, false);
    // A "0000" reply with a name updates the row. Any reply carrying prodOfferName keeps it even
    // when the code is refused, but the row stays as it was. A reply without the name clears the
    // kept value. A "0000" reply without a name, or a transport failure after it, leaves the row
    // empty.
    const struct { std::optional<std::string> kept; std::string row; } after[] = {
        {"套餐A", "套餐A"}, {"套餐B", "套餐A"}, {std::nullopt, "套餐A"}, {std::nullopt, ""}, {std::nullopt, ""},
    };
    for (std::size_t i = 0; i < std::size(after); ++i) {
        // Pushing and popping another screen makes the page appear again, and every appearance
        // fetches the tariff once more.
        if (i > 0) {
            navigation->pushViewController(ui::ViewController::create(), false);
            navigation->popViewController(false);
        }
        ASSERT_TRUE(clock.runUntil([&] { return !page->isFetchingTariff(); }, 30)) << i;
        EXPECT_EQ(carrier.requests().size(), i + 1);
        EXPECT_EQ(page->prodOfferName, after[i].kept) << i;
        EXPECT_EQ(page->tariffLabel()->text(), after[i].row) << i;
        EXPECT_EQ(page->tariffLabel()->tag(), kvn::SuccessViewController::kTariffTag);
    }
    EXPECT_EQ(sentText(carrier.requests()[0]), R"({"mobile":"17100000001"})");
    EXPECT_TRUE(navigation->isNavigationBarHidden());
}

TEST_F(ActivationRulesTest, SubmitOutcomes) {
    // An empty order number submits a new activation, as no order number does. Every failure ends
    // on the "网络原因，请稍后再试" hint and stays on the submit page.
    const struct { std::string name; std::optional<std::string> modifyOrder; LoopbackResponse reply; bool review; } cases[] = {
        {"activation accepted", std::nullopt, carrierReply({{"CODE", "0000"}}), true},
        {"empty order number", "", carrierReply({{"CODE", "0000"}}), true},
        {"modification accepted", "M1", carrierReply({{"CODE", "0000"}}), true},
        {"refused", std::nullopt, carrierReply({{"CODE", "3002"}, {"MESSAGE", "重复"}}), false},
        {"unreadable", "M1", kUnreadable, false},
        {"no data", std::nullopt, kNoData, false},
        {"transport", std::nullopt, kTransportFailure, false},
    };
    for (const auto& c : cases) {
        LoopbackServer carrier;
        // The tariff fetch made at the push is answered with an empty body, so only the submit
        // reply decides the outcome.
        carrier.on("POST", kvn::SuccessViewController::kTariffPath, [](const RecordedRequest&) { return kNoData; });
        for (const char* path : {"/app/selectnetwork/userActive", "/app/selectnetwork/updateOrder"})
            carrier.on("POST", path, [&](const RecordedRequest&) { return c.reply; });
        useCarrier(carrier);
        navigation->popToRootViewController(false);
        auto page = kvn::SuccessViewController::create();
        page->deviceNumber = "17100000001";
        page->certAddr = "北京";
        page->modifyOrder = c.modifyOrder;
        navigation->pushViewController(page, false);
        clock.advance(1);
        page->submitButton()->simulateTap();
        // The tariff fetched at the push is answered too (it may be the later of the two).
        ASSERT_TRUE(clock.runUntil([&] { return !page->isSubmitting() && !page->isFetchingTariff(); }, 30)) << c.name;
        clock.advance(0.5);
        auto audit = std::dynamic_pointer_cast<kvn::AuditViewController>(navigation->topViewController());
        EXPECT_EQ(audit != nullptr, c.review) << c.name;
        if (audit) {
            EXPECT_EQ(audit->mobile, "17100000001");
        }
        const auto hint = ui::ProgressHUD::HUDForView(window);
        EXPECT_EQ(hint ? hint->labelText() : "", c.review ? "" : "网络原因，请稍后再试") << c.name;
        const auto requests = carrier.requests();
        ASSERT_EQ(requests.size(), 2u) << c.name;
        // The tariff fetch and the submit may arrive in either order, so the submit is picked out
        // by its path.
        const auto& submit = requests[0].path == kvn::SuccessViewController::kTariffPath ? requests[1] : requests[0];
        const bool modification = c.modifyOrder && !c.modifyOrder->empty();
        EXPECT_EQ(submit.path, modification ? "/app/selectnetwork/updateOrder" : "/app/selectnetwork/userActive");
        const auto body = sentBody(submit);
        ASSERT_TRUE(body) << c.name;
        // The defaults give an empty form when the key is missing, which makes the certAddr check
        // fail instead of throwing.
        const auto form = modification ? body->value("orderModify", fnd::Json::object())
                                       : body->value("userActive", fnd::Json::array({fnd::Json::object()}))[0];
        // The page's certAddr is sent only in a new activation. A modification blanks it.
        EXPECT_EQ(form.value("certAddr", fnd::Json()), modification ? "" : "北京") << c.name;
        clock.advance(3);   // the hint is gone
    }
}

TEST_F(ActivationRulesTest, ReviewPageTextAndWayHome) {
    // The mobile is placed between fixed words without trimming or escaping. A missing value
    // prints as "(null)".
    const struct { std::optional<std::string> mobile; std::string text; } cases[] = {
        {"17100000001", "号码17100000001已提交审核"},
        {" 171 ", "号码 171 已提交审核"},
        {"😀\"", "号码😀\"已提交审核"},
        {std::nullopt, "号码(null)已提交审核"},
    };
    for (const auto& c : cases) EXPECT_EQ(kvn::AuditViewController::bannerText(c.mobile), c.text);

    navigation->pushViewController(kvn::SuccessViewController::create(), false);
    auto audit = kvn::AuditViewController::create();
    audit->mobile = std::string(3000, '1');
    navigation->pushViewController(audit, false);
    clock.advance(1);
    EXPECT_EQ(audit->bannerLabel()->text(), "号码" + std::string(3000, '1') + "已提交审核");
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    // "返回首页" pops past both the submit page and the review page to the root.
    audit->backHomeButton()->simulateTap();
    clock.advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

}  // namespace

namespace {

TEST_F(ActivationRulesTest, ScreensAreMadeByNameAndThePhotosTakeTheWebOrder) {
    kvn::registerRealNameScreens();
    auto& registry = ui::ClassRegistry::shared();
    for (const char* name : {"NumberActivationViewController", "DucomentsTakingpicturesViewController",
                             "SuccessViewController", "AuditViewController"})
        EXPECT_TRUE(std::dynamic_pointer_cast<kvn::MySuperViewController>(registry.createViewController(name))) << name;
    // The typed lookup has to yield the concrete form class, not only its base.
    EXPECT_TRUE(registry.createViewControllerAs<NumberActivationViewController>("NumberActivationViewController"));

    using OpenWith = std::function<void(ui::ViewController&, const fnd::Json&)>;
    const auto openWith = registry.operation<OpenWith>("DucomentsTakingpicturesViewController", "openWith");
    ASSERT_TRUE(openWith);
    auto photos = registry.createViewControllerAs<DucomentsTakingpicturesViewController>(
        "DucomentsTakingpicturesViewController");
    ASSERT_TRUE(photos);
    (*openWith)(*photos, fnd::Json{{"modifyOrder", "M1"}, {"deviceNumber", "17100000009"}});
    EXPECT_EQ(photos->modifyOrder, "M1");
    EXPECT_EQ(photos->deviceNumber, "17100000009");
    (*openWith)(*photos, fnd::Json{{"modifyOrder", nullptr}, {"deviceNumber", 5}});
    EXPECT_FALSE(photos->modifyOrder);
    EXPECT_FALSE(photos->deviceNumber);
    EXPECT_FALSE(photos->iccId);
}

}  // namespace
