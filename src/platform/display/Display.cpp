#include "platform/display/Display.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "platform/display/ClipboardReader.h"
#include "platform/display/FrameRenderer.h"
#include "platform/display/PointerInput.h"
#include "platform/display/SharedPicture.h"
#include "platform/display/TextKeys.h"
#include "platform/display/Toolkit.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopIo.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

// Last: Xlib's macros (None, Status, ...) must not meet the headers above.
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#endif

namespace display {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Room the desktop keeps around a window (title bar, panels).
constexpr double kDecorationPixels = 48;
constexpr double kDefaultFrameSeconds = 1.0 / 60;
// The smallest and largest scales the window shows the screen at.
constexpr double kSmallestScale = 0.25;
constexpr double kLargestScale = 8.0;
// The most of the desktop's clipboard a paste reads: the paste limit's worth of text
// (a UTF-16 unit is at most three bytes of UTF-8).
constexpr std::size_t kMostPastedBytes = kMostPastedUnits * 3;

std::function<void()>& closeHandler() {
    static std::function<void()> handler;
    return handler;
}

std::function<void(double)>& frameObserver() {
    static std::function<void(double)> observer;
    return observer;
}

std::function<void()>& lostHandler() {
    static std::function<void()> handler;
    return handler;
}

std::function<bool()>& animatingQuery() {
    static std::function<bool()> query;
    return query;
}

class Desktop;
Desktop* gDesktop = nullptr;
// The X connection the window drew on, for giveUpDisplay (any thread); -1 when none.
std::atomic<int> gConnection{-1};

// Events for GTK's own windows (the pages' offscreen ones) go on to GTK; before GTK
// has started there are none.
void toToolkit(GdkEvent* event, gpointer) {
    if (const GtkCalls* calls = gtk()) calls->main_do_event(event);
}

// The frame clock: the main loop asks before it waits whether a frame is due.
class FrameClock : public fnd::RunLoopIo {
public:
    explicit FrameClock(Desktop& desktop) : desktop_(desktop) {}
    double prepare(std::vector<pollfd>& fds) override;
    void dispatch(std::span<const pollfd> fds) override;

private:
    Desktop& desktop_;
};

class Desktop {
public:
    Desktop(ui::Size screen, double scale) : screen_(screen), renderer_(screen, scale), clock_(*this) {}
    ~Desktop();

    bool start();
    // The window's events come to the window (GTK's start hands GDK's to GTK).
    static void takeEvents() { gdk_event_handler_set(onEvent, nullptr, nullptr); }
    double scale() const { return renderer_.scale(); }
    unsigned long nativeWindow() const;
    std::uint64_t frames() const { return frames_; }
    std::uint64_t framesDrawn() const { return framesDrawn_; }
    std::uint64_t framesDrawnInPart() const { return framesDrawnInPart_; }
    void useInputMethod(GtkIMContext* context);

    // --- the frame clock ---
    double secondsToFrame();
    void frameIfDue();

private:
    bool frameWanted() const;
    bool animating() const;
    bool inputFrameQueued() const;
    void drawFrame();
    void drawSoon();
    void fitToWindow(int width, int height);
    void setSizeHints();
    std::pair<int, int> phoneShapedWithin(int width, int height) const;
    void keepOnMonitor(bool grew);
    void present(const cairo_region_t* region);
    void paint(cairo_t* cr, const cairo_region_t* region);
    bool putImage(const cairo_region_t* region);
    cairo_surface_t* windowSurface();
    void followFirstResponder();
    void syncPasteboard();
    std::shared_ptr<ui::Window> appWindow() const { return ui::Application::shared().keyWindow(); }
    SteadyClock::duration frameDuration() const {
        return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(frameSeconds_));
    }
    ui::Point points(double x, double y) const { return {(x - offsetX_) / scale(), (y - offsetY_) / scale()}; }
    void pasteFromClipboard(std::uint32_t time);
    void releaseInputMethod();
    static void dropMultiPresses(GdkWindow* native);

    void startInput();

    static void onEvent(GdkEvent* event, gpointer);
    void onExpose(const GdkEventExpose& event);
    void onConfigure(const GdkEventConfigure& event);
    void onButton(const GdkEventButton& event);
    void onMotion(const GdkEventMotion& event);
    void onScroll(const GdkEventScroll& event);
    void onKey(GdkEventKey* event);
    void onFocus(const GdkEventFocus& event);
    void onWindowState(const GdkEventWindowState& event);
    void onVisibility(const GdkEventVisibility& event);
    // Whether the window shows nothing of itself (iconified, withdrawn or wholly covered).
    bool unseen() const { return iconified_ || withdrawn_ || obscured_; }
    // Seen or not now: once seen again, the next frame is drawn whole.
    void seenChanged(bool wasUnseen);
    static void onCommit(GtkIMContext*, gchar* text, gpointer self);
    static void onPreeditChanged(GtkIMContext* context, gpointer self);

