#pragma once
// The HTTP client: transfers run on the main run loop's thread, which waits on
// their sockets with everything else; completions come on the main run loop.
// TLS peers are always verified.

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpTask.h"

#include <functional>
#include <memory>

namespace net {

class HttpClient {
public:
    static HttpClient& shared();
    // The work that loads the HTTP library (libcurl), for the caller to run on a worker
    // (after other loading, say); requests sent from now on start once it has run.
    // Without it the first request loads the library. Empty when the library is loaded
    // or on its way already.
    static std::function<void()> libraryLoading();

    HttpClient();
    // Transfers still running complete with Cancelled. On the main loop's thread.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts `request` (from another thread: once the main loop runs);
    // `completion` is called exactly once on the main run loop with the response
    // (any status) or the error, never from inside send().
    std::shared_ptr<HttpTask> send(HttpRequest request, HttpCompletion completion);

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace net
