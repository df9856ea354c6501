#pragma once
// The instant-messaging service's client kit: registration with the app key and the push
// certificate name, the contact-list setting, the delegates, the launch options, the
// application's life-cycle events and the device token; the account (registration, login,
// log-off, push options); one-to-one conversations kept in the kit's store; sending,
// resending and fetching the files of messages.
//
// InstantMessagingClient::shared() is a LocalInstantMessagingClient unless the app or a
// test installs another. Completions and delegate callbacks arrive on the main run loop,
// never inside the call that started the work.

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Json.h"
#include "platform/kits/InstantMessage.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {

// Whether the logged-in account's connection to the service is up.
enum class ConnectionState { Connected, Disconnected };

class InstantMessagingDelegate {
public:
    virtual ~InstantMessagingDelegate() = default;
    // A message of any conversation arrived (already in the store).
    virtual void didReceiveMessage(const std::shared_ptr<Message>&) {}
    // A send ended: the message's delivery state is 2 or 3 now.
    virtual void didSendMessage(const std::shared_ptr<Message>&, const std::optional<ImError>&) {}
    // A fetch of a message's thumbnail or file ended.
    virtual void didMessageAttachmentsStatusChanged(const std::shared_ptr<Message>&, const std::optional<ImError>&) {}
    virtual void didFetchingMessageAttachments(const std::shared_ptr<Message>&, double /*progress*/) {}
    virtual void didReceiveCmdMessage(const std::shared_ptr<Message>&) {}
    // The messages kept for this account while it was away have all arrived.
    virtual void didFinishedReceiveOfflineMessages() {}
    // The account logged in on another device; this one is logged out.
    virtual void didLoginFromOtherDevice() {}
    // The account was removed from the service.
    virtual void didRemovedFromServer() {}
    // The logged-in account's connection was lost (the kit reconnects on its own) or is
    // back; the account stays logged in meanwhile.
    virtual void didConnectionStateChanged(ConnectionState) {}
};

// The service's push options of the account.
struct PushOptions {
    int displayStyle = 0;
    std::string nickname;
};

using ImCompletion = std::function<void(const std::optional<ImError>& error)>;
using ImMessageCompletion =
    std::function<void(const std::shared_ptr<Message>& message, const std::optional<ImError>& error)>;

class InstantMessagingClient {
public:
    virtual ~InstantMessagingClient() = default;

    // `apnsCertName` names the push certificate the service uses for this app; none for no pushes.
    virtual void registerSDKWithAppKey(const std::string& appKey, const std::optional<std::string>& apnsCertName) = 0;
    virtual void setIsAutoFetchBuddyList(bool autoFetch) = 0;
    // Held weakly; adding one already attached keeps a single attachment.
    virtual void addDelegate(std::weak_ptr<InstantMessagingDelegate> delegate) = 0;
    virtual void removeDelegate(const std::weak_ptr<InstantMessagingDelegate>& delegate) = 0;

    // The application's launch, with its options.
    virtual void didFinishLaunchingWithOptions(const fnd::Json& launchOptions) = 0;
    // The application's life-cycle broadcasts, forwarded one operation each.
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual void applicationDidFinishLaunching() = 0;
    virtual void applicationDidBecomeActive() = 0;
    virtual void applicationWillResignActive() = 0;
    virtual void applicationDidReceiveMemoryWarning() = 0;
    virtual void applicationWillTerminate() = 0;
    virtual void applicationProtectedDataWillBecomeUnavailable() = 0;
    virtual void applicationProtectedDataDidBecomeAvailable() = 0;

    // The device token for the service's pushes, or the reason there is none.
    virtual void bindDeviceToken(const fnd::Bytes& deviceToken) = 0;
    virtual void didFailToRegisterForRemoteNotifications(const std::string& error) = 0;

    // ---- the account ----
    virtual bool isLoggedIn() const = 0;
    // The account name of the login ("username" of the login information); none when logged out.
    virtual std::optional<std::string> loginUsername() const = 0;
    virtual void asyncLoginWithUsername(const std::string& username, const std::string& password,
                                        ImCompletion completion) = 0;
    // An account that exists already answers ImError::kAccountExists.
    virtual void asyncRegisterNewAccount(const std::string& username, const std::string& password,
                                         ImCompletion completion) = 0;
    virtual PushOptions pushOptions() const = 0;
    virtual void updatePushOptions(const PushOptions& options) = 0;
    // Logs off (the completion runs afterwards, whatever happened).
    virtual void asyncLogoffWithUnbindDeviceToken(bool unbindDeviceToken, ImCompletion completion) = 0;

    // ---- conversations (logged in: the account's store; else none) ----
    // The one-to-one conversation with `chatter` (type 0), made when missing.
    virtual std::shared_ptr<Conversation> conversationForChatter(const std::string& chatter, int type) = 0;
    // Takes the conversation out of the kit's list; its messages stay unless `deleteMessages`.
    virtual bool removeConversationByChatter(const std::string& chatter, bool deleteMessages,
                                             bool appendToChat) = 0;
    // Saves a changed message (its ext, read flag) in the store.
    virtual bool updateMessage(const std::shared_ptr<Message>& message) = 0;

    // ---- sending and fetching ----
    // Stores the message as being delivered (id, time and sender set), returns it and sends
    // it; `prepare` runs first on the main loop, `completion` when the send ended.
    virtual std::shared_ptr<Message> asyncSendMessage(std::shared_ptr<Message> message,
                                                      std::function<void()> prepare = {},
                                                      ImMessageCompletion completion = {}) = 0;
    virtual void asyncResendMessage(std::shared_ptr<Message> message) = 0;
    virtual void asyncFetchMessageThumbnail(std::shared_ptr<Message> message, ImCompletion completion) = 0;
    virtual void asyncFetchMessage(std::shared_ptr<Message> message, ImMessageCompletion completion) = 0;

    static std::shared_ptr<InstantMessagingClient> shared();
    // Installs `client` as shared(); an empty pointer goes back to a fresh LocalInstantMessagingClient.
    static void setShared(std::shared_ptr<InstantMessagingClient> client);
};

}  // namespace kit
