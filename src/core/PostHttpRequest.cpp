/*
 * Sends one JSON POST through the shared HTTP client, enciphering the body first when a key is
 * given, and reports the outcome to exactly one of two callbacks. Separate helpers decipher a
 * reply and test its result code. Bodies and replies reach the log only through bodyForLog.
 */
#include "core/PostHttpRequest.h"

#include "core/CommonFunc.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/text.h"
#include "platform/net/HttpClient.h"

#include <string_view>
#include <utility>

namespace kvn {

namespace {

// What a log line shows of a body: never the body, only its length.
std::string bodyForLog(const std::optional<std::string>& body) {
    return body ? fnd::AppLog::redacted(*body) : fnd::describe(std::nullopt);
}

}  // namespace

void PostHttpRequest::POSTRequestUrlStr(const std::optional<std::string>& url,
                                        const std::optional<std::string>& encrypt,
                                        const std::optional<std::string>& key, Success success, Failure failure) {
    if (!url) return;

    net::HttpRequest request;
    request.method = "POST";
    request.url = *url;
    request.headers.emplace_back("Content-Type", "application/json");
    request.timeoutSeconds = kTimeoutSeconds;

    std::optional<std::string> body;
    if (key) {
        body = CommonFunc::base64StringFromText(encrypt, *key);
        fnd::AppLog::log(fnd::format("encrypt=%@", bodyForLog(body)));
    } else {
        body = encrypt;
    }
    // A missing body leaves the request with no body rather than an empty one.
    if (body) request.body = fnd::Bytes(body->begin(), body->end());
    fnd::AppLog::log(fnd::format("body=%@", bodyForLog(body)));

    net::HttpClient::shared().send(
        std::move(request), [success = std::move(success), failure = std::move(failure)](
                                std::optional<net::HttpResponse> response, std::optional<net::HttpError> error) {
            // Only statuses 200-299 count as success, and the body is passed on as raw bytes,
            // still enciphered.
            if (response && response->status >= 200 && response->status <= 299) {
                if (success) success(response->body);
                return;
            }
            net::HttpError reported;
            if (error) {
                reported = std::move(*error);
            } else {
                // When there is a bad status but no transport error, an error is built in the HTTP
                // error domain. With no response at all, the status named and logged is 0.
                reported.domain = std::string(net::kHttpErrorDomain);
                reported.code = kBadServerResponse;
                reported.description =
                    "Request failed with HTTP status " + std::to_string(response ? response->status : 0);
            }
            const long status = response ? response->status : 0;
            fnd::AppLog::log(fnd::format("error=%@", reported.description));
            fnd::AppLog::log(fnd::format("http协议状态码=%ld", status));
            // The reply text goes through bodyForLog, so only its length shows.
            const std::optional<std::string> reply =
                response ? std::optional<std::string>(response->text()) : std::nullopt;
            fnd::AppLog::log(fnd::format("服务器返回的报文dict=%@", bodyForLog(reply)));
            if (failure) failure(reported);
        });
}

std::optional<fnd::Json> PostHttpRequest::getResultData(const std::optional<fnd::Bytes>& reply) {
    if (!reply) return std::nullopt;
    // Reply bytes that are not UTF-8 hold a non-ASCII byte, which the Base64 reader
    // rejects, so reading them as a text first changes nothing.
    const std::string base64(reply->begin(), reply->end());
    // The reply must be Base64 text enciphered with the BodyKey. A failed or empty decipher gives
    // none before any JSON parse is tried.
    std::optional<std::string> text = CommonFunc::textFromBase64String(base64, CommonFunc::bodyKey());
    if (!text || text->empty()) return std::nullopt;
    return fnd::parseJson(*text);
}

bool PostHttpRequest::getRespCodeisSuccess(const std::optional<fnd::Json>& object) {
    if (!object || !object->is_object()) return false;
    auto code = object->find("CODE");
    // CODE must be the text "0000", so a number 0 or the text "0" fails.
    return code != object->end() && code->is_string() && code->get_ref<const std::string&>() == "0000";
}

}  // namespace kvn
