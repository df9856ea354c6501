// The sub-number gateway of the sandbox: the signed token request and the
// number check, with the codes that drive the app's renewal path; the
// personal-centre page behind the carrier's sign-on and its power switch.

#include "SandboxFixture.h"
#include "platform/foundation/Date.h"
#include "sandbox/SandboxAccounts.h"
#include "sandbox/SubNumberPages.h"

#include <httplib.h>

#include <algorithm>

using sandboxtest::kMember;
using sandboxtest::kPlain;

namespace {

// Fixture with two helpers over the sandbox fixture's gateway(), which yields an optional JSON
// reply. token() gets a gateway token and check() runs the number check.
class SubNumberGatewayTest : public sandboxtest::SandboxFixture {
protected:
    // Sends the fixture's signed tokenRequest for mdn to TokenService.getToken and returns
    // data.token. A missing reply or a respCode other than "000000" is recorded as a failure, and
    // the result is then an empty string, which callers test with empty().
    std::string token(const std::string& mdn) {
        const auto reply = gateway("TokenService", "getToken", tokenRequest(mdn));
        // gtest's ASSERT macros cannot be used in a function that returns a value, so this uses
        // EXPECT plus an early return that keeps the dereferences below off an empty optional.
        EXPECT_TRUE(reply);
        if (!reply) return {};
        EXPECT_EQ((*reply)["respCode"], "000000");
        return (*reply)["data"].value("token", std::string());
    }
    // Passes body to ShortNumberService.checkShortNum unchanged, so callers choose the token and
    // xmdn, or leave either one out.
    std::optional<fnd::Json> check(const fnd::Json& body) {
        return gateway("ShortNumberService", "checkShortNum", body);
    }
};

}  // namespace

// A signed request gets a token, and that token opens the number check for any xmdn. Among these
// three numbers, flag is "1" only for kMember. A number the sandbox does not know still gets
// "000000", with flag "0", rather than an error.
TEST_F(SubNumberGatewayTest, SignedTokenOpensTheNumberCheck) {
    // The app's timestamp is a wrapped 32-bit millisecond count, negative at times.
    for (const char* timestamp : {"-1294967296", "1767225600", "0"}) {
        // tokenRequest with an explicit timestamp and nonce "7". All three timestamps must be
        // accepted, including zero and the wrapped negative one: 3000000000 ms wraps in 32 bits to
        // 3000000000 - 4294967296 = -1294967296.
        const auto reply = gateway("TokenService", "getToken", tokenRequest(kMember, timestamp, "7"));
        ASSERT_TRUE(reply) << timestamp;
        EXPECT_EQ((*reply)["respCode"], "000000") << timestamp;
    }
    // A single token issued for kMember serves all three checks below, so the token is not tied to
    // the xmdn being checked.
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
        // Only the type of powerOffFlag is checked here; its value is followed through the power
        // switch in the personal-centre test.
        EXPECT_TRUE((*reply)["data"]["powerOffFlag"].is_string()) << c.xmdn;
    }
}

// Every bad token request is still answered, with an error code, a non-empty respMsg and no token
// in data. A signature that does not match gives E100002; a missing, empty or wrongly typed field
// gives E100001.
TEST_F(SubNumberGatewayTest, BadTokenRequestsAreRefused) {
    // Returns a copy of body with key set to value, or with key removed when value is JSON null.
    // Because body is taken by value, good stays intact from case to case.
    const auto with = [](fnd::Json body, const char* key, fnd::Json value) {
        if (value.is_null())
            body.erase(key);
        else
            body[key] = std::move(value);
        return body;
    };
    // A valid signed request for kMember. Each case below changes exactly one field of it.
    const auto good = tokenRequest(kMember);
    // The cases treat appsecret as the signature. "signature of another number" swaps mdn for
    // kPlain but keeps kMember's appsecret. "number timestamp" sends the wrapped value as a JSON
    // number; the previous test accepted the same value as a string, so the type alone makes the
    // difference.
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

// A check with a token that was never issued, or with no token at all, gets E100003. Neither case
// gets the field error E100001, so a missing token is reported the same way as a bad one.
TEST_F(SubNumberGatewayTest, UnknownTokenAsksForRenewal) {
    for (const auto& body : {fnd::Json{{"token", "never-issued"}, {"xmdn", kMember}}, fnd::Json{{"xmdn", kMember}}}) {
        const auto reply = check(body);
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["respCode"], "E100003") << body.dump();
    }
    // A revoked token fails the same way; a new token request recovers.
    const auto first = token(kMember);
    // After revocation, the earlier token is refused with E100003. The next token request must
    // produce a different value that passes the check, so the old value is not handed out again.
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

// Tests the token lifetime boundary. After kGatewayTokenSeconds - 1 elapsed seconds the token
// still works; after 2 more seconds, kGatewayTokenSeconds + 1 in all, it is refused. The exact
// second kGatewayTokenSeconds is not pinned either way.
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

// Raw posts to the gateway path still get a parseable JSON reply. Faults in the body (not JSON, an
// array, empty) give E100001, and faults in the route (unknown method, no query) give E100004. The
// array case uses a valid route with no token and gets E100001, not E100003, so the body shape is
// checked before the token.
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
        // An error page that is not JSON fails here, which is what gives the test its point.
        const auto reply = fnd::parseJson(outcome.text());
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ((*reply)["respCode"], c.code) << c.what;
    }
}

