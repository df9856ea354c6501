#pragma once
// A display server that misbehaves at the first exchange, for every connection it takes
// until it goes: one that takes the connection and says nothing, one that closes every
// connection at once, one that turns every client away with words of the test's, and
// one that lets a client in but stops halfway through describing itself, and one that lets
// its first client in (as the app's probe) and turns every later one away. It listens as a
// local X display (the abstract socket of a free display number, where Xlib looks first),
// at a socket path of the test's, or on loopback TCP as a remote display. Its thread
// waits on the connections and on its own end, never on time; destruction ends it and
// closes every connection it holds.
// As a slow link it stands, on loopback TCP, between its clients and a real display's
// socket, and hands on what each side says a fixed delay late (then its thread waits on
// time too, for the next delayed bytes).

#include <memory>
#include <string>

namespace kvntest {

class FakeDisplayServer {
public:
    enum class Mode { Silent, Drop, Deny, HalfAdmit, AdmitOnce, SlowLink };
    enum class Transport { LocalDisplay, Tcp };

    // `reason`: the words a Deny (or AdmitOnce) server turns clients away with (sent as
    // they are).
    FakeDisplayServer(Mode mode, Transport transport, std::string reason = {});
    // A slow link to the X server at the socket `serverSocket` (its file-system path), on
    // loopback TCP: each side's bytes reach the other `delaySeconds` late.
    FakeDisplayServer(const std::string& serverSocket, double delaySeconds);
    // Listening at the file-system socket `socketPath`.
    FakeDisplayServer(Mode mode, const std::string& socketPath, std::string reason = {});
    ~FakeDisplayServer();
    FakeDisplayServer(const FakeDisplayServer&) = delete;
    FakeDisplayServer& operator=(const FakeDisplayServer&) = delete;

    // Whether it listens (the failure is reported to the test when not).
    bool listening() const;
    // The display's name for DISPLAY: ":N", or "127.0.0.1:N" over TCP.
    std::string displayName() const;
    // Connections taken so far.
    int connections() const;
    // Readable once a connection has been taken (an eventfd: a read drains it), to wait on.
    int connectionEvent() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kvntest
