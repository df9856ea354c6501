#pragma once
// GTK's start, shared by the window and the web engine: whichever needs it first starts
// it, once. Main thread.

namespace display {

// Starts GTK if it has not started: numbers and dates stay in the C locale, GLib's main
// context joins the main run loop, the GL variables engine::keepGlOutOfThisProcess()
// set for GDK are put back. Returns whether GTK found a display.
bool startToolkit();
// Whether GTK has started.
bool toolkitStarted();

}  // namespace display
