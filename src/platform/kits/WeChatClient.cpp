/*
 * Holds the process-wide WeChatClient in one slot, made on first use, that shared() reads and
 * setShared() replaces.
 */
#include "platform/kits/WeChatClient.h"

#include "platform/kits/KitSlot.h"
#include "platform/kits/LocalWeChatClient.h"

namespace kit {

namespace {

KitSlot<WeChatClient>& slot() {
    // The slot is built on first use; its lambda makes the default LocalWeChatClient.
    static KitSlot<WeChatClient> slot([] { return std::make_shared<LocalWeChatClient>(); });
    return slot;
}

}  // namespace

std::shared_ptr<WeChatClient> WeChatClient::shared() { return slot().get(); }

void WeChatClient::setShared(std::shared_ptr<WeChatClient> client) { slot().set(std::move(client)); }

}  // namespace kit
