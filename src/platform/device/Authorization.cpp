/*
 * Reads each kind's access status from the settings and settles requests by storing their answer
 * as the new status. A setting may be a number from 0 to 4 or a status name; anything else reads
 * as 0 after one report. Requests run under one process-wide mutex and look at the answer setting
 * only while the status is 0. requestAccess posts its outcome to the main run loop.
 */
#include "platform/device/Authorization.h"

#include "platform/device/DeviceSettings.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"

#include <map>
#include <mutex>

namespace device {
namespace {

// Guards the requested-kind map and the read-then-store of a status, so two concurrent requests
// never both settle one kind.
std::mutex& requestMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, std::string>& requestedKinds() {
    static auto* kinds = new std::map<std::string, std::string>();   // lives for the whole run
    return *kinds;
}

}  // namespace

int Authorization::status(const std::string& kind) {
    const std::string name = kind + "Access";
    auto v = settings::value(name);
    if (!v) return 0;
    if (v->is_number_integer()) {
        const auto n = v->get<long long>();
        // Integers outside 0 to 4, such as 7 or -1, fall through to the report and read as 0.
        if (n >= 0 && n <= 4) return static_cast<int>(n);
    } else if (v->is_string()) {
        static const std::map<std::string, int> names = {
            {"notDetermined", 0}, {"restricted", 1},       {"denied", 2},
            {"authorized", 3},    {"authorizedAlways", 3}, {"authorizedWhenInUse", 4},
        };
        if (auto it = names.find(v->get<std::string>()); it != names.end()) return it->second;
    }
    settings::reportOnce(name, "not an access status");
    return 0;
}

int Authorization::request(const std::string& kind, int grantedStatus, const std::string& requestKind) {
    std::lock_guard lock(requestMutex());
    requestedKinds()[kind] = requestKind;
    const int now = status(kind);
    // Any settled status, denied or restricted included, comes back as stored, and the answer
    // setting is not read again.
    if (now != 0) return now;
    // Without an answer setting the request is granted; an unreadable answer is reported and
    // grants as well.
    bool granted = true;
    const std::string answerName = kind + "AccessAnswer";
    if (auto answer = settings::value(answerName)) {
        if (answer->is_string() && (answer->get<std::string>() == "granted" || answer->get<std::string>() == "denied"))
            granted = answer->get<std::string>() == "granted";
        else if (answer->is_boolean())
            granted = answer->get<bool>();
        else
            settings::reportOnce(answerName, "not \"granted\" or \"denied\"");
    }
    const int settled = granted ? grantedStatus : 2;
    fnd::Settings::shared().set(kind + "Access", settled);
    return settled;
}

std::string Authorization::requestedKind(const std::string& kind) {
    std::lock_guard lock(requestMutex());
    auto it = requestedKinds().find(kind);
    return it == requestedKinds().end() ? std::string() : it->second;
}

AuthorizationStatus Authorization::statusOf(const std::string& kind) {
    const int s = status(kind);
    // 4 (when in use) becomes Authorized, so each status from 0 to 4 fits the four enum values.
    return static_cast<AuthorizationStatus>(s >= 3 ? 3 : s);
}

void Authorization::requestAccess(const std::string& kind, std::function<void(bool granted)> completion) {
    // A granted answer stores 3. The completion is posted to the main loop even when the status
    // was already settled.
    const bool granted = request(kind, 3) >= 3;
    if (completion) fnd::dispatch::main([completion = std::move(completion), granted] { completion(granted); });
}

}  // namespace device
