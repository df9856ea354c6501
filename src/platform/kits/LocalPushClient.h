#pragma once
// The push client of this machine: no service is reached. It records every call, keeps
// the state a service would (registration id, alias, badge), and lets tests deliver
// what the service would send: a notification while the app is in front, a notification
// the user opened, an in-app message.
//
// The registration id is generated once per app home and kept in the user defaults, so it
// stays the same across launches. Callbacks and broadcasts go through the main run loop.

#include "platform/kits/CallRecorder.h"
#include "platform/kits/PushClient.h"

#include <mutex>
#include <vector>

namespace kit {

class LocalPushClient : public PushClient {
public:
    // The user-defaults key of the generated registration id.
    static constexpr const char* kRegistrationIdKey = "kit.push.registrationID";

    explicit LocalPushClient(std::shared_ptr<CallRecorder> recorder = CallRecorder::shared());

    void registerForRemoteNotifications(int types, std::weak_ptr<PushNotificationDelegate> delegate) override;
    void setup(const fnd::Json& launchOptions, const std::string& appKey, const std::string& channel,
               bool apsForProduction, const std::optional<std::string>& advertisingIdentifier) override;
    std::optional<std::string> registrationID() const override;
    void registrationIDCompletionHandler(RegistrationIdCallback callback) override;
    void crashLogON() override;
    void registerDeviceToken(const fnd::Bytes& deviceToken) override;
    void setAlias(const std::string& alias, AliasCallback callback) override;
    void deleteAlias(AliasCallback callback) override;
    bool setBadge(int value) override;
    void resetBadge() override;
    void handleRemoteNotification(const fnd::Json& userInfo) override;
    void showLocalNotificationAtFront(const LocalNotification& notification, const std::string& identifierKey) override;

    // --- what a service would do; for tests and the app's scripted tour ---
    // A notification arriving while the app is in front: the delegate's willPresentNotification
    // runs on the main run loop. False (nothing delivered) when no delegate is registered.
    bool presentNotification(const fnd::Json& userInfo);
    // The user opening a notification: the delegate's didReceiveNotificationResponse.
    bool openNotification(const fnd::Json& userInfo);
    // An in-app message: kPushNetworkDidReceiveMessageNotification with `userInfo`.
    void deliverMessage(const fnd::Json& userInfo);

    // --- the state a service would keep ---
    bool isSetUp() const;
    int registeredTypes() const;
    int badge() const;
    std::optional<std::string> alias() const;
    std::optional<fnd::Bytes> deviceToken() const;
    // Local notifications shown at front, in order.
    std::vector<LocalNotification> shownLocalNotifications() const;

    // Whether `alias` may be set: at most 40 bytes of letters, digits, non-ASCII
    // characters and _!@#$&*+=.|  (the empty text clears the alias).
    static bool isValidAlias(const std::string& alias);

private:
    void changeAlias(const std::string& alias, AliasCallback callback);

    std::shared_ptr<CallRecorder> recorder_;
    mutable std::mutex mutex_;
    int types_ = 0;
    std::weak_ptr<PushNotificationDelegate> delegate_;
    bool setUp_ = false;
    bool registered_ = false;
    std::optional<std::string> registrationId_;
    std::vector<RegistrationIdCallback> waiting_;
    std::optional<std::string> alias_;
    int badge_ = 0;
    std::optional<fnd::Bytes> deviceToken_;
    std::vector<LocalNotification> shown_;
};

}  // namespace kit
