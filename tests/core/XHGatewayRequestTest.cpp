// The sub-number gateway's request bodies, signature, timestamp and replies.

#include "core/XHGatewayRequest.h"

#include "platform/foundation/Settings.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using kvn::XHGatewayRequest;

// Each test runs against fixed gateway settings, so the URLs, app key and signatures it checks do
// not depend on the machine's configuration, and the earlier values are put back afterwards.
class XHGatewayRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An absent setting is saved as a JSON null, so TearDown writes null back for it rather
        // than leaving it out.
        for (const char* name : {"GatewayBase", "GatewayAppKey", "GatewaySecret"})
            saved_[name] = fnd::Settings::shared().value(name).value_or(fnd::Json(nullptr));
        fnd::Settings::shared().set("GatewayBase", "http://gw.test");
        fnd::Settings::shared().set("GatewayAppKey", "E8707E5A62BC3BF9BFF5DFBFD779664F");
        // This secret is the same one passed to appSecret in the signature test, so the appsecret
        // inside tokenBody's result can be compared with those expected texts.
        fnd::Settings::shared().set("GatewaySecret", "E289EAB4C379B041EE8631C6A3296613");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) fnd::Settings::shared().set(name, value);
    }

private:
    // Maps each setting name to its value from before SetUp; SetUp fills it and only TearDown
    // reads it.
    std::map<std::string, fnd::Json> saved_;
};

// The seconds become milliseconds that wrap as a signed 32-bit integer: 2147483 s gives
// 2147483000, just under 2^31, while 2147484 s gives 2147484000 − 4294967296 = −2147483296;
// 4294967297 s is 1000 × 2^32 + 1000 ms and wraps to 1000, and −1 s stays −1000.
TEST_F(XHGatewayRequestTest, TimestampIsTheWrapped32BitMillisecondCount) {
    const struct {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {1700000000, "-807049216"}, {0, "0"},       {2147483, "2147483000"}, {2147484, "-2147483296"},
        {4294967297LL, "1000"},     {-1, "-1000"},  {1767225600, "1994041344"},
    };
    for (const auto& c : cases) EXPECT_EQ(XHGatewayRequest::timestampText(c.seconds), c.text) << c.seconds;
}

TEST_F(XHGatewayRequestTest, SignatureIsBase64OfTheLowerCaseHexDigest) {
    const std::string secret = "E289EAB4C379B041EE8631C6A3296613";
    EXPECT_EQ(XHGatewayRequest::appSecret("-807049216", "7", std::string("17012345678"), secret),
              "NTU0YmZhYTJjZmVkNmIxYmEzMDYzMmZhZjdiODRiNTM=");
    EXPECT_EQ(XHGatewayRequest::appSecret("-807049216", "7", std::nullopt, secret),
              "OGHbVSQcLOW7NhV8LfO7UQJtIQWmLaX8LZJvCqVaZaE=")
        << "a missing number is signed as (null)";
    // 44 characters is the length Base64 gives, with padding, for 31 to 33 bytes of text.
    EXPECT_EQ(XHGatewayRequest::appSecret("-807049216", "7", std::string("17012345678"), secret).size(), 44u);
}

TEST_F(XHGatewayRequestTest, BodiesListTheirKeysAndLeaveOutAMissingNumber) {
    // The body's appsecret equals the appSecret result for the same timestamp, nonce, number and
    // fixture secret, and the written JSON keeps its keys in the order shown.
    const auto body = XHGatewayRequest::tokenBody(std::string("17012345678"), 1700000000, "7");
    EXPECT_EQ(fnd::writeJson(body),
              R"({"appkey":"E811FAB7C905918EF775E70950E27C54","appsecret":"NTU0YmZhYTJjZmVkNmIxYmEzMDYzMmZhZjdiODRiNTM=",)"
              R"("timestamp":"-807049216","nonce":"7","mdn":"17012345678"})");
    // With no number, the key mdn is left out entirely, and the signature is the one made for a
    // missing number.
    const auto anonymous = XHGatewayRequest::tokenBody(std::nullopt, 1700000000, "7");
    EXPECT_FALSE(anonymous.contains("mdn"));
    EXPECT_EQ(anonymous["appsecret"], "OGHbVSQcLOW7NhV8LfO7UQJtIQWmLaX8LZJvCqVaZaE=");

    // checkBody sends the number under xmdn and, like tokenBody, leaves the key out when there is
    // none.
    EXPECT_EQ(fnd::writeJson(XHGatewayRequest::checkBody("tk", std::string("17012345678"))),
              R"({"token":"tk","xmdn":"17012345678"})");
    EXPECT_EQ(fnd::writeJson(XHGatewayRequest::checkBody("tk", std::nullopt)), R"({"token":"tk"})");

    // Both URLs append a fixed path and query to the fixture's GatewayBase.
    EXPECT_EQ(XHGatewayRequest::tokenUrl(), "http://gw.test/shotnum-api/gateway/v1?serviceName=TokenService&methodName=getToken");
    EXPECT_EQ(XHGatewayRequest::checkUrl(),
              "http://gw.test/shotnum-api/gateway/v1?serviceName=ShortNumberService&methodName=checkShortNum");
}

