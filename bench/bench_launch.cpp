// The launch, from main() to the first rendered frame of the main tab shell: the
// options, the settings check, the application delegate's launch (window, kits,
// version), the main tab shell with its home tab, and one picture of the window.
// Virtual clock, no network (nothing listens at the server address), a fresh app
// home per round in which the intro pages count as seen and an earlier launch has
// run (a later launch: what that launch kept under the app's caches folder is there),
// and a cold start: the named pictures are looked up afresh every round. The
// "budget_ratio" counter is the time per launch over a 400 ms launch budget (goal:
// well under 1). BM_LaunchToFirstFrameAtScale1_5 draws that frame at 1.5 pixels a point,
// the desktop window's scale on a common screen, where a screenful picture's edges fall
// inside pixels.

#include "app/AppRunner.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/CallRecorder.h"
#include "platform/ui/Image.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "shell/AppDelegate.h"
#include "shell/TSVRootViewController.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr double kLaunchBudget = 0.4;   // seconds

std::filesystem::path makeTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvn-bench-launch-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

// One launch of the app in `home` to its first frame drawn at `scale` (0: the screen's),
// taking `seconds`; none when it cannot start.
std::unique_ptr<fnd::Bytes> launchOnce(const std::filesystem::path& home, double scale, benchmark::State& state,
                                       double& seconds) {
    kit::CallRecorder::shared()->clear();
    ui::Image::clearNamedCache();
    fnd::Clock::useVirtual(fnd::Clock::now());
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    auto options = kvn::parseAppArguments({"--home", home.string()}, error);
    if (!options || kvn::AppRunner::prepare(*options)) {
        state.SkipWithError("the app cannot be prepared");
        return nullptr;
    }
    // A later launch: the intro pages were seen, so the launch advertisement is the
    // first screen; with no server listening its request fails at once and the
    // shell follows.
    fnd::UserDefaults::standard().set("kAppVersion_2.4.0", fnd::Bundle::shortVersion());
    fnd::Settings::shared().set("ServerBase", "http://127.0.0.1:9");
    auto delegate = kvn::AppRunner::launch();
    if (!delegate->tsvBarController()) {
        state.SkipWithError("no main tab shell");
        return nullptr;
    }
    auto frame = std::make_unique<fnd::Bytes>(ui::render(*delegate->window(), scale));
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    delegate.reset();
    return frame;
}

void endLaunch() {
    kvn::AppRunner::shutDown();
    fnd::Clock::useReal();
    fnd::AppPaths::setHome({});
}

// Lets what a launch still does in the background (its kept drawings written whole,
// its failed requests) end, untimed.
void settle() {
    fnd::RunLoop::main().runUntil([] { return fnd::PendingWork::outstanding() == 0; }, 5);
}

void launchRounds(benchmark::State& state, double scale) {
    const auto base = makeTempDir();
    if (base.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    // The app's log lines would drown the report.
    fnd::AppLog::setSink([](const std::string&) {});
    double total = 0;
    std::size_t bytes = 0;
    int round = 0;
    for (auto _ : state) {
        const auto home = base / std::to_string(round++);
        // The earlier launch, untimed; what it keeps is written before the next starts.
        double seconds = 0;
        state.PauseTiming();
        const bool earlier = launchOnce(home, scale, state, seconds) != nullptr;
        if (earlier) settle();
        endLaunch();
        state.ResumeTiming();
        if (!earlier) break;

        const auto frame = launchOnce(home, scale, state, seconds);
        settle();
        endLaunch();
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
        if (!frame) break;

        state.SetIterationTime(seconds);
        total += seconds;
        bytes = frame->size();
    }
    fnd::AppLog::setSink({});
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    if (round > 0) {
        state.counters["budget_ratio"] = total / round / kLaunchBudget;
        state.counters["frame_bytes"] = static_cast<double>(bytes);
    }
}

void BM_LaunchToFirstFrame(benchmark::State& state) { launchRounds(state, 0); }
BENCHMARK(BM_LaunchToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LaunchToFirstFrameAtScale1_5(benchmark::State& state) { launchRounds(state, 1.5); }
BENCHMARK(BM_LaunchToFirstFrameAtScale1_5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
