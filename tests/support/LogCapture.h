#pragma once
// Takes the app's log lines for as long as it lives (they are not printed then). A
// line logged on another thread wakes the main loop, so a wait on the log ends on it.

#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"

#include <mutex>
#include <string>

namespace kvntest {

class LogCapture {
public:
    LogCapture() {
        fnd::AppLog::setSink([this](const std::string& line) {
            {
                std::lock_guard lock(mutex_);
                text_ += line;
            }
            fnd::RunLoop::main().wake();
        });
    }
    ~LogCapture() { fnd::AppLog::setSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line so far.
    std::string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

}  // namespace kvntest
