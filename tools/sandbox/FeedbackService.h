#pragma once
// The feedback service: "/feedback/userinfo" takes the user's information (a JSON
// object, or null), "/feedback/post" a text ({"content"} as JSON) or a picture (a JPEG
// in the multipart file field "media_image", beside which a form may carry short text
// fields and nothing else). Every request needs the "X-Feedback-AppKey" header. Answers {"code": 0}; a request it cannot read gets a non-zero code, and the
// fixture switch makes every request fail (500, {"code": 500}). What it got is kept
// for tests and the tour in a bounded ring: the latest kMaxKept posts, each text cut
// to its first kMaxKeptText bytes. Thread-safe.

#include "sandbox/SandboxReply.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sandbox {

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
    // Whether a multipart body of `contentType` that begins with `start` can be a
    // picture's form: its first part is the JPEG file "media_image" or a text field.
    // For the connection gate, before the rest of the body is read.
    static bool formStartFits(std::string_view contentType, std::string_view start);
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
