#pragma once
// The web view's engine: WebKitGTK, one offscreen GTK window per web view. The
// only library that includes GTK or WebKit headers; the rest of the app sees
// ui::WebView, ui::JsBridge and ui::WebsiteDataStore.
//
// install() puts the engine's web view factory and website data store in place.
// The engine starts when the first web view or website-data call needs it, GTK with it
// when the window has not started it (display/Toolkit.h; no display: web views still
// exist but their loads fail), or when a run in its window starts it ahead (prepare). While the app
// is in its window, each page renews its picture whenever it draws something new
// (typing, a focus ring, its own scrolling); otherwise pictures are renewed after
// loads, resizes and on request.
// Main thread.

#include <memory>

#include "platform/ui/Geometry.h"

namespace ui {
class WebView;
class WebsiteDataStore;
}  // namespace ui

namespace webkit {

// Installs the engine (again: every call puts its factory and data store back in place).
void install();
// Whether the engine runs with a display (loads can succeed); starts GTK if it has not started.
bool hasDisplay();
// Whether the engine has started (and GTK with it, if the window had not started it).
bool hasStarted();
// A web view of the engine, and the engine's website data store (what install() puts
// in place).
std::shared_ptr<ui::WebView> createWebView(const ui::Rect& frame);
std::shared_ptr<ui::WebsiteDataStore> newWebsiteDataStore();
// Starts the engine and its web process ahead of the first page, with a blank page whose
// process the first web view takes over, so that the first page draws as soon as later
// ones do. Nothing once a web view exists, or without a display; true when it started
// the blank page (engine::webProcessUp() follows once its web process is up).
bool prepare();

}  // namespace webkit