// The sign-on opens a session for the personal centre, whose switch the gateway honours.
TEST_F(SubNumberGatewayTest, PersonalCentreSwitchesTheSubNumberOff) {
    // A plain HTTP client for the web pages, kept apart from the gateway's JSON calls. It sends no
    // cookies by itself, so each request carries its session in an explicit Cookie header.
    httplib::Client client("127.0.0.1", server().port());
    const std::string centre = server().url("/shotnum-webapp/user/webPersonalCenter.shtml");
    // Signs number on and expects a 302 back to the centre URL, with a KVNSSO cookie. It returns
    // "KVNSSO=<value>" ready for a Cookie header. That becomes "KVNSSO=" if the cookie is missing,
    // and an empty string if there was no response.
    const auto signOn = [&](const std::string& number) {
        const auto res = client.Get("/app/logonin/loginJVRSSO",
                                    {{"loginName", number}, {"pwd", ""}, {"token", tokenOf(number)}, {"backurl", centre}},
                                    httplib::Headers{});
        EXPECT_TRUE(res && res->status == 302) << number;
        if (!res) return std::string();
        EXPECT_EQ(res->get_header_value("Location"), centre);
        const auto session = sandbox::SubNumberPages::cookie(res->get_header_value("Set-Cookie"), "KVNSSO");
        EXPECT_TRUE(session) << number;
        return "KVNSSO=" + session.value_or("");
    };
    // Posts body as JSON to the power switch under cookie and returns the reply's respCode. The
    // result is "" when the reply lacks a respCode, and "no reply" when there is no response or
    // the body is not JSON, so a failed comparison shows what came back.
    const auto power = [&](const std::string& cookie, const std::string& body) {
        const auto res = client.Post("/shotnum-webapp/user/powerSwitch.shtml", httplib::Headers{{"Cookie", cookie}}, body,
                                     "application/json");
        const auto reply = res ? fnd::parseJson(res->body) : std::nullopt;
        return reply ? reply->value("respCode", std::string()) : std::string("no reply");
    };
    const std::string member = signOn(kMember);
    const auto page = client.Get("/shotnum-webapp/user/webPersonalCenter.shtml", httplib::Headers{{"Cookie", member}});
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find(">17150001234<"), std::string::npos);
    // With a valid session the page shows the checked powerSwitch input, so the switch starts on,
    // and it links to validateNumber.shtml.
    EXPECT_NE(page->body.find("id=\"powerSwitch\" checked"), std::string::npos);
    EXPECT_NE(page->body.find("validateNumber.shtml"), std::string::npos);
    // Without a cookie the centre still answers, but with a notice in place of the account. The
    // validateNumber page is served with 200 even without a session.
    const auto anonymous = client.Get("/shotnum-webapp/user/webPersonalCenter.shtml");
    ASSERT_TRUE(anonymous);
    EXPECT_NE(anonymous->body.find("登录已失效"), std::string::npos);
    const auto validate = client.Get("/shotnum-webapp/user/validateNumber.shtml");
    ASSERT_TRUE(validate);
    EXPECT_EQ(validate->status, 200);

    // E200001 means no usable session. E200002 means a bad body: a numeric flag, text other than
    // the accepted values, or a form body. E200003 means a valid session for a number without a
    // sub-number. signOn(kPlain) runs while the array is built, so kPlain's sign-on is checked
    // here too.
    const struct {
        const char* what;
        std::string cookie;
        std::string body;
        const char* code;
    } refused[] = {
        {"no session", "", R"({"powerOffFlag":"0"})", "E200001"},
        {"unknown session", "KVNSSO=web-0", R"({"powerOffFlag":"0"})", "E200001"},
        {"number flag", member, R"({"powerOffFlag":0})", "E200002"},
        {"other text", member, R"({"powerOffFlag":"2"})", "E200002"},
        {"not JSON", member, "powerOffFlag=0", "E200002"},
        {"no sub-number", signOn(kPlain), R"({"powerOffFlag":"0"})", "E200003"},
    };
    // All refusals run before any accepted change, so the member's switch is still on when callB
    // is tried below.
    for (const auto& c : refused) EXPECT_EQ(power(c.cookie, c.body), c.code) << c.what;

    const auto gatewayToken = token(kMember);
    // Places callB to "10086" with the member's gateway token and returns the respCode, or "no
    // reply" when there is none.
    const auto call = [&] {
        const auto reply = gateway("ShortNumberService", "callB", fnd::Json{{"token", gatewayToken}, {"bmdn", "10086"}});
        return reply ? reply->value("respCode", std::string()) : std::string("no reply");
    };
    EXPECT_EQ(call(), "000000");
    // "0" turns the switch off. The number check then reports powerOffFlag "0", callB is refused
    // with E100006, and the page drops "checked". "1" turns it back on and callB succeeds again.
    ASSERT_EQ(power(member, R"({"powerOffFlag":"0"})"), "000000");
    auto reply = check(fnd::Json{{"token", gatewayToken}, {"xmdn", kMember}});
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["data"]["powerOffFlag"], "0");
    EXPECT_EQ(call(), "E100006");
    const auto off = client.Get("/shotnum-webapp/user/webPersonalCenter.shtml", httplib::Headers{{"Cookie", member}});
    ASSERT_TRUE(off);
    EXPECT_NE(off->body.find("id=\"powerSwitch\" >"), std::string::npos) << "the switch shows off";
    ASSERT_EQ(power(member, R"({"powerOffFlag":"1"})"), "000000");
    EXPECT_EQ(call(), "000000");
}

