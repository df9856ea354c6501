// The sandbox's payment services check what a real service checks: the unified order's
// fields, merchant and MD5 signature, the WeChat app's pay-request signature and prepay
// id, the Alipay order string's RSA signature.

#include "SandboxFixture.h"

#include "core/AlipayPrivateKey.h"
#include "core/AppMethod.h"
#include "core/PreferencesMgr.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/Rsa.h"
#include "platform/foundation/text.h"
#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>

namespace {

using fnd::Json;

class PaymentServicesTest : public sandboxtest::SandboxFixture {
protected:
    // Builds a unified order from the configured app id, merchant id and API key. The sign covers
    // every other field and is added last, so any field changed afterwards no longer matches it.
    Json merchantOrder(const std::string& orderId) {
        const auto& s = fnd::Settings::shared();
        Json fields = {{"appid", s.string("WeChatAppId")}, {"mch_id", s.string("WeChatPayMchId")},
                       {"nonce_str", "abc"}, {"body", "话费"}, {"out_trade_no", orderId}, {"total_fee", "1"},
                       {"spbill_create_ip", "10.0.0.1"}, {"notify_url", "http://n.test"}, {"trade_type", "APP"}};
        fields["sign"] = kvn::AppMethod::getSignString(fields, s.string("WeChatPayApiKey"));
        return fields;
    }
    // Writes each field as <key>value</key> inside <xml>, in the object's iteration order and with
    // no escaping; every value must be a string, or get<std::string> fails.
    static std::string xml(const Json& fields) {
        std::string body = "<xml>";
        for (auto it = fields.begin(); it != fields.end(); ++it)
            body += "<" + it.key() + ">" + it.value().get<std::string>() + "</" + it.key() + ">";
        return body + "</xml>";
    }
    // Finds <name><![CDATA[ and returns the text up to the next ]]>. The 11 is the length of that
    // marker without the name: for "return_code" found at 5, start is 5 + 11 + 11 = 27. A field
    // that is not there gives an empty string.
    std::string field(const std::string& reply, const std::string& name) {
        const auto open = reply.find("<" + name + "><![CDATA[");
        if (open == std::string::npos) return {};
        const auto start = open + name.size() + 11;
        return reply.substr(start, reply.find("]]>", start) - start);
    }
};

// Each bad case changes one thing in a signed order: notify_url removed, total_fee raised after
// signing, mch_id replaced by an unknown merchant, or a body that is not XML. Every one must come
// back with return_code FAIL.
TEST_F(PaymentServicesTest, UnifiedOrderChecksFieldsMerchantAndSignature) {
    const auto good = merchantOrder("T-1");
    auto missing = good;
    missing.erase("notify_url");
    auto badSign = good;
    badSign["total_fee"] = "2";
    auto unknown = good;
    unknown["mch_id"] = "1";
    const struct {
        const char* name;
        std::string body;
        const char* returnCode;
    } cases[] = {
        {"good", xml(good), "SUCCESS"},   {"missing field", xml(missing), "FAIL"}, {"bad sign", xml(badSign), "FAIL"},
        {"unknown merchant", xml(unknown), "FAIL"}, {"not XML", "{}", "FAIL"},
    };
    for (const auto& c : cases) {
        const auto reply = post("/pay/unifiedorder", c.body, std::nullopt).text();
        EXPECT_EQ(field(reply, "return_code"), c.returnCode) << c.name << ": " << reply;
    }
    const auto reply = post("/pay/unifiedorder", xml(good), std::nullopt).text();
    EXPECT_EQ(field(reply, "result_code"), "SUCCESS");
    EXPECT_TRUE(field(reply, "prepay_id").starts_with("wx"));
    // The reply is signed with the merchant's key.
    Json fields = Json::object();
    // Rebuilds the reply's signed fields from its own CDATA values and signs them with the
    // merchant key; a match shows the service signed exactly these fields.
    for (const char* name : {"return_code", "return_msg", "appid", "mch_id", "nonce_str", "result_code", "trade_type",
                             "prepay_id"})
        fields[name] = field(reply, name);
    EXPECT_EQ(field(reply, "sign"),
              kvn::AppMethod::getSignString(fields, fnd::Settings::shared().string("WeChatPayApiKey")));
}

TEST_F(PaymentServicesTest, WeChatAppPaysASignedUnusedPrepayIdOnce) {
    const auto& s = fnd::Settings::shared();
    const auto reply = post("/pay/unifiedorder", xml(merchantOrder("T-2")), std::nullopt).text();
    const std::string prepayId = field(reply, "prepay_id");
    Json request = {{"appid", s.string("WeChatAppId")}, {"partnerid", s.string("WeChatPayMchId")},
                    {"prepayid", prepayId},               {"noncestr", "n"},
                    {"timestamp", "1412000000"},          {"package", "Sign=WXPay"}};
    // The signature is taken while timestamp is still text. The request then carries it as a
    // number, and the accepted post below shows the service checks the sign over the same text
    // form.
    const std::string sign = kvn::AppMethod::partnerSignOrder(request, s.string("WeChatPayApiKey"))["sign"];
    request["timestamp"] = 1412000000u;
    request["sign"] = sign;
    auto forged = request;
    forged["sign"] = "0";
    // The order of these posts matters. A forged sign is refused and the real one is accepted. The
    // same prepay id is then refused because it has been used, and a body that is not JSON is
    // refused too.
    EXPECT_EQ(post("/apps/wechat/pay", fnd::writeJson(forged), std::nullopt).text(), R"({"ret":-1})");
    EXPECT_EQ(post("/apps/wechat/pay", fnd::writeJson(request), std::nullopt).text(), R"({"ret":0})");
    EXPECT_EQ(post("/apps/wechat/pay", fnd::writeJson(request), std::nullopt).text(), R"({"ret":-1})");
    EXPECT_EQ(post("/apps/wechat/pay", "not json", std::nullopt).text(), R"({"ret":-1})");
}

TEST_F(PaymentServicesTest, AlipayAppVerifiesTheOrderSignature) {
    const auto pem = kvn::AlipayPrivateKey::pem(fnd::Settings::shared());
    ASSERT_TRUE(pem);
    const std::string order = R"(partner="1"&out_trade_no="T-3"&total_fee="0.01")";
    // RSA-SHA1 over the exact order text; the signature is Base64-encoded, percent-escaped and
    // then added as sign="..." with sign_type="RSA".
    const auto signature = crypto::rsaSha1Sign(*pem, {reinterpret_cast<const uint8_t*>(order.data()), order.size()});
    ASSERT_TRUE(signature);
    const std::string sign = fnd::percentEscape(crypto::base64Encode(*signature));
    // Gives "?" when the reply does not parse as JSON, so a bad reply fails the comparison below
    // instead of being read as a status.
    const auto status = [&](const std::string& body) {
        const auto reply = fnd::parseJson(post("/apps/alipay/pay", body, std::nullopt).text());
        return reply ? (*reply)["resultStatus"].get<std::string>() : std::string("?");
    };
    const std::string tampered = R"(partner="1"&out_trade_no="T-3"&total_fee="0.02")";
    // Changing the fee changes the signed text, so the old signature gives 4000. No signature also
    // gives 4000, the signed order gives 9000, and sending the same order again gives 4000 because
    // it is already paid.
    EXPECT_EQ(status(tampered + "&sign=\"" + sign + "\"&sign_type=\"RSA\""), "4000");
    EXPECT_EQ(status(order), "4000");
    EXPECT_EQ(status(order + "&sign=\"" + sign + "\"&sign_type=\"RSA\""), "9000");
    EXPECT_EQ(status(order + "&sign=\"" + sign + "\"&sign_type=\"RSA\""), "4000");  // paid already
}

TEST_F(PaymentServicesTest, TopUpOrderChargesTheNumberAndAmountTheTopUpPageAsksFor) {
    // A GET as the page sends it: the reply's status and JSON.
    const auto order = [&](const std::string& query) {
        bool done = false;
        std::pair<int, Json> got{0, Json()};
        net::HttpRequest request;
        request.url = server().url("/sandbox/orders/recharge" + query);
        net::HttpClient::shared().send(std::move(request), [&](std::optional<net::HttpResponse> response,
                                                              std::optional<net::HttpError>) {
            if (response) got = {response->status, fnd::parseJson(response->text()).value_or(Json())};
            done = true;
        });
        EXPECT_TRUE(runUntil([&] { return done; }, 30)) << query;
        return got;
    };
    // Numbers accepted here have 11 digits and start with 1; ten or twelve digits, a leading 2 or
    // a letter give 400. The fee comes back with two decimals (20.5 becomes 20.50) in either
    // parameter order. A fee of zero, a negative fee, a trailing dot, three decimals, 100001 or an
    // empty fee gives 400.
    const struct {
        const char* query;
        int status;
        const char* name;
        const char* fee;
    } cases[] = {
        {"?number=13800138000&fee=50", 200, "话费充值 13800138000", "50.00"},
        {"?fee=20.5&number=13912345678", 200, "话费充值 13912345678", "20.50"},
        {"?number=13800138000&fee=0.01", 200, "话费充值 13800138000", "0.01"},
        {"", 200, "话费充值 17012345678", "30.00"},  // the fixture's own number and amount
        {"?number=1380013800&fee=50", 400, "", ""},
        {"?number=23800138000&fee=50", 400, "", ""},
        {"?number=138001380001&fee=50", 400, "", ""},
        {"?number=1380013800a&fee=50", 400, "", ""},
        {"?number=13800138000&fee=0", 400, "", ""},
        {"?number=13800138000&fee=-5", 400, "", ""},
        {"?number=13800138000&fee=5.", 400, "", ""},
        {"?number=13800138000&fee=5.001", 400, "", ""},
        {"?number=13800138000&fee=100001", 400, "", ""},
        {"?number=13800138000&fee=", 400, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto [status, reply] = order(c.query);
        EXPECT_EQ(status, c.status);
        // Refused cases are checked only by status; their body is not read.
        if (c.status != 200) continue;
        ASSERT_TRUE(reply.is_object());
        EXPECT_EQ(reply.value("order_name", ""), c.name);
        EXPECT_EQ(reply.value("pay_fee", ""), c.fee);
        EXPECT_EQ(reply.value("pay_type", ""), "recharge");
        // The app's pay-order signature test passes: the fee charged is the fee signed.
        EXPECT_TRUE(kvn::PreferencesMgr::validateSignWithData(reply));
    }
}

}  // namespace
