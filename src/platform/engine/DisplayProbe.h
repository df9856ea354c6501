#pragma once
// Why a display could not be opened: the app asks the X server itself, at its socket (or
// its TCP port, for a display named over the network), and tells a missing server from a
// busy one, and both from one that turns the app away. Plain sockets, no X library: it
// runs before GDK opens the display (whose own open waits for ever on a server that
// takes the connection and says nothing, and whose X library writes a server's reason
// to the terminal as it comes), or before the window's module has loaded.

#include <signal.h>

#include <optional>
#include <string>

struct addrinfo;

namespace engine {

// The display the window would open on: $DISPLAY, else $WAYLAND_DISPLAY; empty when
// neither is set.
std::string namedDisplay();

// The local socket of an X display name (":0", ":1.0", "unix:2"); none for a remote or
// unreadable name. `socketFolder` is the X servers' folder.
std::optional<std::string> x11SocketPath(const std::string& displayName,
                                         const std::string& socketFolder = "/tmp/.X11-unix");

// An X display named over the network ("host:N", "localhost:10.0" as SSH forwarding
// names it, "tcp/host:N", "[v6 address]:N"): its host, and its number N (the server
// listens at TCP port 6000 + N).
struct TcpDisplay {
    std::string host;
    int number = 0;
    bool operator==(const TcpDisplay&) const = default;
};
// None for a local or unreadable name (DECnet's "host::N" among them).
std::optional<TcpDisplay> x11TcpDisplay(const std::string& displayName);

struct ServerAnswer {
    enum class Kind {
        Missing,    // no server listens at the socket (it does not exist)
        Refused,    // the socket exists but nothing accepts on it
        Accepted,   // the server took the connection and let a client in
        Denied,     // the server answered and turned the client away (`reason` says why)
        Dropped,    // the server took the connection and closed it
        Silent,     // the server took the connection and did not answer in time
        Unreachable,  // the host did not take the connection in time (over TCP)
        Slow,       // the server kept answering but had not let the client in, in all the time
    };
    Kind kind = Kind::Missing;
    // For Denied the server's own words, as printable text on one short line; the
    // system's error or what was waited for otherwise.
    std::string reason;
};

// Connects to the X server at `socketPath` (".../X<number>"; its abstract twin first,
// as Xlib does) and asks it to let a client in, as a connection's first exchange does,
// with the cookie Xlib would send ($XAUTHORITY). Waits for the whole answer (a server
// that lets the client in describes itself) at most `seconds` after the server last said
// something, and `inAll` (at least `seconds`) in all: one that stops halfway is Silent,
// one that keeps answering too slowly to the end Slow. With `keep`, a connection the
// server let in stays open and is handed over there (-1 when there is none): a virtual
// server whose last client leaves starts over.
ServerAnswer askServer(const std::string& socketPath, double seconds, int* keep = nullptr, double inAll = 0);
// The same over TCP: the connection too is made within `seconds` (an unknown host is
// Missing), and the cookie is the one Xlib sends to that address.
ServerAnswer askServer(const TcpDisplay& display, double seconds, int* keep = nullptr, double inAll = 0);
// How the probe looks up a display's host: getaddrinfo, or (null puts it back) a stand-in
// a test gives. A lookup runs on a thread of its own, waited for only within the probe's
// bound: a resolver that does not answer holds that thread, not its caller.
using HostLookup = int (*)(const char* host, const char* port, const ::addrinfo* hints, ::addrinfo** found);
void setHostLookup(HostLookup lookup);
// The X server of the display `displayName` asked at its socket or its TCP port; none
// when the name is not one of an X display the probe can ask.
std::optional<ServerAnswer> askDisplay(const std::string& displayName, double seconds, int* keep = nullptr,
                                       double inAll = 0);

// The answer of a server that said nothing for `seconds` (or, Unreachable, of a host
// that did not take the connection in that time, or whose name was not looked up in it;
// Slow, of a server that kept answering and had not let the client in after them).
ServerAnswer silentFor(double seconds, ServerAnswer::Kind kind = ServerAnswer::Kind::Silent, bool lookup = false);

// `seconds` as a line says them: "20", "0.5".
std::string secondsText(double seconds);

// Whether a display that failed to open should be tried again: the server is there but
// busy (it dropped the connection, or let the probe in and not the window).
bool worthAnotherTry(const ServerAnswer& answer);

// How long opening the display waits for a display that says nothing, and for a busy
// server: 20 seconds, or the seconds of $KORVENA_DISPLAY_WAIT (more than 0, at most 600).
double displayWait();
// How long opening a display that keeps answering (over a slow link) may take in all:
// six times displayWait().
double displayWaitInAll();

// `text` as one line of printable text (ASCII; escape sequences, control characters and
// other bytes left out, runs of space made one) of at most `limit` characters, a cut
// one ending in "...".
std::string printableLine(const std::string& text, std::size_t limit);

// While it lives, a write of the calling thread to a connection its peer has closed
// fails with EPIPE instead of ending the process with SIGPIPE (X libraries write
// without MSG_NOSIGNAL). The signal such a write raised is taken before the thread's
// signal mask is put back.
class QuietBrokenPipe {
public:
    QuietBrokenPipe();
    ~QuietBrokenPipe();
    QuietBrokenPipe(const QuietBrokenPipe&) = delete;
    QuietBrokenPipe& operator=(const QuietBrokenPipe&) = delete;

private:
    sigset_t previous_;
    bool pendingBefore_ = false;
};

// One line on why the display `displayName` could not be opened, given the server's
// answer (none for a display the probe cannot ask).
std::string describeFailure(const std::string& displayName, const std::optional<ServerAnswer>& answer);

}  // namespace engine
