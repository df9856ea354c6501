#include "sandbox/FeedbackService.h"

#include "platform/foundation/Json.h"

#include <algorithm>

namespace sandbox {

namespace {

constexpr std::string_view kUserInfo = "/feedback/userinfo";
constexpr std::string_view kPost = "/feedback/post";
constexpr int kBadRequest = 400;
constexpr int kNoKey = 401;

constexpr std::string_view kPicture = "media_image";

bool isJpeg(std::string_view bytes) { return bytes.size() > 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF"; }

// The boundary of a "multipart/form-data; boundary=..." type; none for any other type.
std::optional<std::string> boundaryOf(std::string_view contentType) {
    constexpr std::string_view prefix = "multipart/form-data; boundary=";
    if (!contentType.starts_with(prefix) || contentType.size() == prefix.size()) return std::nullopt;
    return std::string(contentType.substr(prefix.size()));
}

// One part of a form: its field name, whether it is a file, its bytes.
struct FormPart {
    std::string name;
    bool isFile = false;
    std::string_view data;
};

// The value of `key="..."` in a Content-Disposition line; none when it is missing.
std::optional<std::string> dispositionValue(std::string_view line, std::string_view key) {
    const std::string marker = "; " + std::string(key) + "=\"";
    const auto at = line.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    const auto start = at + marker.size();
    const auto end = line.find('"', start);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(line.substr(start, end - start));
}

// The part whose headers start at `at` (just past a delimiter line): its name and kind,
// its data running from the end of its headers to the end of `form`, and where that
// data starts. None when its headers are not a form field's.
std::optional<std::pair<FormPart, std::size_t>> partFrom(std::string_view form, std::size_t at) {
    const auto headersEnd = form.find("\r\n\r\n", at);
    if (headersEnd == std::string_view::npos) return std::nullopt;
    std::optional<std::string> name;
    bool isFile = false;
    for (std::size_t line = at; line < headersEnd;) {
        const auto end = std::min(form.find("\r\n", line), headersEnd);
        const std::string_view header = form.substr(line, end - line);
        constexpr std::string_view disposition = "Content-Disposition: form-data";
        if (header.starts_with(disposition)) {
            name = dispositionValue(header, "name");
            isFile = dispositionValue(header, "filename").has_value();
        }
        line = end + 2;
    }
    if (!name) return std::nullopt;
    const std::size_t dataStart = headersEnd + 4;
    return std::pair{FormPart{*name, isFile, form.substr(dataStart)}, dataStart};
}

// The parts of a whole multipart body; none when it is not a well-formed form.
std::optional<std::vector<FormPart>> formParts(std::string_view contentType, std::string_view body) {
    const auto boundary = boundaryOf(contentType);
    if (!boundary) return std::nullopt;
    const std::string first = "--" + *boundary + "\r\n";
    const std::string delimiter = "\r\n--" + *boundary;
    if (!body.starts_with(first)) return std::nullopt;
    std::vector<FormPart> parts;
    for (std::size_t at = first.size();;) {
        auto part = partFrom(body, at);
        if (!part) return std::nullopt;
        const auto end = body.find(delimiter, part->second);
        if (end == std::string_view::npos) return std::nullopt;
        part->first.data = body.substr(part->second, end - part->second);
        parts.push_back(std::move(part->first));
        const std::size_t after = end + delimiter.size();
        if (body.substr(after, 2) == "--") return parts;
        if (body.substr(after, 2) != "\r\n") return std::nullopt;
        at = after + 2;
    }
}

}  // namespace

bool FeedbackService::formStartFits(std::string_view contentType, std::string_view start) {
    const auto boundary = boundaryOf(contentType);
    const std::string first = boundary ? "--" + *boundary + "\r\n" : std::string();
    if (!boundary || !start.starts_with(first)) return false;
    const auto part = partFrom(start, first.size());
    if (!part) return false;
    if (!part->first.isFile) return true;  // a text field: its length is checked when the form is whole
    const std::string_view data = part->first.data;
    return part->first.name == kPicture && (data.size() < 3 ? std::string_view("\xFF\xD8\xFF").starts_with(data)
                                                            : data.starts_with("\xFF\xD8\xFF"));
}

std::optional<std::size_t> FeedbackService::pictureInForm(std::string_view contentType, std::string_view body) {
    const auto parts = formParts(contentType, body);
    if (!parts) return std::nullopt;
    std::optional<std::size_t> picture;
    for (const auto& part : *parts) {
        if (part.name == kPicture && part.isFile && isJpeg(part.data) && !picture)
            picture = part.data.size();
        else if (part.isFile || part.data.size() > kMaxFormText)
            return std::nullopt;
    }
    return picture;
}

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
        const auto picture = pictureInForm(contentType, body);
        if (!picture) return answer(kBadRequest, "no JPEG");
        keep({"media_image", "", *picture});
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
