// The top-up programme tab against the in-process sandbox: its requests per
// trigger, the header from the summary and the merged membership, the red dot,
// null cleaning and the coming-soon message.

#include "shell/SandboxScreenFixture.h"

#include "core/PreferencesMgr.h"
#include "core/UserLoginDataManager.h"
#include "home/ActivityManager.h"
#include "home/HomeServices.h"
#include "home/TSVHomeHeaderView.h"
#include "home/TSVHomeViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"


namespace {

using kvn::TSVHomeViewController;

// Fixture whose sandbox answers four paths: the summary, the real-name lookup, the orders and the
// layout list. requests() lists the paths the screens sent, so each test counts them by name.
class TSVHomeViewControllerTest : public kvntest::SandboxScreenFixture {
protected:
    TSVHomeViewControllerTest()
        : SandboxScreenFixture({"querysupercharageinfo", "getjvruserinfo", "queryorderinfo", "queryActivityList"}) {}
    // The layout cells and home screens are registered after the base set-up and before any test
    // calls buildShell, which creates the tab and its cells.
    void SetUp() override {
        SandboxScreenFixture::SetUp();
        kvn::registerLayoutCells();
        kvn::registerHomeScreens();
    }
    // The tab, shown, after its first requests have been answered.
    std::shared_ptr<TSVHomeViewController> tab(std::size_t expected) {
        // Index 2 is this tab. settle lets its appearance run before the cast. A screen of another
        // type casts to null and fails the expectation, so callers ASSERT on the result.
        shell->changeSelectedIndexto(2);
        settle();
        auto screen = std::dynamic_pointer_cast<TSVHomeViewController>(shell->currentVC());
        EXPECT_TRUE(screen);
        // Waits up to 30 virtual seconds for at least `expected` requests. drain then lets their
        // replies reach the screen, so the header shows reply data when the screen is returned.
        EXPECT_TRUE(kvntest::VirtualClock::runUntil([&] { return requests().size() >= expected; }, 30));
        drain();
        return screen;
    }
};

TEST_F(TSVHomeViewControllerTest, MemberSeesFiguresBadgeLevelAndTheOrderDot) {
    signInAs(sandboxtest::kMember);
    buildShell();
    auto screen = tab(4);
    ASSERT_TRUE(screen);
    const auto& header = screen->headerView();
    // The header's figures come from an asynchronous reply, so the test waits up to 10 virtual
    // seconds for the sandbox member's 125.50 before reading the other labels.
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return header->rechargeLable()->text() == "125.50"; }, 10));
    EXPECT_EQ(header->couponLabel()->text(), "2张");
    EXPECT_EQ(header->vipTypeLabel()->text(), "SVIP");
    EXPECT_EQ(header->vipLevelImageName(), "member_ic_level_03.png");
    // 152 is the member's height. Logged out, the header is 120, which the later tests check when
    // the strip goes.
    EXPECT_EQ(header->frame().height(), 152);
    EXPECT_EQ(header->activityDesLabel()->text(), "充值领福利");
    EXPECT_FALSE(screen->redDotView()->isHidden());
    const auto right = screen->rightBtn()->frame();
    EXPECT_GT(right.width(), 0);
    // The dot's frame is derived from the right button: x = right.x + right.width − 2, y = 30,
    // size 8×8. For example, a button at x 300 and width 40 puts the dot at x 338.
    EXPECT_EQ(screen->redDotView()->frame(), ui::Rect::make(right.x() + right.width() - 2, 30, 8, 8)) << "beside 订单";
    // The sandbox member has three orders. The count is stored and the read flag is true, which
    // matches the visible dot per OrderDotRule.
    EXPECT_EQ(kvn::PreferencesMgr::getTSVOrderInfoCount(), 3);
    EXPECT_TRUE(kvn::PreferencesMgr::getTSVIsRead());
    EXPECT_EQ(kvn::UserLoginDataManager::getVipmemberType(), "SVIP");
    // On a 375×667 screen the table starts below the 64-point bar and is 667 − 115 = 552 tall.
    EXPECT_EQ(screen->myTable()->frame(), ui::Rect::make(0, 64, 375, 667 - 115));
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::Default);
    // The summary is cached for the customer.
    EXPECT_EQ((*kvn::PreferencesMgr::getSuperCharageInfo())["money"], "125.50");
}

