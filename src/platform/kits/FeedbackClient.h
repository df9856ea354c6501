#pragma once
// The feedback service's client kit. At launch the app gives it the app key; the feedback
// form hands it the user's contact information and posts a text or a picture.
//
// Completions run on the main run loop and receive an error or none; an error whose
// code is 0 also counts as success (the service's own convention).
//
// FeedbackClient::shared() is a LocalFeedbackClient unless the app or a test installs another.

#include "platform/foundation/Json.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Image;
}

namespace kit {

struct FeedbackError {
    int code = 0;
    std::string description;
};

// One post: a text ({"content"}) or a picture ({"media_image"}).
struct FeedbackPost {
    std::optional<std::string> content;
    std::shared_ptr<ui::Image> mediaImage;
};

class FeedbackClient {
public:
    using Completion = std::function<void(const std::optional<FeedbackError>& error)>;

    virtual ~FeedbackClient() = default;

    virtual void setAppkey(const std::string& appKey) = 0;
    // The user's information (an object such as {"contact": {...}}) or none.
    virtual void updateUserInfo(const std::optional<fnd::Json>& info, Completion completion) = 0;
    virtual void post(const FeedbackPost& post, Completion completion) = 0;

    // Whether a completion's answer is a success: no error, or an error with code 0.
    static bool succeeded(const std::optional<FeedbackError>& error) { return !error || error->code == 0; }

    static std::shared_ptr<FeedbackClient> shared();
    // Installs `client` as shared(); an empty pointer goes back to a fresh LocalFeedbackClient.
    static void setShared(std::shared_ptr<FeedbackClient> client);
};

}  // namespace kit
