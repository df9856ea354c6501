#pragma once
// GDK's and GTK's start, shared by the window and the web engine. The window module
// links GDK alone: the window's first frame needs no more, and GTK (with the
// accessibility bus, D-Bus and their libraries) loads and starts after it, or with the
// first web view. Main thread, but for startToolkitEarly().

#include <gtk/gtk.h>

#include <string>

namespace display {

// Starts GDK if it has not started: its display opened (or taken as the worker opened
// it), GLib's main context joined to the main run loop, the GL variables
// engine::keepGlOutOfThisProcess() set for GDK put back. Returns whether GDK found a
// display.
bool startDisplay();
// Starts GTK on top if it has not started (numbers and dates stay in the C locale):
// its library loaded when the window module came without it, then its own start on
// GDK's display. The window keeps its events. Returns whether GTK found a display.
bool startToolkit();
// Starts opening GDK's display (from the start of a run that is to open the window, on
// a worker), while the main thread does not touch GDK, and waits for it: startDisplay()
// then takes it as it is. The open runs on a thread of its own, and no caller waits for
// it longer than its bound (engine::displayWait() of silence, engine::displayWaitInAll()
// in all).
void startToolkitEarly();
// Opens GDK's display if no thread has (waiting for one under way, at most until the
// open's bound); empty when there is a display, else one line on why there is none
// (see DisplayProbe.h).
std::string displayProblem();
// Ends the waits for the display's open, now and from now on (any thread: a stop's): an
// open that has not ended counts as none.
void stopWaiting();

// The GTK functions the window calls, from GTK's library as loaded; null until
// startToolkit() has started GTK.
struct GtkCalls {
    decltype(&::gtk_main_do_event) main_do_event;
    decltype(&::gtk_im_multicontext_new) im_multicontext_new;
    decltype(&::gtk_im_context_set_client_window) im_context_set_client_window;
    decltype(&::gtk_im_context_focus_in) im_context_focus_in;
    decltype(&::gtk_im_context_focus_out) im_context_focus_out;
    decltype(&::gtk_im_context_reset) im_context_reset;
    decltype(&::gtk_im_context_set_cursor_location) im_context_set_cursor_location;
    decltype(&::gtk_im_context_get_preedit_string) im_context_get_preedit_string;
    decltype(&::gtk_im_context_filter_keypress) im_context_filter_keypress;
    decltype(&::gtk_clipboard_get) clipboard_get;
    decltype(&::gtk_clipboard_set_text) clipboard_set_text;
    decltype(&::gtk_clipboard_request_text) clipboard_request_text;
};
const GtkCalls* gtk();

// The window's events stay the window's after GTK's start (Display.cpp).
void keepWindowEvents();

}  // namespace display
