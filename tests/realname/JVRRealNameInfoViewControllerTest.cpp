// The real-name info page: its two layouts and row kinds, the identity values per
// layout, the match-rate marks, the expired alert on appearance (not on reply), the
// merge on reply with the layout following at the next appearance, the taps, and the
// portrait upload through the camera picker to the upload success page.

#include "realname/JVRRealNameInfoViewController.h"

#include "RealNameSandbox.h"
#include "core/EBF.h"
#include "core/UserLoginDataManager.h"
#include "platform/device/PictureCodec.h"
#include "platform/foundation/AppPaths.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "realname/FaceRecognitionViewController.h"
#include "realname/ImagePickerViewController.h"
#include "realname/JVRDocumentUploadViewController.h"
#include "realname/JVRSafeLevelViewController.h"
#include "realname/JVRUploadSucessViewController.h"
#include "realname/RealNameToast.h"
#include "support/PickerScript.h"

#include <gtest/gtest.h>

namespace {

using kvn::JVRRealNameInfoViewController;
using Kind = JVRRealNameInfoViewController::RowKind;

// Encodes a solid 300×400 bitmap as PNG, writes it atomically to path and returns the path as
// text, for use as a scripted camera shot.
std::string infoScene(const std::filesystem::path& path) {
    device::Bitmap b{300, 400, std::vector<uint32_t>(300u * 400u, 0xFFCC9966u)};
    const fnd::Bytes png = *device::encodePng(b);
    fnd::AppPaths::writeFileAtomically(path, std::string(png.begin(), png.end()));
    return path.string();
}

TEST(JVRRealNameInfoMarks, RateMarksAndAddressMask) {
    // rateOf reads numbers and numeric strings and treats anything else as 0. greenMarks maps a
    // rate onto 50 marks, clamped to 0..50: 0.86 → 43, 0.81 → 41, 5 and "92.5" → 50, −0.5 → 0.
    const struct { fnd::Json rate; int green; } rates[] = {
        {0, 0}, {0.8, 40}, {"0.8", 40}, {0.81, 41}, {1, 50}, {5, 50}, {"0.86", 43}, {"abc", 0},
        {-0.5, 0}, {nullptr, 0}, {"92.5", 50},
    };
    for (const auto& c : rates)
        EXPECT_EQ(JVRRealNameInfoViewController::greenMarks(JVRRealNameInfoViewController::rateOf(c.rate)), c.green)
            << c.rate.dump();
    // maskedAddress percent-decodes, then keeps the first two and last two characters around four
    // stars, overlapping for short text, so "北京市" becomes "北京****京市". Text that does not decode is
    // masked as stored, and a single character gives stars only.
    const struct { std::optional<std::string> in; std::string shown; } addresses[] = {
        {"%E5%8C%97%E4%BA%AC%E5%B8%82", "北京****京市"},
        {"%E5%8C%97%E4%BA%AC%E5%B8%82%E4%B8%9C%E5%9F%8E%E5%8C%BA", "北京****城区"},
        {"%E5%8C", "%E****8C"},   // does not decode: the stored text itself
        {"A", "****"},
        {"AB", "AB****AB"},
    };
    for (const auto& c : addresses) EXPECT_EQ(JVRRealNameInfoViewController::maskedAddress(c.in), c.shown) << *c.in;
}

class JVRRealNameInfoTest : public realnametest::RealNameSandboxTest {
protected:
    // Points the face cloud at the sandbox and hosts a navigation stack; each test signs in
    // itself.
    void SetUp() override {
        RealNameSandboxTest::SetUp();
        settings.set("FaceCloudBase", server->url());
        window = ui::Window::create();
        navigation = ui::NavigationController::create(ui::ViewController::create());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        ui::AlertView::removeAllVisibleAlerts();
        RealNameSandboxTest::TearDown();
    }
    // Stores the account's login record, with the extra keys applied by update, as the login, with
    // login type "1".
    void signIn(const std::string& number, const fnd::Json& extra = fnd::Json::object()) {
        auto login = server->account(number).value()["loginRecord"];
        login.update(extra);
        kvn::EBF::InformationStringWrite(fnd::writeJson(login));
        kvn::EBF::setlogin_type("1");
    }
    // Pushes the page and lets its reload arrive.
    std::shared_ptr<JVRRealNameInfoViewController> open() {
        auto page = JVRRealNameInfoViewController::create();
        navigation->pushViewController(page, false);
        // With the server running it waits for the first merged reply; otherwise it only advances
        // one second.
        if (server->isRunning()) arrive(*page, 1);
        else clock.advance(1);
        return page;
    }
    // Waits up to 30 s for the page to have merged at least the given number of replies, then one
    // more second for the layout. A timeout only records a failure.
    void arrive(JVRRealNameInfoViewController& page, int replies) {
        EXPECT_TRUE(clock.runUntil([&] { return page.mergedReplies() >= replies; }, 30));
        clock.advance(1);
    }
    // Leaves the page and comes back: one more appearance and its reload.
    void reappear(const std::shared_ptr<JVRRealNameInfoViewController>& page) {
        // Pushing and popping a blank screen makes the page appear again. With the server down no
        // reply can arrive, so 40 s is allowed for the reload to fail.
        const int before = page->mergedReplies();
        navigation->pushViewController(ui::ViewController::create(), false);
        navigation->popViewController(false);
        ASSERT_EQ(navigation->topViewController(), page);
        if (server->isRunning()) arrive(*page, before + 1);
        else clock.advance(40);
    }
    // Titles are the tag-1 labels of the visible cells; valueOf reads the tag-2 label.
    static std::vector<std::string> titles(JVRRealNameInfoViewController& page) {
        std::vector<std::string> shown;
        for (const auto& cell : page.cnTable()->visibleCells())
            shown.push_back(std::static_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(1))->text());
        return shown;
    }
    static std::shared_ptr<ui::TableViewCell> cell(JVRRealNameInfoViewController& page, int section, int row) {
        return page.cnTable()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, section));
    }
    static std::string valueOf(JVRRealNameInfoViewController& page, int section, int row) {
        auto label = std::static_pointer_cast<ui::Label>(cell(page, section, row)->contentView()->viewWithTag(2));
        return label ? label->text() : "";
    }
    // Counts the subviews that carry the tag, and also the colour when one is given.
    static int tagged(const ui::TableViewCell& shown, int tag, std::optional<ui::Color> colour = std::nullopt) {
        int count = 0;
        for (const auto& view : shown.contentView()->subviews())
            if (view->tag() == tag && (!colour || view->backgroundColor() == *colour)) ++count;
        return count;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(JVRRealNameInfoTest, LayoutsOfTheThreeSubscribers) {
    // With a match rate: identity rows first, then completeness and match rate.
    signIn("17012345678", {{"certificationInfo", {{"certiHtScore", "0.86"}}}});
    auto page = open();
    EXPECT_EQ(page->realNameType, 1);
    EXPECT_EQ(titles(*page),
              (std::vector<std::string>{"姓名", "证件号", "地址", "有效期", "实名完善度", "人脸匹配度"}));
    EXPECT_EQ(page->cnTable()->rectForHeaderInSection(0).height(), 16);
    EXPECT_EQ(valueOf(*page, 0, 0), "*盒用户");
    EXPECT_EQ(valueOf(*page, 0, 1), "11**************34");
    // The address decodes to "北京市" and is masked with overlap.
    EXPECT_EQ(valueOf(*page, 0, 2), "北京****京市");
    EXPECT_EQ(valueOf(*page, 0, 3), "20200101-20400101");
    // The validity arrow (tag 3) stays hidden while the card is not expired.
    EXPECT_TRUE(cell(*page, 0, 3)->contentView()->viewWithTag(3)->isHidden());
    EXPECT_EQ(tagged(*cell(*page, 1, 0), 5, ui::Color::hex(0x23E279)), 4) << "four green bars";
    // 0.86 of 50 marks gives 43 green tag-6 marks.
    EXPECT_EQ(tagged(*cell(*page, 1, 1), 6, ui::Color::hex(0x2FDE80)), 43);
    // The first bar sits 116 points from the right edge of the 375-wide screen, at x 259, y 19.
    EXPECT_EQ(cell(*page, 1, 0)->contentView()->viewWithTag(5)->frame(),
              ui::Rect::make(375 - 116, 19, 16, 8));
    // For this account all four factor marks are "0".
    EXPECT_EQ(page->teleString + page->idString + page->faceString + page->bankString, "0000");
    navigation->popToRootViewController(false);

    // Without a face scan: the face-scan row first, no header above it; no bank card.
    signIn("17022223333");
    page = open();
    EXPECT_EQ(page->realNameType, 0);
    EXPECT_EQ(titles(*page), (std::vector<std::string>{"进行人脸扫描，提高安全等级", "姓名", "证件号", "地址",
                                                       "有效期", "实名完善度"}));
    EXPECT_EQ(page->cnTable()->rectForHeaderInSection(0).height(), 0);
    EXPECT_EQ(page->cnTable()->rectForHeaderInSection(1).height(), 16);
    EXPECT_EQ(valueOf(*page, 1, 0), "*试甲") << "the certified name of the reply";
    // Completeness level 2 lights two orange bars.
    EXPECT_EQ(tagged(*cell(*page, 2, 0), 5, ui::Color::hex(0xFF9600)), 2) << "phone and ID card";
    navigation->popToRootViewController(false);

    // Expired: the validity row in red with its arrow.
    signIn("17033334444", {{"certificationInfo", {{"certiHtScore", "0.72"}}}});
    page = open();
    // An expired validity shows a fixed text in red, and its arrow is visible.
    EXPECT_EQ(valueOf(*page, 0, 3), "已过期");
    auto validity = std::static_pointer_cast<ui::Label>(cell(*page, 0, 3)->contentView()->viewWithTag(2));
    EXPECT_EQ(validity->textColor(), ui::Color::hex(0xF64141));
    EXPECT_FALSE(cell(*page, 0, 3)->contentView()->viewWithTag(3)->isHidden());
}

TEST_F(JVRRealNameInfoTest, IdentityValuesPerLayout) {
    // The server is stopped so no reply overwrites the fields set directly below.
    server->stop();
    signIn("17012345678");
    auto page = open();
    // Layout 1 uses a longer placeholder for a missing or empty number and the shorter one for
    // "未绑定". Layout 0 shows the shorter one for null, "未绑定" or a non-string, and present numbers
    // get the ID mask.
    const struct { int type; fnd::Json value; std::string shown; } numbers[] = {
        {1, nullptr, "暂无身份证号码"}, {1, "", "暂无身份证号码"}, {1, "未绑定", "暂无身份证号"},
        {0, nullptr, "暂无身份证号"},   {0, "未绑定", "暂无身份证号"}, {0, 12, "暂无身份证号"},
        {1, "1", "**************"},    {0, "123", "12**************23"},
    };
    for (const auto& c : numbers) {
        page->realNameType = c.type;
        page->cerNumber = c.value;
        EXPECT_EQ(page->identityValue(1), c.shown) << c.type << " " << c.value.dump();
    }
    const struct { int row; fnd::Json value; std::string shown; } others[] = {
        {0, nullptr, "暂无姓名"}, {0, "李", "*"},     {0, "😀明", "**明"},
        {2, nullptr, "暂无地址"}, {2, "", "暂无地址"}, {2, "%ZZ", "%Z****ZZ"},
        {3, nullptr, "暂无有效期"}, {3, "长期", "长期"},
    };
    for (const auto& c : others) {
        // All three fields take the same value, so each row reads its own. Names mask like
        // maskedName and addresses like maskedAddress, while validity is shown as stored, with a
        // placeholder when absent.
        page->cerName = page->cerAddress = page->timelimit = c.value;
        EXPECT_EQ(page->identityValue(c.row), c.shown) << c.row << " " << c.value.dump();
    }
}

TEST_F(JVRRealNameInfoTest, TheExpiredAlertComesOnAppearanceOnly) {
    // Only the string "1" as the stored status raises the expired alert; the number 1 and "0" do
    // not.
    const struct { fnd::Json status; bool alert; } cases[] = {{"1", true}, {1, false}, {"0", false}};
    for (const auto& c : cases) {
        signIn("17033334444", {{"status", c.status}});
        auto page = JVRRealNameInfoViewController::create();
        navigation->pushViewController(page, false);
        // At once, before the reply.
        EXPECT_EQ(ui::AlertView::visibleAlerts().size(), c.alert ? 1u : 0u) << c.status.dump();
        ui::AlertView::removeAllVisibleAlerts();
        arrive(*page, 1);
        EXPECT_TRUE(ui::AlertView::visibleAlerts().empty()) << "no alert on reply";
        // The reply's status replaces the stored one without raising a second alert.
        EXPECT_EQ(page->status, "1") << "the reply's status";
        navigation->popToRootViewController(false);
    }
    // The alert's actions: "再看看" in mid grey closes, "现在就去" opens the certification.
    signIn("17033334444", {{"certificationInfo", {{"certiHtScore", "0.72"}}}});
    auto page = open();
    auto alert = ui::AlertView::visibleAlerts().at(0);
    EXPECT_EQ(alert->title(), "证件已过期");
    // The cancel button is titled in 0x666666 and only closes the alert, leaving the page on top.
    EXPECT_EQ(alert->buttonAtIndex(alert->cancelButtonIndex())->currentTitleColor(), ui::Color::hex(0x666666));
    ASSERT_TRUE(alert->simulateTapButton(alert->cancelButtonIndex()));
    clock.advance(1);
    EXPECT_EQ(navigation->topViewController(), page);
    // Tapping the expired validity row raises the alert again, and its other button pushes the
    // certification screen.
    ASSERT_TRUE(page->cnTable()->simulateTapRow(ui::IndexPath::forRow(3, 0)));
    alert = ui::AlertView::visibleAlerts().at(0);
    ASSERT_TRUE(alert->simulateTapButton(alert->firstOtherButtonIndex()));
    clock.advance(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<kvn::JVRDocumentUploadViewController>(navigation->topViewController()));
}

TEST_F(JVRRealNameInfoTest, ARateFromTheReloadChangesTheLayoutAtTheNextAppearance) {
    signIn("17012345678");
    // The stored login starts with no rate, so the layout is 0 with three sections.
    auto page = open();
    EXPECT_EQ(page->realNameType, 0) << "no rate was stored";
    // The reply's merge writes the rate and certified name into the stored login. The layout is
    // chosen on appearance, so it becomes two sections only after reappear.
    const auto stored = kvn::UserLoginDataManager::getUserLoginDictionary().value();
    EXPECT_EQ(stored.value("certiHtScore", fnd::Json()), "0.86") << "the info page's merge";
    EXPECT_EQ(stored.value("CERNAME", fnd::Json()), "沙盒用户");
    EXPECT_EQ(page->cnTable()->numberOfSections(), 3);
    reappear(page);
    EXPECT_EQ(page->realNameType, 1);
    EXPECT_EQ(page->cnTable()->numberOfSections(), 2);

    // A failed reload changes nothing.
    server->stop();
    // With the server down the reload fails and the layout stays as it was.
    reappear(page);
    EXPECT_EQ(page->realNameType, 1);
}

TEST_F(JVRRealNameInfoTest, TapsPerLayout) {
    signIn("17022223333");
    auto page = open();
    // In layout 0, section 0 row 0 is the face-scan row. Tapping it pushes liveness with the
    // reply's certified name and number.
    ASSERT_EQ(page->rowKind(ui::IndexPath::forRow(0, 0)), Kind::FaceScan);
    ASSERT_TRUE(page->cnTable()->simulateTapRow(ui::IndexPath::forRow(0, 0)));
    clock.advance(1);
    auto liveness = std::dynamic_pointer_cast<kvn::FaceRecognitionViewController>(navigation->topViewController());
    ASSERT_TRUE(liveness);
    EXPECT_EQ(liveness->cerName, "测试甲");
    EXPECT_EQ(liveness->cerNumber, "110101199001011242");
    navigation->popViewController(false);
    clock.advance(1);

    // A validity that has not expired and the name row do nothing on tap: no push and no alert.
    ASSERT_TRUE(page->cnTable()->simulateTapRow(ui::IndexPath::forRow(3, 1)));   // validity, not expired
    ASSERT_TRUE(page->cnTable()->simulateTapRow(ui::IndexPath::forRow(0, 1)));   // name
    clock.advance(1);
    EXPECT_EQ(navigation->topViewController(), page);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());

    // Completeness in section 2 opens the safety-level page with only the phone and ID marks, and
    // the row is deselected.
    ASSERT_TRUE(page->cnTable()->simulateTapRow(ui::IndexPath::forRow(0, 2)));
    clock.advance(1);
    auto level = std::dynamic_pointer_cast<kvn::JVRSafeLevelViewController>(navigation->topViewController());
    ASSERT_TRUE(level);
    EXPECT_EQ(level->teleString, "0");
    EXPECT_EQ(level->idString, "0");
    EXPECT_EQ(level->faceString, "");
    EXPECT_EQ(level->bankString, "");
    EXPECT_FALSE(page->cnTable()->indexPathForSelectedRow()) << "deselected";
    navigation->popViewController(false);
    clock.advance(1);

    // With a rate: completeness opens the safety level page, the match rate its alert.
    signIn("17012345678", {{"certificationInfo", {{"certiHtScore", "0.86"}}}});
    reappear(page);
    reappear(page);
    ASSERT_EQ(page->realNameType, 1);
    // Section 1 row 1 is the match rate, whose tap raises its alert; row 0, completeness, opens
    // the safety-level page.
    ASSERT_TRUE(page->cnTable()->simulateTapRow(ui::IndexPath::forRow(1, 1)));
    clock.advance(1);
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::visibleAlerts()[0]->title(), "提升匹配度");
    ui::AlertView::removeAllVisibleAlerts();
    ASSERT_TRUE(page->cnTable()->simulateTapRow(ui::IndexPath::forRow(0, 1)));
    clock.advance(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<kvn::JVRSafeLevelViewController>(navigation->topViewController()));
}

