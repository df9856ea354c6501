#pragma once
// The HTTP client: transfers run on one worker thread, completions come back
// on the main run loop. TLS peers are always verified.

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpTask.h"

#include <memory>

namespace net {

class HttpClient {
public:
    static HttpClient& shared();

    HttpClient();
    // Stops the worker; transfers still running complete with Cancelled.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts `request`; `completion` is called exactly once on the main run
    // loop with the response (any status) or the error.
    std::shared_ptr<HttpTask> send(HttpRequest request, HttpCompletion completion);

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace net
