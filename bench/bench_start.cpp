// The app's start from a fresh process, timed from outside:
//   BM_HelpStart          `korvena --help`: the program's start alone (loading and
//                         linking it, its initialisers); baseline: a bare program
//                         (/bin/true) started the same way in the same round (goal: under
//                         30 ms). "min_ms", "median_ms" and "max_ms" over the iterations,
//                         "bare_median_ms" the baseline's median.
//   BM_ExecToFirstFrame   from the spawn of `korvena` to its window's first frame drawn
//                         on the display: the app writes one byte to the descriptor that
//                         KORVENA_FIRST_FRAME_FD names once that frame is drawn and sent.
//                         A later launch (an earlier one ran in the same home, untimed),
//                         offline: every server address is a loopback port where nothing
//                         listens. Needs a display (run under xvfb-run -a without one).
//                         The benchmark stays connected to the display meanwhile, as a
//                         desktop's window manager and panel are: an X server whose last
//                         client leaves starts over (Xvfb reloads its GL driver, ~0.1 s of
//                         work), which no launch on a desktop meets.
//                         "budget_ratio" is the time over the 400 ms launch budget (goal:
//                         under 0.25 in every launch, a median under 0.2); "help_ms" is
//                         BM_HelpStart's time measured beside it; "min_ms", "median_ms" and
//                         "max_ms" (and "median_ratio", "max_ratio") are over the round's
//                         launches.
// Each iteration is one launch; min / median over several runs of the program.
// KVN_BENCH_APP=PATH times another build's program (its modules beside it) instead of this one's.

#include "KvnBuildPaths.h"
#include "support/LoopbackServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr double kLaunchBudget = 0.4;  // seconds
constexpr int kFrameDescriptor = 3;     // in the app
constexpr int kFrameTimeoutMs = 20000;

