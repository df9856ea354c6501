// The wealth tab against the in-process sandbox: stored figures first, then the
// asset query's; the requests per trigger (login, logout, foreground return);
// the header's texts, colours and eye; its tap; and the asset figures' rules.

#include "shell/SandboxScreenFixture.h"

#include "core/PreferencesMgr.h"
#include "home/ActivityManager.h"
#include "home/AssetSummary.h"
#include "home/HomeServices.h"
#include "home/WealthHeaderView.h"
#include "home/WealthViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"


namespace {

using kvn::AssetSummary;
using kvn::WealthHeaderView;
using kvn::WealthViewController;

// What the header's tap opens while logged in (the page itself lives in the my module).
class MyWealthPageDouble : public kvn::MySuperViewController {};

// Colours the labels are compared against with ui::Color::hex. Figures and masked figures use
// kRed; logged-out dashes use kGrey.
constexpr uint32_t kRed = 0xF64141;
constexpr uint32_t kGrey = 0x555555;

class WealthViewControllerTest : public kvntest::SandboxScreenFixture {
protected:
    // Only the asset query "allquery" and the layout list are served. Tests count them through the
    // fixture's sent().
    WealthViewControllerTest() : SandboxScreenFixture({"allquery", "queryActivityList"}) {}
    void SetUp() override {
        SandboxScreenFixture::SetUp();
        kvn::registerLayoutCells();
        kvn::registerHomeScreens();
        // Registering the double under this name makes the logged-in header tap push
        // MyWealthPageDouble, which the first test casts for.
        ui::ClassRegistry::shared().registerViewController<MyWealthPageDouble>("MyWealthViewController");
    }
    std::shared_ptr<WealthViewController> tab() {
        // Index 3 is this tab. drain runs until the first replies arrive, so by return the first
        // asset query has been answered; no request count is awaited.
        shell->changeSelectedIndexto(3);
        drain();
        auto screen = std::dynamic_pointer_cast<WealthViewController>(shell->currentVC());
        EXPECT_TRUE(screen);
        return screen;
    }
    static void post(const char* name) { fnd::NotificationCenter::defaultCenter().post(name); }
};

TEST_F(WealthViewControllerTest, MemberSeesStoredFiguresThenTheQuerysAndOpensMyWealth) {
    signInAs(sandboxtest::kMember);
    kvn::PreferencesMgr::saveCaptital(12.5);
    kvn::PreferencesMgr::saveCredit(800);
    buildShell();
    // The tab is selected without a drain, so the labels can be read while they still show the
    // stored 12.5 and 800.
    shell->changeSelectedIndexto(3);
    auto screen = std::dynamic_pointer_cast<WealthViewController>(shell->currentVC());
    ASSERT_TRUE(screen);
    const auto& header = screen->headerView();
    EXPECT_EQ(header->captitalLabel()->text(), "￥12.50") << "the stored figure before any reply";
    EXPECT_EQ(header->creditLabel()->text(), "￥800.00");
    drain();
    // After the reply, the query's 1015.70 replaces the stored capital. The credit reply equals
    // the stored 800, so that label does not change.
    EXPECT_EQ(header->captitalLabel()->text(), "￥1015.70");
    EXPECT_EQ(header->creditLabel()->text(), "￥800.00");
    EXPECT_EQ(header->captitalLabel()->textColor(), ui::Color::hex(kRed));
    EXPECT_FALSE(header->hideBtn()->isHidden());
    EXPECT_EQ(header->hideImageName(), WealthHeaderView::kEyeVisible);
    // The reply's figures are written back to preferences, which is what the eye later redraws
    // from.
    EXPECT_DOUBLE_EQ(kvn::PreferencesMgr::getCaptital(), 1015.70);
    EXPECT_DOUBLE_EQ(kvn::PreferencesMgr::getCredit(), 800);
    EXPECT_EQ(sent("allquery"), 1);
    // On a 375×667 screen the table is 667 − 64 − 69 + 18 = 552 tall, below the 64-point bar.
    EXPECT_EQ(screen->myTable()->frame(), ui::Rect::make(0, 64, 375, 667 - 64 - 69 + 18));
    EXPECT_EQ(screen->myTable()->tableHeaderView(), header);
    EXPECT_EQ(header->frame(), ui::Rect::make(0, 0, 375, 80));
    EXPECT_EQ(screen->titleLab()->text(), "财富");

    // Logged in, the tap pushes the page registered as MyWealthViewController.
    screen->onHeaderViewTapped();
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<MyWealthPageDouble>(shell->navigationController()->topViewController()));
}

