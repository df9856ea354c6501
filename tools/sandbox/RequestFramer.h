#pragma once
// Where one HTTP/1.x request ends in the bytes a client has sent so far, checked
// against the sandbox's limits before any of it is handled: the head's size, the
// body's size by path and content type (Content-Length or the sum of its chunks),
// the start of the body where a route asks for it, and the grammar of the request line, the length and type headers and the chunk
// framing. Pure; used by
// the connection gate and fuzzed on its own.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace sandbox {

struct FramingLimits {
    std::size_t maxHeadBytes = 16 * 1024;
    // The most body bytes a request to `path` with the Content-Type `contentType` (empty
    // when there is none) may carry.
    std::function<std::size_t(std::string_view path, std::string_view contentType)> maxBodyBytes;
    // Whether a body to `path` of `contentType` may begin with `start`: its first
    // kBodyStartBytes bytes (chunk framing taken off), or the whole body when it is
    // shorter. A body refused here is Malformed as soon as that much of it is in, so a
    // large body whose label does not fit it is never read whole. Unset: every body.
    std::function<bool(std::string_view path, std::string_view contentType, std::string_view start)> acceptsBodyStart;
    static constexpr std::size_t kBodyStartBytes = 4096;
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

Framing frameRequest(std::string_view bytes, const FramingLimits& limits);

}  // namespace sandbox
