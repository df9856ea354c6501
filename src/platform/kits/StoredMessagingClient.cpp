/*
 * Keeps an instant-messaging account's messages in a ChatStore opened at login and dropped at
 * logoff, with one cached conversation object per chatter. Sending stamps the message, stores it,
 * then delivers it from the main run loop through transmit. Fetching goes through download, and
 * receiving inserts into the store so that repeated copies are ignored. Delegates are held weakly
 * and are told of every outcome on the main run loop. A shared alive flag, cleared by the
 * destructor, makes queued tasks that captured this return without touching the client.
 */
#include "platform/kits/StoredMessagingClient.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/ChatStore.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <random>

namespace kit {

namespace {

// Two weak pointers match when neither orders before the other, that is when they share an owner;
// this still works after both have expired.
bool sameOwner(const std::weak_ptr<InstantMessagingDelegate>& a, const std::weak_ptr<InstantMessagingDelegate>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

// Rounds the clock to the nearest millisecond: 1.2345 seconds gives llround(1234.5), which is
// 1235.
std::int64_t nowMilliseconds() { return static_cast<std::int64_t>(std::llround(fnd::Clock::now() * 1000.0)); }

// A conversation over the account's store; it keeps the store open while it is held.
class StoredConversation : public Conversation {
public:
    // Every call forwards to the store with this conversation's chatter. Holding the store's
    // shared pointer keeps that store alive after logoff or a new login replaces the client's
    // store.
    StoredConversation(std::shared_ptr<ChatStore> store, std::string chatter)
        : store_(std::move(store)), chatter_(std::move(chatter)) {}

    std::string chatter() const override { return chatter_; }
    std::shared_ptr<Message> latestMessage() override { return store_->latest(chatter_); }
    std::vector<std::shared_ptr<Message>> loadNumbersOfMessages(std::size_t count, std::int64_t before) override {
        return store_->load(chatter_, count, before);
    }
    void markAllMessagesAsRead() override { store_->markAllRead(chatter_); }
    std::size_t unreadMessagesCount() override { return store_->unreadCount(chatter_); }
    bool removeMessage(const std::shared_ptr<Message>& message) override {
        // A null message, or one of another conversation, is refused with false.
        return message && message->conversationChatter == chatter_ && store_->remove(message->messageId);
    }
    void removeAllMessages() override { store_->removeAll(chatter_); }

private:
    std::shared_ptr<ChatStore> store_;
    std::string chatter_;
};

}  // namespace

StoredMessagingClient::StoredMessagingClient() = default;

// Tasks already queued on the main loop hold their own copy of the flag, see false and return.
StoredMessagingClient::~StoredMessagingClient() { *alive_ = false; }

void StoredMessagingClient::registerSDKWithAppKey(const std::string& appKey,
                                                  const std::optional<std::string>& apnsCertName) {
    std::lock_guard lock(mutex_);
    // Only a non-empty key counts as registered, but the key and certificate name are kept either
    // way.
    registered_ = !appKey.empty();
    appKey_ = appKey;
    apnsCertName_ = apnsCertName;
}

void StoredMessagingClient::setIsAutoFetchBuddyList(bool autoFetch) {
    std::lock_guard lock(mutex_);
    autoFetchBuddyList_ = autoFetch;
}

void StoredMessagingClient::addDelegate(std::weak_ptr<InstantMessagingDelegate> delegate) {
    // An already expired delegate is ignored.
    if (delegate.expired()) return;
    std::lock_guard lock(mutex_);
    // Expired entries are pruned on each add, so the list does not grow with dead delegates.
    std::erase_if(delegates_, [](const auto& d) { return d.expired(); });
    for (const auto& d : delegates_)
        if (sameOwner(d, delegate)) return;
    delegates_.push_back(std::move(delegate));
}

void StoredMessagingClient::removeDelegate(const std::weak_ptr<InstantMessagingDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    // Also prunes expired entries while removing the one given.
    std::erase_if(delegates_, [&](const auto& d) { return d.expired() || sameOwner(d, delegate); });
}

std::vector<std::shared_ptr<InstantMessagingDelegate>> StoredMessagingClient::liveDelegates() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<InstantMessagingDelegate>> out;
    for (const auto& d : delegates_)
        if (auto live = d.lock()) out.push_back(std::move(live));
    return out;
}

// The live delegates are taken now but called later on the main loop, and only those still alive
// then. A delegate added in between misses this call.
void StoredMessagingClient::tellDelegates(std::function<void(InstantMessagingDelegate&)> call) {
    std::vector<std::weak_ptr<InstantMessagingDelegate>> targets;
    for (auto& d : liveDelegates()) targets.push_back(d);
    fnd::dispatch::main([targets = std::move(targets), call = std::move(call)] {
        for (const auto& target : targets)
            if (auto d = target.lock()) call(*d);
    });
}

bool StoredMessagingClient::isLoggedIn() const {
    std::lock_guard lock(mutex_);
    return username_.has_value();
}

std::optional<std::string> StoredMessagingClient::loginUsername() const {
    std::lock_guard lock(mutex_);
    return username_;
}

PushOptions StoredMessagingClient::pushOptions() const {
    std::lock_guard lock(mutex_);
    return pushOptions_;
}

void StoredMessagingClient::updatePushOptions(const PushOptions& options) {
    std::lock_guard lock(mutex_);
    pushOptions_ = options;
}

bool StoredMessagingClient::isRegistered() const {
    std::lock_guard lock(mutex_);
    return registered_;
}

std::string StoredMessagingClient::appKey() const {
    std::lock_guard lock(mutex_);
    return appKey_;
}

std::optional<std::string> StoredMessagingClient::apnsCertName() const {
    std::lock_guard lock(mutex_);
    return apnsCertName_;
}

bool StoredMessagingClient::isAutoFetchBuddyList() const {
    std::lock_guard lock(mutex_);
    return autoFetchBuddyList_;
}

std::size_t StoredMessagingClient::delegateCount() const { return liveDelegates().size(); }

// Empty while logged off, because there is no store.
std::string StoredMessagingClient::storePath() const { return store_ ? store_->path().string() : std::string(); }

std::string StoredMessagingClient::filesFolder() const {
    // The files folder sits beside the store, e.g. a store at "<account>/chat.db" gives
    // "<account>/files".
    return store_ ? (store_->path().parent_path() / "files").string() : std::string();
}

void StoredMessagingClient::accountDidLogin(const std::string& username) {
    {
        std::lock_guard lock(mutex_);
        username_ = username;
    }
    // Cached conversations belong to the previous store, so they are dropped before the new
    // account's store opens.
    conversations_.clear();
    store_ = std::make_shared<ChatStore>(ChatStore::accountFolder(username));
}

void StoredMessagingClient::accountDidLogoff() {
    {
        std::lock_guard lock(mutex_);
        username_.reset();
    }
    conversations_.clear();
    store_.reset();
}

// The int argument is ignored. A null result comes back when logged off or when accountName of the
// name is empty.
std::shared_ptr<Conversation> StoredMessagingClient::conversationForChatter(const std::string& name, int) {
    const std::string chatter = accountName(name);
    if (!store_ || chatter.empty()) return nullptr;
    // operator[] creates an empty slot on first use; the store lists the conversation only at that
    // first creation.
    auto& kept = conversations_[chatter];
    if (!kept) {
        store_->listConversation(chatter);
        kept = std::make_shared<StoredConversation>(store_, chatter);
    }
    return kept;
}

// The last argument is ignored. The cached conversation is dropped even when unlisting then
// reports false.
bool StoredMessagingClient::removeConversationByChatter(const std::string& name, bool deleteMessages, bool) {
    const std::string chatter = accountName(name);
    if (!store_) return false;
    conversations_.erase(chatter);
    if (deleteMessages) store_->removeAll(chatter);
    return store_->unlistConversation(chatter);
}

bool StoredMessagingClient::updateMessage(const std::shared_ptr<Message>& message) {
    return store_ && store_->update(message);
}

std::string StoredMessagingClient::makeMessageId() {
    static std::atomic<std::uint64_t> counter{0};
    // The salt is 64 bits from two random_device draws, so ids differ between runs, while the
    // atomic counter keeps ids within a run distinct.
    static const std::uint64_t salt = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }();
    char text[40];
    // The salt takes 16 hex digits and the counter at least 8, e.g. counter 1 gives "…00000001".
    // At most 33 characters fit the buffer.
    std::snprintf(text, sizeof text, "%016llx%08llx", static_cast<unsigned long long>(salt),
                  static_cast<unsigned long long>(++counter));
    return text;
}

