/*
 * Places relay calls through the sub-number gateway and renews its token. startCall checks the
 * power-off flag and the number, then placeCall posts the number with the stored token. The reply
 * reaches onCallReply through the shared object. There it dials the relay number, clears the
 * sub-number flag, has the token renewed and the request resent once, or shows an alert. The
 * object's number_ and hud_ carry the call from the request to its reply.
 */
#include "subnumber/ComponentCall.h"

#include "core/PostHttpRequest.h"
#include "core/PreferencesMgr.h"
#include "core/SXAddressBookManager.h"
#include "core/UserLoginDataManager.h"
#include "core/XHInfoManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Date.h"
#include "platform/net/HttpError.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "shell/RoutingServices.h"
#include "shell/TSVRootViewController.h"

#include <cmath>

namespace kvn {

namespace {

constexpr ui::Size kHudMinSize{150, 100};
constexpr const char* kService = "ShortNumberService";
constexpr const char* kCallMethod = "callB";

// A log line reads, for example, "ComponentCall: ShortNumberService.callB E100003".
void logCall(const char* service, const char* method, const std::string& outcome) {
    fnd::AppLog::log(std::string("ComponentCall: ") + service + "." + method + " " + outcome);
}

// An alert's buttons as callbacks: index 0 is the cancel button.
class AlertActions : public ui::AlertViewDelegate {
public:
    explicit AlertActions(std::function<void(int)> action) : action_(std::move(action)) {}
    void clickedButtonAtIndex(ui::AlertView&, int index) override {
        if (action_) action_(index);
    }

private:
    std::function<void(int)> action_;
};

// Holds the delegate of the latest power-off alert after startCall returns; each new alert
// replaces it.
std::shared_ptr<AlertActions>& powerOffActions() {
    static auto* actions = new std::shared_ptr<AlertActions>();  // lives for the run
    return *actions;
}

}  // namespace

// Never destroyed, so the network callbacks below reach it through sharedComponent() instead of
// capturing a pointer.
ComponentCall& ComponentCall::sharedComponent() {
    static ComponentCall* const component = new ComponentCall();
    return *component;
}

// "+8613800138000" skips the "+", counts 13 digits and passes; "+" alone or "" counts 0 digits and
// fails; "12a" fails on the letter.
bool ComponentCall::isDiallableRelayNumber(const std::string& number) {
    std::size_t i = !number.empty() && number[0] == '+' ? 1 : 0;
    const std::size_t digits = number.size() - i;
    if (digits < 3 || digits > 20) return false;
    for (; i < number.size(); ++i)
        if (number[i] < '0' || number[i] > '9') return false;
    return true;
}

// Returns null when no window provider is set or it gives no window; callers check before use.
std::shared_ptr<ui::ProgressHUD> ComponentCall::windowHud(const std::string& text) {
    const auto window = RoutingServices::shared().window ? RoutingServices::shared().window() : nullptr;
    if (!window) return nullptr;
    auto hud = ui::ProgressHUD::showHUDAddedTo(window, true);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->setLabelText(text);
    hud->setMinSize(kHudMinSize);
    return hud;
}

// Hides any indicator still up, so one call shows at most one.
void ComponentCall::showHud(const std::string& text) {
    hideHud();
    hud_ = windowHud(text);
}

void ComponentCall::hideHud() {
    if (hud_) hud_->hide(true);
    hud_.reset();
}

void ComponentCall::alert(const std::string& title, const std::optional<std::string>& message) {
    ui::AlertView::create(title, message.value_or(""), {}, std::string("确定"))->show();
}

void ComponentCall::requestTokenWithBlock(std::function<void(bool stored)> completion) {
    // An indicator of its own: a renewal for another request leaves the relay call's one up.
    const auto hud = windowHud("");
    // The test clock wins when set; otherwise the current time is truncated to whole seconds.
    const std::int64_t seconds =
        clock_ ? clock_() : static_cast<std::int64_t>(std::trunc(fnd::Date::now().timeIntervalSince1970()));
    // The token is stored with the number it is issued for: a later login does not use it.
    const auto mdn = UserLoginDataManager::getLoginNum();
    const auto body = XHGatewayRequest::tokenBody(mdn, seconds, XHGatewayRequest::nonceText());
    // The completion sits behind one shared pointer so the success and failure callbacks share it;
    // an empty completion is skipped.
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(completion));
    const auto finish = [shared](bool stored) {
        if (*shared) (*shared)(stored);
    };
    PostHttpRequest::POSTRequestUrlStr(
        XHGatewayRequest::tokenUrl(), fnd::writeJson(body), std::nullopt,
        [finish, mdn](const fnd::Bytes& bytes) {
            // An empty body counts as a failed renewal, as does a reply without the success code
            // or without a token.
            if (bytes.empty()) {
                logCall("TokenService", "getToken", "no reply");
                finish(false);
                return;
            }
            const auto reply = XHGatewayRequest::readReply(bytes);
            if (reply.respCode != XHGatewayRequest::kSuccess || !reply.token) {
                logCall("TokenService", "getToken", reply.respCode.value_or("no code"));
                finish(false);
                return;
            }
            // The completion gets the result of saving, so true means the token is on disk for
            // this login number.
            finish(PreferencesMgr::saveXiaoHaoToken(*reply.token, mdn));
        },
        [finish](const net::HttpError&) {
            logCall("TokenService", "getToken", "transport failure");
            finish(false);
        });
    // The indicator covers the hand-over only, not the wait for the reply.
    if (hud) hud->hide(true);
}

