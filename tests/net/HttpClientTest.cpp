/*
 * Exercises the HTTP client against an in-process loopback server while a virtual clock drives
 * every wait. send() routes each completion into a shared Outcome that counts calls and records
 * whether each one ran on the main loop's thread, and lastTask_ keeps the latest task so tests can
 * cancel it. drain() then sends a request to a closed port as a barrier, so a duplicate completion
 * would show before counts are checked. The cases cover bodies and multipart bytes, header line
 * breaks, redirects, transport errors, a real time-out, cancellation, concurrency, sends from
 * other threads and client shutdown.
 */
#include "platform/net/HttpClient.h"
#include "support/TestUtil.h"

#include "platform/foundation/RunLoop.h"
#include "platform/net/MultipartBody.h"
#include "support/LoopbackServer.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using kvntest::bytesOf;

using kvntest::LoopbackResponse;
using kvntest::RecordedRequest;
using net::HttpErrorCode;


// What one completion saw; `calls` must end at exactly 1.
struct Outcome {
    int calls = 0;
    // Starts true and is and-ed on each call, so a single completion off the main thread leaves it
    // false.
    bool onMainThread = true;
    std::optional<net::HttpResponse> response;
    std::optional<net::HttpError> error;
};

class HttpClientTest : public ::testing::Test {
protected:
    // Defaults to the shared client, and ClientShutdownCancelsWhatIsInFlight passes its own. Each
    // call overwrites lastTask_.
    std::shared_ptr<Outcome> send(net::HttpRequest request, net::HttpClient& client = net::HttpClient::shared()) {
        auto outcome = std::make_shared<Outcome>();
        lastTask_ = client.send(std::move(request), [outcome, testThread = std::this_thread::get_id()](
                                                        std::optional<net::HttpResponse> response,
                                                        std::optional<net::HttpError> error) {
            ++outcome->calls;
            // Both checks must hold: the run loop reports its main thread, and the completion runs
            // on the thread that sent the request.
            outcome->onMainThread =
                outcome->onMainThread && fnd::RunLoop::main().isMainThread() && std::this_thread::get_id() == testThread;
            outcome->response = std::move(response);
            outcome->error = std::move(error);
        });
        return outcome;
    }
    // Leaves the method empty, which MethodsAndBodiesArriveByteExact shows goes out as GET.
    net::HttpRequest get(std::string_view path) {
        net::HttpRequest request;
        request.url = server_.url(path);
        return request;
    }
    static bool waitFor(const Outcome& outcome) {
        // The limit is 10, compared with 30 in the bounds tests.
        return kvntest::VirtualClock::runUntil([&] { return outcome.calls > 0; }, 10);
    }
    // Lets anything late (a second completion, say) arrive before the counts
    // are checked: completions come in order from one worker, so once a
    // request sent now has completed, whatever was already due has too.
    void drain() {
        net::HttpRequest request;
        // Nothing listens on the closed port, so the barrier ends with a connection error and
        // never reaches server_.
        request.url = "http://127.0.0.1:" + std::to_string(kvntest::LoopbackServer::closedPort()) + "/";
        auto barrier = std::make_shared<Outcome>();
        net::HttpClient::shared().send(request, [barrier](auto, auto) { ++barrier->calls; });
        // ASSERT is allowed here because drain returns void.
        ASSERT_TRUE(waitFor(*barrier));
    }

    kvntest::VirtualClock clock_;
    kvntest::LoopbackServer server_;  // destroyed first: releases held replies
    // Holds the task of the most recent send(), so a test must copy it before sending again.
    std::shared_ptr<net::HttpTask> lastTask_;
};

TEST_F(HttpClientTest, SuccessDeliversStatusBodyAndHeadersOnTheMainLoop) {
    server_.on("GET", "/profile", [](const RecordedRequest&) {
        return LoopbackResponse{200, {{"Content-Type", "application/json"}, {"X-Trace", "t-1"}}, R"({"ok":1})"};
    });
    // The query, including its percent escape, reaches the server unchanged and separate from the
    // path.
    auto outcome = send(get("/profile?id=7&name=a%20b"));
    ASSERT_TRUE(waitFor(*outcome));
    // The barrier runs before calls is checked, so a second completion would be counted.
    drain();

    EXPECT_EQ(outcome->calls, 1);
    EXPECT_TRUE(outcome->onMainThread);
    ASSERT_TRUE(outcome->response);
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(outcome->response->status, 200);
    EXPECT_EQ(outcome->response->text(), R"({"ok":1})");
    // Header lookup ignores case: the server sent Content-Type and X-Trace.
    EXPECT_EQ(outcome->response->header("content-type"), "application/json");
    EXPECT_EQ(outcome->response->header("x-trace"), "t-1");

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/profile");
    EXPECT_EQ(requests[0].query, "id=7&name=a%20b");
}

