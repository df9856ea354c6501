// A received chat stanza: read as the XMPP kit reads it (the library's parser with its
// bounds, the message model, the extension's JSON), then stored in a chat store and
// read back.

#include "platform/kits/ChatStore.h"
#include "platform/kits/XmppInstantMessagingClient.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

kit::ChatStore& store() {
    static kit::ChatStore* const opened = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "fuzz-chat-XXXXXX").string();
        if (!::mkdtemp(folder.data())) std::abort();
        return new kit::ChatStore(folder);
    }();
    return *opened;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string xml(reinterpret_cast<const char*>(data), size);
    auto message = kit::XmppInstantMessagingClient::messageFromStanza(xml, "korvena.chat", "17000000001");
    if (!message) return 0;
    auto& chats = store();
    if (chats.insert(message)) {
        chats.find(message->messageId);
        chats.load(message->conversationChatter, 5, message->timestamp + 1);
        chats.remove(message->messageId);
    }
    return 0;
}
