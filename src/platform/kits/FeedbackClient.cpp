/*
 * Backs FeedbackClient::shared() and setShared() with one function-local static KitSlot, built on
 * first use with a factory lambda that makes a LocalFeedbackClient; both calls go through it.
 */
#include "platform/kits/FeedbackClient.h"

#include "platform/kits/KitSlot.h"
#include "platform/kits/LocalFeedbackClient.h"

namespace kit {

namespace {

KitSlot<FeedbackClient>& slot() {
    static KitSlot<FeedbackClient> slot([] { return std::make_shared<LocalFeedbackClient>(); });
    return slot;
}

}  // namespace

std::shared_ptr<FeedbackClient> FeedbackClient::shared() { return slot().get(); }

void FeedbackClient::setShared(std::shared_ptr<FeedbackClient> client) { slot().set(std::move(client)); }

}  // namespace kit
