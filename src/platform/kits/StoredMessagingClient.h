#pragma once
// What every instant-messaging client here shares: the registration and push options,
// the attached delegates, the account's store and its conversations, and the send and
// fetch bookkeeping (ids, times, delivery states, fetched files). A client adds how it
// reaches the service: its login, registration and log-off, how a message travels and
// how a file is fetched. Everything but the delegate list is touched on the main loop.

#include "platform/kits/InstantMessagingClient.h"

#include <map>
#include <mutex>
#include <vector>

namespace kit {

class ChatStore;

class StoredMessagingClient : public InstantMessagingClient {
public:
    StoredMessagingClient();
    ~StoredMessagingClient() override;

    void registerSDKWithAppKey(const std::string& appKey, const std::optional<std::string>& apnsCertName) override;
    void setIsAutoFetchBuddyList(bool autoFetch) override;
    void addDelegate(std::weak_ptr<InstantMessagingDelegate> delegate) override;
    void removeDelegate(const std::weak_ptr<InstantMessagingDelegate>& delegate) override;

    bool isLoggedIn() const override;
    std::optional<std::string> loginUsername() const override;
    PushOptions pushOptions() const override;
    void updatePushOptions(const PushOptions& options) override;

    std::shared_ptr<Conversation> conversationForChatter(const std::string& chatter, int type) override;
    bool removeConversationByChatter(const std::string& chatter, bool deleteMessages, bool appendToChat) override;
    bool updateMessage(const std::shared_ptr<Message>& message) override;

    std::shared_ptr<Message> asyncSendMessage(std::shared_ptr<Message> message, std::function<void()> prepare = {},
                                              ImMessageCompletion completion = {}) override;
    void asyncResendMessage(std::shared_ptr<Message> message) override;
    void asyncFetchMessageThumbnail(std::shared_ptr<Message> message, ImCompletion completion) override;
    void asyncFetchMessage(std::shared_ptr<Message> message, ImMessageCompletion completion) override;

    // --- the state kept ---
    bool isRegistered() const;
    std::string appKey() const;
    std::optional<std::string> apnsCertName() const;
    bool isAutoFetchBuddyList() const;
    std::size_t delegateCount() const;
    // The open store's file; empty when logged out.
    std::string storePath() const;

    // The name ending of the thumbnail a client makes beside a sent or fetched picture.
    static constexpr const char* kThumbnailSuffix = "-thumb.jpg";
    // The longest side of a thumbnail, in points.
    static constexpr double kThumbnailSide = 200;

protected:
    // The form of an account name the service uses (the conversations are kept by it);
    // names as given by default.
    virtual std::string accountName(const std::string& name) const { return name; }

    using TransmitDone = std::function<void(const std::optional<ImError>& error)>;
    using DownloadDone = std::function<void(const std::optional<std::string>& localPath, const std::optional<ImError>&)>;

    // Sends a stored message to the service; `done` once, on the main loop, later.
    virtual void transmit(const std::shared_ptr<Message>& message, TransmitDone done) = 0;
    // Fetches the thumbnail or the file of `body` into `folder`; `done` once, on the main loop, later.
    virtual void download(const MessageBody& body, bool thumbnail, const std::string& folder, DownloadDone done) = 0;

    // For the clients, on the main loop: the account's store is opened at login and closed at log-off.
    void accountDidLogin(const std::string& username);
    void accountDidLogoff();
    // A message from the service: stored (once per id) and told to the delegates.
    void receive(const std::shared_ptr<Message>& message);
    // Calls `call` on every attached delegate, on the main loop, later.
    void tellDelegates(std::function<void(InstantMessagingDelegate&)> call);
    // A new message id.
    static std::string makeMessageId();
    // `picture` made small (at most kThumbnailSide points a side) and written as JPEG to
    // `path`; its size, none when it could not be made.
    static std::optional<ImSize> writeThumbnail(const ui::Image& picture, const std::string& path);
    // The folder fetched files go to; empty when logged out.
    std::string filesFolder() const;
    // False once the client is gone: callbacks queued for it test this first.
    std::shared_ptr<const bool> aliveToken() const { return alive_; }

private:
    // A picture about to be sent is kept in the files folder as sent (JPEG) with its
    // thumbnail beside it before the send returns, so the message shows it from the start.
    void keepSentPicture(Message& message) const;
    void deliver(const std::shared_ptr<Message>& message, ImMessageCompletion completion);
    std::vector<std::shared_ptr<InstantMessagingDelegate>> liveDelegates() const;

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    mutable std::mutex mutex_;
    std::vector<std::weak_ptr<InstantMessagingDelegate>> delegates_;
    bool registered_ = false;
    std::string appKey_;
    std::optional<std::string> apnsCertName_;
    bool autoFetchBuddyList_ = true;
    PushOptions pushOptions_;
    std::optional<std::string> username_;
    std::shared_ptr<ChatStore> store_;
    std::map<std::string, std::shared_ptr<Conversation>> conversations_;
};

}  // namespace kit
