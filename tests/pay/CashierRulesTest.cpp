#include "pay/UnifiedPayViewController.h"

#include "core/AppMethod.h"
#include "pay/WeChatPayConfiguration.h"
#include "pay/WeChatUnifiedOrder.h"
#include "platform/device/DeviceInfo.h"
#include "platform/foundation/Settings.h"
#include "support/ScriptedNetworkInterfaces.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

using fnd::Json;
using kvn::PayMethodModel;
using kvn::UnifiedPayViewController;

class CashierRulesTest : public kvntest::TempHomeTest {
protected:
    CashierRulesTest() {
        saved_ = fnd::Settings::shared().value("ServerBase").value_or(nullptr);
        fnd::Settings::shared().set("ServerBase", "http://carrier.test");
    }
    ~CashierRulesTest() override { fnd::Settings::shared().set("ServerBase", saved_); }

    // A loaded cashier for the order.
    static std::shared_ptr<UnifiedPayViewController> cashier(const Json& order) {
        auto screen = UnifiedPayViewController::create();
        screen->setData(fnd::writeJson(order));
        screen->view();
        return screen;
    }
    static std::vector<int> kinds(const std::vector<PayMethodModel>& options) {
        std::vector<int> out;
        for (const auto& o : options) out.push_back(o.payMethod_Type);
        return out;
    }

private:
    kvntest::VirtualClock clock_;
    Json saved_;
};

TEST_F(CashierRulesTest, TypeNumbersByExactPayType) {
    const struct {
        Json payType;
        int type;
    } cases[] = {
        {"xiaohao_order", 3}, {"dmrt_order", 4}, {"all_recharge", 2}, {"recharge", 1},      {"order", 0},
        {"travelbook_order", 5}, {"qq_charge", 6}, {"open_account", 7}, {"", 7},           {"Recharge", 7},
        {" order", 7},       {nullptr, 7},        {1, 7},               {Json::object(), 7},
    };
    for (const auto& c : cases) EXPECT_EQ(UnifiedPayViewController::typeForPayType(c.payType), c.type) << c.payType;
    EXPECT_EQ(cashier({{"pay_type", "recharge"}})->isOldPayType(), true);
    EXPECT_EQ(cashier({{"pay_type", "qq_charge"}})->isOldPayType(), false);
    // Not JSON: an empty order of type 7.
    auto broken = UnifiedPayViewController::create();
    broken->setData("<html>");
    broken->view();
    EXPECT_EQ(broken->unifiedPay_Type(), 7);
    EXPECT_TRUE(broken->data().empty());
}

