#include "platform/kits/LocalWeChatClient.h"

#include "platform/foundation/RunLoop.h"
#include "platform/kits/KitUrl.h"

#include <charconv>

namespace kit {

namespace {

constexpr const char* kKit = "WeChat";
constexpr int kFailed = -1;

int resultCode(const std::optional<std::string>& text) {
    if (!text || text->empty()) return kFailed;
    int value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    return (error == std::errc() && end == text->data() + text->size()) ? value : kFailed;
}

}  // namespace

LocalWeChatClient::LocalWeChatClient(std::shared_ptr<CallRecorder> recorder, bool wxAppInstalled)
    : recorder_(recorder ? std::move(recorder) : CallRecorder::shared()), installed_(wxAppInstalled) {}

bool LocalWeChatClient::registerApp(const std::string& appId, const std::string& description) {
    recorder_->record(kKit, "registerApp", {appId, description});
    if (appId.empty()) return false;
    std::lock_guard lock(mutex_);
    appId_ = appId;
    description_ = description;
    return true;
}

bool LocalWeChatClient::isWXAppInstalled() const {
    recorder_->record(kKit, "isWXAppInstalled");
    std::lock_guard lock(mutex_);
    return installed_;
}

bool LocalWeChatClient::handleOpenURL(const std::string& url, std::weak_ptr<WeChatDelegate> delegate) {
    recorder_->record(kKit, "handleOpenURL", {url, !delegate.expired()});
    const std::string registered = KitUrl::lowercase(appId());
    if (registered.empty() || KitUrl::scheme(url) != registered) return false;
    if (KitUrl::host(url) == "pay") {
        WeChatResponse response{WeChatResponse::Type::Pay, resultCode(KitUrl::queryValue(url, "ret")), {}};
        fnd::dispatch::main([delegate = std::move(delegate), response] {
            if (auto target = delegate.lock()) target->onResp(response);
        });
    }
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
