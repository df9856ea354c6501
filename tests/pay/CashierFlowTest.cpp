// The cashier against the in-process sandbox: orders of every type paid, cancelled and
// refused through WeChat Pay and Alipay, each ending on its result page or an alert.

#include "CashierFixture.h"

#include "core/AppMethod.h"
#include "pay/PayMethodModel.h"
#include "pay/SecondPayCell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicator.h"

namespace {

using kvn::PayMethodModel;
using paytest::CashierFixture;

constexpr int kWx = PayMethodModel::kWeChatPay;
constexpr int kAli = PayMethodModel::kAlipay;

class CashierFlowTest : public CashierFixture {};

TEST_F(CashierFlowTest, EveryTypePaidWithWeChatEndsOnItsSuccessPage) {
    const struct {
        const char* kind;
        std::string urlStart;
    } cases[] = {
        {"order", std::string(kServerBase) + "/app/xq/html/orderSucess.html?type=1&out_trade_no='"},
        {"recharge", std::string(kServerBase) + "/app/xq/html/orderSucess.html?type=1&out_trade_no='"},
        {"all_recharge", std::string(kServerBase) + "/app/xq/html/paySuccess.html?payType=wechatPay"},
        // The sub-number prepay's trade number is on the success page.
        {"xiaohao_order", std::string(kServerBase) + "/app/xq/html/orderSucess.html?type=1&out_trade_no='XH"},
        {"dmrt_order", "http://127.0.0.1"},
        {"travelbook_order", "http://127.0.0.1"},
        {"qq_charge", "http://127.0.0.1"},
        {"open_account", "http://127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto payOrder = order(c.kind);
        open(payOrder);
        payWith(kWx);
        auto page = waitForResult();
        ASSERT_TRUE(page) << (alerts.empty() ? "" : alerts[0]);
        EXPECT_EQ(page->mesStr, "successPayResult");
        EXPECT_TRUE(page->url.starts_with(c.urlStart)) << page->url;
        if (payOrder.contains("call_back_succUrl")) {
            EXPECT_EQ(page->url, payOrder["call_back_succUrl"]);
        }
        // The cashier is gone: the result page sits on the opener.
        const auto& stack = rootNav()->viewControllers();
        ASSERT_GE(stack.size(), 2u);
        EXPECT_EQ(stack[stack.size() - 2], opener);
        rootNav()->popViewController(false);
        settle();
    }
    // The brand merchant paid the cross-border order (its pay_seller asks for it).
    const auto& s = fnd::Settings::shared();
    bool brand = false;
    for (const auto& call : recorder->calls("WeChat"))
        if (call.method == "sendPayReq" && call.args[0] == s.string("WeChatPayBrandAppId")) brand = true;
    EXPECT_TRUE(brand);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(CashierFlowTest, EveryTypePaidWithAlipayByCallbackAndByAppReturn) {
    for (const char* returns : {"callback", "app"}) {
        setSetting("AlipayReturn", returns);
        for (const char* kind : {"order", "recharge", "all_recharge", "xiaohao_order", "dmrt_order",
                                 "travelbook_order", "qq_charge", "open_account"}) {
            SCOPED_TRACE(std::string(returns) + " " + kind);
            auto payOrder = order(kind);
            payOrder["payment"] = "wechatPay;alibabaPay";
            open(payOrder);
            payWith(kAli);
            auto page = waitForResult();
            ASSERT_TRUE(page) << (alerts.empty() ? "" : alerts[0]);
            EXPECT_EQ(page->mesStr, "successPayResult");
            if (std::string(kind) == "all_recharge") {
                EXPECT_EQ(page->url, std::string(kServerBase) + "/app/xq/html/paySuccess.html?payType=alibabaPay");
            }
            if (std::string(kind) == "order") {
                EXPECT_EQ(page->url, std::string(kServerBase) + "/app/xq/html/orderSucess.html?type=1&out_trade_no='" +
                                         payOrder["order_id"].get<std::string>() + "'&total_fee='0.01'");
            }
            rootNav()->popViewController(false);
            settle();
        }
    }
    EXPECT_TRUE(alerts.empty());
}

TEST_F(CashierFlowTest, CancelledAndRefusedPaymentsOpenTheFailurePage) {
    const struct {
        const char* name;
        const char* orderId;
        int kind;
        const char* alipayReturn;
    } cases[] = {
        {"wechat cancelled", "CANCEL-1", kWx, "callback"},
        {"wechat refused", "PAYFAIL-1", kWx, "callback"},
        {"alipay cancelled", "CANCEL-2", kAli, "callback"},
        {"alipay refused", "PAYFAIL-2", kAli, "callback"},
        {"alipay cancelled, app return", "CANCEL-3", kAli, "app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setSetting("AlipayReturn", c.alipayReturn);
        open(order("recharge", c.orderId));
        payWith(c.kind);
        auto page = waitForResult();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->mesStr, "failPayResult");
        EXPECT_EQ(page->url, std::string(kServerBase) + "/app/xq/html/orderFail.html?type=1");
        rootNav()->popViewController(false);
        settle();
    }
}

TEST_F(CashierFlowTest, UnifiedOrderAndPrepayFailuresAlertAndKeepTheCashier) {
    const struct {
        const char* name;
        const char* kind;
        const char* orderId;
        std::string alert;
    } cases[] = {
        {"result FAIL", "recharge", "RESULTFAIL-1", "支付失败|订单已关闭|确定"},
        {"return FAIL", "recharge", "RETURNFAIL-1", "提示|支付失败，请稍后重试|确定"},
        {"HTML reply", "recharge", "HTMLFAIL-1", "提示|支付失败，请稍后重试|确定"},
        {"prepay without id", "xiaohao_order", "PREPAYFAIL-1", "提示|支付失败，请重新下单|确定"},
        {"prepay id a number", "dmrt_order", "PREPAYNUMBER-1", "提示|支付失败，请重新下单|确定"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        open(order(c.kind, c.orderId));
        payWith(kWx);
        EXPECT_FALSE(waitForResult());
        EXPECT_EQ(alerts, std::vector<std::string>{c.alert});
        EXPECT_EQ(rootNav()->topViewController(), cashier);
        EXPECT_TRUE(cashier->activitView()->isHidden());
        rootNav()->popViewController(false);
        settle();
    }
}

TEST_F(CashierFlowTest, NewTypesWithoutAPrepayServiceCannotAskForOne) {
    auto payOrder = order("travelbook_order");
    payOrder["buss_code"] = true;
    open(payOrder);
    payWith(kWx);
    settle();
    EXPECT_EQ(alerts, std::vector<std::string>{"提示|支付失败，请重新下单|确定"});
    EXPECT_TRUE(cashier->activitView()->isHidden());
    EXPECT_EQ(recorder->count("WeChat", "sendPayReq"), 0u);
}

TEST_F(CashierFlowTest, AForgedSignatureOrNoOptionStopsThePayment) {
    auto payOrder = order("recharge");
    payOrder["pay_fee"] = "0.01";  // changed after signing
    open(payOrder);
    payWith(kWx);
    settle();
    EXPECT_EQ(alerts, std::vector<std::string>{"提示|支付订单异常，请重新下单|确定"});
    EXPECT_EQ(rootNav()->topViewController(), cashier);

    alerts.clear();
    auto none = order("recharge");
    none["payment"] = "unionPay";
    open(none);
    EXPECT_TRUE(cashier->payMethodArr().empty());
    cashier->payButton()->simulateTap();
    settle();
    EXPECT_EQ(alerts, std::vector<std::string>{"提示|支付订单异常，请重新下单|确定"});

    // An order string value that would break out of its quotes is not signed.
    alerts.clear();
    auto quoted = order("open_account");
    quoted["order_name"] = "x\"&total_fee=\"0.01";
    quoted.erase("sign");
    quoted["payment"] = "alibabaPay";
    open(quoted);
    payWith(kAli);
    settle();
    EXPECT_EQ(alerts, std::vector<std::string>{"提示|支付订单异常，请重新下单|确定"});
    EXPECT_EQ(recorder->count("Alipay", "payOrder"), 0u);
}

TEST_F(CashierFlowTest, AnOrderIsPaidOnce) {
    const auto payOrder = order("recharge", "ONCE-1");
    open(payOrder);
    payWith(kWx);
    ASSERT_TRUE(waitForResult());
    rootNav()->popViewController(false);
    settle();

    open(payOrder);
    payWith(kWx);
    EXPECT_FALSE(waitForResult());
    EXPECT_EQ(alerts, std::vector<std::string>{"支付失败|该订单已支付|确定"});
}

TEST_F(CashierFlowTest, TheOverlayBlocksTheTableAndButtonButNotBack) {
    open(order("recharge"));
    payWith(kWx);
    ASSERT_FALSE(cashier->activitView()->isHidden());
    EXPECT_TRUE(cashier->activityIndicatorView()->isAnimating());
    // A second tap lands on the overlay: no second request.
    cashier->payButton()->simulateTap();
    EXPECT_EQ(recorder->count("WeChat", "registerApp"), 1u);
    cashier->leftBtn()->simulateTap();
    settle();
    EXPECT_EQ(rootNav()->topViewController(), opener);
    // The reply to a cashier that has gone changes nothing.
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([] { return fnd::PendingWork::outstanding() == 0; }, 30))
        << "the pay request's reply";
    settle();
    EXPECT_FALSE(pushedScreen());
    EXPECT_TRUE(alerts.empty());
}

TEST_F(CashierFlowTest, ChoosingTheChosenRowDoesNotReload) {
    open(order("recharge"));
    auto table = cashier->tableView();
    EXPECT_EQ(table->style(), ui::TableViewStyle::Grouped);
    auto first = table->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 1));
    table->simulateTapRow(ui::IndexPath::forRow(0, 1));
    EXPECT_EQ(table->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 1)), first);
    EXPECT_EQ(cashier->selectIndex(), 0u);
    table->simulateTapRow(ui::IndexPath::forRow(1, 1));
    EXPECT_EQ(cashier->selectIndex(), 1u);
    int marked = 0;
    for (const auto& cell : table->visibleCells())
        if (auto option = std::dynamic_pointer_cast<kvn::SecondPayCell>(cell))
            marked += option->selectImageName() == "UnifiedPay_sel";
    EXPECT_EQ(marked, 1);
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

