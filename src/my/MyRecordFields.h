#pragma once
// Reading the stored login and real-name messages the way the My screens do: a field
// counts only as text, and the face-match score sits in "certificationInfo".

#include "core/RealNameRecord.h"
#include "platform/foundation/Json.h"

#include <functional>
#include <optional>
#include <string>

namespace kvn {

class MyRecordFields {
public:
    // The field when it is text; none for any other kind, a missing field or a non-object.
    static std::optional<std::string> text(const std::optional<fnd::Json>& object, const char* key);
    // "certificationInfo" -> "certiHtScore" as text (a number as written); none when
    // missing, null or not a plain value.
    static std::optional<std::string> certificationScore(const std::optional<fnd::Json>& object);

    // The My screens' own real-name info request ("logonin/getjvruserinfo" with the
    // stored token and user id). `reply` gets the deciphered envelope (none when it does
    // not read) and who the request was sent for; a reply without bytes and a failed
    // request are only logged.
    using RealNameReply =
        std::function<void(const std::optional<fnd::Json>& envelope, const RealNameRecord::Sender& sender)>;
    static void requestRealNameInfo(RealNameReply reply);
};

}  // namespace kvn
