#pragma once
// The push-notification service's client kit.
//
// The app sets it up at launch with its app key, channel and production flag, registers
// for remote notifications through it (naming the handler of notifications that arrive
// while the app is in front, or that the user opens), hands it the device token, sets the
// user's alias, the badge and the receipt of every remote notification. The kit tells the
// app about its connection and its in-app ("custom") messages with the broadcast
// notifications below, posted on fnd::NotificationCenter::defaultCenter() from the main
// run loop. Every callback arrives on the main run loop.
//
// PushClient::shared() is a LocalPushClient unless the app or a test installs another.

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Json.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {

// Broadcast notifications of the push client (no object). The in-app message carries the
// message in userInfo ("content", "extras", and whatever the service sent).
inline constexpr const char* kPushNetworkDidSetupNotification = "kit.push.networkDidSetup";
inline constexpr const char* kPushNetworkDidCloseNotification = "kit.push.networkDidClose";
inline constexpr const char* kPushNetworkDidRegisterNotification = "kit.push.networkDidRegister";
inline constexpr const char* kPushNetworkDidLoginNotification = "kit.push.networkDidLogin";
inline constexpr const char* kPushNetworkDidReceiveMessageNotification = "kit.push.networkDidReceiveMessage";
inline constexpr const char* kPushServiceErrorNotification = "kit.push.serviceError";

// Notification kinds for registration; they combine as bits (7 = all three).
inline constexpr int kPushTypeBadge = 1;
inline constexpr int kPushTypeSound = 2;
inline constexpr int kPushTypeAlert = 4;

// Presentation options a handler gives back for a notification shown in front (bits as above).
inline constexpr int kPushPresentNone = 0;

// Result codes of the alias operations.
inline constexpr int kPushResultOK = 0;
inline constexpr int kPushResultNotRegistered = 6001;   // no registration id (no app key)
inline constexpr int kPushResultInvalidAlias = 6003;

// A local notification as the phone delivers it to the app.
struct LocalNotification {
    std::string alertBody;
    std::optional<double> fireDate;   // seconds since 1970; none for "now"
    fnd::Json userInfo;               // null when none

    fnd::Json toJson() const;
};

// Handler of remote notifications that arrive while the app is in front, or that the
// user opens from the notification list.
class PushNotificationDelegate {
public:
    virtual ~PushNotificationDelegate() = default;
    // A notification is about to be shown while the app is in front; call `completion` with
    // the presentation options (kPushPresentNone shows nothing).
    virtual void willPresentNotification(const fnd::Json& userInfo, std::function<void(int options)> completion) = 0;
    // The user opened a notification; call `completion` when done.
    virtual void didReceiveNotificationResponse(const fnd::Json& userInfo, std::function<void()> completion) = 0;
};

class PushClient {
public:
    using RegistrationIdCallback = std::function<void(int resultCode, const std::optional<std::string>& registrationId)>;
    using AliasCallback = std::function<void(int resultCode, const std::string& alias)>;

    virtual ~PushClient() = default;

    // Registers for remote notifications of `types` (kPushType... bits); `delegate` (may be
    // empty) receives the notifications of PushNotificationDelegate. Held weakly.
    virtual void registerForRemoteNotifications(int types, std::weak_ptr<PushNotificationDelegate> delegate) = 0;
    // Starts the client. An empty app key leaves it unregistered (service error broadcast).
    virtual void setup(const fnd::Json& launchOptions, const std::string& appKey, const std::string& channel,
                       bool apsForProduction, const std::optional<std::string>& advertisingIdentifier) = 0;
    // The registration id once registered; none before.
    virtual std::optional<std::string> registrationID() const = 0;
    // Calls back (main run loop) with the registration id as soon as it is known.
    virtual void registrationIDCompletionHandler(RegistrationIdCallback callback) = 0;
    virtual void crashLogON() = 0;
    // The device token the platform gave the app.
    virtual void registerDeviceToken(const fnd::Bytes& deviceToken) = 0;

    // Sets the user's alias; the empty text clears it. `callback` (may be empty) gets the
    // result code (kPushResultOK on success) and the alias it was asked to set.
    virtual void setAlias(const std::string& alias, AliasCallback callback) = 0;
    virtual void deleteAlias(AliasCallback callback) = 0;

    // The badge the service keeps for this device; false (and unchanged) outside 0...99999.
    virtual bool setBadge(int value) = 0;
    virtual void resetBadge() = 0;

    // Receipt of a remote notification the app received (its payload).
    virtual void handleRemoteNotification(const fnd::Json& userInfo) = 0;
    // A local notification that arrived while the app is in front, shown by the kit;
    // `identifierKey` names the user-info key that identifies it.
    virtual void showLocalNotificationAtFront(const LocalNotification& notification,
                                              const std::string& identifierKey) = 0;

    static std::shared_ptr<PushClient> shared();
    // Installs `client` as shared(); an empty pointer goes back to a fresh LocalPushClient.
    static void setShared(std::shared_ptr<PushClient> client);
};

}  // namespace kit
