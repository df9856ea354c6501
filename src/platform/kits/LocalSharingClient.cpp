#include "platform/kits/LocalSharingClient.h"

#include "platform/foundation/AppLog.h"
#include "platform/kits/KitUrl.h"

#include <charconv>
#include <cstdio>

namespace kit {

namespace {

constexpr const char* kKit = "Sharing";

// "qq" + the QQ app id as eight hexadecimal digits; empty when the id is not a number.
std::string qqHexScheme(const std::string& appId) {
    unsigned long long value = 0;
    auto [end, error] = std::from_chars(appId.data(), appId.data() + appId.size(), value);
    if (error != std::errc() || end != appId.data() + appId.size() || value > 0xFFFFFFFFull) return {};
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "qq%08llx", value);
    return buffer;
}

}  // namespace

LocalSharingClient::LocalSharingClient(std::shared_ptr<CallRecorder> recorder)
    : recorder_(recorder ? std::move(recorder) : CallRecorder::shared()) {}

void LocalSharingClient::setAppKey(const std::string& appKey) {
    recorder_->record(kKit, "setAppKey", {appKey});
    std::lock_guard lock(mutex_);
    appKey_ = appKey;
}

bool LocalSharingClient::setPlatform(SharePlatform platform, const std::string& appKey, const std::string& appSecret,
                                     const std::string& redirectURL) {
    // The secret is kept, but the record shows only its length.
    recorder_->record(kKit, "setPlatform",
                      {sharePlatformName(platform), appKey, fnd::AppLog::redacted(appSecret), redirectURL});
    if (appKey.empty()) return false;
    std::lock_guard lock(mutex_);
    platforms_[platform] = SharePlatformConfig{appKey, appSecret, redirectURL};
    return true;
}

void LocalSharingClient::removePlatform(SharePlatform platform) {
    recorder_->record(kKit, "removePlatform", {sharePlatformName(platform)});
    std::lock_guard lock(mutex_);
    platforms_.erase(platform);
}

bool LocalSharingClient::handleOpenURL(const std::string& url) {
    recorder_->record(kKit, "handleOpenURL", {url});
    const std::string scheme = KitUrl::scheme(url);
    return !scheme.empty() && urlSchemes().count(scheme) > 0;
}

std::string LocalSharingClient::appKey() const {
    std::lock_guard lock(mutex_);
    return appKey_;
}

std::optional<SharePlatformConfig> LocalSharingClient::platformConfig(SharePlatform platform) const {
    std::lock_guard lock(mutex_);
    auto it = platforms_.find(platform);
    if (it == platforms_.end()) return std::nullopt;
    return it->second;
}

std::set<std::string> LocalSharingClient::urlSchemes() const {
    std::lock_guard lock(mutex_);
    std::set<std::string> schemes;
    for (const auto& [platform, config] : platforms_) {
        switch (platform) {
            case SharePlatform::WechatSession:
            case SharePlatform::WechatTimeline:
            case SharePlatform::WechatFavorite:
                schemes.insert(KitUrl::lowercase(config.appKey));
                break;
            case SharePlatform::QQ:
            case SharePlatform::Qzone:
                schemes.insert("tencent" + KitUrl::lowercase(config.appKey));
                if (auto hex = qqHexScheme(config.appKey); !hex.empty()) schemes.insert(hex);
                break;
            case SharePlatform::Sina:
                schemes.insert("wb" + KitUrl::lowercase(config.appKey));
                break;
        }
    }
    return schemes;
}

}  // namespace kit
