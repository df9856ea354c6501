// The top-up programme header: strips and heights by login and membership, the
// badge and level picture, figure texts, the activity column and the taps.

#include "shell/RoutingFixture.h"

#include "core/BussCodeManager.h"
#include "core/PreferencesMgr.h"
#include "home/ActivityManager.h"
#include "home/TSVHomeHeaderView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace {

using kvn::TSVHomeHeaderView;

// Tests TSVHomeHeaderView, the top-up programme header: which strip shows and how tall it is by
// login and membership, the badge and level picture, the figures and activity read from a summary
// object, and where each tap navigates. The RoutingFixture supplies the shell, login, settle and
// setSetting. SetUp and TearDown reset ActivityManager because the stored activity carries over
// from one header instance to the next. member() writes a logged-in record with membership fields.
// opened() runs a tap, reads the URL of the page it pushed, and pops back to the root so every
// check starts from the same place.
class TSVHomeHeaderViewTest : public kvntest::RoutingFixture {
protected:
    void SetUp() override {
        RoutingFixture::SetUp();
        kvn::ActivityManager::reset();
        setSetting("MemberBase", "http://member.test");
    }
    void TearDown() override {
        kvn::ActivityManager::reset();
        RoutingFixture::TearDown();
    }
    static void member(const std::string& status, const std::optional<std::string>& type,
                       const std::optional<std::string>& level) {
        // A type or level of nullopt leaves that key out of the record.
        fnd::Json record = {{"LOGIN_NBR", "17000000001"}, {"memberStatus", status}};
        if (type) record["vipmemberType"] = *type;
        if (level) record["vipmemberLevel"] = *level;
        kvn::EBF::InformationStringWrite(fnd::writeJson(record));
        kvn::EBF::setlogin_type("1");
    }
    // What a tap opened on the shell's navigation controller ("" for nothing); popped again.
    std::string opened(const std::function<void()>& tap) {
        tap();
        settle();
        const auto top = shell->navigationController()->topViewController();
        auto page = std::dynamic_pointer_cast<kvntest::RecordingScreen>(top);
        shell->navigationController()->popToRootViewController(false);
        settle();
        // A top controller that is not a RecordingScreen means the tap opened nothing, reported as
        // "".
        return page ? page->url : "";
    }
};

// Logged out, the header is 120 high with neither strip; logged in, it is 152. Status "101abc"
// counts as a member, just like "101", so the status is read by its leading number. "100" shows
// the open strip instead. An empty or absent type shows the badge "VIP".
TEST_F(TSVHomeHeaderViewTest, StripsAndHeightFollowLoginAndMembership) {
    const struct {
        bool loggedIn;
        std::string status;
        std::optional<std::string> type;
        double height;
        bool memberStrip, openStrip;
        std::string badge;
    } cases[] = {
        {false, "101", "SVIP", 120, false, false, ""},
        {true, "101", "SVIP", 152, true, false, "SVIP"},
        {true, "101", "", 152, true, false, "VIP"},
        {true, "101", std::nullopt, 152, true, false, "VIP"},
        {true, "100", "SVIP", 152, false, true, ""},
        {true, "101abc", "SVIP", 152, true, false, "SVIP"},
    };
    for (const auto& c : cases) {
        member(c.status, c.type, "3");
        // The member record is written first and then logged out, so the logged-out case still has
        // membership data to ignore.
        if (!c.loggedIn) login(false);
        auto header = TSVHomeHeaderView::create();
        header->updateHeaderView(fnd::Json::object());
        header->relayoutSubviews();
        const std::string label = c.status + "/" + c.type.value_or("(none)") + " login=" + std::to_string(c.loggedIn);
        EXPECT_EQ(header->frame().height(), c.height) << label;
        EXPECT_EQ(!header->vipView()->isHidden(), c.memberStrip) << label;
        EXPECT_EQ(!header->openVipView()->isHidden(), c.openStrip) << label;
        if (c.loggedIn) {
            EXPECT_EQ(header->vipType(), c.badge) << label;
        }
        if (c.memberStrip) {
            EXPECT_EQ(header->vipTypeLabel()->text(), c.badge) << label;
            EXPECT_EQ(header->vipTypeLabel()->backgroundColor(), ui::Color::hex(0xF7A41E)) << label;
        }
    }
}

// The level picks a picture by its integer value, so "3.9" gives 03. An empty, absent or unknown
// level ("99") falls back to the plain picture. Called directly, levelImageName("abc") reads 0 and
// gives 00.
TEST_F(TSVHomeHeaderViewTest, LevelPictureByIntegerValueWithFallback) {
    const struct {
        std::optional<std::string> level;
        std::string picture;
    } cases[] = {
        {"3", "member_ic_level_03.png"}, {"2", "member_ic_level_02.png"}, {"3.9", "member_ic_level_03.png"},
        {"", "member_ic_level.png"},     {std::nullopt, "member_ic_level.png"}, {"99", "member_ic_level.png"},
    };
    for (const auto& c : cases) {
        member("101", "SVIP", c.level);
        auto header = TSVHomeHeaderView::create();
        header->updateHeaderView(fnd::Json::object());
        EXPECT_EQ(header->vipLevelImageName(), c.picture) << c.level.value_or("(none)");
    }
    EXPECT_EQ(TSVHomeHeaderView::levelImageName("abc"), "member_ic_level_00.png");
}

