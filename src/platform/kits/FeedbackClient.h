#pragma once
// The feedback service's client kit. At launch the app gives it the app key; the feedback
// form's operations (contact info, posting text or a picture) come with the feedback form.
//
// FeedbackClient::shared() is a LocalFeedbackClient unless the app or a test installs another.

#include <memory>
#include <string>

namespace kit {

class FeedbackClient {
public:
    virtual ~FeedbackClient() = default;

    virtual void setAppkey(const std::string& appKey) = 0;

    static std::shared_ptr<FeedbackClient> shared();
    // Installs `client` as shared(); an empty pointer goes back to a fresh LocalFeedbackClient.
    static void setShared(std::shared_ptr<FeedbackClient> client);
};

}  // namespace kit
