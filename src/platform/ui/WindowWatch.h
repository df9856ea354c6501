#pragma once
// Views that hear when they come into a window or leave the last one they were in,
// through their own move or an ancestor's (a tab's screen taken off the window and put
// back). Few views watch (the banners); a move of any view asks only those. Main thread.

#include <functional>
#include <memory>

namespace ui {

class View;

// From now on, for as long as `view` lives, `moved` hears each time it comes into a
// window (true) or leaves the last one (false).
void watchWindow(const std::shared_ptr<View>& view, std::function<void(bool inWindow)> moved);
// Called by View after `moved` was added to a superview or removed from one.
void windowsMayHaveChanged(View& moved);

}  // namespace ui
