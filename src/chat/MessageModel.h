#pragma once
// The view model of one chat message and its builder. `status` and `messageId` are read
// from the message itself, so they follow the kit's changes.

#include "platform/kits/InstantMessage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Image;
}

namespace kvn {

struct MessageModel {
    std::shared_ptr<kit::Message> message;
    std::optional<kit::MessageBody> messageBody;  // its first body
    std::int64_t type = 0;

    std::int64_t status() const { return message ? message->deliveryState : 0; }
    std::string messageId() const { return message ? message->messageId : std::string(); }

    bool isSender = false;
    bool isRead = false;
    bool isChatGroup = false;
    std::string username;
    std::string nickName;
    std::string headImageURL;
    std::string thumbnailRemoteURL;
    std::string content;
    kit::ImSize size;
    kit::ImSize thumbnailSize;
    std::shared_ptr<ui::Image> image;
    std::shared_ptr<ui::Image> thumbnailImage;
    std::string imageRemoteURL;
    std::string localPath;
    std::string remotePath;
    std::int64_t time = 0;
    bool isPlaying = false;
    bool isPlayed = false;
    std::string address;
    double latitude = 0;
    double longitude = 0;
};

class MessageModelManager {
public:
    static std::shared_ptr<MessageModel> modelWithMessage(const std::shared_ptr<kit::Message>& message);
    // The same with the account name (ownAccountName()) given, for many messages at once.
    static std::shared_ptr<MessageModel> modelWithMessage(const std::shared_ptr<kit::Message>& message,
                                                          const std::string& ownAccount);
    // The chat account's own name: the kit's login name, else the app's login number.
    static std::string ownAccountName();
};

}  // namespace kvn
