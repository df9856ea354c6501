#pragma once
// Sharing a carrier page: the share menu of the platforms the page lists, the share
// to the chosen platform through the sharing kit, the page function "shareResult"
// with the outcome, and a short HUD. One share at a time; a new share replaces an
// unfinished one.
//
// Each share has a generation of its own: its completion reports once (the
// response's platform, else the one chosen in the menu) and only while it is still
// the running share, and the page's answer to a report clears only the share that
// sent it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/kits/SharingClient.h"

namespace ui {
class JsBridge;
class ProgressHUD;
class ViewController;
}  // namespace ui

namespace kvn {

class JsControlManager {
public:
    static JsControlManager& shareInstance();

    // A new share dictionary: the five platforms offered, and "shareUrl_dic" with the
    // WeChat address only for a non-empty `wxurl`. A value that is none is left out.
    static fnd::Json getOldDicForTitle(const std::optional<std::string>& title, const std::optional<std::string>& des,
                                       const std::optional<std::string>& url, const std::optional<std::string>& wxurl,
                                       const std::optional<std::string>& shareImageUrl);

    // Starts a share of `shareDictionary`; its reports go to `bridge`. `targer` is not used.
    void callUniShare(const fnd::Json& shareDictionary, ui::ViewController& targer,
                      const std::shared_ptr<ui::JsBridge>& bridge);
    // Configures every platform, then removes WeChat favourites.
    void shareCofig();
    // Shares the running share to the platform chosen in the menu.
    void shareWebPageToPlatformType(kit::SharePlatform platform, bool old = false);
    // Tells the page ("shareResult") how the share to `platform` went.
    void didFinishGetShareDataInViewController(kit::SharePlatform platform, bool success);
    void clearShareMessage();
    // "分享失败" with an error, else "分享成功", for 1.5 s; replaces the last one.
    void alertWithError(const std::optional<kit::ShareError>& error);

    const std::optional<fnd::Json>& shareDic() const { return shareDic_; }
    const std::shared_ptr<ui::JsBridge>& bridge() const { return bridge_; }

    // --- the pieces of a share, for the screens and tests ---
    // "weixinshare", "timelineshare", "qqshare", "zoneshare", "weiboshare"; none for favourites.
    static std::optional<std::string> shareTypeOf(kit::SharePlatform platform);
    // The message a dictionary shares to `platform`.
    static kit::ShareMessage messageFor(const fnd::Json& shareDictionary, kit::SharePlatform platform);
    // The object "shareResult" gets.
    static fnd::Json reportFor(kit::SharePlatform platform, bool success);

    static constexpr double kHudDuration = 1.5;

private:
    JsControlManager() = default;
    void finishShare(std::uint64_t generation, kit::SharePlatform chosen,
                     const std::optional<kit::ShareResponse>& result, const std::optional<kit::ShareError>& error);

    std::optional<fnd::Json> shareDic_;
    std::shared_ptr<ui::JsBridge> bridge_;
    std::shared_ptr<ui::ProgressHUD> resultHud_;
    std::uint64_t generation_ = 0;
};

}  // namespace kvn
