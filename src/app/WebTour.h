#pragma once
// What the tour's walks do on web pages: wait until a page has loaded and a
// script holds in it, and tap an element of the page where a person would.

#include "platform/ui/Geometry.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class WebView;
class Window;
}  // namespace ui

namespace kvn {

// Waits until `webView` has loaded and the script `ready` holds in it, then
// renews the page's picture.
bool waitForWebPage(ui::WebView& webView, const std::string& ready);
// Taps the element with that id at its centre (scrolled into view first); false
// when the page has no such element.
bool tapWebElement(ui::Window& window, ui::WebView& webView, const std::string& id);

// The web pages a person sees in the window: each shown web view that a tap at
// its centre reaches.
std::vector<std::shared_ptr<ui::WebView>> webPagesInSight(ui::Window& window);
// Before a picture: waits, at most `seconds` of real time and with the virtual
// clock standing still, until the replies and page loads under way have arrived,
// then renews the picture of every web page in sight. False when the time ran out.
bool waitForScreen(ui::Window& window, double seconds);

}  // namespace kvn