TEST_F(SubNumberGatewayTest, CallLogsAreServedNewestFirstReportedAndDeleted) {
    // requestTime and start_time are rendered in the default time zone. It is reset at the end of
    // the test.
    fnd::TimeZone::setDefault(fnd::TimeZone::named("Asia/Shanghai"));  // the clock reads 2026-01-01 08:00:00
    const auto gatewayToken = token(kMember);
    // getCallLogs with string parameters; getTotal defaults to "30". Returns data, or an empty
    // object when there is no reply.
    const auto fetch = [&](const std::string& startTime, const char* total = "30") {
        const auto reply =
            gateway("ShortNumberService", "getCallLogs",
                    fnd::Json{{"token", gatewayToken}, {"startTime", startTime}, {"getTotal", total}});
        EXPECT_TRUE(reply && (*reply)["respCode"] == "000000");
        return reply ? (*reply)["data"] : fnd::Json::object();
    };
    // The calllogId values in reply order. Order matters because the list is expected newest
    // first.
    const auto ids = [](const fnd::Json& data) {
        std::vector<std::string> out;
        for (const auto& entry : data["calllogList"]) out.push_back(entry["calllogId"].get<std::string>());
        return out;
    };

    // An empty startTime returns all six seeded entries, newest first. Entry 0 starts at 07:42:10
    // just before the clock's 08:00:00, and entry 2 starts at 21:18:00 the evening before.
    auto data = fetch("");
    EXPECT_EQ(data["requestTime"], "2026-01-01 08:00:00");
    EXPECT_EQ(ids(data), (std::vector<std::string>{"SBXCL0001", "SBXCL0002", "SBXCL0003", "SBXCL0004", "SBXCL0005",
                                                   "SBXCL0006"}));
    EXPECT_EQ(data["calllogList"][0]["start_time"], "2026-01-01 07:42:10");
    EXPECT_EQ(data["calllogList"][2]["start_time"], "2025-12-31 21:18:00");
    EXPECT_EQ(data["calllogList"][0],
              (fnd::Json{{"calllogId", "SBXCL0001"}, {"flag", "1"}, {"amdn", kMember}, {"bmdn", "13900000001"},
                         {"start_time", "2026-01-01 07:42:10"}, {"duration", "75"}}));
    // getTotal caps the count: "2" gives two entries.
    EXPECT_EQ(ids(fetch("", "2")).size(), 2u);
    const std::string requestTime = data["requestTime"];
    // A previous reply's requestTime used as startTime returns only entries newer than that
    // request. None exist yet.
    EXPECT_TRUE(ids(fetch(requestTime)).empty());

    // A report becomes an entry newer than the last request.
    fnd::Clock::advanceVirtual(10);
    // The report's numberA, numberB, callFlag, startTime and duration come back as amdn, bmdn,
    // flag, start_time and duration. numberX, connectTime, hangupTime and the device fields are
    // not part of the returned entry.
    fnd::Json report{{"token", gatewayToken}, {"keyNum", kMember}, {"numberA", kMember}, {"numberB", "10010"},
                     {"numberX", "+8617012340001"}, {"callFlag", "2"}, {"startTime", "2026-01-01 08:00:05"},
                     {"connectTime", ""}, {"hangupTime", "2026-01-01 08:00:09"}, {"duration", "0"},
                     {"platformVersion", "iOS 10.3"}, {"appVersion", "1.0"}, {"brandModels", "iPhone"}};
    ASSERT_EQ((*gateway("ShortNumberService", "sendCallLog", report))["respCode"], "000000");
    data = fetch(requestTime);
    ASSERT_EQ(data["calllogList"].size(), 1u);
    auto added = data["calllogList"][0];
    EXPECT_FALSE(added["calllogId"].get<std::string>().empty());
    // The generated id is only required to be non-empty, so it is dropped before the whole entry
    // is compared.
    added.erase("calllogId");
    EXPECT_EQ(added, (fnd::Json{{"flag", "2"}, {"amdn", kMember}, {"bmdn", "10010"},
                                {"start_time", "2026-01-01 08:00:05"}, {"duration", "0"}}));
    // kPlain's token sees none of kMember's entries, not even the one just reported, so logs are
    // kept per subscriber.
    EXPECT_TRUE(ids(gateway("ShortNumberService", "getCallLogs",
                            fnd::Json{{"token", token(kPlain)}, {"startTime", ""}, {"getTotal", "30"}})
                        .value_or(fnd::Json::object())["data"])
                    .empty())
        << "the other subscriber's log is apart";

    // Deletes: unknown ids ignored, empty ones and a wrong type refused.
    const auto del = [&](fnd::Json body) {
        body["token"] = gatewayToken;
        const auto reply = gateway("ShortNumberService", "delCallLogs", body);
        return reply ? (*reply)["respCode"].get<std::string>() : std::string("none");
    };
    // One known and one unknown id: the unknown id is ignored and SBXCL0001 is deleted. The three
    // refused bodies delete nothing, so SBXCL0002 survives and 6 seeded + 1 reported - 1 deleted =
    // 6 entries remain.
    EXPECT_EQ(del({{"type", "1"}, {"data", {{{"calllogId", "SBXCL0001"}}, {{"calllogId", "SBXCL9999"}}}}}), "000000");
    EXPECT_EQ(del({{"type", "1"}, {"data", {{{"calllogId", ""}}}}}), "E100001");
    EXPECT_EQ(del({{"type", "2"}, {"data", {{{"calllogId", "SBXCL0002"}}}}}), "E100001");
    EXPECT_EQ(del({{"type", "1"}, {"data", "SBXCL0002"}}), "E100001");
    const auto left = ids(fetch(""));
    EXPECT_EQ(left.size(), 6u);
    EXPECT_EQ(std::count(left.begin(), left.end(), "SBXCL0001"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), "SBXCL0002"), 1);

    // Without a token, both reading and deleting logs are refused with the renewal code E100003.
    for (const char* method : {"getCallLogs", "delCallLogs"}) {
        const auto reply = gateway("ShortNumberService", method, fnd::Json{{"startTime", ""}, {"getTotal", "30"}});
        ASSERT_TRUE(reply) << method;
        EXPECT_EQ((*reply)["respCode"], "E100003") << method;
    }
    fnd::TimeZone::setDefault(std::nullopt);
}

