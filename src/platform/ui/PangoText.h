#pragma once
// Internal to the UI module: builds the Pango layouts that TextMeasure measures
// and Painter draws, so both follow one set of rules. Include only from .cpp.

#include "platform/ui/TextMeasure.h"

#include <pango/pangocairo.h>

#include <string>
#include <vector>

namespace ui::pangotext {

// A layout of `text` (invalid UTF-8 replaced) in `style`, wrapped at `width`
// when above 0, limited to `maxLines` when above 0 (truncation modes put the
// ellipsis on the last line kept). The caller unrefs it.
PangoLayout* createLayout(PangoContext* context, const std::string& text, const std::vector<TextRun>& runs,
                          const TextStyle& style, double width, int maxLines);

// Bottom of the current line's ink-independent (logical) extent, in Pango
// units: unlike the line's y-range it leaves out the half of the line spacing
// that Pango gives the space below a line.
int lineBottom(PangoLayoutIter* iter);

// Size of the first `maxLines` lines (all when 0) and, optionally, their count.
Size measure(PangoLayout* layout, int maxLines, int* linesOut = nullptr);

// Font options that keep metrics independent of the drawing scale.
void applyFontOptions(PangoContext* context);

// Byte offset in UTF-8 `text` of the UTF-16 offset `units` (clamped to the end).
std::size_t utf8Offset(const std::string& text, std::size_t units);

}  // namespace ui::pangotext