    ui::Size screen_;
    FrameRenderer renderer_;
    FrameClock clock_;
    bool clockRegistered_ = false;
    GdkWindow* window_ = nullptr;
    // On X11, the window itself as Cairo paints it; none until the first frame, and
    // none elsewhere (GDK's drawing cycle paints it then).
    cairo_surface_t* windowSurface_ = nullptr;
    bool windowSurfaceTried_ = false;
    // On X11 with a 24-bit true-colour visual, the graphics context frames are put with.
    void* putGc_ = nullptr;   // GC
    bool putTried_ = false;
    // The frame's pixels shared with the server, where it can share memory with us.
    std::unique_ptr<SharedPicture> shared_;
    bool sharedTried_ = false;
    // GTK, the input method and the clipboard are set up after the first frame (or with
    // the first key, if sooner): GTK loads then, and its start, settings and theme are
    // nothing the window, painting itself, needs for its first frame.
    bool inputStarted_ = false;
    GtkIMContext* im_ = nullptr;
    std::vector<gulong> imSignals_;
    GtkClipboard* clipboard_ = nullptr;
    PointerInput pointer_;
    // The window's size in pixels and where the screen's picture sits in it (centred,
    // black around it when the window's aspect is not the screen's).
    int windowWidth_ = 0, windowHeight_ = 0;
    int offsetX_ = 0, offsetY_ = 0;
    // The largest size the window may take (its monitor's work area less the desktop's
    // frame, of the phone's shape); 0 until known.
    int maxWidth_ = 0, maxHeight_ = 0;
    // What the main loop had done when the last frame ended; a frame is wanted once it
    // has done more (a block, a timer, an event), once the window changed size, or while
    // something animates.
    std::uint64_t drawnAt_ = ~std::uint64_t{0};
    // How much of it had said it showed only in part of the window (fnd::workShowsOnlyInPart).
    std::uint64_t drawnInPartAt_ = 0;
    bool undrawnWork_ = false;
    bool resized_ = false;
    SteadyClock::time_point nextFrame_{};
    // Input's frames come at once (drawSoon), at most one a display frame.
    bool inputFrameQueued_ = false;
    std::uint64_t inputFramesQueued_ = 0;   // the last queued one draws
    SteadyClock::time_point inputFrameQueuedAt_{};
    SteadyClock::time_point nextInputFrame_{};
    double frameSeconds_ = kDefaultFrameSeconds;
    std::uint64_t frames_ = 0;
    std::uint64_t framesDrawn_ = 0;
    std::uint64_t framesDrawnInPart_ = 0;
    std::uint64_t pasteboardSeen_ = 0;
    bool focused_ = false;
    bool iconified_ = false;
    bool withdrawn_ = false;
    bool obscured_ = false;
    std::weak_ptr<ui::View> imFocus_;
    bool imFocused_ = false;
    // The app's window, told it is out of sight while this one shows nothing.
    std::weak_ptr<ui::Window> outOfSight_;
};

double FrameClock::prepare(std::vector<pollfd>&) { return desktop_.secondsToFrame(); }

void FrameClock::dispatch(std::span<const pollfd>) { desktop_.frameIfDue(); }

#ifdef GDK_WINDOWING_X11
// The display's connection broke: Xlib calls this and exits once it returns.
int onDisplayLost(Display*) {
    static bool once = false;
    if (!once) {
        once = true;
        fnd::AppLog::log("display: the connection to the display was lost");
        if (auto& handler = lostHandler()) handler();
    }
    std::_Exit(1);
}
#endif

bool Desktop::start() {
    // A bare GDK window: the app paints all of it, so GTK's widgets (and the theme they
    // load) stay out of its start. Its events come through GDK's event handler; the rest
    // of GTK's (the pages' offscreen windows) go on to GTK.
    GdkWindowAttr attributes{};
    attributes.title = const_cast<gchar*>("Korvena");
    attributes.width = renderer_.pixelWidth();
    attributes.height = renderer_.pixelHeight();
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.window_type = GDK_WINDOW_TOPLEVEL;
    attributes.type_hint = GDK_WINDOW_TYPE_HINT_NORMAL;
    attributes.event_mask = GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                            GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                            GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK | GDK_STRUCTURE_MASK |
                            GDK_VISIBILITY_NOTIFY_MASK;
    window_ = gdk_window_new(nullptr, &attributes, GDK_WA_TITLE | GDK_WA_TYPE_HINT);
    if (!window_) return false;
    windowWidth_ = renderer_.pixelWidth();
    windowHeight_ = renderer_.pixelHeight();
    // Resizable, keeping the screen's aspect where the window manager keeps it, up to its
    // monitor's work area; the screen's picture scales to fit the window (fitToWindow).
    keepOnMonitor(false);
    setSizeHints();
    // Every pointer move reaches the app: a fast drag's moves are not merged into one.
    gdk_window_set_event_compression(window_, FALSE);
    GdkDisplay* display = gdk_window_get_display(window_);
    if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, window_)) {
        const int rate = gdk_monitor_get_refresh_rate(monitor);   // millihertz
        if (rate >= 20000 && rate <= 500000) frameSeconds_ = 1000.0 / rate;
    }
    pasteboardSeen_ = ui::Pasteboard::general().changeCount();
    takeEvents();

#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) {
        XSetIOErrorHandler(onDisplayLost);
        gConnection.store(ConnectionNumber(GDK_DISPLAY_XDISPLAY(display)));
        // The class a desktop groups the window by and finds its icon and launcher with;
        // set before the window is mapped, when window managers read it.
        XClassHint classHint{};
        classHint.res_name = const_cast<char*>("korvena");
        classHint.res_class = const_cast<char*>("Korvena");
        XSetClassHint(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(window_), &classHint);
    }
#endif
    gdk_window_show(window_);
    fnd::addRunLoopIo(&clock_);
    clockRegistered_ = true;
    return true;
}

void Desktop::startInput() {
    if (inputStarted_ || !window_) return;
    inputStarted_ = true;
    // GTK starts here, after the first frame, unless a web view started it.
    if (!startToolkit()) return;
    if (!im_) useInputMethod(nullptr);
    clipboard_ = gtk()->clipboard_get(GDK_SELECTION_CLIPBOARD);
}

