#pragma once
// GTK's start, shared by the window and the web engine: whichever needs it first starts
// it, once. Main thread, but for startToolkitEarly().

namespace display {

// Starts GTK if it has not started: numbers and dates stay in the C locale, GLib's main
// context joins the main run loop, the GL variables engine::keepGlOutOfThisProcess()
// set for GDK are put back, and so is the one engine::holdAccessibilityBridge() set
// (the processes the app starts see none of them). Returns whether GTK found a display.
bool startToolkit();
// Starts GTK's accessibility bridge when engine::holdAccessibilityBridge() held it back
// from GTK's start (once; main thread, after startToolkit()).
void startAccessibility();
// Opens GTK's display on the calling thread (a worker, from the start of a run that is
// to open the window), while the main thread does not touch GTK: startToolkit() then
// takes it as it is (waiting for it while it is under way) and finishes the start.
void startToolkitEarly();

}  // namespace display
