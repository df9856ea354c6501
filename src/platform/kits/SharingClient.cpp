/*
 * Provides the replaceable shared sharing client, a LocalSharingClient by default, and the names
 * of the share platforms.
 */
#include "platform/kits/SharingClient.h"

#include "platform/kits/KitSlot.h"
#include "platform/kits/LocalSharingClient.h"

namespace kit {

namespace {

KitSlot<SharingClient>& slot() {
    // The factory makes the default client when the slot holds none.
    static KitSlot<SharingClient> slot([] { return std::make_shared<LocalSharingClient>(); });
    return slot;
}

}  // namespace

const char* sharePlatformName(SharePlatform platform) {
    switch (platform) {
        case SharePlatform::WechatSession: return "WechatSession";
        case SharePlatform::WechatTimeline: return "WechatTimeline";
        case SharePlatform::WechatFavorite: return "WechatFavorite";
        case SharePlatform::QQ: return "QQ";
        case SharePlatform::Qzone: return "Qzone";
        case SharePlatform::Sina: return "Sina";
    }
    // Reached only by a value outside the enumerators, such as one cast from an int.
    return "Unknown";
}

std::shared_ptr<SharingClient> SharingClient::shared() { return slot().get(); }

void SharingClient::setShared(std::shared_ptr<SharingClient> client) { slot().set(std::move(client)); }

}  // namespace kit
