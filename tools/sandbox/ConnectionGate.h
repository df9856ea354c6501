#pragma once
// The sandbox's front door: accepts connections on a loopback port and reads each
// request whole on one thread (epoll), so slow or idle clients hold no worker.
// Only a complete request goes to a worker, which writes the reply; then the
// connection is closed (one request a connection).
//
// A connection that sends nothing within the idle time, or whose request has not
// arrived whole within the request time from its first byte, is closed. The gate
// holds a bounded number of connections (being read or answered); past it, new ones
// are not accepted but wait in the listen queue, in order, until one held ends, so
// no client is turned away for the crowd. Heads and bodies over the limits get 413,
// garbled framing 400, both before anything is handled; after a large request the
// worker gives the freed memory back to the system. stop() returns promptly
// whatever the clients do.

#include "sandbox/RequestFramer.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sandbox {

class ConnectionGate {
public:
    struct Options {
        double idleSeconds = 5;
        double requestSeconds = 10;
        // Connections held at once (also kept a little under the process's descriptor limit).
        std::size_t maxConnections = 1000;
        std::size_t workers = 16;
        int listenBacklog = 512;
        FramingLimits limits;
    };
    // Writes the reply to one complete request to `fd` (blocking, with a send
    // time-out); runs on a worker thread. `request` is exactly the request's bytes.
    using Handler = std::function<void(int fd, const std::string& request, const std::string& peer)>;
    // One line for each request the gate answers itself ("POST /path 413").
    using Log = std::function<void(const std::string& line)>;

    ConnectionGate(Options options, Handler handler, Log log);
    ~ConnectionGate();  // stops
    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;

    // Binds `host`:`port` (0: a free port); none on success, else what went wrong.
    std::optional<std::string> bind(const std::string& host, int port);
    // Starts accepting on the bound port.
    void start();
    void stop();
    bool isRunning() const;
    int port() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace sandbox