Desktop::~Desktop() {
    if (clockRegistered_) fnd::removeRunLoopIo(&clock_);
    // With no display, the app's window counts as shown again.
    if (auto window = outOfSight_.lock()) window->setInSight(true);
    if (auto window = appWindow(); window && pointer_.isDown()) pointer_.cancel(*window);
    releaseInputMethod();
    dropClipboardReads();
    if (windowSurface_) cairo_surface_destroy(windowSurface_);
    shared_.reset();
#ifdef GDK_WINDOWING_X11
    if (putGc_) XFreeGC(GDK_WINDOW_XDISPLAY(window_), static_cast<GC>(putGc_));
#endif
    if (window_) {
        // The window's last events (a focus that goes with it) reach nobody.
        gdk_event_handler_set(toToolkit, nullptr, nullptr);
        gdk_window_destroy(window_);
        window_ = nullptr;
    }
}

void Desktop::releaseInputMethod() {
    if (im_) {
        for (gulong id : imSignals_) g_signal_handler_disconnect(im_, id);
        imSignals_.clear();
        if (imFocused_) gtk()->im_context_focus_out(im_);
        gtk()->im_context_set_client_window(im_, nullptr);
        g_object_unref(im_);
        im_ = nullptr;
    }
    imFocused_ = false;
    imFocus_.reset();
}

void Desktop::useInputMethod(GtkIMContext* context) {
    releaseInputMethod();
    if (!window_ || !startToolkit()) return;
    im_ = context ? static_cast<GtkIMContext*>(g_object_ref(context)) : gtk()->im_multicontext_new();
    gtk()->im_context_set_client_window(im_, window_);
    imSignals_.push_back(g_signal_connect(im_, "commit", G_CALLBACK(onCommit), this));
    imSignals_.push_back(g_signal_connect(im_, "preedit-changed", G_CALLBACK(onPreeditChanged), this));
    followFirstResponder();
}

unsigned long Desktop::nativeWindow() const {
#ifdef GDK_WINDOWING_X11
    if (window_ && GDK_IS_X11_WINDOW(window_)) return GDK_WINDOW_XID(window_);
#endif
    return 0;
}

// ---- frames

// A frame is wanted after the main loop has run something that may have changed a
// view (see fnd::runLoopWorkDone: not a wake-up, nor a deadline that passed with nothing
// run), after the window changed size, and while something animates (the views' animations, or what setAnimating tells).
bool Desktop::frameWanted() const {
    // Nothing of the window shows: nothing is drawn, and the work meanwhile is drawn (whole)
    // once it shows again.
    if (unseen()) return false;
    // On virtual time a view moves only when the clock is moved, which is work: a frame
    // every refresh there would keep the loop from ever going idle.
    if (resized_ || fnd::runLoopWorkDone() != drawnAt_) return true;
    return animating();
}

bool Desktop::animating() const {
    if (!fnd::Clock::isVirtual() && ui::Animation::isAnimating()) return true;
    const auto& query = animatingQuery();
    return query && query();
}

// Input's frame is on the loop's queue (drawSoon); one the loop dropped (a reset) is
// given up after a display frame.
bool Desktop::inputFrameQueued() const {
    return inputFrameQueued_ && SteadyClock::now() - inputFrameQueuedAt_ < frameDuration();
}

double Desktop::secondsToFrame() {
    syncPasteboard();
    if (inputFrameQueued() || !frameWanted()) return -1;
    const auto now = SteadyClock::now();
    if (now >= nextFrame_) return 0;
    return std::chrono::duration<double>(nextFrame_ - now).count();
}

void Desktop::frameIfDue() {
    if (inputFrameQueued() || SteadyClock::now() < nextFrame_ || !frameWanted()) return;
    drawFrame();
}

// A click or key is drawn in the loop turn it came in, not at the next frame boundary:
// the frame is queued behind what the event's handlers queued (a press and its release
// in one turn: behind the release's), so it shows their changes. At most one such frame
// a display frame; input that comes faster is drawn on the frame clock.
void Desktop::drawSoon() {
    if (unseen()) return;
    const auto now = SteadyClock::now();
    if (!inputFrameQueued()) {
        if (now < nextFrame_ && now < nextInputFrame_) return;
        inputFrameQueued_ = true;
        inputFrameQueuedAt_ = now;
    }
    fnd::dispatch::main([queued = ++inputFramesQueued_] {
        Desktop* self = gDesktop;
        if (!self || !self->inputFrameQueued_ || self->inputFramesQueued_ != queued) return;
        self->inputFrameQueued_ = false;
        if (self->unseen()) return;
        self->nextInputFrame_ = SteadyClock::now() + self->frameDuration();
        self->drawFrame();
    });
}

