#pragma once
// The usage-analytics service's client kit: started at launch with the app key, a report
// policy and a channel, told the app version, and sent named events with attributes.
//
// AnalyticsClient::shared() is a LocalAnalyticsClient unless the app or a test installs
// another.

#include "platform/foundation/Json.h"

#include <memory>
#include <string>

namespace kit {

class AnalyticsClient {
public:
    virtual ~AnalyticsClient() = default;

    // `reportPolicy` and `channelId` are passed on as the app gives them (the app uses
    // policy 1, sending at launch, and the channel "Web").
    virtual void startWithAppkey(const std::string& appKey, int reportPolicy, const std::string& channelId) = 0;
    virtual void setAppVersion(const std::string& version) = 0;
    virtual void setCrashReportEnabled(bool enabled) = 0;

    // A named event. `attributes` is an object of attribute names and values, or null
    // for an event reported by its name alone.
    virtual void event(const std::string& eventId, const fnd::Json& attributes) = 0;
    void event(const std::string& eventId) { event(eventId, nullptr); }

    static std::shared_ptr<AnalyticsClient> shared();
    // Installs `client` as shared(); an empty pointer goes back to a fresh LocalAnalyticsClient.
    static void setShared(std::shared_ptr<AnalyticsClient> client);
};

}  // namespace kit
