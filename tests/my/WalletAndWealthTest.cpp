// The wallet and the my-wealth page against the in-process sandbox: the rows
// from the asset query (amounts, counts, the change row's caption), the
// defaults while logged out or before a reply, the pages the rows open, and the
// my-wealth figures per appearance with a pull that only re-downloads layouts.

#include "shell/SandboxScreenFixture.h"

#include "core/BussCodeManager.h"
#include "core/PreferencesMgr.h"
#include "home/ActivityManager.h"
#include "home/HomeServices.h"
#include "home/WealthHeaderView.h"
#include "my/MyServices.h"
#include "my/MyWalletViewController.h"
#include "my/MyWealthViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasure.h"


namespace {

using kvn::MyWalletCell;
using kvn::MyWalletViewController;
using kvn::MyWealthViewController;

// The tests below count sends only for the two request names passed to the base, the asset query
// and the activity list, through sent().
class WalletAndWealthTest : public kvntest::SandboxScreenFixture {
protected:
    WalletAndWealthTest() : SandboxScreenFixture({"allquery", "queryActivityList"}) {}
    void SetUp() override {
        SandboxScreenFixture::SetUp();
        // open() looks screens up by name in ClassRegistry, so these registrations must come
        // before any screen is created.
        kvn::registerLayoutCells();
        kvn::registerMyScreens();
        // The expected pages in WalletRowsOpenTheirPagesThroughSingleSignOn are built on these two
        // hosts, so changing a base means changing those URLs too.
        setSetting("FinanceBase", "http://finance.test");
        setSetting("MemberBase", "http://member.test");
    }
    // The screen registered under `name`, pushed on the shell's navigation controller.
    template <class T>
    std::shared_ptr<T> open(const char* name) {
        // The cast gives null when the name is unregistered or names a class other than T. It uses
        // EXPECT and not ASSERT because gtest's ASSERT cannot return a value, so callers ASSERT on
        // the result instead.
        auto screen = std::dynamic_pointer_cast<T>(ui::ClassRegistry::shared().createViewController(name));
        EXPECT_TRUE(screen) << name;
        if (!screen) return nullptr;
        shell->navigationController()->pushViewController(screen, false);
        // Draining runs the work the push schedules, such as the asset query, so callers can count
        // sends and read labels right away.
        drain();
        return screen;
    }
    // The helper asks the controller's data source directly instead of looking for visible cells.
    // Note that IndexPath::forRow takes the row first while this helper takes the section first.
    // The result is null if the cell is not a MyWalletCell.
    static std::shared_ptr<MyWalletCell> row(MyWalletViewController& wallet, int section, int row) {
        return std::dynamic_pointer_cast<MyWalletCell>(
            wallet.cellForRowAtIndexPath(*wallet.myTable(), ui::IndexPath::forRow(row, section)));
    }
};

// A signed-in open sends one asset query. The table sits below a 64-point bar on a 375 by 667
// screen, with five rows in section 0 and two in section 1.
TEST_F(WalletAndWealthTest, WalletRowsFromTheMembersSummary) {
    signInAs(sandboxtest::kMember);
    auto wallet = open<MyWalletViewController>("MyWalletViewController");
    ASSERT_TRUE(wallet);
    EXPECT_EQ(sent("allquery"), 1);
    EXPECT_EQ(wallet->titleLab()->text(), "钱包");
    EXPECT_EQ(wallet->myTable()->frame(), ui::Rect::make(0, 64, 375, 667 - 64));
    auto& table = *wallet->myTable();
    EXPECT_EQ(wallet->numberOfSectionsInTableView(table), 2);
    EXPECT_EQ(wallet->numberOfRowsInSection(table, 0), 5);
    EXPECT_EQ(wallet->numberOfRowsInSection(table, 1), 2);
    // Row 0 of each section is left out because it is a spacer. For each listed row, red picks a
    // red value instead of a gray one, caption means the caption label shows, and line means the
    // divider shows.
    const struct {
        int section, row;
        const char* title;
        const char* icon;
        const char* value;
        bool red, caption, line;
    } rows[] = {
        {0, 1, "零钱", "wallet_ic_loosemoney.png", "￥12.50", true, true, true},
        {0, 2, "分红", "wallet_ic_profit.png", "￥3.20", true, false, true},
        {0, 3, "Velmora", "wallet_ic_goldbox.png", "￥1000.00", true, false, true},
        {0, 4, "Quillet", "wallet_ic_rmb.png", "2张", false, false, false},
        {1, 1, "银行卡", "wallet_ic_bankcard.png", "1张", false, false, false},
    };
    for (const auto& r : rows) {
        const auto cell = row(*wallet, r.section, r.row);
        ASSERT_TRUE(cell) << r.title;
        EXPECT_EQ(cell->titleLabel()->text(), r.title);
        EXPECT_EQ(cell->iconName(), r.icon);
        EXPECT_EQ(cell->valueLabel()->text(), r.value);
        EXPECT_EQ(cell->valueLabel()->textColor(), r.red ? ui::Color::red() : ui::Color::gray()) << r.title;
        EXPECT_EQ(cell->captionLabel()->isHidden(), !r.caption) << r.title;
        EXPECT_EQ(cell->lineView()->isHidden(), !r.line) << r.title;
        // Every listed row is 48 points tall whatever its content.
        EXPECT_EQ(wallet->heightForRowAtIndexPath(table, ui::IndexPath::forRow(r.row, r.section)), 48);
    }
    // The change value is as wide as its text; the caption ends 10 points left of it.
    const auto change = row(*wallet, 0, 1);
    // The expected width is measured with a 14-point system font and a 200-point limit, so the
    // cell must measure the same way for the equality to hold.
    const double width = ui::TextMeasure::sizeOfText("￥12.50", ui::Font::system(14), 200).width;
    EXPECT_DOUBLE_EQ(change->valueLabel()->frame().width(), width);
    // The right edge is 375 - 40 - 10 = 325.
    EXPECT_DOUBLE_EQ(change->valueLabel()->frame().maxX(), 375 - 40 - 10);
    // The caption's right edge sits 10 points before the value's left edge. For example, a
    // 50-point value starts at 275, so the caption ends at 265.
    EXPECT_DOUBLE_EQ(change->captionLabel()->frame().maxX(), change->valueLabel()->frame().x() - 10);
    EXPECT_EQ(change->captionLabel()->text(), "余额");
    const auto dividends = row(*wallet, 0, 2);
    // The other rows keep a fixed 100-point value frame from 225 to 325, the same right edge as
    // the change row's value.
    EXPECT_EQ(dividends->valueLabel()->frame(), ui::Rect::make(375 - 150, 0, 100, 48));
    // Row 0 of section 1 is a 16-point spacer between the sections.
    EXPECT_EQ(wallet->heightForRowAtIndexPath(table, ui::IndexPath::forRow(0, 1)), 16);
}

// Logged out, no query is sent and dataDic stays empty. Money rows show ￥0.00 and count rows show
// 0张.
TEST_F(WalletAndWealthTest, WalletLoggedOutAsksNothingAndShowsDefaults) {
    login(false);
    auto wallet = open<MyWalletViewController>("MyWalletViewController");
    ASSERT_TRUE(wallet);
    EXPECT_EQ(sent("allquery"), 0);
    EXPECT_FALSE(wallet->dataDic());
    EXPECT_EQ(row(*wallet, 0, 1)->valueLabel()->text(), "￥0.00");
    EXPECT_EQ(row(*wallet, 0, 4)->valueLabel()->text(), "0张");
    EXPECT_EQ(row(*wallet, 1, 1)->valueLabel()->text(), "0张");
}

TEST_F(WalletAndWealthTest, WalletErrorEnvelopeKeepsDefaults) {
    // The stored login carries a token the sandbox does not know. The query is still sent once,
    // and its reply leaves every row at the logged-out defaults.
    kvn::EBF::InformationStringWrite(R"({"LOGIN_NBR":"17099999999","TOKEN":"unknown"})");
    kvn::EBF::setlogin_type("1");
    auto wallet = open<MyWalletViewController>("MyWalletViewController");
    ASSERT_TRUE(wallet);
    EXPECT_EQ(sent("allquery"), 1);
    EXPECT_EQ(row(*wallet, 0, 1)->valueLabel()->text(), "￥0.00");
    EXPECT_EQ(row(*wallet, 1, 1)->valueLabel()->text(), "0张");
}

// A plain TEST with no fixture, because cleanedSummary, productAt and valueText are static.
// cleanedSummary keeps numbers and booleans as they are and turns null, objects and arrays into
// the string "0", even under keys no row reads, such as "extra".
TEST(WalletValues, KeptKindsAndTexts) {
    const auto summary = *fnd::parseJson(
        R"({"零钱":12.5,"分红":null,"Velmora":{"a":1},"Quillet":true,"银行卡":2.5,"extra":[1]})");
    const auto kept = MyWalletViewController::cleanedSummary(summary);
    EXPECT_EQ(fnd::writeJson(kept), R"({"零钱":12.5,"分红":"0","Velmora":"0","Quillet":true,"银行卡":2.5,"extra":"0"})");
    // valueText takes an optional, so the kept summary is wrapped the way dataDic would hold it.
    const std::optional<fnd::Json> data = kept;
    const struct {
        int section, row;
        const char* value;
    } cases[] = {
        {0, 1, "￥12.50"}, {0, 2, "￥0.00"}, {0, 3, "￥0.00"}, {0, 4, "1张"}, {1, 1, "2.5张"},
    };
    for (const auto& c : cases) {
        const auto* product = MyWalletViewController::productAt(ui::IndexPath::forRow(c.row, c.section));
        ASSERT_TRUE(product);
        EXPECT_EQ(MyWalletViewController::valueText(data, *product), c.value) << product->title;
    }
    // A sparse summary: change 12.5 and two bank cards, nothing else.
    const std::optional<fnd::Json> sparse = MyWalletViewController::cleanedSummary(
        *fnd::parseJson(R"({"零钱":"12.5","银行卡":2})"));
    const char* expected[] = {"￥12.50", "￥0.00", "￥0.00", "0张", "2张"};
    const ui::IndexPath paths[] = {ui::IndexPath::forRow(1, 0), ui::IndexPath::forRow(2, 0), ui::IndexPath::forRow(3, 0),
                                   ui::IndexPath::forRow(4, 0), ui::IndexPath::forRow(1, 1)};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(MyWalletViewController::valueText(sparse, *MyWalletViewController::productAt(paths[i])), expected[i]);
    // productAt has no product for either spacer row 0 or for row 5 past the end of section 0.
    EXPECT_FALSE(MyWalletViewController::productAt(ui::IndexPath::forRow(0, 0)));
    EXPECT_FALSE(MyWalletViewController::productAt(ui::IndexPath::forRow(0, 1)));
    EXPECT_FALSE(MyWalletViewController::productAt(ui::IndexPath::forRow(5, 0)));
}

// pageFor gives the raw page. Selecting a row pushes a RecordingScreen whose url is that page
// passed through getNewBussCodeUrlWith. The dividend and Quillet pages go through the member
// host's sso redirect carrying pageUrl, and the rest go straight to the finance host.
TEST_F(WalletAndWealthTest, WalletRowsOpenTheirPagesThroughSingleSignOn) {
    signInAs(sandboxtest::kMember);
    auto wallet = open<MyWalletViewController>("MyWalletViewController");
    ASSERT_TRUE(wallet);
    const struct {
        int section, row;
        std::string page;
    } cases[] = {
        {0, 1, "http://finance.test/groupApp/index.do?proType=2"},
        {0, 2, "http://member.test/sso/ssoPostRedirect.do?pageUrl=http://member.test/wap/account/aBonus.html#loginAuth"},
        {0, 3, "http://finance.test/groupApp/billAcctView.do"},
        {0, 4, "http://member.test/sso/ssoPostRedirect.do?pageUrl=http://member.test/wap/home/wool.html"},
        {1, 1, "http://finance.test/groupApp/wxShowBank.do"},
    };
    auto& nav = *shell->navigationController();
    for (const auto& c : cases) {
        const auto path = ui::IndexPath::forRow(c.row, c.section);
        EXPECT_EQ(MyWalletViewController::pageFor(path), c.page);
        wallet->didSelectRowAtIndexPath(*wallet->myTable(), path);
        // Settling lets the selection's push finish before the top screen is read.
        settle();
        const auto page = std::dynamic_pointer_cast<kvntest::RecordingScreen>(nav.topViewController());
        ASSERT_TRUE(page) << c.page;
        EXPECT_EQ(page->url, kvn::BussCodeManager::getNewBussCodeUrlWith(c.page));
        // Popping puts the wallet back on top, so every case starts from the same stack.
        nav.popViewController(false);
        settle();
    }
    // The stack depth is taken after the loop's pops and compared after selecting spacer row 0.
    const auto depth = nav.viewControllers().size();
    wallet->didSelectRowAtIndexPath(*wallet->myTable(), ui::IndexPath::forRow(0, 0));
    settle();
    EXPECT_EQ(nav.viewControllers().size(), depth) << "a spacer opens nothing";
}

// The stored capital of 12.5 shows as ￥12.50. The negative stored credit shows as dashes.
TEST_F(WalletAndWealthTest, MyWealthQueriesOnEveryAppearanceAndPullsOnlyLayouts) {
    signInAs(sandboxtest::kMember);
    kvn::PreferencesMgr::saveCaptital(12.5);
    kvn::PreferencesMgr::saveCredit(-1);
    auto page = std::dynamic_pointer_cast<MyWealthViewController>(
        ui::ClassRegistry::shared().createViewController("MyWealthViewController"));
    ASSERT_TRUE(page);
    // Loading the view before the push shows the header filled from the stored figures, before any
    // query is sent.
    page->view();
    const auto header = page->headerView();
    EXPECT_EQ(header->captitalLabel()->text(), "￥12.50") << "the stored figures at once";
    EXPECT_EQ(header->creditLabel()->text(), "--");
    shell->navigationController()->pushViewController(page, false);
    drain();
    EXPECT_EQ(sent("allquery"), 1);
    // After the push, the asset query's reply replaces both stored figures with the sandbox
    // member's, and the hide button shows.
    EXPECT_EQ(header->captitalLabel()->text(), "￥1015.70");
    EXPECT_EQ(header->creditLabel()->text(), "￥800.00");
    EXPECT_FALSE(header->hideBtn()->isHidden());
    EXPECT_EQ(page->titleLab()->text(), "我的财富");
    EXPECT_EQ(page->myTable()->frame(), ui::Rect::make(0, 64, 375, 667 - 64));

    // Counts are cleared so the pull below is measured alone.
    clearRequests();
    page->header()->beginRefreshing();
    // The pull must end its refreshing within a limit of 30 on the virtual clock.
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return !page->header()->isRefreshing(); }, 30));
    drain();
    EXPECT_EQ(sent("allquery"), 0);
    // A pull sends the activity-list query once and no asset query.
    EXPECT_EQ(sent("queryActivityList"), 1);
    EXPECT_FALSE(page->dataSource().empty()) << "the my-wealth layouts, reloaded on their notification";

    // Back on top: asked again.
    auto other = kvn::MySuperViewController::create();
    shell->navigationController()->pushViewController(other, false);
    settle();
    shell->navigationController()->popViewController(false);
    drain();
    EXPECT_EQ(sent("allquery"), 1);
}

// Logged out, both figures show dashes, no query is sent, and the hide button is hidden.
TEST_F(WalletAndWealthTest, MyWealthLoggedOutShowsDashesWithoutEye) {
    login(false);
    auto page = open<MyWealthViewController>("MyWealthViewController");
    ASSERT_TRUE(page);
    EXPECT_EQ(sent("allquery"), 0);
    EXPECT_EQ(page->headerView()->captitalLabel()->text(), "--");
    EXPECT_EQ(page->headerView()->creditLabel()->text(), "--");
    EXPECT_TRUE(page->headerView()->hideBtn()->isHidden());
}

}  // namespace
