/*
 * Provides the shared VPN manager slot and a local manager that stores the profile as a JSON file
 * and simulates the tunnel's status. Each completion and notification is posted to the main run
 * loop rather than run inline, so callers see them on a later turn even when the work finished at
 * once. Scripted failures are one-shot: each is taken with std::exchange by the next matching call
 * and cleared. Status changes go through setStatus, which posts kStatusDidChange, and moveLater
 * defers the second step of a start or stop.
 */
#include "platform/device/VpnManager.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SharedSlot.h"

#include <utility>

namespace device {

namespace {

fnd::SharedSlot<VpnManager>& slot() {
    static fnd::SharedSlot<VpnManager> shared([] { return std::make_shared<LocalVpnManager>(); });
    return shared;
}

void postOnMain(const char* name) {
    fnd::RunLoop::main().post([name] { fnd::NotificationCenter::defaultCenter().post(name); });
}

// A null completion is skipped. Otherwise the completion and error are moved into the posted task.
void completeOnMain(VpnManager::Completion completion, std::optional<std::string> error) {
    if (!completion) return;
    fnd::RunLoop::main().post([completion = std::move(completion), error = std::move(error)] { completion(error); });
}

// A reference is stored as its raw bytes in a JSON string, and an absent one becomes empty text.
std::string bytesText(const std::optional<fnd::Bytes>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// A missing key or a non-string value reads as none, so the reference is absent after a load.
std::optional<fnd::Bytes> textBytes(const fnd::Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    const auto text = it->get<std::string>();
    return fnd::Bytes(text.begin(), text.end());
}

std::string textOf(const fnd::Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flagOf(const fnd::Json& object, const char* key, bool fallback) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

}  // namespace

std::shared_ptr<VpnManager> VpnManager::shared() { return slot().get(); }

void VpnManager::setShared(std::shared_ptr<VpnManager> manager) { slot().set(std::move(manager)); }

std::string LocalVpnManager::profilePath() { return (fnd::AppPaths::library() / "vpn-profile.json").string(); }

void LocalVpnManager::loadFromPreferences(Completion completion) {
    if (loadError_) {
        // A scripted load failure leaves the manager's profile, description and flag untouched.
        auto error = std::exchange(loadError_, std::nullopt);
        return completeOnMain(std::move(completion), error);
    }
    const auto text = fnd::AppPaths::readFile(profilePath());
    // A missing file, unparsable text or a non-object changes nothing and completes without error.
    // A saved object without a protocol object keeps whatever protocol_ already held.
    const auto saved = text ? fnd::parseJson(*text) : std::nullopt;
    if (saved && saved->is_object()) {
        description_ = textOf(*saved, "description");
        enabled_ = flagOf(*saved, "enabled", false);
        const auto protocol = saved->find("protocol");
        if (protocol != saved->end() && protocol->is_object()) {
            VpnProfile profile;
            profile.username = textOf(*protocol, "username");
            profile.serverAddress = textOf(*protocol, "serverAddress");
            profile.passwordReference = textBytes(*protocol, "passwordReference");
            const auto method = protocol->find("authenticationMethod");
            profile.authenticationMethod =
                method != protocol->end() && method->is_number_integer() ? method->get<int>() : 0;
            profile.sharedSecretReference = textBytes(*protocol, "sharedSecretReference");
            profile.useExtendedAuthentication = flagOf(*protocol, "useExtendedAuthentication", false);
            // This defaults to true, the same as VpnProfile's own default.
            profile.disconnectOnSleep = flagOf(*protocol, "disconnectOnSleep", true);
            protocol_ = std::move(profile);
        }
    }
    completeOnMain(std::move(completion), std::nullopt);
}

void LocalVpnManager::saveToPreferences(Completion completion) {
    // The count includes saves that then fail.
    ++saves_;
    if (saveError_) {
        auto error = std::exchange(saveError_, std::nullopt);
        return completeOnMain(std::move(completion), error);
    }
    fnd::Json saved = fnd::Json::object();
    saved["description"] = description_;
    saved["enabled"] = enabled_;
    if (protocol_) {
        fnd::Json protocol = fnd::Json::object();
        protocol["username"] = protocol_->username;
        protocol["serverAddress"] = protocol_->serverAddress;
        // References are written only when present, so a reload gives none back for absent ones.
        if (protocol_->passwordReference) protocol["passwordReference"] = bytesText(protocol_->passwordReference);
        protocol["authenticationMethod"] = protocol_->authenticationMethod;
        if (protocol_->sharedSecretReference)
            protocol["sharedSecretReference"] = bytesText(protocol_->sharedSecretReference);
        protocol["useExtendedAuthentication"] = protocol_->useExtendedAuthentication;
        protocol["disconnectOnSleep"] = protocol_->disconnectOnSleep;
        saved["protocol"] = std::move(protocol);
    }
    if (!fnd::AppPaths::writeFileAtomically(profilePath(), fnd::writeJson(saved)))
        return completeOnMain(std::move(completion), std::string("the VPN profile could not be written"));
    completeOnMain(std::move(completion), std::nullopt);
    // The notification is queued after the completion.
    postOnMain(kConfigurationDidChange);
}

std::optional<std::string> LocalVpnManager::startVPNTunnel() {
    // The count includes starts that then fail.
    ++starts_;
    if (startError_) return std::exchange(startError_, std::nullopt);
    // Only the file's existence is checked, so a profile that was set but never saved cannot
    // start.
    if (!fnd::AppPaths::fileExists(profilePath())) return std::string("no VPN profile is saved");
    setStatus(VpnStatus::Connecting);
    moveLater(VpnStatus::Connecting, VpnStatus::Connected);
    return std::nullopt;
}

void LocalVpnManager::stopVPNTunnel() {
    ++stops_;
    // Stopping an already stopped or invalid tunnel is counted but posts no status change.
    // Stopping while connecting drops the pending Connected move, because the status is no longer
    // Connecting.
    if (status_ == VpnStatus::Disconnected || status_ == VpnStatus::Invalid) return;
    setStatus(VpnStatus::Disconnecting);
    moveLater(VpnStatus::Disconnecting, VpnStatus::Disconnected);
}

void LocalVpnManager::moveLater(VpnStatus from, VpnStatus to) {
    // A weak pointer means a manager replaced and released is not kept alive by the posted task.
    // If the manager is not owned by a shared_ptr, the lock yields null and nothing moves.
    std::weak_ptr<VpnManager> weak = weak_from_this();
    fnd::RunLoop::main().post([weak, from, to] {
        auto self = std::static_pointer_cast<LocalVpnManager>(weak.lock());
        if (self && self->status_ == from) self->setStatus(to);
    });
}

// kStatusDidChange is posted even when the new status equals the old one.
void LocalVpnManager::setStatus(VpnStatus status) {
    status_ = status;
    postOnMain(kStatusDidChange);
}

}  // namespace device
