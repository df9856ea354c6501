/*
 * Wires the chat module into the shell at start-up. It may first replace the shared messaging kit
 * with the XMPP client. It then registers the feedback screen and fills the RoutingServices hooks
 * with lambdas that forward to EMIMHelper's default helper, the shared kit and ChatViewController.
 * Last, it registers a ChatViewController factory in the UI class registry. The kit lambdas call
 * the shared kit's accessor each time they run, so the kit set at the top is the one every later
 * hook call sees.
 */
#include "chat/ChatServices.h"

#include "chat/ChatViewController.h"
#include "chat/EMIMHelper.h"
#include "chat/Emoji.h"
#include "chat/KVNFeedbackViewController.h"
#include "platform/foundation/Settings.h"
#include "platform/kits/InstantMessagingClient.h"
#include "platform/kits/XmppInstantMessagingClient.h"
#include "platform/ui/ClassRegistry.h"
#include "shell/RoutingServices.h"

namespace kvn {

void installChatServices() {
    // The chat goes over XMPP when the settings name the server's port; else the kit's
    // local double stands in (tests, and runs without a chat server).
    if (auto port = fnd::Settings::shared().value("IMPort"); port && port->is_number_integer())
        kit::InstantMessagingClient::setShared(
            std::make_shared<kit::XmppInstantMessagingClient>(kit::XmppInstantMessagingClient::Config::fromSettings()));
    KVNFeedbackViewController::registerClass();
    auto& services = RoutingServices::shared();
    services.customerServiceName = [] { return EMIMHelper::defaultHelper().cname; };
    services.loginChat = [](std::function<void(bool)> completion) {
        EMIMHelper::defaultHelper().loginEasemobSDK(std::move(completion));
    };
    services.logoffChat = [] { EMIMHelper::defaultHelper().asyncLogoffWithUnbindDeviceToke(); };
    // The int type is passed straight to the kit as the conversation type.
    services.conversation = [](const std::string& chatter, int type) {
        return kit::InstantMessagingClient::shared()->conversationForChatter(chatter, type);
    };
    // Here the int type becomes the new screen's saleType, which goes into the ext of every
    // message that screen sends.
    services.makeChatScreen = [](const std::string& chatter, int type) -> std::shared_ptr<MySuperViewController> {
        return ChatViewController::initWithChatter(chatter, type);
    };
    services.isChatScreen = [](const std::shared_ptr<ui::ViewController>& screen) {
        return std::dynamic_pointer_cast<ChatViewController>(screen) != nullptr;
    };
    ui::ClassRegistry::Entry entry;
    entry.viewController = []() -> std::shared_ptr<ui::ViewController> {
        // A screen built by name through the registry always opens the customer-service account
        // with saleType 0.
        return ChatViewController::initWithChatter(EMIMHelper::defaultHelper().cname, 0);
    };
    ui::ClassRegistry::shared().registerClass("ChatViewController", std::move(entry));
    services.convertToSystemEmoticons = [](const std::string& text) {
        // The text is wrapped in an optional to match the helper's parameter.
        return ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(std::optional(text));
    };
}

}  // namespace kvn
