// The app against a hostile server on loopback: gzip bombs, an endless reply, three
// 100 MB replies and a 23000 x 23000 picture through the HTTP client and the
// picture cache, then a launch of the app whose every request gets a bomb and
// whose launch advertisement is the huge picture. Bounded in time (each transfer
// is cut at its cap or its time-out). The "peak_rss_mb" counter is the process's
// peak resident memory; the goal is under 200 MB ("within_goal" is 1 when it is).

#include "app/AppRunner.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/ImageCache.h"
#include "shell/AppDelegate.h"
#include "support/HostileServer.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr double kGoalMegabytes = 200;

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

// Runs the main loop (real clock) until `done` holds or `seconds` pass.
bool pump(const std::function<bool()>& done, double seconds) {
    return fnd::RunLoop::main().runUntil(done, seconds);
}

void BM_HostileServerPeakMemory(benchmark::State& state) {
    fnd::AppLog::setSink([](const std::string&) {});
    std::string pattern = (std::filesystem::temp_directory_path() / "kvn-bench-hostile-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path home = pattern;
    kvntest::HostileServer server;
    int completed = 0, expected = 0;
    for (auto _ : state) {
        fnd::AppPaths::setHome(home / "client");
        // 1. The client and the picture cache on their own, all at once.
        for (const char* path : {"/bomb", "/bomb", "/bomb", "/endless", "/huge", "/huge", "/huge"}) {
            net::HttpRequest request;
            request.url = server.url(path);
            ++expected;
            net::HttpClient::shared().send(request, [&](auto, auto) { ++completed; });
        }
        for (const char* path : {"/ad1.png", "/ad2.png"}) {
            ++expected;
            ui::ImageCache::shared().loadImage(server.url(path), [&](auto) { ++completed; });
        }
        if (!pump([&] { return completed == expected; }, 120)) {
            state.SkipWithError("the transfers did not end");
            break;
        }

        // 2. The app launched against the server: every request gets a bomb.
        std::string error;
        auto options = kvn::parseAppArguments({"--home", (home / "app").string()}, error);
        if (!options || kvn::AppRunner::prepare(*options)) {
            state.SkipWithError("the app cannot be prepared");
            break;
        }
        for (const char* name : {"ServerBase", "MemberBase", "GatewayBase"})
            fnd::Settings::shared().set(name, server.url(""));
        auto delegate = kvn::AppRunner::launch(30);
        pump([] { return false; }, 3);  // the launch's own requests run to their caps
        delegate.reset();
        kvn::AppRunner::shutDown();
    }
    const double peak = peakMegabytes();
    state.counters["peak_rss_mb"] = peak;
    state.counters["within_goal"] = peak < kGoalMegabytes ? 1 : 0;
    state.counters["bytes_sent_mb"] = server.bytesSent() / 1048576.0;
    std::filesystem::remove_all(home);
}

}  // namespace

BENCHMARK(BM_HostileServerPeakMemory)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
