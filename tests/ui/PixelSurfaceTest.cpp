// New surfaces for pictures and frames: clear, rows of width * 4 bytes, and from a
// megabyte up in pixels of their own at a huge-page boundary.

#include "platform/ui/PixelSurface.h"

#include <gtest/gtest.h>
#include <cairo.h>

#include <cstdint>
#include <cstring>

namespace {

// 511 x 512 x 4 = 1046528 bytes falls just short of a megabyte (1048576) and is not expected at a
// 2 MiB boundary. 512 x 512 x 4 is exactly one megabyte and is.
TEST(PixelSurface, ClearWholeRowsAndScreenfulsAtAHugePage) {
    const struct {
        const char* name;
        int width, height;
        bool made;
        bool atHugePage;
    } cases[] = {
        {"one pixel", 1, 1, true, false},
        {"just under a megabyte", 511, 512, true, false},
        {"a megabyte", 512, 512, true, true},
        {"a screenful at 1.25", 469, 834, true, true},
        {"a screenful at 2, rounded up to huge pages", 750, 1334, true, true},
        {"a screenful at 1.5 and its tail in small pages", 563, 1001, true, true},
        {"a side past Cairo's limit", 40000, 1, false, false},
    };
    for (const bool toFill : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (toFill ? ", to fill" : ", clear"));
            cairo_surface_t* surface = toFill ? ui::newSurfaceToFill(c.width, c.height) : ui::newClearSurface(c.width, c.height);
            ASSERT_EQ(surface != nullptr, c.made);
            // Past Cairo's size limit, both functions return null and the remaining checks are
            // skipped.
            if (!c.made) continue;
            EXPECT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
            EXPECT_EQ(cairo_image_surface_get_format(surface), CAIRO_FORMAT_ARGB32);
            EXPECT_EQ(cairo_image_surface_get_width(surface), c.width);
            EXPECT_EQ(cairo_image_surface_get_height(surface), c.height);
            // The stride must be exactly width * 4, with no padding, so every byte count below
            // holds.
            ASSERT_EQ(cairo_image_surface_get_stride(surface), c.width * 4);
            unsigned char* data = cairo_image_surface_get_data(surface);
            const std::size_t bytes = static_cast<std::size_t>(c.width) * c.height * 4;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % (std::uintptr_t{2} << 20) == 0, c.atHugePage);
            // A clear surface is always checked for zeros. A surface to fill is checked only when
            // it sits at a huge page.
            if (!toFill || c.atHugePage) {
                bool clear = true;
                for (std::size_t i = 0; i < bytes && clear; ++i) clear = data[i] == 0;
                EXPECT_TRUE(clear);
            }
            // Every pixel is Cairo's to draw on.
            cairo_t* cr = cairo_create(surface);
            cairo_set_source_rgba(cr, 1, 1, 1, 1);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_flush(surface);
            // After a white paint, the first byte and the very last byte both read 0xFF, so the
            // whole span up to the last row's end belongs to the surface.
            EXPECT_EQ(data[0], 0xFF);
            EXPECT_EQ(data[bytes - 1], 0xFF);
            cairo_surface_destroy(surface);
        }
    }
}

}  // namespace