void Desktop::drawFrame() {
    // What the frame sets off on the loop (pictures marking the turn they were drawn in,
    // layout) is no reason for another frame.
    const fnd::UncountedWork ownWork;
    const auto started = SteadyClock::now();
    const double clockAtStart = fnd::Clock::now();
    nextFrame_ = started + frameDuration();
    const bool whole = std::exchange(resized_, false);
    // Only the parts of the window that changed are drawn again when all the work since
    // the last frame said where it changed, and nothing animates.
    const auto parts = ui::takeChangedParts();
    const auto work = fnd::runLoopWorkDone() - drawnAt_, inPart = fnd::runLoopWorkShownInPart() - drawnInPartAt_;
    const bool onlyParts =
        !whole && !undrawnWork_ && !parts.empty() && work > 0 && work == inPart && !animating();
    auto window = appWindow();
    GdkWindow* native = window_;
    // Work passed over with no window to draw is drawn whole with the next frame.
    undrawnWork_ = !(window && native);
    if (window && native) {
        ++framesDrawn_;
        if (onlyParts) ++framesDrawnInPart_;
        const auto tiles = renderer_.draw(*window, onlyParts ? &parts : nullptr);
        if (!tiles.empty()) {
            const cairo_rectangle_int_t all{0, 0, windowWidth_, windowHeight_};
            cairo_region_t* region = whole ? cairo_region_create_rectangle(&all) : cairo_region_create();
            for (const auto& tile : tiles) {
                const cairo_rectangle_int_t rect{tile.x + offsetX_, tile.y + offsetY_, tile.width, tile.height};
                cairo_region_union_rectangle(region, &rect);
            }
            present(region);
            cairo_region_destroy(region);
            gdk_display_flush(gdk_window_get_display(native));
            ++frames_;
            if (auto& observer = frameObserver())
                observer(std::chrono::duration<double>(SteadyClock::now() - started).count());
        }
        // The slides' next steps come a display frame after this one, and are drawn in
        // the turn they come in.
        ui::ScrollView::keepTimeWithFrame(clockAtStart);
    }
    if (frames_ > 0) startInput();
    followFirstResponder();
    // What the frame itself ran (layout, the GDK calls) counts as seen.
    drawnAt_ = fnd::runLoopWorkDone();
    drawnInPartAt_ = fnd::runLoopWorkShownInPart();
}

// The input method follows the text input that is first responder.
void Desktop::followFirstResponder() {
    if (!im_) return;
    const bool hasInput = TextKeys::hasTextInput();
    const auto responder = hasInput ? ui::View::currentFirstResponder() : nullptr;
    if (responder != imFocus_.lock() || imFocused_ != (hasInput && focused_)) {
        if (imFocused_) {
            gtk()->im_context_reset(im_);
            gtk()->im_context_focus_out(im_);
            imFocused_ = false;
        }
        imFocus_ = responder;
        if (hasInput && focused_) {
            gtk()->im_context_focus_in(im_);
            imFocused_ = true;
        }
    }
    if (auto rect = TextKeys::inputRect()) {
        const GdkRectangle area{static_cast<int>(rect->x() * scale()) + offsetX_,
                                static_cast<int>(rect->y() * scale()) + offsetY_,
                                static_cast<int>(rect->width() * scale()), static_cast<int>(rect->height() * scale())};
        gtk()->im_context_set_cursor_location(im_, &area);
    }
}

// The app's copies go to the desktop's clipboard.
void Desktop::syncPasteboard() {
    if (!clipboard_) return;   // until the clipboard is set up, the copies wait for it
    auto& pasteboard = ui::Pasteboard::general();
    const auto count = pasteboard.changeCount();
    if (count == pasteboardSeen_) return;
    pasteboardSeen_ = count;
    if (const auto text = pasteboard.string())
        gtk()->clipboard_set_text(clipboard_, text->c_str(), static_cast<gint>(text->size()));
}

// A paste takes the desktop's clipboard when another program owns it: only then, and only
// as much of its text as a paste can insert (a huge copy is never read whole). The app's
// own copies are on the pasteboard already.
void Desktop::pasteFromClipboard(std::uint32_t time) {
    if (!clipboard_) {
        TextKeys::press(EditKey::Paste);
        return;
    }
    const auto owner = clipboardOwner();
    if (owner && *owner != ClipboardOwner::Other) {
        TextKeys::press(EditKey::Paste);
        return;
    }
    // Only the owner's own text is pasted: an owner that has none, answers with something
    // else or not in time gets nothing pasted, and the pasteboard keeps what it has (an
    // older copy of the app's own may be a password).
    const auto pasteText = [](const std::string& text) {
        if (!gDesktop) return;
        fnd::eventReachedApp();
        auto& pasteboard = ui::Pasteboard::general();
        if (pasteboard.string() != text) {
            pasteboard.setString(text);
            gDesktop->pasteboardSeen_ = pasteboard.changeCount();
        }
        TextKeys::paste(text);
    };
    if (owner && readClipboardText(time, kMostPastedBytes, pasteText)) return;
    // Elsewhere GTK reads the clipboard (whole).
    struct Request {
        fnd::PendingWork pending;
        decltype(pasteText) paste;
    };
    gtk()->clipboard_request_text(
        clipboard_,
        [](GtkClipboard*, const gchar* text, gpointer data) {
            std::unique_ptr<Request> request(static_cast<Request*>(data));
            if (text) request->paste(cutAtCharacter(text, kMostPastedBytes));
        },
        new Request{{}, pasteText});
}

// ---- the window's events

// The window's events come here; every other window's go on to GTK.
void Desktop::onEvent(GdkEvent* event, gpointer) {
    Desktop* self = gDesktop;
    if (!self || event->any.window != self->window_) {
        toToolkit(event, nullptr);
        return;
    }
    // What the window lost is painted again from the last frame: no new frame for it;
    // nor for the pointer moving with no button down, which moves nothing.
    if (event->type != GDK_EXPOSE && (event->type != GDK_MOTION_NOTIFY || self->pointer_.isDown()))
        fnd::eventReachedApp();
    switch (event->type) {
        case GDK_EXPOSE: self->onExpose(event->expose); break;
        case GDK_CONFIGURE: self->onConfigure(event->configure); break;
        case GDK_BUTTON_PRESS:
        case GDK_BUTTON_RELEASE: self->onButton(event->button); break;
        case GDK_MOTION_NOTIFY: self->onMotion(event->motion); break;
        case GDK_SCROLL: self->onScroll(event->scroll); break;
        case GDK_KEY_PRESS:
        case GDK_KEY_RELEASE: self->onKey(&event->key); break;
        case GDK_FOCUS_CHANGE: self->onFocus(event->focus_change); break;
        case GDK_WINDOW_STATE: self->onWindowState(event->window_state); break;
        case GDK_VISIBILITY_NOTIFY: self->onVisibility(event->visibility); break;
        case GDK_DELETE:
            fnd::dispatch::main([] {
                if (auto& handler = closeHandler()) handler();
            });
            break;
        case GDK_GRAB_BROKEN:
            if (auto window = self->appWindow()) self->pointer_.cancel(*window);
            break;
        default: break;
    }
}

