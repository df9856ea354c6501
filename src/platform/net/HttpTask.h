#pragma once
// The handle HttpClient::send returns. Dropping it does not stop the transfer;
// cancel() does.

#include "platform/net/HttpError.h"
#include "platform/net/HttpResponse.h"

#include <functional>
#include <memory>
#include <optional>

namespace net {

// Called once on the main run loop: a response, or an error, never both.
using HttpCompletion = std::function<void(std::optional<HttpResponse>, std::optional<HttpError>)>;

class HttpTask {
public:
    struct State;  // shared with the client (cancel() may come from any thread)
    explicit HttpTask(std::shared_ptr<State> state);

    // Stops the transfer. Unless the completion was already on its way, it is
    // then called with a Cancelled error. Safe to call more than once and from
    // any thread.
    void cancel();

private:
    std::shared_ptr<State> state_;
};

}  // namespace net
