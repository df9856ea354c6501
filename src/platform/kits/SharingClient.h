#pragma once
// The social-sharing service's client kit: the app key, the platforms a share can go to
// with their own app ids, and the hand-back of links by which a platform's app returns.
//
// SharingClient::shared() is a LocalSharingClient unless the app or a test installs another.

#include <memory>
#include <string>

namespace kit {

enum class SharePlatform {
    WechatSession,    // a WeChat chat
    WechatTimeline,   // WeChat moments
    WechatFavorite,   // WeChat favourites (offered by the kit, never by the app)
    QQ,
    Qzone,
    Sina,             // Weibo
};

// "WechatSession", "QQ", ... (for records and logs).
const char* sharePlatformName(SharePlatform platform);

class SharingClient {
public:
    virtual ~SharingClient() = default;

    virtual void setAppKey(const std::string& appKey) = 0;
    // Makes `platform` available with its app id or key, its secret and its redirect address
    // (empty for none). False, and nothing changes, for an empty app key.
    virtual bool setPlatform(SharePlatform platform, const std::string& appKey, const std::string& appSecret,
                             const std::string& redirectURL) = 0;
    virtual void removePlatform(SharePlatform platform) = 0;
    // A link another app opened this app with: true when it belongs to a configured platform.
    virtual bool handleOpenURL(const std::string& url) = 0;

    static std::shared_ptr<SharingClient> shared();
    // Installs `client` as shared(); an empty pointer goes back to a fresh LocalSharingClient.
    static void setShared(std::shared_ptr<SharingClient> client);
};

}  // namespace kit
