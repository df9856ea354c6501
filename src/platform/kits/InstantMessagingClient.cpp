/*
 * Backs InstantMessagingClient::shared() and setShared() with one KitSlot held in a function-local
 * static, built once on first call even if calls race; its factory lambda makes a
 * LocalInstantMessagingClient.
 */
#include "platform/kits/InstantMessagingClient.h"

#include "platform/kits/KitSlot.h"
#include "platform/kits/LocalInstantMessagingClient.h"

namespace kit {

namespace {

KitSlot<InstantMessagingClient>& slot() {
    static KitSlot<InstantMessagingClient> slot([] { return std::make_shared<LocalInstantMessagingClient>(); });
    return slot;
}

}  // namespace

std::shared_ptr<InstantMessagingClient> InstantMessagingClient::shared() { return slot().get(); }

void InstantMessagingClient::setShared(std::shared_ptr<InstantMessagingClient> client) {
    slot().set(std::move(client));
}

}  // namespace kit