TEST_F(JVRRealNameInfoTest, PortraitUploadEndsOnTheSuccessPageAndRaisesTheRate) {
    // The camera yields the scripted 300×400 PNG from a 640×480 sensor in orientation 1, with
    // access granted.
    settings.set("CameraShots", fnd::Json::array({infoScene(home() / "portrait.png")}));
    settings.set("CameraSensorSize", "640x480");
    settings.set("CameraAccess", "authorized");
    settings.set("DeviceOrientation", 1);
    signIn("17012345678", {{"certificationInfo", {{"certiHtScore", "0.86"}}}});
    auto page = open();
    ASSERT_EQ(page->realNameType, 1);
    // The match-rate alert's other button presents the image picker at its camera stage.
    ASSERT_TRUE(page->cnTable()->simulateTapRow(ui::IndexPath::forRow(1, 1)));
    auto alert = ui::AlertView::visibleAlerts().at(0);
    ASSERT_TRUE(alert->simulateTapButton(alert->firstOtherButtonIndex()));
    clock.advance(1);
    auto picker = std::dynamic_pointer_cast<kvn::ImagePickerViewController>(page->presentedViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->stage(), ui::ImagePickerController::Stage::Camera);
    ASSERT_TRUE(kvntest::PickerScript::takePhoto(*picker));
    // If the picker reaches its editing stage, the right button confirms it.
    if (picker->stage() == ui::ImagePickerController::Stage::Editing) picker->rightButton()->simulateTap();
    std::shared_ptr<kvn::JVRUploadSucessViewController> success;
    // Waits up to 30 s for the upload success page to be pushed over the info page.
    ASSERT_TRUE(clock.runUntil([&] {
        success = std::dynamic_pointer_cast<kvn::JVRUploadSucessViewController>(navigation->topViewController());
        return success != nullptr;
    }, 30));
    EXPECT_FALSE(page->hud());
    // The upload raises the server's stored score to 0.91.
    EXPECT_EQ(server->account("17012345678").value()["userInfo"]["certificationInfo"]["certiHtScore"], "0.91");

    // The stack is root, the info page and the success page.
    ASSERT_EQ(navigation->viewControllers().size(), 3u);
    clock.advance(1);
    // The sure button pops back to the info page, and reappearing reloads the new rate: 0.91 of 50
    // is 45.5, shown as 46 marks.
    success->sureButton()->simulateTap();
    clock.advance(2);
    ASSERT_EQ(navigation->topViewController(), page) << navigation->viewControllers().size();
    reappear(page);
    EXPECT_EQ(tagged(*cell(*page, 1, 1), 6, ui::Color::hex(0x2FDE80)), 46) << "0.91 of 50 marks";
}

