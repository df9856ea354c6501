/*
 * Provides the replaceable shared push client, a LocalPushClient by default, and the JSON form of
 * a local notification.
 */
#include "platform/kits/PushClient.h"

#include "platform/kits/KitSlot.h"
#include "platform/kits/LocalPushClient.h"

namespace kit {

namespace {

KitSlot<PushClient>& slot() {
    // The factory makes the default client when the slot holds none.
    static KitSlot<PushClient> slot([] { return std::make_shared<LocalPushClient>(); });
    return slot;
}

}  // namespace

fnd::Json LocalNotification::toJson() const {
    fnd::Json out = fnd::Json::object();
    out["alertBody"] = alertBody;
    // A missing fire date is written as JSON null.
    out["fireDate"] = fireDate ? fnd::Json(*fireDate) : fnd::Json(nullptr);
    out["userInfo"] = userInfo;
    return out;
}

std::shared_ptr<PushClient> PushClient::shared() { return slot().get(); }

void PushClient::setShared(std::shared_ptr<PushClient> client) { slot().set(std::move(client)); }

}  // namespace kit
