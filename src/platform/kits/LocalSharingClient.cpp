/*
 * Implements the sharing client without any service: calls are recorded, and platform
 * configurations are kept in a map under a mutex. The URL schemes derived from those
 * configurations decide which returning links `handleOpenURL` claims. The share menu lists the
 * configured platforms in a fixed order and maps the tapped button back through MenuDelegate,
 * which the client keeps alive. `share` reads the setting "ShareOutcome" on each call to pick its
 * answer.
 */
#include "platform/kits/LocalSharingClient.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/kits/KitUrl.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <charconv>
#include <cstdio>

namespace kit {

namespace {

constexpr const char* kKit = "Sharing";

// "qq" + the QQ app id as eight hexadecimal digits; empty when the id is not a number.
std::string qqHexScheme(const std::string& appId) {
    unsigned long long value = 0;
    // `from_chars` must consume the whole text. A sign, spaces or an empty id fail, and values
    // above 0xFFFFFFFF are refused. For example, "255" gives "qq000000ff".
    auto [end, error] = std::from_chars(appId.data(), appId.data() + appId.size(), value);
    if (error != std::errc() || end != appId.data() + appId.size() || value > 0xFFFFFFFFull) return {};
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "qq%08llx", value);
    return buffer;
}

// `menuPlatforms` follows this order rather than the map's order.
constexpr SharePlatform kMenuOrder[] = {SharePlatform::WechatSession, SharePlatform::WechatTimeline,
                                       SharePlatform::WechatFavorite, SharePlatform::QQ,
                                       SharePlatform::Qzone, SharePlatform::Sina};

// Hands the chosen entry of the menu on; cancel and closing hand on nothing.
class MenuDelegate : public ui::ActionSheetDelegate {
public:
    MenuDelegate(std::vector<SharePlatform> platforms, ShareMenuSelection selection)
        : platforms_(std::move(platforms)), selection_(std::move(selection)) {}

    // Button indices match `platforms_` because showShareMenu adds one button per platform in that
    // order before the cancel button. Any index outside that range hands on nothing.
    void clickedButtonAtIndex(ui::ActionSheet& sheet, int index) override {
        if (index == sheet.cancelButtonIndex() || index < 0 || index >= static_cast<int>(platforms_.size())) return;
        if (selection_) fnd::dispatch::main([selection = selection_, platform = platforms_[index]] { selection(platform); });
    }

private:
    std::vector<SharePlatform> platforms_;
    ShareMenuSelection selection_;
};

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
    // Recorded even when refused. Setting a platform again replaces its whole configuration.
    if (appKey.empty()) return false;
    std::lock_guard lock(mutex_);
    platforms_[platform] = SharePlatformConfig{appKey, appSecret, redirectURL};
    return true;
}

void LocalSharingClient::removePlatform(SharePlatform platform) {
    recorder_->record(kKit, "removePlatform", {sharePlatformName(platform)});
    std::lock_guard lock(mutex_);
    // Removing a platform that is not configured changes nothing.
    platforms_.erase(platform);
}

bool LocalSharingClient::handleOpenURL(const std::string& url) {
    recorder_->record(kKit, "handleOpenURL", {url});
    const std::string scheme = KitUrl::scheme(url);
    // An empty scheme never claims. `urlSchemes` takes the lock itself, so it is called here with
    // the lock not held.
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
                // The three SharePlatform::Wechat… entries add the same scheme when they share a
                // key, and the set keeps one.
                schemes.insert(KitUrl::lowercase(config.appKey));
                break;
            case SharePlatform::QQ:
            case SharePlatform::Qzone:
                schemes.insert("tencent" + KitUrl::lowercase(config.appKey));
                // For example, key "255" adds "tencent255" and "qq000000ff". A non-numeric key
                // adds only the first.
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

namespace kit {

const char* LocalSharingClient::menuTitle(SharePlatform platform) {
    switch (platform) {
        case SharePlatform::WechatSession: return "微信好友";
        case SharePlatform::WechatTimeline: return "微信朋友圈";
        case SharePlatform::WechatFavorite: return "微信收藏";
        case SharePlatform::QQ: return "QQ";
        case SharePlatform::Qzone: return "QQ空间";
        case SharePlatform::Sina: return "新浪微博";
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

std::vector<SharePlatform> LocalSharingClient::menuPlatforms() const {
    std::lock_guard lock(mutex_);
    std::vector<SharePlatform> offered;
    for (const auto platform : kMenuOrder)
        if (platforms_.count(platform)) offered.push_back(platform);
    return offered;
}

// "text" is always present. "webPage" and "image" appear only when set, and both can appear
// together.
fnd::Json LocalSharingClient::messageJson(const ShareMessage& message) {
    fnd::Json json = fnd::Json::object();
    json["text"] = message.text;
    if (message.webPage) {
        json["webPage"] = fnd::Json::object({{"title", message.webPage->title},
                                             {"description", message.webPage->description},
                                             {"thumbnail", message.webPage->thumbnail},
                                             {"address", message.webPage->address}});
    }
    if (message.image) json["image"] = fnd::Json::object({{"address", message.image->address}});
    return json;
}

void LocalSharingClient::showShareMenu(ShareMenuSelection selection) {
    const auto platforms = menuPlatforms();
    fnd::Json names = fnd::Json::array();
    for (const auto platform : platforms) names.push_back(sharePlatformName(platform));
    recorder_->record(kKit, "showShareMenu", {names});
    const auto window = ui::Application::shared().keyWindow();
    // The call is recorded even without a window. In that case `selection` is dropped and never
    // called.
    if (!window) {
        fnd::AppLog::log("Sharing: no window for the share menu");
        return;
    }
    // Replacing the field drops the delegate of any earlier menu.
    menuDelegate_ = std::make_shared<MenuDelegate>(platforms, std::move(selection));
    auto sheet = ui::ActionSheet::create("分享到", menuDelegate_);
    for (const auto platform : platforms) sheet->addButtonWithTitle(menuTitle(platform));
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle("取消"));
    sheet->showInView(window);
}

void LocalSharingClient::share(SharePlatform platform, const ShareMessage& message, ShareCompletion completion) {
    recorder_->record(kKit, "share", {sharePlatformName(platform), messageJson(message)});
    const auto setting = fnd::Settings::shared().value("ShareOutcome");
    // A missing or non-string setting means "success", and so does any string other than "cancel"
    // or "fail".
    const std::string outcome = setting && setting->is_string() ? setting->get<std::string>() : "success";
    std::optional<ShareResponse> result;
    std::optional<ShareError> error;
    if (outcome == "cancel") error = ShareError{ShareError::Cancelled, "cancelled"};
    else if (outcome == "fail") error = ShareError{ShareError::Failed, "failed"};
    else result = ShareResponse{platform};
    // Exactly one of result and error is set. Without a completion, nothing is posted.
    if (!completion) return;
    fnd::dispatch::main([completion = std::move(completion), result, error] { completion(result, error); });
}

}  // namespace kit
