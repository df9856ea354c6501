// A desktop program that has copied a huge text: it owns the X clipboard and offers
// BYTES bytes of "a" as UTF8_STRING, in INCR pieces of 64 KiB made as they are sent (it
// holds no more than one). It tells its descriptor 3, a line each:
//   "owner"             once it owns the clipboard;
//   "request N"         the Nth request for the text came;
//   "ended N BYTES"     request N is over, BYTES sent for it (the requestor took the
//                       last piece, or its window went while pieces were still to come).
// Runs until killed (or until another program takes the clipboard).
//   clipboard_owner_probe BYTES
// With "silent" for BYTES it tells of each request but never answers it: "ended N 0"
// once the requestor's window is gone.
//   clipboard_owner_probe silent

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace {

constexpr long kPiece = 64 * 1024;

void tell(const std::string& line) {
    const std::string out = line + "\n";
    if (::write(3, out.data(), out.size()) < 0) std::_Exit(3);
}

struct Request {
    int number = 0;
    Atom property = 0;
    long long sent = 0;
    bool lastSent = false;
};

// The requestor's window is gone while a request is under way: errors on it end that request.
std::map<Window, Request>* gRequests = nullptr;

int onError(Display*, XErrorEvent* error) {
    if (gRequests) {
        if (auto it = gRequests->find(error->resourceid); it != gRequests->end()) {
            tell("ended " + std::to_string(it->second.number) + " " + std::to_string(it->second.sent));
            gRequests->erase(it);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const bool silent = std::string(argv[1]) == "silent";
    const long long total = silent ? 0 : std::atoll(argv[1]);
    Display* x = XOpenDisplay(nullptr);
    if (!x) return 1;
    std::map<Window, Request> requests;
    gRequests = &requests;
    XSetErrorHandler(onError);
    const Atom clipboard = XInternAtom(x, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
    const Atom incr = XInternAtom(x, "INCR", False);
    const Window owner = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(x, clipboard, owner, CurrentTime);
    XSync(x, False);
    if (XGetSelectionOwner(x, clipboard) != owner) return 1;
    tell("owner");
    const std::string piece(kPiece, 'a');
    int count = 0;
    for (;;) {
        XEvent event;
        XNextEvent(x, &event);
        if (event.type == SelectionClear) return 0;
        if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& asked = event.xselectionrequest;
            XSelectionEvent answer{};
            answer.type = SelectionNotify;
            answer.requestor = asked.requestor;
            answer.selection = asked.selection;
            answer.target = asked.target;
            answer.time = asked.time;
            answer.property = None;
            if (asked.target == utf8 && asked.property != None) {
                Request& request = requests[asked.requestor];
                request = Request{++count, asked.property};
                tell("request " + std::to_string(count));
                XSelectInput(x, asked.requestor, PropertyChangeMask | StructureNotifyMask);
                if (silent) {
                    XFlush(x);
                    continue;
                }
                const long size = static_cast<long>(total);
                XChangeProperty(x, asked.requestor, asked.property, incr, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
                answer.property = asked.property;
            }
            XSendEvent(x, asked.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&answer));
            XFlush(x);
            continue;
        }
        const Window window = event.xany.window;
        auto it = requests.find(window);
        if (it == requests.end()) continue;
        Request& request = it->second;
        if (event.type == DestroyNotify) {
            tell("ended " + std::to_string(request.number) + " " + std::to_string(request.sent));
            requests.erase(it);
            continue;
        }
        if (event.type != PropertyNotify || event.xproperty.atom != request.property ||
            event.xproperty.state != PropertyDelete)
            continue;
        if (request.lastSent) {
            tell("ended " + std::to_string(request.number) + " " + std::to_string(request.sent));
            XSelectInput(x, window, NoEventMask);
            requests.erase(it);
            continue;
        }
        // The requestor took the last value: the next piece (empty once all is sent).
        const long left = static_cast<long>(std::min<long long>(kPiece, total - request.sent));
        XChangeProperty(x, window, request.property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(piece.data()), left);
        request.sent += left;
        request.lastSent = left == 0;
        XFlush(x);
    }
}