TEST_F(SubNumberGatewayTest, CallLogTimesStillToComeKeepTheStartMoment) {
    // Entries seeded later in the day than the clock are reported at the clock's start moment,
    // 00:00:00, rather than at a time still to come. A minute later, a fetch since the first
    // requestTime returns nothing, so those entries do not show up again as new.
    fnd::TimeZone::setDefault(fnd::TimeZone::named("UTC"));  // 00:00: today's fixture times are still to come
    const auto gatewayToken = token(kMember);
    const auto fetch = [&](const std::string& startTime) {
        const auto reply = gateway("ShortNumberService", "getCallLogs",
                                   fnd::Json{{"token", gatewayToken}, {"startTime", startTime}, {"getTotal", "30"}});
        EXPECT_TRUE(reply);
        return reply ? (*reply)["data"] : fnd::Json::object();
    };
    const auto first = fetch("");
    ASSERT_EQ(first["calllogList"].size(), 6u);
    EXPECT_EQ(first["calllogList"][0]["start_time"], "2026-01-01 00:00:00");
    fnd::Clock::advanceVirtual(60);
    EXPECT_TRUE(fetch(first["requestTime"].get<std::string>())["calllogList"].empty())
        << "the entries do not come again with later times";
    fnd::TimeZone::setDefault(std::nullopt);
}
