#pragma once
// Internal to the net module: what a task handle and the client share.

#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpTask.h"

#include <memory>
#include <mutex>

namespace net {

struct HttpTask::State {
    explicit State(HttpCompletion completion)
        : completion(std::move(completion)), pending(std::make_unique<fnd::PendingWork>()) {}

    // Posts the outcome to the main run loop, exactly once: whichever of the
    // client (finished) and cancel() gets here first wins; later calls do
    // nothing and return false.
    bool settle(std::optional<HttpResponse> response, std::optional<HttpError> error) {
        HttpCompletion taken;
        std::unique_ptr<fnd::PendingWork> done;
        {
            std::lock_guard lock(mutex);
            if (finished) return false;
            finished = true;
            taken = std::move(completion);
            done = std::move(pending);
        }
        if (taken) {
            fnd::dispatch::main([taken = std::move(taken), response = std::move(response),
                                 error = std::move(error)]() mutable { taken(std::move(response), std::move(error)); });
        }
        return true;  // `done` ends the pending work only now that the outcome is queued
    }
    bool isFinished() {
        std::lock_guard lock(mutex);
        return finished;
    }

    std::mutex mutex;
    bool finished = false;
    HttpCompletion completion;
    // Keeps RunLoop::runUntil listening (under the virtual clock) until the outcome is posted.
    std::unique_ptr<fnd::PendingWork> pending;
    // Tells the client to drop the transfer; set once before the task is handed out.
    std::function<void()> abort;
};

}  // namespace net
