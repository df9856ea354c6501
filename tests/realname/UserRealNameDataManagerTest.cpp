// The real-name status fetch against the in-process sandbox (and a loopback server
// for empty, broken and failed replies): the membership merge lands in the login file
// before success runs, and the shell's become-active hook runs this fetch.

#include "realname/UserRealNameDataManager.h"

#include "core/CommonFunc.h"
#include "core/EBF.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Settings.h"
#include "realname/RealNameServices.h"
#include "realname/RealNameSandbox.h"
#include "shell/ShellServices.h"
#include "support/LoopbackServer.h"
#include "support/ScopedSettings.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

using kvn::UserRealNameDataManager;
using fnd::Json;

class RealNameFetchTest : public realnametest::RealNameSandboxTest {
protected:
    void SetUp() override {
        RealNameSandboxTest::SetUp();
        // `login` keeps the record exactly as written to the login file, so later tests can
        // compare the fetch's result against it.
        login = server->account("17012345678").value()["loginRecord"];
        kvn::EBF::InformationStringWrite(fnd::writeJson(login));
        kvn::EBF::setlogin_type("1");
    }
    void TearDown() override {
        // Resets the shell services so the hook installed by BecomeActiveHookRunsTheFetch does not
        // carry into the next test.
        kvn::ShellServices::reset();
        RealNameSandboxTest::TearDown();
    }

    // `done` is set by either callback. On success `record` holds what was passed, which may be
    // nullopt. On failure `error` holds the description. So `done` with neither field set means
    // success with no record.
    struct Outcome {
        bool done = false;
        std::optional<Json> record;
        std::optional<std::string> error;
    };
    // Starts the fetch, then runs the virtual clock until a callback fires, with 35 passed as the
    // limit. A timeout records a test failure but still returns the unfinished outcome.
    Outcome fetch() {
        Outcome out;
        UserRealNameDataManager::getRealNameSuccess(
            [&](const std::optional<Json>& record) {
                out.record = record;
                out.done = true;
            },
            [&](const net::HttpError& error) {
                out.error = error.description;
                out.done = true;
            });
        EXPECT_TRUE(kvntest::VirtualClock::runUntil([&] { return out.done; }, 35));
        return out;
    }

    Json login;
};

// The sandbox's member fields arrive under vipmember* names with no `memberType` key left. The
// login record's own TOKEN survives the merge. Comparing the callback's record with the file read
// back proves the write happens before success runs.
TEST_F(RealNameFetchTest, MergesTheSandboxAnswerIntoTheLoginFile) {
    const auto out = fetch();
    ASSERT_TRUE(out.record);
    const auto stored = kvn::UserLoginDataManager::getUserLoginDictionary().value();
    EXPECT_EQ(*out.record, stored) << "the file holds the merged record when success runs";
    EXPECT_EQ(stored["isrealname"], "0");
    EXPECT_EQ(stored["vipmemberType"], "SVIP");
    EXPECT_EQ(stored["vipmemberLevel"], "3");
    EXPECT_FALSE(stored.contains("memberType"));
    EXPECT_EQ(stored["idNumber"], "110101199001011234");
    EXPECT_TRUE(stored["certificationInfo"].is_object());
    EXPECT_EQ(stored["TOKEN"], login["TOKEN"]);
    // The shared instance's member status and VIP type are read back after the merge, so they
    // reflect the stored record.
    EXPECT_EQ(UserRealNameDataManager::shareInstance().getMemberStatus(), 101);
    EXPECT_EQ(UserRealNameDataManager::shareInstance().getVipmemberType(), "SVIP");
}

// A token the sandbox refuses still ends in success, carrying the unchanged login record. The
// login file text stays byte-equal to what was written.
TEST_F(RealNameFetchTest, RefusedTokenWritesNothing) {
    login["TOKEN"] = "expired";
    kvn::EBF::InformationStringWrite(fnd::writeJson(login));
    const auto before = kvn::EBF::ReadInformationString();
    const auto out = fetch();
    EXPECT_EQ(out.record, login);
    EXPECT_EQ(kvn::EBF::ReadInformationString(), before);
}

