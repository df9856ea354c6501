// The liveness check's eight pictures (LivenessImageSet) from four 720×1280 frames,
// timed against bare JPEG encodes (quality 100) of the same four frames in the same
// run ("ratio" counter).

#include "BenchPictures.h"
#include "platform/device/PictureCodec.h"
#include "platform/ui/Image.h"
#include "realname/FaceRecognitionViewController.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

void BM_LivenessImageSet(benchmark::State& state) {
    std::vector<kit::LivenessFrame> frames;
    std::vector<device::Bitmap> bitmaps;
    for (uint32_t i = 0; i < 4; ++i) {
        bitmaps.push_back(kvnbench::photo(720, 1280, 1234 + i));
        // The copy is moved into the Image, so `bitmaps` keeps its own pixels for the bare JPEG
        // encodes below; each frame's seed is 1234 plus its index.
        auto copy = bitmaps.back();
        frames.push_back({ui::Image::fromBitmap(std::move(copy)), static_cast<int>(i), 1});
    }
    // Running totals in seconds over all iterations: `mine` for the set builds, `bare` for the
    // four encodes.
    double mine = 0, bare = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto set = kvn::LivenessImageSet::build(frames);
        benchmark::DoNotOptimize(set);
        auto t1 = Clock::now();
        // The baseline runs inside the same iteration, right after the build, so both see the same
        // machine load.
        for (const auto& bitmap : bitmaps) {
            auto jpeg = device::encodeJpeg(bitmap, 100);
            benchmark::DoNotOptimize(jpeg);
        }
        auto t2 = Clock::now();
        mine += std::chrono::duration<double>(t1 - t0).count();
        bare += std::chrono::duration<double>(t2 - t1).count();
    }
    // Mean per iteration in ms: for example, 2 s over 100 iterations gives 20 ms.
    state.counters["set_ms"] = mine * 1000 / state.iterations();
    state.counters["bare_ms"] = bare * 1000 / state.iterations();
    // A ratio of totals, so the iteration count cancels out.
    state.counters["ratio"] = mine / bare;
}
BENCHMARK(BM_LivenessImageSet)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
