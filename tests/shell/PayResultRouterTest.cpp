// Links returning from other apps and the payment results they carry: which links
// reach the Alipay result processing, the result page for each kind of payment, the
// cashier on top, the pending payment cleared after one result, and WeChat's
// payment responses.

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/text.h"
#include "platform/kits/WeChatClient.h"
#include "shell/AppDelegate.h"
#include "shell/PayResultRouter.h"
#include "shell/RoutingFixture.h"

namespace {

using namespace kvn;
using fnd::Json;
using kvntest::RecordingScreen;

// SetUp stores this id under kAlipaySourceSetting, and it is compared with the app that opened a
// safepay link.
constexpr const char* kAlipayApp = "com.alipay.iphoneclient";

// TearDown resets the Alipay kit so the recording hooks, which capture this fixture, don't carry
// into later tests.
class PayResultRouterTest : public kvntest::RoutingFixture {
protected:
    void SetUp() override {
        RoutingFixture::SetUp();
        setSetting(PayResultRouter::kAlipaySourceSetting, kAlipayApp);
        delegate = AppDelegate::create();
    }
    void TearDown() override {
        PayResultRouter::resetAlipay();
        delegate.reset();
        RoutingFixture::TearDown();
    }

    // Records the links handed to the Alipay kit.
    void recordAlipay() {
        // Replaces three processing hooks with recorders. Each recorder prefixes its kind, so the
        // recorded list shows both the order of calls and which hook ran.
        auto& kit = PayResultRouter::alipay();
        kit.processAuth_V2Result = [this](const std::string& url, auto) { alipayCalls.push_back("authV2 " + url); };
        kit.processOrderWithPaymentResult = [this](const std::string& url, auto) {
            alipayCalls.push_back("order " + url);
        };
        kit.processAuthResult = [this](const std::string& url, auto) { alipayCalls.push_back("auth " + url); };
    }

    // Sets up a payment in progress. Routing a result clears these fields, which is what stops a
    // second result from opening a page.
    void pendingOrder(const std::string& payType) {
        delegate->pay_type = payType;
        delegate->order_id_Str = "A1001";
        delegate->pay_fee_Str = "0.01";
        delegate->type = "2";
    }

    // Percent-escapes JSON with resultStatus nested under memo, the form defaultProcessOrderResult
    // reads.
    static std::string safepayLink(const std::string& status) {
        return "korvena://safepay/?" + fnd::percentEscape(R"({"memo":{"resultStatus":")" + status +
                                                          R"(","result":"ok","memo":""},"requestType":"safepay"})");
    }

    std::shared_ptr<AppDelegate> delegate;
    std::vector<std::string> alipayCalls;
};

