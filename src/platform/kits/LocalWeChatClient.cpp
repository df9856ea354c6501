/*
 * Plays the WeChat kit on this machine. The kit's calls are first logged with the call recorder,
 * registerApp keeps the app id that later claims return links, and installation comes from an
 * override or the "WeChatInstalled" setting. sendPayReq posts the request fields as JSON to the
 * sandbox and, whatever the answer, opens a pay return link through PaymentApps. handleOpenURL
 * turns such a link back into a pay response for the delegate on the main run loop. The app id,
 * description and override share one mutex, so they may be read and set from any thread.
 */
#include "platform/kits/LocalWeChatClient.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/kits/KitUrl.h"
#include "platform/kits/PaymentApps.h"
#include "platform/net/HttpClient.h"

#include <charconv>

namespace kit {

namespace {

constexpr const char* kKit = "WeChat";
// The code reported for a failed or unreadable outcome, both in return links and in delegate
// responses.
constexpr int kFailed = -1;

// Parses the whole text as a base-10 int: "0" gives 0 and "-2" gives -2, while a missing or empty
// value, trailing characters as in "3x", a leading "+" or space, or overflow give kFailed.
int resultCode(const std::optional<std::string>& text) {
    if (!text || text->empty()) return kFailed;
    int value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    return (error == std::errc() && end == text->data() + text->size()) ? value : kFailed;
}

}  // namespace

// A null recorder falls back to the shared one; an empty override leaves installation to the
// setting.
LocalWeChatClient::LocalWeChatClient(std::shared_ptr<CallRecorder> recorder, std::optional<bool> wxAppInstalled)
    : recorder_(recorder ? std::move(recorder) : CallRecorder::shared()), installed_(wxAppInstalled) {}

bool LocalWeChatClient::registerApp(const std::string& appId, const std::string& description) {
    recorder_->record(kKit, "registerApp", {appId, description});
    // The call is recorded even when an empty app id is refused, and a refusal keeps the previous
    // registration.
    if (appId.empty()) return false;
    std::lock_guard lock(mutex_);
    appId_ = appId;
    description_ = description;
    return true;
}

bool LocalWeChatClient::isWXAppInstalled() const {
    recorder_->record(kKit, "isWXAppInstalled");
    {
        std::lock_guard lock(mutex_);
        // An override from the constructor or setWXAppInstalled wins over the setting.
        if (installed_) return *installed_;
    }
    const auto setting = fnd::Settings::shared().value("WeChatInstalled");
    // A missing setting, or one that is not a boolean, counts as not installed.
    return setting && fnd::boolOf(*setting).value_or(false);
}

std::string LocalWeChatClient::payReturnLink(const std::string& appId, int code) {
    return appId + "://pay/?returnKey=&ret=" + std::to_string(code);
}

bool LocalWeChatClient::sendPayReq(const WeChatPayReq& request) {
    recorder_->record(kKit, "sendPayReq",
                      {request.appId, request.partnerId, request.prepayId, request.nonceStr, request.timeStamp,
                       request.package, request.sign});
    // isWXAppInstalled records its own call, so a pay request leaves two records; when the app is
    // not installed nothing is sent.
    if (!isWXAppInstalled()) return false;

    fnd::Json body = {{"appid", request.appId},         {"partnerid", request.partnerId},
                      {"prepayid", request.prepayId},   {"noncestr", request.nonceStr},
                      {"timestamp", request.timeStamp}, {"package", request.package},
                      {"sign", request.sign}};
    net::HttpRequest http;
    http.method = "POST";
    http.url = PaymentApps::address("/apps/wechat/pay");
    http.headers = {{"Content-Type", "application/json"}};
    const std::string text = fnd::writeJson(body);
    http.body = fnd::Bytes(text.begin(), text.end());
    http.timeoutSeconds = 30;
    // The app id is copied into the callback so the request need not outlive this call.
    net::HttpClient::shared().send(std::move(http), [appId = request.appId](std::optional<net::HttpResponse> response,
                                                                          std::optional<net::HttpError>) {
        int code = kFailed;
        // A missing or non-2xx response is logged; a 2xx answer without an integer "ret" stays
        // kFailed without a log.
        if (response && response->status / 100 == 2) {
            if (auto answer = fnd::parseJson(response->text())) {
                if (auto ret = answer->find("ret"); ret != answer->end() && ret->is_number_integer())
                    code = ret->get<int>();
            }
        } else {
            fnd::AppLog::log("WeChat app: the payment could not be made");
        }
        // The return link is opened on every outcome, so the app always hears back, with -1 on
        // failure.
        PaymentApps::openURL(payReturnLink(appId, code), kSourceApplication);
    });
    // True means only that the request was handed to the HTTP client, not that the payment went
    // through.
    return true;
}

bool LocalWeChatClient::handleOpenURL(const std::string& url, std::weak_ptr<WeChatDelegate> delegate) {
    recorder_->record(kKit, "handleOpenURL", {url, !delegate.expired()});
    const std::string registered = KitUrl::lowercase(appId());
    // Without a registration no link is claimed; otherwise the link's scheme must equal the
    // lowercased app id.
    if (registered.empty() || KitUrl::scheme(url) != registered) return false;
    if (KitUrl::host(url) == "pay") {
        // A missing or unreadable "ret" becomes kFailed.
        WeChatResponse response{WeChatResponse::Type::Pay, resultCode(KitUrl::queryValue(url, "ret")), {}};
        // The delegate stays weak until the main-loop task runs; if it is gone by then, the
        // response is dropped.
        fnd::dispatch::main([delegate = std::move(delegate), response] {
            if (auto target = delegate.lock()) target->onResp(response);
        });
    }
    // Links of the app id with a host other than "pay" are still claimed, but without a response.
    return true;
}

void LocalWeChatClient::setWXAppInstalled(bool installed) {
    std::lock_guard lock(mutex_);
    installed_ = installed;
}

std::string LocalWeChatClient::appId() const {
    std::lock_guard lock(mutex_);
    return appId_;
}

std::string LocalWeChatClient::appDescription() const {
    std::lock_guard lock(mutex_);
    return description_;
}

}  // namespace kit
