#pragma once
// The feedback service: "/feedback/userinfo" takes the user's information (a JSON
// object, or null), "/feedback/post" a text ({"content"} as JSON) or a picture (a JPEG
// in the multipart file field "media_image", beside which a form may carry short text
// fields and nothing else). Every request needs the "X-Feedback-AppKey" header. Answers
// {"code": 0}; a request it cannot read gets a non-zero code, and the fixture switch makes
// every request fail (500, {"code": 500}). What it got is kept for tests and the tour in
// a bounded ring: the latest kMaxKept posts, each text cut to its first kMaxKeptText
// bytes. Thread-safe.

#include "sandbox/RequestFramer.h"
#include "sandbox/SandboxReply.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sandbox {

// A picture's form read as it arrives, part by part: each part is judged at its head and
// as its data comes, so the first part that cannot be in a picture's form refuses the
// form without the rest: a head that is not a form field's (or longer than
// kMaxPartHead), a file that is not the JPEG "media_image" or a second one, a text field
// past kMaxFormText, broken framing. What it keeps between pieces is bounded (a part's
// head, the boundary's length).
class FeedbackForm {
public:
    static constexpr std::size_t kMaxPartHead = 4096;

    // `contentType`: "multipart/form-data; boundary=..."; any other is refused.
    explicit FeedbackForm(std::string_view contentType);
    // The form's next bytes; false once it cannot be a picture's form (and from then on).
    bool take(std::string_view more);
    // The JPEG's size once the form has ended with one; none before, or without one.
    std::optional<std::size_t> picture() const;

private:
    enum class Stage { Opening, Head, Data, Delimited, Ended, Refused };
    bool refuse();
    bool startPart(std::string_view head);
    bool readData(std::string_view data);

    Stage stage_ = Stage::Opening;
    std::string opening_;    // what is still to come of the first delimiter line
    std::string delimiter_;  // "\r\n--" and the boundary
    std::string pending_;    // kept back for the next bytes
    bool partIsPicture_ = false;
    std::size_t partBytes_ = 0;
    std::optional<std::size_t> picture_;
};

struct FeedbackReceived {
    std::string kind;          // "userinfo", "content" or "media_image"
    std::string text;          // the information as JSON text, or the content (cut to kMaxKeptText)
    std::size_t pictureBytes = 0;
};

class FeedbackService {
public:
    static constexpr std::size_t kMaxKept = 64;
    static constexpr std::size_t kMaxKeptText = 64 * 1024;

    // The longest text field a picture's form may carry.
    static constexpr std::size_t kMaxFormText = 16 * 1024;

    static bool serves(const std::string& path);
    // The connection gate's check of a multipart body of `contentType` as it arrives
    // (FeedbackForm).
    static std::unique_ptr<BodyCheck> formCheck(std::string_view contentType);
    // The size of the JPEG of a whole picture's form: exactly one "media_image" file that
    // is a JPEG, and text fields of at most kMaxFormText bytes; none for anything else.
    static std::optional<std::size_t> pictureInForm(std::string_view contentType, std::string_view body);
    SandboxReply handle(const std::string& path, const std::string& contentType, const std::string& appKey,
                        const std::string& body);

    void setFails(bool on) { fails_ = on; }
    std::vector<FeedbackReceived> received() const;

private:
    SandboxReply answer(int code, const std::string& note, int status = 200) const;
    void keep(FeedbackReceived entry);

    std::atomic<bool> fails_{false};
    mutable std::mutex mutex_;
    std::deque<FeedbackReceived> received_;  // oldest first
};

}  // namespace sandbox