TEST_F(TSVHomeViewControllerTest, LoggedOutSendsOnlyTheSummaryAndShowsDashes) {
    login(false);
    buildShell();
    // Logged out, only two requests are awaited. Neither user request may appear, whatever else is
    // counted.
    auto screen = tab(2);
    ASSERT_TRUE(screen);
    const auto sent = requests();
    // Sent at set-up and again on the first appearance (the throttle lets it through).
    EXPECT_GE(std::count(sent.begin(), sent.end(), std::string("querysupercharageinfo")), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("getjvruserinfo")), 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("queryorderinfo")), 0);
    EXPECT_EQ(screen->headerView()->frame().height(), 120);
    EXPECT_EQ(screen->headerView()->rechargeLable()->text(), "--");
    EXPECT_TRUE(screen->redDotView()->isHidden());
    // summaryBody is built with no login, so token and cust_id hold the literal text "(null)"
    // rather than being left out of the body.
    const auto body = TSVHomeViewController::summaryBody();
    EXPECT_EQ(body["token"], "(null)");
    EXPECT_EQ(body["cust_id"], "(null)");
}

TEST_F(TSVHomeViewControllerTest, RequestsPerTrigger) {
    signInAs(sandboxtest::kPlain);
    buildShell();
    auto screen = tab(4);
    ASSERT_TRUE(screen);
    // The plain account has no coupons and no membership, so the open-VIP view shows.
    EXPECT_EQ(screen->headerView()->couponLabel()->text(), "0张");
    EXPECT_FALSE(screen->headerView()->openVipView()->isHidden());

    // Within 30 seconds of the first appearance nothing more is sent on appearance.
    clearRequests();
    // Leaving the tab and coming back, with no virtual time advanced, is inside the 30-second
    // window.
    shell->changeSelectedIndexto(0);
    shell->changeSelectedIndexto(2);
    settle();
    EXPECT_TRUE(requests().empty());

    // Pull to refresh: summary, orders, real-name, layouts.
    screen->refreshHeader()->beginRefreshing();
    // The pull sends four requests. The test then waits for the header to stop refreshing, so the
    // pull ends only after those replies.
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return requests().size() >= 4; }, 30));
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return !screen->refreshHeader()->isRefreshing(); }, 30));

    // Back from the background: all four on the next appearance.
    clearRequests();
    // Setting this flag stands for a return from the foreground. After the next appearance has
    // sent all four requests, the flag reads false again.
    kvn::ActivityManager::shareInstance().setUpdateTSVHome(true);
    shell->changeSelectedIndexto(0);
    shell->changeSelectedIndexto(2);
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return requests().size() >= 4; }, 30));
    EXPECT_FALSE(kvn::ActivityManager::shareInstance().updateTSVHome());
}

TEST_F(TSVHomeViewControllerTest, OrderDotRule) {
    using Dot = TSVHomeViewController::OrderDot;
    // Each case gives the new order count, the stored count, the read flag and the expected
    // OrderDot. A count above the stored one gives {true, "YES"} whatever the flag, so 1/0/false
    // shows the dot. Equal counts keep the dot only with the flag true. A count of 0 gives {false,
    // "NO"}. A lower count, or equal counts with the flag false, give the default OrderDot.
    const struct {
        std::int64_t count, stored;
        bool flag;
        Dot dot;
    } cases[] = {
        {0, 3, true, {false, "NO"}}, {5, 3, false, {true, "YES"}}, {5, 5, true, {true, "YES"}},
        {5, 5, false, {}},           {3, 5, false, {}},           {1, 0, false, {true, "YES"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TSVHomeViewController::orderDotFor(c.count, c.stored, c.flag), c.dot)
            << c.count << "/" << c.stored << "/" << c.flag;
}

TEST_F(TSVHomeViewControllerTest, SummaryNullsAreCleanedOneLevelDeep) {
    // Top-level nulls and the direct members of supercharge_activity become empty strings. The
    // elements of the top-level list and the members of the nested inner object keep null.
    // Anything that is not an object, or a null pointer, yields an empty object.
    const fnd::Json data = {{"money", nullptr},
                            {"list", {nullptr, 1}},
                            {"supercharge_activity", {{"acttitle", nullptr}, {"inner", {{"deep", nullptr}}}}}};
    const auto cleaned = TSVHomeViewController::cleanedSummary(&data);
    EXPECT_EQ(fnd::writeJson(cleaned),
              R"({"money":"","list":[null,1],"supercharge_activity":{"acttitle":"","inner":{"deep":null}}})");
    const fnd::Json notObject = fnd::Json::array();
    EXPECT_EQ(TSVHomeViewController::cleanedSummary(&notObject), fnd::Json::object());
    EXPECT_EQ(TSVHomeViewController::cleanedSummary(nullptr), fnd::Json::object());
}

TEST_F(TSVHomeViewControllerTest, ItemWithoutAddressShowsComingSoonOnce) {
    login(false);
    buildShell();
    auto screen = tab(1);
    ASSERT_TRUE(screen);
    // An item whose url is empty takes the coming-soon branch instead of opening a page.
    auto item = std::make_shared<kvn::ActivityModel>();
    item->url = "";
    screen->LayoutCellDidSelected(item);
    const auto hud = screen->hud();
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->labelText(), "即将上线，敬请期待");
    // The HUD carries the coming-soon text and a 150×48 minimum size.
    EXPECT_EQ(hud->minSize(), (ui::Size{150, 48}));
    kvntest::VirtualClock::advance(0.5);
    // Half a second later the first HUD still shows, so a second selection reuses it.
    screen->LayoutCellDidSelected(item);
    EXPECT_EQ(screen->hud(), hud) << "no second message while one shows";
    kvntest::VirtualClock::advance(3);
    // After 3 more seconds the HUD has left the window, so the next selection makes a new one.
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(window));
    screen->LayoutCellDidSelected(item);
    EXPECT_NE(screen->hud(), hud);
}