// What the display lost of the window is painted again from the last frame. Before the
// first frame there is none: that frame paints all of the window.
void Desktop::onExpose(const GdkEventExpose& event) {
    if (event.region && frames_ > 0 && !resized_) present(event.region);
}

void Desktop::onConfigure(const GdkEventConfigure& event) {
    const bool grew = event.width > windowWidth_ || event.height > windowHeight_;
    fitToWindow(event.width, event.height);
    keepOnMonitor(grew);
}

void Desktop::setSizeHints() {
    GdkGeometry size{};
    size.min_width = std::max(1, int(std::ceil(screen_.width * kSmallestScale)));
    size.min_height = std::max(1, int(std::ceil(screen_.height * kSmallestScale)));
    size.min_aspect = size.max_aspect = screen_.width / screen_.height;
    auto hints = GDK_HINT_MIN_SIZE | GDK_HINT_ASPECT;
    if (maxWidth_ > 0 && maxHeight_ > 0) {
        size.max_width = std::max(maxWidth_, size.min_width);
        size.max_height = std::max(maxHeight_, size.min_height);
        hints |= GDK_HINT_MAX_SIZE;
    }
    gdk_window_set_geometry_hints(window_, &size, GdkWindowHints(hints));
}

// The largest size of the phone's shape within `width` x `height`, never under the
// smallest scale.
std::pair<int, int> Desktop::phoneShapedWithin(int width, int height) const {
    const double fits = std::max(kSmallestScale, std::min(width / screen_.width, height / screen_.height));
    return {int(std::floor(screen_.width * fits)), int(std::floor(screen_.height * fits))};
}

// The window stays on its monitor. Its largest size is what the monitor's work area holds
// of the phone's shape, less the frame the desktop draws round the window: a hint to the
// window manager, which keeps it (and the shape) while a person drags an edge. Where none
// keeps it (no window manager, or a program resizing the window), a window that grows past
// the work area's edge is made smaller again, of the phone's shape, its top-left corner
// staying where it is; one too near the edge for that is moved in. A size that fits is
// left as it is (the picture keeps its shape within it), and so is a window that only
// moved, or one maximised or full-screen.
void Desktop::keepOnMonitor(bool grew) {
    GdkDisplay* display = gdk_window_get_display(window_);
    GdkMonitor* monitor = display ? gdk_display_get_monitor_at_window(display, window_) : nullptr;
    if (!monitor) return;
    GdkRectangle area{}, frame{};
    gdk_monitor_get_workarea(monitor, &area);
    if (area.width <= 0 || area.height <= 0) return;
    gdk_window_get_frame_extents(window_, &frame);
    const int aroundX = std::max(0, frame.width - windowWidth_), aroundY = std::max(0, frame.height - windowHeight_);
    const auto [maxWidth, maxHeight] = phoneShapedWithin(area.width - aroundX, area.height - aroundY);
    if (maxWidth != maxWidth_ || maxHeight != maxHeight_) {
        maxWidth_ = maxWidth;
        maxHeight_ = maxHeight;
        // Before the window is shown, start() sets the hints once.
        if (gdk_window_is_visible(window_)) setSizeHints();
    }
    if (!grew) return;
    if (gdk_window_get_state(window_) &
        (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_ICONIFIED))
        return;
    const int right = area.x + area.width, bottom = area.y + area.height;
    if (frame.x + frame.width <= right && frame.y + frame.height <= bottom) return;
    const int left = std::max(frame.x, area.x), top = std::max(frame.y, area.y);
    auto [width, height] = phoneShapedWithin(std::min(windowWidth_, right - left - aroundX),
                                             std::min(windowHeight_, bottom - top - aroundY));
    const auto [leastWidth, leastHeight] = phoneShapedWithin(0, 0);
    if (width <= leastWidth || height <= leastHeight) {
        // Too near the edge to grow there: the size the area holds, moved in.
        std::tie(width, height) = phoneShapedWithin(std::min(windowWidth_, maxWidth_), std::min(windowHeight_, maxHeight_));
        const int x = std::max(area.x, std::min(frame.x, right - width - aroundX));
        const int y = std::max(area.y, std::min(frame.y, bottom - height - aroundY));
        gdk_window_move_resize(window_, x, y, width, height);
    } else {
        gdk_window_resize(window_, width, height);
    }
    gdk_display_flush(display);
}

// The screen at the largest scale that fits the window, centred in it: the phone's
// aspect is kept whatever the window's.
void Desktop::fitToWindow(int width, int height) {
    if (width <= 0 || height <= 0 || (width == windowWidth_ && height == windowHeight_)) return;
    windowWidth_ = width;
    windowHeight_ = height;
    const double fits = std::min(width / screen_.width, height / screen_.height);
    const double scale = std::clamp(std::isfinite(fits) ? fits : 1.0, kSmallestScale, kLargestScale);
    if (auto window = appWindow(); window && pointer_.isDown() && scale != renderer_.scale()) pointer_.cancel(*window);
    renderer_.setScale(scale);
    offsetX_ = std::max(0, (width - renderer_.pixelWidth()) / 2);
    offsetY_ = std::max(0, (height - renderer_.pixelHeight()) / 2);
#ifdef GDK_WINDOWING_X11
    if (windowSurface_) cairo_xlib_surface_set_size(windowSurface_, width, height);
#endif
    resized_ = true;
}

