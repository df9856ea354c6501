#include "platform/display/ClipboardReader.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <memory>
#include <utility>

#include "platform/foundation/RunLoop.h"

// Last: Xlib's macros (None, Status, ...) must not meet the headers above.
#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

namespace display {

std::string cutAtCharacter(std::string text, std::size_t mostBytes) {
    if (text.size() <= mostBytes) return text;
    // text[mostBytes] is the first byte left out; when it continues a character, the
    // character goes whole (a lead byte is at most three bytes back).
    std::size_t end = mostBytes;
    while (end > 0 && mostBytes - end < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end = mostBytes;   // no lead byte: not UTF-8
    text.resize(end);
    return text;
}

#ifdef GDK_WINDOWING_X11

namespace {

// One paste's request: its own window, on which the owner puts the text.
struct Transfer {
    ::Display* x = nullptr;
    Window window = 0;
    Atom property = 0;
    Time time = CurrentTime;
    std::size_t most = 0;
    // The type the text comes as: UTF8_STRING, or STRING (Latin-1) once the owner has
    // refused UTF-8.
    Atom target = 0;
    // The text comes in pieces (INCR), each a new value of the property.
    bool incremental = false;
    std::string data;
    // Ends a request whose owner leaves it waiting.
    std::shared_ptr<fnd::Timer> patience;
    std::function<void(std::string)> done;
    fnd::PendingWork pending;
};

std::list<Transfer>& transfers() {
    static std::list<Transfer> list;
    return list;
}

std::list<Transfer>::iterator transferOf(Window window) {
    auto& list = transfers();
    return std::find_if(list.begin(), list.end(), [window](const Transfer& t) { return t.window == window; });
}

Atom atom(::Display* x, const char* name) { return XInternAtom(x, name, False); }

// The owner has answered: it gets its time again for what it sends next.
void waitAgain(Transfer& t) { t.patience->setFireDate(fnd::Clock::now() + kClipboardPatience); }

std::string fromLatin1(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

// Ends the request: its window goes, so an owner still sending pieces gets an error and
// stops. `done` hears the text only when it came whole (or as far as the paste takes it);
// a part of it, or another program's older copy, is never pasted in its place.
void finish(std::list<Transfer>::iterator it, bool withText) {
    std::string text;
    if (withText) text = cutAtCharacter(it->target == XA_STRING ? fromLatin1(it->data) : std::move(it->data), it->most);
    auto done = std::move(it->done);
    if (it->patience) it->patience->invalidate();
    XDestroyWindow(it->x, it->window);
    XFlush(it->x);
    transfers().erase(it);
    if (withText && done) done(std::move(text));
}

// Takes the property's value (a piece, or the whole text) as far as the request still
// wants it; the property is deleted when read to its end, which asks an INCR owner for
// the next piece. Whether the request is over.
bool takeValue(std::list<Transfer>::iterator it) {
    Transfer& t = *it;
    const std::size_t want = t.most > t.data.size() ? t.most - t.data.size() : 0;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    const long longs = static_cast<long>(want / 4 + 1);
    if (XGetWindowProperty(t.x, t.window, t.property, 0, longs, True, AnyPropertyType, &type, &format, &items,
                           &after, &value) != Success) {
        finish(it, false);
        return true;
    }
    const bool incrementalStart = !t.incremental && type == atom(t.x, "INCR");
    // The text is bytes of the type asked for; anything else (a picture, a list of atoms)
    // is not the text.
    const bool text = type == t.target && format == 8;
    if (value && text) t.data.append(reinterpret_cast<const char*>(value), std::min<std::size_t>(items, want));
    if (value) XFree(value);
    if (incrementalStart) {
        // The property is gone (read whole): the owner starts sending.
        t.incremental = true;
        waitAgain(t);
        return false;
    }
    // Nothing there (the owner took it back), or not text: the paste gets none of it.
    const bool lastPiece = t.incremental && type != None && items == 0;
    if (!text && !lastPiece) {
        finish(it, false);
        return true;
    }
    // A whole value, an INCR transfer's empty last piece, or as much as the paste takes.
    const bool ended = !t.incremental || lastPiece || after > 0 || t.data.size() >= t.most;
    if (ended)
        finish(it, true);
    else
        waitAgain(t);
    return ended;
}

GdkFilterReturn onXEvent(GdkXEvent* native, GdkEvent*, gpointer) {
    const XEvent& event = *static_cast<XEvent*>(native);
    if (event.type != SelectionNotify && event.type != PropertyNotify) return GDK_FILTER_CONTINUE;
    const auto it = transferOf(event.xany.window);
    if (it == transfers().end()) return GDK_FILTER_CONTINUE;
    if (event.type == SelectionNotify) {
        if (event.xselection.property != None) {
            takeValue(it);
        } else if (it->target != XA_STRING) {
            // No UTF-8 text: Latin-1, the text every owner has.
            it->target = XA_STRING;
            XConvertSelection(it->x, atom(it->x, "CLIPBOARD"), XA_STRING, it->property, it->window, it->time);
            XFlush(it->x);
            waitAgain(*it);
        } else {
            finish(it, false);
        }
    } else if (it->incremental && event.xproperty.atom == it->property && event.xproperty.state == PropertyNewValue) {
        takeValue(it);
    }
    return GDK_FILTER_REMOVE;
}

::Display* xDisplay(GdkDisplay*& display) {
    display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    return GDK_DISPLAY_XDISPLAY(display);
}

}  // namespace

std::optional<ClipboardOwner> clipboardOwner() {
    GdkDisplay* display = nullptr;
    ::Display* x = xDisplay(display);
    if (!x) return std::nullopt;
    const Window owner = XGetSelectionOwner(x, atom(x, "CLIPBOARD"));
    if (owner == None) return ClipboardOwner::Nobody;
    // The app's copies are owned by a window of GTK's (GDK knows other programs' owners
    // too once it has seen them take the clipboard, as foreign windows).
    GdkWindow* known = gdk_x11_window_lookup_for_display(display, owner);
    return known && gdk_window_get_window_type(known) != GDK_WINDOW_FOREIGN ? ClipboardOwner::App
                                                                           : ClipboardOwner::Other;
}

bool readClipboardText(std::uint32_t time, std::size_t mostBytes, std::function<void(std::string)> done) {
    GdkDisplay* display = nullptr;
    ::Display* x = xDisplay(display);
    if (!x) return false;
    static const bool filtering = (gdk_window_add_filter(nullptr, onXEvent, nullptr), true);
    (void)filtering;
    Transfer& t = transfers().emplace_back();
    t.x = x;
    t.most = mostBytes;
    t.time = time ? time : CurrentTime;
    t.done = std::move(done);
    t.property = atom(x, "KVN_PASTED");
    t.target = atom(x, "UTF8_STRING");
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    t.window = XCreateWindow(x, DefaultRootWindow(x), -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                             CWEventMask, &attributes);
    XConvertSelection(x, atom(x, "CLIPBOARD"), t.target, t.property, t.window, t.time);
    XFlush(x);
    const Window window = t.window;
    t.patience = fnd::Timer::scheduled(kClipboardPatience, false, [window](fnd::Timer&) {
        if (const auto it = transferOf(window); it != transfers().end()) finish(it, false);
    });
    return true;
}

void dropClipboardReads() {
    auto& list = transfers();
    while (!list.empty()) finish(list.begin(), false);
}

#else

std::optional<ClipboardOwner> clipboardOwner() { return std::nullopt; }

bool readClipboardText(std::uint32_t, std::size_t, std::function<void(std::string)>) { return false; }

void dropClipboardReads() {}

#endif

}  // namespace display
