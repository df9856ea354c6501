#pragma once
// The dictionary a push callback hands over: a remote notification's user info or an
// in-app message's user info. Only the push-notification service's messages carry
// "_j_msgid"; the chat service's remote notifications do not.
//
//   "aps"       object: "alert" (the text shown), "badge" (integer)
//   "_j_msgid"  text or number: the service's message id
//   "BussCode"  text: stored, not used for routing
//   "JumpPage"  text (or number): 1 main tab shell, 2 message centre, 3 web page
//   "JumpUrl"   text: address of the target web page
//   "SSOCode"   text: business code of a single-sign-on target page
//   "content"   text: the text of an in-app message
//
// Readers are lenient: a payload that is not an object, or a value of an unexpected
// kind, reads as absent (or 0) and never throws.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/Json.h"

namespace kvn {

class PushPayload {
public:
    static constexpr const char* kApsKey = "aps";
    static constexpr const char* kAlertKey = "alert";
    static constexpr const char* kBadgeKey = "badge";
    static constexpr const char* kMsgIdKey = "_j_msgid";
    static constexpr const char* kBussCodeKey = "BussCode";
    static constexpr const char* kJumpPageKey = "JumpPage";
    static constexpr const char* kJumpUrlKey = "JumpUrl";
    static constexpr const char* kSSOCodeKey = "SSOCode";
    static constexpr const char* kContentKey = "content";

    // The "JumpPage" targets.
    static constexpr std::int64_t kJumpMainShell = 1;
    static constexpr std::int64_t kJumpMessageCentre = 2;
    static constexpr std::int64_t kJumpWebPage = 3;

    // True when the payload is an object whose keys contain "_j_msgid".
    static bool isJpush(const fnd::Json& payload);

    // The value under `key` as it arrived; none when absent or the payload is no object.
    static std::optional<fnd::Json> value(const fnd::Json& payload, const char* key);
    // The value under `key` as text: a text as it is, a number or boolean as "%@"
    // writes it, an array or object as compact JSON; none when absent or null.
    static std::optional<std::string> text(const fnd::Json& payload, const char* key);
    // A value's text form by the same rules.
    static std::optional<std::string> textOf(const fnd::Json& value);

    // "JumpPage" read as an integer: the leading number of a text, a number
    // truncated; 0 when absent or of any other kind.
    static std::int64_t jumpPage(const fnd::Json& payload);
    // "alert" of "aps" as text; none when either is missing.
    static std::optional<std::string> alertText(const fnd::Json& payload);
    // "badge" of "aps" read by integerOf (0 when either is missing).
    static std::int64_t badge(const fnd::Json& payload);

    // An in-app message's user info with "_j_msgid" set to the seconds since 1970 of
    // `now`, formatted "%.0f", when it has none. A user info that is no object is
    // left as it is.
    static fnd::Json withMessageId(fnd::Json userInfo, fnd::Date now);

    // A value as an integer: a text's leading number, a number truncated, a boolean
    // 1 or 0; 0 for anything else.
    static std::int64_t integerOf(const fnd::Json& value);
};

}  // namespace kvn