TEST_F(WealthViewControllerTest, LoggedOutShowsGreyDashesSendsNothingAndTapOpensLogin) {
    login(false);
    buildShell();
    auto screen = tab();
    ASSERT_TRUE(screen);
    const auto& header = screen->headerView();
    for (const auto& label : {header->captitalLabel(), header->creditLabel()}) {
        EXPECT_EQ(label->text(), "--");
        EXPECT_EQ(label->textColor(), ui::Color::hex(kGrey));
    }
    EXPECT_TRUE(header->hideBtn()->isHidden());
    EXPECT_EQ(sent("allquery"), 0);
    // Logged out, the capital reads −1, which figureText renders as dashes.
    EXPECT_EQ(screen->captital(), -1);

    // Logged out, the tap pushes the sandbox's login page instead of the wealth page.
    screen->onHeaderViewTapped();
    settle();
    const auto page = std::dynamic_pointer_cast<kvntest::RecordingScreen>(shell->navigationController()->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->url, server->url("/app/xq/html/login.html"));
}

TEST_F(WealthViewControllerTest, RequestsPerTrigger) {
    signInAs(sandboxtest::kPlain);
    buildShell();
    auto screen = tab();
    ASSERT_TRUE(screen);
    // The plain account's reply holds a zero capital, shown with two decimals.
    EXPECT_EQ(screen->headerView()->captitalLabel()->text(), "￥0.00");
    EXPECT_GE(sent("queryActivityList"), 1) << "the my-wealth layouts";

    // Appearing again sends nothing; after a return to the foreground, once.
    clearRequests();
    // The second appearance has no foreground flag, so no asset query is sent.
    shell->changeSelectedIndexto(0);
    shell->changeSelectedIndexto(3);
    drain();
    EXPECT_EQ(sent("allquery"), 0);
    // The flag yields exactly one query on the next appearance and is then cleared. The third
    // appearance therefore sends none, and the count stays at 1.
    kvn::ActivityManager::shareInstance().setUpdateWealth(true);
    shell->changeSelectedIndexto(0);
    shell->changeSelectedIndexto(3);
    drain();
    EXPECT_EQ(sent("allquery"), 1);
    EXPECT_FALSE(kvn::ActivityManager::shareInstance().updateWealth());
    shell->changeSelectedIndexto(0);
    shell->changeSelectedIndexto(3);
    drain();
    EXPECT_EQ(sent("allquery"), 1);

    // A login while another tab shows: the query for the new user.
    shell->changeSelectedIndexto(0);
    clearRequests();
    signInAs(sandboxtest::kMember);
    post("login.user.changed.notification");
    drain();
    EXPECT_EQ(sent("allquery"), 1);
    EXPECT_EQ(screen->headerView()->captitalLabel()->text(), "￥1015.70");

    // A logout: dashes at once, nothing asked.
    clearRequests();
    // The labels are read before the drain, so the logout shows dashes and hides the eye
    // synchronously. The later drain shows that no query follows.
    login(false);
    post("loginout.user.changed.notification");
    EXPECT_EQ(screen->headerView()->captitalLabel()->text(), "--");
    EXPECT_TRUE(screen->headerView()->hideBtn()->isHidden());
    drain();
    EXPECT_EQ(sent("allquery"), 0);
}

TEST_F(WealthViewControllerTest, ErrorEnvelopeKeepsTheLastFigures) {
    // This login record leads to one query whose error reply holds no figures. The stored 5 and 6
    // stay on screen and in preferences.
    kvn::EBF::InformationStringWrite(R"({"LOGIN_NBR":"17099999999","TOKEN":"unknown"})");
    kvn::EBF::setlogin_type("1");
    kvn::PreferencesMgr::saveCaptital(5);
    kvn::PreferencesMgr::saveCredit(6);
    buildShell();
    auto screen = tab();
    ASSERT_TRUE(screen);
    EXPECT_EQ(sent("allquery"), 1);
    EXPECT_EQ(screen->headerView()->captitalLabel()->text(), "￥5.00");
    EXPECT_EQ(screen->headerView()->creditLabel()->text(), "￥6.00");
    EXPECT_DOUBLE_EQ(kvn::PreferencesMgr::getCaptital(), 5);
}

TEST_F(WealthViewControllerTest, PullEndsWhenTheDownloadEndsEvenWithoutANotification) {
    login(false);
    // The wealth layout download fails and no notification follows, yet the pull must end within
    // 30 virtual seconds.
    server->setLayoutReply("wealth", sandbox::LayoutReply::Failure);
    buildShell();
    auto screen = tab();
    ASSERT_TRUE(screen);
    screen->header()->beginRefreshing();
    EXPECT_TRUE(kvntest::VirtualClock::runUntil([&] { return !screen->header()->isRefreshing(); }, 30));
}

