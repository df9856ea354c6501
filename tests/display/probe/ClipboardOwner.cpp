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
// With "picture" for BYTES it answers with a PNG file's first bytes, as "image/png".
//   clipboard_owner_probe picture
// With "paced" after BYTES it sends pieces of 1 KiB, each only once it has been sent
// SIGUSR1, and tells when the requestor has taken the last value:
//   "wants N"           the requestor waits for piece N (from 1; the piece after the
//                       last is the empty one that ends the text).
//   clipboard_owner_probe BYTES paced

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace {

constexpr long kPiece = 64 * 1024;
constexpr long kPacedPiece = 1024;

void tell(const std::string& line) {
    const std::string out = line + "\n";
    if (::write(3, out.data(), out.size()) < 0) std::_Exit(3);
}

struct Request {
    int number = 0;
    Atom property = 0;
    long long sent = 0;
    bool lastSent = false;
    int piecesSent = 0;
    // Paced: the requestor waits for the next piece.
    bool waiting = false;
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
    if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "paced")) return 2;
    const bool silent = std::string(argv[1]) == "silent";
    const bool picture = std::string(argv[1]) == "picture";
    const bool paced = argc == 3;
    const long long total = silent || picture ? 0 : std::atoll(argv[1]);
    const long pieceSize = paced ? kPacedPiece : kPiece;
    // SIGUSR1 is read from a descriptor, beside the X connection.
    sigset_t go;
    sigemptyset(&go);
    sigaddset(&go, SIGUSR1);
    if (sigprocmask(SIG_BLOCK, &go, nullptr) != 0) return 1;
    const int goFd = signalfd(-1, &go, SFD_CLOEXEC);
    if (goFd < 0) return 1;
    Display* x = XOpenDisplay(nullptr);
    if (!x) return 1;
    std::map<Window, Request> requests;
    gRequests = &requests;
    XSetErrorHandler(onError);
    const Atom clipboard = XInternAtom(x, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
    const Atom incr = XInternAtom(x, "INCR", False);
    const Atom png = XInternAtom(x, "image/png", False);
    const Window owner = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(x, clipboard, owner, CurrentTime);
    XSync(x, False);
    if (XGetSelectionOwner(x, clipboard) != owner) return 1;
    tell("owner");
    const std::string piece(static_cast<std::size_t>(pieceSize), 'a');
    // The requestor took the last value: the next piece (empty once all is sent).
    const auto sendPiece = [&](Window window, Request& request) {
        const long left = static_cast<long>(std::min<long long>(pieceSize, total - request.sent));
        XChangeProperty(x, window, request.property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(piece.data()), left);
        request.sent += left;
        request.lastSent = left == 0;
        ++request.piecesSent;
        request.waiting = false;
        XFlush(x);
    };
    int count = 0;
    for (;;) {
        if (paced && !XPending(x)) {
            pollfd fds[] = {{ConnectionNumber(x), POLLIN, 0}, {goFd, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) return 1;
            if (fds[1].revents & POLLIN) {
                signalfd_siginfo info;
                if (::read(goFd, &info, sizeof info) != sizeof info) return 1;
                for (auto& [window, request] : requests)
                    if (request.waiting) sendPiece(window, request);
            }
            continue;
        }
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
                answer.property = asked.property;
                if (picture) {
                    static const unsigned char kPngStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
                    XChangeProperty(x, asked.requestor, asked.property, png, 8, PropModeReplace, kPngStart,
                                    sizeof kPngStart);
                    request.sent = sizeof kPngStart;
                    request.lastSent = true;
                    XSendEvent(x, asked.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&answer));
                    XFlush(x);
                    continue;
                }
                const long size = static_cast<long>(total);
                XChangeProperty(x, asked.requestor, asked.property, incr, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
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
        if (paced) {
            request.waiting = true;
            tell("wants " + std::to_string(request.piecesSent + 1));
            continue;
        }
        sendPiece(window, request);
    }
}
