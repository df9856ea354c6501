#pragma once
// The messaging client of this machine, as far as start-up goes: records every call
// (life-cycle events as "IM.applicationDidEnterBackground()" and so on), keeps the
// registration and the attached delegates, and lets tests deliver the service's
// account events to the delegates.

#include "platform/kits/CallRecorder.h"
#include "platform/kits/InstantMessagingClient.h"

#include <mutex>
#include <vector>

namespace kit {

class LocalInstantMessagingClient : public InstantMessagingClient {
public:
    explicit LocalInstantMessagingClient(std::shared_ptr<CallRecorder> recorder = CallRecorder::shared());

    void registerSDKWithAppKey(const std::string& appKey, const std::optional<std::string>& apnsCertName) override;
    void setIsAutoFetchBuddyList(bool autoFetch) override;
    void addDelegate(std::weak_ptr<InstantMessagingDelegate> delegate) override;
    void removeDelegate(const std::weak_ptr<InstantMessagingDelegate>& delegate) override;
    void didFinishLaunchingWithOptions(const fnd::Json& launchOptions) override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationDidFinishLaunching() override;
    void applicationDidBecomeActive() override;
    void applicationWillResignActive() override;
    void applicationDidReceiveMemoryWarning() override;
    void applicationWillTerminate() override;
    void applicationProtectedDataWillBecomeUnavailable() override;
    void applicationProtectedDataDidBecomeAvailable() override;
    void bindDeviceToken(const fnd::Bytes& deviceToken) override;
    void didFailToRegisterForRemoteNotifications(const std::string& error) override;

    // --- what the service would do; for tests ---
    // Tells every attached delegate (on the main run loop); returns how many are attached.
    std::size_t deliverLoginFromOtherDevice();
    std::size_t deliverRemovedFromServer();

    // --- the state kept ---
    bool isRegistered() const;
    std::string appKey() const;
    std::optional<std::string> apnsCertName() const;
    bool isAutoFetchBuddyList() const;
    // Delegates still alive and attached.
    std::size_t delegateCount() const;

private:
    std::vector<std::shared_ptr<InstantMessagingDelegate>> liveDelegates() const;
    void lifeCycle(const char* event);

    std::shared_ptr<CallRecorder> recorder_;
    mutable std::mutex mutex_;
    bool registered_ = false;
    std::string appKey_;
    std::optional<std::string> apnsCertName_;
    bool autoFetchBuddyList_ = true;
    std::vector<std::weak_ptr<InstantMessagingDelegate>> delegates_;
};

}  // namespace kit
