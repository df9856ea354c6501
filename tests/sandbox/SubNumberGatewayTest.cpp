// The sub-number gateway of the sandbox: the signed token request and the
// number check, with the codes that drive the app's renewal path.

#include "SandboxFixture.h"
#include "sandbox/SandboxAccounts.h"

using sandboxtest::kMember;
using sandboxtest::kPlain;

namespace {

class SubNumberGatewayTest : public sandboxtest::SandboxFixture {
protected:
    std::string token(const std::string& mdn) {
        const auto reply = gateway("TokenService", "getToken", tokenRequest(mdn));
        EXPECT_TRUE(reply);
        if (!reply) return {};
        EXPECT_EQ((*reply)["respCode"], "000000");
        return (*reply)["data"].value("token", std::string());
    }
    std::optional<fnd::Json> check(const fnd::Json& body) {
        return gateway("ShortNumberService", "checkShortNum", body);
    }
};

}  // namespace

TEST_F(SubNumberGatewayTest, SignedTokenOpensTheNumberCheck) {
    // The app's timestamp is a wrapped 32-bit millisecond count, negative at times.
    for (const char* timestamp : {"-1294967296", "1767225600", "0"}) {
        const auto reply = gateway("TokenService", "getToken", tokenRequest(kMember, timestamp, "7"));
        ASSERT_TRUE(reply) << timestamp;
        EXPECT_EQ((*reply)["respCode"], "000000") << timestamp;
    }
    const auto gatewayToken = token(kMember);
    ASSERT_FALSE(gatewayToken.empty());

    const struct {
        std::string xmdn;
        const char* flag;
    } cases[] = {{kMember, "1"}, {kPlain, "0"}, {"19900000000", "0"}};
    for (const auto& c : cases) {
        const auto reply = check(fnd::Json{{"token", gatewayToken}, {"xmdn", c.xmdn}});
        ASSERT_TRUE(reply) << c.xmdn;
        EXPECT_EQ((*reply)["respCode"], "000000") << c.xmdn;
        EXPECT_EQ((*reply)["data"]["flag"], c.flag) << c.xmdn;
        EXPECT_TRUE((*reply)["data"]["powerOffFlag"].is_string()) << c.xmdn;
    }
}

TEST_F(SubNumberGatewayTest, BadTokenRequestsAreRefused) {
    const auto with = [](fnd::Json body, const char* key, fnd::Json value) {
        if (value.is_null())
            body.erase(key);
        else
            body[key] = std::move(value);
        return body;
    };
    const auto good = tokenRequest(kMember);
    const struct {
        const char* what;
        fnd::Json body;
        const char* code;
    } cases[] = {
        {"signature of another number", with(good, "mdn", kPlain), "E100002"},
        {"altered signature", with(good, "appsecret", "A" + good["appsecret"].get<std::string>().substr(1)), "E100002"},
        {"wrong app key", with(good, "appkey", "00000000000000000000000000000000"), "E100002"},
        {"another nonce", with(good, "nonce", "43"), "E100002"},
        {"no mdn", with(good, "mdn", nullptr), "E100001"},
        {"empty mdn", with(good, "mdn", ""), "E100001"},
        {"number timestamp", with(good, "timestamp", -1294967296), "E100001"},
    };
    for (const auto& c : cases) {
        const auto reply = gateway("TokenService", "getToken", c.body);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ((*reply)["respCode"], c.code) << c.what;
        EXPECT_FALSE((*reply)["respMsg"].get<std::string>().empty()) << c.what;
        EXPECT_FALSE((*reply)["data"].contains("token")) << c.what;
    }
}

TEST_F(SubNumberGatewayTest, UnknownTokenAsksForRenewal) {
    for (const auto& body : {fnd::Json{{"token", "never-issued"}, {"xmdn", kMember}}, fnd::Json{{"xmdn", kMember}}}) {
        const auto reply = check(body);
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["respCode"], "E100003") << body.dump();
    }
    // A revoked token fails the same way; a new token request recovers.
    const auto first = token(kMember);
    server().revokeGatewayTokens();
    auto reply = check(fnd::Json{{"token", first}, {"xmdn", kMember}});
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["respCode"], "E100003");
    const auto renewed = token(kMember);
    EXPECT_NE(renewed, first);
    reply = check(fnd::Json{{"token", renewed}, {"xmdn", kMember}});
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["respCode"], "000000");
}

TEST_F(SubNumberGatewayTest, TokensExpire) {
    const auto issued = token(kMember);
    fnd::Clock::advanceVirtual(sandbox::SandboxAccounts::kGatewayTokenSeconds - 1);
    auto reply = check(fnd::Json{{"token", issued}, {"xmdn", kMember}});
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["respCode"], "000000");
    fnd::Clock::advanceVirtual(2);
    reply = check(fnd::Json{{"token", issued}, {"xmdn", kMember}});
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["respCode"], "E100003");
}

TEST_F(SubNumberGatewayTest, MalformedCallsGetAGatewayReply) {
    const struct {
        const char* what;
        std::string query;
        std::string body;
        const char* code;
    } cases[] = {
        {"not JSON", "serviceName=TokenService&methodName=getToken", "appkey=1", "E100001"},
        {"array", "serviceName=ShortNumberService&methodName=checkShortNum", "[]", "E100001"},
        {"empty", "serviceName=TokenService&methodName=getToken", "", "E100001"},
        {"unknown method", "serviceName=ShortNumberService&methodName=callX", "{}", "E100004"},
        {"no query", "", "{}", "E100004"},
    };
    for (const auto& c : cases) {
        const auto outcome = post("/shotnum-api/gateway/v1?" + c.query, c.body, std::nullopt);
        ASSERT_TRUE(outcome.reply) << c.what;
        const auto reply = fnd::parseJson(outcome.text());
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ((*reply)["respCode"], c.code) << c.what;
    }
}
