#pragma once
// The messaging client of this machine: a small service of its own that tests script.
// It records every call of the start-up surface (life-cycle events as
// "IM.applicationDidEnterBackground()" and so on), keeps accounts in memory (registering
// one twice answers 1007, a wrong password fails the login), keeps each account's
// conversations in the same store as the real client, delivers sends (or fails them when
// told to) and lets tests deliver what the service would: messages from other accounts,
// a login elsewhere, a removal.

#include "platform/kits/CallRecorder.h"
#include "platform/kits/StoredMessagingClient.h"

#include <deque>
#include <map>

namespace kit {

class LocalInstantMessagingClient : public StoredMessagingClient {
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

    void asyncLoginWithUsername(const std::string& username, const std::string& password,
                                ImCompletion completion) override;
    void asyncRegisterNewAccount(const std::string& username, const std::string& password,
                                 ImCompletion completion) override;
    void updatePushOptions(const PushOptions& options) override;
    void asyncLogoffWithUnbindDeviceToken(bool unbindDeviceToken, ImCompletion completion) override;

    // --- what the service would do; for tests ---
    // An account on the service.
    void addAccount(const std::string& username, const std::string& password);
    bool hasAccount(const std::string& username) const;
    // The next registration or login fails with `error` (once per call, in order).
    void failNextRegistration(ImError error);
    void failNextLogin(ImError error);
    // Sends fail with this error until it is cleared.
    void setSendError(std::optional<ImError> error);
    // The messages sent to the service, in order.
    const std::vector<std::shared_ptr<Message>>& sentMessages() const { return sent_; }
    // A message from `from` to the logged-in account: stored and told to the delegates.
    // Returns it; none while logged out.
    std::shared_ptr<Message> deliverIncoming(const std::string& from, MessageBody body,
                                             fnd::Json ext = fnd::Json::object(), std::int64_t timestamp = 0);
    // Tells every attached delegate (on the main run loop) and logs the account off;
    // returns how many are attached.
    std::size_t deliverLoginFromOtherDevice();
    std::size_t deliverRemovedFromServer();

protected:
    void transmit(const std::shared_ptr<Message>& message, TransmitDone done) override;
    // The remote path of a body is a file on this machine; fetching copies it.
    void download(const MessageBody& body, bool thumbnail, const std::string& folder, DownloadDone done) override;

private:
    void lifeCycle(const char* event);
    std::size_t accountEvent(void (InstantMessagingDelegate::*event)());

    std::shared_ptr<CallRecorder> recorder_;
    std::map<std::string, std::string> accounts_;
    std::deque<ImError> registrationErrors_;
    std::deque<ImError> loginErrors_;
    std::optional<ImError> sendError_;
    std::vector<std::shared_ptr<Message>> sent_;
};

}  // namespace kit
