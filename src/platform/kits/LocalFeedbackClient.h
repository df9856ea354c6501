#pragma once
// The feedback client of this machine: records every call and keeps the app key.

#include "platform/kits/CallRecorder.h"
#include "platform/kits/FeedbackClient.h"

#include <mutex>

namespace kit {

class LocalFeedbackClient : public FeedbackClient {
public:
    explicit LocalFeedbackClient(std::shared_ptr<CallRecorder> recorder = CallRecorder::shared());

    void setAppkey(const std::string& appKey) override;

    std::string appKey() const;

private:
    std::shared_ptr<CallRecorder> recorder_;
    mutable std::mutex mutex_;
    std::string appKey_;
};

}  // namespace kit