// Keys are always emitted token first, then userId. With no login file both values become the text
// "(null)". A quote in the token is escaped and a numeric user id is sent as a string, which the
// parse comparison checks.
TEST_F(RealNameFetchTest, BodyCarriesTokenAndUserIdInOrder) {
    EXPECT_EQ(UserRealNameDataManager::requestBody(), R"({"token":"sandbox-token-17012345678","userId":"900001"})");
    kvn::EBF::deleteCustInfo();
    EXPECT_EQ(UserRealNameDataManager::requestBody(), R"x({"token":"(null)","userId":"(null)"})x");
    kvn::EBF::InformationStringWrite(R"({"TOKEN":"a\"b","JVR_USER_ID":9})");
    const Json expected{{"token", "a\"b"}, {"userId", "9"}};
    EXPECT_EQ(fnd::parseJson(UserRealNameDataManager::requestBody()), expected);
}

TEST_F(RealNameFetchTest, EmptyBrokenAndFailedReplies) {
    kvntest::LoopbackServer loopback;
    std::string body;
    // `body` is captured by reference, so each later fetch gets whatever reply the test has just
    // set.
    loopback.on("POST", UserRealNameDataManager::kPath, [&](const kvntest::RecordedRequest&) {
        return kvntest::LoopbackResponse{200, {}, body};
    });
    settings.set("ServerBase", loopback.url(""));
    const auto before = kvn::EBF::ReadInformationString();

    // An empty 200 body counts as success with no record and no error.
    auto out = fetch();
    EXPECT_TRUE(out.done && !out.error && !out.record) << "no bytes: success with nothing";

    // Encodes an envelope the way server replies are encoded, through base64StringFromText with
    // the body key.
    const auto text = [](const Json& envelope) {
        return kvn::CommonFunc::base64StringFromText(fnd::writeJson(envelope), kvn::CommonFunc::bodyKey());
    };
    // Four unusable replies: an unencoded HTML page, MESSAGE as the text "null", MESSAGE as an
    // array, and no MESSAGE at all. Each must yield the unchanged login record and no write.
    for (const std::string& reply : {std::string("<html>busy</html>"), text(Json{{"CODE", "0000"}, {"MESSAGE", "null"}}),
                                      text(Json{{"CODE", "0000"}, {"MESSAGE", Json::array()}}),
                                      text(Json{{"CODE", "0000"}})}) {
        body = reply;
        out = fetch();
        EXPECT_EQ(out.record, login) << reply;
        EXPECT_EQ(kvn::EBF::ReadInformationString(), before) << reply;
    }

    // A closed port makes the transport fail, so the failure callback runs and the file is still
    // untouched.
    settings.set("ServerBase", "http://127.0.0.1:" + std::to_string(kvntest::LoopbackServer::closedPort()));
    out = fetch();
    EXPECT_TRUE(out.error);
    EXPECT_EQ(kvn::EBF::ReadInformationString(), before);
}

TEST_F(RealNameFetchTest, LogoutWhileWaitingLeavesNoLogin) {
    kvntest::LoopbackServer loopback;
    loopback.on("POST", UserRealNameDataManager::kPath, [&](const kvntest::RecordedRequest&) {
        // The handler blocks until the test releases it, which lets the login be deleted between
        // the request's arrival and the reply.
        loopback.holdUntilReleased();
        return kvntest::LoopbackResponse{200, {}, kvn::CommonFunc::base64StringFromText(
            R"({"CODE":"0000","MESSAGE":"{\"cnName\":\"x\"}"})", kvn::CommonFunc::bodyKey())};
    });
    settings.set("ServerBase", loopback.url(""));
    Outcome out;
    UserRealNameDataManager::getRealNameSuccess(
        [&](const std::optional<Json>& record) {
            out.record = record;
            out.done = true;
        },
        [&](const net::HttpError&) { out.done = true; });
    // The test waits for the request to reach the server first, so the deletion is sure to fall
    // inside the wait.
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return !loopback.requests().empty(); }, 10));
    kvn::EBF::deleteCustInfo();
    loopback.release();
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return out.done; }, 35));
    // Even though the reply carries a usable MESSAGE, the result is nullopt and no login file is
    // recreated.
    EXPECT_EQ(out.record, std::nullopt);
    EXPECT_FALSE(kvn::EBF::ReadInformationString());
}

TEST_F(RealNameFetchTest, BecomeActiveHookRunsTheFetch) {
    // Wires the shell's getRealNameStatus to this fetch. Its failure callback takes a string
    // rather than an HttpError.
    kvn::installRealNameServices();
    bool done = false;
    std::optional<Json> record;
    kvn::ShellServices::shared().getRealNameStatus(
        [&](const std::optional<Json>& r) {
            record = r;
            done = true;
        },
        [&](const std::string&) { done = true; });
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return done; }, 35));
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["isrealname"], "0");
}

}  // namespace
