/*
 * Turns a kit message into the model the chat cells display. The header fields are copied first,
 * then only the fields belonging to the first body's type are filled. A null message gives a
 * default model, and a message with no bodies gives one with only the header fields. The
 * one-argument form looks up the own account name on every call, so callers building many models
 * can pass the name in instead. Voice messages are the one case that writes back through the kit.
 */
#include "chat/MessageModel.h"

#include "chat/Emoji.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/AppPaths.h"
#include "platform/kits/InstantMessagingClient.h"
#include "platform/ui/Image.h"

#include <nlohmann/json.hpp>

namespace kvn {

namespace {

std::shared_ptr<ui::Image> pictureAt(const std::string& path) {
    // An empty path or a missing file gives null, so the cell gets no thumbnail instead of
    // attempting a load.
    if (path.empty() || !fnd::AppPaths::fileExists(path)) return nullptr;
    return ui::Image::fromFile(path);
}

}  // namespace

std::string MessageModelManager::ownAccountName() {
    auto name = kit::InstantMessagingClient::shared()->loginUsername();
    // An empty kit name counts as absent and falls back to the login number; with both missing the
    // result is "".
    if (name && !name->empty()) return *name;
    return UserLoginDataManager::getLoginNum().value_or("");
}

std::shared_ptr<MessageModel> MessageModelManager::modelWithMessage(const std::shared_ptr<kit::Message>& message) {
    if (!message) return std::make_shared<MessageModel>();
    return modelWithMessage(message, ownAccountName());
}

std::shared_ptr<MessageModel> MessageModelManager::modelWithMessage(const std::shared_ptr<kit::Message>& message,
                                                                    const std::string& own) {
    auto model = std::make_shared<MessageModel>();
    if (!message) return model;
    model->message = message;
    // An empty own name never matches, even against an empty sender.
    model->isSender = !own.empty() && own == message->from;
    model->isRead = message->isRead;
    model->isChatGroup = message->isGroup;
    // Group messages show the group member who sent them, not the group.
    model->username = message->isGroup ? message->groupSenderName : message->from;
    if (message->messageBodies.empty()) return model;
    const kit::MessageBody& body = message->messageBodies.front();
    model->messageBody = body;
    model->type = body.type;
    switch (body.type) {
        case kit::kMessageBodyText:
            model->content = ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(std::optional(body.text));
            break;
        case kit::kMessageBodyImage:
            model->thumbnailSize = body.thumbnailSize;
            model->size = body.size;
            model->localPath = body.localPath;
            model->thumbnailImage = pictureAt(body.thumbnailLocalPath);
            // The user's own pictures show the local thumbnail right away; others keep the remote
            // URL so the full picture can be fetched.
            if (model->isSender)
                model->image = model->thumbnailImage;
            else
                model->imageRemoteURL = body.remotePath;
            break;
        case kit::kMessageBodyVideo:
            // Video uses the body's size for both sizes, and its thumbnail path as the local path.
            model->thumbnailSize = body.size;
            model->size = body.size;
            model->localPath = body.thumbnailLocalPath;
            model->thumbnailImage = pictureAt(body.thumbnailLocalPath);
            model->image = model->thumbnailImage;
            break;
        case kit::kMessageBodyLocation:
            model->address = body.address;
            model->latitude = body.latitude;
            model->longitude = body.longitude;
            break;
        case kit::kMessageBodyVoice: {
            model->time = body.duration;
            // A voice message seen for the first time gets its played flag, kept in the store.
            if (!message->ext.is_object() || message->ext.empty()) {
                message->ext = fnd::Json{{"isPlayed", false}};
                kit::InstantMessagingClient::shared()->updateMessage(message);
            }
            auto played = message->ext.find("isPlayed");
            // A non-boolean "isPlayed" also reads as not played.
            model->isPlayed = played != message->ext.end() && played->is_boolean() && played->get<bool>();
            model->localPath = body.localPath;
            model->remotePath = body.remotePath;
            break;
        }
        default:
            break;
    }
    return model;
}

}  // namespace kvn
