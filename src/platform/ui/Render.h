#pragma once
// Draws a view tree (a window, a screen's view, any view) into a PNG as a
// person would see it, at the screen's scale.

#include "platform/foundation/Bytes.h"

#include <string>

namespace ui {

class Painter;
class View;

// Lays the tree out where marked, then draws `view` at the origin of a picture
// of its bounds' size times `scale` (0: the main screen's scale). Empty bytes
// for an empty view or when the PNG cannot be made.
fnd::Bytes render(View& view, double scale = 0);
// The same, written whole to `path` (temporary file then rename). False on failure.
bool renderToFile(View& view, const std::string& path, double scale = 0);

// Draws `view` and its subviews in the painter's current coordinates, placed at
// its frame in them (frame origin, rotation about the centre, alpha,
// background, corners, clipping, draw(), subviews, border). Each view is drawn
// as it is shown now: its presentation, where a running animation has it.
void renderView(Painter& painter, const View& view);

}  // namespace ui
