#pragma once
// Where one HTTP/1.x request ends in the bytes a client has sent so far, checked
// against the sandbox's limits before any of it is handled: the head's size, the
// body's size by path and content type (Content-Length or the sum of its chunks),
// the body itself as it arrives where a route asks for it, and the grammar of the
// request line, the length and type headers and the chunk framing. Pure but for the
// caller's progress record; used by the connection gate and fuzzed on its own.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace sandbox {

// A route's reading of a request's body as it arrives.
class BodyCheck {
public:
    virtual ~BodyCheck() = default;
    // The body's next bytes (chunk framing taken off), in order; false once the bytes so
    // far cannot begin a body the route takes (and from then on).
    virtual bool take(std::string_view more) = 0;
};

struct FramingLimits {
    std::size_t maxHeadBytes = 16 * 1024;
    // The most body bytes a request to `path` with the Content-Type `contentType` (empty
    // when there is none) may carry.
    std::function<std::size_t(std::string_view path, std::string_view contentType)> maxBodyBytes;
    // The check of a body to `path` of `contentType`; null (or unset) for none. A body it
    // refuses is Malformed as soon as the bytes it refused are in, so a large body is never
    // read on past a part its route cannot take.
    std::function<std::unique_ptr<BodyCheck>(std::string_view path, std::string_view contentType)> bodyCheck;
};

// What one request's framing keeps from one call to the next while its bytes arrive: the
// body's check and how far it has read, so each byte is checked once.
struct FramingProgress {
    bool checkMade = false;
    std::unique_ptr<BodyCheck> check;
    std::size_t checked = 0;  // body bytes (chunk framing taken off) the check has taken
    bool refused = false;
};

struct Framing {
    enum class Verdict {
        NeedMore,   // no fault yet, the request is not complete
        Complete,   // the first `length` bytes are one whole request
        Malformed,  // answer 400
        TooLarge,   // head or body over the limit: answer 413
    };
    Verdict verdict = Verdict::NeedMore;
    std::size_t length = 0;
    // Known once the head is complete (for the log).
    std::string method;
    std::string path;
};

// `progress`: the record of earlier calls for the same request's growing bytes (none: the
// body is checked from its start).
Framing frameRequest(std::string_view bytes, const FramingLimits& limits, FramingProgress* progress = nullptr);

}  // namespace sandbox
