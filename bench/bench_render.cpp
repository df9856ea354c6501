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

std::shared_ptr<View> buildScreen(int* viewCount) {
    int count = 0;
    auto add = [&](const std::shared_ptr<View>& parent, const std::shared_ptr<View>& child) {
        parent->addSubview(child);
        ++count;
        return child;
    };
    auto root = View::create(Rect::make(0, 0, 375, 667));
    root->setBackgroundColor(Color::hex(0xF5F5F5));
    ++count;

    auto bar = add(root, View::create(Rect::make(0, 0, 375, 64)));
    bar->setBackgroundColor(Color::hex(0xF64141));
    auto title = Label::create(Rect::make(60, 20, 255, 44));
    title->setText("话费充值");
    title->setTextColor(Color::white());
    title->setTextAlignment(TextAlignment::Center);
    add(bar, title);
    auto back = Button::create(ButtonType::Custom, Rect::make(15, 20, 64, 44));
    back->setTitle("返回");
    back->setFont(Font::system(16));
    back->setImage(Image::named("white_back_icon"));
    add(bar, back);
    count += 2;  // the button's title label and image view

    auto picture = Image::named("placeholder");
    if (!picture) picture = Image::filled(Color::hex(0xEEEEEE), Size{80, 80});
    auto buttonBackground = Image::filled(Color::hex(0xF64141), Size{10, 10})->resizableImage(EdgeInsets{4, 4, 4, 4});

    // 3 columns × 12 rows of cells: background, picture, title, caption, badge.
    const double cellW = 375.0 / 3, cellH = 48;
    for (int row = 0; row < 12; ++row) {
        for (int col = 0; col < 3; ++col) {
            auto cell = add(root, View::create(Rect::make(col * cellW + 4, 68 + row * cellH, cellW - 8, cellH - 4)));
            cell->setBackgroundColor(Color::white());
            cell->setCornerRadius(6);
            cell->setClipsToBounds(true);
            cell->setBorderWidth(0.5);
            cell->setBorderColor(Color::hex(0xDDDDDD));
            auto icon = ImageView::create(Rect::make(4, 4, 36, 36));
            icon->setImage(picture);
            icon->setContentMode(ContentMode::AspectFill);
            add(cell, icon);
            auto name = Label::create(Rect::make(44, 4, cellW - 56, 18));
            name->setText(row % 2 ? "流量包 " + std::to_string(row * 3 + col) : "Data " + std::to_string(row));
            name->setFont(Font::boldSystem(13));
            add(cell, name);
            auto caption = Label::create(Rect::make(44, 22, cellW - 56, 16));
            caption->setText("每月 30 元 · monthly");
            caption->setFont(Font::system(11));
            caption->setTextColor(Color::hex(0x999999));
            add(cell, caption);
            auto badge = add(cell, View::create(Rect::make(cellW - 20, 4, 8, 8)));
            badge->setBackgroundColor(Color::hex(0xF64141));
            badge->setCornerRadius(4);
        }
    }
    // A bottom action bar with a stretchable button.
    auto bottom = add(root, View::create(Rect::make(0, 667 - 50, 375, 50)));
    bottom->setBackgroundColor(Color::white());
    auto pay = Button::create(ButtonType::Custom, Rect::make(200, 5, 160, 40));
    pay->setBackgroundImage(buttonBackground);
    pay->setTitle("立即支付");
    add(bottom, pay);
    count += 2;
    *viewCount = count;
    return root;
}

void BM_RenderFrame(benchmark::State& state) {
    int views = 0;
    auto root = buildScreen(&views);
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
    auto root = buildScreen(&views);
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
