#include "platform/foundation/AppLog.h"

#include "platform/foundation/RunLoop.h"

#include <cstdio>
#include <mutex>

namespace fnd {

namespace {

struct LogState {
    // Recursive, so a sink that logs does not dead-lock.
    std::recursive_mutex mutex;
    AppLog::Sink sink;
};

// Never destroyed: worker threads may still log while the process's exit runs.
LogState& state() {
    static auto* const instance = new LogState;
    return *instance;
}

}  // namespace

void AppLog::log(const std::string& message) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%f ", Clock::now());
    std::string line;
    line.reserve(message.size() + 32);
    line.append(stamp).append(message).push_back('\n');

    LogState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.sink) {
        s.sink(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void AppLog::setSink(Sink sink) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.sink = std::move(sink);
}

std::string AppLog::redacted(std::string_view secret) {
    return "<redacted " + std::to_string(secret.size()) + " bytes>";
}

}  // namespace fnd