// money is shown with two decimals from text or a number; unreadable values give "0.00". coupon
// reads a leading integer ("1e3" gives 1) followed by the unit. An empty or non-text discount_info
// falls back to the default. The activity is used only when it is an object; otherwise the default
// caption and "--" show.
TEST_F(TSVHomeHeaderViewTest, FiguresAndActivityFromTheSummary) {
    member("101", "SVIP", "3");
    const struct {
        fnd::Json summary;
        std::string recharge, coupon, discount, caption, value;
    } cases[] = {
        {{{"money", "12.5"}, {"coupon", "2"}, {"discount_info", "尊享9折优惠"},
          {"supercharge_activity", {{"acttitle", "充值领福利"}, {"actintroduction", "最高送50元"}}}},
         "12.50", "2张", "尊享9折优惠", "充值领福利", "最高送50元"},
        {{{"money", 1234567.89}, {"coupon", 3}}, "1234567.89", "3张", "尊享9.5折优惠", "Tesvan福利", "--"},
        {{{"money", "abc"}, {"coupon", "1e3"}, {"discount_info", ""}, {"supercharge_activity", {1, 2}}},
         "0.00", "1张", "尊享9.5折优惠", "Tesvan福利", "--"},
        {{{"money", {{"x", 1}}}, {"coupon", nullptr}, {"discount_info", 7}, {"supercharge_activity", ""}},
         "0.00", "0张", "尊享9.5折优惠", "Tesvan福利", "--"},
        {fnd::Json::object(), "0.00", "0张", "尊享9.5折优惠", "Tesvan福利", "--"},
    };
    for (const auto& c : cases) {
        auto header = TSVHomeHeaderView::create();
        header->updateHeaderView(c.summary);
        const std::string label = fnd::writeJson(c.summary);
        EXPECT_EQ(header->rechargeLable()->text(), c.recharge) << label;
        EXPECT_EQ(header->couponLabel()->text(), c.coupon) << label;
        EXPECT_EQ(header->vipCouponLable()->text(), c.discount) << label;
        EXPECT_EQ(header->activityDesLabel()->text(), c.caption) << label;
        EXPECT_EQ(header->activityTitleLabel()->text(), c.value) << label;
    }
    // The activity is stored for every user; logged out the figures read "--" and
    // the stored activity shows.
    auto header = TSVHomeHeaderView::create();
    // This header only stores the activity; the logged-out header created next shows it.
    header->updateHeaderView({{"supercharge_activity", {{"acttitle", "新活动"}}}});
    login(false);
    auto loggedOut = TSVHomeHeaderView::create();
    // Logged out, explicit zeros and a summary with money still show "--".
    loggedOut->updateRecharge(0);
    loggedOut->updateCoupon(0);
    loggedOut->updateHeaderView({{"money", "5"}});
    EXPECT_EQ(loggedOut->rechargeLable()->text(), "--");
    EXPECT_EQ(loggedOut->couponLabel()->text(), "--");
    EXPECT_EQ(loggedOut->activityDesLabel()->text(), "新活动");
}

TEST_F(TSVHomeHeaderViewTest, TapsOpenProgrammePagesAndMembershipThroughSingleSignOn) {
    const std::string host = kServerBase;
    const std::string myMember = "http://member.test/sso/ssoPostRedirect.do?pageUrl=http://member.test/wap/vip/myMember.html#loginAuth";
    const std::string openMember = "http://member.test/sso/ssoPostRedirect.do?pageUrl=http://member.test/wap/vip/openMember.html#loginAuth";
    EXPECT_EQ(TSVHomeHeaderView::memberPageUrl(TSVHomeHeaderView::kMyMemberPage), myMember);

    login(false);
    auto header = TSVHomeHeaderView::create();
    // Logged out, each column and the member button lead to the login page.
    EXPECT_EQ(opened([&] { header->columnButton(0)->simulateTap(); }), host + "/app/xq/html/login.html");
    EXPECT_EQ(opened([&] { header->columnButton(1)->simulateTap(); }), host + "/app/xq/html/login.html");
    EXPECT_EQ(opened([&] { header->myVipButtonClicked(); }), host + "/app/xq/html/login.html");

    member("100", std::nullopt, std::nullopt);
    header->updateHeaderView({{"supercharge_activity",
                               {{"acttitle", "充值领福利"}, {"actiontype", "normalUrl"}, {"acturl", "http://page.test/a"}}}});
    header->relayoutSubviews();
    // Column 2 opens the activity's own URL because its actiontype is "normalUrl".
    EXPECT_EQ(opened([&] { header->columnButton(0)->simulateTap(); }), host + "/app/xq/html/accrualRecharge.html");
    EXPECT_EQ(opened([&] { header->columnButton(1)->simulateTap(); }), host + "/app/xq/html/ticket.html#from=index");
    EXPECT_EQ(opened([&] { header->columnButton(2)->simulateTap(); }), "http://page.test/a");
    // Membership pages go through the single sign-on redirect and then
    // BussCodeManager::getNewBussCodeUrlWith.
    EXPECT_EQ(opened([&] { header->openVipButton()->simulateTap(); }),
              kvn::BussCodeManager::getNewBussCodeUrlWith(openMember));
    EXPECT_EQ(opened([&] { header->myVipButtonClicked(); }), kvn::BussCodeManager::getNewBussCodeUrlWith(myMember));
    member("101", "SVIP", "3");
    header->updateHeaderView(fnd::Json::object());
    header->relayoutSubviews();
    EXPECT_EQ(opened([&] { header->vipView()->simulateTap(); }), kvn::BussCodeManager::getNewBussCodeUrlWith(myMember));
    // reviewBtnClicked(3) leaves no recording page on top.
    EXPECT_EQ(opened([&] { header->reviewBtnClicked(3); }), "");
}

}  // namespace