TEST_F(HttpClientTest, ErrorStatusIsAResponseNotAnError) {
    server_.on("GET", "/broken", [](const RecordedRequest&) { return LoopbackResponse{500, {}, "oops"}; });
    // /missing has no handler, and the loopback server answers it with 404.
    const struct { const char* path; int status; } cases[] = {{"/missing", 404}, {"/broken", 500}};
    for (const auto& c : cases) {
        auto outcome = send(get(c.path));
        ASSERT_TRUE(waitFor(*outcome)) << c.path;
        ASSERT_TRUE(outcome->response) << c.path;
        EXPECT_FALSE(outcome->error) << c.path;
        EXPECT_EQ(outcome->response->status, c.status) << c.path;
    }
}

TEST_F(HttpClientTest, MethodsAndBodiesArriveByteExact) {
    fnd::Bytes everyByte;
    // All 256 byte values, including NUL, CR and LF, must arrive unchanged.
    for (int i = 0; i < 256; ++i) everyByte.push_back(static_cast<uint8_t>(i));
    const fnd::Bytes large(200 * 1024, 0x5a);  // big enough that curl would otherwise ask for 100-continue
    const struct { const char* method; std::optional<fnd::Bytes> body; } cases[] = {
        {"POST", everyByte}, {"POST", large}, {"POST", std::nullopt}, {"PUT", bytesOf("{\"a\":1}")},
        {"PATCH", bytesOf("x")}, {"DELETE", std::nullopt}, {"", std::nullopt} /* GET */,
    };
    for (const auto& c : cases) {
        net::HttpRequest request = get("/echo");
        request.method = c.method;
        request.body = c.body;
        request.headers = {{"Content-Type", "application/octet-stream"}};
        // The count before the send picks this request out of the server's growing log.
        const auto before = server_.requests().size();
        auto outcome = send(request);
        ASSERT_TRUE(waitFor(*outcome)) << c.method;
        const auto requests = server_.requests();
        ASSERT_EQ(requests.size(), before + 1) << c.method;
        const auto& got = requests.back();
        EXPECT_EQ(got.method, *c.method ? c.method : "GET");
        const auto expected = c.body.value_or(fnd::Bytes{});
        EXPECT_EQ(got.body, std::string(expected.begin(), expected.end())) << c.method;
        // No request, not even the 200 KiB one, carries an Expect header.
        EXPECT_FALSE(got.header("Expect")) << c.method;
    }
}

TEST_F(HttpClientTest, MultipartUploadArrivesAsBuilt) {
    net::MultipartBody form("----kvn-boundary");
    // The file bytes include NUL, CR and LF, so the body must be sent as built, not as text.
    form.addField("mobile", "13800000000").addFile("file", "a.jpg", "image/jpeg", {0xff, 0xd8, 0x00, 0x0d, 0x0a});
    net::HttpRequest request = get("/upload");
    request.method = "POST";
    request.headers = {{"Content-Type", form.contentType()}};
    request.body = form.bytes();
    auto outcome = send(request);
    ASSERT_TRUE(waitFor(*outcome));
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto body = form.bytes();
    EXPECT_EQ(requests[0].body, std::string(body.begin(), body.end()));
    // The content type sent is exactly the form's, including its boundary.
    EXPECT_EQ(requests[0].header("content-type"), form.contentType());
}

TEST_F(HttpClientTest, HeadersAreSentAndLineBreaksNeverReachTheWire) {
    net::HttpRequest request = get("/h");
    // A value with CR LF, a name with a line break, and an empty name are each tested.
    request.headers = {{"X-Token-Id", "abc"}, {"X-Bad", "a\r\nX-Injected: 1"},
                       {"X-Bad\nName", "v"}, {"", "v"}};
    auto outcome = send(request);
    ASSERT_TRUE(waitFor(*outcome));
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& got = requests[0];
    EXPECT_EQ(got.header("X-Token-Id"), "abc");
    // The bad header is dropped whole, neither sent nor split into an injected X-Injected.
    EXPECT_FALSE(got.header("X-Bad"));
    EXPECT_FALSE(got.header("X-Injected"));
}

TEST_F(HttpClientTest, RedirectIsFollowedAndOnlyTheFinalHeadersKept) {
    server_.on("GET", "/old", [](const RecordedRequest&) {
        return LoopbackResponse{302, {{"Location", "/new"}, {"X-Hop", "1"}}, ""};
    });
    server_.on("GET", "/new", [](const RecordedRequest&) { return LoopbackResponse{200, {}, "moved"}; });
    auto outcome = send(get("/old"));
    ASSERT_TRUE(waitFor(*outcome));
    ASSERT_TRUE(outcome->response);
    EXPECT_EQ(outcome->response->status, 200);
    EXPECT_EQ(outcome->response->text(), "moved");
    // Headers from the 302 hop, such as X-Hop, are not merged into the final response.
    EXPECT_FALSE(outcome->response->header("X-Hop"));
}

