#include "platform/kits/LocalInstantMessagingClient.h"

#include "platform/crypto/Hex.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>

namespace kit {

namespace {

constexpr const char* kKit = "IM";

bool sameOwner(const std::weak_ptr<InstantMessagingDelegate>& a, const std::weak_ptr<InstantMessagingDelegate>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

LocalInstantMessagingClient::LocalInstantMessagingClient(std::shared_ptr<CallRecorder> recorder)
    : recorder_(recorder ? std::move(recorder) : CallRecorder::shared()) {}

void LocalInstantMessagingClient::registerSDKWithAppKey(const std::string& appKey,
                                                        const std::optional<std::string>& apnsCertName) {
    recorder_->record(kKit, "registerSDKWithAppKey",
                      {appKey, apnsCertName ? fnd::Json(*apnsCertName) : fnd::Json(nullptr)});
    std::lock_guard lock(mutex_);
    registered_ = !appKey.empty();
    appKey_ = appKey;
    apnsCertName_ = apnsCertName;
}

void LocalInstantMessagingClient::setIsAutoFetchBuddyList(bool autoFetch) {
    recorder_->record(kKit, "setIsAutoFetchBuddyList", {autoFetch});
    std::lock_guard lock(mutex_);
    autoFetchBuddyList_ = autoFetch;
}

void LocalInstantMessagingClient::addDelegate(std::weak_ptr<InstantMessagingDelegate> delegate) {
    recorder_->record(kKit, "addDelegate");
    if (delegate.expired()) return;
    std::lock_guard lock(mutex_);
    std::erase_if(delegates_, [](const auto& d) { return d.expired(); });
    for (const auto& d : delegates_)
        if (sameOwner(d, delegate)) return;
    delegates_.push_back(std::move(delegate));
}

void LocalInstantMessagingClient::removeDelegate(const std::weak_ptr<InstantMessagingDelegate>& delegate) {
    recorder_->record(kKit, "removeDelegate");
    std::lock_guard lock(mutex_);
    std::erase_if(delegates_, [&](const auto& d) { return d.expired() || sameOwner(d, delegate); });
}

void LocalInstantMessagingClient::didFinishLaunchingWithOptions(const fnd::Json& launchOptions) {
    recorder_->record(kKit, "didFinishLaunchingWithOptions", {launchOptions});
}

void LocalInstantMessagingClient::lifeCycle(const char* event) { recorder_->record(kKit, event); }

void LocalInstantMessagingClient::applicationDidEnterBackground() { lifeCycle("applicationDidEnterBackground"); }
void LocalInstantMessagingClient::applicationWillEnterForeground() { lifeCycle("applicationWillEnterForeground"); }
void LocalInstantMessagingClient::applicationDidFinishLaunching() { lifeCycle("applicationDidFinishLaunching"); }
void LocalInstantMessagingClient::applicationDidBecomeActive() { lifeCycle("applicationDidBecomeActive"); }
void LocalInstantMessagingClient::applicationWillResignActive() { lifeCycle("applicationWillResignActive"); }
void LocalInstantMessagingClient::applicationDidReceiveMemoryWarning() {
    lifeCycle("applicationDidReceiveMemoryWarning");
}
void LocalInstantMessagingClient::applicationWillTerminate() { lifeCycle("applicationWillTerminate"); }
void LocalInstantMessagingClient::applicationProtectedDataWillBecomeUnavailable() {
    lifeCycle("applicationProtectedDataWillBecomeUnavailable");
}
void LocalInstantMessagingClient::applicationProtectedDataDidBecomeAvailable() {
    lifeCycle("applicationProtectedDataDidBecomeAvailable");
}

void LocalInstantMessagingClient::bindDeviceToken(const fnd::Bytes& deviceToken) {
    recorder_->record(kKit, "bindDeviceToken", {crypto::toHex(deviceToken)});
}

void LocalInstantMessagingClient::didFailToRegisterForRemoteNotifications(const std::string& error) {
    recorder_->record(kKit, "didFailToRegisterForRemoteNotifications", {error});
}

std::vector<std::shared_ptr<InstantMessagingDelegate>> LocalInstantMessagingClient::liveDelegates() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<InstantMessagingDelegate>> out;
    for (const auto& d : delegates_)
        if (auto live = d.lock()) out.push_back(std::move(live));
    return out;
}

std::size_t LocalInstantMessagingClient::deliverLoginFromOtherDevice() {
    std::vector<std::weak_ptr<InstantMessagingDelegate>> targets;
    for (auto& d : liveDelegates()) targets.push_back(d);
    fnd::dispatch::main([targets] {
        for (const auto& t : targets)
            if (auto d = t.lock()) d->didLoginFromOtherDevice();
    });
    return targets.size();
}

std::size_t LocalInstantMessagingClient::deliverRemovedFromServer() {
    std::vector<std::weak_ptr<InstantMessagingDelegate>> targets;
    for (auto& d : liveDelegates()) targets.push_back(d);
    fnd::dispatch::main([targets] {
        for (const auto& t : targets)
            if (auto d = t.lock()) d->didRemovedFromServer();
    });
    return targets.size();
}

bool LocalInstantMessagingClient::isRegistered() const {
    std::lock_guard lock(mutex_);
    return registered_;
}

std::string LocalInstantMessagingClient::appKey() const {
    std::lock_guard lock(mutex_);
    return appKey_;
}

std::optional<std::string> LocalInstantMessagingClient::apnsCertName() const {
    std::lock_guard lock(mutex_);
    return apnsCertName_;
}

bool LocalInstantMessagingClient::isAutoFetchBuddyList() const {
    std::lock_guard lock(mutex_);
    return autoFetchBuddyList_;
}

std::size_t LocalInstantMessagingClient::delegateCount() const { return liveDelegates().size(); }

}  // namespace kit