TEST_F(CashierFlowTest, WithoutWeChatAtLoadNoResultIsHeard) {
    setSetting("WeChatInstalled", false);
    open(order("recharge"));
    EXPECT_FALSE(cashier->weChatObserved());
    fnd::NotificationCenter::defaultCenter().post("ORDER_PAY_NOTIFICATION", std::string("0"));
    settle();
    EXPECT_FALSE(pushedScreen());

    setSetting("WeChatInstalled", true);
    rootNav()->popViewController(false);
    open(order("recharge"));
    fnd::NotificationCenter::defaultCenter().post("ORDER_PAY_NOTIFICATION", std::string("-2"));
    settle();
    ASSERT_TRUE(pushedScreen());
    EXPECT_EQ(pushedScreen()->mesStr, "failPayResult");
}

TEST_F(CashierFlowTest, BrokenPayOrderDataNeverCrashes) {
    for (const char* text : {"", "not json", "[1,2]", R"({"pay_type":5,"order_name":{},"pay_fee":[1],"payment":7})",
                             R"({"pay_type":"recharge","pay_seller":"x","notifyUrl_dic":[1],"sign":5})"}) {
        SCOPED_TRACE(text);
        alerts.clear();
        open(std::string(text));
        payWith(kWx);
        // Whatever it sent is answered, and no page says the order was paid.
        ASSERT_TRUE(kvntest::VirtualClock::runUntil([] { return fnd::PendingWork::outstanding() == 0; }, 30))
            << "the requests' replies";
        settle();
        const auto page = pushedScreen();
        EXPECT_TRUE(!page || page->mesStr != "successPayResult");
        while (rootNav()->topViewController() != opener) rootNav()->popViewController(false);
        settle();
    }
}

}  // namespace
