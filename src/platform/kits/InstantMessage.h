#pragma once
// The instant-messaging kit's message, its bodies, the one-to-one conversation and the
// kit's error. Messages are shared between the kit's store and the screens that show
// them: the kit changes a message (delivery state, read flag, fetched files) on the main
// run loop only, so a screen reading it there always sees the current state.

#include "platform/foundation/Json.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Image;
}

namespace kit {

// Body kinds, numbered as the service numbers them.
inline constexpr int kMessageBodyText = 1;
inline constexpr int kMessageBodyImage = 2;
inline constexpr int kMessageBodyVideo = 3;
inline constexpr int kMessageBodyLocation = 4;
inline constexpr int kMessageBodyVoice = 5;

// Delivery states of a message.
inline constexpr int kDeliveryPending = 0;
inline constexpr int kDelivering = 1;
inline constexpr int kDelivered = 2;
inline constexpr int kDeliveryFailed = 3;

// A file's fetch state: fetched, or still to be fetched from the service.
inline constexpr int kAttachmentFetched = 1;
inline constexpr int kAttachmentPending = 0;

struct ImSize {
    double width = 0;
    double height = 0;
    bool operator==(const ImSize&) const = default;
};

// How the kit compresses a picture before it sends it.
struct ChatImageOptions {
    double compressionQuality = 0.6;
};

// One body of a message. Which fields count depends on `type`.
struct MessageBody {
    int type = kMessageBodyText;
    // text
    std::string text;
    // image and video: the picture to send (images), its name, how to compress it
    std::shared_ptr<const ui::Image> image;
    std::string displayName;
    std::optional<ChatImageOptions> options;
    ImSize size;
    ImSize thumbnailSize;
    std::string localPath;           // the picture, video or voice file on this machine
    std::string remotePath;          // its address on the service
    std::string thumbnailLocalPath;
    std::string thumbnailRemotePath;
    int thumbnailDownloadStatus = kAttachmentPending;
    int attachmentDownloadStatus = kAttachmentPending;
    // location
    double latitude = 0;
    double longitude = 0;
    std::string address;
    // voice and video: seconds
    std::int64_t duration = 0;

    static MessageBody makeText(std::string text);
    static MessageBody makeImage(std::shared_ptr<const ui::Image> image, std::string displayName,
                                 ChatImageOptions options);

    // The stored form (no picture); fromJson reads any value, taking defaults for what is
    // missing or of another kind.
    fnd::Json toJson() const;
    static MessageBody fromJson(const fnd::Json& json);
};

struct Message {
    std::string messageId;
    std::string from;
    std::string to;
    // The account name of the other side of the one-to-one conversation.
    std::string conversationChatter;
    bool isGroup = false;
    std::string groupSenderName;
    std::int64_t timestamp = 0;  // milliseconds since 1970
    bool isRead = false;
    int deliveryState = kDeliveryPending;
    std::vector<MessageBody> messageBodies;
    fnd::Json ext = fnd::Json::object();  // always an object
    bool isEncrypted = false;
};

struct ImError {
    static constexpr int kAccountExists = 1007;
    static constexpr int kNetwork = 1001;
    static constexpr int kAuthenticationFailed = 1002;
    static constexpr int kNotLoggedIn = 1003;
    static constexpr int kServerRefused = 1004;
    static constexpr int kTimedOut = 1005;
    static constexpr int kBadAttachment = 1006;

    int code = 0;
    std::string description;
};

// The one-to-one conversation with one account, over the kit's store. Main thread only.
class Conversation {
public:
    virtual ~Conversation() = default;
    virtual std::string chatter() const = 0;
    // The newest message; none while the conversation holds none.
    virtual std::shared_ptr<Message> latestMessage() = 0;
    // Up to `count` messages older than `beforeMilliseconds`, oldest first.
    virtual std::vector<std::shared_ptr<Message>> loadNumbersOfMessages(std::size_t count,
                                                                        std::int64_t beforeMilliseconds) = 0;
    virtual void markAllMessagesAsRead() = 0;
    virtual std::size_t unreadMessagesCount() = 0;
    virtual bool removeMessage(const std::shared_ptr<Message>& message) = 0;
    virtual void removeAllMessages() = 0;
};

}  // namespace kit
