// The pages' payments: price rounding, the cashier, the direct Alipay payment and
// WeChat pay requests.

#include "web/WebFixture.h"

#include "core/PreferencesMgr.h"
#include "pay/UnifiedPayViewController.h"
#include "platform/kits/AlipayClient.h"
#include "platform/kits/LocalWeChatClient.h"
#include "platform/ui/AlertView.h"
#include "shell/AppDelegate.h"
#include "web/PagePayments.h"

namespace kvntest {
namespace {

// Keeps each payment's order string and answers when the test says so.
class HeldAlipay : public kit::AlipayClient {
public:
    // Each call keeps its order string and scheme, but only the latest callback: a second payOrder
    // replaces pending, so each payment has to be answered before the next one starts.
    void payOrder(const std::string& orderString, const std::string& scheme, ResultCallback callback) override {
        orders.push_back(orderString);
        schemes.push_back(scheme);
        pending = std::move(callback);
    }
    // These entry points do nothing and never call back.
    void processOrderWithPaymentResult(const std::string&, ResultCallback) override {}
    void processAuth_V2Result(const std::string&, ResultCallback) override {}
    void processAuthResult(const std::string&, ResultCallback) override {}

    std::vector<std::string> orders;
    std::vector<std::string> schemes;
    ResultCallback pending;
};

class WebPaymentsTest : public WebFixture {
protected:
    void SetUp() override {
        WebFixture::SetUp();
        // The held Alipay client and the app delegate are installed before recharge.html is
        // pushed, so the page sees both from its first load.
        kit::AlipayClient::setShared(alipay);
        delegate = std::make_shared<kvn::AppDelegate>();
        ui::Application::shared().setDelegate(delegate);
        screen = pushPage(page("recharge.html"));
    }
    // The shared delegate and Alipay client are cleared before the fixture's TearDown so that no
    // later test sees them.
    void TearDown() override {
        ui::AlertView::removeAllVisibleAlerts();
        ui::Application::shared().setDelegate(nullptr);
        kit::AlipayClient::setShared(nullptr);
        WebFixture::TearDown();
    }
    std::shared_ptr<kvn::UnifiedPayViewController> cashierOnTop() const {
        // Returns null whenever the top screen is not the cashier.
        return std::dynamic_pointer_cast<kvn::UnifiedPayViewController>(rootNav()->topViewController());
    }
    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    std::shared_ptr<HeldAlipay> alipay = std::make_shared<HeldAlipay>();
    std::shared_ptr<kvn::AppDelegate> delegate;
    std::shared_ptr<kvn::IndexViewController> screen;
};

// Halves go to the even cent: 12.125 gives 12.12 and 0.125 gives 0.12, while 0.375 gives 0.38,
// 1.015 gives 1.02 and 99.995 gives 100.00. A leading number is read from text such as "12.125元".
// Non-numeric text, objects, booleans and 1e40 give "0.00", and -0.005 gives "0.00" with no sign.
TEST_F(WebPaymentsTest, FeesAreRoundedToCentsHalfToEven) {
    const struct {
        fnd::Json fee;
        const char* text;
    } cases[] = {
        {12.125, "12.12"}, {0.375, "0.38"}, {0.1, "0.10"},   {19.9, "19.90"},       {0.125, "0.12"},
        {1.015, "1.02"},   {2.5, "2.50"},   {99.995, "100.00"}, {"12.125元", "12.12"}, {"abc", "0.00"},
        {1e40, "0.00"},    {-0.005, "0.00"}, {-1.5, "-1.50"},  {fnd::Json::object(), "0.00"}, {true, "0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fee.dump());
        fnd::Json order = {{"pay_fee", c.fee}, {"order_id", "A1"}};
        // Only pay_fee is rewritten; the other fields, here order_id, pass through unchanged.
        const auto rounded = kvn::IndexViewController::notRoundPrice(fnd::writeJson(order));
        EXPECT_EQ(rounded["pay_fee"], c.text);
        EXPECT_EQ(rounded["order_id"], "A1");
    }
    // An empty object, or text that is not a JSON object (including empty text), gives an object
    // holding only pay_fee "0.00".
    EXPECT_EQ(kvn::notRoundPrice("{}"), fnd::Json({{"pay_fee", "0.00"}}));
    for (const char* notAnObject : {"[1,2]", "not json", "7", ""})
        EXPECT_EQ(kvn::notRoundPrice(notAnObject), fnd::Json({{"pay_fee", "0.00"}})) << notAnObject;
}

TEST_F(WebPaymentsTest, CallUniPayOpensTheCashierWithTheRoundedOrder) {
    const std::string order = R"({"order_id":"A1","order_name":"话费充值","pay_fee":12.125,"pay_type":"recharge"})";
    // The bridge answers with an empty string, and the cashier is pushed on the tab shell's
    // navigation controller.
    EXPECT_EQ(answer(*screen, "callUniPay", fnd::Json(order)), fnd::Json(""));
    auto cashier = cashierOnTop();
    ASSERT_TRUE(cashier);
    // settle() runs before the cashier's data is read.
    settle();
    EXPECT_EQ(cashier->data()["pay_fee"], "12.12");
    EXPECT_EQ(cashier->data()["order_id"], "A1");

    // A presented page has no navigation controller: no cashier, still an answer.
    auto presentedPage = presentPage(page("recharge.html"));
    EXPECT_EQ(answer(*presentedPage, "callUniPay", fnd::Json(order)), fnd::Json(""));
    // The presented page's call pushes nothing, so the first cashier is still on top.
    EXPECT_EQ(cashierOnTop(), cashier);
}

TEST_F(WebPaymentsTest, AlibabaPayKindsThatNeedALoginGoToTheCashier) {
    const std::string order = R"({"order_id":"R1","order_name":"充值","pay_fee":"30","pay_type":"recharge"})";
    // While logged out, a recharge presents the login page over the screen, with mode "velmora",
    // instead of opening the cashier.
    login(false);
    EXPECT_EQ(answer(*screen, "alibabaPay", fnd::Json(order)), fnd::Json(""));
    auto login = std::dynamic_pointer_cast<kvn::IndexViewController>(screen->presentedViewController());
    ASSERT_TRUE(login);
    EXPECT_EQ(login->urlHome, kvn::IndexViewController::loginPageAddress());
    EXPECT_EQ(login->mesStr, std::string("velmora"));
    EXPECT_FALSE(cashierOnTop());
    // The login page is dismissed before logging in, so the next call starts from the bare screen.
    screen->dismissViewController(false);
    settle();

    // The qualified name is needed here because the local variable login hides the fixture's
    // login.
    WebFixture::login(true);
    EXPECT_EQ(answer(*screen, "alibabaPay", fnd::Json(order)), fnd::Json(""));
    ASSERT_TRUE(cashierOnTop());
    settle();
    EXPECT_EQ(cashierOnTop()->data()["pay_fee"], "30.00");
    // This kind goes only through the cashier; nothing reaches the Alipay kit directly.
    EXPECT_TRUE(alipay->orders.empty());
}

TEST_F(WebPaymentsTest, OnlyAliPayPaysDirectlyAndItsTimeoutCarriesOver) {
    const fnd::Json only = {{"order_id", "O1"},
                            {"order_name", "流量包"},
                            {"pay_fee", 0.375},
                            {"pay_type", "OnlyAliPay"},
                            {"notify_url", "http://carrier.test/notify"},
                            {"timeout_express", "15m"},
                            {"call_back_succUrl", "http://carrier.test/ok.html"},
                            {"call_back_failUrl", "http://carrier.test/no.html"}};
    // type is set beforehand so the test can show that the direct payment clears it.
    delegate->type = "1";
    EXPECT_EQ(answer(*screen, "alibabaPay", fnd::Json(fnd::writeJson(only))), fnd::Json(""));
    ASSERT_EQ(alipay->orders.size(), 1u);
    EXPECT_EQ(alipay->schemes[0], "korvena");
    const std::string& first = alipay->orders[0];
    EXPECT_TRUE(has(first, R"(out_trade_no="O1")"));
    // The fee 0.375 is rounded to "0.38" in the order string.
    EXPECT_TRUE(has(first, R"(total_fee="0.38")"));
    EXPECT_TRUE(has(first, R"(notify_url="http://carrier.test/notify")"));
    EXPECT_TRUE(has(first, R"(it_b_pay="15m")"));
    EXPECT_FALSE(delegate->type);
    EXPECT_EQ(delegate->pay_type, std::string("OnlyAliPay"));
    EXPECT_EQ(delegate->call_back_succUrl, std::string("http://carrier.test/ok.html"));

    // Paid inside the kit: the page's own success address in this screen's web view.
    alipay->pending(fnd::Json({{"resultStatus", "9000"}}));
    settle();
    EXPECT_EQ(web(*screen).loads().back(), "http://carrier.test/ok.html");

    // A wrong sign: the alert, nothing paid, the kept order stays.
    fnd::Json forged = only;
    forged["order_id"] = "O2";
    forged["timeout_express"] = "5m";
    forged["sign"] = "not-the-sign";
    EXPECT_EQ(answer(*screen, "alibabaPay", fnd::Json(fnd::writeJson(forged))), fnd::Json(""));
    settle();
    EXPECT_EQ(alipay->orders.size(), 1u);
    EXPECT_EQ(screen->payment().onlyAliPayOrder->at("order_id"), "O1");

    // Another kind later: the base notification address, the kept order's timeout.
    const fnd::Json other = {{"order_id", "B7"}, {"order_name", "宽带"}, {"pay_fee", "19.9"}, {"pay_type", "broadband"}};
    // This kind has no timeout of its own, yet carries the kept order's "15m". Its notify_url is
    // built on kServerBase, and its fee "19.9" becomes "19.90".
    EXPECT_EQ(answer(*screen, "alibabaPay", fnd::Json(fnd::writeJson(other))), fnd::Json(""));
    ASSERT_EQ(alipay->orders.size(), 2u);
    EXPECT_TRUE(has(alipay->orders[1], R"(it_b_pay="15m")"));
    EXPECT_TRUE(has(alipay->orders[1], R"(total_fee="19.90")"));
    EXPECT_TRUE(has(alipay->orders[1],
                    std::string("notify_url=\"") + kServerBase + "/ecp/order/payNotifyAction!alipayNotify.do\""));
    EXPECT_EQ(delegate->order_id_Str, std::string("B7"));
    EXPECT_EQ(delegate->pay_fee_Str, std::string("19.90"));

    // Success for this kind loads orderSucess.html under the server base, with out_trade_no and
    // total_fee in single quotes.
    alipay->pending(fnd::Json({{"resultStatus", "9000"}}));
    settle();
    EXPECT_EQ(web(*screen).loads().back(),
              std::string(kServerBase) + "/app/xq/html/orderSucess.html?type=1&out_trade_no='B7'&total_fee='19.90'");
    answer(*screen, "alibabaPay", fnd::Json(fnd::writeJson(other)));
    // resultStatus "6001" loads orderFail.html with an empty type.
    alipay->pending(fnd::Json({{"resultStatus", "6001"}}));
    settle();
    EXPECT_EQ(web(*screen).loads().back(), std::string(kServerBase) + "/app/xq/html/orderFail.html?type=");
}

TEST_F(WebPaymentsTest, DirectAlipayOrderKeepsANumericOrderNumberAndName) {
    // As the cashier reads an order: numbers stand as their "%@" text, not as missing fields.
    const fnd::Json order = {{"order_id", 20240611}, {"order_name", 30}, {"pay_fee", "9.5"}, {"pay_type", "broadband"}};
    EXPECT_EQ(answer(*screen, "alibabaPay", fnd::Json(fnd::writeJson(order))), fnd::Json(""));
    ASSERT_EQ(alipay->orders.size(), 1u);
    EXPECT_TRUE(has(alipay->orders[0], R"(out_trade_no="20240611")")) << alipay->orders[0];
    EXPECT_TRUE(has(alipay->orders[0], R"(subject="30")")) << alipay->orders[0];
    EXPECT_EQ(delegate->order_id_Str, std::string("20240611"));
}

TEST_F(WebPaymentsTest, WxpaySendsTheServersRequest) {
    // The local client writes each WeChat call to the recorder, which payCalls reads back.
    auto wechat = std::make_shared<kit::LocalWeChatClient>(recorder);
    kit::WeChatClient::setShared(wechat);
    setSetting("WeChatAppId", "wx0000000000000001");
    setSetting("WeChatPayBrandAppId", "wx00000000000000b2");
    const fnd::Json request = {{"appid", "wx00000000000000b2"}, {"partnerid", "1900000109"},
                               {"prepayid", "wx201410272009395522657a690389285100"}, {"noncestr", "n1"},
                               {"timestamp", "1412000000"}, {"package", "Sign=WXPay"}, {"sign", "S1"},
                               {"pay_seller", {{"wechatPay", "xqtx"}}}};
    // wxpay sends no reply over the bridge.
    EXPECT_TRUE(call(*screen, "wxpay", fnd::Json(fnd::writeJson(request))).empty());
    // The registrations and pay requests, in order.
    const auto payCalls = [this] {
        std::vector<std::string> texts;
        for (const auto& c : recorder->calls("WeChat"))
            if (c.method == "registerApp" || c.method == "sendPayReq") texts.push_back(c.text());
        return texts;
    };
    auto calls = payCalls();
    ASSERT_GE(calls.size(), 2u);
    // A pay_seller with wechatPay registers the pay brand app id with "APP_XQTX" just before the
    // pay request, which carries the timestamp.
    EXPECT_EQ(calls[calls.size() - 2], R"(WeChat.registerApp("wx00000000000000b2","APP_XQTX"))");
    EXPECT_NE(calls.back().find("sendPayReq"), std::string::npos);
    EXPECT_NE(calls.back().find("1412000000"), std::string::npos);

    // No seller: the start-up app id. A time stamp beyond 32 bits sends nothing.
    fnd::Json plain = request;
    plain.erase("pay_seller");
    // 4294967296 is 2^32, one past the largest 32-bit unsigned value. The start-up app id is still
    // registered but no pay request is sent, so the count grows by exactly one.
    plain["timestamp"] = 4294967296LL;
    const auto before = payCalls().size();
    call(*screen, "wxpay", fnd::Json(fnd::writeJson(plain)));
    calls = payCalls();
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back(), R"(WeChat.registerApp("wx0000000000000001","APP_XQTX"))");

    // Unreadable: the alert only; missing: nothing.
    call(*screen, "wxpay", fnd::Json("{oops"));
    call(*screen, "wxpay");
    settle();
    EXPECT_EQ(payCalls().size(), before + 1);
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::visibleAlerts()[0]->message(), "数据解析失败!参数格式有误");
}

}  // namespace
}  // namespace kvntest
