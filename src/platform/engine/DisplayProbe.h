#pragma once
// Why a display could not be opened: the app looks at the X server's socket itself and
// tells a missing server from a busy one, and both from one that turns the app away.
// Plain sockets, no X library: it runs where GDK has just failed, or before it has loaded.

#include <optional>
#include <string>

namespace engine {

// The display the window would open on: $DISPLAY, else $WAYLAND_DISPLAY; empty when
// neither is set.
std::string namedDisplay();

// The local socket of an X display name (":0", ":1.0", "unix:2"); none for a remote or
// unreadable name. `socketFolder` is the X servers' folder.
std::optional<std::string> x11SocketPath(const std::string& displayName,
                                         const std::string& socketFolder = "/tmp/.X11-unix");

struct ServerAnswer {
    enum class Kind {
        Missing,    // no server listens at the socket (it does not exist)
        Refused,    // the socket exists but nothing accepts on it
        Accepted,   // the server took the connection and let a client in
        Denied,     // the server answered and turned the client away (`reason` says why)
        Dropped,    // the server took the connection and closed it, or gave no answer in time
    };
    Kind kind = Kind::Missing;
    std::string reason;   // the server's own words for Denied; the system's error otherwise
};

// Connects to the X server at `socketPath` (".../X<number>"; its abstract twin first,
// as Xlib does) and asks it to let a client in, as a connection's first exchange does,
// with the cookie Xlib would send ($XAUTHORITY). Waits at most `seconds` for the answer.
// With `keep`, a connection the server let in stays open and is handed over there (-1
// when there is none): a virtual server whose last client leaves starts over.
ServerAnswer askServer(const std::string& socketPath, double seconds, int* keep = nullptr);

// Whether a display that failed to open should be tried again: the server is there but
// busy (it dropped the connection or did not answer in time).
bool worthAnotherTry(const ServerAnswer& answer);

// One line on why the display `displayName` could not be opened, given the server's
// answer (none for a display that is not a local X one).
std::string describeFailure(const std::string& displayName, const std::optional<ServerAnswer>& answer);

}  // namespace engine