std::shared_ptr<Message> StoredMessagingClient::asyncSendMessage(std::shared_ptr<Message> message,
                                                                 std::function<void()> prepare,
                                                                 ImMessageCompletion completion) {
    // A null message is not sent and yields null.
    if (!message) return nullptr;
    if (message->messageId.empty()) message->messageId = makeMessageId();
    if (message->conversationChatter.empty()) message->conversationChatter = message->to;
    // The chatter falls back to the recipient before it is normalised, so a message with only "to"
    // set still lands in that conversation.
    message->conversationChatter = accountName(message->conversationChatter);
    message->timestamp = nowMilliseconds();
    message->from = loginUsername().value_or("");
    message->isRead = true;
    message->deliveryState = kDelivering;
    // The picture is saved before the insert so the stored copy already carries its local paths.
    // Saving needs the message id set just above.
    keepSentPicture(*message);
    // Logged off, the message is not stored, and deliver later fails it as not logged in.
    if (store_) store_->insert(message);
    // The message is returned at once in the delivering state; prepare and the delivery run later
    // on the main loop, and only while the client is alive.
    fnd::dispatch::main([this, alive = alive_, message, prepare = std::move(prepare),
                         completion = std::move(completion)]() mutable {
        if (!*alive) return;
        if (prepare) prepare();
        deliver(message, std::move(completion));
    });
    return message;
}