TEST_F(TSVHomeViewControllerTest, LoginAndLogoutSendTheirRequests) {
    signInAs(sandboxtest::kPlain);
    buildShell();
    auto screen = tab(4);
    ASSERT_TRUE(screen);
    // The tab is left before the login, so the notification reaches it while hidden. Even so, all
    // four requests go out, each exactly once.
    shell->changeSelectedIndexto(0);
    drain();

    // A login while another tab shows: summary, real-name, orders and layouts.
    clearRequests();
    signInAs(sandboxtest::kMember);
    // The account is switched before the notification is posted, so the tab's requests are sent
    // for the member.
    fnd::NotificationCenter::defaultCenter().post("login.user.changed.notification");
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return requests().size() >= 4; }, 30));
    drain();
    auto sent = requests();
    for (const char* path : {"querysupercharageinfo", "getjvruserinfo", "queryorderinfo", "queryActivityList"})
        EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string(path)), 1) << path;
    EXPECT_EQ(screen->headerView()->frame().height(), 152);
    EXPECT_TRUE(kvntest::VirtualClock::runUntil(
        [&] { return screen->headerView()->rechargeLable()->text() == "125.50"; }, 10));

    // A logout: the header drops its strip at once; only the summary and the layouts are asked.
    clearRequests();
    // The height is read straight after the post, with no loop run, so the logout drops the strip
    // synchronously. Only after that are the two requests awaited.
    login(false);
    fnd::NotificationCenter::defaultCenter().post("loginout.user.changed.notification");
    EXPECT_EQ(screen->headerView()->frame().height(), 120);
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return requests().size() >= 2; }, 30));
    drain();
    sent = requests();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("querysupercharageinfo")), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("queryActivityList")), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("getjvruserinfo")), 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("queryorderinfo")), 0);
    EXPECT_EQ(screen->headerView()->rechargeLable()->text(), "--");
}

TEST_F(TSVHomeViewControllerTest, ANewOrderShowsTheDotAgainAndFailuresKeepTheState) {
    signInAs(sandboxtest::kMember);
    buildShell();
    auto screen = tab(4);
    ASSERT_TRUE(screen);
    ASSERT_EQ(kvn::PreferencesMgr::getTSVOrderInfoCount(), 3);
    // The orders were seen: the dot goes.
    kvn::PreferencesMgr::setTSVIsRead(std::string("NO"));
    shell->changeSelectedIndexto(0);
    shell->changeSelectedIndexto(2);
    drain();
    EXPECT_TRUE(screen->redDotView()->isHidden());

    // The sandbox's switches: failing orders and real-name keep count, flag and record.
    server->setOrdersFail(true);
    // With both failing, the added fourth order is never seen. The count stays 3, the flag stays
    // false, the dot stays hidden, and the stored login record and SVIP label keep their values.
    server->setRealNameFails(true);
    server->addOrder(sandboxtest::kMember);
    const auto record = kvn::UserLoginDataManager::getUserLoginDictionary();
    clearRequests();
    screen->refreshHeader()->beginRefreshing();
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return requests().size() >= 4; }, 30));
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return !screen->refreshHeader()->isRefreshing(); }, 30));
    drain();
    EXPECT_EQ(kvn::PreferencesMgr::getTSVOrderInfoCount(), 3);
    EXPECT_FALSE(kvn::PreferencesMgr::getTSVIsRead());
    EXPECT_TRUE(screen->redDotView()->isHidden());
    EXPECT_EQ(kvn::UserLoginDataManager::getUserLoginDictionary(), record);
    EXPECT_EQ(screen->headerView()->vipTypeLabel()->text(), "SVIP");

    // Back up: the fourth order shows the dot.
    server->setOrdersFail(false);
    // Once the orders succeed, the count of 4 exceeds the stored 3. Per OrderDotRule, that sets
    // the flag and shows the dot, even though the flag was false.
    server->setRealNameFails(false);
    screen->refreshHeader()->beginRefreshing();
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return kvn::PreferencesMgr::getTSVOrderInfoCount() == 4; }, 30));
    EXPECT_FALSE(screen->redDotView()->isHidden());
    EXPECT_TRUE(kvn::PreferencesMgr::getTSVIsRead());
}

}  // namespace