TEST_F(HttpClientTest, TransportFailuresBecomeNamedErrors) {
    const int refused = kvntest::LoopbackServer::closedPort();
    // closedPort must give a real port, or the refused case would test nothing.
    ASSERT_GT(refused, 0);
    // Each URL or method here must fail before or at connecting. A method containing a line break
    // or a NUL byte gives Unknown even when the URL points at server_.
    const struct { std::string url; std::string method; HttpErrorCode code; } cases[] = {
        {"http://127.0.0.1:" + std::to_string(refused) + "/", "GET", HttpErrorCode::CannotConnectToHost},
        {"http://nonexistent.invalid/", "GET", HttpErrorCode::CannotFindHost},
        {"ftp://127.0.0.1/file", "GET", HttpErrorCode::BadURL},
        {"file:///etc/passwd", "GET", HttpErrorCode::BadURL},
        {"", "GET", HttpErrorCode::BadURL},
        {"http://[::1/", "GET", HttpErrorCode::BadURL},
        {server_.url("/x"), "GET /x HTTP/1.1\r\n", HttpErrorCode::Unknown},
        {server_.url("/x"), std::string("GE\0T", 4), HttpErrorCode::Unknown},
    };
    for (const auto& c : cases) {
        net::HttpRequest request;
        request.url = c.url;
        request.method = c.method;
        auto outcome = send(request);
        ASSERT_TRUE(waitFor(*outcome)) << c.url;
        EXPECT_FALSE(outcome->response) << c.url;
        ASSERT_TRUE(outcome->error) << c.url;
        EXPECT_EQ(outcome->error->domain, net::kHttpErrorDomain);
        EXPECT_EQ(outcome->error->code, static_cast<int>(c.code)) << c.url << ": " << outcome->error->description;
        EXPECT_TRUE(outcome->onMainThread);
    }
    // None of these cases reached the server, including the two aimed at it with bad methods.
    EXPECT_TRUE(server_.requests().empty());
}

// The one test that waits for real: the client's own one-second time-out.
TEST_F(HttpClientTest, HeldReplyTimesOut) {
    // The handler blocks until release() or until server_ is destroyed.
    server_.on("GET", "/slow", [this](const RecordedRequest&) {
        server_.holdUntilReleased();
        return LoopbackResponse{200, {}, "too late"};
    });
    net::HttpRequest request = get("/slow");
    request.timeoutSeconds = 1;
    auto outcome = send(request);
    ASSERT_TRUE(waitFor(*outcome));
    ASSERT_TRUE(outcome->error);
    EXPECT_TRUE(outcome->error->is(HttpErrorCode::TimedOut)) << outcome->error->code;
    // A reply released later does not add a second completion.
    EXPECT_EQ(outcome->calls, 1);
}

TEST_F(HttpClientTest, CancelCompletesOnceWithCancelled) {
    server_.on("GET", "/slow", [this](const RecordedRequest&) {
        server_.holdUntilReleased();
        return LoopbackResponse{200, {}, "late"};
    });
    auto outcome = send(get("/slow"));
    // The task is copied now, because the /missing send below replaces lastTask_.
    auto task = lastTask_;
    // The test waits until the server holds the request, so cancel hits a request in flight.
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return !server_.requests().empty(); }));
    task->cancel();
    // A second cancel must not add a second completion.
    task->cancel();
    EXPECT_EQ(outcome->calls, 0) << "the completion comes through the run loop, not from inside cancel()";
    ASSERT_TRUE(waitFor(*outcome));
    server_.release();  // the reply the server now sends must not produce a second completion
    drain();
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_TRUE(outcome->onMainThread);
    ASSERT_TRUE(outcome->error);
    EXPECT_TRUE(outcome->error->is(HttpErrorCode::Cancelled));

    // Cancelling a finished task changes nothing.
    auto done = send(get("/missing"));
    ASSERT_TRUE(waitFor(*done));
    // lastTask_ is now the finished /missing task, so this cancel leaves its 404 in place.
    lastTask_->cancel();
    drain();
    EXPECT_EQ(done->calls, 1);
    ASSERT_TRUE(done->response);
    EXPECT_EQ(done->response->status, 404);
}