std::optional<ImSize> StoredMessagingClient::writeThumbnail(const ui::Image& picture, const std::string& path) {
    const ui::Size size = picture.size();
    // The longer side is scaled down to kThumbnailSide and never up: a 2000 by 1000 picture gets a
    // width of kThumbnailSide and half that height, while a smaller picture keeps its size. The
    // 1.0 in max keeps a zero-sized picture from dividing by zero.
    const double scale = std::min(1.0, kThumbnailSide / std::max({size.width, size.height, 1.0}));
    // Each side is rounded and kept at least 1.
    const ui::Size side{std::max(1.0, std::round(size.width * scale)), std::max(1.0, std::round(size.height * scale))};
    const auto thumbnail = picture.redrawn(side, 1);
    const auto jpeg = thumbnail ? thumbnail->jpegData(0.7) : std::nullopt;
    // A failed redraw, encode or write returns nothing and leaves no size.
    if (!jpeg || !fnd::AppPaths::writeFileAtomically(path, std::string(jpeg->begin(), jpeg->end())))
        return std::nullopt;
    return ImSize{side.width, side.height};
}

void StoredMessagingClient::keepSentPicture(Message& message) const {
    if (message.messageBodies.empty()) return;
    MessageBody& body = message.messageBodies.front();
    const std::string folder = filesFolder();
    // Only a first body holding an in-memory image with no saved file is kept, and only while
    // logged in.
    if (body.type != kMessageBodyImage || !body.image || !body.localPath.empty() || folder.empty()) return;
    // The compression quality comes from the body's options, else 0.6.
    const auto jpeg = body.image->jpegData(body.options ? body.options->compressionQuality : 0.6);
    const std::string path = (std::filesystem::path(folder) / (message.messageId + ".jpg")).string();
    // If the picture cannot be saved, the body is left untouched and is sent as it was.
    if (!jpeg || jpeg->empty() || !fnd::AppPaths::writeFileAtomically(path, std::string(jpeg->begin(), jpeg->end())))
        return;
    body.localPath = path;
    body.attachmentDownloadStatus = kAttachmentFetched;
    body.size = {body.image->size().width, body.image->size().height};
    // A failed thumbnail leaves the thumbnail fields as they were but keeps the saved picture.
    if (auto side = writeThumbnail(*body.image, path + kThumbnailSuffix)) {
        body.thumbnailSize = *side;
        body.thumbnailLocalPath = path + kThumbnailSuffix;
        body.thumbnailDownloadStatus = kAttachmentFetched;
    }
}

void StoredMessagingClient::asyncResendMessage(std::shared_ptr<Message> message) {
    if (!message) return;
    message->deliveryState = kDelivering;
    // The resent message goes through the same delivery with no completion; delegates still hear
    // the outcome.
    if (store_) store_->update(message);
    fnd::dispatch::main([this, alive = alive_, message] {
        if (*alive) deliver(message, {});
    });
}

