/*
 * Exercises PostHttpRequest against a loopback server. POSTRequestUrlStr sends a body built from
 * an optional text and key, then reports through a success or a failure callback, which the tests
 * expect on the main thread. The fixture collects log lines through AppLog's sink, so tests can
 * check that bodies, keys and replies appear only in redacted form. getResultData and
 * getRespCodeisSuccess are also checked apart from the network, on ciphered replies that are
 * deciphered and parsed as JSON envelopes.
 */
#include "core/PostHttpRequest.h"
#include "support/TestUtil.h"

#include "core/CommonFunc.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"
#include "support/LoopbackServer.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

using kvn::CommonFunc;
using kvn::PostHttpRequest;
using kvntest::LoopbackResponse;
using kvntest::RecordedRequest;

namespace {

using kvntest::bytesOf;


// What the two callbacks of one request saw.
struct Outcome {
    int successes = 0;
    int failures = 0;
    // Starts true and is ANDed in every callback, so a single call off the main thread leaves it
    // false.
    bool onMainThread = true;
    fnd::Bytes reply;
    std::optional<net::HttpError> error;
    // Total callbacks seen. waitFor stops once this is positive, and a value of 2 would show that
    // both callbacks ran.
    int calls() const { return successes + failures; }
};

class PostHttpRequestTest : public kvntest::VirtualClockTest {
protected:
    PostHttpRequestTest() {
        // Appends under logMutex_, which log() also takes, so lines written while a request is
        // running are read consistently.
        fnd::AppLog::setSink([this](const std::string& line) {
            std::lock_guard lock(logMutex_);
            log_.push_back(line);
        });
    }
    // Removing the sink stops later tests from writing into the vector of a destroyed fixture.
    ~PostHttpRequestTest() override { fnd::AppLog::setSink({}); }

    std::shared_ptr<Outcome> post(const std::optional<std::string>& url, const std::optional<std::string>& encrypt,
                                  const std::optional<std::string>& key) {
        // The outcome is shared with both callbacks, so it stays alive even if a callback runs
        // after post has returned.
        auto outcome = std::make_shared<Outcome>();
        const auto note = [outcome] {
            outcome->onMainThread = outcome->onMainThread && fnd::RunLoop::main().isMainThread();
        };
        PostHttpRequest::POSTRequestUrlStr(
            url, encrypt, key,
            [outcome, note](const fnd::Bytes& reply) {
                note();
                ++outcome->successes;
                outcome->reply = reply;
            },
            [outcome, note](const net::HttpError& error) {
                note();
                ++outcome->failures;
                outcome->error = error;
            });
        return outcome;
    }
    static bool waitFor(const Outcome& outcome) {
        // Returns false if no callback arrived within runUntil's limit of 10, and the ASSERTs that
        // call it then stop the test.
        return runUntil([&] { return outcome.calls() > 0; }, 10);
    }
    std::string log() const {
        std::lock_guard lock(logMutex_);
        std::string all;
        for (const auto& line : log_) all += line;
        return all;
    }

    kvntest::LoopbackServer server_;

private:
    mutable std::mutex logMutex_;
    std::vector<std::string> log_;
};

}  // namespace

TEST_F(PostHttpRequestTest, EncipheredRoundTripThroughTheServer) {
    const std::string key = CommonFunc::bodyKey();
    // The server reads the body as the carrier's server does and answers with an
    // enciphered envelope that echoes what it read.
    server_.on("POST", "/app/echo", [key](const RecordedRequest& request) {
        // The handler deciphers the body with the same key and answers with a ciphered envelope,
        // so the round trip covers both directions.
        const auto plain = CommonFunc::textFromBase64String(request.body, key);
        fnd::Json envelope = {{"CODE", "0000"}, {"MESSAGE", "成功"}, {"echo", plain ? *plain : "<none>"}};
        return LoopbackResponse{200, {{"Content-Type", "text/plain"}},
                                CommonFunc::base64StringFromText(fnd::writeJson(envelope), key)};
    });
    const std::string body = R"({"LOGIN_NBR":"17000000000","PWD":"pa&ss#1","page":"home"})";

    auto outcome = post(server_.url("/app/echo"), body, key);
    ASSERT_TRUE(waitFor(*outcome));
    EXPECT_EQ(outcome->successes, 1);
    EXPECT_EQ(outcome->failures, 0);
    EXPECT_TRUE(outcome->onMainThread);

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // The body on the wire must equal the text ciphered locally with the same key.
    EXPECT_EQ(requests[0].body, CommonFunc::base64StringFromText(body, key));

    const auto envelope = PostHttpRequest::getResultData(outcome->reply);
    ASSERT_TRUE(envelope);
    EXPECT_TRUE(PostHttpRequest::getRespCodeisSuccess(envelope));
    EXPECT_EQ((*envelope)["MESSAGE"], "成功");
    EXPECT_EQ((*envelope)["echo"], body);

    // The log keeps its lines but shows only lengths: no body, password or key.
    const std::string lines = log();
    const std::string sent = CommonFunc::base64StringFromText(body, key);
    EXPECT_NE(lines.find("encrypt=" + fnd::AppLog::redacted(sent)), std::string::npos) << lines;
    EXPECT_NE(lines.find("body=" + fnd::AppLog::redacted(sent)), std::string::npos) << lines;
    for (const std::string& secret : {sent, std::string("pa&ss#1"), key})
        EXPECT_EQ(lines.find(secret), std::string::npos) << secret;
}

