#pragma once
// The social-sharing service's client kit: the app key, the platforms a share can go to
// with their own app ids, the share menu, sharing a message to a platform, and the
// hand-back of links by which a platform's app returns.
//
// SharingClient::shared() is a LocalSharingClient unless the app or a test installs another.
// Callbacks arrive on the main run loop.

#include <functional>
#include <memory>
#include <optional>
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

// A web page to share: the kit fetches the thumbnail from its address.
struct ShareWebPage {
    std::string title;
    std::string description;
    std::string thumbnail;   // picture address
    std::string address;     // the page's address
};

// A picture to share, by its address.
struct ShareImage {
    std::string address;
};

// What a share sends: a text and one share object.
struct ShareMessage {
    std::string text;
    std::optional<ShareWebPage> webPage;
    std::optional<ShareImage> image;
};

// The answer of a share that went through.
struct ShareResponse {
    SharePlatform platform;
};

struct ShareError {
    enum Code { Failed = 2000, Cancelled = 2009 };
    int code = Failed;
    std::string message;
};

using ShareMenuSelection = std::function<void(SharePlatform platform)>;
// Either a result (the kit may also answer without one) or an error.
using ShareCompletion =
    std::function<void(const std::optional<ShareResponse>& result, const std::optional<ShareError>& error)>;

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

    // Shows the share menu of the configured platforms over the key window; choosing one
    // calls `selection`, closing the menu calls nothing.
    virtual void showShareMenu(ShareMenuSelection selection) = 0;
    // Shares `message` to `platform`; `completion` gets the outcome once.
    virtual void share(SharePlatform platform, const ShareMessage& message, ShareCompletion completion) = 0;

    static std::shared_ptr<SharingClient> shared();
    // Installs `client` as shared(); an empty pointer goes back to a fresh LocalSharingClient.
    static void setShared(std::shared_ptr<SharingClient> client);
};

}  // namespace kit
