/*
 * Plays the Alipay app against the sandbox. payOrder marks a fresh return key as pending, posts
 * the order and turns the answer into a result dictionary; deliver then either hands that result
 * to the callback or opens a safepay link that carries it. processOrderWithPaymentResult reads
 * such a link back and answers only while its key is pending. takePending removes the key under
 * the mutex, so each payment yields at most one result.
 */
#include "platform/kits/LocalAlipayClient.h"

#include "platform/crypto/Random.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"
#include "platform/kits/KitUrl.h"
#include "platform/kits/PaymentApps.h"
#include "platform/net/HttpClient.h"

namespace kit {

namespace {

constexpr const char* kKit = "Alipay";
constexpr const char* kNetworkFailure = "6002";
constexpr std::size_t kReturnKeyLength = 16;

// Sixteen hex digits of four random bits each give a 64-bit key per payment.
std::string newReturnKey() {
    static const char kHex[] = "0123456789abcdef";
    std::string key;
    for (std::size_t i = 0; i < kReturnKeyLength; ++i) key += kHex[crypto::randomBelow(16)];
    return key;
}

// The JSON object a link's query holds, percent-decoded; none otherwise.
std::optional<fnd::Json> queryObject(const std::string& url) {
    // Everything after the first '?' is decoded as one percent-escaped JSON text; a query of
    // name=value items is not JSON and gives none.
    const auto question = url.find('?');
    if (question == std::string::npos) return std::nullopt;
    auto decoded = fnd::percentUnescape(url.substr(question + 1));
    if (!decoded) return std::nullopt;
    auto parsed = fnd::parseJson(*decoded);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
}

fnd::Json failure(const char* status) { return fnd::Json{{"resultStatus", status}, {"memo", ""}, {"result", ""}}; }

}  // namespace

LocalAlipayClient::LocalAlipayClient(std::shared_ptr<CallRecorder> recorder)
    : recorder_(recorder ? std::move(recorder) : CallRecorder::shared()) {}

std::optional<fnd::Json> LocalAlipayClient::resultOfLink(const std::string& url) {
    if (auto object = queryObject(url)) {
        auto memo = object->find("memo");
        if (memo != object->end() && memo->is_object()) return *memo;
    }
    if (auto status = KitUrl::queryValue(url, "resultStatus")) {
        fnd::Json result = fnd::Json::object();
        result["resultStatus"] = fnd::percentUnescape(*status).value_or(*status);
        if (auto text = KitUrl::queryValue(url, "result"))
            result["result"] = fnd::percentUnescape(*text).value_or(*text);
        return result;
    }
    return std::nullopt;
}

std::optional<std::string> LocalAlipayClient::returnKeyOfLink(const std::string& url) {
    auto object = queryObject(url);
    if (!object) return std::nullopt;
    auto key = object->find("returnKey");
    // Only the JSON form carries a key, so a link of the query-item form never completes a payment
    // in processOrderWithPaymentResult.
    if (key == object->end() || !key->is_string()) return std::nullopt;
    return key->get<std::string>();
}

bool LocalAlipayClient::takePending(const std::string& returnKey) {
    std::lock_guard lock(mutex_);
    return pending_.erase(returnKey) > 0;
}

void LocalAlipayClient::payOrder(const std::string& orderString, const std::string& scheme, ResultCallback callback) {
    // The order string is signed data, not a secret; it is recorded like any kit argument.
    recorder_->record(kKit, "payOrder", {orderString, scheme});
    const std::string returnKey = newReturnKey();
    {
        std::lock_guard lock(mutex_);
        pending_.insert(returnKey);
    }
    net::HttpRequest http;
    http.method = "POST";
    http.url = PaymentApps::address("/apps/alipay/pay");
    http.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    http.body = fnd::Bytes(orderString.begin(), orderString.end());
    http.timeoutSeconds = 30;
    net::HttpClient::shared().send(
        std::move(http), [weak = weak_from_this(), scheme, returnKey, callback = std::move(callback)](
                             std::optional<net::HttpResponse> response, std::optional<net::HttpError>) {
            fnd::Json result = failure(kNetworkFailure);
            // A 2xx answer that is not a JSON object with "resultStatus" also stays "6002", but
            // only a non-2xx answer or a missing response is logged.
            if (response && response->status / 100 == 2) {
                if (auto answer = fnd::parseJson(response->text());
                    answer && answer->is_object() && answer->contains("resultStatus"))
                    result = *answer;
            } else {
                fnd::AppLog::log("Alipay app: the payment could not be made");
            }
            // If the client was destroyed in the meantime the result is dropped and the callback
            // never runs.
            if (auto self = weak.lock()) self->deliver(scheme, returnKey, result, callback);
        });
}

void LocalAlipayClient::deliver(const std::string& scheme, const std::string& returnKey, const fnd::Json& result,
                                const ResultCallback& callback) {
    const auto returnSetting = fnd::Settings::shared().value("AlipayReturn");
    const bool byApp = returnSetting && returnSetting->is_string() && returnSetting->get<std::string>() == "app";
    if (!byApp) {
        // The key is taken even without a callback, so the payment stops being pending either way.
        if (takePending(returnKey) && callback) callback(result);
        return;
    }
    // The link carries the result as "memo" plus the return key, the form that resultOfLink and
    // returnKeyOfLink read, so processOrderWithPaymentResult can complete this payment from it.
    const fnd::Json carried = {{"memo", result}, {"requestType", "safepay"}, {"returnKey", returnKey}};
    PaymentApps::openURL(scheme + "://safepay/?" + fnd::percentEscape(fnd::writeJson(carried)),
                         fnd::Settings::shared().string("AlipaySourceApplication"));
}

void LocalAlipayClient::processOrderWithPaymentResult(const std::string& url, ResultCallback callback) {
    recorder_->record(kKit, "processOrderWithPaymentResult", {url});
    const auto key = returnKeyOfLink(url);
    const auto result = resultOfLink(url);
    // takePending runs only when both a key and a result were found, so a link with a key but no
    // readable result leaves the payment pending. A matching link uses up the key even when no
    // callback was given.
    if (!key || !result || !takePending(*key)) {
        fnd::AppLog::log("Alipay: the link completes no payment waiting for its result");
        return;
    }
    if (!callback) return;
    // The result is copied into the block and delivered on the main run loop.
    fnd::dispatch::main([callback = std::move(callback), result = *result] { callback(result); });
}

void LocalAlipayClient::processAuth_V2Result(const std::string& url, ResultCallback) {
    recorder_->record(kKit, "processAuth_V2Result", {url});
}

void LocalAlipayClient::processAuthResult(const std::string& url, ResultCallback) {
    recorder_->record(kKit, "processAuthResult", {url});
}

}  // namespace kit