TEST_F(PostHttpRequestTest, AnyTwoHundredStatusIsSuccessWhateverTheContent) {
    server_.on("POST", "/created", [](const RecordedRequest&) {
        // A 201 with an HTML body still reaches success: the status decides the callback, not the
        // content type.
        return LoopbackResponse{201, {{"Content-Type", "text/html"}}, "<html>maintenance</html>"};
    });
    auto outcome = post(server_.url("/created"), "{}", CommonFunc::bodyKey());
    ASSERT_TRUE(waitFor(*outcome));
    EXPECT_EQ(outcome->successes, 1);
    EXPECT_EQ(outcome->reply, bytesOf("<html>maintenance</html>"));
    // An HTML page is no envelope, so callers take their failure path.
    EXPECT_FALSE(PostHttpRequest::getResultData(outcome->reply));
    EXPECT_FALSE(PostHttpRequest::getRespCodeisSuccess(PostHttpRequest::getResultData(outcome->reply)));
}

TEST_F(PostHttpRequestTest, ServerErrorCallsFailureAndLogsOnlyStatusAndLength) {
    const std::string reply = R"({"TOKEN":"tok-secret-1"})";
    // The reply carries a token-like value, so the test can prove the failure log shows the reply
    // only in redacted form.
    server_.on("POST", "/broken", [reply](const RecordedRequest&) { return LoopbackResponse{500, {}, reply}; });

    auto outcome = post(server_.url("/broken"), "{}", CommonFunc::bodyKey());
    ASSERT_TRUE(waitFor(*outcome));
    EXPECT_EQ(outcome->failures, 1);
    EXPECT_EQ(outcome->successes, 0);
    EXPECT_TRUE(outcome->onMainThread);
    ASSERT_TRUE(outcome->error);
    // A non-2xx status is reported as kBadServerResponse in net::kHttpErrorDomain, which sets it
    // apart from the transport errors tested next.
    EXPECT_EQ(outcome->error->code, PostHttpRequest::kBadServerResponse);
    EXPECT_EQ(outcome->error->domain, net::kHttpErrorDomain);

    const std::string lines = log();
    EXPECT_NE(lines.find("http协议状态码=500"), std::string::npos) << lines;
    EXPECT_NE(lines.find("服务器返回的报文dict=" + fnd::AppLog::redacted(reply)), std::string::npos) << lines;
    EXPECT_EQ(lines.find("tok-secret-1"), std::string::npos) << lines;
}

TEST_F(PostHttpRequestTest, TransportErrorsCallFailure) {
    // A closed port, an address that does not parse and an empty address must each end in the
    // failure callback. None may use kBadServerResponse, which these tests expect for HTTP status
    // failures.
    const struct { const char* name; std::string url; } cases[] = {
        {"refused", "http://127.0.0.1:" + std::to_string(kvntest::LoopbackServer::closedPort()) + "/app"},
        {"not an address", "::not a url"},
        {"empty address", ""},
    };
    for (const auto& c : cases) {
        auto outcome = post(c.url, "{}", CommonFunc::bodyKey());
        ASSERT_TRUE(waitFor(*outcome)) << c.name;
        EXPECT_EQ(outcome->failures, 1) << c.name;
        EXPECT_EQ(outcome->successes, 0) << c.name;
        EXPECT_TRUE(outcome->onMainThread) << c.name;
        ASSERT_TRUE(outcome->error) << c.name;
        EXPECT_NE(outcome->error->code, PostHttpRequest::kBadServerResponse) << c.name;
    }
    // When there is no HTTP reply, the status is logged as 0.
    EXPECT_NE(log().find("http协议状态码=0"), std::string::npos);
}

TEST_F(PostHttpRequestTest, MissingUrlSendsNothingAndCallsNothing) {
    auto outcome = post(std::nullopt, "{}", CommonFunc::bodyKey());
    // Advancing the virtual clock past kTimeoutSeconds shows that no timeout callback fires for a
    // missing URL, and the empty log shows nothing was attempted.
    advance(PostHttpRequest::kTimeoutSeconds + 1);
    EXPECT_EQ(outcome->calls(), 0);
    EXPECT_EQ(log(), "");
}

