// Hostile servers: replies that never end or inflate without bound, and redirects
// that try to take a request's body to another host.

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/net/HttpClient.h"
#include "support/HostileServer.h"
#include "support/LoopbackServer.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kvntest::LoopbackResponse;
using kvntest::RecordedRequest;
using net::HttpErrorCode;

// Records one request's completion. The tests expect calls to end at exactly 1, with either
// response or error set.
struct BoundedOutcome {
    int calls = 0;
    std::optional<net::HttpResponse> response;
    std::optional<net::HttpError> error;
};

class HttpClientBoundsTest : public ::testing::Test {
protected:
    // The outcome is a shared_ptr held by both the test and the callback, so it stays alive
    // whenever the completion runs.
    std::shared_ptr<BoundedOutcome> send(net::HttpRequest request) {
        auto outcome = std::make_shared<BoundedOutcome>();
        net::HttpClient::shared().send(std::move(request), [outcome](auto response, auto error) {
            ++outcome->calls;
            outcome->response = std::move(response);
            outcome->error = std::move(error);
        });
        return outcome;
    }
    // Runs the virtual clock until the first completion arrives, with a limit of 30, and returns
    // false if none does.
    static bool waitFor(const BoundedOutcome& outcome) {
        return kvntest::VirtualClock::runUntil([&] { return outcome.calls > 0; }, 30);
    }
    // A capped reply ends with an error and no response, delivered once. The raw code is printed
    // when it is not DataLengthExceedsMaximum.
    static void expectTooLarge(const BoundedOutcome& outcome) {
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.response);
        ASSERT_TRUE(outcome.error);
        EXPECT_TRUE(outcome.error->is(HttpErrorCode::DataLengthExceedsMaximum)) << outcome.error->code;
    }

    kvntest::VirtualClock clock_;
};

TEST_F(HttpClientBoundsTest, GzipBombStopsAtTheCapCountedAfterDecompression) {
    kvntest::HostileServer server;
    net::HttpRequest request;
    request.url = server.url("/bomb");
    // With a 1 MB cap above the 64 KB on the wire, only counting decompressed bytes can trip it.
    request.maxResponseBytes = 1u << 20;  // more than the bomb's 64 KB on the wire
    auto outcome = send(request);
    ASSERT_TRUE(waitFor(*outcome));
    expectTooLarge(*outcome);
}

TEST_F(HttpClientBoundsTest, EndlessAndHugeRepliesStopAtTheSettingsCap) {
    // Sets a 2 << 20 = 2 MB cap through Settings. These requests set no maxResponseBytes of their
    // own, so the settings cap is what stops them.
    fnd::Settings::shared().set("MaxReplyBytes", 2 << 20);
    kvntest::HostileServer server;
    for (const char* path : {"/endless", "/huge"}) {
        net::HttpRequest request;
        request.url = server.url(path);
        auto outcome = send(request);
        ASSERT_TRUE(waitFor(*outcome)) << path;
        expectTooLarge(*outcome);
    }
    // Setting the value to null clears the cap so it cannot leak into later tests.
    fnd::Settings::shared().set("MaxReplyBytes", nullptr);
    // The server must have sent under 64 MB (64u << 20) across both replies.
    EXPECT_LT(server.bytesSent(), 64u << 20) << "the client hung up soon after the cap";
}

TEST_F(HttpClientBoundsTest, ReplyJustUnderTheCapArrivesWhole) {
    const std::string body(100000, 'b');
    kvntest::LoopbackServer server;
    server.on("GET", "/fits", [&](const RecordedRequest&) { return LoopbackResponse{200, {}, body}; });
    net::HttpRequest request;
    request.url = server.url("/fits");
    // A cap equal to the 100000-byte body lets it through. The 99999 cap below fails it, so the
    // limit is inclusive.
    request.maxResponseBytes = body.size();
    auto outcome = send(request);
    ASSERT_TRUE(waitFor(*outcome));
    ASSERT_TRUE(outcome->response);
    EXPECT_EQ(outcome->response->body.size(), body.size());

    request.maxResponseBytes = body.size() - 1;
    outcome = send(request);
    ASSERT_TRUE(waitFor(*outcome));
    expectTooLarge(*outcome);
}

TEST_F(HttpClientBoundsTest, RedirectToAnotherOriginIsNotFollowedAndTheBodyStaysHome) {
    kvntest::LoopbackServer home, elsewhere;  // two ports: two origins
    // Every redirect status is tried, including 303, which would turn the POST into a GET.
    // elsewhere answers both methods so any follow-up would be recorded.
    for (const int status : {301, 302, 303, 307, 308}) {
        home.on("POST", "/login", [&, status](const RecordedRequest&) {
            return LoopbackResponse{status, {{"Location", elsewhere.url("/collect")}}, ""};
        });
        elsewhere.on("POST", "/collect", [](const RecordedRequest&) { return LoopbackResponse{200, {}, "got it"}; });
        elsewhere.on("GET", "/collect", [](const RecordedRequest&) { return LoopbackResponse{200, {}, "got it"}; });
        net::HttpRequest request;
        request.method = "POST";
        request.url = home.url("/login");
        request.body = fnd::Bytes{'s', 'e', 'c', 'r', 'e', 't'};
        auto outcome = send(request);
        ASSERT_TRUE(waitFor(*outcome));
        // The redirect itself comes back as the response, with its own status, and elsewhere
        // records no request at all.
        ASSERT_TRUE(outcome->response) << status;
        EXPECT_EQ(outcome->response->status, status);
        EXPECT_TRUE(elsewhere.requests().empty()) << status;
    }
}

TEST_F(HttpClientBoundsTest, RedirectWithinTheOriginKeepsMethodAndBodyFor307) {
    kvntest::LoopbackServer server;
    server.on("POST", "/old", [&](const RecordedRequest&) {
        return LoopbackResponse{307, {{"Location", server.url("/new")}}, ""};
    });
    // Both targets echo the body they received, so the reply shows what was forwarded.
    server.on("POST", "/new", [](const RecordedRequest& r) { return LoopbackResponse{200, {}, "saw " + r.body}; });
    server.on("GET", "/seen", [](const RecordedRequest& r) { return LoopbackResponse{200, {}, "get " + r.body}; });
    server.on("POST", "/other", [](const RecordedRequest&) {
        return LoopbackResponse{303, {{"Location", "/seen"}}, ""};
    });
    net::HttpRequest request;
    request.method = "POST";
    request.url = server.url("/old");
    request.body = fnd::Bytes{'a', 'b'};
    auto outcome = send(request);
    ASSERT_TRUE(waitFor(*outcome));
    ASSERT_TRUE(outcome->response);
    // The 307 hop kept POST and the body "ab".
    EXPECT_EQ(outcome->response->text(), "saw ab");

    request.url = server.url("/other");  // 303: on with a GET, no body
    outcome = send(request);
    ASSERT_TRUE(waitFor(*outcome));
    ASSERT_TRUE(outcome->response);
    EXPECT_EQ(outcome->response->status, 200);
    // The relative Location "/seen" resolves on the same server, and the 303 turned the POST into
    // a GET with an empty body, hence "get " with nothing after it.
    EXPECT_EQ(outcome->response->text(), "get ");
}

}  // namespace
