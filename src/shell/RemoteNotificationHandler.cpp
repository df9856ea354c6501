/*
 * Translates the platform's push callbacks into PushManager::pushApplication calls, choosing for
 * each the application state, the text and the show and iosNew flags. It also hands the device
 * token and registration failures to the instant-messaging kit and the push client, and hands
 * local notifications to the push client for display in front.
 */
#include "shell/RemoteNotificationHandler.h"

#include "core/PushPayload.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Date.h"
#include "platform/kits/InstantMessagingClient.h"
#include "platform/kits/PushClient.h"
#include "shell/PushManager.h"

namespace kvn {

void RemoteNotificationHandler::networkDidReceiveMessage(const fnd::Json& userInfo) {
    // The message gets an id derived from the current time when it lacks one, so it can be stored
    // and later marked read or deleted.
    const fnd::Json payload = PushPayload::withMessageId(userInfo, fnd::Date::now());
    const auto content = PushPayload::text(payload, PushPayload::kContentKey);
    // show and iosNew both false: stored and the hint armed, never routed.
    PushManager::pushApplication(std::nullopt, payload, content, false, false);
}

void RemoteNotificationHandler::didRegisterForRemoteNotifications(const fnd::Bytes& deviceToken) {
    // Only the token's size is logged.
    fnd::AppLog::log("remote notifications: device token received (" + std::to_string(deviceToken.size()) + " bytes)");
    kit::InstantMessagingClient::shared()->bindDeviceToken(deviceToken);
    kit::PushClient::shared()->registerDeviceToken(deviceToken);
}

void RemoteNotificationHandler::didFailToRegisterForRemoteNotifications(const std::string& error) {
    fnd::AppLog::log("remote notifications: registration failed: " + error);
    kit::InstantMessagingClient::shared()->didFailToRegisterForRemoteNotifications(error);
}

void RemoteNotificationHandler::didRegisterUserNotificationSettings(const fnd::Json& settings) {
    fnd::AppLog::log("remote notifications: settings registered (types " +
                     std::to_string(PushPayload::integerOf(PushPayload::value(settings, "types").value_or(0))) + ")");
}

void RemoteNotificationHandler::didReceiveRemoteNotification(ui::ApplicationState state, const fnd::Json& userInfo) {
    PushManager::pushApplication(state, userInfo, PushPayload::alertText(userInfo), true, false);
}

void RemoteNotificationHandler::didReceiveRemoteNotification(ui::ApplicationState state, const fnd::Json& userInfo,
                                                             const std::function<void(int result)>& completion) {
    didReceiveRemoteNotification(state, userInfo);
    // The completion runs after storing and any routing, and always reports new data.
    if (completion) completion(kBackgroundFetchResultNewData);
}

void RemoteNotificationHandler::didReceiveLocalNotification(const fnd::Json& notification) {
    kit::LocalNotification local;
    // An object with "userInfo" is read as a full notification; anything else is taken as the user
    // info itself.
    const bool wrapped = notification.is_object() && notification.contains("userInfo");
    if (wrapped) {
        if (auto body = PushPayload::text(notification, "alertBody")) local.alertBody = *body;
        if (auto fire = PushPayload::value(notification, "fireDate"); fire && fire->is_number())
            local.fireDate = fire->get<double>();
        local.userInfo = notification.at("userInfo");
    } else {
        local.userInfo = notification;
    }
    kit::PushClient::shared()->showLocalNotificationAtFront(local, kLocalNotificationIdentifierKey);
}

void RemoteNotificationHandler::willPresentNotification(const fnd::Json& userInfo,
                                                        const std::function<void(int options)>& completion) {
    PushManager::pushApplication(std::nullopt, userInfo, PushPayload::alertText(userInfo), false, false);
    // No presentation options: the system shows nothing in front; the message is only stored.
    if (completion) completion(kit::kPushPresentNone);
}

void RemoteNotificationHandler::didReceiveNotificationResponse(const fnd::Json& userInfo,
                                                               const std::function<void()>& completion) {
    // iosNew true makes pushApplication route the message whatever the application state.
    PushManager::pushApplication(std::nullopt, userInfo, PushPayload::alertText(userInfo), true, true);
    if (completion) completion();
}

}  // namespace kvn
