#pragma once
// The one request operation of the carrier's API server.
//
// POSTRequestUrlStr posts a JSON text (enciphered with the body cipher when a key is
// given) and hands the raw reply bytes back; getResultData deciphers and reads a reply
// of the API server, getRespCodeisSuccess tests its "CODE". Class-level operations only.

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Json.h"
#include "platform/net/HttpError.h"

#include <functional>
#include <optional>
#include <string>

namespace kvn {

class PostHttpRequest {
public:
    // The raw reply bytes of a 2xx reply.
    using Success = std::function<void(const fnd::Bytes& reply)>;
    // A transport error, a time-out, or (for any status outside 200-299) an error of
    // code kBadServerResponse whose description names the status.
    using Failure = std::function<void(const net::HttpError& error)>;

    // The error code of a reply whose status is outside 200-299.
    static constexpr int kBadServerResponse = -1011;
    // Seconds before a request gives up.
    static constexpr double kTimeoutSeconds = 30;

    // Posts to `url` with "Content-Type" "application/json". With a key the body is the
    // enciphered text of `encrypt` (empty for a missing or empty text); without one it
    // is `encrypt` as it is, or no body at all. Exactly one callback runs later on the
    // main run loop; none runs, and nothing is sent, when url is missing.
    static void POSTRequestUrlStr(const std::optional<std::string>& url, const std::optional<std::string>& encrypt,
                                  const std::optional<std::string>& key, Success success, Failure failure);

    // A reply of the API server read as text, deciphered with the BodyKey and read as
    // JSON; none when any step gives nothing (HTML, truncated Base64, non-UTF-8, ...).
    static std::optional<fnd::Json> getResultData(const std::optional<fnd::Bytes>& reply);

    // True when `object` is a dictionary whose "CODE" is the text "0000".
    static bool getRespCodeisSuccess(const std::optional<fnd::Json>& object);
};

}  // namespace kvn
