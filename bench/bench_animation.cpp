// Frames of the window while an animation runs, drawn as the display draws them
// (the view tree at the window's scale into a picture, compared with the last one
// in tiles), the clock moving a sixtieth of a second a frame:
//   - BM_SettledFrame (the baseline): a dense screen drawn again with nothing moving;
//   - BM_FadeFrame: the activation form's failure toast over that screen, a black box
//     at 0.8 fading to 0.01 over 2 s, again and again;
//   - BM_PushFrame: a second such screen pushed over the first and popped again, each
//     sliding over 0.35 s.
// The argument is the window's scale in hundredths (125: the 375 x 667 screen in the
// desktop's default 469 x 834 window). Counters: "frame_ms" per frame, "to_settled"
// over the baseline's last frame_ms in the same run (it runs first),
// "quarter_frame_ratio" over a quarter of a 60 Hz frame, 4.17 ms (goal: under 1).

#include "platform/display/FrameRenderer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

#include "BenchScreen.h"

namespace {

using namespace ui;

constexpr double kFrame = 1.0 / 60;
constexpr Size kScreen{375, 667};

// The settled frame's time by scale, for the ratios of the later benchmarks.
std::map<long, double>& settledMs() {
    static std::map<long, double> times;
    return times;
}

std::shared_ptr<ViewController> denseScreenController() {
    auto vc = ViewController::create();
    auto screen = kvnbench::denseScreen();
    screen->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    vc->view()->addSubview(screen);
    return vc;
}

// The window showing a navigation controller with a dense screen, on virtual time.
struct Scene {
    Scene() {
        fnd::Clock::useVirtual();
        window = Window::create(Rect::make(0, 0, kScreen.width, kScreen.height));
        nav = NavigationController::create(denseScreenController());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    ~Scene() {
        fnd::RunLoop::main().reset();
        fnd::Clock::useReal();
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<NavigationController> nav;
};

// Draws a frame a sixtieth of a second after the last one, `step` run before each;
// reports the frame's time.
template <class Step>
void frames(benchmark::State& state, bool settled, Step step) {
    Scene scene;
    const double scale = static_cast<double>(state.range(0)) / 100;
    display::FrameRenderer renderer(kScreen, scale);
    renderer.draw(*scene.window);
    double seconds = 0;
    bool moving = false;
    for (auto _ : state) {
        step(scene);
        fnd::RunLoop::main().advance(kFrame);
        moving = moving || Animation::isAnimating();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(renderer.draw(*scene.window));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double ms = seconds / static_cast<double>(state.iterations()) * 1e3;
    state.counters["frame_ms"] = ms;
    state.counters["quarter_frame_ratio"] = ms / (kFrame * 1e3 / 4);
    if (settled) {
        settledMs()[state.range(0)] = ms;
        return;
    }
    if (const auto baseline = settledMs().find(state.range(0)); baseline != settledMs().end())
        state.counters["to_settled"] = ms / baseline->second;
    if (!moving) state.SkipWithError("nothing moved");
}

void BM_SettledFrame(benchmark::State& state) {
    frames(state, true, [](Scene&) {});
}
BENCHMARK(BM_SettledFrame)->Arg(125)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_FadeFrame(benchmark::State& state) {
    frames(state, false, [](Scene& scene) {
        if (Animation::isAnimating()) return;
        auto box = View::create(Rect::make(100, kScreen.height / 2, kScreen.width - 200, 50));
        box->setBackgroundColor(Color::black());
        box->setAlpha(0.8);
        scene.window->addSubview(box);
        Animation::animate(2, 0, [box] { box->setAlpha(0.01); },
                           [box](bool) { box->removeFromSuperview(); });
    });
}
BENCHMARK(BM_FadeFrame)->Arg(125)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_PushFrame(benchmark::State& state) {
    auto second = denseScreenController();
    frames(state, false, [second](Scene& scene) {
        if (Animation::isAnimating()) return;
        if (scene.nav->topViewController() == second)
            scene.nav->popViewController(true);
        else
            scene.nav->pushViewController(second, true);
    });
}
BENCHMARK(BM_PushFrame)->Arg(125)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
