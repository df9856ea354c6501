/*
 * Keeps the process-wide AlipayClient in one function-local slot whose factory makes a
 * LocalAlipayClient; shared() reads and setShared() replaces through it.
 */
#include "platform/kits/AlipayClient.h"

#include "platform/kits/KitSlot.h"
#include "platform/kits/LocalAlipayClient.h"

namespace kit {

namespace {

KitSlot<AlipayClient>& slot() {
    static KitSlot<AlipayClient> slot([] { return std::make_shared<LocalAlipayClient>(); });
    return slot;
}

}  // namespace

std::shared_ptr<AlipayClient> AlipayClient::shared() { return slot().get(); }

void AlipayClient::setShared(std::shared_ptr<AlipayClient> client) { slot().set(std::move(client)); }

}  // namespace kit
