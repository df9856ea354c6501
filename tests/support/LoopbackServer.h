#pragma once
// An HTTP server on 127.0.0.1 for one test: it listens on a free port from
// construction until destruction, answers with the routes the test sets, and
// records every request it got. A route may hold its reply until the test
// releases it (for time-outs); the destructor releases whatever is still held.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvntest {

struct RecordedRequest {
    std::string method;
    std::string path;   // without the query
    std::string query;  // the raw text after '?', empty when there was none
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;   // byte-exact

    // Case-insensitive; the first value when the header came more than once.
    std::optional<std::string> header(std::string_view name) const;
};

struct LoopbackResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

class LoopbackServer {
public:
    using Handler = std::function<LoopbackResponse(const RecordedRequest&)>;

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Answers `method` requests for exactly `path` (no query) with `handler`,
    // which runs on a server thread; HEAD uses the GET route. Unrouted requests
    // get 404 (and are recorded).
    void on(const std::string& method, const std::string& path, Handler handler);

    int port() const { return port_; }
    // A loopback port that was bound and closed again: connecting to it is refused.
    static int closedPort();
    // "http://127.0.0.1:<port>" + path.
    std::string url(std::string_view path = "/") const;

    // Everything received so far, in arrival order. Each arrival also posts an
    // empty block to the main run loop, so runUntil notices it.
    std::vector<RecordedRequest> requests() const;

    // For a handler: blocks until release() or the server's destruction.
    void holdUntilReleased();
    void release();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;  // keeps httplib out of this header
    int port_ = -1;
};

}  // namespace kvntest