// A started program; `wait` reaps it.
struct Child {
    pid_t pid = -1;
    int wait() const {
        int status = 0;
        if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

// Starts `args` with its output thrown away; with `frameWriteEnd` >= 0 that
// descriptor becomes the app's kFrameDescriptor and the environment names it.
Child spawn(const std::vector<std::string>& args, int frameWriteEnd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (std::string_view(*entry).rfind("KORVENA_FIRST_FRAME_FD=", 0) != 0) environment.emplace_back(*entry);
    if (frameWriteEnd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, frameWriteEnd, kFrameDescriptor);
        environment.push_back("KORVENA_FIRST_FRAME_FD=" + std::to_string(kFrameDescriptor));
    }
    std::vector<char*> argv, envp;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    Child child;
    if (::posix_spawn(&child.pid, args.front().c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// Seconds `args` takes from its spawn to its end; none when it fails.
std::optional<double> timeRun(const std::vector<std::string>& args) {
    const auto start = SteadyClock::now();
    const Child child = spawn(args);
    if (child.wait() != 0) return std::nullopt;
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Seconds from the app's spawn to its first frame; none when no frame came. The app is
// then stopped (SIGTERM: it ends as the person's stop does) and reaped, untimed.
std::optional<double> timeFirstFrame(const std::vector<std::string>& args) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    const auto start = SteadyClock::now();
    const Child child = spawn(args, ends[1]);
    ::close(ends[1]);
    std::optional<double> seconds;
    pollfd readable{ends[0], POLLIN, 0};
    char byte = 0;
    if (child.pid > 0 && ::poll(&readable, 1, kFrameTimeoutMs) == 1 && ::read(ends[0], &byte, 1) == 1)
        seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    ::close(ends[0]);
    if (child.pid > 0) {
        ::kill(child.pid, SIGTERM);
        child.wait();
    }
    return seconds;
}

std::string korvena() {
    const char* other = std::getenv("KVN_BENCH_APP");
    return other && *other ? std::string(other) : fs::path(KVN_APP_PROGRAM).string();
}

// A folder with the default settings (and the files beside them), every server on a
// loopback port where nothing listens; the settings file's path.
fs::path offlineSettings(const fs::path& folder) {
    const fs::path config = fs::path(KVN_SOURCE_DIR) / "config";
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(config, ignored))
        if (entry.is_regular_file() && entry.path().extension() != ".json")
            fs::copy_file(entry.path(), folder / entry.path().filename(), fs::copy_options::overwrite_existing, ignored);
    std::ifstream in(config / "sandbox.json");
    std::stringstream text;
    text << in.rdbuf();
    const std::string closed = "http://127.0.0.1:" + std::to_string(kvntest::LoopbackServer::closedPort());
    std::ofstream(folder / "offline.json") << std::regex_replace(text.str(), std::regex(R"(http://127\.0\.0\.1:[0-9]+)"), closed);
    return folder / "offline.json";
}

fs::path makeTempDir() {
    std::string pattern = (fs::temp_directory_path() / "kvn-bench-start-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

void BM_HelpStart(benchmark::State& state) {
    std::vector<double> bare, helps;
    for (auto _ : state) {
        const auto baseline = timeRun({"/bin/true"});
        const auto help = timeRun({korvena(), "--help"});
        if (!baseline || !help) {
            state.SkipWithError("the program did not run");
            return;
        }
        state.SetIterationTime(*help);
        bare.push_back(*baseline * 1000);
        helps.push_back(*help * 1000);
    }
    if (bare.empty()) return;
    double total = 0;
    for (const double ms : bare) total += ms;
    state.counters["bare_ms"] = total / static_cast<double>(bare.size());
    std::sort(bare.begin(), bare.end());
    std::sort(helps.begin(), helps.end());
    state.counters["bare_median_ms"] = bare[bare.size() / 2];
    state.counters["min_ms"] = helps.front();
    state.counters["median_ms"] = helps[helps.size() / 2];
    state.counters["max_ms"] = helps.back();
}
BENCHMARK(BM_HelpStart)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_ExecToFirstFrame(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("needs a display (xvfb-run -a)");
        return;
    }
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> desktop(xcb_connect(nullptr, nullptr),
                                                                                &xcb_disconnect);
    if (xcb_connection_has_error(desktop.get())) {
        state.SkipWithError("the display does not answer");
        return;
    }
    const fs::path base = makeTempDir();
    if (base.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::vector<std::string> args = {korvena(), "--home", (base / "home").string(), "--config",
                                           offlineSettings(base).string()};
    // The earlier launch: it sees the intro pages and keeps what later launches reuse.
    if (!timeFirstFrame(args)) {
        state.SkipWithError("the app drew no frame");
        fs::remove_all(base);
        return;
    }
    double total = 0, help = 0;
    int rounds = 0;
    std::vector<double> launches;
    for (auto _ : state) {
        const auto seconds = timeFirstFrame(args);
        const auto helpSeconds = timeRun({korvena(), "--help"});
        if (!seconds || !helpSeconds) {
            state.SkipWithError("the app drew no frame");
            break;
        }
        state.SetIterationTime(*seconds);
        launches.push_back(*seconds);
        total += *seconds;
        help += *helpSeconds;
        ++rounds;
    }
    std::error_code ignored;
    fs::remove_all(base, ignored);
    if (rounds) {
        state.counters["budget_ratio"] = total / rounds / kLaunchBudget;
        state.counters["help_ms"] = help / rounds * 1000;
        std::sort(launches.begin(), launches.end());
        state.counters["min_ms"] = launches.front() * 1000;
        state.counters["median_ms"] = launches[launches.size() / 2] * 1000;
        state.counters["max_ms"] = launches.back() * 1000;
        state.counters["median_ratio"] = launches[launches.size() / 2] / kLaunchBudget;
        state.counters["max_ratio"] = launches.back() / kLaunchBudget;
    }
}
BENCHMARK(BM_ExecToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
