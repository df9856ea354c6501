// What the sandbox answers to bodies the real server would refuse, and that it
// keeps answering afterwards.

#include "SandboxFixture.h"

#include <httplib.h>

namespace {

// Helpers that send bodies past the app's own encoding, so the tests can check how the server
// handles input it cannot read.
class MalformedRequestTest : public sandboxtest::SandboxFixture {
protected:
    // The deciphered envelope of a 2xx reply to `body` sent as it is.
    std::optional<fnd::Json> raw(const std::string& path, const std::string& body) {
        // A null key makes post send `body` unchanged, so each case below decides every byte the
        // server reads.
        const auto outcome = post(path, body, std::nullopt);
        EXPECT_TRUE(outcome.reply) << path;
        return outcome.reply ? kvn::PostHttpRequest::getResultData(outcome.reply) : std::nullopt;
    }
    // Enciphers `text` the way the app does; passing another key gives a body that is valid Base64
    // but does not decipher under the server's key.
    static std::string sealed(const std::string& text, const std::string& key = kvn::CommonFunc::bodyKey()) {
        return kvn::CommonFunc::base64StringFromText(text, key);
    }
};

}  // namespace

// Bodies that cannot be turned into a JSON object get 9001; bodies that parse but whose acttype is
// missing, null or a number get 9002. Every envelope must also carry a non-empty MESSAGE.
TEST_F(MalformedRequestTest, UnreadableBodiesGetAnErrorEnvelope) {
    const struct {
        const char* what;
        std::string body;
        const char* code;
    } cases[] = {
        {"empty", "", "9001"},
        {"not Base64", "<html>{\"acttype\":\"6\"}</html>", "9001"},
        {"plain JSON", R"({"acttype":"6"})", "9001"},
        {"Base64 but not DES", "YWJj", "9001"},
        {"another key", sealed(R"({"acttype":"6"})", "wrongKey"), "9001"},
        {"not JSON", sealed("acttype=6"), "9001"},
        {"JSON array", sealed(R"(["6"])"), "9001"},
        {"JSON text", sealed(R"("6")"), "9001"},
        {"wrong type", sealed(R"({"acttype":6})"), "9002"},
        {"missing parameter", sealed(R"({"actchannel":"4"})"), "9002"},
        {"null parameter", sealed(R"({"acttype":null})"), "9002"},
    };
    for (const auto& c : cases) {
        const auto reply = raw("/app/activity/activitylist", c.body);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ((*reply)["CODE"], c.code) << c.what;
        EXPECT_FALSE((*reply)["MESSAGE"].get<std::string>().empty()) << c.what;
    }
    // Every route checks its parameters, the nested ones too.
    const struct {
        const char* path;
        const char* body;
    } routes[] = {
        {"/app/activity/queryActivityList", R"({"pagename":["home"]})"},
        {"/app/updateinfo/updateinfoquery", R"({"os":"3"})"},
        {"/app/logonin/refreshTokenJVR", R"({})"},
        {"/app/logonin/getjvruserinfo", R"({"token":"x"})"},
        {"/app/allpeoplecharge/queryorderinfo", R"({"param":"userId"})"},
        {"/app/ThirdPartyQuery/allquery", R"({"phone":17012345678})"},
    };
    // Each body deciphers and parses, but a parameter is missing or has the wrong type, so every
    // route must answer 9002 and not run.
    for (const auto& r : routes) {
        const auto reply = raw(r.path, sealed(r.body));
        ASSERT_TRUE(reply) << r.path;
        EXPECT_EQ((*reply)["CODE"], "9002") << r.path;
    }
    // Still serving.
    const auto reply = api("/app/activity/activitylist", fnd::Json{{"acttype", "6"}});
    EXPECT_TRUE(kvn::PostHttpRequest::getRespCodeisSuccess(reply));
}

TEST_F(MalformedRequestTest, UnknownPathsAreNotFound) {
    for (const char* path : {"/app/activity/nosuchlist", "/app/", "/other/path"}) {
        // Through the app's client an unknown path shows up only as kBadServerResponse, which
        // hides the status; the raw client below checks the status itself.
        const auto outcome = post(path, "{}", kvn::CommonFunc::bodyKey());
        ASSERT_TRUE(outcome.error) << path;
        EXPECT_EQ(outcome.error->code, kvn::PostHttpRequest::kBadServerResponse) << path;
    }
    // Under the API the 404 still carries an enciphered envelope.
    httplib::Client client("127.0.0.1", server().port());
    const auto res = client.Post("/app/activity/nosuchlist", sealed("{}"), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    // The 404 body is enciphered with the same body key as a normal reply, so it deciphers and
    // parses into an envelope with CODE 0404.
    const auto text = kvn::CommonFunc::textFromBase64String(res->body, kvn::CommonFunc::bodyKey());
    ASSERT_TRUE(text);
    const auto envelope = fnd::parseJson(*text);
    ASSERT_TRUE(envelope);
    EXPECT_EQ((*envelope)["CODE"], "0404");
}

TEST_F(MalformedRequestTest, OversizedBodyIsRefusedAndTheServerLivesOn) {
    httplib::Client client("127.0.0.1", server().port());
    // 2 << 20 is 2,097,152 bytes of 'A'; the server refuses it with 413, and the next ordinary
    // request must still succeed.
    const auto res = client.Post("/app/activity/activitylist", std::string(2 << 20, 'A'), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
    const auto reply = api("/app/activity/activitylist", fnd::Json{{"acttype", "45"}});
    EXPECT_TRUE(kvn::PostHttpRequest::getRespCodeisSuccess(reply));
}
