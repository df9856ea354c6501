#pragma once
// The customer-service conversation and its messages, as the push handling and the
// message centre see them. The instant-messaging kit's account and conversation
// support comes with the customer-service chat; it hands its conversation and
// messages over in these forms (RoutingServices::customerConversation, and chat
// messages posted with "kMsgNotification").

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvn {

// One body of a chat message.
struct ChatMessageBody {
    static constexpr int kTypeText = 1;

    int type = kTypeText;  // 1 text; anything else a picture, voice, location...
    std::string text;      // the text of a text body
};

// A chat message; shared between the conversation and the screens that show it, so
// marking it read is seen by both.
struct ChatMessage {
    bool isRead = false;
    std::int64_t timestamp = 0;  // milliseconds since 1970
    std::vector<ChatMessageBody> messageBodies;
};

// The one-to-one conversation with the customer-service account.
class ChatConversation {
public:
    virtual ~ChatConversation() = default;
    // The newest message; none while the conversation holds none.
    virtual std::shared_ptr<ChatMessage> latestMessage() = 0;
    // Marks every message of the conversation read.
    virtual void markAllMessagesAsRead() = 0;
};

}  // namespace kvn
