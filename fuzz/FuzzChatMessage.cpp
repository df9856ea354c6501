// A received chat stanza: read as the XMPP kit reads it (the library's parser with its
// bounds, the message model, the extension's JSON), then written to a chat store and
// read back from the file.

#include "platform/kits/ChatStore.h"
#include "platform/kits/XmppInstantMessagingClient.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// In memory when the machine has a memory file system: a commit per input costs no
// disk flush there.
kit::ChatStore& store() {
    static kit::ChatStore* const opened = [] {
        const std::filesystem::path shm = "/dev/shm";
        std::error_code error;
        const auto base = std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
        std::string folder = (base / "fuzz-chat-XXXXXX").string();
        if (!::mkdtemp(folder.data())) std::abort();
        static const std::string removed = folder;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removed, ignored);
        });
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
    if (!chats.insert(message)) return 0;
    if (!chats.flush()) std::abort();  // a store on a free file takes every message
    const std::string id = message->messageId;
    const std::string chatter = message->conversationChatter;
    const auto timestamp = message->timestamp;
    message.reset();  // read back from the file, not the copy in memory
    if (!chats.find(id)) std::abort();
    chats.load(chatter, 5, timestamp < INT64_MAX ? timestamp + 1 : timestamp);
    chats.remove(id);
    return 0;
}