TEST_F(PostHttpRequestTest, BodyFollowsKeyAndText) {
    server_.on("POST", "/body", [](const RecordedRequest&) { return LoopbackResponse{200, {}, "ok"}; });
    const std::string key = CommonFunc::bodyKey();
    // The body is ciphered only when both key and text are present. Without a key the text is sent
    // as is, and a missing or empty text sends an empty body.
    const struct { const char* name; std::optional<std::string> encrypt; std::optional<std::string> key; std::string body; } cases[] = {
        {"no key, no text", std::nullopt, std::nullopt, ""},
        {"no key, plain json", R"({"a":"b"})", std::nullopt, R"({"a":"b"})"},
        {"key, no text", std::nullopt, key, ""},
        {"key, empty text", "", key, ""},
        {"key, text", R"({"CODE":"0000"})", key, CommonFunc::base64StringFromText(R"({"CODE":"0000"})", key)},
    };
    for (const auto& c : cases) {
        // Counting from the size before each post separates this case's request from those of
        // earlier cases on the same server.
        const std::size_t before = server_.requests().size();
        auto outcome = post(server_.url("/body"), c.encrypt, c.key);
        ASSERT_TRUE(waitFor(*outcome)) << c.name;
        EXPECT_EQ(outcome->successes, 1) << c.name;
        const auto requests = server_.requests();
        ASSERT_EQ(requests.size(), before + 1) << c.name;
        EXPECT_EQ(requests.back().method, "POST") << c.name;
        EXPECT_EQ(requests.back().header("Content-Type"), "application/json") << c.name;
        EXPECT_EQ(requests.back().body, c.body) << c.name;
    }
    EXPECT_NE(log().find("body=(null)"), std::string::npos) << "no key and no text log a missing body";
}

TEST(PostHttpRequestReply, ChainTakesTheFailurePathOnBadReplies) {
    const std::string key = CommonFunc::bodyKey();
    // Builds replies as the server does, ciphering text with the body key. sealedBytes ciphers raw
    // bytes, so a reply can decipher to invalid UTF-8.
    const auto sealed = [&key](std::string_view plain) {
        return bytesOf(CommonFunc::base64StringFromText(std::string(plain), key));
    };
    const auto sealedBytes = [&key](fnd::Bytes plain) {
        return bytesOf(CommonFunc::base64EncodedStringFrom(CommonFunc::DESEncrypt(plain, key)));
    };
    fnd::Bytes truncated = sealed(R"({"CODE":"0000","MESSAGE":"ok"})");
    // Dropping the last six characters leaves base64 that no longer yields an envelope.
    truncated.resize(truncated.size() - 6);

    // parsed is whether getResultData yields an envelope. success also needs an object whose CODE
    // is the text 0000, so a numeric 0, null, an array or a missing CODE all parse yet fail. A
    // lone surrogate escape does not stop parsing.
    const struct { const char* name; std::optional<fnd::Bytes> reply; bool parsed; bool success; } cases[] = {
        {"no reply", std::nullopt, false, false},
        {"empty reply", fnd::Bytes{}, false, false},
        {"success", sealed(R"({"CODE":"0000","MESSAGE":""})"), true, true},
        {"error code", sealed(R"({"CODE":"0001","MESSAGE":"余额不足"})"), true, false},
        {"empty object", sealed("{}"), true, false},
        {"numeric code", sealed(R"({"CODE":0})"), true, false},
        {"null code", sealed(R"({"CODE":null})"), true, false},
        {"array", sealed(R"([{"CODE":"0000"}])"), true, false},
        {"broken escape", sealed(R"({"CODE":"0000","MESSAGE":"\ud800x"})"), true, true},
        {"not json", sealed("CODE=0000"), false, false},
        {"html", bytesOf("<!DOCTYPE html><html><body>error</body></html>"), false, false},
        {"truncated base64", truncated, false, false},
        {"reply not utf-8", fnd::Bytes{'N', 'a', 0xff, 0xfe}, false, false},
        {"deciphered not utf-8", sealedBytes({'{', '"', 0xff, '"', '}'}), false, false},
    };
    for (const auto& c : cases) {
        const auto envelope = PostHttpRequest::getResultData(c.reply);
        EXPECT_EQ(envelope.has_value(), c.parsed) << c.name;
        EXPECT_EQ(PostHttpRequest::getRespCodeisSuccess(envelope), c.success) << c.name;
    }
}

TEST(PostHttpRequestReply, CodeTestNeedsADictionaryWithTheText0000) {
    // Success needs an object whose CODE key, matched with case, holds exactly the text 0000;
    // other members such as a numeric MESSAGE do not matter.
    const struct { std::optional<fnd::Json> object; bool success; } cases[] = {
        {std::nullopt, false},
        {fnd::Json("0000"), false},
        {fnd::Json::array({"CODE", "0000"}), false},
        {fnd::Json::object(), false},
        {fnd::Json{{"code", "0000"}}, false},
        {fnd::Json{{"CODE", "0000 "}}, false},
        {fnd::Json{{"CODE", fnd::Json::array({"0000"})}}, false},
        {fnd::Json{{"CODE", "0000"}, {"MESSAGE", 3}}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PostHttpRequest::getRespCodeisSuccess(c.object), c.success)
            << (c.object ? fnd::writeJson(*c.object) : "none");
}