void StoredMessagingClient::deliver(const std::shared_ptr<Message>& message, ImMessageCompletion completion) {
    // finish records the final state in the message and the store, tells the delegates, then calls
    // the completion, in that order. It does nothing once the client is gone.
    auto finish = [this, alive = alive_, message, completion = std::move(completion)](const std::optional<ImError>& error) {
        if (!*alive) return;
        message->deliveryState = error ? kDeliveryFailed : kDelivered;
        if (store_) store_->update(message);
        tellDelegates([message, error](InstantMessagingDelegate& d) { d.didSendMessage(message, error); });
        if (completion) completion(message, error);
    };
    // Logged off, the delivery fails at once with kNotLoggedIn without reaching transmit.
    if (!isLoggedIn()) {
        finish(ImError{ImError::kNotLoggedIn, "not logged in"});
        return;
    }
    // transmit receives finish as its completion.
    transmit(message, std::move(finish));
}

void StoredMessagingClient::asyncFetchMessageThumbnail(std::shared_ptr<Message> message, ImCompletion completion) {
    // The thumbnail is fetched by fetching the whole attachment; its completion only gets the
    // error.
    asyncFetchMessage(std::move(message), [completion = std::move(completion)](const std::shared_ptr<Message>&,
                                                                               const std::optional<ImError>& error) {
        if (completion) completion(error);
    });
}

void StoredMessagingClient::asyncFetchMessage(std::shared_ptr<Message> message, ImMessageCompletion completion) {
    // The thumbnail and the file come in one fetch: the picture is fetched and its thumbnail made here.
    auto fail = [completion](const std::shared_ptr<Message>& m, int code, const char* text) {
        // Early failures are posted to the main loop, so the completion is never called from
        // inside this call.
        fnd::dispatch::main([completion, m, code, text] {
            if (completion) completion(m, ImError{code, text});
        });
    };
    if (!message || message->messageBodies.empty()) return fail(message, ImError::kBadAttachment, "no body");
    if (!store_) return fail(message, ImError::kNotLoggedIn, "not logged in");
    // The first body is copied, so download works from a snapshot even if the message changes
    // meanwhile.
    const MessageBody body = message->messageBodies.front();
    download(body, false, filesFolder(),
             [this, alive = alive_, message, completion](const std::optional<std::string>& path,
                                                          const std::optional<ImError>& error) {
                 // If the client is gone, neither the delegates nor the completion hear of the
                 // fetch.
                 if (!*alive) return;
                 std::optional<ImError> outcome = error;
                 // A fetch that brings neither a path nor an error counts as a bad attachment.
                 if (!outcome && !path) outcome = ImError{ImError::kBadAttachment, "nothing fetched"};
                 if (!outcome && !message->messageBodies.empty()) {
                     MessageBody& b = message->messageBodies.front();
                     b.localPath = *path;
                     b.attachmentDownloadStatus = kAttachmentFetched;
                     // A client that makes a thumbnail puts it beside the file.
                     const std::string thumbnail = *path + kThumbnailSuffix;
                     // The thumbnail is chosen in order: a sibling file with the thumbnail suffix,
                     // else an existing thumbnail that is still on disk, else the fetched file
                     // itself.
                     if (fnd::AppPaths::fileExists(thumbnail))
                         b.thumbnailLocalPath = thumbnail;
                     else if (b.thumbnailLocalPath.empty() || !fnd::AppPaths::fileExists(b.thumbnailLocalPath))
                         b.thumbnailLocalPath = *path;
                     b.thumbnailDownloadStatus = kAttachmentFetched;
                     if (store_) store_->update(message);
                 }
                 // Delegates are told on failure too, with the error, before the completion runs.
                 tellDelegates([message, outcome](InstantMessagingDelegate& d) {
                     d.didMessageAttachmentsStatusChanged(message, outcome);
                 });
                 if (completion) completion(message, outcome);
             });
}

void StoredMessagingClient::receive(const std::shared_ptr<Message>& message) {
    // A null message, a message without an id, or one arriving while logged off is dropped.
    if (!message || !store_ || message->messageId.empty()) return;
    // The insert refuses an id already stored, so a repeated copy is neither stored twice nor told
    // again.
    if (!store_->insert(message)) return;  // told before (offline copies come again)
    tellDelegates([message](InstantMessagingDelegate& d) { d.didReceiveMessage(message); });
}

}  // namespace kit
