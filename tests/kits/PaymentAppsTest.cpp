// The local payment kits play the payment apps through a server and return as the
// apps do: the WeChat app by its pay link, the Alipay app by the pay callback or by a
// "safepay" link, one result per payment.

#include "KitFixture.h"

#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"
#include "platform/kits/KitUrl.h"
#include "platform/kits/LocalAlipayClient.h"
#include "platform/kits/LocalWeChatClient.h"
#include "platform/kits/PaymentApps.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

namespace {

// The fixture points "PaymentAppsBase" at the loopback server and replaces the URL opener with one
// that records each link and its source application. The constructor saves the prior settings, and
// the destructor restores them and removes the opener.
class PaymentAppsTest : public kvntest::KitTest {
protected:
    PaymentAppsTest() {
        remember("PaymentAppsBase");
        remember("AlipayReturn");
        fnd::Settings::shared().set("PaymentAppsBase", server.url(""));
        kit::PaymentApps::setOpenURL([this](const std::string& url, const std::string& source) {
            opened.push_back(url);
            sources.push_back(source);
        });
    }
    ~PaymentAppsTest() override {
        kit::PaymentApps::setOpenURL({});
        for (const auto& [name, value] : saved_) fnd::Settings::shared().set(name, value);
    }
    void remember(const std::string& name) {
        // A setting that is absent is remembered as null JSON and set back as null.
        saved_.emplace_back(name, fnd::Settings::shared().value(name).value_or(nullptr));
    }
    void answer(const std::string& path, int status, const std::string& body) {
        server.on("POST", path, [status, body](const kvntest::RecordedRequest&) {
            return kvntest::LoopbackResponse{status, {{"Content-Type", "application/json"}}, body};
        });
    }
    // Waits on the main run loop, with the limit of 10 passed to runUntil, until at least count
    // links have been opened.
    bool waitForLinks(std::size_t count) {
        return runUntil([&] { return opened.size() >= count; });
    }
    static bool runUntil(const std::function<bool()>& done) { return fnd::RunLoop::main().runUntil(done, 10); }

    kvntest::LoopbackServer server;
    std::vector<std::string> opened;
    std::vector<std::string> sources;

private:
    std::vector<std::pair<std::string, fnd::Json>> saved_;
};

TEST_F(PaymentAppsTest, WeChatPayRequestReturnsByItsPayLink) {
    auto wechat = std::make_shared<kit::LocalWeChatClient>(recorder, true);
    const struct {
        const char* name;
        int status;
        std::string body;
        int code;
    } cases[] = {
        {"paid", 200, R"({"ret":0})", 0},
        {"cancelled", 200, R"({"ret":-2})", -2},
        {"not JSON", 200, "<html>", -1},
        {"ret a text", 200, R"({"ret":"0"})", -1},
        {"server error", 500, R"({"ret":0})", -1},
    };
    for (const auto& c : cases) {
        opened.clear();
        answer("/apps/wechat/pay", c.status, c.body);
        kit::WeChatPayReq request{"wx0123456789abcdef", "1900", "wx20", "nonce", 1412000000u, "Sign=WXPay", "SIG"};
        EXPECT_TRUE(wechat->sendPayReq(request)) << c.name;
        ASSERT_TRUE(waitForLinks(1)) << c.name;
        EXPECT_EQ(opened[0], "wx0123456789abcdef://pay/?returnKey=&ret=" + std::to_string(c.code)) << c.name;
        // Every return link comes from the source application "com.tencent.xin".
        EXPECT_EQ(sources[0], "com.tencent.xin");
    }
    // The last posted body keeps the request's fields with their types: timestamp as a number and
    // package as text.
    const auto sent = fnd::parseJson(server.requests().back().body);
    ASSERT_TRUE(sent);
    EXPECT_EQ((*sent)["timestamp"], 1412000000u);
    EXPECT_EQ((*sent)["package"], "Sign=WXPay");

    // Not installed: the app cannot be opened and nothing comes back.
    opened.clear();
    // Passing false makes the app count as not installed. sendPayReq then returns false, and
    // running pending work opens no link.
    auto missing = std::make_shared<kit::LocalWeChatClient>(recorder, false);
    EXPECT_FALSE(missing->sendPayReq({}));
    fnd::RunLoop::main().runPending();
    EXPECT_TRUE(opened.empty());
}

// Each payOrder gives exactly one result. A body without resultStatus, or a 502 with an empty
// body, is reported as "6002".
TEST_F(PaymentAppsTest, AlipayAnswersThePayCallbackOnce) {
    auto alipay = std::make_shared<kit::LocalAlipayClient>(recorder);
    const struct {
        const char* name;
        int status;
        std::string body;
        std::string resultStatus;
    } cases[] = {
        {"paid", 200, R"({"resultStatus":"9000","memo":"","result":"x"})", "9000"},
        {"cancelled", 200, R"({"resultStatus":"6001"})", "6001"},
        {"no status", 200, R"({"memo":"?"})", "6002"},
        {"unreachable", 502, "", "6002"},
    };
    for (const auto& c : cases) {
        answer("/apps/alipay/pay", c.status, c.body);
        std::vector<fnd::Json> results;
        alipay->payOrder(R"(partner="1"&sign="x")", "korvena", [&](const fnd::Json& r) { results.push_back(r); });
        ASSERT_TRUE(runUntil([&] { return !results.empty(); })) << c.name;
        EXPECT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0]["resultStatus"], c.resultStatus) << c.name;
    }
    // The order string is posted to the server as the body, unchanged.
    EXPECT_EQ(server.requests().back().body, R"(partner="1"&sign="x")");
}

TEST_F(PaymentAppsTest, AlipayAppReturnLinkCompletesItsPaymentOnce) {
    // With "AlipayReturn" set to "app", the result comes back as a "safepay" link on the scheme
    // given to payOrder, not through its callback. That is why callbacks stays 0.
    fnd::Settings::shared().set("AlipayReturn", "app");
    auto alipay = std::make_shared<kit::LocalAlipayClient>(recorder);
    answer("/apps/alipay/pay", 200, R"({"resultStatus":"9000","memo":"","result":""})");
    int callbacks = 0;
    alipay->payOrder("order", "korvena", [&](const fnd::Json&) { ++callbacks; });
    ASSERT_TRUE(waitForLinks(1));
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(kit::KitUrl::host(opened[0]), "safepay");
    EXPECT_EQ(kit::KitUrl::scheme(opened[0]), "korvena");
    EXPECT_EQ(sources[0], fnd::Settings::shared().string("AlipaySourceApplication"));

    std::vector<fnd::Json> results;
    const auto collect = [&](const fnd::Json& r) { results.push_back(r); };
    // Passing that link in delivers the result on the run loop through the callback given here.
    alipay->processOrderWithPaymentResult(opened[0], collect);
    fnd::RunLoop::main().runPending();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["resultStatus"], "9000");

    // The same link again, a link without a key, and a made-up key: nothing.
    alipay->processOrderWithPaymentResult(opened[0], collect);
    alipay->processOrderWithPaymentResult("korvena://safepay/?resultStatus=9000", collect);
    alipay->processOrderWithPaymentResult(
        "korvena://safepay/?" +
            fnd::percentEscape(R"({"memo":{"resultStatus":"9000"},"returnKey":"0123456789abcdef"})"),
        collect);
    alipay->processOrderWithPaymentResult("korvena://safepay/?%zz", collect);
    fnd::RunLoop::main().runPending();
    EXPECT_EQ(results.size(), 1u);
}

}  // namespace