// Draws 500 nonces, and each must be a plain decimal from 0 to 99; the round trip through stoi and
// to_string rules out signs, spaces and leading zeros.
TEST_F(XHGatewayRequestTest, NonceStaysBelowAHundred) {
    std::set<std::string> seen;
    for (int i = 0; i < 500; ++i) {
        const auto nonce = XHGatewayRequest::nonceText();
        const int value = std::stoi(nonce);
        EXPECT_TRUE(value >= 0 && value < 100) << nonce;
        EXPECT_EQ(std::to_string(value), nonce);
        seen.insert(nonce);
    }
    // More than 20 distinct values in 500 draws shows the nonce is not a constant.
    EXPECT_GT(seen.size(), 20u);
}

// Only a JSON object whose respCode is a string yields a respCode, and a field under data is read
// only when data is an object and that field is a string.
TEST_F(XHGatewayRequestTest, RepliesOfTheWrongKindReadAsMissing) {
    const auto read = [](const std::string& text) {
        return XHGatewayRequest::readReply(fnd::Bytes(text.begin(), text.end()));
    };
    const auto ok = read(R"({"respCode":"000000","data":{"token":"t1","flag":"1","powerOffFlag":"0"}})");
    EXPECT_EQ(ok.respCode, "000000");
    EXPECT_EQ(ok.token, "t1");
    EXPECT_EQ(ok.flag, "1");
    EXPECT_EQ(ok.powerOffFlag, "0");

    // An HTML error page, a missing or numeric respCode, a top-level array, empty text and cut-off
    // JSON each give no respCode.
    const char* bad[] = {
        "<html><body>502 Bad Gateway</body></html>",
        R"({"data":{"token":"t1"}})",
        R"({"respCode":0,"data":{"token":"t1"}})",
        R"(["respCode","000000"])",
        "",
        "{\"respCode\":\"000000\",\"data\":{\"token\":\"t1\"",
    };
    for (const char* text : bad) EXPECT_FALSE(read(text).respCode) << text;

    // A good respCode with data fields of the wrong kinds keeps the respCode and drops each of
    // those fields.
    const auto kinds = read(R"({"respCode":"000000","data":{"token":7,"flag":1,"powerOffFlag":null}})");
    EXPECT_EQ(kinds.respCode, "000000");
    EXPECT_FALSE(kinds.token);
    EXPECT_FALSE(kinds.flag);
    EXPECT_FALSE(kinds.powerOffFlag);
    EXPECT_FALSE(read(R"({"respCode":"000000","data":"token"})").token);
    EXPECT_FALSE(read(R"({"respCode":"000000","data":["t1"]})").token);
}

// Renewal starts only for E100003 on a request not yet resent. The return value tells whether it
// started, and the renewal's outcome picks resend or give up.
TEST(XHGatewayRenewal, OnlyTheFirstRefusalRenewsAndTheOutcomeChoosesTheNextStep) {
    const struct {
        std::optional<std::string> code;
        bool renewed;
        bool obtained;
        bool starts;
        const char* next;
    } cases[] = {
        {"E100003", false, true, true, "resend"},  {"E100003", false, false, true, "give up"},
        {"E100003", true, true, false, ""},        {"000000", false, true, false, ""},
        {"E100004", false, true, false, ""},       {std::nullopt, false, true, false, ""},
    };
    for (const auto& c : cases) {
        int renewals = 0;
        std::string next;
        const bool started = XHGatewayRequest::renewOnce(
            c.code, c.renewed,
            [&](std::function<void(bool)> done) {
                ++renewals;
                done(c.obtained);
            },
            [&] { next += "resend"; }, [&] { next += "give up"; });
        // Label for failure messages, such as "E100003 first" or "none first".
        const std::string name = c.code.value_or("none") + (c.renewed ? " resent" : " first");
        EXPECT_EQ(started, c.starts) << name;
        // Renewal runs exactly once when it starts and never otherwise.
        EXPECT_EQ(renewals, c.starts ? 1 : 0) << name;
        EXPECT_EQ(next, c.next) << name;
    }
    // Without a give-up step a failed renewal does nothing more.
    EXPECT_TRUE(XHGatewayRequest::renewOnce("E100003", false, [](auto done) { done(false); }, [] { FAIL(); }));
}

}  // namespace
