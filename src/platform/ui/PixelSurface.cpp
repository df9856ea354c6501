#include "platform/ui/PixelSurface.h"

#include <cairo.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace ui {
namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
// Surfaces of at least this many bytes are mapped in huge pages: a screenful at a window
// scale of 1.25 (469 x 834 pixels, 1.5 MiB) and up. A surface of less than a huge page
// takes a whole one, at most twice its size here; smaller ones would waste more than they
// take, for faults that cost less (a megabyte of small pages is 256 faults, some 3-9 ms on
// a virtual machine; zeroing a huge page takes ~0.2 ms).
constexpr std::size_t kMappedBytes = std::size_t{1} << 20;
constexpr int kMostSide = 32767;  // Cairo's own limit on either side

const cairo_user_data_key_t kOwnPixelsKey{};

struct MappedPixels {
    void* at;
    std::size_t length;
};

// A surface over `pixels` (`width * 4` bytes a row) that lets them go with `release`
// when it goes; none (and they are let go) when Cairo cannot make it.
cairo_surface_t* surfaceOwning(unsigned char* pixels, int width, int height, void* owned,
                               cairo_destroy_func_t release) {
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, width * 4);
    if (cairo_surface_set_user_data(surface, &kOwnPixelsKey, owned, release) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        release(owned);
        return nullptr;
    }
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) return surface;
    cairo_surface_destroy(surface);
    return nullptr;
}

// `width` x `height` zeroed pixels in memory of their own at a huge-page boundary; none
// when it cannot be mapped.
cairo_surface_t* mappedSurface(int width, int height) {
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    std::size_t length = (bytes + page - 1) / page * page;
    // Less than a huge page takes a whole one; more is rounded up to whole huge pages when
    // that adds little (a 750 x 1334 screenful: 5 %), else its tail takes small pages.
    const std::size_t whole = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    if (whole == kHugePageBytes || whole - bytes <= bytes / 8) length = whole;
    const std::size_t span = length + kHugePageBytes;
    void* mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto base = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (base + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const std::uintptr_t end = start + length;
    if (start > base) ::munmap(mapped, start - base);
    if (base + span > end) ::munmap(reinterpret_cast<void*>(end), base + span - end);
    ::madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
    return surfaceOwning(reinterpret_cast<unsigned char*>(start), width, height,
                         new MappedPixels{reinterpret_cast<void*>(start), length}, [](void* owned) {
                             auto* pixels = static_cast<MappedPixels*>(owned);
                             ::munmap(pixels->at, pixels->length);
                             delete pixels;
                         });
}

bool mapped(int width, int height) {
    return width > 0 && height > 0 && width <= kMostSide && height <= kMostSide &&
           static_cast<std::size_t>(width) * height * 4 >= kMappedBytes;
}

}  // namespace

cairo_surface_t* newClearSurface(int width, int height) {
    if (mapped(width, height))
        if (cairo_surface_t* surface = mappedSurface(width, height)) return surface;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) return surface;
    cairo_surface_destroy(surface);
    return nullptr;
}

cairo_surface_t* newSurfaceToFill(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMostSide || height > kMostSide) return nullptr;
    if (mapped(width, height)) return newClearSurface(width, height);
    void* pixels = std::malloc(static_cast<std::size_t>(width) * height * 4);
    if (pixels == nullptr) return nullptr;
    return surfaceOwning(static_cast<unsigned char*>(pixels), width, height, pixels, std::free);
}

}  // namespace ui
