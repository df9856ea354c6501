#pragma once
// The web view's engine: WebKitGTK, one offscreen GTK window per web view. The
// only library that includes GTK or WebKit headers; the rest of the app sees
// ui::WebView, ui::JsBridge and ui::WebsiteDataStore.
//
// install() starts GTK once (C locale, no display: web views still exist but
// their loads fail), hooks GLib's main context into the main run loop and puts
// the engine's web view factory and website data store in place. Main thread.

namespace webkit {

// Installs the engine; returns whether GTK found a display. GTK starts on the
// first call; every call puts the engine's factory and data store back in place.
bool install();
// Whether the engine runs with a display (loads can succeed).
bool hasDisplay();

}  // namespace webkit