// Paints `region` of the last frame onto the window. Each frame is whole in the
// renderer's front surface, so nothing is seen half-drawn without GDK's double
// buffering: on X11 the changed pixels go straight to the window, with no buffer on
// the display's side made, cleared and copied for each frame.
void Desktop::present(const cairo_region_t* region) {
    if (putImage(region)) return;
    if (cairo_surface_t* target = windowSurface()) {
        cairo_t* cr = cairo_create(target);
        paint(cr, region);
        cairo_destroy(cr);
        cairo_surface_flush(target);
        return;
    }
    GdkDrawingContext* context = gdk_window_begin_draw_frame(window_, region);
    paint(gdk_drawing_context_get_cairo_context(context), region);
    gdk_window_end_draw_frame(window_, context);
}

// The frame where it sits in the window; around it (a window not of the screen's
// aspect), black.
void Desktop::paint(cairo_t* cr, const cairo_region_t* region) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    gdk_cairo_region(cr, region);
    cairo_clip(cr);
    const bool margins = offsetX_ > 0 || offsetY_ > 0 || renderer_.pixelWidth() < windowWidth_ ||
                         renderer_.pixelHeight() < windowHeight_;
    if (margins) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_rectangle(cr, offsetX_, offsetY_, renderer_.pixelWidth(), renderer_.pixelHeight());
        cairo_clip(cr);
    }
    cairo_set_source_surface(cr, renderer_.front(), offsetX_, offsetY_);
    cairo_paint(cr);
}

// On X11, where the window's pixels are the frame's (24-bit true colour, 32 bits a pixel,
// the host's byte order), the pixels go through shared memory (SharedPicture), or with
// plain XPutImage where the server cannot share it. Cairo's own upload sends itself an
// event to learn when the server is done with its memory: that event would wake the loop
// after every frame, and the loop would draw again for nothing.
bool Desktop::putImage(const cairo_region_t* region) {
#ifdef GDK_WINDOWING_X11
    if (!putTried_) {
        putTried_ = true;
        GdkVisual* gdkVisual = gdk_window_get_visual(window_);
        const std::uint32_t one = 1;
        const bool littleEndian = *reinterpret_cast<const unsigned char*>(&one) == 1;
        if (GDK_IS_X11_WINDOW(window_) && gdk_window_get_scale_factor(window_) == 1 && littleEndian &&
            gdk_visual_get_depth(gdkVisual) == 24) {
            const Visual* visual = GDK_VISUAL_XVISUAL(gdkVisual);
            if (visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF)
                putGc_ = XCreateGC(GDK_WINDOW_XDISPLAY(window_), GDK_WINDOW_XID(window_), 0, nullptr);
        }
    }
    if (!putGc_) return false;
    cairo_surface_t* front = renderer_.front();
    if (cairo_surface_status(front) != CAIRO_STATUS_SUCCESS) return false;
    cairo_surface_flush(front);
    XImage image{};
    image.width = renderer_.pixelWidth();
    image.height = renderer_.pixelHeight();
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(cairo_image_surface_get_data(front));
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = 24;
    image.bytes_per_line = cairo_image_surface_get_stride(front);
    image.bits_per_pixel = 32;
    image.red_mask = 0xFF0000;
    image.green_mask = 0xFF00;
    image.blue_mask = 0xFF;
    if (!image.data || !XInitImage(&image)) return false;
    ::Display* display = GDK_WINDOW_XDISPLAY(window_);
    const ::Window xid = GDK_WINDOW_XID(window_);
    GC gc = static_cast<GC>(putGc_);
    const cairo_rectangle_int_t picture{offsetX_, offsetY_, image.width, image.height};
    cairo_region_t* inside = cairo_region_copy(region);
    cairo_region_intersect_rectangle(inside, &picture);
    // Through shared memory where the server offers it; a new size, a new picture.
    if (shared_ && (shared_->width() != image.width || shared_->height() != image.height)) {
        shared_.reset();
        sharedTried_ = false;
    }
    if (!std::exchange(sharedTried_, true)) shared_ = SharedPicture::make(window_, image.width, image.height);
    for (int i = 0, n = cairo_region_num_rectangles(inside); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(inside, i, &r);
        if (shared_)
            shared_->put(reinterpret_cast<const unsigned char*>(image.data), image.bytes_per_line, r.x - offsetX_,
                         r.y - offsetY_, r.width, r.height, offsetX_, offsetY_, putGc_);
        else
            XPutImage(display, xid, gc, &image, r.x - offsetX_, r.y - offsetY_, r.x, r.y, unsigned(r.width),
                      unsigned(r.height));
    }
    cairo_region_destroy(inside);
    // Around the picture (a window not of the screen's aspect): black.
    cairo_region_t* around = cairo_region_copy(region);
    cairo_region_subtract_rectangle(around, &picture);
    if (!cairo_region_is_empty(around)) {
        XSetForeground(display, gc, 0);
        for (int i = 0, n = cairo_region_num_rectangles(around); i < n; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(around, i, &r);
            XFillRectangle(display, xid, gc, r.x, r.y, unsigned(r.width), unsigned(r.height));
        }
    }
    cairo_region_destroy(around);
    return true;
#else
    (void)region;
    return false;
#endif
}

