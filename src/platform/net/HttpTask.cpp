/*
 * Cancels by settling the shared state with Cancelled, then asking the client to abort.
 */
#include "platform/net/HttpTask.h"

#include "platform/net/HttpTaskState.h"

namespace net {

HttpTask::HttpTask(std::shared_ptr<State> state) : state_(std::move(state)) {}

void HttpTask::cancel() {
    if (!state_) return;
    // A false return means the outcome was already settled, so abort is skipped.
    if (!state_->settle(std::nullopt, HttpError::make(HttpErrorCode::Cancelled))) return;
    if (state_->abort) state_->abort();
}

}  // namespace net
