#pragma once
// Photo-like pictures for the picture benchmarks: smooth gradients with fine texture
// (JPEG works for it), different for each seed.

#include "platform/device/PictureCodec.h"

#include <cstdint>
#include <vector>

namespace kvnbench {

inline device::Bitmap photo(int w, int h, uint32_t seed = 12345) {
    device::Bitmap b{w, h, std::vector<uint32_t>(static_cast<std::size_t>(w) * h)};
    uint32_t noise = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            noise = noise * 1103515245u + 12345u;
            const uint32_t n = (noise >> 16) & 15;
            const uint32_t r = (x * 255 / w + n) & 0xFF, g = (y * 255 / h + n) & 0xFF, bl = ((x + y) * 128 / (w + h) + 64 + n) & 0xFF;
            b.pixels[static_cast<std::size_t>(y) * w + x] = 0xFF000000u | r << 16 | g << 8 | bl;
        }
    return b;
}

}  // namespace kvnbench
