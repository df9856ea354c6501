/*
 * Turns a picture's 32-bit pixels (alpha in the top byte, then red, green, blue) into RGB
 * composited over white, then compresses that RGB with libjpeg into a memory buffer. Errors inside
 * libjpeg come back through a setjmp/longjmp pair instead of ending the process, and each failure
 * gives empty bytes.
 */
#include "platform/kits/JpegEncoder.h"

#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace kit {

namespace {

// mgr must stay the first member: libjpeg hands back the address of mgr as info->err, and onError
// casts that address to the whole struct to reach jump.
struct ErrorManager {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error exit, which would end the process, with a jump back to the
// setjmp in encodeJpeg.
void onError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }

}  // namespace

fnd::Bytes encodeJpeg(const ui::Image& image, double quality) {
    const int width = image.pixelWidth();
    const int height = image.pixelHeight();
    if (width <= 0 || height <= 0) return {};
    // A quality of 0.75 becomes 75 and 1.4 clamps to 100; NaN or infinity falls back to 60.
    const int q = std::isfinite(quality) ? static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100)) : 60;

    // Unpremultiplied RGB over white, row by row.
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    const uint32_t* pixels = image.pixels();
    for (std::size_t i = 0, n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height); i < n; ++i) {
        const uint32_t p = pixels[i];
        const unsigned a = p >> 24;
        const unsigned channel[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
        // With alpha 128, a channel of 100 gives 100 + 127 = 227; opaque pixels keep their value,
        // and the min stops sums above 255.
        for (int c = 0; c < 3; ++c)  // premultiplied over white: c + (255 - a)
            rgb[i * 3 + static_cast<std::size_t>(c)] = static_cast<unsigned char>(std::min(255u, channel[c] + 255u - a));
    }

    jpeg_compress_struct info{};
    ErrorManager error{};
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = onError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Returns 0 on the first pass; after onError jumps here it returns 1, and the compressor and
    // any output buffer are released.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, q, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = &rgb[static_cast<std::size_t>(info.next_scanline) * static_cast<std::size_t>(width) * 3];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    fnd::Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

}  // namespace kit
