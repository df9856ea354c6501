#pragma once
// The sharing client of this machine: records every call and keeps the configured
// platforms. The share menu is an action sheet on the key window listing the configured
// platforms; a share is recorded (with its message) and answered on the main run loop
// as the setting "ShareOutcome" says: "success" (the default), "cancel" or "fail". A returning link is claimed by the URL scheme its platform's app uses to
// come back: the WeChat app id itself ("wx…"), "tencent<QQ app id>" or "qq" + the QQ app id
// as eight hexadecimal digits, and "wb<Weibo app key>"; schemes compare without case.

#include "platform/kits/CallRecorder.h"
#include "platform/kits/SharingClient.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace ui {
class ActionSheetDelegate;
}

namespace kit {

struct SharePlatformConfig {
    std::string appKey;
    std::string appSecret;
    std::string redirectURL;
};

class LocalSharingClient : public SharingClient {
public:
    explicit LocalSharingClient(std::shared_ptr<CallRecorder> recorder = CallRecorder::shared());

    void setAppKey(const std::string& appKey) override;
    bool setPlatform(SharePlatform platform, const std::string& appKey, const std::string& appSecret,
                     const std::string& redirectURL) override;
    void removePlatform(SharePlatform platform) override;
    bool handleOpenURL(const std::string& url) override;
    void showShareMenu(ShareMenuSelection selection) override;
    void share(SharePlatform platform, const ShareMessage& message, ShareCompletion completion) override;

    // The configured platforms in the menu's order.
    std::vector<SharePlatform> menuPlatforms() const;
    // The menu entry of a platform ("微信好友", "QQ空间", ...).
    static const char* menuTitle(SharePlatform platform);
    // A message as recorded: {"text", "webPage": {...}} or {"text", "image": {...}}.
    static fnd::Json messageJson(const ShareMessage& message);

    std::string appKey() const;
    std::optional<SharePlatformConfig> platformConfig(SharePlatform platform) const;
    // The lower-case URL schemes of the configured platforms.
    std::set<std::string> urlSchemes() const;

private:
    std::shared_ptr<CallRecorder> recorder_;
    mutable std::mutex mutex_;
    std::string appKey_;
    std::map<SharePlatform, SharePlatformConfig> platforms_;
    // The delegate of the menu on screen (the sheet holds it weakly).
    std::shared_ptr<ui::ActionSheetDelegate> menuDelegate_;
};

}  // namespace kit
