#pragma once
// Internal to the UI module: the Pango layouts that TextMeasure measures and
// Painter draws, built by one set of rules and kept in one bounded cache per
// thread, so a label is laid out once and not again on every measure and frame.
// Include only from .cpp.

#include "platform/ui/TextMeasure.h"

#include <pango/pangocairo.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ui::pangotext {

// A laid-out text with its line metrics (Pango units), shared with the cache:
// hold it only while measuring or drawing with it.
struct Layout {
    PangoLayout* layout = nullptr;  // owned reference
    bool empty = true;              // no text after making it valid UTF-8
    std::vector<int> lineWidths;    // logical width of each line
    std::vector<int> lineBottoms;   // bottom of each line's logical extent from the layout's top

    Layout() = default;
    ~Layout();
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    int lineCount() const { return static_cast<int>(lineBottoms.size()); }
    // Size of the first `maxLines` lines (all when 0) and, optionally, their count.
    Size measure(int maxLines, int* linesOut = nullptr) const;
};

// `text` (invalid UTF-8 replaced) in `style`, wrapped at `width` when above 0,
// limited to `maxLines` when above 0 (truncation modes put the ellipsis on the
// last line kept), laid out for measuring at 72 dpi without a transform.
std::shared_ptr<const Layout> measuringLayout(const std::string& text, const std::vector<TextRun>& runs,
                                              const TextStyle& style, double width, int maxLines);
// The same laid out for drawing into `cr` under its current transform (its
// translation aside), as pango_cairo_show_layout() expects.
std::shared_ptr<const Layout> drawingLayout(cairo_t* cr, const std::string& text, const std::vector<TextRun>& runs,
                                            const TextStyle& style, double width, int maxLines);

// This thread's cache made and its font map started (see TextMeasure::prepare).
void prepare();

// Layouts held by this thread's cache, and its bound.
std::size_t cachedLayoutCount();
// The font maps the threads' caches made that still live (a cache keeps one; one it
// started over from lives on only while a layout of it is held).
std::size_t liveFontMaps();
constexpr std::size_t kMaxCachedLayouts = 512;

// Byte offset in UTF-8 `text` of the UTF-16 offset `units` (clamped to the end).
std::size_t utf8Offset(const std::string& text, std::size_t units);

}  // namespace ui::pangotext
