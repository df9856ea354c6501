// Drawing a full 375×667 screen of about 200 views (a red bar with its title,
// a grid of cells with rounded backgrounds, pictures and labels in Chinese and
// Latin, stretchable buttons) at scale 2. The "budget_ratio" counter is the
// time per frame over a 60 Hz frame budget (16.7 ms) on this machine (goal:
// under 0.5). BM_RenderPng adds the PNG encoding the screenshots pay for.
// BM_DecodePicture decodes a 750×1334 PNG (a screenful at scale 2; argument 0 an
// opaque photo, 1 the same with an alpha channel, 2 a flat opaque stand-in picture of
// a few coloured bands, which decodes fast, so the copying around it shows) through Image and, in the same
// iterations, through Cairo's own reader; "ratio_to_cairo" is the first over the
// second in thread CPU time, which a busy machine disturbs less (goal: within 1.2).

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Render.h"
#include "platform/ui/View.h"

#include "BenchScreen.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace ui;

constexpr double kFrameBudget = 1.0 / 60.0;
constexpr double kScale = 2;

void BM_RenderFrame(benchmark::State& state) {
    int views = 0;
    auto root = kvnbench::denseScreen(&views);
    root->layoutIfNeeded();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 750, 1334);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        cairo_t* cr = cairo_create(surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_scale(cr, kScale, kScale);
        {
            Painter painter(cr);
            renderView(painter, *root);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    cairo_surface_destroy(surface);
    state.counters["views"] = views;
    state.counters["budget_ratio"] = seconds / static_cast<double>(state.iterations()) / kFrameBudget;
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond);

void BM_RenderPng(benchmark::State& state) {
    int views = 0;
    auto root = kvnbench::denseScreen(&views);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto png = render(*root, kScale);
        benchmark::DoNotOptimize(png.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["views"] = views;
    state.counters["budget_ratio"] = seconds / static_cast<double>(state.iterations()) / kFrameBudget;
}
BENCHMARK(BM_RenderPng)->Unit(benchmark::kMillisecond);

// A photo-like screenful: smooth gradients with fine noise; with alpha, every
// seventh pixel is half transparent. Flat: eight bands of one colour each.
fnd::Bytes screenfulPng(int kind) {
    const bool alpha = kind == 1;
    constexpr int w = 750, h = 1334;
    std::vector<uint32_t> pixels(static_cast<std::size_t>(w) * h);
    uint32_t noise = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            noise = noise * 1103515245u + 12345u;
            const uint32_t n = (noise >> 16) & 15;
            const uint32_t r = (x * 255 / w + n) & 0xFF, g = (y * 255 / h + n) & 0xFF,
                           b = ((x + y) * 128 / (w + h) + 64 + n) & 0xFF;
            pixels[static_cast<std::size_t>(y) * w + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    if (alpha)
        for (std::size_t i = 0; i < pixels.size(); i += 7) pixels[i] = 0x80402010u;
    if (kind == 2)
        for (int y = 0; y < h; ++y)
            std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * w, w, 0xFF000000u | (0x203040u * (y * 8 / h + 1)));
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                                   alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                                                   w, h, w * 4);
    fnd::Bytes png;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* out, const unsigned char* data, unsigned length) {
            static_cast<fnd::Bytes*>(out)->insert(static_cast<fnd::Bytes*>(out)->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    return png;
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct PngReader {
    const fnd::Bytes* data;
    std::size_t offset = 0;
};

void BM_DecodePicture(benchmark::State& state) {
    const fnd::Bytes png = screenfulPng(static_cast<int>(state.range(0)));
    double viaImage = 0, viaCairo = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        auto image = Image::fromData(png, 2);
        benchmark::DoNotOptimize(image->pixels());
        image.reset();
        const double middle = threadSeconds();
        PngReader reader{&png};
        cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(
            [](void* closure, unsigned char* out, unsigned length) {
                auto* r = static_cast<PngReader*>(closure);
                if (length > r->data->size() - r->offset) return CAIRO_STATUS_READ_ERROR;
                std::memcpy(out, r->data->data() + r->offset, length);
                r->offset += length;
                return CAIRO_STATUS_SUCCESS;
            },
            &reader);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_surface_destroy(surface);
        const double end = threadSeconds();
        viaImage += middle - start;
        viaCairo += end - middle;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["image_ms"] = viaImage / n * 1e3;
    state.counters["cairo_ms"] = viaCairo / n * 1e3;
    state.counters["ratio_to_cairo"] = viaImage / viaCairo;
}
BENCHMARK(BM_DecodePicture)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
