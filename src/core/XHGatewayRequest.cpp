/*
 * Builds the gateway's call addresses and signed request bodies, reads its replies into Reply, and
 * decides when a token refusal should trigger a renewal. A token request takes timestampText and
 * nonceText and signs them with appSecret inside tokenBody. The token in its reply then goes into
 * checkBody for the number check. renewOnce keeps no state: the caller passes in, through
 * `renewed`, whether a reply belongs to a resent request.
 */
#include "core/XHGatewayRequest.h"

#include "core/CommonFunc.h"
#include "core/JsonFields.h"
#include "core/MyMD5.h"
#include "platform/crypto/Random.h"
#include "platform/foundation/Settings.h"

#include <nlohmann/json.hpp>

namespace kvn {

namespace {

// The text signed for a missing mdn. tokenBody leaves "mdn" out of the body, but the signature
// still contains this text.
constexpr const char* kNullText = "(null)";

}  // namespace

std::string XHGatewayRequest::url(const std::string& service, const std::string& method) {
    // Service and method are appended without escaping, so they must be plain names like the ones
    // used by tokenUrl and checkUrl.
    return fnd::Settings::shared().string("GatewayBase") + kPath + "?serviceName=" + service +
           "&methodName=" + method;
}

bool XHGatewayRequest::renewOnce(const std::optional<std::string>& respCode, bool renewed, const TokenRenewal& renew,
                                 std::function<void()> resend, std::function<void()> giveUp) {
    // A missing code never equals the refusal code, so a reply without respCode also returns
    // false.
    if (renewed || respCode != kTokenInvalid) return false;
    // The callbacks are moved into the renewal's handler. The method returns true once the renewal
    // has been started, and the outcome is reported only through `resend` or `giveUp`.
    renew([resend = std::move(resend), giveUp = std::move(giveUp)](bool obtained) {
        if (obtained) {
            // Either callback may be empty, and an empty one is skipped.
            if (resend) resend();
        } else if (giveUp) {
            giveUp();
        }
    });
    return true;
}

std::string XHGatewayRequest::tokenUrl() { return url("TokenService", "getToken"); }

std::string XHGatewayRequest::checkUrl() { return url("ShortNumberService", "checkShortNum"); }

std::string XHGatewayRequest::timestampText(std::int64_t seconds) {
    // Computed unsigned, so the wrap is defined; read back as a signed 32-bit value.
    const auto cut = static_cast<std::uint32_t>(seconds);
    // Example: 1,700,000,000 seconds times 1000 is 1,700,000,000,000, which is 3,487,918,080
    // modulo 2^32. Read as signed, that gives the text "-807049216".
    const auto product = static_cast<std::uint32_t>(cut * 1000u);
    return std::to_string(static_cast<std::int32_t>(product));
}

// No padding is added, so values below 10 are a single digit, such as "7".
std::string XHGatewayRequest::nonceText() { return std::to_string(crypto::randomBelow(100)); }

std::string XHGatewayRequest::appSecret(const std::string& timestamp, const std::string& nonce,
                                        const std::optional<std::string>& mdn, const std::string& secret) {
    // The parts are joined without separators. For example, timestamp "-807049216", nonce "7" and
    // mdn "123" sign "-8070492167123" followed by the secret.
    const std::string digest = MyMD5::md5(timestamp + nonce + mdn.value_or(kNullText) + secret);
    return CommonFunc::base64StringFromText(digest);
}

fnd::Json XHGatewayRequest::tokenBody(const std::optional<std::string>& mdn, std::int64_t seconds,
                                      const std::string& nonce) {
    const auto& settings = fnd::Settings::shared();
    const std::string timestamp = timestampText(seconds);
    fnd::Json body = fnd::Json::object();
    body["appkey"] = settings.string("GatewayAppKey");
    body["appsecret"] = appSecret(timestamp, nonce, mdn, settings.string("GatewaySecret"));
    body["timestamp"] = timestamp;
    body["nonce"] = nonce;
    if (mdn) body["mdn"] = *mdn;
    return body;
}

fnd::Json XHGatewayRequest::checkBody(const std::string& token, const std::optional<std::string>& xmdn) {
    fnd::Json body = fnd::Json::object();
    body["token"] = token;
    if (xmdn) body["xmdn"] = *xmdn;
    return body;
}

XHGatewayRequest::Reply XHGatewayRequest::readReply(const fnd::Bytes& reply) {
    Reply out;
    // The reply bytes are taken as text unchanged. A parse failure or a non-object leaves isObject
    // false and every field none.
    const auto parsed = fnd::parseJson(std::string(reply.begin(), reply.end()));
    if (!parsed || !parsed->is_object()) return out;
    out.isObject = true;
    out.respCode = jsonText(*parsed, "respCode");
    out.respMsg = jsonText(*parsed, "respMsg");
    const auto data = parsed->find("data");
    // Without "data", the code and message are still returned.
    if (data == parsed->end()) return out;
    // xmdn is kept whole, of whatever JSON kind, and only when data is an object.
    if (data->is_object())
        if (const auto xmdn = data->find("xmdn"); xmdn != data->end()) out.xmdn = *xmdn;
    out.token = jsonText(*data, "token");
    out.flag = jsonText(*data, "flag");
    out.powerOffFlag = jsonText(*data, "powerOffFlag");
    return out;
}

}  // namespace kvn
