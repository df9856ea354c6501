// The sandbox's layout endpoint under load, on loopback only: 32 client threads, each
// opening a connection a request and reading the reply to its end, against the
// sandbox and against a bare cpp-httplib server that answers the same path with the
// same bytes (the sandbox's own reply, fetched once), in the same run. Bounded: a fixed
// number of requests a client, every socket with a time-out.
//
// Counters: "ratio" is the sandbox's requests per second over the bare server's (goal
// at least 0.7); "sandbox_p99_ms" and "bare_p99_ms" the 99th percentile of a request's
// time, connect to last byte (goal for the sandbox under 10 ms); "errors" the requests
// that failed on either side. The two servers take turns, two rounds each, so both see
// the same machine load. Both listen with the same backlog of 512.

#include "core/CommonFunc.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Settings.h"
#include "sandbox/SandboxServer.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClients = 32;
constexpr int kRequestsPerClient = 120;
constexpr int kRounds = 2;
constexpr int kBacklog = 512;
constexpr const char* kPath = "/app/activity/queryActivityList";

// One request on a new connection; the whole reply, or none.
std::optional<std::string> roundTrip(int port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    std::string reply;
    bool whole = false;  // the server closed the connection after its reply
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char piece[65536];
        for (;;) {
            const ssize_t n = ::recv(fd, piece, sizeof piece, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                whole = n == 0;
                break;
            }
            reply.append(piece, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    if (!whole || !reply.starts_with("HTTP/1.1 200")) return std::nullopt;
    return reply;
}

std::string bodyOf(const std::string& reply) {
    const auto end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

struct Load {
    double seconds = 0;
    int requests = 0;
    int errors = 0;
    std::vector<double> latencies;  // seconds
};

// kClients threads, kRequestsPerClient requests each; every reply's body must be `expected`.
void runLoad(int port, const std::string& request, const std::string& expected, Load& total) {
    std::vector<std::vector<double>> latencies(kClients);
    std::atomic<int> errors{0};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            latencies[c].reserve(kRequestsPerClient);
            ++ready;
            while (!go) std::this_thread::yield();
            for (int i = 0; i < kRequestsPerClient; ++i) {
                const auto start = Clock::now();
                const auto reply = roundTrip(port, request);
                latencies[c].push_back(std::chrono::duration<double>(Clock::now() - start).count());
                if (!reply || bodyOf(*reply) != expected) ++errors;
            }
        });
    }
    while (ready < kClients) std::this_thread::yield();
    const auto start = Clock::now();
    go = true;
    for (auto& client : clients) client.join();
    total.seconds += std::chrono::duration<double>(Clock::now() - start).count();
    total.requests += kClients * kRequestsPerClient;
    total.errors += errors;
    for (const auto& list : latencies) total.latencies.insert(total.latencies.end(), list.begin(), list.end());
}

double percentileMs(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())));
    return values[at] * 1000;
}

// A cpp-httplib server answering POST kPath with `body`, with the sandbox's worker count
// and backlog: httplib listens with a backlog of 5, so the bound socket listens again.
class BareServer {
public:
    explicit BareServer(std::string body) : body_(std::move(body)) {
        server_.new_task_queue = [] { return new httplib::ThreadPool(16); };
        server_.set_keep_alive_max_count(1);
        server_.set_socket_options([this](int fd) {
            const int yes = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            fd_ = fd;
        });
        server_.Post(kPath, [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(body_, "text/plain;charset=UTF-8");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ > 0 && fd_ >= 0) ::listen(fd_, kBacklog);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~BareServer() {
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }

private:
    std::string body_;
    httplib::Server server_;
    int fd_ = -1;
    int port_ = -1;
    std::thread thread_;
};

void BM_SandboxLayoutLoad(benchmark::State& state) {
    auto options = sandbox::SandboxServer::optionsFrom(fnd::Settings::shared());
    if (!options) {
        state.SkipWithError("no sandbox settings");
        return;
    }
    sandbox::SandboxServer sandboxServer(std::move(*options));
    if (sandboxServer.start()) {
        state.SkipWithError("sandbox did not start");
        return;
    }
    const fnd::Json body = {{"pagesize", "100"}, {"index", "0"},     {"pagename", "home"}, {"actchannel", "4"},
                            {"appOs", "3"},      {"appVersion", "2.6.0"}, {"phone", ""},    {"picLevel", "2"},
                            {"imei", ""},        {"token", ""},      {"userid", ""}};
    const std::string enciphered = kvn::CommonFunc::base64StringFromText(fnd::writeJson(body), kvn::CommonFunc::bodyKey());
    const auto requestFor = [&](int port) {
        return std::string("POST ") + kPath + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
               "\r\nContent-Type: text/plain;charset=UTF-8\r\nContent-Length: " + std::to_string(enciphered.size()) +
               "\r\nConnection: close\r\n\r\n" + enciphered;
    };
    const auto sandboxRequest = requestFor(sandboxServer.port());
    const auto first = roundTrip(sandboxServer.port(), sandboxRequest);
    if (!first || bodyOf(*first).empty()) {
        state.SkipWithError("no layout reply from the sandbox");
        return;
    }
    const std::string expected = bodyOf(*first);
    BareServer bare(expected);
    const auto bareRequest = requestFor(bare.port());

    for (auto _ : state) {
        Load sandboxLoad;
        Load bareLoad;
        for (int round = 0; round < kRounds; ++round) {
            runLoad(bare.port(), bareRequest, expected, bareLoad);
            runLoad(sandboxServer.port(), sandboxRequest, expected, sandboxLoad);
        }
        const double sandboxRate = sandboxLoad.requests / sandboxLoad.seconds;
        const double bareRate = bareLoad.requests / bareLoad.seconds;
        state.counters["sandbox_rps"] = sandboxRate;
        state.counters["bare_rps"] = bareRate;
        state.counters["ratio"] = sandboxRate / bareRate;
        state.counters["sandbox_p50_ms"] = percentileMs(sandboxLoad.latencies, 0.5);
        state.counters["sandbox_p99_ms"] = percentileMs(sandboxLoad.latencies, 0.99);
        state.counters["bare_p99_ms"] = percentileMs(bareLoad.latencies, 0.99);
        state.counters["errors"] = sandboxLoad.errors + bareLoad.errors;
        state.counters["reply_bytes"] = static_cast<double>(expected.size());
    }
}
BENCHMARK(BM_SandboxLayoutLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
