#pragma once
// The sub-number gateway's calls as the app writes and reads them: plain JSON
// bodies POSTed to the gateway host ("GatewayBase") + "/shotnum-api/gateway/v1?"
// + "serviceName=" + service + "&methodName=" + method, replies
// {"respCode", "data"} with "respCode" "000000" on success and "E100003" for a
// token the gateway no longer knows.
//
// The token request is signed: "appsecret" is the standard Base64 of the
// 32-character lower-case hexadecimal MD5 of timestamp + nonce + mdn + the shared
// secret ("GatewaySecret"); "appkey" is the setting "GatewayAppKey". The timestamp
// is the whole seconds cut to 32 bits and multiplied by 1000 in 32-bit arithmetic
// (it wraps), as the gateway expects it. Neither the key nor the secret is logged.

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Json.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kvn {

class XHGatewayRequest {
public:
    static constexpr const char* kPath = "/shotnum-api/gateway/v1";
    static constexpr const char* kSuccess = "000000";
    static constexpr const char* kTokenInvalid = "E100003";

    // The address of one call on the gateway host.
    static std::string url(const std::string& service, const std::string& method);
    static std::string tokenUrl();  // TokenService.getToken
    static std::string checkUrl();  // ShortNumberService.checkShortNum

    // The wrapped millisecond timestamp of `seconds` since 1970, in decimal.
    static std::string timestampText(std::int64_t seconds);
    // A random number from 0 to 99, in decimal.
    static std::string nonceText();
    // The signature; a missing mdn is signed as "(null)".
    static std::string appSecret(const std::string& timestamp, const std::string& nonce,
                                 const std::optional<std::string>& mdn, const std::string& secret);

    // The token request's body ("appkey", "appsecret", "timestamp", "nonce", "mdn"),
    // signed with the settings' key and secret; without a login number "mdn" is
    // left out.
    static fnd::Json tokenBody(const std::optional<std::string>& mdn, std::int64_t seconds, const std::string& nonce);
    // The number check's body ("token", "xmdn"); without a login number "xmdn" is
    // left out.
    static fnd::Json checkBody(const std::string& token, const std::optional<std::string>& xmdn);

    // What the app reads of a reply. Fields of another kind than text count as
    // missing; a reply that is not a JSON object has no code.
    struct Reply {
        bool isObject = false;  // the reply was a JSON object
        std::optional<std::string> respCode;
        std::optional<std::string> respMsg;
        std::optional<std::string> token;         // "data"."token"
        std::optional<std::string> flag;          // "data"."flag"
        std::optional<std::string> powerOffFlag;  // "data"."powerOffFlag"
        std::optional<fnd::Json> xmdn;            // "data"."xmdn" of any kind
    };
    static Reply readReply(const fnd::Bytes& reply);

    // Asks for a new token and says whether one was obtained.
    using TokenRenewal = std::function<void(std::function<void(bool obtained)>)>;
    // A token refusal ("E100003") of a request's first sending renews the token once and
    // sends the request again; a second refusal is the resent request's own reply. When
    // `respCode` is such a refusal and the request is not a resending (`renewed`), starts
    // `renew` and returns true: `resend` follows a new token, `giveUp` (when given) a
    // failed renewal. Otherwise returns false and the reply is the caller's.
    static bool renewOnce(const std::optional<std::string>& respCode, bool renewed, const TokenRenewal& renew,
                          std::function<void()> resend, std::function<void()> giveUp = {});
};

}  // namespace kvn
