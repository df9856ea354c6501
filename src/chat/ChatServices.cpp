#include "chat/ChatServices.h"

#include "chat/EMIMHelper.h"
#include "chat/Emoji.h"
#include "platform/kits/InstantMessagingClient.h"
#include "shell/RoutingServices.h"

namespace kvn {

void installChatServices() {
    auto& services = RoutingServices::shared();
    services.customerServiceName = [] { return EMIMHelper::defaultHelper().cname; };
    services.loginChat = [](std::function<void(bool)> completion) {
        EMIMHelper::defaultHelper().loginEasemobSDK(std::move(completion));
    };
    services.logoffChat = [] { EMIMHelper::defaultHelper().asyncLogoffWithUnbindDeviceToke(); };
    services.conversation = [](const std::string& chatter, int type) {
        return kit::InstantMessagingClient::shared()->conversationForChatter(chatter, type);
    };
    services.convertToSystemEmoticons = [](const std::string& text) {
        return ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(std::optional(text));
    };
}

}  // namespace kvn