TEST_F(CashierRulesTest, PayOptionsFollowThePaymentPieces) {
    const int wx = PayMethodModel::kWeChatPay, ali = PayMethodModel::kAlipay;
    const struct {
        const char* name;
        Json payment;
        int type;
        std::vector<int> kinds;
    } cases[] = {
        {"absent", nullptr, 1, {wx, ali}},
        {"empty", "", 0, {wx, ali}},
        {"sub-number absent", nullptr, 3, {wx}},
        {"sub-number both", "wechatPay;alibabaPay", 3, {wx, ali}},
        {"alipay first", "alibabaPay;wechatPay", 1, {ali, wx}},
        {"repeat", "wechatPay;wechatPay", 1, {wx, wx}},
        {"unknown then alipay", "unionPay;alibabaPay", 1, {ali}},
        {"blank after ;", "wechatPay; alibabaPay", 1, {wx}},
        {"nothing offered", "unionPay", 1, {}},
        {"not a text", 5, 1, {wx, ali}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kinds(UnifiedPayViewController::payOptions(c.payment, c.type)), c.kinds) << c.name;

    const auto wechat = UnifiedPayViewController::weChatOption();
    EXPECT_EQ(wechat.methodIconImg, "UnifiedPay_wechat");
    EXPECT_EQ(wechat.methodTitle, "微信支付");
    EXPECT_EQ(wechat.methodDetail, "微信安全支付");
    const auto alipay = UnifiedPayViewController::alipayOption();
    EXPECT_EQ(alipay.methodIconImg, "UnifiedPay_zfb");
    EXPECT_EQ(alipay.methodTitle, "支付宝支付");
    EXPECT_EQ(alipay.methodDetail, "支付宝支付");
}

TEST_F(CashierRulesTest, AmountsInFenAndForAlipay) {
    const struct {
        const char* yuan;
        const char* fen;
        const char* alipay;
    } cases[] = {
        {"0.29", "29", "0.29"},   {"19.99", "1999", "19.99"}, {"12", "1200", "12.00"}, {"0.01", "1", "0.01"},
        {"30.00", "3000", "30.00"}, {"", "0", "0.00"},        {"abc", "0", "0.00"},   {"1.005", "100", "1.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnifiedPayViewController::fen(c.yuan), c.fen) << c.yuan;
        EXPECT_EQ(UnifiedPayViewController::alipayFee(c.yuan), c.alipay) << c.yuan;
    }
}

TEST_F(CashierRulesTest, ResultPagesByType) {
    const std::string b = "http://carrier.test";
    const Json callBacks = {{"call_back_succUrl", "http://page.test/ok?a=1"}, {"call_back_failUrl", "http://page.test/no"}};
    const struct {
        const char* payType;
        bool success;
        const char* channel;
        std::string url;
    } cases[] = {
        {"order", true, "wechatPay", b + "/app/xq/html/orderSucess.html?type=1&out_trade_no='A%261'&total_fee='0.01'"},
        {"order", false, "wechatPay", b + "/app/xq/html/orderFail.html?type=0"},
        {"recharge", false, "alibabaPay", b + "/app/xq/html/orderFail.html?type=1"},
        {"all_recharge", true, "wechatPay", b + "/app/xq/html/paySuccess.html?payType=wechatPay"},
        {"all_recharge", false, "alibabaPay", b + "/app/xq/html/payFailure.html?payType=alibabaPay"},
        // No server prepay: the order's own number stands in.
        {"xiaohao_order", true, "alibabaPay", b + "/app/xq/html/orderSucess.html?type=1&out_trade_no='A%261'&total_fee='0.01'"},
        {"xiaohao_order", false, "wechatPay", b + "/app/xq/html/orderFail.html?type=3"},
        {"dmrt_order", true, "wechatPay", "http://page.test/ok?a=1"},
        {"travelbook_order", false, "wechatPay", "http://page.test/no"},
        {"qq_charge", true, "alibabaPay", "http://page.test/ok?a=1"},
        {"open_account", false, "alibabaPay", "http://page.test/no"},
    };
    for (const auto& c : cases) {
        Json order = callBacks;
        order["pay_type"] = c.payType;
        order["order_id"] = "A&1";
        order["pay_fee"] = "0.01";
        EXPECT_EQ(cashier(order)->getCallBackUrl(c.success, c.channel), c.url) << c.payType << " " << c.success;
    }
    // Types 4 to 7 without the addresses: empty.
    EXPECT_EQ(cashier({{"pay_type", "qq_charge"}})->getCallBackUrl(true, "wechatPay"), "");
}

TEST_F(CashierRulesTest, MerchantConfigurationFromPaySeller) {
    const auto& s = fnd::Settings::shared();
    const struct {
        const char* name;
        Json seller;
        bool brand;
    } cases[] = {
        {"brand", {{"wechatPay", "xqtx"}}, true},
        {"text", "xqtx", false},
        {"number", {{"wechatPay", 1}}, false},
        {"other", {{"wechatPay", "other"}}, false},
        {"missing", nullptr, false},
        {"array", Json::array({"xqtx"}), false},
    };
    for (const auto& c : cases) {
        const auto config = kvn::WeChatPayConfiguration::forSeller(c.seller);
        EXPECT_EQ(config.brand, c.brand) << c.name;
        EXPECT_EQ(config.appId, s.string(c.brand ? "WeChatPayBrandAppId" : "WeChatAppId")) << c.name;
        EXPECT_EQ(config.mchId, s.string(c.brand ? "WeChatPayBrandMchId" : "WeChatPayMchId")) << c.name;
        EXPECT_EQ(config.apiKey, s.string(c.brand ? "WeChatPayBrandApiKey" : "WeChatPayApiKey")) << c.name;
    }
}

TEST_F(CashierRulesTest, UnifiedOrderFieldsAndNotifyAddresses) {
    kvntest::ScriptedNetworkInterfaces::Installed ifaces({{"en0", device::AddressFamily::IPv4, "192.168.1.9", true}});
    const auto config = kvn::WeChatPayConfiguration::forSeller(nullptr);
    const Json dic = {{"wechatPay", "http://n.test/wx"}, {"alibabaPay", "http://n.test/ali"}};
    const std::string fixedWx = "http://carrier.test/ecp/order/payNotifyAction!wxAppPayNotify.do";
    const std::string fixedAli = "http://carrier.test/ecp/order/payNotifyAction!alipayNotify.do";
    const struct {
        const char* name;
        Json order;
        std::string wx;
        std::optional<std::string> ali;
    } cases[] = {
        {"recharge ignores notify_url", {{"pay_type", "recharge"}, {"notify_url", "http://n.test/own"}}, fixedWx, fixedAli},
        {"qq_charge fixed", {{"pay_type", "qq_charge"}, {"notifyUrl_dic", dic}}, fixedWx, fixedAli},
        {"travelbook dic", {{"pay_type", "travelbook_order"}, {"notifyUrl_dic", dic}, {"notify_url", "x"}},
         "http://n.test/wx", "http://n.test/ali"},
        {"dic not an object", {{"pay_type", "dmrt_order"}, {"notifyUrl_dic", "x"}, {"notify_url", "http://n.test/own"}},
         "http://n.test/own", "http://n.test/own"},
        {"dic without entry", {{"pay_type", "open_account"}, {"notifyUrl_dic", Json::object()}}, "", std::nullopt},
        {"nothing", {{"pay_type", "travelbook_order"}}, "", std::nullopt},
        {"empty notify_url is set", {{"pay_type", "open_account"}, {"notify_url", ""}}, "", std::string()},
    };
    for (const auto& c : cases) {
        auto screen = cashier(c.order);
        EXPECT_EQ(screen->weChatNotifyUrl(), c.wx) << c.name;
        EXPECT_EQ(screen->alipayNotifyUrl(), c.ali) << c.name;
        EXPECT_EQ(screen->unifiedOrderFields(config)["notify_url"], c.wx) << c.name;
    }

    Json order = {{"pay_type", "recharge"}, {"order_name", "话费 & 流量"}, {"pay_fee", "0.29"}, {"order_id", "A1"},
                  {"limit_pay", "no_credit"}, {"time_start", "20260101000000"}, {"time_expire", ""}};
    auto fields = cashier(order)->unifiedOrderFields(config);
    EXPECT_EQ(fields["appid"], config.appId);
    EXPECT_EQ(fields["mch_id"], config.mchId);
    EXPECT_EQ(fields["body"], "话费 & 流量");
    EXPECT_EQ(fields["total_fee"], "29");
    EXPECT_EQ(fields["spbill_create_ip"], "192.168.1.9");
    EXPECT_EQ(fields["trade_type"], "APP");
    EXPECT_EQ(fields["limit_pay"], "no_credit");
    EXPECT_EQ(fields["time_start"], "20260101000000");
    EXPECT_FALSE(fields.contains("time_expire"));
    EXPECT_EQ(fields["nonce_str"].get<std::string>().size(), 31u);
    // The vendor identifier, the same one "getMacAddress" gives pages.
    const std::string device = fields["device_info"];
    EXPECT_EQ(device, device::DeviceInfo::current()->identifierForVendor());
    EXPECT_EQ(device.size(), 36u);
    EXPECT_EQ(device[8], '-');
    EXPECT_EQ(device.find_first_of("abcdef"), std::string::npos);

    order["limit_pay"] = "pcredit";
    EXPECT_FALSE(cashier(order)->unifiedOrderFields(config).contains("limit_pay"));
}

TEST(WeChatUnifiedOrderXml, BodyEscapesValuesOneChildALine) {
    const Json fields = {{"appid", "wx1"}, {"body", "A&B <c> \"d\" 'e'"}, {"sign", "S"}};
    EXPECT_EQ(kvn::WeChatUnifiedOrder::xmlBody(fields),
              "<xml>\n<appid>wx1</appid>\n<body>A&amp;B &lt;c&gt; &quot;d&quot; &apos;e&apos;</body>\n<sign>S</sign>\n</xml>");
    // The signature covers the unescaped value.
    EXPECT_EQ(kvn::AppMethod::signedTextOfOrder(fields, "K"), "appid=wx1&body=A&B <c> \"d\" 'e'&key=K");
}

TEST(WeChatUnifiedOrderXml, RepliesReadLeniently) {
    const auto read = [](const std::string& text) {
        return kvn::WeChatUnifiedOrder::parseReply(fnd::Bytes(text.begin(), text.end()));
    };
    const auto reply = read(
        "<xml><return_code><![CDATA[SUCCESS]]></return_code>\n<prepay_id> <![CDATA[wx1]]><![CDATA[23]]> </prepay_id>"
        "<err_code_des>a &amp; b</err_code_des></xml>");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->at("return_code"), "SUCCESS");
    EXPECT_EQ(reply->at("prepay_id"), "wx123");
    EXPECT_EQ(reply->at("err_code_des"), "a & b");
    EXPECT_FALSE(read("<xml><return_code>SUCC"));
    EXPECT_FALSE(read(""));
    EXPECT_FALSE(read("{\"return_code\":\"SUCCESS\"}"));
    const auto html = read("<html><body>502</body></html>");
    ASSERT_TRUE(html);
    EXPECT_FALSE(html->count("return_code"));
}

}  // namespace