cairo_surface_t* Desktop::windowSurface() {
    if (windowSurfaceTried_) return windowSurface_;
    windowSurfaceTried_ = true;
#ifdef GDK_WINDOWING_X11
    // The window is the frame's size in device pixels (GDK's own scale is 1 then).
    if (GDK_IS_X11_WINDOW(window_) && gdk_window_get_scale_factor(window_) == 1) {
        cairo_surface_t* surface = cairo_xlib_surface_create(
            GDK_WINDOW_XDISPLAY(window_), GDK_WINDOW_XID(window_), GDK_VISUAL_XVISUAL(gdk_window_get_visual(window_)),
            windowWidth_, windowHeight_);
        if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
            windowSurface_ = surface;
        else
            cairo_surface_destroy(surface);
    }
#endif
    return windowSurface_;
}

// The app counts taps itself, so the double- and triple-click presses GDK queues
// behind a press are dropped. Left in the queue, they would also cost a page its
// press: the page's engine takes a queued multi-click press for the second half
// of the press it is handed, and ignores the press.
void Desktop::dropMultiPresses(GdkWindow* native) {
    for (;;) {
        GdkEvent* next = gdk_event_peek();
        const bool multi = next && (next->type == GDK_2BUTTON_PRESS || next->type == GDK_3BUTTON_PRESS) &&
                           next->any.window == native;
        if (next) gdk_event_free(next);
        if (!multi) return;
        if (GdkEvent* dropped = gdk_event_get()) gdk_event_free(dropped);
    }
}

void Desktop::onButton(const GdkEventButton& event) {
    if (event.button != GDK_BUTTON_PRIMARY) return;
    auto window = appWindow();
    if (!window) return;
    const ui::Point point = points(event.x, event.y);
    if (event.type == GDK_BUTTON_PRESS) {
        dropMultiPresses(event.window);
        pointer_.press(*window, point);
    }
    else if (event.type == GDK_BUTTON_RELEASE)
        pointer_.release(*window, point);
    drawSoon();
}

void Desktop::onMotion(const GdkEventMotion& event) {
    auto window = appWindow();
    if (window && pointer_.isDown()) pointer_.move(*window, points(event.x, event.y));
}

void Desktop::onScroll(const GdkEventScroll& event) {
    auto window = appWindow();
    if (!window) return;
    ui::Point delta;
    switch (event.direction) {
        case GDK_SCROLL_UP: delta.y = -PointerInput::kNotch; break;
        case GDK_SCROLL_DOWN: delta.y = PointerInput::kNotch; break;
        case GDK_SCROLL_LEFT: delta.x = -PointerInput::kNotch; break;
        case GDK_SCROLL_RIGHT: delta.x = PointerInput::kNotch; break;
        case GDK_SCROLL_SMOOTH:
            delta = {event.delta_x * PointerInput::kNotch, event.delta_y * PointerInput::kNotch};
            break;
    }
    // Shift turns the wheel sideways, as desktop browsers do.
    if ((event.state & GDK_SHIFT_MASK) && delta.x == 0) std::swap(delta.x, delta.y);
    pointer_.wheel(*window, points(event.x, event.y), delta);
    drawSoon();
}

void Desktop::onKey(GdkEventKey* event) {
    startInput();
    if (event->type == GDK_KEY_PRESS) drawSoon();
    // A page that has the focus takes the keys itself (its form fields, its input method).
    if (auto page = std::dynamic_pointer_cast<ui::WebView>(ui::View::currentFirstResponder())) {
        page->sendKey({event->type == GDK_KEY_PRESS, event->keyval, event->hardware_keycode, event->state});
        return;
    }
    followFirstResponder();
    if (!TextKeys::hasTextInput()) return;
    if (im_ && gtk()->im_context_filter_keypress(im_, event)) return;
    if (event->type != GDK_KEY_PRESS) return;
    const bool control = (event->state & GDK_CONTROL_MASK) != 0;
    std::optional<EditKey> key;
    switch (gdk_keyval_to_lower(event->keyval)) {
        case GDK_KEY_BackSpace: key = EditKey::Backspace; break;
        case GDK_KEY_Delete:
        case GDK_KEY_KP_Delete: key = EditKey::Delete; break;
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left: key = EditKey::Left; break;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right: key = EditKey::Right; break;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home:
        case GDK_KEY_Up: key = EditKey::Home; break;
        case GDK_KEY_End:
        case GDK_KEY_KP_End:
        case GDK_KEY_Down: key = EditKey::End; break;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter: key = EditKey::Return; break;
        case GDK_KEY_a: if (control) key = EditKey::SelectAll; break;
        case GDK_KEY_c: if (control) key = EditKey::Copy; break;
        case GDK_KEY_x: if (control) key = EditKey::Cut; break;
        case GDK_KEY_v: if (control) key = EditKey::Paste; break;
        case GDK_KEY_Insert:
            if (event->state & GDK_SHIFT_MASK) key = EditKey::Paste;
            else if (control) key = EditKey::Copy;
            break;
        default: break;
    }
    if (!key) {
        // A key the input method let through that still makes a character.
        const gunichar c = gdk_keyval_to_unicode(event->keyval);
        if (!control && c >= 0x20 && c != 0x7F) {
            char utf8[8] = {};
            g_unichar_to_utf8(c, utf8);
            TextKeys::insert(utf8);
        }
        return;
    }
    if (*key == EditKey::Paste)
        pasteFromClipboard(event->time);
    else
        TextKeys::press(*key);
}

void Desktop::onFocus(const GdkEventFocus& event) {
    // The desktop gives a new window the focus at once: before the first frame it is
    // only noted (GTK and the input method start after that frame, see drawFrame).
    if (frames_ > 0) startInput();
    focused_ = event.in != 0;
    auto& application = ui::Application::shared();
    if (focused_) {
        if (application.state() == ui::ApplicationState::Inactive) application.simulateBecomeActive();
    } else {
        if (auto window = appWindow()) pointer_.cancel(*window);
        if (application.state() == ui::ApplicationState::Active) application.simulateResignActive();
    }
    followFirstResponder();
}

