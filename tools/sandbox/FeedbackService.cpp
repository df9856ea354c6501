#include "sandbox/FeedbackService.h"

#include "platform/foundation/Json.h"

namespace sandbox {

namespace {

constexpr std::string_view kUserInfo = "/feedback/userinfo";
constexpr std::string_view kPost = "/feedback/post";
constexpr int kBadRequest = 400;
constexpr int kNoKey = 401;

// The bytes of the form field `name` of a multipart body; none when there is no such field.
std::optional<std::string> formField(const std::string& contentType, const std::string& body, const std::string& name) {
    const std::string prefix = "multipart/form-data; boundary=";
    if (!contentType.starts_with(prefix)) return std::nullopt;
    const std::string delimiter = "\r\n--" + contentType.substr(prefix.size());
    const auto disposition = body.find("name=\"" + name + "\"");
    if (disposition == std::string::npos) return std::nullopt;
    const auto start = body.find("\r\n\r\n", disposition);
    if (start == std::string::npos) return std::nullopt;
    const auto end = body.find(delimiter, start + 4);
    if (end == std::string::npos) return std::nullopt;
    return body.substr(start + 4, end - start - 4);
}

bool isJpeg(const std::string& bytes) { return bytes.size() > 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0; }

}  // namespace

bool FeedbackService::serves(const std::string& path) { return path == kUserInfo || path == kPost; }

SandboxReply FeedbackService::answer(int code, const std::string& note, int status) const {
    SandboxReply reply;
    reply.status = status;
    reply.contentType = "application/json";
    reply.body = fnd::writeJson(fnd::Json{{"code", code}, {"message", code == 0 ? "ok" : note}});
    reply.note = "code=" + std::to_string(code) + " " + note;
    return reply;
}

void FeedbackService::keep(FeedbackReceived entry) {
    if (entry.text.size() > kMaxKeptText) {
        entry.text.resize(kMaxKeptText);
        entry.text.shrink_to_fit();
    }
    std::lock_guard lock(mutex_);
    if (received_.size() >= kMaxKept) received_.pop_front();
    received_.push_back(std::move(entry));
}

std::vector<FeedbackReceived> FeedbackService::received() const {
    std::lock_guard lock(mutex_);
    return {received_.begin(), received_.end()};
}

SandboxReply FeedbackService::handle(const std::string& path, const std::string& contentType,
                                     const std::string& appKey, const std::string& body) {
    if (fails_) return answer(500, "failing", 500);
    if (appKey.empty()) return answer(kNoKey, "no app key");
    if (path == kUserInfo) {
        const auto info = fnd::parseJson(body, fnd::JsonReadOptions{true});
        if (!info || !(info->is_object() || info->is_null())) return answer(kBadRequest, "not an object");
        keep({"userinfo", fnd::writeJson(*info), 0});
        return answer(0, "userinfo");
    }
    if (contentType.starts_with("multipart/form-data")) {
        const auto picture = formField(contentType, body, "media_image");
        if (!picture || !isJpeg(*picture)) return answer(kBadRequest, "no JPEG");
        keep({"media_image", "", picture->size()});
        return answer(0, "media_image");
    }
    const auto post = fnd::parseJson(body);
    const auto content = post && post->is_object() ? post->find("content") : fnd::Json::const_iterator{};
    if (!post || !post->is_object() || content == post->end() || !content->is_string())
        return answer(kBadRequest, "no content");
    keep({"content", content->get<std::string>(), 0});
    return answer(0, "content");
}

}  // namespace sandbox
