/*
 * Checks and records feedback requests. FeedbackForm is a push parser for multipart bodies: take
 * is fed arbitrary slices and moves through the Opening, Head, Data and Delimited stages. It keeps
 * in pending_ only what cannot be judged yet, so a form is refused at its first bad byte rather
 * than after it is whole. formCheck hands this parser out as a BodyCheck, and handle runs it again
 * over the whole body through pictureInForm. FeedbackService turns each request into a JSON answer
 * and appends what it accepted to a mutex-guarded ring that received copies out.
 */
#include "sandbox/FeedbackService.h"

#include "platform/foundation/Json.h"

#include <algorithm>
#include <memory>

namespace sandbox {

namespace {

constexpr std::string_view kUserInfo = "/feedback/userinfo";
constexpr std::string_view kPost = "/feedback/post";
constexpr int kBadRequest = 400;
constexpr int kNoKey = 401;

constexpr std::string_view kPicture = "media_image";

// The boundary of a "multipart/form-data; boundary=..." type; none for any other type.
std::optional<std::string> boundaryOf(std::string_view contentType) {
    constexpr std::string_view prefix = "multipart/form-data; boundary=";
    // A bare prefix with nothing after it gives no boundary, so the form is refused.
    if (!contentType.starts_with(prefix) || contentType.size() == prefix.size()) return std::nullopt;
    return std::string(contentType.substr(prefix.size()));
}

// The value of `key="..."` in a Content-Disposition line; none when it is missing.
std::optional<std::string> dispositionValue(std::string_view line, std::string_view key) {
    // The leading "; " keeps "name" from matching inside "; filename=".
    const std::string marker = "; " + std::string(key) + "=\"";
    const auto at = line.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    const auto start = at + marker.size();
    const auto end = line.find('"', start);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(line.substr(start, end - start));
}

constexpr std::string_view kJpegStart = "\xFF\xD8\xFF";

}  // namespace

FeedbackForm::FeedbackForm(std::string_view contentType) {
    const auto boundary = boundaryOf(contentType);
    // Without a boundary the form starts out refused, and every take then returns false.
    if (!boundary) {
        stage_ = Stage::Refused;
        return;
    }
    // opening_ is used up as it matches. delimiter_ includes the CRLF that ends the previous
    // part's data, so that CRLF is never counted as data.
    opening_ = "--" + *boundary + "\r\n";
    delimiter_ = "\r\n--" + *boundary;
}

bool FeedbackForm::take(std::string_view more) {
    // What was kept back last time (an unfinished head, what may start a delimiter) comes first.
    std::string joined;
    // Joining copies the kept bytes and the new ones into a local buffer that `more` then views.
    // pending_ is cleared so that each stage can refill it.
    if (!pending_.empty()) {
        joined = std::move(pending_);
        pending_.clear();
        joined.append(more);
        more = joined;
    }
    while (!more.empty() && stage_ != Stage::Refused && stage_ != Stage::Ended) {
        switch (stage_) {
            case Stage::Opening: {
                // The first delimiter line, exactly; opening_ holds what is still to come of it.
                const std::size_t n = std::min(more.size(), opening_.size());
                if (more.substr(0, n) != std::string_view(opening_).substr(0, n)) return refuse();
                opening_.erase(0, n);
                more.remove_prefix(n);
                if (opening_.empty()) stage_ = Stage::Head;
                break;
            }
            case Stage::Head: {
                // The head ends at the first empty line; a longer one is refused.
                const auto end = more.substr(0, kMaxPartHead + 4).find("\r\n\r\n");
                if (end == std::string_view::npos) {
                    if (more.size() >= kMaxPartHead + 4) return refuse();
                    pending_ = more;
                    return true;
                }
                if (!startPart(more.substr(0, end))) return refuse();
                more.remove_prefix(end + 4);
                stage_ = Stage::Data;
                break;
            }
            case Stage::Data: {
                // Up to the part's delimiter; without one, all but what may be its start.
                const auto end = more.find(delimiter_);
                // Without a full delimiter, the last delimiter_.size() - 1 bytes could be the
                // delimiter's start, so they are held back. For example, with a 5-byte delimiter
                // and 10 bytes in hand, 6 are read as data and 4 are kept. When fewer bytes than
                // the delimiter have arrived, all of them are kept.
                const std::size_t data = end != std::string_view::npos ? end
                                         : more.size() < delimiter_.size() ? 0
                                                                           : more.size() - (delimiter_.size() - 1);
                if (!readData(more.substr(0, data))) return refuse();
                if (end == std::string_view::npos) {
                    pending_ = more.substr(data);
                    return true;
                }
                if (partIsPicture_) {
                    // A picture must be longer than the JPEG start bytes. Only then is its size
                    // recorded, which also marks that the form now has its one picture.
                    if (partBytes_ <= kJpegStart.size()) return refuse();
                    picture_ = partBytes_;
                }
                more.remove_prefix(end + delimiter_.size());
                stage_ = Stage::Delimited;
                break;
            }
            case Stage::Delimited:
                // "--" ends the form (what follows is not read), a line break starts the next part.
                if (more.size() < 2) {
                    pending_ = more;
                    return true;
                }
                // After the closing "--" the loop stops, so any bytes that follow, now or in later
                // pieces, are ignored and take keeps returning true.
                if (more.starts_with("--"))
                    stage_ = Stage::Ended;
                else if (more.starts_with("\r\n"))
                    stage_ = Stage::Head;
                else
                    return refuse();
                more.remove_prefix(2);
                break;
            case Stage::Refused:
            case Stage::Ended:
                break;
        }
    }
    return stage_ != Stage::Refused;
}

bool FeedbackForm::refuse() {
    stage_ = Stage::Refused;
    // Swapping with an empty string releases pending_'s memory, not just its contents.
    std::string().swap(pending_);
    return false;
}

bool FeedbackForm::startPart(std::string_view head) {
    std::optional<std::string> name;
    bool isFile = false;
    // Headers other than the disposition are skipped. If several disposition lines appear, the
    // last one decides the name and whether the part is a file.
    for (std::size_t line = 0; line < head.size();) {
        const auto end = std::min(head.find("\r\n", line), head.size());
        const std::string_view header = head.substr(line, end - line);
        constexpr std::string_view disposition = "Content-Disposition: form-data";
        if (header.starts_with(disposition)) {
            name = dispositionValue(header, "name");
            isFile = dispositionValue(header, "filename").has_value();
        }
        line = end + 2;
    }
    if (!name) return false;
    // A file must be the one picture, the JPEG "media_image"; any other part is a short text.
    if (isFile && (*name != kPicture || picture_)) return false;
    partIsPicture_ = isFile;
    // The byte count restarts for each part.
    partBytes_ = 0;
    return true;
}

bool FeedbackForm::readData(std::string_view data) {
    // The JPEG start is checked across pieces by offset. partBytes_ says how much of it has been
    // matched, so a picture split after its first byte has its remaining start bytes checked
    // against the next piece.
    if (partIsPicture_ && partBytes_ < kJpegStart.size()) {
        const std::size_t n = std::min(data.size(), kJpegStart.size() - partBytes_);
        if (data.substr(0, n) != kJpegStart.substr(partBytes_, n)) return false;
    }
    partBytes_ += data.size();
    // Text parts are refused once their running total passes kMaxFormText. Picture size is not
    // capped here.
    return partIsPicture_ || partBytes_ <= FeedbackService::kMaxFormText;
}

std::optional<std::size_t> FeedbackForm::picture() const {
    // A form that has not reached its closing delimiter, or that ended without a picture, gives
    // none.
    return stage_ == Stage::Ended ? picture_ : std::nullopt;
}

std::unique_ptr<BodyCheck> FeedbackService::formCheck(std::string_view contentType) {
    // Adapts FeedbackForm to the BodyCheck interface. Its verdict on each piece is exactly
    // FeedbackForm's.
    struct FormCheck : BodyCheck {
        explicit FormCheck(std::string_view type) : form(type) {}
        bool take(std::string_view more) override { return form.take(more); }
        FeedbackForm form;
    };
    return std::make_unique<FormCheck>(contentType);
}

std::optional<std::size_t> FeedbackService::pictureInForm(std::string_view contentType, std::string_view body) {
    FeedbackForm form(contentType);
    // The same parser is fed the whole body in a single take, so a form is judged here even if it
    // was already checked while arriving.
    return form.take(body) ? form.picture() : std::nullopt;
}

bool FeedbackService::serves(const std::string& path) { return path == kUserInfo || path == kPost; }

SandboxReply FeedbackService::answer(int code, const std::string& note, int status) const {
    SandboxReply reply;
    reply.status = status;
    reply.contentType = "application/json";
    // The message is "ok" for code 0 and the note otherwise. The HTTP status defaults to 200, so a
    // refused request differs only in its code.
    reply.body = fnd::writeJson(fnd::Json{{"code", code}, {"message", code == 0 ? "ok" : note}});
    reply.note = "code=" + std::to_string(code) + " " + note;
    return reply;
}

void FeedbackService::keep(FeedbackReceived entry) {
    // The text is cut before the lock is taken, and shrink_to_fit releases the capacity the cut
    // freed.
    if (entry.text.size() > kMaxKeptText) {
        entry.text.resize(kMaxKeptText);
        entry.text.shrink_to_fit();
    }
    std::lock_guard lock(mutex_);
    // At kMaxKept entries the oldest is dropped, so the ring never grows past kMaxKept.
    if (received_.size() >= kMaxKept) received_.pop_front();
    received_.push_back(std::move(entry));
}

std::vector<FeedbackReceived> FeedbackService::received() const {
    std::lock_guard lock(mutex_);
    // Copies the entries under the lock, so the caller gets a snapshot.
    return {received_.begin(), received_.end()};
}

SandboxReply FeedbackService::handle(const std::string& path, const std::string& contentType,
                                     const std::string& appKey, const std::string& body) {
    // The failing switch comes before every other check, so even a request without an app key
    // answers 500.
    if (fails_) return answer(500, "failing", 500);
    if (appKey.empty()) return answer(kNoKey, "no app key");
    if (path == kUserInfo) {
        // JSON null is accepted as well as an object, and is kept as the text "null".
        const auto info = fnd::parseJson(body, fnd::JsonReadOptions{true});
        if (!info || !(info->is_object() || info->is_null())) return answer(kBadRequest, "not an object");
        keep({"userinfo", fnd::writeJson(*info), 0});
        return answer(0, "userinfo");
    }
    // Any multipart type goes to the picture check, and a form without a valid JPEG answers "no
    // JPEG".
    if (contentType.starts_with("multipart/form-data")) {
        const auto picture = pictureInForm(contentType, body);
        if (!picture) return answer(kBadRequest, "no JPEG");
        // Only the picture's size is kept. Its bytes and the form's text fields are not.
        keep({"media_image", "", *picture});
        return answer(0, "media_image");
    }
    const auto post = fnd::parseJson(body);
    // The iterator is only used after the checks on the next line confirm that post is an object.
    const auto content = post && post->is_object() ? post->find("content") : fnd::Json::const_iterator{};
    if (!post || !post->is_object() || content == post->end() || !content->is_string())
        return answer(kBadRequest, "no content");
    keep({"content", content->get<std::string>(), 0});
    return answer(0, "content");
}

}  // namespace sandbox