TEST_F(WealthViewControllerTest, EyeHidesAndShowsTheStoredFigures) {
    signInAs(sandboxtest::kMember);
    buildShell();
    auto screen = tab();
    ASSERT_TRUE(screen);
    const auto header = screen->headerView();
    // Firing the control event turns the money status off. Both labels then show asterisks, still
    // in red, and the eye image changes.
    header->hideBtn()->sendActions(ui::ControlEventTouchUpInside);
    EXPECT_FALSE(kvn::PreferencesMgr::getMoneyStatus());
    EXPECT_EQ(header->hideImageName(), WealthHeaderView::kEyeInvisible);
    for (const auto& label : {header->captitalLabel(), header->creditLabel()}) {
        EXPECT_EQ(label->text(), "****");
        EXPECT_EQ(label->textColor(), ui::Color::hex(kRed));
    }
    // The eye redraws from the stored figures, not the screen's own.
    kvn::PreferencesMgr::saveCaptital(7);
    // Capital 7 is stored before the second toggle. Reading 7.00 rather than 1015.70 proves the
    // header redraws from preferences, while the credit of 800 comes from the stored reply.
    header->onHideButtonClicked();
    EXPECT_TRUE(kvn::PreferencesMgr::getMoneyStatus());
    EXPECT_EQ(header->hideImageName(), WealthHeaderView::kEyeVisible);
    EXPECT_EQ(header->captitalLabel()->text(), "￥7.00");
    EXPECT_EQ(header->creditLabel()->text(), "￥800.00");
}

TEST(WealthFigures, TextsByChoiceAndSign) {
    const struct {
        double amount;
        bool shown;
        const char* text;
    } cases[] = {
        {-1, true, "--"},          {-0.01, true, "--"},   {0, true, "￥0.00"},    {12.5, true, "￥12.50"},
        {1234567.89, true, "￥1234567.89"}, {-1, false, "****"}, {800, false, "****"},
    };
    // With the figures shown, any negative amount (−1 or −0.01) gives dashes. Zero and positive
    // amounts get the currency sign and two decimals with no grouping, so 1234567.89 stays
    // ungrouped. Hidden figures give asterisks whatever the amount.
    for (const auto& c : cases) EXPECT_EQ(WealthHeaderView::figureText(c.amount, c.shown), c.text) << c.amount;
}

TEST(WealthFigures, LabelsReadLeniently) {
    const fnd::Json summary = {{"text", "12.5"},     {"number", 800},       {"prefix", "3abc"}, {"word", "abc"},
                               {"array", {1, 2}},    {"object", {{"a", 1}}}, {"null", nullptr},  {"yes", true},
                               {"huge", 1e308},      {"overflow", "1e999"}, {"big", "1234567.89"}};
    const struct {
        const char* label;
        double value;
    } cases[] = {
        {"text", 12.5}, {"number", 800}, {"prefix", 3}, {"word", 0}, {"array", 0},   {"object", 0},
        {"null", 0},    {"yes", 1},      {"huge", 1e308}, {"overflow", 0}, {"big", 1234567.89}, {"missing", 0},
    };
    // Numeric strings are read by their leading number, so "3abc" gives 3. Words, arrays, objects,
    // null and missing labels give 0, and true gives 1. The string "1e999" gives 0 while the
    // number 1e308 is kept. A summary that is not an object gives 0 for any label.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(AssetSummary::figureOf(summary, c.label), c.value) << c.label;
    EXPECT_EQ(AssetSummary::figureOf(fnd::Json::array(), "text"), 0);
}

TEST(WealthFigures, OnlyASummaryWithFiguresCounts) {
    const struct {
        const char* json;
        bool counts;
    } cases[] = {
        {R"({"总资产":"1"})", true},
        {R"({"信用额度":2})", true},
        {R"({"总资产":"1","CODE":"0000"})", true},
        {R"({"总资产":"1","CODE":"1002"})", false},
        {R"({"CODE":"1002","MESSAGE":"用户信息不存在"})", false},
        {R"({"零钱":"1"})", false},
        {R"({"总资产":"1","CODE":0})", false},
        {R"([1,2])", false},
    };
    // Only an object with at least one of the first two figure keys counts, and only when CODE is
    // absent or is the string "0000". The number 0, another code, the third key alone, or an array
    // all fail.
    for (const auto& c : cases) EXPECT_EQ(AssetSummary::holdsFigures(*fnd::parseJson(c.json)), c.counts) << c.json;
}

}  // namespace
