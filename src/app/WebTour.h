#pragma once
// What the tour's walks do on web pages: wait until a page has loaded and a
// script holds in it, and tap an element of the page where a person would.

#include <string>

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

}  // namespace kvn