// A true result means the renewal path has taken the reply over, so the caller shows no alert of
// its own.
bool ComponentCall::renewOnce(const std::optional<std::string>& respCode, bool renewed, std::function<void()> resend,
                              std::function<void()> giveUp) {
    return XHGatewayRequest::renewOnce(
        respCode, renewed,
        [](std::function<void(bool)> obtained) { sharedComponent().requestTokenWithBlock(std::move(obtained)); },
        std::move(resend), std::move(giveUp));
}

void ComponentCall::startCall(const std::optional<std::string>& number) {
    // Flag "0" means the sub-number is off; button index 1 ("去开机") opens the personal centre,
    // index 0 cancels.
    if (XHInfoManager::sharemanager().powerOffFlag() == "0") {
        powerOffActions() = std::make_shared<AlertActions>([](int index) {
            if (index == 1) gotoXiaoHaoPersonCenter();
        });
        ui::AlertView::create("小号关机中，请开机后使用", "", powerOffActions(), std::string("取消"), {"去开机"})->show();
        return;
    }
    // An absent or empty number leaves number_ as it was.
    if (!number || number->empty()) return;
    number_ = number;
    placeCall(false);
}

// renewed travels to the reply, so a refused token is renewed only for a request that is not
// itself a resend.
void ComponentCall::placeCall(bool renewed) {
    showHud("接通中，请稍后");
    fnd::Json body = fnd::Json::object();
    // With no stored token the body carries the number alone.
    if (const auto token = PreferencesMgr::getXiaoHaoToken()) body["token"] = *token;
    body["bmdn"] = *number_;
    PostHttpRequest::POSTRequestUrlStr(
        XHGatewayRequest::url(kService, kCallMethod), fnd::writeJson(body), std::nullopt,
        [renewed](const fnd::Bytes& bytes) {
            auto& self = sharedComponent();
            // An empty body becomes a default Reply flagged empty, which onCallReply turns into a
            // "请求失败" alert.
            self.onCallReply(renewed, bytes.empty() ? XHGatewayRequest::Reply{} : XHGatewayRequest::readReply(bytes),
                             bytes.empty());
        },
        [](const net::HttpError&) {
            // A transport failure only hides the indicator; no alert is shown.
            logCall(kService, kCallMethod, "transport failure");
            sharedComponent().hideHud();
        });
}

void ComponentCall::onCallReply(bool renewed, const XHGatewayRequest::Reply& reply, bool empty) {
    hideHud();
    if (empty) {
        logCall(kService, kCallMethod, "no reply");
        alert("提示", std::string("请求失败"));
        return;
    }
    logCall(kService, kCallMethod, reply.respCode.value_or("no code"));
    if (reply.respCode == XHGatewayRequest::kSuccess) {
        // A missing or empty-string relay number sets the sub-number flag to "0" with no alert; a
        // non-string value falls through to the check below.
        const bool none = !reply.xmdn || (reply.xmdn->is_string() && reply.xmdn->get_ref<const std::string&>().empty());
        if (none) {
            PreferencesMgr::setXiaoHaoFlag(std::string("0"));
            return;
        }
        if (!reply.xmdn->is_string() || !isDiallableRelayNumber(reply.xmdn->get<std::string>())) {
            // Never dial what the gateway sends unless it is a phone number.
            alert("提示", std::string("请求失败"));
            return;
        }
        const std::string relay = reply.xmdn->get<std::string>();
        auto& info = XHInfoManager::sharemanager();
        info.setXiaohao(relay);
        info.setNumberB(number_);
        SXAddressBookManager::manager().creatItemWithName(std::string(kRelayContactName), relay);
        // The call flag is set before dialling and cleared again when the phone cannot open the
        // tel URL.
        info.setIsCall(true);
        if (!ui::Application::shared().openURL("tel://" + relay)) info.setIsCall(false);
        return;
    }
    // The resend goes back through resend(), which repeats the power-off and number checks.
    if (renewOnce(reply.respCode, renewed, [] { sharedComponent().resend(); })) return;
    alert("提示", reply.respMsg);
}

void ComponentCall::resend() {
    // From the top: the power-off test and the empty-number test come first again.
    if (XHInfoManager::sharemanager().powerOffFlag() == "0") {
        startCall(number_);
        return;
    }
    if (!number_ || number_->empty()) return;
    placeCall(true);
}

void ComponentCall::gotoXiaoHaoPersonCenter() {
    const auto shell = RoutingServices::shared().tabShell ? RoutingServices::shared().tabShell() : nullptr;
    const auto nav = shell ? shell->navigationController() : nullptr;
    if (!nav) return;
    // The stack is popped to its root without animation before the sub-number mode is pushed on
    // tab 2.
    if (!nav->viewControllers().empty()) nav->popToRootViewController(false);
    nav->pushViewController(TSVRootViewController::create(RootTypeSubNumber, 2), false);
}

}  // namespace kvn
