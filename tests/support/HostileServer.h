#pragma once
// A loopback HTTP server that answers every request with a reply meant to exhaust
// the client, by path:
//   "/bomb"      a gzip reply of 64 MiB of zeros (64 KB on the wire), as is any POST
//   "/endless"   a chunked reply that never ends
//   "/huge"      a 100 MB reply with its Content-Length
//   "*.png"      a 23000 x 23000 PNG (70 KB)
//   "/redirect"  a 307 to another origin ("Location: <target>", see redirectTo)
// Each connection has a thread that writes until the client hangs up. Destruction
// cuts every connection off.

#include <atomic>
#include <memory>
#include <string>

namespace kvntest {

class HostileServer {
public:
    HostileServer();
    ~HostileServer();
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    int port() const;
    std::string url(const std::string& path) const;
    void redirectTo(const std::string& target);
    // Body bytes written to clients so far.
    std::size_t bytesSent() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kvntest
