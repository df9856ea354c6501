#pragma once
// The app's window on the desktop (GTK 3). With the display open, a top-level
// window shows the application's key window at `scale` pixels a point and the
// desktop's input reaches it as the phone's would:
//   - the pointer's left button is a finger: press, move and release become
//     touches through the window's hit test (taps, long presses, swipes, pans);
//   - the wheel drags the scroll view under the pointer;
//   - keys go to the text field or text view that is first responder: text
//     through GTK's input-method context (its pre-edit is the input's marked
//     text, its commit inserts), Backspace, Delete, arrows, Home, End, Return
//     as the return key, Ctrl+A/C/X/V; the app's copies go to the desktop's
//     clipboard, and a paste takes another program's copy (only then, and only
//     as much of it as a paste inserts);
//   - losing the focus makes the application inactive and getting it back active;
//     minimising sends it to the background, restoring brings it to the foreground.
// The window can be resized: the screen is drawn at the largest scale that fits it,
// centred, keeping the phone's aspect (black around it where the window's differs).
//
// The frame clock: a frame is drawn only after the main run loop has run something
// that may change a view (a block, a timer, an event; not a wake-up, nor a deadline
// that passed with nothing run, nor what a frame itself set off), after the window
// changed size, and while something animates (setAnimating); at most once a display
// frame, and only the tiles that changed are sent to the display: an idle app draws
// nothing. A click or key is drawn in the loop turn it came in, once what its handlers
// queued has run, not at the next frame boundary. While nothing of the window shows
// (iconified, withdrawn, or wholly covered where the server says so) no frame is drawn
// nor sent, whatever runs or animates; the first frame once it shows again is drawn whole.
//
// The only code besides the web engine that sees GTK. Main thread.

#include <cstdint>
#include <functional>

#include "platform/ui/Geometry.h"

namespace display {

struct Options {
    // Pixels a point; 0: the largest quarter step that fits the desktop's work area
    // (at least 0.5).
    double scale = 0;
    // The screen size in points (the main screen's when empty).
    ui::Size screen{};
};

// Opens the window. False when there is no display (or it is open already).
bool open(const Options& options = {});
bool isOpen();
// Closes the window (nothing when it is not open).
void close();

// Runs on the main loop when the person closes the window.
void setCloseHandler(std::function<void()> handler);
// Runs when the connection to the display breaks. The loop cannot go on: the
// handler ends the run as a termination does and exits the process; should it
// return, the process exits with status 1.
void setLostHandler(std::function<void()> handler);

// Something on the screen is moving: while `animating` answers true (asked on the main
// thread whenever the loop is about to wait), the window draws a frame every display
// frame, however idle the loop; once it answers false, frames follow work alone. One
// query for the process; a new one replaces the last, an empty one removes it.
void setAnimating(std::function<bool()> animating);

// Gives up the connection to the display; any thread, for a stop that cannot wait on a
// display that does not answer. The connection is shut: what waits on it returns, and
// the display counts as lost (the lost handler runs on the thread that was waiting, or
// next uses it). False when no window has opened a connection.
bool giveUpDisplay();

// The scale the open window uses (0 when closed).
double scale();
// The scale for `screen` on a work area of `area` pixels, as open() picks it.
double fittingScale(ui::Size screen, ui::Size area);

// --- for tests and benchmarks ---
// The window's X11 id (0 when closed or not on X11).
unsigned long nativeWindow();
// Frames drawn and sent so far (frames that changed no pixel are not sent).
std::uint64_t framesShown();
// Frames drawn so far, sent or not.
std::uint64_t framesDrawn();
// Of those, the frames that redrew only the parts of the window the work since the frame
// before said it changed (a banner's turn redraws the banner).
std::uint64_t framesDrawnInPart();
// Told the time each frame took (drawing, comparing and sending), in seconds.
void setFrameObserver(std::function<void(double seconds)> observer);
// Replaces the window's input-method context with `context` (a GtkIMContext*;
// the display takes a reference). Null puts the desktop's own back.
void useInputMethod(void* context);

}  // namespace display
