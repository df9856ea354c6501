// The order pages: "我的订单" with its strip, grid and four handlers, and the
// order chooser of a web page screen opened for the order pages.

#include "web/WebFixture.h"

#include <cmath>

#include "core/BussCodeManager.h"
#include "pay/UnifiedPayViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextMeasure.h"
#include "web/MyOrderView.h"
#include "web/MyOrderViewController.h"

namespace kvntest {
namespace {

using kvn::MyOrderView;
using kvn::MyOrderViewController;

// Hosts stored as settings in SetUp; the expected finance and air order addresses are built from
// them.
constexpr const char* kFinanceHost = "http://finance.test";
constexpr const char* kAirHost = "http://air.test";

// Logs in before each test, so the order addresses carry login-dependent business codes. TearDown
// restores the main screen size that the geometry test changes.
class OrderPagesTest : public WebFixture {
protected:
    void SetUp() override {
        WebFixture::SetUp();
        setSetting("FinanceBase", kFinanceHost);
        setSetting("AirTravelWebBase", kAirHost);
        login(true);
    }
    void TearDown() override {
        ui::Screen::resetMainSize();
        WebFixture::TearDown();
    }

    // Pushes a new order screen and settles, so its first page load has already happened when the
    // test reads it.
    std::shared_ptr<MyOrderViewController> openOrders() {
        auto orders = MyOrderViewController::create();
        rootNav()->pushViewController(orders, false);
        settle();
        return orders;
    }
    // The cast relies on the fixture's web views being ScriptedWebView instances.
    static ScriptedWebView& ordersWeb(const MyOrderViewController& orders) {
        return static_cast<ScriptedWebView&>(*orders.webView());
    }
    // The selected style: background red (246, 65, 65) and a white title. Both must match for a
    // button to count as highlighted.
    static bool isRed(const ui::Button& button) {
        return button.backgroundColor() == ui::Color::rgba(246 / 255.0, 65 / 255.0, 65 / 255.0) &&
               button.currentTitleColor() == ui::Color::white();
    }
    // Calls a handler by name, settles so deferred replies are delivered, and returns only the
    // replies tied to that call's id. An empty vector means the handler did not answer.
    static std::vector<ScriptedWebView::Reply> callOrders(MyOrderViewController& orders, const std::string& name,
                                                          const std::optional<fnd::Json>& data = std::nullopt) {
        const auto id = ordersWeb(orders).callHandler(name, data);
        settle();
        return ordersWeb(orders).replies(id);
    }
    // Opens a page screen for the order list with isMyOrder set before the push, and settles so
    // its chooser exists.
    std::shared_ptr<kvn::IndexViewController> openChooserHost() {
        auto host = makePage(page("xq/html/order.html"));
        host->isMyOrder = true;
        rootNav()->pushViewController(host, false);
        settle();
        return host;
    }
    static std::shared_ptr<MyOrderView> chooserOf(const kvn::IndexViewController& host) { return host.orderMenu(); }
};

// The order screen's category table, index 0 to 7, against the chooser's own five entries. The two
// tables hold different addresses and orders.
TEST_F(OrderPagesTest, TheTwoCategoryTablesDiffer) {
    const std::string main = kServerBase;
    const std::string finance = kFinanceHost;
    const std::vector<std::string> screen = {
        main + "/app/xq/html/order.html",
        main + "/app/xq/html/allOrders.html",
        kvn::BussCodeManager::getNewBussCodeUrlWith(finance + "/groupApp/myGiftOrder.do"),
        kvn::BussCodeManager::getNewBussCodeUrlWith(finance + "/kvnrz/order/orderList.do"),
        kvn::BussCodeManager::getNewBussCodeUrlWith(finance + "/groupApp/giftBuyOrderVOList.do"),
        kvn::BussCodeManager::getNewBussCodeUrlWith(std::string(kAirHost) + "/m/account/showFlightOrder"),
        kvn::BussCodeManager::getBussCodeUrlWith("0802"),
        kvn::BussCodeManager::getBussCodeUrlWith("0206"),
    };
    // Index 8 lies past the category table and gives an empty address.
    for (int i = 0; i < MyOrderViewController::kCategoryCount; ++i)
        EXPECT_EQ(MyOrderViewController::orderPageAddress(i), screen[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(MyOrderViewController::orderPageAddress(8), "");

    auto host = openChooserHost();
    auto chooser = chooserOf(*host);
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->menuTitleArr(),
              (std::vector<std::string>{"Korvena通信", "Tesvan", "Dalmeri跨境", "Lendaro", "Rimoza"}));
    const fnd::Json entries = fnd::Json::array({
        {{"myOrderUrl", main + "/app/xq/html/order.html"}, {"myOrderNewSSO", "0"}},
        {{"myOrderUrl", main + "/app/xq/html/allPeopleChargeOrderHistory.html"}, {"myOrderNewSSO", "0"}},
        {{"myOrderUrl", kvn::BussCodeManager::getBussCodeUrlWith("0802")}, {"myOrderNewSSO", "0"}},
        {{"myOrderUrl", kvn::BussCodeManager::getBussCodeUrlWith("0206")}, {"myOrderNewSSO", "0"}},
        {{"myOrderUrl", finance + "/kvnrz/order/orderList.do"}, {"myOrderNewSSO", "1"}},
    });
    // Only the finance order list is marked "1" for the new sign-on; the four others are "0".
    EXPECT_EQ(chooser->urlArr(), entries);
    // The three trailing arguments do not change the address here; only the business code does.
    EXPECT_EQ(MyOrderView::bussCodeUrl("0802", "x", "y", "z"), kvn::BussCodeManager::getBussCodeUrlWith("0802"));
}

// Worked example at width 375: the strip is 375 - 56 = 319 wide and the menu button sits at x 335.
// The grid gap is (125 - 72) / 2 = 26.5, so grid button 4 lands at x 26.5 + 125 = 151.5, y 60 + 44
// = 104.
TEST_F(OrderPagesTest, StripAndGridGeometryFollowTheScreenWidth) {
    for (double width : {320.0, 375.0, 414.0}) {
        SCOPED_TRACE(width);
        ui::Screen::setMainSize({width, 667});
        auto orders = openOrders();
        EXPECT_EQ(orders->strip()->frame().width(), width - 56);
        // Content width 792 is eight 72-wide buttons at a 96 pitch (768) plus the 24 leading
        // inset.
        EXPECT_EQ(orders->strip()->contentSize().width, 792);
        EXPECT_EQ(orders->menuButton()->frame(), ui::Rect::make(width - 40, 12, 24, 24));
        // The smaller font 13 applies only at width 320 or less.
        const double font = width > 320 ? 14 : 13;
        const double gap = (width / 3 - 72) / 2;
        for (int i = 0; i < MyOrderViewController::kCategoryCount; ++i) {
            auto strip = orders->stripButton(i);
            EXPECT_EQ(strip->tag(), 1000 + i);
            EXPECT_EQ(strip->frame(), ui::Rect::make(96 * i + 24, 12, 72, 24));
            EXPECT_EQ(strip->cornerRadius(), 12);
            EXPECT_EQ(strip->font().size, font);
            auto grid = orders->gridButton(i);
            EXPECT_EQ(grid->tag(), 2000 + i);
            EXPECT_EQ(grid->frame(), ui::Rect::make(gap + (2 * gap + 72) * (i % 3), 60 + 44 * (i / 3), 72, 20));
        }
        // Below the 112-point header the web view fills the rest of the 667 height. The grid panel
        // starts at 64 and is 208 high.
        EXPECT_EQ(orders->webView()->frame(), ui::Rect::make(0, 112, width, 667 - 112));
        EXPECT_EQ(orders->panel()->frame(), ui::Rect::make(0, 64, width, 208));
        rootNav()->popViewController(false);
        settle();
    }
}

// Choosing a category: the first load is category 0, and both the strip and the grid highlight it
// while the overlay and panel start hidden.
TEST_F(OrderPagesTest, ChoosingACategoryFromTheStripAndTheGrid) {
    auto orders = openOrders();
    EXPECT_EQ(ordersWeb(*orders).loads(), std::vector<std::string>{MyOrderViewController::orderPageAddress(0)});
    EXPECT_TRUE(isRed(*orders->stripButton(0)));
    EXPECT_TRUE(isRed(*orders->gridButton(0)));
    EXPECT_TRUE(orders->overlay()->isHidden());
    EXPECT_TRUE(orders->panel()->isHidden());

    // The strip: its own highlight only.
    orders->stripButton(5)->sendActions(ui::ControlEventTouchUpInside);
    settle();
    EXPECT_EQ(ordersWeb(*orders).loads().back(), MyOrderViewController::orderPageAddress(5));
    EXPECT_TRUE(isRed(*orders->stripButton(5)));
    EXPECT_FALSE(isRed(*orders->stripButton(0)));
    // The grid keeps its own highlight on 0, so strip and grid selections are tracked apart.
    EXPECT_TRUE(isRed(*orders->gridButton(0)));

    // The menu opens the grid and does not toggle; touching the overlay leaves it open.
    for (int i = 0; i < 2; ++i) orders->menuButton()->sendActions(ui::ControlEventTouchUpInside);
    EXPECT_FALSE(orders->overlay()->isHidden());
    EXPECT_FALSE(orders->panel()->isHidden());
    orders->overlay()->simulateTap();
    settle();
    EXPECT_FALSE(orders->panel()->isHidden());

    // A grid choice closes the panel and overlay and syncs both highlights. It scrolls the strip
    // to 96 × 7 = 672, the x of strip button 7 minus its 24 inset.
    orders->gridButton(7)->sendActions(ui::ControlEventTouchUpInside);
    settle();
    EXPECT_TRUE(orders->overlay()->isHidden());
    EXPECT_TRUE(orders->panel()->isHidden());
    EXPECT_EQ(orders->strip()->contentOffset().x, 672);
    EXPECT_TRUE(isRed(*orders->stripButton(7)));
    EXPECT_FALSE(isRed(*orders->stripButton(5)));
    EXPECT_TRUE(isRed(*orders->gridButton(7)));
    EXPECT_EQ(ordersWeb(*orders).loads().back(), kvn::BussCodeManager::getBussCodeUrlWith("0206"));

    // The panel's close button hides both panel and overlay, unlike a tap on the overlay.
    orders->menuButton()->sendActions(ui::ControlEventTouchUpInside);
    orders->panelCloseButton()->sendActions(ui::ControlEventTouchUpInside);
    EXPECT_TRUE(orders->panel()->isHidden());
    EXPECT_TRUE(orders->overlay()->isHidden());
}

TEST_F(OrderPagesTest, HandlersPayAndCopy) {
    auto orders = openOrders();
    // Every name listed in kHandlerNames must be registered on the screen's bridge.
    for (const char* name : MyOrderViewController::kHandlerNames) EXPECT_TRUE(orders->bridge()->hasHandler(name));
    EXPECT_TRUE(callOrders(*orders, "getCustInfo").empty());

    ui::Pasteboard::general().setString("kept");
    // An empty text, null and a number each leave the pasteboard unchanged; only a non-empty text
    // replaces it, with no reply.
    for (const auto& data : {fnd::Json(""), fnd::Json(nullptr), fnd::Json(5)}) callOrders(*orders, "copyContentToPasteboard", data);
    EXPECT_EQ(ui::Pasteboard::general().string(), "kept");
    EXPECT_TRUE(callOrders(*orders, "copyContentToPasteboard", fnd::Json("R20261201001")).empty());
    EXPECT_EQ(ui::Pasteboard::general().string(), "R20261201001");

    // "callUniPay": the cashier with the rounded order, pushed by this screen.
    const auto replies = callOrders(*orders, "callUniPay", fnd::Json(R"({"pay_type":"recharge","pay_fee":"12.125"})"));
    // "callUniPay" answers once with an empty text and leaves the cashier on top of the stack.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].data, fnd::Json(""));
    auto cashier = std::dynamic_pointer_cast<kvn::UnifiedPayViewController>(rootNav()->topViewController());
    ASSERT_TRUE(cashier);
    rootNav()->popViewController(false);
    settle();

    // Logged out, a kind that needs a login pushes the login page.
    login(false);
    EXPECT_EQ(callOrders(*orders, "alibabaPay", fnd::Json(R"({"pay_type":"recharge","pay_fee":"30"})")).size(), 1u);
    auto loginPage = std::dynamic_pointer_cast<kvn::IndexViewController>(rootNav()->topViewController());
    ASSERT_TRUE(loginPage);
    EXPECT_EQ(loginPage->urlHome, kvn::IndexViewController::loginPageAddress());
    // The login page opened from a payment carries no mode, unlike the one opened by "toVelMora".
    EXPECT_FALSE(loginPage->mesStr);
}

// Only the bare recharge address opens in mode "tsv". The same address with a query opens as a
// plain page with no mode.
TEST_F(OrderPagesTest, RechargePageOpensInItsOwnMode) {
    auto orders = openOrders();
    const struct {
        std::string address;
        std::optional<std::string> mode;
    } cases[] = {{kvn::IndexViewController::rechargePageAddress(), "tsv"},
                 {kvn::IndexViewController::rechargePageAddress() + "?x=1", std::nullopt}};
    for (const auto& c : cases) {
        orders->enterWebStr(c.address);
        settle();
        auto page = std::dynamic_pointer_cast<kvn::IndexViewController>(rootNav()->topViewController());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->urlHome, c.address);
        EXPECT_EQ(page->mesStr, c.mode);
        rootNav()->popViewController(false);
        settle();
    }
}

// The chooser's title button replaces the nav bar title. Its arrow's left inset equals the
// measured title width at system 18, capped at 100, so the arrow follows the text.
TEST_F(OrderPagesTest, ChooserTitleButtonMenuAndChoices) {
    auto host = openChooserHost();
    auto chooser = chooserOf(*host);
    ASSERT_TRUE(chooser);
    auto title = chooser->titleButton();
    ASSERT_TRUE(title->isDescendantOf(*host->navBarView()));
    EXPECT_EQ(title->frame().width(), 100);
    EXPECT_EQ(title->currentTitle(), "Korvena通信");
    const double textWidth = ui::TextMeasure::sizeOfText("Korvena通信", ui::Font::system(18), 100, 1).width;
    EXPECT_EQ(title->imageEdgeInsets().left, textWidth);
    // menuSelectIndex is 100 plus the selected row, so row 0 gives 100 and row 4 gives 104 below.
    EXPECT_EQ(chooser->menuSelectIndex(), 100);
    EXPECT_FALSE(chooser->isMenuOpen());
    EXPECT_TRUE(chooser->checkMark()->isDescendantOf(*chooser->row(0)));
    // The check mark sits 27 points in from the host view's right edge.
    EXPECT_EQ(chooser->checkMark()->frame().x(), host->view()->bounds().width() - 27);

    // The title button toggles the menu and turns the arrow.
    title->sendActions(ui::ControlEventTouchUpInside);
    EXPECT_TRUE(chooser->isMenuOpen());
    EXPECT_NEAR(title->imageView()->transformAngle(), M_PI, 1e-9);
    title->sendActions(ui::ControlEventTouchUpInside);
    EXPECT_FALSE(chooser->isMenuOpen());
    EXPECT_NEAR(title->imageView()->transformAngle(), 0, 1e-9);

    // "Rimoza": the host signs on to the finance host's order list in a new web view.
    auto oldView = host->indexWebView();
    title->sendActions(ui::ControlEventTouchUpInside);
    // Choosing a row closes the menu, moves the selection and check mark, and renames the title.
    // The host then swaps in a new web view whose only load is the signed-on finance list.
    chooser->row(4)->sendActions(ui::ControlEventTouchUpInside);
    settle();
    EXPECT_FALSE(chooser->isMenuOpen());
    EXPECT_EQ(chooser->menuSelectIndex(), 104);
    EXPECT_TRUE(chooser->row(4)->isSelected());
    EXPECT_FALSE(chooser->row(0)->isSelected());
    EXPECT_TRUE(chooser->checkMark()->isDescendantOf(*chooser->row(4)));
    EXPECT_EQ(title->currentTitle(), "Rimoza");
    const std::string rimoza = kvn::BussCodeManager::getNewBussCodeUrlWith(std::string(kFinanceHost) + "/kvnrz/order/orderList.do");
    EXPECT_EQ(host->urlHome, rimoza);
    EXPECT_NE(host->indexWebView(), oldView);
    EXPECT_EQ(web(*host).loads(), std::vector<std::string>{rimoza});

    // "Dalmeri跨境": the business-code address built when the chooser was made.
    const std::string built = kvn::BussCodeManager::getBussCodeUrlWith("0802");
    // The login record changes after the chooser was built, yet row 2 still loads the address
    // computed before the change.
    kvn::EBF::InformationStringWrite(R"({"LOGIN_NBR":"17000000002","PWD":"pw2","TOKEN":"tk2"})");
    chooser->selectRow(2);
    settle();
    EXPECT_EQ(host->urlHome, built);
}

// After each load the chooser's title button shows only when the address contains one of the
// chooser's order-list texts. The match is case-sensitive, and a query after the path does not
// prevent it.
TEST_F(OrderPagesTest, AfterEachLoadTheChooserIsTheTitleOnlyOnOrderLists) {
    auto host = openChooserHost();
    auto chooser = chooserOf(*host);
    ASSERT_TRUE(chooser);
    const struct {
        std::string address;
        bool chooserShown;
    } cases[] = {
        {page("xq/html/order.html"), true},
        {std::string(kFinanceHost) + "/kvnrz/order/orderList.do?p=1", true},
        {page("xq/html/allPeopleChargeOrderHistory.html"), true},
        {page("xq/html/orderDetail.html?id=1"), false},
        {page("xq/html/allOrders.html"), false},   // none of the five texts, by case
        {page("xq/html/ORDER.HTML"), false},
        {page("xq/html/order.html?again=1"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // Each case serves a page titled "页面标题", so the hidden-chooser cases can check that the
        // page title shows instead.
        web(*host).setPage(c.address, {"页面标题"});
        web(*host).navigate(c.address);
        settle();
        EXPECT_EQ(chooser->titleButton()->isHidden(), !c.chooserShown);
        EXPECT_EQ(host->titleLab()->isHidden(), c.chooserShown);
        if (!c.chooserShown) {
            EXPECT_EQ(title(*host), "页面标题");
        }
    }
    // The fallback page after a failed load is handed over too.
    web(*host).failLoad({ui::kWebURLErrorDomain, -1009, "offline"});
    settle();
    EXPECT_TRUE(chooser->titleButton()->isHidden());
}

}  // namespace
}  // namespace kvntest
