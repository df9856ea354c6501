// Small GET round trips through HttpClient (worker thread, completion on the main run loop)
// against a loopback server, next to a blocking libcurl easy-handle loop against the same
// server. The "ratio" counter is our round trips per second over the raw loop's, measured in
// this run; both open one connection a request, as the loopback server closes after each reply.

#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "support/LoopbackServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <string>

namespace {

kvntest::LoopbackServer& server() {
    static kvntest::LoopbackServer* const instance = [] {
        auto* created = new kvntest::LoopbackServer();
        created->on("GET", "/ping", [](const kvntest::RecordedRequest&) {
            // A type the server does not compress, so the figures are the transfer's, not the codec's.
            return kvntest::LoopbackResponse{200, {{"Content-Type", "application/octet-stream"}}, R"({"code":"0000"})"};
        });
        return created;
    }();
    return *instance;
}

// The baseline: one reused easy handle, blocking perform on the calling thread.
class RawCurl {
public:
    RawCurl() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        easy_ = curl_easy_init();
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &RawCurl::onBody);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body_);
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        // Same request as the client's: it offers compression, and the server then compresses.
        curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "");
    }
    ~RawCurl() { curl_easy_cleanup(easy_); }
    RawCurl(const RawCurl&) = delete;
    RawCurl& operator=(const RawCurl&) = delete;

    bool get(const std::string& url) {
        body_.clear();
        curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
        long status = 0;
        const bool ok = curl_easy_perform(easy_) == CURLE_OK &&
                        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
        benchmark::DoNotOptimize(body_.data());
        return ok;
    }

private:
    static size_t onBody(char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
    }
    CURL* easy_ = nullptr;
    std::string body_;
};

bool clientGet(const std::string& url) {
    bool done = false;
    bool ok = false;
    net::HttpRequest request;
    request.url = url;
    net::HttpClient::shared().send(request, [&](std::optional<net::HttpResponse> response, std::optional<net::HttpError>) {
        ok = response && response->status == 200;
        benchmark::DoNotOptimize(response);
        done = true;
    });
    return fnd::RunLoop::main().runUntil([&] { return done; }, 10) && ok;
}

void BM_RawCurlEasyGet(benchmark::State& state) {
    RawCurl raw;
    const auto url = server().url("/ping");
    for (auto _ : state) {
        if (!raw.get(url)) {
            state.SkipWithError("raw GET failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawCurlEasyGet)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Each iteration also runs one raw round trip, timed apart, so both sides of the ratio see the
// same machine load; the reported time and items_per_second are the client's alone.
void BM_HttpClientGet(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    RawCurl raw;
    const auto url = server().url("/ping");
    fnd::RunLoop::main();  // this thread is the main loop's
    std::chrono::duration<double> rawTime{};
    std::chrono::duration<double> ourTime{};
    if (!clientGet(url) || !raw.get(url)) {  // warm up both outside the timing
        state.SkipWithError("warm-up GET failed");
        return;
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool rawOk = raw.get(url);
        const auto middle = Clock::now();
        const bool ourOk = clientGet(url);
        const auto end = Clock::now();
        if (!rawOk || !ourOk) {
            state.SkipWithError("GET failed");
            break;
        }
        rawTime += middle - start;
        ourTime += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
    }
    state.SetItemsProcessed(state.iterations());
    if (ourTime.count() > 0 && rawTime.count() > 0) {
        const double n = static_cast<double>(state.iterations());
        state.counters["raw_items_per_second"] = n / rawTime.count();
        state.counters["ratio"] = rawTime.count() / ourTime.count();
    }
}
BENCHMARK(BM_HttpClientGet)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
