#pragma once
// New ARGB32 image surfaces for pictures and frames. One of a screenful or more takes its
// pixels straight from the kernel, at a huge-page boundary and asked to be backed by huge
// pages: it then costs a page fault or two when first drawn instead of hundreds (each one
// dear on a virtual machine), and needs no clearing, the kernel's pages coming zeroed.

struct _cairo_surface;  // cairo_surface_t, kept out of this header

namespace ui {

// A new clear surface of `width` x `height` pixels, rows of `width * 4` bytes; none when
// it cannot be made.
_cairo_surface* newClearSurface(int width, int height);
// The same, its pixels not cleared first: for a caller about to write every one.
_cairo_surface* newSurfaceToFill(int width, int height);

}  // namespace ui
