#pragma once
// The application delegate's push callbacks: the push client's in-app messages, the
// device token, the remote notifications of the phone's push service (delivered while
// running, opened by the user, or about to be shown in front) and local notifications.
// Each hands its input to PushManager::pushApplication with the flags that decide
// whether the message is only stored or also routed:
//
//   callback                                   application   text        show   iosNew
//   remote notification (both forms)           its state     aps.alert   yes    no
//   about to be shown while in front           none          aps.alert   no     no
//   opened by the user                         none          aps.alert   yes    yes
//   in-app message                             none          content     no     no
//
// (none counts as active.) Class-level operations only; main thread only.

#include <functional>
#include <string>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Application.h"

namespace kvn {

class RemoteNotificationHandler {
public:
    // The background-fetch result the fetch form completes with: new data.
    static constexpr int kBackgroundFetchResultNewData = 0;
    // The user-info key naming a local notification shown in front.
    static constexpr const char* kLocalNotificationIdentifierKey = "identifierKey";

    RemoteNotificationHandler() = delete;

    // The push client's in-app message (the broadcast's user info): gets "_j_msgid"
    // (now, in seconds) when it has none, then is stored, never routed.
    static void networkDidReceiveMessage(const fnd::Json& userInfo);

    // The device token: to the instant-messaging kit and the push client. Its bytes
    // are not logged.
    static void didRegisterForRemoteNotifications(const fnd::Bytes& deviceToken);
    // No device token: the reason goes to the instant-messaging kit.
    static void didFailToRegisterForRemoteNotifications(const std::string& error);
    // The notification settings the user allowed: logged only.
    static void didRegisterUserNotificationSettings(const fnd::Json& settings);

    // A remote notification delivered to the running app (routed when the app is not
    // active).
    static void didReceiveRemoteNotification(ui::ApplicationState state, const fnd::Json& userInfo);
    // The background-fetch form: the same, then `completion` once with new data.
    static void didReceiveRemoteNotification(ui::ApplicationState state, const fnd::Json& userInfo,
                                             const std::function<void(int result)>& completion);
    // A local notification (as kit::LocalNotification::toJson gives it, or its user
    // info alone): shown in front by the push client.
    static void didReceiveLocalNotification(const fnd::Json& notification);

    // A notification about to be shown while the app is in front: stored, the hint
    // armed, nothing presented (completion with no presentation options).
    static void willPresentNotification(const fnd::Json& userInfo, const std::function<void(int options)>& completion);
    // The user opened a notification: stored, the hint armed, routed; then completion.
    static void didReceiveNotificationResponse(const fnd::Json& userInfo, const std::function<void()>& completion);
};

}  // namespace kvn
