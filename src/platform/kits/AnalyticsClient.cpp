/*
 * Holds the process-wide AnalyticsClient in a function-local static slot, built on the first call
 * of slot(), whose factory makes a LocalAnalyticsClient.
 */
#include "platform/kits/AnalyticsClient.h"

#include "platform/kits/KitSlot.h"
#include "platform/kits/LocalAnalyticsClient.h"

namespace kit {

namespace {

KitSlot<AnalyticsClient>& slot() {
    static KitSlot<AnalyticsClient> slot([] { return std::make_shared<LocalAnalyticsClient>(); });
    return slot;
}

}  // namespace

std::shared_ptr<AnalyticsClient> AnalyticsClient::shared() { return slot().get(); }

void AnalyticsClient::setShared(std::shared_ptr<AnalyticsClient> client) { slot().set(std::move(client)); }

}  // namespace kit
