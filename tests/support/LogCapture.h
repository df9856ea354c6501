#pragma once
// Takes the app's log lines for as long as it lives (they are not printed then).

#include "platform/foundation/AppLog.h"

#include <mutex>
#include <string>

namespace kvntest {

class LogCapture {
public:
    LogCapture() {
        fnd::AppLog::setSink([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            text_ += line;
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