TEST_F(PayResultRouterTest, WhichLinksReachTheAlipayKit) {
    recordAlipay();
    // A safepay link reaches authV2 and then order processing only when its source equals a
    // non-empty configured source. With the setting missing or empty, even an empty source is
    // rejected. platformapi reaches auth from any source.
    const struct {
        const char* name;
        std::string url;
        std::string source;
        std::optional<std::string> setting;  // none: the setting is missing
        std::vector<std::string> calls;
    } cases[] = {
        {"safepay from Alipay",
         "korvena://safepay/?x",
         kAlipayApp,
         kAlipayApp,
         {"authV2 korvena://safepay/?x", "order korvena://safepay/?x"}},
        {"safepay from another app", "korvena://safepay/?x", "com.forger.app", kAlipayApp, {}},
        {"safepay without a source", "korvena://safepay/?x", "", kAlipayApp, {}},
        {"safepay, no source configured", "korvena://safepay/?x", "", std::nullopt, {}},
        {"safepay, empty source configured", "korvena://safepay/?x", "", std::string(""), {}},
        {"platformapi", "korvena://platformapi/x", "com.any", kAlipayApp, {"auth korvena://platformapi/x"}},
        {"the app's own link", "korvena://tongxinApp", kAlipayApp, kAlipayApp, {}},
        {"not a link", "%%%", "", kAlipayApp, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alipayCalls.clear();
        recorder->clear();
        setSetting(PayResultRouter::kAlipaySourceSetting, c.setting ? Json(*c.setting) : Json(nullptr));
        // Returns true in every case, even for text that is not a link.
        EXPECT_TRUE(PayResultRouter::totalApplication(*delegate, c.url, c.source));
        EXPECT_EQ(alipayCalls, c.calls);
        // The sharing kit and the WeChat kit see every link first.
        EXPECT_EQ(recorder->names(), (std::vector<std::string>{"Sharing.handleOpenURL", "WeChat.handleOpenURL"}));
    }
}

TEST_F(PayResultRouterTest, ResultPagesByKindOfPayment) {
    const std::string base = kServerBase;
    const struct {
        const char* name;
        std::optional<std::string> payType;
        bool paid;
        std::string url;
        std::string mesStr;
    } cases[] = {
        {"top-up paid", std::string("all_recharge"), true, base + "/app/xq/html/paySuccess.html", "successPayResult"},
        {"top-up failed", std::string("all_recharge"), false, base + "/app/xq/html/payFailure.html", "failPayResult"},
        {"page's own paid", std::string("OnlyAliPay"), true, "http://x.test/ok", "successPayResult"},
        {"page's own failed", std::string("OnlyAliPay"), false, "http://x.test/fail", "failPayResult"},
        {"order paid", std::string("goods"), true,
         base + "/app/xq/html/orderSucess.html?type=1&out_trade_no='A%261%3F'&total_fee='0.01'", "successPayResult"},
        {"order failed", std::string("goods"), false, base + "/app/xq/html/orderFail.html?type=2%20%23x",
         "failPayResult"},
        {"no kind, failed", std::nullopt, false, base + "/app/xq/html/orderFail.html?type=2%20%23x", "failPayResult"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->pay_type = c.payType;
        // These values show the escaping: "A&1?" becomes A%261%3F inside quotes, and "2 #x"
        // becomes 2%20%23x. The success order page always uses type=1 and ignores this type.
        delegate->order_id_Str = "A&1?";
        delegate->pay_fee_Str = "0.01";
        delegate->type = "2 #x";
        delegate->call_back_succUrl = "http://x.test/ok";
        delegate->call_back_failUrl = "http://x.test/fail";
        // Rebuilt for each case so pushedScreen only sees this case's push.
        buildShell();
        PayResultRouter::routeAlipayResult(*delegate, {{"resultStatus", c.paid ? "9000" : "6001"}});
        settle();
        auto page = pushedScreen();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->url, c.url);
        EXPECT_EQ(page->mesStr, c.mesStr);
        // Checks that the pending payment is cleared after one result.
        EXPECT_FALSE(delegate->pay_type || delegate->order_id_Str || delegate->call_back_succUrl);
    }
}

TEST_F(PayResultRouterTest, MissingValuesAreWrittenEmpty) {
    const std::string base = kServerBase;
    // A missing type becomes "type=" and a missing order id becomes ''. A failed top-up page
    // carries the payType it is given.
    EXPECT_EQ(PayResultRouter::orderFailPage(std::nullopt), base + "/app/xq/html/orderFail.html?type=");
    EXPECT_EQ(PayResultRouter::orderSuccessPage(std::nullopt, "1"),
              base + "/app/xq/html/orderSucess.html?type=1&out_trade_no=''&total_fee='1'");
    EXPECT_EQ(PayResultRouter::rechargePage(false, "wechatPay"), base + "/app/xq/html/payFailure.html?payType=wechatPay");
}

TEST_F(PayResultRouterTest, OnlyOneResultIsRoutedPerPayment) {
    pendingOrder("all_recharge");
    PayResultRouter::routeAlipayResult(*delegate, {{"resultStatus", "9000"}});
    settle();
    ASSERT_TRUE(pushedScreen());
    rootNav()->popToRootViewController(false);
    settle();

    // The same result again, with no new payment: nothing opens.
    PayResultRouter::routeAlipayResult(*delegate, {{"resultStatus", "9000"}});
    settle();
    EXPECT_FALSE(pushedScreen());
}

TEST_F(PayResultRouterTest, CashierOnTopGetsTheResultItself) {
    std::vector<std::pair<std::optional<std::string>, bool>> handed;
    // Claims the result only when the top screen is a cashier RecordingScreen. The router then
    // pushes nothing, so the cashier stays on top. 9000 hands the success URL with true, and 4000
    // hands the failure URL with false.
    RoutingServices::shared().cashierPayResult = [&handed](ui::ViewController& screen,
                                                           const std::optional<std::string>& url, bool ok) {
        auto cashier = dynamic_cast<RecordingScreen*>(&screen);
        if (!cashier || cashier->kind != "cashier") return false;
        handed.emplace_back(url, ok);
        return true;
    };
    for (const bool paid : {true, false}) {
        buildShell();
        rootNav()->pushViewController(ui::ViewController::make<RecordingScreen>("cashier", "", std::nullopt), false);
        delegate->call_back_succUrl = "http://x.test/ok";
        delegate->call_back_failUrl = "http://x.test/fail";
        PayResultRouter::routeAlipayResult(*delegate, {{"resultStatus", paid ? "9000" : "4000"}});
        settle();
        EXPECT_EQ(pushedScreen()->kind, "cashier");
    }
    EXPECT_EQ(handed, (std::vector<std::pair<std::optional<std::string>, bool>>{{"http://x.test/ok", true},
                                                                                {"http://x.test/fail", false}}));
}

TEST_F(PayResultRouterTest, AlipayLinkOpensTheResultPageWithTheKitsResult) {
    // A kit that reads every link's result (the local kit answers only its own payments).
    PayResultRouter::alipay().processOrderWithPaymentResult = [](const std::string& url, auto callback) {
        // Calls back only when the link yields a result, so a link without one leaves the pending
        // payment untouched.
        if (auto result = PayResultRouter::defaultProcessOrderResult(url)) callback(*result);
    };
    pendingOrder("all_recharge");
    EXPECT_TRUE(PayResultRouter::totalApplication(*delegate, safepayLink("9000"), kAlipayApp));
    settle();
    auto page = pushedScreen();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->url, std::string(kServerBase) + "/app/xq/html/paySuccess.html");

    // A link that carries no result opens nothing and keeps a new payment pending.
    rootNav()->popToRootViewController(false);
    pendingOrder("all_recharge");
    // A safepay link with no query carries no result.
    PayResultRouter::totalApplication(*delegate, "korvena://safepay/", kAlipayApp);
    settle();
    EXPECT_FALSE(pushedScreen());
    EXPECT_TRUE(delegate->pay_type);
}

