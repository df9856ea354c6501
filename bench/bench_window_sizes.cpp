// The app's memory as its window is resized (run under a desktop or xvfb-run): the
// offline app on its home tab (under its first-launch guide) in its window at scale 1, resized as a window manager
// does, each size waited for until a frame of it has been sent.
//   - NewSizes: the process's resident memory after 200 sizes it had not had before
//     (random, 200-1100 x 300-1000 pixels), against the same run's start (after 20
//     resizes between two sizes, so what any size keeps is there already); goal: within
//     10 MB. Also reported: the same for 20 more resizes between the two sizes again
//     (flat).

#include "app/AppRunner.h"
#include "platform/display/Display.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "shell/AppDelegate.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

// Last: Xlib's macros must not meet the headers above.
#include <X11/Xlib.h>

namespace {

// Resident memory of this process, in MB.
double residentMb() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// The offline app in its window; the window is resized through a connection of its own.
struct App {
    std::filesystem::path home;
    std::shared_ptr<kvn::AppDelegate> delegate;
    ::Display* x = nullptr;

    App() {
        home = std::filesystem::temp_directory_path() / ("kvn-bench-sizes-" + std::to_string(::getpid()));
        fnd::AppPaths::setHome(home);
        if (auto problem = kvn::AppRunner::prepare({})) std::fprintf(stderr, "bench_window_sizes: %s\n", problem->c_str());
        delegate = kvn::AppRunner::start();
        fnd::RunLoop::main().runPending();
        delegate->enterBeginPage();   // the home tab (under its first-launch guide)
        settle(1);
        x = XOpenDisplay(nullptr);
    }
    ~App() {
        if (x) XCloseDisplay(x);
        display::close();
        delegate.reset();
        kvn::AppRunner::shutDown();
        std::error_code error;
        std::filesystem::remove_all(home, error);
    }
    static void settle(double seconds) { fnd::RunLoop::main().runUntil([] { return false; }, seconds); }
    bool show() {
        if (!x || !display::open({.scale = 1})) return false;
        return fnd::RunLoop::main().runUntil([] { return display::framesShown() > 0; }, 10);
    }
    // The window resized to `width` x `height` and a frame of that size sent.
    bool resize(int width, int height) {
        const auto frames = display::framesShown();
        XResizeWindow(x, display::nativeWindow(), unsigned(width), unsigned(height));
        XSync(x, False);
        const double scale = std::min(width / 375.0, height / 667.0);
        return fnd::RunLoop::main().runUntil(
            [&] { return std::abs(display::scale() - scale) < 1e-9 && display::framesShown() > frames; }, 5);
    }
    // Back and forth between two sizes, `times` resizes.
    bool alternate(int times) {
        for (int i = 0; i < times; ++i)
            if (!(i % 2 ? resize(400, 720) : resize(500, 900))) return false;
        return true;
    }
};

void BM_NewSizes(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display (run under xvfb-run)");
        return;
    }
    static App* app = new App;
    if (!app->show()) {
        state.SkipWithError("no window");
        return;
    }
    std::mt19937 random(83);
    std::uniform_int_distribution<int> width(200, 1100), height(300, 1000);
    double start = 0, afterNew = 0, afterTwo = 0;
    int missed = 0;
    for (auto _ : state) {
        if (!app->alternate(20)) ++missed;
        start = residentMb();
        for (int i = 0; i < 200; ++i)
            if (!app->resize(width(random), height(random))) ++missed;
        afterNew = residentMb();
        if (!app->alternate(20)) ++missed;
        afterTwo = residentMb();
    }
    display::close();
    state.counters["start_MB"] = start;
    state.counters["after_200_new_sizes_MB"] = afterNew;
    state.counters["growth_MB"] = afterNew - start;
    state.counters["after_two_sizes_again_MB"] = afterTwo;
    state.counters["sizes_not_shown"] = missed;
}
BENCHMARK(BM_NewSizes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
