// The two picture pipelines of the device layer, each timed against a bare libjpeg
// decode and encode of the same picture in the same run ("ratio" counter):
// - the bridge document camera's: a 3264×2448 camera shot decoded as stored, redrawn
//   to one twelfth, watermarked, JPEG 0.5, Base64 in 64-character CRLF lines;
// - the web page album pick's: a 4032×3024 picture to JPEG 0.5 and back, watermarked
//   whole, cropped, redrawn to one third, JPEG 0.5, Base64 in lines.

#include "BenchPictures.h"
#include "platform/crypto/Base64.h"
#include "platform/device/LocalCamera.h"
#include "platform/device/PictureCodec.h"
#include "platform/ui/Image.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <chrono>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

using kvnbench::photo;

// Bare libjpeg: decode to RGB rows, encode them again at quality 50.
void bareDecodeEncode(const fnd::Bytes& jpeg) {
    jpeg_decompress_struct in;
    jpeg_error_mgr inErr;
    in.err = jpeg_std_error(&inErr);
    jpeg_create_decompress(&in);
    jpeg_mem_src(&in, jpeg.data(), jpeg.size());
    jpeg_read_header(&in, TRUE);
    in.out_color_space = JCS_RGB;
    jpeg_start_decompress(&in);
    const unsigned w = in.output_width, h = in.output_height;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    while (in.output_scanline < h) {
        JSAMPROW row = rgb.data() + static_cast<std::size_t>(in.output_scanline) * w * 3;
        jpeg_read_scanlines(&in, &row, 1);
    }
    jpeg_finish_decompress(&in);
    jpeg_destroy_decompress(&in);

    jpeg_compress_struct out;
    jpeg_error_mgr outErr;
    out.err = jpeg_std_error(&outErr);
    jpeg_create_compress(&out);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&out, &mem, &size);
    out.image_width = w;
    out.image_height = h;
    out.input_components = 3;
    out.in_color_space = JCS_RGB;
    jpeg_set_defaults(&out);
    jpeg_set_quality(&out, 50, TRUE);
    jpeg_start_compress(&out, TRUE);
    while (out.next_scanline < h) {
        JSAMPROW row = rgb.data() + static_cast<std::size_t>(out.next_scanline) * w * 3;
        jpeg_write_scanlines(&out, &row, 1);
    }
    jpeg_finish_compress(&out);
    jpeg_destroy_compress(&out);
    benchmark::DoNotOptimize(size);
    std::free(mem);
}

std::shared_ptr<ui::Image> watermark() {
    static auto mask = ui::Image::fromBitmap(device::Bitmap{64, 48, std::vector<uint32_t>(64 * 48, 0x40404040u)}, 2);
    return mask;
}

// Times `pipeline` and the bare baseline turn about, and reports both and their ratio.
template <class Pipeline>
void timeAgainstBare(benchmark::State& state, const fnd::Bytes& picture, Pipeline pipeline) {
    double mine = 0, bare = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        pipeline();
        auto t1 = Clock::now();
        bareDecodeEncode(picture);
        auto t2 = Clock::now();
        mine += std::chrono::duration<double>(t1 - t0).count();
        bare += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["pipeline_ms"] = mine * 1000 / state.iterations();
    state.counters["bare_ms"] = bare * 1000 / state.iterations();
    state.counters["ratio"] = mine / bare;
}

void BM_DocumentCameraPipeline(benchmark::State& state) {
    // A camera shot as the local camera makes it: sensor layout with its EXIF block.
    const device::Bitmap scene = photo(600, 800);
    device::ExifFacts facts;
    facts.orientation = 6;
    const fnd::Bytes shot =
        *device::encodeJpeg(device::LocalCamera::drawShot(scene, {3264, 2448}, 1, 1), 92, device::exifBlock(facts));
    timeAgainstBare(state, shot, [&] {
        auto picture = ui::Image::fromData(shot, 1, ui::Orientation::Ignore);
        auto small = picture->redrawn(ui::Size{picture->size().width / 12, picture->size().height / 12}, 1);
        auto marked = small->overlaid(*watermark(), ui::Rect::make(0, 0, small->size().width, small->size().height));
        auto text = crypto::base64Encode(*marked->jpegData(0.5), crypto::LineBreaks::Every64CRLF);
        benchmark::DoNotOptimize(text);
    });
}
BENCHMARK(BM_DocumentCameraPipeline)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_AlbumPickPipeline(benchmark::State& state) {
    const fnd::Bytes stored = *device::encodeJpeg(photo(4032, 3024), 92);
    auto picked = ui::Image::fromData(stored);
    timeAgainstBare(state, stored, [&] {
        auto again = ui::Image::fromData(*picked->jpegData(0.5));
        auto marked = again->overlaid(*watermark(), ui::Rect::make(0, 0, again->size().width, again->size().height));
        auto cropped = marked->cropped(ui::Rect::make(400, 300, 3200, 2400));
        auto small = cropped->redrawn(ui::Size{cropped->size().width / 3, cropped->size().height / 3}, 1);
        auto text = crypto::base64Encode(*small->jpegData(0.5), crypto::LineBreaks::Every64CRLF);
        benchmark::DoNotOptimize(text);
    });
}
BENCHMARK(BM_AlbumPickPipeline)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
