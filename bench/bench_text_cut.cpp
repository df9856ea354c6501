// A one-line title of megabytes, as a button shows it, measured and drawn again and again
// with its layout cached: a row of flags (regional indicator pairs, whose pairs only the
// row's start decides) of 1 or 4 MiB on a line of 200 or 1,000 points, cut at its head
// (argument 0) or its middle (1, as every button title is), and in the same iterations
// the same title cut at its tail, the baseline (what the line shows is read from the
// start). Each measures the label's text in its bounds and draws it at scale 2. "ms" is
// the time a measure and draw takes (goal for a head or middle cut of 4 MiB: under 1),
// "tail_ms" the baseline's; "whole_walk_ms" is, for scale, the first step back over the
// text's characters from its end, which reads a row of flags back to its start.

#include "platform/ui/Label.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextMeasure.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace {

using namespace ui;

constexpr double kScale = 2;
constexpr double kLineHeight = 30;

std::string flags(std::size_t bytes) {
    const std::string pair = "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3";
    std::string out;
    out.reserve(bytes);
    while (out.size() + pair.size() <= bytes) out += pair;
    return out;
}

// Milliseconds the first step back from the end of `text` over its characters takes:
// a row of flags is read back to its start.
double wholeWalkMs(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText utext = UTEXT_INITIALIZER;
    utext_openUTF8(&utext, text.data(), static_cast<std::int64_t>(text.size()), &status);
    breaks->setText(&utext, status);
    const auto start = std::chrono::steady_clock::now();
    breaks->last();
    benchmark::DoNotOptimize(breaks->previous());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    utext_close(&utext);
    return ms;
}

// A title label `width` points wide showing `text` cut by `mode`, and a picture for it.
struct Title {
    std::shared_ptr<Label> label;
    cairo_surface_t* surface = nullptr;

    Title(const std::string& text, LineBreakMode mode, double width)
        : label(Label::create(Rect::make(0, 0, width, kLineHeight))),
          surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width * kScale),
                                             static_cast<int>(kLineHeight * kScale))) {
        label->setFont(Font::system(15));
        label->setLineBreakMode(mode);
        label->setText(text);
    }
    ~Title() { cairo_surface_destroy(surface); }
    Title(const Title&) = delete;
    Title& operator=(const Title&) = delete;

    // Seconds a measure and draw takes.
    double frame() {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(label->sizeThatFits(label->bounds().size));
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, kScale, kScale);
        {
            Painter painter(cr);
            label->draw(painter, label->bounds());
        }
        cairo_destroy(cr);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

void BM_CutTitle(benchmark::State& state) {
    const LineBreakMode mode = state.range(0) == 0 ? LineBreakMode::TruncateHead : LineBreakMode::TruncateMiddle;
    const std::string text = flags(static_cast<std::size_t>(state.range(1)) << 20);
    const auto width = static_cast<double>(state.range(2));
    Title cut(text, mode, width);
    Title tail(text, LineBreakMode::TruncateTail, width);
    cut.frame();  // the layouts made and cached
    tail.frame();
    double cutSeconds = 0, tailSeconds = 0;
    for (auto _ : state) {
        cutSeconds += cut.frame();
        tailSeconds += tail.frame();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ms"] = cutSeconds * 1000 / n;
    state.counters["tail_ms"] = tailSeconds * 1000 / n;
    state.counters["whole_walk_ms"] = wholeWalkMs(text);
}
BENCHMARK(BM_CutTitle)
    ->ArgNames({"mode", "MiB", "points"})
    ->ArgsProduct({{0, 1}, {1, 4}, {200, 1000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