TEST_F(PayResultRouterTest, LinkReadingTakesTheResultTheLinkCarries) {
    // Reads resultStatus from memo in the JSON form.
    EXPECT_EQ(PayResultRouter::defaultProcessOrderResult(safepayLink("6001"))->at("resultStatus"), "6001");
    // Read as replies are: a malformed \u escape in the memo does not lose the result.
    const auto lenient = PayResultRouter::defaultProcessOrderResult(
        "korvena://safepay/?" + fnd::percentEscape(R"({"memo":{"resultStatus":"9000","result":"\ud800"}})"));
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->at("resultStatus"), "9000");
    // Plain query parameters are accepted and percent-decoded. A memo that isn't an object, a bad
    // escape, or no query at all yields nullopt.
    EXPECT_EQ(PayResultRouter::defaultProcessOrderResult("korvena://safepay/?resultStatus=9000&result=a%20b"),
              Json({{"resultStatus", "9000"}, {"result", "a b"}}));
    EXPECT_EQ(PayResultRouter::defaultProcessOrderResult("korvena://safepay/?%7B%22memo%22%3A1%7D"), std::nullopt);
    EXPECT_EQ(PayResultRouter::defaultProcessOrderResult("korvena://safepay/?%zz"), std::nullopt);
    EXPECT_EQ(PayResultRouter::defaultProcessOrderResult("korvena://safepay/"), std::nullopt);
}

TEST_F(PayResultRouterTest, WeChatPaymentResponsesArePosted) {
    std::vector<std::string> posted;
    // Collects each notification's object as text.
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        PayResultRouter::kOrderPayNotification,
        [&posted](const fnd::Notification& n) { posted.push_back(std::any_cast<std::string>(n.object)); });
    // After registering this app id, links using that scheme are handled as WeChat's. Their ret=-2
    // is posted as "-2".
    kit::WeChatClient::shared()->registerApp("wx0123456789abcdef", "APP_XQTX");
    PayResultRouter::totalApplication(*delegate, "wx0123456789abcdef://pay/?ret=-2", "com.tencent.xin");
    settle();
    // Only a Pay response is posted, with its code 0 as "0". The Other response adds nothing.
    PayResultRouter::onResp({kit::WeChatResponse::Type::Pay, 0, {}});
    PayResultRouter::onResp({kit::WeChatResponse::Type::Other, 0, {}});
    EXPECT_EQ(posted, (std::vector<std::string>{"-2", "0"}));
}

}  // namespace