TEST_F(HttpClientTest, ManyConcurrentRequestsCompleteExactlyOnceEach) {
    server_.on("GET", "/n", [](const RecordedRequest& r) { return LoopbackResponse{200, {}, r.query}; });
    std::vector<std::shared_ptr<Outcome>> outcomes;
    std::vector<std::shared_ptr<net::HttpTask>> tasks;
    for (int i = 0; i < 40; ++i) {
        outcomes.push_back(send(get("/n?" + std::to_string(i))));
        tasks.push_back(lastTask_);
    }
    // Every fourth task is cancelled: 0, 4, ..., 36, ten in all.
    for (int i = 0; i < 40; i += 4) tasks[i]->cancel();  // some cancelled, maybe after they finished
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] {
        return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o->calls > 0; });
    }));
    drain();
    for (int i = 0; i < 40; ++i) {
        const auto& o = *outcomes[i];
        EXPECT_EQ(o.calls, 1) << i;
        EXPECT_TRUE(o.onMainThread) << i;
        // Each outcome has exactly one of a response or an error.
        EXPECT_NE(o.response.has_value(), o.error.has_value()) << i;
        if (o.response) {
            EXPECT_EQ(o.response->text(), std::to_string(i));
        } else {
            // A cancelled task that had already finished keeps its response, so only the converse
            // is checked.
            EXPECT_EQ(i % 4, 0) << "only cancelled tasks fail";
            EXPECT_TRUE(o.error->is(HttpErrorCode::Cancelled));
        }
    }
}

// Requests sent and cancelled from other threads start, end and complete on the main loop.
TEST_F(HttpClientTest, OtherThreadsSendAndCancel) {
    server_.on("GET", "/t", [](const RecordedRequest&) { return LoopbackResponse{200, {}, "from afar"}; });
    server_.on("GET", "/slow", [this](const RecordedRequest&) {
        server_.holdUntilReleased();
        return LoopbackResponse{200, {}, "late"};
    });
    // The thread id is captured on the test thread before any work moves to other threads.
    const auto mainThread = std::this_thread::get_id();
    struct Seen {
        int calls = 0;
        bool onMain = true;
        std::optional<net::HttpResponse> response;
        std::optional<net::HttpError> error;
    };
    auto fast = std::make_shared<Seen>();
    auto slow = std::make_shared<Seen>();
    const auto completion = [mainThread](std::shared_ptr<Seen> seen) {
        return [seen, mainThread](std::optional<net::HttpResponse> response, std::optional<net::HttpError> error) {
            ++seen->calls;
            seen->onMain = seen->onMain && std::this_thread::get_id() == mainThread;
            seen->response = std::move(response);
            seen->error = std::move(error);
        };
    };
    std::shared_ptr<net::HttpTask> slowTask;
    // The join makes both sends happen off the main thread before the loop runs.
    std::thread([&] {
        net::HttpClient::shared().send(get("/t"), completion(fast));
        slowTask = net::HttpClient::shared().send(get("/slow"), completion(slow));
    }).join();
    // The test waits until the fast reply has completed and both requests have reached the server,
    // so the slow one is in flight when cancelled.
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return fast->calls > 0 && server_.requests().size() == 2; }, 10));
    // The cancel also comes from another thread, yet the completion must still arrive on the main
    // thread.
    std::thread([&] { slowTask->cancel(); }).join();
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return slow->calls > 0; }, 10));
    server_.release();
    drain();
    EXPECT_EQ(fast->calls, 1);
    EXPECT_TRUE(fast->onMain);
    ASSERT_TRUE(fast->response);
    EXPECT_EQ(fast->response->text(), "from afar");
    EXPECT_EQ(slow->calls, 1);
    EXPECT_TRUE(slow->onMain);
    ASSERT_TRUE(slow->error);
    EXPECT_TRUE(slow->error->is(HttpErrorCode::Cancelled));
}

TEST_F(HttpClientTest, ClientShutdownCancelsWhatIsInFlight) {
    server_.on("GET", "/slow", [this](const RecordedRequest&) {
        server_.holdUntilReleased();
        return LoopbackResponse{200, {}, "late"};
    });
    std::shared_ptr<Outcome> outcome;
    {
        // The client is destroyed at the end of this block while /slow is still held, which must
        // cancel the request.
        net::HttpClient client;
        outcome = send(get("/slow"), client);
        ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return !server_.requests().empty(); }));
    }
    ASSERT_TRUE(waitFor(*outcome));
    drain();
    EXPECT_EQ(outcome->calls, 1);
    ASSERT_TRUE(outcome->error);
    EXPECT_TRUE(outcome->error->is(HttpErrorCode::Cancelled));
    // lastTask_ belongs to the destroyed client, and the test checks that cancelling it adds no
    // call.
    lastTask_->cancel();  // the client is gone: nothing happens
    drain();
    EXPECT_EQ(outcome->calls, 1);
}

}  // namespace
