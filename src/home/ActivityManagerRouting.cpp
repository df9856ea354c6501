// ActivityManager: where a tapped layout item leads, and the sub-number entry
// with its two gateway calls.

#include "home/ActivityManager.h"

#include "core/BussCodeManager.h"
#include "core/NSLocalizedString.h"
#include "core/PostHttpRequest.h"
#include "core/PreferencesMgr.h"
#include "core/ServerAddress.h"
#include "core/UserLoginDataManager.h"
#include "core/XHGatewayRequest.h"
#include "core/XHInfoManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"
#include "platform/kits/AnalyticsClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/NamedScreen.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "shell/RoutingServices.h"
#include "shell/TSVRootViewController.h"

#include <cmath>

namespace kvn {

namespace {

// The address handed to the application's openURL when a tapped native item is the wifi one.
constexpr const char* kWifiAddress = "prefs:root=WIFI";
// The minimum size of the wait HUD that the sub-number entry shows.
constexpr ui::Size kHudMinSize{150, 100};

// A missing value and an empty string count alike as absent, so each routing branch skips both the
// same way.
bool isPresent(const std::optional<std::string>& text) { return text && !text->empty(); }

// An event without attributes is sent with the JSON null value.
void sendEvent(const std::string& name, const fnd::Json& attributes = nullptr) {
    kit::AnalyticsClient::shared()->event(name, attributes);
}

// This gives null when no tab shell is registered, so push can log and drop the screen.
std::shared_ptr<ui::NavigationController> shellNavigation() {
    const auto shell = RoutingServices::shared().tabShell();
    return shell ? shell->navigationController() : nullptr;
}

// A null screen or a missing navigation controller is only logged, so the tap then does nothing
// visible.
void push(const std::shared_ptr<ui::ViewController>& screen) {
    const auto navigation = shellNavigation();
    if (!screen || !navigation) {
        fnd::AppLog::log("ActivityManager: no navigation controller to open a screen on");
        return;
    }
    navigation->pushViewController(screen, true);
}

void pushNamed(const std::string& className) { push(ui::screenNamed(className)); }

// The clock is truncated to whole seconds for the token body (12.7 gives 12). A non-finite reading
// gives 0, because casting it to an integer would be undefined.
std::int64_t wholeSeconds() {
    const double now = fnd::Clock::now();
    return std::isfinite(now) ? static_cast<std::int64_t>(now) : 0;
}

}  // namespace

// ---- routing -------------------------------------------------------------------------

void ActivityManager::onActivityClicked(const std::shared_ptr<ActivityModel>& item) {
    // A null item is ignored.
    if (!item) return;
    // The login gate comes before the analytics, so an item that needs a login opens the login
    // page without sending any events.
    if (item->isNeedLogin && !UserLoginDataManager::isLogin()) {
        enterWebView(ServerAddress::loginPage());
        return;
    }
    // Analytics run only for items with a page name. The position value is built as
    // act<type>_<indexSort>: type 21 with indexSort 0 gives "act21_0", keyed by the page name.
    if (isPresent(item->layoutPageName)) {
        fnd::Json position = fnd::Json::object();
        position[*item->layoutPageName] = fnd::format("act%d_%d", item->type, item->indexSort);
        sendEvent("act_position_click", position);
        if (isPresent(item->umengKey)) {
            sendEvent(*item->umengKey);
            fnd::Json info = fnd::Json::object();
            info[*item->layoutPageName] = *item->umengKey;
            sendEvent("act_info_click", info);
        }
    }

    // A missing actionType becomes empty and matches no branch. Such an item, like a native item
    // of an unknown kind, does nothing after its events.
    const std::string action = item->actionType.value_or("");
    if (action == "native") {
        if (item->isNativeOfWifi()) {
            ui::Application::shared().openURL(kWifiAddress);
        } else if (item->isNativeOfXiaoHao()) {
            getXiaoHaoTokenAndFlag();
        } else if (item->isNativeOfOrder()) {
            pushNamed("MyOrderViewController");
        } else if (item->isNativeOfNumberActivation()) {
            pushNamed("NumberActivationViewController");
        } else if (item->isNativeOfWallet()) {
            pushNamed("MyWalletViewController");
        } else if (item->isNativeOfsign()) {
            sendEvent("home_sign");
            pushNamed("SignViewController");
        }
    } else if (action == "sso") {
        // A logged-in user gets the address passed through getNewBussCodeUrlWith. Otherwise the
        // raw address opens.
        if (!isPresent(item->url)) return;
        enterWebView(UserLoginDataManager::isLogin() ? BussCodeManager::getNewBussCodeUrlWith(*item->url) : *item->url);
    } else if (action == "normalUrl") {
        if (!isPresent(item->url)) return;
        const std::string servicePage = ServerAddress::host() + kServicePagePath;
        // This only matches the strip's first tile (layoutCode 2, indexSort 0) whose address is
        // exactly the host plus the service path. The default quick tile sets layoutCode 2 for
        // this. When getMobile_170() tests false, the common login page opens instead.
        if (item->layoutCode == 2 && item->indexSort == 0 && *item->url == servicePage) {
            enterWebView(UserLoginDataManager::getMobile_170() ? servicePage
                                                               : ServerAddress::host() + kCommLoginPagePath);
            return;
        }
        enterWebView(item->url);
    }
}

void ActivityManager::enterWebView(const std::optional<std::string>& url) {
    if (!isPresent(url)) return;
    push(RoutingServices::shared().makeWebPage(*url, std::nullopt, std::nullopt));
}

// ---- sub-number entry --------------------------------------------------------------------

void ActivityManager::getXiaoHaoTokenAndFlag() {
    // The guard holds until endEntry, so repeated taps during an entry start nothing.
    if (entering_) return;
    entering_ = true;
    renewed_ = false;
    // Each entry gets a new id. Every request captures the id when it is sent, and its replies are
    // dropped once the id has moved on.
    ++entryId_;
    const auto token = PreferencesMgr::getXiaoHaoToken();
    // A HUD is made only if none is showing and a window exists. Without a window the entry goes
    // on with no HUD.
    if (!hud_) {
        if (const auto window = RoutingServices::shared().window()) {
            hud_ = ui::ProgressHUD::showHUDAddedTo(window, true);
            hud_->setRemoveFromSuperViewOnHide(true);
            hud_->setLabelText(NSLocalizedString("请稍后...", ""));
            hud_->setMinSize(kHudMinSize);
        }
    }
    // A stored token is checked straight away. A rejected check can still renew it in
    // onCheckReply.
    if (token) {
        requestCheckShortNumWithToken(*token);
    } else {
        requestToken();
    }
}

void ActivityManager::requestToken() {
    // The bool is ignored because onTokenReply calls `then` only after token_ holds the new token.
    fetchToken([](bool) {
        auto& manager = shareInstance();
        manager.requestCheckShortNumWithToken(manager.token_);
    });
}

void ActivityManager::fetchToken(std::function<void(bool obtained)> then) {
    // The login number is captured when the request is sent, so the token is saved for the number
    // it was requested with.
    const auto mdn = UserLoginDataManager::getLoginNum();
    const auto body = XHGatewayRequest::tokenBody(mdn, wholeSeconds(), XHGatewayRequest::nonceText());
    const std::uint64_t entry = entryId_;
    PostHttpRequest::POSTRequestUrlStr(
        XHGatewayRequest::tokenUrl(), fnd::writeJson(body), std::nullopt,
        [entry, mdn, then = std::move(then)](const fnd::Bytes& reply) {
            shareInstance().onTokenReply(entry, mdn, reply, then);
        },
        [entry](const net::HttpError& error) {
            fnd::AppLog::log("ActivityManager: token request failed: " + error.description);
            auto& manager = shareInstance();
            // A failure from an older entry is ignored. A current one hides the HUD and ends the
            // entry, so a new tap can start again.
            if (entry != manager.entryId_) return;
            manager.hideHud();
            manager.endEntry();
        });
}

void ActivityManager::onTokenReply(std::uint64_t entry, const std::optional<std::string>& mdn, const fnd::Bytes& reply,
                                   const std::function<void(bool)>& then) {
    if (entry != entryId_) return;
    // An empty body is not parsed; a default Reply stands in for it.
    const auto answer = reply.empty() ? XHGatewayRequest::Reply{} : XHGatewayRequest::readReply(reply);
    if (answer.respCode != XHGatewayRequest::kSuccess || !answer.token) {
        fnd::AppLog::log("ActivityManager: no gateway token (" + answer.respCode.value_or("no code") + ")");
        hideHud();
        endEntry();
        return;
    }
    // A store failure is only logged. token_ is still set and the check still goes out.
    if (!PreferencesMgr::saveXiaoHaoToken(*answer.token, mdn))
        fnd::AppLog::log("ActivityManager: the gateway token could not be stored");
    token_ = *answer.token;
    then(true);
}

void ActivityManager::requestCheckShortNumWithToken(const std::string& token) {
    const auto body = XHGatewayRequest::checkBody(token, UserLoginDataManager::getLoginNum());
    const std::uint64_t entry = entryId_;
    PostHttpRequest::POSTRequestUrlStr(
        XHGatewayRequest::checkUrl(), fnd::writeJson(body), std::nullopt,
        [entry](const fnd::Bytes& reply) { shareInstance().onCheckReply(entry, reply); },
        [entry](const net::HttpError& error) {
            fnd::AppLog::log("ActivityManager: number check failed: " + error.description);
            auto& manager = shareInstance();
            // The HUD was already hidden when the check was sent, so only the entry is ended.
            if (entry == manager.entryId_) manager.endEntry();
        });
    // The HUD covers the token request and the sending of the check only.
    hideHud();
}

void ActivityManager::onCheckReply(std::uint64_t entry, const fnd::Bytes& reply) {
    // Replies from an older entry are dropped.
    if (entry != entryId_) return;
    const auto answer = reply.empty() ? XHGatewayRequest::Reply{} : XHGatewayRequest::readReply(reply);
    // The entry ends before the screen is pushed, and the power-off flag is stored first.
    if (answer.respCode == XHGatewayRequest::kSuccess) {
        XHInfoManager::sharemanager().setPowerOffFlag(answer.powerOffFlag);
        endEntry();
        enterToXiaoHaoViewController(answer.flag);
    } else if (entering_ && XHGatewayRequest::renewOnce(
                                answer.respCode, renewed_,
                                [](std::function<void(bool)> obtained) {
                                    auto& manager = shareInstance();
                                    // renewed_ is set before the fetch, so a later rejection in
                                    // the same entry passes true to renewOnce.
                                    manager.renewed_ = true;
                                    manager.fetchToken(std::move(obtained));
                                },
                                [] {
                                    auto& manager = shareInstance();
                                    // The check is sent again with the token the fetch just stored
                                    // in token_.
                                    manager.requestCheckShortNumWithToken(manager.token_);
                                })) {
        // The check is sent again with the new token; a failed token request ends the entry.
    } else {
        // Any other outcome ends the entry without opening anything, and the HUD is already gone.
        fnd::AppLog::log("ActivityManager: number check ended (" + answer.respCode.value_or("no code") + ")");
        endEntry();
    }
}

void ActivityManager::enterToXiaoHaoViewController(const std::optional<std::string>& flag) {
    // Only the exact flag "1" enters sub-number mode. A missing or other flag opens the
    // introduction page.
    if (flag == "1") {
        sendEvent("service_xiaohao");
        push(TSVRootViewController::create(RootTypeSubNumber));
        return;
    }
    enterXiaohaoWebView();
}

void ActivityManager::enterXiaohaoWebView() {
    // The introduction page address comes from BussCodeManager, and the page carries kXiaoHaoTitle
    // as its title.
    push(RoutingServices::shared().makeWebPage(BussCodeManager::getXHXHCode(), std::nullopt,
                                               std::string(kXiaoHaoTitle)));
}

void ActivityManager::hideHud() {
    // Calling this with no HUD does nothing. The reset lets the next entry create a fresh HUD.
    if (!hud_) return;
    hud_->hide(true);
    hud_.reset();
}

void ActivityManager::endEntry() {
    // Clearing renewed_ lets the next entry renew its token again. entryId_ changes only when a
    // new entry starts.
    entering_ = false;
    renewed_ = false;
}

}  // namespace kvn
