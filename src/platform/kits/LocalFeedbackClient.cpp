/*
 * Sends feedback user info and posts to an HTTP service as POST requests. The base address is read
 * from settings on each send, and the app key is the one stored by setAppkey under a mutex. post()
 * chooses between a multipart JPEG upload and a JSON content body, and both go through send(),
 * which adds the app key header and a 30-second timeout. answerOf turns each reply into an
 * optional FeedbackError; an error is written to the app log, and the result is handed to the
 * completion on the main run loop.
 */
#include "platform/kits/LocalFeedbackClient.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/net/HttpClient.h"
#include "platform/net/MultipartBody.h"
#include "platform/ui/Image.h"

namespace kit {

namespace {

constexpr const char* kKit = "Feedback";
constexpr double kTimeoutSeconds = 30;
constexpr double kJpegQuality = 0.8;
// Marks errors that do not carry a code from the service's reply.
constexpr int kNoAnswer = -1;
constexpr const char* kBoundary = "KvnFeedbackForm-5b0e7c2d94f1a863";

// An empty completion is dropped. Otherwise the completion is always posted to the main run loop,
// even for a failure found before any request is made.
void completeOnMain(FeedbackClient::Completion completion, std::optional<FeedbackError> error) {
    if (!completion) return;
    fnd::RunLoop::main().post([completion = std::move(completion), error = std::move(error)] { completion(error); });
}

// The service's answer: none for {"code": 0}, else the error it names or a general one.
std::optional<FeedbackError> answerOf(const std::optional<net::HttpResponse>& response,
                                      const std::optional<net::HttpError>& error) {
    // With no response, the transport error's code and description are used; with no transport
    // error either, the result is -1 and "no reply".
    if (!response) return FeedbackError{error ? error->code : kNoAnswer, error ? error->description : "no reply"};
    const auto reply = fnd::parseJson(response->text());
    const auto code = reply && reply->is_object() ? reply->find("code") : fnd::Json::const_iterator{};
    // Example: status 200 with {"code":"0"} is a general error, because the code is a string.
    // Status 500 with {"code":0} is also a general error, "the feedback service answered 500".
    if (response->status / 100 != 2 || !reply || !reply->is_object() || code == reply->end() ||
        !code->is_number_integer())
        return FeedbackError{kNoAnswer, "the feedback service answered " + std::to_string(response->status)};
    // Example: {"code":1003,"message":42} gives error 1003 with an empty message, because the
    // message is not a string.
    if (code->get<long long>() == 0) return std::nullopt;
    const auto message = reply->find("message");
    return FeedbackError{static_cast<int>(code->get<long long>()),
                         message != reply->end() && message->is_string() ? message->get<std::string>() : ""};
}

}  // namespace

LocalFeedbackClient::LocalFeedbackClient(std::shared_ptr<CallRecorder> recorder)
    : recorder_(recorder ? std::move(recorder) : CallRecorder::shared()) {}

void LocalFeedbackClient::setAppkey(const std::string& appKey) {
    recorder_->record(kKit, "setAppkey", {appKey});
    std::lock_guard lock(mutex_);
    appKey_ = appKey;
}

std::string LocalFeedbackClient::appKey() const {
    std::lock_guard lock(mutex_);
    return appKey_;
}

void LocalFeedbackClient::updateUserInfo(const std::optional<fnd::Json>& info, Completion completion) {
    // Only whether info was given is recorded, never its contents.
    recorder_->record(kKit, "updateUserInfo", {info ? "info" : "none"});
    // With no info, the body is the JSON text null.
    const std::string text = fnd::writeJson(info ? *info : fnd::Json(nullptr));
    send(kUserInfoPath, "application/json", fnd::Bytes(text.begin(), text.end()), std::move(completion));
}

void LocalFeedbackClient::post(const FeedbackPost& post, Completion completion) {
    if (post.mediaImage) {
        recorder_->record(kKit, "post", {"media_image"});
        const auto jpeg = post.mediaImage->jpegData(kJpegQuality);
        // Nothing is sent, and the completion still arrives asynchronously on the main run loop.
        if (!jpeg) return completeOnMain(std::move(completion), FeedbackError{kNoAnswer, "the picture has no JPEG"});
        net::MultipartBody form(kBoundary);
        form.addFile("media_image", "feedback.jpg", "image/jpeg", *jpeg);
        return send(kPostPath, form.contentType(), form.bytes(), std::move(completion));
    }
    recorder_->record(kKit, "post", {"content"});
    // A post with neither a picture nor content sends {"content":""}.
    const std::string text = fnd::writeJson(fnd::Json{{"content", post.content.value_or("")}});
    send(kPostPath, "application/json", fnd::Bytes(text.begin(), text.end()), std::move(completion));
}

void LocalFeedbackClient::send(const std::string& path, std::string contentType, fnd::Bytes body,
                               Completion completion) {
    net::HttpRequest request;
    request.method = "POST";
    // The base and the path are joined as plain text, so a base ending in "/" produces a doubled
    // slash.
    request.url = fnd::Settings::shared().string("FeedbackBase") + path;
    // appKey() takes the lock, so the header carries the key as it stands when the request is
    // sent.
    request.headers = {{"Content-Type", std::move(contentType)}, {kAppKeyHeader, appKey()}};
    request.body = std::move(body);
    request.timeoutSeconds = kTimeoutSeconds;
    // path is copied into the callback only so the log line can name it.
    net::HttpClient::shared().send(std::move(request), [path, completion = std::move(completion)](
                                                           std::optional<net::HttpResponse> response,
                                                           std::optional<net::HttpError> error) {
        auto answer = answerOf(response, error);
        if (answer) fnd::AppLog::log("feedback " + path + " failed: code " + std::to_string(answer->code));
        completeOnMain(completion, std::move(answer));
    });
}

}  // namespace kit
