#pragma once
// The web view's engine (WebKitGTK) and the window on a real display (GTK 3), as the
// app reaches them. Each lives in a module of its own: the window module (GDK and
// Xlib: the display; GTK's start, its library loaded after the window's first frame)
// and the web module (WebKitGTK) on top of it. The web module loads with the first web
// view or website-data call, the window module with the window (or with the web
// module), or ahead of the first page once a run's window has drawn its first frame
// (prepareWeb): a run without a window that shows no page neither links nor loads
// WebKitGTK or the GL driver, nor GTK. A module loads on a thread of its own, which the
// main thread waits for no longer than opening the display may take; past that it goes
// on without the module (no window, no web pages). Test programs and benchmarks link
// both in (kvn_engine_linked); the app loads them (kvn_engine_loaded). Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"

namespace ui {
class WebView;
class WebsiteDataStore;
}  // namespace ui

namespace engine {

// Keeps the system's GL driver out of this process (pages are drawn in software; the
// web processes keep theirs). Call at the start of the program, before any thread
// starts: it sets the environment, which the engine puts back once GTK has started.
void keepGlOutOfThisProcess();

// Puts web views and the website data store in place; the web module loads with the
// first web view or data call (on a worker, waited for no longer than the display: see
// displayProblem). Without it web views are none and the data store only counts.
void install();

struct WindowOptions {
    // Pixels a point; 0: the largest quarter step that fits the desktop.
    double scale = 0;
    // The screen size in points (the main screen's when empty).
    ui::Size screen{};
};
// Opens the app's window on the desktop. False without a display (the window module is
// not loaded when no display is named), without the module, or when it is open already.
bool openWindow(const WindowOptions& options);
// Starts loading the window module on a worker thread when a display is named, and
// opening GDK's display there, so that openWindow() finds both done (it waits for what
// is under way). Call it early in a run that is to open the window, before anything
// else could start GTK; nothing without a display. The web module is not loaded.
void loadWindowInBackground();
// Loads the web module (on a worker) and starts the engine with a blank page on the main
// loop, so that the first web page does not wait for the engine and its web process (see
// webkit::prepare). Nothing without a display, and nothing (said once in the log) when
// an earlier start ahead in this app home ended its run: the mark it leaves there stays
// until a web process has come up.
void prepareWeb();
// Told by the engine that a web process is up (a page's load committed or ended, or its
// process ended without ending the app's): clears the mark of the start ahead.
void webProcessUp();
// Told that the run ends of its own accord (stopped, its window closed): the mark of its
// own start ahead goes, as no web process was seen to fail; a mark an earlier run left
// stays until a web process is up.
void runEnds();
// Opens the display the window is to show on (waiting for loadWindowInBackground's
// opening); none when it is open, else one line on why it cannot be: no display named,
// none there, the connection refused or turned away, or dropped again and again while
// starting (a busy server is waited for). Main thread.
std::optional<std::string> displayProblem();
// Ends the start's waits for the window's module and the display, now and from now on
// (any thread: a stop's): displayProblem() says the start was stopped, and openWindow()
// opens nothing.
void stopWaiting();
// Whether the display named is an X server that lets the app in now, asked over its
// socket (or TCP port) while the window's module may still be loading (see DisplayProbe). The
// connection that asked is held until displayProblem() has answered: a virtual server
// whose last client leaves starts over, and would drop the window's own connection
// while it does. Main thread.
bool displayLetsAppIn();
// Closes the window (nothing when it is not open).
void closeWindow();
// Runs on the main loop when the person closes the window.
void setWindowCloseHandler(std::function<void()> handler);
// Runs when the connection to the display breaks; see display::setLostHandler.
void setDisplayLostHandler(std::function<void()> handler);
// The scale the open window uses (0 when closed).
double windowScale();
// Gives up the connection to the display, from any thread (see display::giveUpDisplay):
// what waits on a display that does not answer returns, and the display counts as lost.
// False when there is none to give up.
bool giveUpDisplay();
// Runs after each frame the open window draws and sends to the display, told the
// seconds it took; an empty one stops. Nothing while no window is open.
void setFrameObserver(std::function<void(double seconds)> observer);

// Whether the window module, and the web module, are in the process (loaded or linked).
bool windowLoaded();
bool webLoaded();
// Whether a module's load has started and not ended: the loader's lock is held meanwhile,
// and the exit waits on it. Any thread.
bool loadUnderWay();

// --- between the app and the module ---

// The variables keepGlOutOfThisProcess() set, which the engine puts back.
struct GlEnvironment {
    bool gdkGl = false;
    bool eglVendors = false;
    bool displayStarted = false;
};
GlEnvironment& glEnvironment();

// The modules' entry points.
struct WebTable {
    std::shared_ptr<ui::WebView> (*createWebView)(const ui::Rect& frame);
    std::shared_ptr<ui::WebsiteDataStore> (*newWebsiteDataStore)();
    // Starts the engine ahead; false when it starts nothing (see webkit::prepare).
    bool (*prepare)();
};
struct WindowTable {
    // Opens GDK's display on a worker ahead of the window (see display::startToolkitEarly).
    void (*startEarly)();
    // Opens GDK's display (waiting for startEarly's); empty, or why there is none.
    std::string (*displayProblem)();
    // Ends the waits for the display's open (see display::stopWaiting).
    void (*stopWaiting)();
    bool (*openWindow)(const WindowOptions& options);
    void (*closeWindow)();
    void (*setCloseHandler)(std::function<void()> handler);
    void (*setLostHandler)(std::function<void()> handler);
    double (*scale)();
    void (*setFrameObserver)(std::function<void(double)> observer);
    bool (*giveUpDisplay)();
};
// A module's table, loading it first when `load` (once, from any thread; a failure is
// logged and gives null). The web module loads the window module first.
// kvn_engine_linked and kvn_engine_loaded define them.
const WindowTable* windowTable(bool load);
const WebTable* webTable(bool load);

}  // namespace engine

// Each module's one exported entry point.
extern "C" const engine::WindowTable* kvnWindowTable();
extern "C" const engine::WebTable* kvnWebTable();