void Desktop::onWindowState(const GdkEventWindowState& event) {
    const bool wasUnseen = unseen();
    if (event.changed_mask & GDK_WINDOW_STATE_WITHDRAWN) {
        withdrawn_ = (event.new_window_state & GDK_WINDOW_STATE_WITHDRAWN) != 0;
        // Mapped again, the window is whole on the screen until the server says otherwise.
        if (withdrawn_) obscured_ = false;
    }
    if (!(event.changed_mask & GDK_WINDOW_STATE_ICONIFIED)) {
        seenChanged(wasUnseen);
        return;
    }
    auto& application = ui::Application::shared();
    iconified_ = (event.new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    if (iconified_) obscured_ = false;
    seenChanged(wasUnseen);
    if (iconified_) {
        application.simulateEnterBackground();
    } else if (application.state() == ui::ApplicationState::Background) {
        application.simulateEnterForeground();
        if (!focused_) application.simulateResignActive();
    }
}

void Desktop::onVisibility(const GdkEventVisibility& event) {
    const bool wasUnseen = unseen();
    obscured_ = event.state == GDK_VISIBILITY_FULLY_OBSCURED;
    seenChanged(wasUnseen);
}

void Desktop::seenChanged(bool wasUnseen) {
    if (unseen() == wasUnseen) return;
    // Whatever the server kept of the window while it showed nothing, the frame that
    // follows paints all of it, with everything done meanwhile (and no older frame is put
    // up for the exposes that come first).
    if (!unseen()) resized_ = true;
    // Out of sight, the app's banners and slides wake nothing, as in no window.
    if (auto marked = outOfSight_.lock()) marked->setInSight(true);
    outOfSight_.reset();
    if (auto window = appWindow(); window && unseen()) {
        window->setInSight(false);
        outOfSight_ = window;
    }
}

void Desktop::onCommit(GtkIMContext*, gchar* text, gpointer) {
    fnd::eventReachedApp();
    if (text && *text) TextKeys::insert(text);
}

void Desktop::onPreeditChanged(GtkIMContext* context, gpointer) {
    fnd::eventReachedApp();
    gchar* text = nullptr;
    gtk()->im_context_get_preedit_string(context, &text, nullptr, nullptr);
    TextKeys::compose(text ? text : "");
    g_free(text);
}

}  // namespace

double fittingScale(ui::Size screen, ui::Size area) {
    if (!(screen.width > 0) || !(screen.height > 0)) return 1;
    const double fits =
        std::min(area.width / screen.width, (area.height - kDecorationPixels) / screen.height);
    if (!std::isfinite(fits)) return 1;
    return std::clamp(std::floor(fits * 4) / 4, 0.5, 4.0);
}

bool open(const Options& options) {
    if (gDesktop) return false;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
    // GDK starts (and hooks GLib's main context into the main loop) unless a web view
    // started it with GTK; GTK waits for the first frame (see Desktop::startInput).
    if (!startDisplay()) return false;
    const ui::Size screen =
        options.screen.width > 0 && options.screen.height > 0 ? options.screen : ui::Screen::main().size();
    double scale = options.scale;
    if (!(scale > 0) || !std::isfinite(scale)) {
        ui::Size area{1280, 1024};
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
        if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
        if (monitor) {
            GdkRectangle work{};
            gdk_monitor_get_workarea(monitor, &work);
            const int factor = std::max(1, gdk_monitor_get_scale_factor(monitor));
            area = {double(work.width) * factor, double(work.height) * factor};
        }
        scale = fittingScale(screen, area);
    }
    scale = std::clamp(scale, kSmallestScale, kLargestScale);
    auto desktop = std::make_unique<Desktop>(screen, scale);
    gDesktop = desktop.get();
    if (!desktop->start()) {
        gDesktop = nullptr;
        return false;
    }
    desktop.release();
    return true;
}

bool isOpen() { return gDesktop != nullptr; }

void keepWindowEvents() {
    if (gDesktop) Desktop::takeEvents();
}

void close() {
    Desktop* desktop = gDesktop;
    gDesktop = nullptr;
    delete desktop;
}

void setCloseHandler(std::function<void()> handler) { closeHandler() = std::move(handler); }

void setLostHandler(std::function<void()> handler) { lostHandler() = std::move(handler); }

bool giveUpDisplay() {
    const int connection = gConnection.load();
    if (connection < 0) return false;
    // A write to the shut connection fails (EPIPE) rather than ending the process.
    ::signal(SIGPIPE, SIG_IGN);
    return ::shutdown(connection, SHUT_RDWR) == 0;
}

double scale() { return gDesktop ? gDesktop->scale() : 0; }

unsigned long nativeWindow() { return gDesktop ? gDesktop->nativeWindow() : 0; }

std::uint64_t framesShown() { return gDesktop ? gDesktop->frames() : 0; }

std::uint64_t framesDrawn() { return gDesktop ? gDesktop->framesDrawn() : 0; }

std::uint64_t framesDrawnInPart() { return gDesktop ? gDesktop->framesDrawnInPart() : 0; }

void setAnimating(std::function<bool()> query) { animatingQuery() = std::move(query); }

void setFrameObserver(std::function<void(double)> observer) { frameObserver() = std::move(observer); }

void useInputMethod(void* context) {
    if (gDesktop) gDesktop->useInputMethod(static_cast<GtkIMContext*>(context));
}

}  // namespace display