TEST_F(JVRRealNameInfoTest, PortraitFailuresToastAndLeaveNoHud) {
    // A bad token lets the upload through but fails the report, which gives the upload-failure
    // toast.
    signIn("17012345678", {{"TOKEN", "not-a-token"}});
    auto page = open();
    const auto picture = ui::Image::filled(ui::Color::white(), {40, 40}, 1);
    page->imageChooseFinish(picture);   // uploaded, then the report gets "1001"
    ASSERT_TRUE(clock.runUntil([&] { return !page->hud(); }, 30));
    EXPECT_EQ(kvn::RealNameToast::visibleTexts(), std::vector<std::string>{"图片上传失败，请重试"});
    // Four seconds outlasts the toast's 3 s, so the next check sees only the new toast.
    clock.advance(4);
    // With the server stopped the same toast comes, after up to 60 s.
    server->stop();
    page->imageChooseFinish(picture);
    ASSERT_TRUE(clock.runUntil([&] { return !page->hud(); }, 60));
    EXPECT_EQ(kvn::RealNameToast::visibleTexts(), std::vector<std::string>{"图片上传失败，请重试"});
    // A null picture starts no HUD and pushes nothing.
    page->imageChooseFinish(nullptr);
    EXPECT_FALSE(page->hud());
    EXPECT_EQ(navigation->topViewController(), page);
}

}  // namespace
