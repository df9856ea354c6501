/*
 * Runs one page share at a time on a singleton. callUniShare stores the page's dictionary and
 * bridge, starts a new generation, configures the platforms, removes those the dictionary's
 * "shareMent" does not list, and shows the menu. The menu's choice reaches
 * shareWebPageToPlatformType, which builds the message with messageFor and shares it through the
 * sharing client. The completion carries the generation that was current when the share started,
 * so finishShare reports to the page or clears the state only for the running share, while the
 * result HUD shows for every completion. The kPlatforms table links each platform to its menu
 * name, its address key and the name the report gives it.
 */
#include "web/JsControlManager.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/Application.h"
#include "platform/ui/JsBridge.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "web/WebSupport.h"

namespace kvn {

namespace {

using kit::SharePlatform;

// One row per offered platform; WeChat moments reuses the WeChat friends address key, and Qzone
// reuses QQ's.
struct PlatformEntry {
    SharePlatform platform;
    const char* menuName;     // its name in "shareMent"
    const char* addressKey;   // its key in "shareUrl_dic"
    const char* shareType;    // what "shareResult" calls it
};

// Its order is the menu order getOldDicForTitle writes; WechatFavorite has no row, so entryOf
// gives null for it and its report carries no "shareType".
constexpr PlatformEntry kPlatforms[] = {
    {SharePlatform::WechatSession, "friendsShare", "friendsShare", "weixinshare"},
    {SharePlatform::WechatTimeline, "momentsShare", "friendsShare", "timelineshare"},
    {SharePlatform::QQ, "QQShare", "QQShare", "qqshare"},
    {SharePlatform::Qzone, "QQZoneShare", "QQShare", "zoneshare"},
    {SharePlatform::Sina, "sinaShare", "sinaShare", "weiboshare"},
};

// Linear search returning the first row for the platform, or null when none matches.
const PlatformEntry* entryOf(SharePlatform platform) {
    for (const auto& entry : kPlatforms)
        if (entry.platform == platform) return &entry;
    return nullptr;
}

std::string setting(const char* name) { return fnd::Settings::shared().string(name); }

// True only for an object whose "shareMent" array holds the menu name as a string; non-string
// items are skipped. A dictionary without "shareMent", such as the empty object, lists nothing, so
// callUniShare removes all five platforms.
bool lists(const fnd::Json& dictionary, const char* menuName) {
    if (!dictionary.is_object()) return false;
    const auto it = dictionary.find("shareMent");
    if (it == dictionary.end() || !it->is_array()) return false;
    for (const auto& name : *it)
        if (name.is_string() && name.get<std::string>() == menuName) return true;
    return false;
}

}  // namespace

// Created on first use and never deleted, so the menu and share callbacks can reach it through
// shareInstance() without holding it.
JsControlManager& JsControlManager::shareInstance() {
    static JsControlManager* const manager = new JsControlManager();
    return *manager;
}

fnd::Json JsControlManager::getOldDicForTitle(const std::optional<std::string>& title,
                                              const std::optional<std::string>& des,
                                              const std::optional<std::string>& url,
                                              const std::optional<std::string>& wxurl,
                                              const std::optional<std::string>& shareImageUrl) {
    // Example: title "T", url "u", wxurl "w", others none gives
    // {"shareTitle":"T","shareUrl":"u","shareMent":[the five menu
    // names],"shareUrl_dic":{"friendsShare":"w"}}.
    fnd::Json dictionary = fnd::Json::object();
    if (title) dictionary["shareTitle"] = *title;
    if (des) dictionary["shareContent"] = *des;
    if (url) dictionary["shareUrl"] = *url;
    if (shareImageUrl) dictionary["shareImageUrl"] = *shareImageUrl;
    fnd::Json menu = fnd::Json::array();
    for (const auto& entry : kPlatforms) menu.push_back(entry.menuName);
    dictionary["shareMent"] = std::move(menu);
    // The "friendsShare" key is the address key of both WeChat rows, so friends and moments both
    // share `wxurl`.
    if (wxurl && !wxurl->empty()) dictionary["shareUrl_dic"] = fnd::Json::object({{"friendsShare", *wxurl}});
    return dictionary;
}

std::optional<std::string> JsControlManager::shareTypeOf(SharePlatform platform) {
    const auto* entry = entryOf(platform);
    return entry ? std::optional<std::string>(entry->shareType) : std::nullopt;
}

// Starts from "shareUrl" and switches to the platform's own address when "shareUrl_dic" is a
// non-empty object holding a non-empty text under the row's address key. Example: shareUrl "a",
// shareUrl_dic {"QQShare":"q"} gives "q" for QQ and Qzone and "a" for the rest. Absent keys become
// empty text.
kit::ShareMessage JsControlManager::messageFor(const fnd::Json& dictionary, SharePlatform platform) {
    const auto text = [&](const char* key) { return jsonText(dictionary, key).value_or(""); };
    std::string address = text("shareUrl");
    // A non-object dictionary is not searched; end() then stands for no per-platform addresses.
    const auto perPlatform = dictionary.is_object() ? dictionary.find("shareUrl_dic") : dictionary.end();
    if (perPlatform != dictionary.end() && perPlatform->is_object() && !perPlatform->empty()) {
        if (const auto* entry = entryOf(platform)) {
            const auto own = jsonText(*perPlatform, entry->addressKey);
            if (own && !own->empty()) address = *own;
        }
    }
    kit::ShareMessage message;
    if (platform == SharePlatform::Sina) {
        // Weibo posts the text with the address right after it, and the picture.
        message.text = text("shareContent") + address;
        message.image = kit::ShareImage{text("shareImageUrl")};
    } else {
        message.webPage = kit::ShareWebPage{text("shareTitle"), text("shareContent"), text("shareImageUrl"), address};
    }
    return message;
}

// Example: QQ with success gives {"shareType":"qqshare","shareFlag":1}; a platform without a row
// gets only "shareFlag".
fnd::Json JsControlManager::reportFor(SharePlatform platform, bool success) {
    fnd::Json report = fnd::Json::object();
    if (const auto type = shareTypeOf(platform)) report["shareType"] = *type;
    report["shareFlag"] = success ? 1 : 0;
    return report;
}

void JsControlManager::callUniShare(const fnd::Json& shareDictionary, ui::ViewController&,
                                    const std::shared_ptr<ui::JsBridge>& bridge) {
    shareDic_ = shareDictionary;
    bridge_ = bridge;
    // Bumped before anything is shown, so completions and page answers of an earlier share no
    // longer match and stay silent.
    ++generation_;
    shareCofig();
    auto sharing = kit::SharingClient::shared();
    for (const auto& entry : kPlatforms)
        if (!lists(shareDictionary, entry.menuName)) sharing->removePlatform(entry.platform);
    // The callback looks the manager up again instead of capturing this.
    sharing->showShareMenu([](SharePlatform platform) {
        JsControlManager::shareInstance().shareWebPageToPlatformType(platform);
    });
}

// The WeChat pair serves friends, moments and favourites, the QQ pair serves QQ and Qzone;
// favourites are configured and then removed from the menu.
void JsControlManager::shareCofig() {
    auto sharing = kit::SharingClient::shared();
    const std::string wechat = setting("WeChatAppId");
    const std::string wechatSecret = setting("WeChatAppSecret");
    sharing->setPlatform(SharePlatform::WechatSession, wechat, wechatSecret, "");
    sharing->setPlatform(SharePlatform::WechatTimeline, wechat, wechatSecret, "");
    sharing->setPlatform(SharePlatform::WechatFavorite, wechat, wechatSecret, "");
    const std::string qq = setting("QQAppId");
    const std::string qqKey = setting("QQAppKey");
    sharing->setPlatform(SharePlatform::QQ, qq, qqKey, "");
    sharing->setPlatform(SharePlatform::Qzone, qq, qqKey, "");
    sharing->setPlatform(SharePlatform::Sina, setting("WeiboAppKey"), setting("WeiboAppSecret"), "");
    sharing->removePlatform(SharePlatform::WechatFavorite);
}

// Reads the dictionary at the moment of the menu choice; if it was cleared meanwhile, the message
// is built from an empty object. The generation is captured now so that the completion can be
// matched later.
void JsControlManager::shareWebPageToPlatformType(SharePlatform platform, bool) {
    const auto message = messageFor(shareDic_.value_or(fnd::Json::object()), platform);
    const auto generation = generation_;
    kit::SharingClient::shared()->share(
        platform, message,
        [generation, platform](const std::optional<kit::ShareResponse>& result,
                               const std::optional<kit::ShareError>& error) {
            JsControlManager::shareInstance().finishShare(generation, platform, result, error);
        });
}

void JsControlManager::finishShare(std::uint64_t generation, SharePlatform chosen,
                                   const std::optional<kit::ShareResponse>& result,
                                   const std::optional<kit::ShareError>& error) {
    // A share that a later one replaced reports nothing: the state is the later one's.
    if (generation == generation_) {
        // An error clears the share without telling the page; a success reports with the platform
        // the response names, else the chosen one.
        if (error) clearShareMessage();
        else didFinishGetShareDataInViewController(result ? result->platform : chosen, true);
    }
    // Runs for stale completions too, so every finished share gets its HUD.
    alertWithError(error);
}

void JsControlManager::didFinishGetShareDataInViewController(SharePlatform platform, bool success) {
    // Nothing is reported once clearShareMessage has run or when no bridge was given.
    if (!bridge_) return;
    const auto generation = generation_;
    bridge_->callHandler("shareResult", reportFor(platform, success), [generation](const fnd::Json&) {
        auto& manager = JsControlManager::shareInstance();
        // The page's answer clears the state only if no newer share has started since the report.
        if (manager.generation_ == generation) manager.clearShareMessage();
    });
}

void JsControlManager::clearShareMessage() {
    bridge_.reset();
    shareDic_.reset();
}

void JsControlManager::alertWithError(const std::optional<kit::ShareError>& error) {
    // The previous HUD is removed first, so at most one result HUD is on screen.
    if (resultHud_) {
        resultHud_->removeFromSuperview();
        resultHud_.reset();
    }
    const auto window = ui::Application::shared().keyWindow();
    // Without a key window no HUD appears, though the previous one is already gone.
    if (!window) return;
    auto hud = ui::ProgressHUD::showHUDAddedTo(window, true);
    hud->setMode(ui::ProgressHUDMode::Text);
    hud->setLabelText(error ? "分享失败" : "分享成功");
    hud->setMinSize(ui::Size{150, 48});
    hud->setRemoveFromSuperViewOnHide(true);
    // Hides after kHudDuration (1.5 s) and is then removed from its superview.
    hud->hide(true, kHudDuration);
    resultHud_ = hud;
}

}  // namespace kvn
