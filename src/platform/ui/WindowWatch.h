#pragma once
// Views that hear when they come into sight or go out of it: into a window or out of the
// last one they were in, through their own move or an ancestor's (a tab's screen taken off
// the window and put back), or with their window as the desktop shows or hides it
// (Window::setInSight). Few views watch (the banners); a move of any view asks only those.
// Main thread.

#include <functional>
#include <memory>

namespace ui {

class View;

// Whether `view` is in a window that is in sight.
bool inSight(const View& view);
// From now on, for as long as `view` lives, `moved` hears each time it comes into sight
// (true) or goes out of it (false).
void watchWindow(const std::shared_ptr<View>& view, std::function<void(bool inSight)> moved);
// Called by View after `moved` was added to a superview or removed from one, and by
// Window when it comes into sight or goes out of it.
void windowsMayHaveChanged(View& moved);

}  // namespace ui
