#include "platform/kits/LocalFeedbackClient.h"

namespace kit {

LocalFeedbackClient::LocalFeedbackClient(std::shared_ptr<CallRecorder> recorder)
    : recorder_(recorder ? std::move(recorder) : CallRecorder::shared()) {}

void LocalFeedbackClient::setAppkey(const std::string& appKey) {
    recorder_->record("Feedback", "setAppkey", {appKey});
    std::lock_guard lock(mutex_);
    appKey_ = appKey;
}

std::string LocalFeedbackClient::appKey() const {
    std::lock_guard lock(mutex_);
    return appKey_;
}

}  // namespace kit
