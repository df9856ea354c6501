/*
 * Each public send builds one kit::MessageBody of its kind, and every one of them ends in
 * sendMessage, which wraps the body in a new message for toUser, attaches ext and hands it to the
 * shared messaging client. Text passes through the emoticon converter first, and an image is
 * packed as image.jpg with option 0.6. Video and voice bodies arrive already filled by the caller
 * and only get their type set here.
 */
#include "chat/ChatSendHelper.h"

#include "chat/Emoji.h"
#include "chat/MessageModel.h"
#include "platform/kits/InstantMessagingClient.h"

#include <nlohmann/json.hpp>

namespace kvn {

std::shared_ptr<kit::Message> ChatSendHelper::sendTextMessageWithString(const std::string& text,
                                                                        const std::string& toUser, bool isChatGroup,
                                                                        bool requireEncryption, const fnd::Json& ext) {
    return sendMessage(toUser,
                       kit::MessageBody::makeText(ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(text)),
                       isChatGroup, requireEncryption, ext);
}

std::shared_ptr<kit::Message> ChatSendHelper::sendImageMessageWithImage(std::shared_ptr<const ui::Image> image,
                                                                        const std::string& toUser, bool isChatGroup,
                                                                        bool requireEncryption, const fnd::Json& ext) {
    return sendMessage(toUser, kit::MessageBody::makeImage(std::move(image), "image.jpg", ChatImageOptions{0.6}),
                       isChatGroup, requireEncryption, ext);
}

std::shared_ptr<kit::Message> ChatSendHelper::sendVideo(kit::MessageBody video, const std::string& toUser,
                                                        bool isChatGroup, bool requireEncryption,
                                                        const fnd::Json& ext) {
    // Whatever type the caller gave the body is overwritten, so a body passed here always goes out
    // as video.
    video.type = kit::kMessageBodyVideo;
    return sendMessage(toUser, std::move(video), isChatGroup, requireEncryption, ext);
}

std::shared_ptr<kit::Message> ChatSendHelper::sendVoice(kit::MessageBody voice, const std::string& toUser,
                                                        bool isChatGroup, bool requireEncryption,
                                                        const fnd::Json& ext) {
    voice.type = kit::kMessageBodyVoice;
    return sendMessage(toUser, std::move(voice), isChatGroup, requireEncryption, ext);
}

std::shared_ptr<kit::Message> ChatSendHelper::sendLocationLatitude(double latitude, double longitude,
                                                                   const std::string& address,
                                                                   const std::string& toUser, bool isChatGroup,
                                                                   bool requireEncryption, const fnd::Json& ext) {
    kit::MessageBody body;
    // The body starts from a default-constructed one, so only its type and these three fields are
    // set.
    body.type = kit::kMessageBodyLocation;
    body.latitude = latitude;
    body.longitude = longitude;
    body.address = address;
    return sendMessage(toUser, std::move(body), isChatGroup, requireEncryption, ext);
}

std::shared_ptr<kit::Message> ChatSendHelper::sendMessage(const std::string& toUser, kit::MessageBody body,
                                                          bool isChatGroup, bool requireEncryption,
                                                          const fnd::Json& ext) {
    auto message = std::make_shared<kit::Message>();
    message->to = toUser;
    // Recipient and conversation use the same id, a person's or, with isChatGroup, a group's.
    message->conversationChatter = toUser;
    message->isGroup = isChatGroup;
    message->isEncrypted = requireEncryption;
    message->messageBodies.push_back(std::move(body));
    // Anything but a JSON object, such as null or an array, is replaced by an empty object.
    message->ext = ext.is_object() ? ext : fnd::Json::object();
    auto sent = kit::InstantMessagingClient::shared()->asyncSendMessage(message);
    // The sender is set after the hand-off, on what the client returned; a null return reaches the
    // caller unchanged and nothing is set.
    if (sent) sent->from = MessageModelManager::ownAccountName();
    return sent;
}

}  // namespace kvn
