#pragma once
// The feedback client of this machine: records every call (never the app key) and sends
// the contact information and the posts to the feedback service at the setting
// "FeedbackBase": "/feedback/userinfo" with the information as JSON (null for none),
// "/feedback/post" with {"content"} as JSON or the picture as a JPEG in a
// multipart form field "media_image". The app key travels in the "X-Feedback-AppKey"
// header. A reply {"code": 0} is success; any other code, a reply that is not such
// an object, a status other than 2xx or no reply is an error.

#include "platform/foundation/Bytes.h"
#include "platform/kits/CallRecorder.h"
#include "platform/kits/FeedbackClient.h"

#include <mutex>

namespace kit {

class LocalFeedbackClient : public FeedbackClient, public std::enable_shared_from_this<LocalFeedbackClient> {
public:
    static constexpr const char* kAppKeyHeader = "X-Feedback-AppKey";
    static constexpr const char* kUserInfoPath = "/feedback/userinfo";
    static constexpr const char* kPostPath = "/feedback/post";

    explicit LocalFeedbackClient(std::shared_ptr<CallRecorder> recorder = CallRecorder::shared());

    void setAppkey(const std::string& appKey) override;
    void updateUserInfo(const std::optional<fnd::Json>& info, Completion completion) override;
    void post(const FeedbackPost& post, Completion completion) override;

    std::string appKey() const;

private:
    void send(const std::string& path, std::string contentType, fnd::Bytes body, Completion completion);

    std::shared_ptr<CallRecorder> recorder_;
    mutable std::mutex mutex_;
    std::string appKey_;
};

}  // namespace kit
