#pragma once
// The chat's send operations: build one body, hand the message to the kit and return
// it at once; its delivery state changes later.

#include "platform/foundation/Json.h"
#include "platform/kits/InstantMessage.h"

#include <memory>
#include <string>

namespace ui {
class Image;
}

namespace kvn {

using kit::ChatImageOptions;

class ChatSendHelper {
public:
    static std::shared_ptr<kit::Message> sendTextMessageWithString(const std::string& text, const std::string& toUser,
                                                                   bool isChatGroup, bool requireEncryption,
                                                                   const fnd::Json& ext);
    static std::shared_ptr<kit::Message> sendImageMessageWithImage(std::shared_ptr<const ui::Image> image,
                                                                   const std::string& toUser, bool isChatGroup,
                                                                   bool requireEncryption, const fnd::Json& ext);
    // A video (its file and thumbnail), voice (its file and duration) or location body.
    static std::shared_ptr<kit::Message> sendVideo(kit::MessageBody video, const std::string& toUser, bool isChatGroup,
                                                   bool requireEncryption, const fnd::Json& ext);
    static std::shared_ptr<kit::Message> sendVoice(kit::MessageBody voice, const std::string& toUser, bool isChatGroup,
                                                   bool requireEncryption, const fnd::Json& ext);
    static std::shared_ptr<kit::Message> sendLocationLatitude(double latitude, double longitude,
                                                              const std::string& address, const std::string& toUser,
                                                              bool isChatGroup, bool requireEncryption,
                                                              const fnd::Json& ext);
    static std::shared_ptr<kit::Message> sendMessage(const std::string& toUser, kit::MessageBody body,
                                                     bool isChatGroup, bool requireEncryption, const fnd::Json& ext);
};

}  // namespace kvn
