/*
 * Stores incoming push messages, keeps the My-tab hint and the customer-service flag in user
 * defaults, and routes an opened message to a screen. pushApplication first stores the message
 * through insertNotificationData and arms the hint when the app is active. It then routes the
 * message at once, or, when the tab shell is not yet the window's root, keeps it in one file-local
 * slot that routePendingPush drains later. route picks a target from the payload's jump page and
 * falls back to the login page where login is needed. Every screen, window and chat lookup goes
 * through RoutingServices::shared(), and every flag write goes through setFlag.
 */
#include "shell/PushManager.h"

#include <algorithm>
#include <limits>

#include "core/BussCodeManager.h"
#include "core/FMDBManager.h"
#include "core/NSDateFormatterCategory.h"
#include "core/NewInfomationModel.h"
#include "core/PushPayload.h"
#include "core/ServerAddress.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/PushClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/kits/InstantMessage.h"
#include "shell/MessageViewController.h"
#include "shell/MySuperViewController.h"
#include "shell/PTLNavigationController.h"
#include "shell/RoutingServices.h"
#include "shell/TSVRootViewController.h"

namespace kvn {

namespace {

// The message opened before the tab shell was in place; main thread only.
std::optional<fnd::Json>& pendingPush() {
    // A single slot: a second message opened before the shell is in place replaces the first, so
    // only the last one is routed.
    static std::optional<fnd::Json> payload;
    return payload;
}

// An empty string counts as absent, so an empty single-sign-on code falls through to the jump URL.
bool nonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

// ---- storing ---------------------------------------------------------------------------

void PushManager::pushApplication(std::optional<ui::ApplicationState> applicationState, const fnd::Json& payload,
                                  const std::optional<std::string>& text, bool show, bool iosNew) {
    insertNotificationData(payload, text);

    // No state counts as active, so the callbacks that pass none arm the hint; a Background or
    // Inactive state does not.
    const bool active = !applicationState || *applicationState == ui::ApplicationState::Active;
    // The hint is armed for any payload, including chat-service ones that insertNotificationData
    // does not store.
    if (active) updateNewMyVCMsgHint(1);

    // Cases: about to be shown (show false, iosNew false) is never routed; a delivery with show
    // true routes only when not active; an opened notification (iosNew true) always routes.
    if (!(iosNew || (show && !active))) return;

    if (!isShellInPlace()) {
        // The launch advertisement or the intro pages are the root: route it once
        // the tab shell replaces them.
        pendingPush() = payload;
        fnd::AppLog::log("push: kept until the main tab shell is in place");
        return;
    }
    route(payload);
}

void PushManager::insertNotificationData(const fnd::Json& payload, const std::optional<std::string>& text) {
    // Chat-service payloads are neither stored nor announced here.
    if (!isJpush(payload)) return;

    auto model = std::make_shared<NewInfomationModel>();
    model->msgid = PushPayload::text(payload, PushPayload::kMsgIdKey);

    if (payload.contains(PushPayload::kApsKey)) {
        auto push = kit::PushClient::shared();
        // The 64-bit badge is clamped into int range, so a value such as 2^40 becomes INT_MAX
        // instead of wrapping to a wrong count.
        push->setBadge(static_cast<int>(std::clamp<std::int64_t>(
            PushPayload::badge(payload), std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
        push->handleRemoteNotification(payload);
    }

    model->contentDesc = text;
    model->bussCode = PushPayload::text(payload, PushPayload::kBussCodeKey);
    model->jumpPage = PushPayload::text(payload, PushPayload::kJumpPageKey);
    model->jumpUrl = PushPayload::text(payload, PushPayload::kJumpUrlKey);
    model->sSOCode = PushPayload::text(payload, PushPayload::kSSOCodeKey);
    model->date = NSDateFormatterCategory::defaultDateFormatter().string(fnd::Date::now());
    // State 1 marks the message unread; upDateWithState later writes "0" for read.
    model->state = 1;

    FMDBManager::shareInstance().insertDataWithModel(*model);
    // Posted after the insert, so a listener that reloads from the store already finds the
    // message; the object is the shared NewInfomationModel.
    postNotification(model);
}

void PushManager::postNotification(std::any object) {
    fnd::NotificationCenter::defaultCenter().post(kMsgNotification, std::move(object));
}

bool PushManager::isJpush(const fnd::Json& payload) { return PushPayload::isJpush(payload); }

std::optional<fnd::Json> PushManager::getBussCode(const fnd::Json& payload) {
    return PushPayload::value(payload, PushPayload::kBussCodeKey);
}
std::optional<fnd::Json> PushManager::getJumpPage(const fnd::Json& payload) {
    return PushPayload::value(payload, PushPayload::kJumpPageKey);
}
std::optional<fnd::Json> PushManager::getJumpUrl(const fnd::Json& payload) {
    return PushPayload::value(payload, PushPayload::kJumpUrlKey);
}
std::optional<fnd::Json> PushManager::getSSOCode(const fnd::Json& payload) {
    return PushPayload::value(payload, PushPayload::kSSOCodeKey);
}
std::optional<fnd::Json> PushManager::getJmsgId(const fnd::Json& payload) {
    return PushPayload::value(payload, PushPayload::kMsgIdKey);
}

void PushManager::upDateWithState(const std::optional<std::string>&, const std::optional<std::string>& msgId) {
    // The state argument is ignored: the stored message is always set to "0".
    FMDBManager::shareInstance().upDateWithState(std::string("0"), msgId);
}

void PushManager::deleteDataForMsgId(const std::optional<std::string>& msgId) {
    FMDBManager::shareInstance().deleteDataForMsgId(msgId);
}

void PushManager::fristUpdateMsgClearOldData() {
    auto& defaults = fnd::UserDefaults::standard();
    // Once the flag is set, the store is never cleared again by this method.
    if (defaults.boolValue(kUpdateMsgClearKey)) return;
    // A preferences file that could not be read lost the flag, not the messages: the
    // app ran here before, so the clean-up is not due.
    if (defaults.startedFromDamagedFile()) {
        fnd::AppLog::log("push: preferences were unreadable; stored messages kept");
    } else {
        FMDBManager::shareInstance().clearAll();
    }
    // The flag is set in both branches, so the clean-up runs at most once per installation.
    setFlag(kUpdateMsgClearKey, "YES");
}

// ---- the customer-service conversation and the unread dot ---------------------------------

bool PushManager::isCustomerServiceModel(const std::any& object) {
    // The pointer form of any_cast returns null on a type mismatch instead of throwing, so a
    // NewInfomationModel object simply gives false.
    return std::any_cast<std::shared_ptr<kit::Message>>(&object) != nullptr;
}

std::shared_ptr<kit::Conversation> PushManager::getCustomerConversation() {
    auto& services = RoutingServices::shared();
    // kept and waiting are shared so that the completion may outlive this call without touching
    // freed locals.
    auto kept = std::make_shared<std::shared_ptr<kit::Conversation>>();
    auto waiting = std::make_shared<bool>(true);
    services.loginChat([kept, waiting](bool success) {
        // A completion after the call has returned has no effect.
        if (!*waiting || !success) return;
        auto& s = RoutingServices::shared();
        *kept = s.conversation(s.customerServiceName(), 0);
    });
    *waiting = false;
    return *kept;
}

bool PushManager::isShowMsgDot() {
    // Example: 2 stored unread messages with the conversation shown give 2 when its latest message
    // is read, and 3 when it is unread or missing.
    std::int64_t count = FMDBManager::shareInstance().getUnreadMsgCount();
    if (isShowCustomerService()) {
        auto conversation = getCustomerConversation();
        auto latest = conversation ? conversation->latestMessage() : nullptr;
        if (!latest || !latest->isRead) ++count;
    }
    return count > 0;
}

bool PushManager::isShowCustomerService() { return fnd::UserDefaults::standard().boolValue(kOpenCustomerServiceKey); }

void PushManager::isUpdateShowCustomerService(const std::string& text) { setFlag(kOpenCustomerServiceKey, text); }

// ---- the My-tab hint -------------------------------------------------------------------------

bool PushManager::isNewMyVCIconHint() {
    // The dot needs both the armed flag and something unread; an armed hint with nothing unread
    // shows no dot.
    return fnd::UserDefaults::standard().boolValue(kMyVCNewIconKey) && isShowMsgDot();
}

void PushManager::updateNewMyVCMsgHint(long long count) {
    // Zero or negative counts leave the flag and the tab shell untouched.
    if (count <= 0) return;
    setFlag(kMyVCNewIconKey, "YES");
    refreshHint();
}

void PushManager::clearNewMyVCIconHint() {
    setFlag(kMyVCNewIconKey, "NO");
    refreshHint();
}

void PushManager::refreshHint() {
    // Without a tab shell nothing is refreshed, but the flag is kept for the next read.
    if (auto shell = RoutingServices::shared().tabShell()) shell->reloadMyVCViewHint();
}

// ---- version marker and app key --------------------------------------------------------------

bool PushManager::isNewAppVersion() {
    const auto seen = fnd::UserDefaults::standard().string(kAppVersionKey);
    // True only when the stored version equals the running short version; an absent value gives
    // false.
    return seen && *seen == fnd::Bundle::shortVersion();
}

void PushManager::saveAppNewVersion() { setFlag(kAppVersionKey, fnd::Bundle::shortVersion()); }

std::string PushManager::getJpushKey() {
    const auto key = fnd::Settings::shared().value("PushAppKey." + fnd::Bundle::bundleIdentifier());
    // A missing or non-string setting yields "".
    return key && key->is_string() ? key->get<std::string>() : std::string();
}

void PushManager::setFlag(const char* key, const std::string& text) {
    auto& defaults = fnd::UserDefaults::standard();
    defaults.set(key, text);
    // Each write is synchronized at once, so flags read on the next call see it.
    defaults.synchronize();
}

// ---- routing ---------------------------------------------------------------------------------

bool PushManager::isShellInPlace() {
    auto& services = RoutingServices::shared();
    auto window = services.window();
    auto shell = services.tabShell();
    if (!window || !shell) return false;
    auto root = window->rootViewController();
    // The shell counts as in place only when the window's root is exactly the shell's navigation
    // controller; a launch-advertisement or intro root gives false.
    return root && root == shell->navigationController();
}

void PushManager::routePendingPush() {
    if (!pendingPush()) return;
    if (!isShellInPlace()) return;
    // The message is moved out and the slot reset before routing, so a kept message is routed
    // once.
    const fnd::Json payload = std::move(*pendingPush());
    pendingPush().reset();
    route(payload);
}

bool PushManager::hasPendingPush() { return pendingPush().has_value(); }

void PushManager::clearPendingPush() { pendingPush().reset(); }

void PushManager::route(const fnd::Json& payload) {
    auto& services = RoutingServices::shared();
    const bool loggedIn = UserLoginDataManager::isLogin();

    // Non-push-service payloads are chat notifications: they open the customer-service chat, or
    // the login page when logged out.
    if (!isJpush(payload)) {
        // A notification of the chat service: the customer-service chat.
        if (!loggedIn) return pushLoginPage();
        auto chat = services.makeChatScreen(services.customerServiceName(), 0);
        if (!chat) return;
        chat->setIsHome(true);
        presentOnRoot(PTLNavigationController::create(chat));
        return;
    }

    // Unknown jump-page values fall to the default branch and open nothing.
    switch (PushPayload::jumpPage(payload)) {
        case PushPayload::kJumpWebPage: {
            const auto ssoCode = PushPayload::text(payload, PushPayload::kSSOCodeKey);
            std::string target;
            bool loginRequired = false;
            // A single-sign-on code wins over a jump URL and requires login; a plain jump URL
            // opens even for a logged-out user.
            if (nonEmpty(ssoCode)) {
                target = BussCodeManager::getBussCodeUrlWith(ssoCode);
                loginRequired = true;
            } else if (const auto jumpUrl = PushPayload::text(payload, PushPayload::kJumpUrlKey); nonEmpty(jumpUrl)) {
                target = *jumpUrl;
            }
            if (loginRequired && !loggedIn) return pushLoginPage();
            // Neither a code nor a URL: nothing is presented.
            if (target.empty()) return;
            presentOnRoot(services.makeWebPage(target, std::string(kPushMesStr), std::nullopt));
            return;
        }
        case PushPayload::kJumpMessageCentre:
            if (!loggedIn) return pushLoginPage();
            // Inside a navigation controller of its own, so that a tapped message can
            // open its page; its back button then dismisses it.
            presentOnRoot(PTLNavigationController::create(MessageViewController::create()));
            return;
        case PushPayload::kJumpMainShell:
            services.enterBeginPage();
            return;
        default:
            return;
    }
}

void PushManager::presentOnRoot(const std::shared_ptr<ui::ViewController>& screen) {
    // A null screen from a hook, or a missing window or root, is skipped silently.
    if (!screen) return;
    auto window = RoutingServices::shared().window();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root) return;
    root->presentViewController(screen, true);
}

void PushManager::pushLoginPage() {
    auto window = RoutingServices::shared().window();
    // The login page is pushed, not presented, so the root must be a NavigationController;
    // otherwise the request is logged and dropped.
    auto root = window ? std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController()) : nullptr;
    if (!root) {
        fnd::AppLog::log("push: no navigation controller for the login page");
        return;
    }
    const std::string url = ServerAddress::loginPage();
    auto page = RoutingServices::shared().makeWebPage(url, std::nullopt, std::nullopt);
    if (page) PTLNavigationController::pushOn(root, page, true);
}

}  // namespace kvn
