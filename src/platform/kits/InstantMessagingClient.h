#pragma once
// The instant-messaging service's client kit, as start-up uses it: registration with the
// app key and the push certificate name, the contact-list setting, the delegate, the
// launch options, the application's life-cycle events and the device token. The account
// and conversation operations come with the customer-service chat.
//
// InstantMessagingClient::shared() is a LocalInstantMessagingClient unless the app or a
// test installs another. Delegate callbacks arrive on the main run loop.

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Json.h"

#include <memory>
#include <optional>
#include <string>

namespace kit {

class InstantMessagingDelegate {
public:
    virtual ~InstantMessagingDelegate() = default;
    // The account logged in on another device; this one is logged out.
    virtual void didLoginFromOtherDevice() {}
    // The account was removed from the service.
    virtual void didRemovedFromServer() {}
};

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

    static std::shared_ptr<InstantMessagingClient> shared();
    // Installs `client` as shared(); an empty pointer goes back to a fresh LocalInstantMessagingClient.
    static void setShared(std::shared_ptr<InstantMessagingClient> client);
};

}  // namespace kit
