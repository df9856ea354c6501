// Many pictures held at once, as a long list of banners or a photo wall keeps them:
// forty 2048 x 2048 photos (16 MiB of pixels each, 640 MiB together) decoded from JPEG,
// each held and drawn once, the main loop turning between drawings. "peak_rss_mb" is
// the process's peak resident memory, "pixels_mb" what the pictures' pixels would take
// all decoded at once (the figure without a bound), "decoded_mb" what the decoded
// pictures hold at the end.

#include "BenchPictures.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/Painter.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <sys/resource.h>

#include <memory>
#include <vector>

namespace {

constexpr int kPictures = 40;
constexpr int kSide = 2048;

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

void BM_ManyPicturesHeld(benchmark::State& state) {
    const auto jpeg = device::encodeJpeg(kvnbench::photo(kSide, kSide), 85);
    if (!jpeg) {
        state.SkipWithError("no JPEG");
        return;
    }
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 375, 200);
    std::size_t decoded = 0;
    for (auto _ : state) {
        std::vector<std::shared_ptr<ui::Image>> held;
        for (int i = 0; i < kPictures; ++i) {
            held.push_back(ui::Image::fromData(*jpeg));
            cairo_t* cr = cairo_create(target);
            {
                ui::Painter painter(cr);
                painter.drawImage(*held.back(), ui::Rect::make(0, 0, 375, 200));
            }
            cairo_destroy(cr);
            fnd::RunLoop::main().runUntil([] { return false; }, 0);
        }
        decoded = ui::Image::decodedBytes();
    }
    cairo_surface_destroy(target);
    state.counters["peak_rss_mb"] = peakMegabytes();
    state.counters["pixels_mb"] = static_cast<double>(kPictures) * kSide * kSide * 4 / 1048576.0;
    state.counters["decoded_mb"] = static_cast<double>(decoded) / 1048576.0;
}
BENCHMARK(BM_ManyPicturesHeld)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
