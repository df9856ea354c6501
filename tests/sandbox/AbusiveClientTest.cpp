// Clients that try to hold the sandbox: slow and idle connections, many from one
// address, oversized chunked bodies, half-closed connections, and a stop while all
// of that goes on. Waits are bounded (socket time-outs), nothing sleeps.

#include "SandboxFixture.h"
#include "platform/crypto/Base64.h"
#include "platform/foundation/RunLoop.h"
#include "sandbox/ConnectionGate.h"
#include "sandbox/FeedbackService.h"
#include "sandbox/RequestFramer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using sandbox::SandboxServer;

namespace {

// A raw client socket to the sandbox.
class RawClient {
public:
    // Opens a blocking IPv4 stream socket and connects it to the loopback address at the given
    // port. A failed connect is only recorded in connected_, so a test can count refused
    // connections instead of aborting.
    explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The move constructor lets std::vector relocate clients as it grows. The moved-from object
    // gets fd_ = -1, so only one destructor closes the socket.
    RawClient(RawClient&& other) noexcept : fd_(std::exchange(other.fd_, -1)), connected_(other.connected_) {}

    bool connected() const { return connected_; }
    bool send(const std::string& bytes) {
        // MSG_NOSIGNAL makes a send to a connection the server has already closed return an error
        // instead of raising SIGPIPE. A short write also counts as failure, so true means every
        // byte reached the kernel.
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    void halfClose() { ::shutdown(fd_, SHUT_WR); }
    // Whether the server has neither closed the connection nor sent anything (no wait).
    bool untouched() const {
        // With a zero timeout, poll returns 0 only when nothing is readable. A server close also
        // makes the socket readable (end of stream), so a closed connection is not untouched
        // either.
        pollfd p{fd_, POLLIN, 0};
        return connected_ && ::poll(&p, 1, 0) == 0;
    }
    // Everything the server sends until it closes, or none when it has not closed
    // within `seconds` (by default only the hang guard ends the wait).
    std::optional<std::string> readToEnd(double seconds = fnd::RunLoop::hangGuard()) {
        std::string got;
        // One deadline covers the whole read, so a server that sends in many small pieces still
        // cannot stretch the wait beyond `seconds`.
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            // The remaining time is rounded down to milliseconds. Under 1 ms left counts as
            // expired, and the result is "none", not a partial reply.
            if (left.count() <= 0) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            // A timeout (0) or a poll error (-1) both give nullopt. Engaged results therefore come
            // only from the server ending the stream.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char buffer[16384];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            // recv returning 0 is the server's close. The bytes gathered so far are returned,
            // which is the empty string when the server closed without a word. An error (-1) ends
            // the same way.
            if (n <= 0) return got;
            got.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// Cuts the reply at its first CRLF. For a reply with no CRLF, find gives npos and the whole text
// is returned.
std::string statusLine(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

constexpr const char* kFormType = "multipart/form-data; boundary=b0und";
// Picture bytes that the feedback form accepts as a picture (see the FeedbackForm cases). The
// length is 11: four leading bytes plus "picture".
const std::string kJpeg = "\xFF\xD8\xFF\xE0picture";

// A feedback form of the given parts: {name, filename (empty: a text field), bytes}.
std::string feedbackForm(const std::vector<std::array<std::string, 3>>& parts) {
    // For {"content", "", "hi"} the result is "--b0und\r\nContent-Disposition: form-data;
    // name=\"content\"\r\n\r\nhi\r\n--b0und--\r\n". Each part's bytes end in CRLF before the next
    // delimiter.
    std::string form;
    for (const auto& [name, file, bytes] : parts) {
        form += "--b0und\r\nContent-Disposition: form-data; name=\"" + name + "\"";
        // Only file parts get a filename and an image/jpeg type, whatever their bytes are. Tests
        // use this to build files the server must refuse by content.
        if (!file.empty()) form += "; filename=\"" + file + "\"\r\nContent-Type: image/jpeg";
        form += "\r\n\r\n" + bytes + "\r\n";
    }
    // The closing delimiter "--b0und--" matches the boundary in kFormType. Without it the form is
    // never complete.
    return form + "--b0und--\r\n";
}

class AbusiveClientTest : public sandboxtest::SandboxFixture {
protected:
    // close defaults to true, so the server ends the connection after its answer and readToEnd
    // returns on end of stream rather than at its limit.
    std::string sealedRequest(const std::string& body, bool chunked, bool close = true) {
        const std::string path = "/app/activity/activitylist";
        std::string head = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
        if (close) head += "Connection: close\r\n";
        if (!chunked) return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        char size[16];
        // A chunk size is written in hex. For example, a body of 26 bytes is sent as "1a\r\n…\r\n"
        // and then the terminating "0\r\n\r\n". The whole body goes in one chunk.
        std::snprintf(size, sizeof size, "%zx", body.size());
        return head + "Transfer-Encoding: chunked\r\n\r\n" + size + "\r\n" + body + "\r\n0\r\n\r\n";
    }
    std::string activityList() {
        // The request body is {"acttype":"6"}, sealed by the app's own base64StringFromText with
        // its body key, so the sandbox decodes it as it would a real request.
        return kvn::CommonFunc::base64StringFromText(fnd::writeJson(fnd::Json{{"acttype", "6"}}),
                                                     kvn::CommonFunc::bodyKey());
    }
    // A request of the app answered (the limit only guards against a hang; tests that
    // are about promptness give the clients that could hold the server far longer
    // limits of their own and check they were still held when the answer came).
    bool answersPromptly(int port) {
        RawClient client(port);
        // Both a failed connect and a short send count as "not answered", the same as a wrong
        // status.
        if (!client.connected() || !client.send(sealedRequest(activityList(), false))) return false;
        const auto reply = client.readToEnd();
        return reply && statusLine(*reply) == "HTTP/1.1 200 OK";
    }
    // A sandbox of the test's own whose idle and slow connections may stay for ten minutes:
    // whatever waits for them shows as a hang, not as a slow machine.
    static std::unique_ptr<SandboxServer> patientServer() {
        // Options start from the shared settings, so only the two time limits differ from the
        // fixture's server.
        auto options = SandboxServer::optionsFrom(fnd::Settings::shared());
        EXPECT_TRUE(options);
        // Returning nullptr lets the caller's ASSERT_TRUE end the test. EXPECT_TRUE above has
        // already recorded the failure.
        if (!options) return nullptr;
        options->idleSeconds = 600;
        options->requestSeconds = 600;
        auto server = std::make_unique<SandboxServer>(std::move(*options));
        // start() returns something false on success (a value holding the error otherwise), hence
        // EXPECT_FALSE.
        EXPECT_FALSE(server->start());
        return server;
    }
};

}  // namespace

TEST_F(AbusiveClientTest, SlowAndIdleConnectionsHoldNoWorker) {
    const auto patient = patientServer();
    ASSERT_TRUE(patient);
    // RawClient is move-only, so the vectors hold the sockets open until the end of the test.
    std::vector<RawClient> idle, slow;
    for (int i = 0; i < 400; ++i) idle.emplace_back(patient->port());
    for (int i = 0; i < 32; ++i) {
        slow.emplace_back(patient->port());
        // The head has no terminating blank line, so the server must keep waiting for the rest.
        // The 600 s limits make sure it does not time these out during the test.
        slow.back().send("POST /app/activity/activitylist HTTP/1.1\r\nHost: x");  // and then nothing for a while
    }
    // Two requests are made, so the answer does not come from a single worker that happened to be
    // free.
    EXPECT_TRUE(answersPromptly(patient->port()));
    EXPECT_TRUE(answersPromptly(patient->port()));
    // Answered while every one of them still held its connection.
    for (const auto* group : {&idle, &slow})
        for (const auto& client : *group) EXPECT_TRUE(client.untouched());
}

TEST_F(AbusiveClientTest, AConnectionMustDeliverItsRequestInTime) {
    auto options = SandboxServer::optionsFrom(fnd::Settings::shared());
    ASSERT_TRUE(options);
    // With a 0.2 s idle limit and a 0.4 s request limit, the bounded waits in readToEnd (default
    // hang guard, 0.1 s per step below) are far longer than the time the server may keep a
    // connection.
    options->idleSeconds = 0.2;
    options->requestSeconds = 0.4;
    SandboxServer quick(std::move(*options));
    ASSERT_FALSE(quick.start());

    RawClient idle(quick.port());
    // An engaged result means the server closed the idle connection, possibly with an empty reply.
    // nullopt would mean it was still open at the hang guard.
    EXPECT_TRUE(idle.readToEnd()) << "an idle connection is closed";

    // A byte every 100 ms keeps a connection busy but does not stretch its time: the
    // server closes it long before the head (a minute of trickling) is through.
    RawClient trickle(quick.port());
    const std::string head = "POST /app/activity/activitylist HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " +
                             std::string(600, 'x') + "\r\n";
    bool closed = false;
    std::size_t sent = 0;
    // Each round sends one byte and then waits up to 0.1 s for a close. A close found by readToEnd
    // still passes through ++sent before the loop stops, while a failed send breaks without
    // counting.
    for (; sent < head.size() && !closed; ++sent) {
        if (!trickle.send(head.substr(sent, 1))) {
            closed = true;
            break;
        }
        closed = trickle.readToEnd(0.1).has_value();
    }
    EXPECT_TRUE(closed) << "the whole head trickled through";
    // sent below 668 shows the head was cut off, not merely answered after completion.
    EXPECT_LT(sent, head.size());
    // Checks that the quick server still serves a normal request after closing the slow ones.
    EXPECT_TRUE(answersPromptly(quick.port()));
}

TEST_F(AbusiveClientTest, ChunkedBodiesMeetTheSameLimit) {
    // Within the limit a chunked body is read like any other.
    RawClient small(server().port());
    // This is the same sealed body as elsewhere, framed as one chunk plus the terminator.
    ASSERT_TRUE(small.send(sealedRequest(activityList(), true)));
    auto reply = small.readToEnd();
    ASSERT_TRUE(reply);
    EXPECT_EQ(statusLine(*reply), "HTTP/1.1 200 OK");

    // Past it, chunk by chunk, the request is refused before its end arrives.
    RawClient big(server().port());
    ASSERT_TRUE(big.send("POST /app/activity/activitylist HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                         "Transfer-Encoding: chunked\r\n\r\n"));
    // Each chunk carries 0x10000 = 65,536 bytes. Sixteen of them are exactly 1 MiB, the limit of
    // this route (1u << 20 below), and the seventeenth passes it.
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'A') + "\r\n";
    // The loop also stops as soon as a send fails, which happens when the server has already
    // refused and closed.
    for (int i = 0; i < 17 && big.send(chunk); ++i) {
    }
    // The 413 arrives even though no terminating zero chunk was ever sent.
    reply = big.readToEnd();
    ASSERT_TRUE(reply);
    EXPECT_EQ(statusLine(*reply), "HTTP/1.1 413 Payload Too Large");

    // Picture routes take more; a feedback text far less.
    EXPECT_EQ(SandboxServer::maxBodyBytes("/app/uploadFile/jvrUpload", ""), 32u << 20);
    EXPECT_EQ(SandboxServer::maxBodyBytes("/app/selectnetwork/linkfaceocr", "text/plain"), 32u << 20);
    EXPECT_EQ(SandboxServer::maxBodyBytes("/app/activity/activitylist", ""), 1u << 20);
    EXPECT_EQ(SandboxServer::maxBodyBytes("/feedback/post", "multipart/form-data; boundary=x"), 32u << 20);
    EXPECT_EQ(SandboxServer::maxBodyBytes("/feedback/post", "application/json"), SandboxServer::kMaxFeedbackText);
    EXPECT_EQ(SandboxServer::maxBodyBytes("/feedback/userinfo", ""), SandboxServer::kMaxFeedbackText);
    EXPECT_TRUE(answersPromptly(server().port()));
}

TEST_F(AbusiveClientTest, AHalfClosedClientGetsItsReply) {
    RawClient client(server().port());
    // close=false leaves out "Connection: close", so the reply must end because the client
    // half-closed, not because the request asked for it.
    ASSERT_TRUE(client.send(sealedRequest(activityList(), false, false)));
    // SHUT_WR sends the client's end of stream. The socket can still read, and the server must
    // answer the request it already has before closing.
    client.halfClose();
    const auto reply = client.readToEnd();
    ASSERT_TRUE(reply);
    EXPECT_EQ(statusLine(*reply), "HTTP/1.1 200 OK");
}

TEST_F(AbusiveClientTest, StopIsPromptWhateverTheClientsDo) {
    // The clients' bodies would be waited for ten minutes: a stop that waits for them hangs.
    const auto patient = patientServer();
    ASSERT_TRUE(patient);
    std::vector<RawClient> clients;
    for (int i = 0; i < 50; ++i) {
        clients.emplace_back(patient->port());
        // Each client declares 100 body bytes but sends one. With requestSeconds = 600, a stop
        // that waits for bodies would block far beyond the 60 s check.
        clients.back().send("POST /app/activity/activitylist HTTP/1.1\r\nContent-Length: 100\r\n\r\n{");
    }
    // stop() runs on another thread so the test can bound its duration. The lambda captures
    // `patient` by reference, so the future must finish before `patient` goes out of scope.
    auto stopped = std::async(std::launch::async, [&] { patient->stop(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // wait() makes sure stop() has returned even when wait_for timed out, before isRunning is read
    // and the server is destroyed.
    stopped.wait();
    EXPECT_FALSE(patient->isRunning());
}

TEST(ConnectionGateBound, ConnectionsPastTheBoundWaitInTheListenQueue) {
    sandbox::ConnectionGate::Options options;
    options.idleSeconds = 0.3;
    options.maxConnections = 4;
    // Every route gets a 1024-byte body limit. The GET requests below have no body, so the limit
    // never decides their outcome.
    options.limits.maxBodyBytes = [](std::string_view, std::string_view) { return std::size_t{1024}; };
    // The handler writes a fixed empty 200 and asks for Connection: close. That lets readToEnd end
    // on the gate's close.
    sandbox::ConnectionGate gate(
        options,
        [](int fd, const std::string&, const std::string&) {
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        },
        nullptr);
    // bind() returns false on success, as start() does on the server. The clients below connect
    // after bind and before start.
    ASSERT_FALSE(gate.bind("127.0.0.1", 0));
    // Everything waits in the listen queue until the gate starts: the idle connections
    // fill the bound, and the complete requests behind them wait their turn.
    std::vector<RawClient> idle, complete;
    // The six idle clients connect first, so they are queued ahead of the requests. Four of them
    // fill the bound of maxConnections = 4 and hold it until their 0.3 s idle time runs out.
    for (int i = 0; i < 6; ++i) idle.emplace_back(gate.port());
    for (int i = 0; i < 40; ++i) {
        complete.emplace_back(gate.port());
        ASSERT_TRUE(complete.back().send("GET /a HTTP/1.1\r\nHost: x\r\n\r\n"));
    }
    // Only from here are queued connections taken in. The 40 complete requests can only be served
    // once idle slots free up.
    gate.start();
    for (std::size_t i = 0; i < complete.size(); ++i) {
        const auto reply = complete[i].readToEnd();
        ASSERT_TRUE(reply) << i;
        EXPECT_EQ(statusLine(*reply), "HTTP/1.1 200 OK") << "request " << i;
    }
    // Each idle one was taken in and closed after its idle time, none cut off for the crowd.
    for (std::size_t i = 0; i < idle.size(); ++i) EXPECT_EQ(idle[i].readToEnd(), "") << "idle " << i;
}

TEST_F(AbusiveClientTest, ClientsThatConnectFirstAndSendLaterAreAllAnswered) {
    // As a load tool does: 200 connections open at once, then each sends its request.
    std::vector<RawClient> clients;
    // All 200 connections are open before any request is sent, so the server holds 200 silent
    // accepted connections at once.
    for (int i = 0; i < 200; ++i) {
        clients.emplace_back(server().port());
        ASSERT_TRUE(clients.back().connected()) << i;
    }
    int lost = 0;
    for (auto& client : clients)
        if (!client.send("GET /sandbox/feedback HTTP/1.1\r\nHost: x\r\n\r\n")) ++lost;
    for (auto& client : clients) {
        const auto reply = client.readToEnd();
        // A client whose send failed will also fail here. lost counts failures, not distinct
        // clients.
        if (!reply || statusLine(*reply) != "HTTP/1.1 200 OK") ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << clients.size();
}

TEST_F(AbusiveClientTest, ManyClientsOfOneAddressLoseNoRequest) {
    constexpr int kClients = 100;
    constexpr int kRequests = 20;
    std::atomic<int> lost{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, port = server().port()] {
            for (int i = 0; i < kRequests; ++i) {
                RawClient client(port);
                const auto reply = client.connected() && client.send("GET /sandbox/feedback HTTP/1.1\r\nHost: x\r\n\r\n")
                                       ? client.readToEnd()
                                       : std::nullopt;
                if (!reply || statusLine(*reply) != "HTTP/1.1 200 OK") ++lost;
            }
        });
    for (auto& client : clients) client.join();
    EXPECT_EQ(lost, 0) << "of " << kClients * kRequests;
}

TEST_F(AbusiveClientTest, RouteLimitsHoldWhateverTheContentType) {
    // Each case sends a body of `bytes` filler bytes with the given type and length. The expected
    // status shows which limit, or which form check, applies.
    const struct {
        std::string path;
        std::string type;
        std::size_t bytes;
        std::string status;
    } cases[] = {
        {"/app/activity/activitylist", "application/x-www-form-urlencoded", 100 * 1024, "HTTP/1.1 200 OK"},
        {"/app/activity/activitylist", "application/x-www-form-urlencoded; charset=UTF-8", 1u << 20, "HTTP/1.1 200 OK"},
        {"/app/activity/activitylist", "application/x-www-form-urlencoded", (1u << 20) + 1,
         "HTTP/1.1 413 Payload Too Large"},
        {"/app/activity/activitylist", "text/plain", (1u << 20) + 1, "HTTP/1.1 413 Payload Too Large"},
        {"/feedback/post", "application/x-www-form-urlencoded", 2u << 20, "HTTP/1.1 413 Payload Too Large"},
        {"/feedback/post", "application/json", SandboxServer::kMaxFeedbackText, "HTTP/1.1 200 OK"},
        {"/feedback/post", "application/json", SandboxServer::kMaxFeedbackText + 1, "HTTP/1.1 413 Payload Too Large"},
        {"/feedback/post", kFormType, 2u << 20, "HTTP/1.1 400 Bad Request"},  // not a form at all
        {"/app/uploadFile/jvrUpload", "application/x-www-form-urlencoded", 2u << 20, "HTTP/1.1 200 OK"},
    };
    // A picture's form of 2 MiB.
    const std::string picture = kJpeg + std::string(2u << 20, 'p');
    // The form is kJpeg plus 2 MiB of filler in one media_image part. That is well above the 2 MiB
    // filler bodies refused as JSON feedback, and within the 32 MiB multipart limit.
    const std::string form = feedbackForm({{"media_image", "feedback.jpg", picture}});
    for (const auto& c : cases) {
        RawClient client(server().port());
        const std::string head = "POST " + c.path + " HTTP/1.1\r\nHost: x\r\nContent-Type: " + c.type +
                                 "\r\nX-Feedback-AppKey: k\r\nContent-Length: " + std::to_string(c.bytes) + "\r\n\r\n";
        // The filler body of repeated 'a' is not a form. With kFormType it is refused as 400
        // instead of 413, since 2 MiB is within the multipart limit.
        client.send(head + std::string(c.bytes, 'a'));
        const auto reply = client.readToEnd();
        ASSERT_TRUE(reply) << c.path << " " << c.bytes;
        EXPECT_EQ(statusLine(*reply), c.status) << c.path << " " << c.type << " " << c.bytes;
    }
    {
        RawClient client(server().port());
        client.send("POST /feedback/post HTTP/1.1\r\nHost: x\r\nContent-Type: " + std::string(kFormType) +
                    "\r\nX-Feedback-AppKey: k\r\nContent-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form);
        const auto reply = client.readToEnd();
        ASSERT_TRUE(reply);
        EXPECT_EQ(statusLine(*reply), "HTTP/1.1 200 OK");
        // A 200 alone could be an error envelope, so the reply body must also carry "code":0.
        EXPECT_NE(reply->find("\"code\":0"), std::string::npos) << *reply;
    }
    // A feedback text too large is refused from its head alone, its body never waited for.
    RawClient big(server().port());
    // The head declares 1,000,000 bytes and no body follows. The 413 therefore has to come from
    // the declared length exceeding the JSON feedback limit.
    ASSERT_TRUE(big.send("POST /feedback/post HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                         "X-Feedback-AppKey: k\r\nContent-Length: 1000000\r\n\r\n"));
    const auto refused = big.readToEnd();   // the refusal comes from the head
    ASSERT_TRUE(refused);
    EXPECT_EQ(statusLine(*refused), "HTTP/1.1 413 Payload Too Large");
}

TEST_F(AbusiveClientTest, ABodyLabelledAFeedbackFormIsRefusedAtThePartItCannotTake) {
    // 30 MiB declared, only the start sent: the refusal comes without the rest, at whichever
    // part cannot be in a picture's form, the first or a later one.
    const std::string json = "{\"content\":\"" + std::string(8192, 'x');
    // Each start is only the opening of a multipart body: none is the single
    // short-text-plus-picture form the FeedbackForm cases accept.
    const std::string otherFile = feedbackForm({{"other", "a.bin", std::string(8192, 'x')}});
    const std::string notJpeg = feedbackForm({{"media_image", "feedback.jpg", std::string(8192, 'x')}});
    const std::string textThenFile =
        feedbackForm({{"content", "", "屏幕太暗"}, {"other", "a.bin", std::string(8192, 'x')}});
    const std::string textThenLongText =
        feedbackForm({{"content", "", "屏幕太暗"}, {"more", "", std::string(20000, 'x')}});
    const std::string textThenNotJpeg =
        feedbackForm({{"content", "", "屏幕太暗"}, {"media_image", "feedback.jpg", std::string(8192, 'x')}});
    // A second media_image part is refused even though both carry the accepted picture bytes.
    const std::string secondPicture = feedbackForm({{"media_image", "feedback.jpg", kJpeg}, {"media_image", "b.jpg", kJpeg}});
    for (const std::string* start :
         {&json, &otherFile, &notJpeg, &textThenFile, &textThenLongText, &textThenNotJpeg, &secondPicture})
        for (bool chunked : {false, true}) {
            RawClient client(server().port());
            std::string head = "POST /feedback/post HTTP/1.1\r\nHost: x\r\nContent-Type: " + std::string(kFormType) +
                               "\r\nX-Feedback-AppKey: k\r\n";
            if (chunked) {
                char size[16];
                std::snprintf(size, sizeof size, "%zx", start->size());
                // Chunked, the whole start goes in one chunk with no terminating zero chunk, so
                // the request is never complete.
                head += "Transfer-Encoding: chunked\r\n\r\n" + std::string(size) + "\r\n";
            } else {
                // 30u << 20 is 31,457,280 bytes. That is under the 32 MiB multipart limit, so size
                // alone is never the reason for refusal.
                head += "Content-Length: " + std::to_string(30u << 20) + "\r\n\r\n";
            }
            ASSERT_TRUE(client.send(head + *start));
            const auto reply = client.readToEnd();  // the refusal comes from the first bytes
            ASSERT_TRUE(reply) << start->substr(0, 60) << (chunked ? " chunked" : "");
            EXPECT_EQ(statusLine(*reply), "HTTP/1.1 400 Bad Request") << start->substr(0, 60);
        }
    // Checks that no refused form was recorded as feedback, even those refused part-way through.
    EXPECT_TRUE(server().feedbackReceived().empty());
}

TEST(FeedbackForm, APictureWithShortTextFieldsAtMost) {
    // One byte over kMaxFormText; longText.substr(1) is exactly at the limit and still accepted.
    const std::string longText(sandbox::FeedbackService::kMaxFormText + 1, 't');
    const struct {
        std::string form;
        std::optional<std::size_t> picture;
    } cases[] = {
        {feedbackForm({{"media_image", "feedback.jpg", kJpeg}}), kJpeg.size()},
        {feedbackForm({{"content", "", "屏幕太暗"}, {"media_image", "feedback.jpg", kJpeg}}), kJpeg.size()},
        {feedbackForm({{"media_image", "feedback.jpg", kJpeg}, {"content", "", longText.substr(1)}}), kJpeg.size()},
        {feedbackForm({{"media_image", "feedback.jpg", kJpeg}, {"content", "", longText}}), std::nullopt},
        {feedbackForm({{"media_image", "feedback.jpg", kJpeg}, {"media_image", "b.jpg", kJpeg}}), std::nullopt},
        {feedbackForm({{"media_image", "feedback.jpg", kJpeg}, {"other", "a.bin", "x"}}), std::nullopt},
        {feedbackForm({{"media_image", "feedback.jpg", "GIF89a"}}), std::nullopt},
        {feedbackForm({{"media_image", "", kJpeg}}), std::nullopt},
        {feedbackForm({{"content", "", "only text"}}), std::nullopt},
        {"--b0und\r\nContent-Disposition: form-data; name=\"media_image\"; filename=\"a.jpg\"\r\n\r\n" + kJpeg,
         std::nullopt},  // never closed
        {"{\"content\":\"a\"}", std::nullopt},
        {feedbackForm({{"media_image", "feedback.jpg", kJpeg + "\r\n--b0unX"}}), kJpeg.size() + 9},
        {feedbackForm({{"media_image", "feedback.jpg", kJpeg}}) + "epilogue", kJpeg.size()},
        {"--b0und\r\nContent-Disposition: form-data; name=\"media_image\"; filename=\"a.jpg\"\r\n\r\n" + kJpeg +
             "\r\n--b0undX",
         std::nullopt},  // a delimiter followed by neither "--" nor a line break
        {"--b0und\r\nX-Long: " + std::string(sandbox::FeedbackForm::kMaxPartHead, 'h') +
             "\r\nContent-Disposition: form-data; name=\"media_image\"; filename=\"a.jpg\"\r\n\r\n" + kJpeg +
             "\r\n--b0und--\r\n",
         std::nullopt},
    };
    for (const auto& c : cases) {
        // The expected value is the picture's size. The "--b0unX" case gives 11 + 9 = 20, because
        // CRLF plus "--b0unX" is not a delimiter and stays in the picture.
        EXPECT_EQ(sandbox::FeedbackService::pictureInForm(kFormType, c.form), c.picture) << c.form.substr(0, 160);
        // Read as it arrives, in pieces of any size, the form gets the same answer.
        for (const std::size_t piece : {1, 2, 3, 7, 10, 64}) {
            // A fresh streaming reader per piece size, so no state carries over between runs.
            sandbox::FeedbackForm form(kFormType);
            bool taken = true;
            // Feeding stops at the first refusal. Pieces at the end of the form may be shorter
            // than `piece`, since substr clips at the end.
            for (std::size_t at = 0; at < c.form.size() && taken; at += piece) taken = form.take(c.form.substr(at, piece));
            // A refused stream must give no picture. An accepted stream gives picture() only once
            // the closing delimiter has arrived, which is why the never-closed case is nullopt.
            EXPECT_EQ(taken ? form.picture() : std::nullopt, c.picture) << piece << " " << c.form.substr(0, 160);
        }
    }
    // The boundary from the Content-Type decides the parse. With "other", the b0und delimiters are
    // plain text and no picture is found.
    EXPECT_FALSE(sandbox::FeedbackService::pictureInForm("multipart/form-data; boundary=other", cases[0].form));
}

TEST_F(AbusiveClientTest, UploadsKeepTheLatestPictures) {
    // 126 uploads of eight pictures: the names pass 1000 on the way.
    const std::string jpeg = crypto::base64Encode(fnd::Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 1, 2, 3});
    std::vector<std::string> addresses;
    for (int upload = 0; upload < 126; ++upload) {
        fnd::Json body{{"phone", sandboxtest::kMember}};
        for (int i = 1; i <= 8; ++i) body["img" + std::to_string(i)] = jpeg;
        const auto reply = api("/app/uploadFile/jvrUpload", body);
        ASSERT_TRUE(reply && reply->contains("img")) << upload;
        auto list = (*reply)["img"].get<std::string>();
        // Splits the comma-separated addresses. For "a,b", at=0 gives "a", at=2 has no comma, and
        // substr(2, npos) takes "b" before at becomes npos.
        for (std::size_t at = 0; at != std::string::npos;) {
            const auto comma = list.find(',', at);
            addresses.push_back(list.substr(at, comma == std::string::npos ? comma : comma - at));
            at = comma == std::string::npos ? comma : comma + 1;
        }
    }
    // 126 uploads × 8 pictures = 1,008 addresses.
    ASSERT_EQ(addresses.size(), 1008u);
    EXPECT_EQ(server().uploadedPictures(), sandbox::PictureUploads::kMaxPictures);
    // The status of the server's whole reply (it always answers, however late).
    const auto status = [&](const std::string& address) {
        RawClient client(server().port());
        const auto path = address.substr(address.find("/uploads/"));
        client.send("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
        const auto reply = client.readToEnd();
        return reply ? statusLine(*reply) : std::string("no reply");
    };
    // firstKept indexes the oldest address that should still be served. Everything before it has
    // been displaced by later uploads.
    const std::size_t firstKept = addresses.size() - sandbox::PictureUploads::kMaxPictures;
    // firstKept - 8 and firstKept - 1 are both dropped addresses, just before the kept window.
    for (const std::size_t i : {firstKept - 8, firstKept - 1})
        EXPECT_EQ(status(addresses[i]), "HTTP/1.1 404 Not Found") << addresses[i];
    for (const std::size_t i : {firstKept, firstKept + 1, addresses.size() - 9, addresses.size() - 1})
        EXPECT_EQ(status(addresses[i]), "HTTP/1.1 200 OK") << addresses[i];
}

TEST(FeedbackServiceRing, KeepsTheLatestPostsWithinBounds) {
    sandbox::FeedbackService service;
    // Six posts beyond kMaxKept push posts 0 to 5 out, which is why the oldest kept text is "6".
    const std::size_t posts = sandbox::FeedbackService::kMaxKept + 6;
    for (std::size_t i = 0; i < posts; ++i) {
        // The last post is 1 MiB of 'x'. It is accepted with 200, but it is kept only up to
        // kMaxKeptText bytes.
        const std::string content = i + 1 == posts ? std::string(1u << 20, 'x') : std::to_string(i);
        const auto reply = service.handle("/feedback/post", "application/json", "k",
                                          fnd::writeJson(fnd::Json{{"content", content}}));
        ASSERT_EQ(reply.status, 200);
    }
    const auto kept = service.received();
    ASSERT_EQ(kept.size(), sandbox::FeedbackService::kMaxKept);
    EXPECT_EQ(kept.front().text, "6");
    EXPECT_EQ(kept[kept.size() - 2].text, std::to_string(posts - 2));
    EXPECT_EQ(kept.back().text.size(), sandbox::FeedbackService::kMaxKeptText);
}

TEST(RequestFramer, FramesRequestsAndRefusesBadOnes) {
    sandbox::FramingLimits limits;
    // A 256-byte head limit makes the 300-byte request line below TooLarge.
    limits.maxHeadBytes = 256;
    // The body limit is 10 bytes, or 20 when Content-Type is exactly "big", so a declared length
    // of 11 is refused for one type and awaited for the other.
    limits.maxBodyBytes = [](std::string_view, std::string_view type) { return type == "big" ? 20u : 10u; };
    using V = sandbox::Framing::Verdict;
    // length counts the bytes of one request. "GET /a HTTP/1.1\r\nHost: x\r\n\r\n" is 17 + 9 + 2 =
    // 28, and pipelined bytes after it are not counted. The chunked case is 48 head bytes + 8 + 5
    // = 61.
    const struct {
        std::string bytes;
        V verdict;
        std::size_t length;
    } cases[] = {
        {"GET /a HTTP/1.1\r\nHost: x\r\n\r\n", V::Complete, 28},
        {"GET /a HTTP/1.1\r\nHost: x\r\n\r\nGET /b", V::Complete, 28},
        {"GET /a HTTP/1.1\r\nHost: x\r\n", V::NeedMore, 0},
        {"POST /a HTTP/1.1\r\nContent-Length: 3\r\n\r\nab", V::NeedMore, 0},
        {"POST /a HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", V::Complete, 42},
        {"POST /a HTTP/1.1\r\nContent-Length: 11\r\n\r\n", V::TooLarge, 0},
        {"POST /a HTTP/1.1\r\nContent-Type: big\r\nContent-Length: 11\r\n\r\n", V::NeedMore, 0},
        {"POST /a HTTP/1.1\r\nContent-Type: big\r\ncontent-type: big\r\n\r\n", V::Malformed, 0},
        {"POST /a HTTP/1.1\r\ncontent-length: 2\r\nContent-Length: 3\r\n\r\n", V::Malformed, 0},
        {"POST /a HTTP/1.1\r\nContent-Length: -1\r\n\r\n", V::Malformed, 0},
        {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", V::Complete, 61},
        {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n0\r\nT: 1\r\n\r\n", V::Complete, 71},
        {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nabcdef\r\n6\r\n", V::TooLarge, 0},
        {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", V::Malformed, 0},
        {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcX\r\n", V::Malformed, 0},
        {"POST /a HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", V::Malformed, 0},
        {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n", V::Malformed, 0},
        {"GET a HTTP/1.1\r\n\r\n", V::Malformed, 0},
        {"GET /a HTTP/2\r\n\r\n", V::Malformed, 0},
        {"GET /a\r\n\r\n", V::Malformed, 0},
        {"GET /a HTTP/1.1\r\n folded\r\n\r\n", V::Malformed, 0},
        {"GET /" + std::string(300, 'a') + " HTTP/1.1\r\n\r\n", V::TooLarge, 0},
        {"GET /" + std::string(300, 'a'), V::TooLarge, 0},
    };
    for (const auto& c : cases) {
        // Called without progress, each case is framed from scratch on its whole text.
        const auto framing = sandbox::frameRequest(c.bytes, limits);
        EXPECT_EQ(framing.verdict, c.verdict) << c.bytes;
        EXPECT_EQ(framing.length, c.length) << c.bytes;
    }
    // The path excludes the query string.
    EXPECT_EQ(sandbox::frameRequest("POST /p?q=1 HTTP/1.1\r\n\r\n", limits).path, "/p");
}

// A route's check reads the body as it arrives, each byte once however often the framing
// is asked, chunk framing taken off; the request is refused as soon as it says no.
TEST(RequestFramer, ChecksABodyAsItArrives) {
    // The check keeps every piece it is offered in `seen` and refuses the first piece containing
    // 'n'. `seen` therefore shows exactly which body bytes reached it.
    struct NoN : sandbox::BodyCheck {
        explicit NoN(std::string* seen) : seen(seen) {}
        bool take(std::string_view more) override {
            seen->append(more);
            // Returning false is what makes the framing answer Malformed.
            return more.find('n') == std::string_view::npos;
        }
        std::string* seen;
    };
    std::string seen;
    sandbox::FramingLimits limits;
    limits.maxBodyBytes = [](std::string_view, std::string_view) { return std::size_t{1} << 20; };
    // A null check means the route's body is not inspected, as the "/unchecked" case shows with
    // nothing seen.
    limits.bodyCheck = [&seen](std::string_view path, std::string_view) -> std::unique_ptr<sandbox::BodyCheck> {
        if (path == "/unchecked") return nullptr;
        return std::make_unique<NoN>(&seen);
    };
    const auto sized = [](std::size_t length, const std::string& sent, const char* path = "/a") {
        return "POST " + std::string(path) + " HTTP/1.1\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + sent;
    };
    const std::string chunked = "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    using V = sandbox::Framing::Verdict;
    const struct {
        std::string bytes;
        V verdict;
        std::string seen;
    } cases[] = {
        {sized(3, "ok!"), V::Complete, "ok!"},
        {sized(3, "no!"), V::Malformed, "n"},
        {sized(10, "ok"), V::NeedMore, "ok"},
        {sized(100, "okok" + std::string(8, 'n')), V::Malformed, "okokn"},
        {sized(3, "no!", "/unchecked"), V::Complete, ""},
        {chunked + "1\r\no\r\n2\r\nk!\r\n0\r\n\r\n", V::Complete, "ok!"},
        {chunked + "3\r\nok!\r\n3\r\nno", V::Malformed, "ok!n"},
        {chunked + "3\r\nok!\r\n", V::NeedMore, "ok!"},
    };
    for (const auto& c : cases) {
        // Asked at every byte as the request arrives, then for the whole.
        seen.clear();
        sandbox::FramingProgress progress;
        sandbox::Framing framing;
        // Every prefix of the request is framed in turn, sharing one progress. The expected `seen`
        // strings (each byte once, up to the refusing one) show the check is given only bytes it
        // has not had yet.
        for (std::size_t end = 1; end <= c.bytes.size(); ++end) {
            // For "no!", the first body byte 'n' is refused at once, so `seen` is just "n" and no
            // later prefix is framed.
            framing = sandbox::frameRequest(std::string_view(c.bytes).substr(0, end), limits, &progress);
            if (framing.verdict != V::NeedMore) break;
        }
        EXPECT_EQ(framing.verdict, c.verdict) << c.bytes.substr(0, 90);
        EXPECT_EQ(seen, c.seen) << c.bytes.substr(0, 90);
        // The whole-text framing runs without progress, so it checks only that the verdict is the
        // same; what it shows the check is not compared.
        seen.clear();
        EXPECT_EQ(sandbox::frameRequest(c.bytes, limits).verdict, c.verdict) << c.bytes.substr(0, 90);
    }
}
