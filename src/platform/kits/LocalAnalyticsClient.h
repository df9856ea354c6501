#pragma once
// The analytics client of this machine: nothing is sent anywhere. Every named event is
// kept in memory (for tests) and appended as one JSON line to Library/analytics.log under
// the app home (mode 0600):
//
//     {"time":1767225600.0,"event":"act_position_click","attributes":{"home":"act2_0"},
//      "appVersion":"3.2.0","channel":"Web"}
//
// "attributes" is left out for an event reported by name alone. The app key is never
// written to the file. An event with an empty name is ignored, and attributes that are
// not an object count as none. A log that cannot be written is reported once in the app
// log; the event is still kept in memory.

#include "platform/kits/AnalyticsClient.h"
#include "platform/kits/CallRecorder.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace kit {

struct AnalyticsEvent {
    std::string name;
    fnd::Json attributes;   // an object, or null for none
    double time = 0;        // seconds since 1970 (fnd::Clock)
};

class LocalAnalyticsClient : public AnalyticsClient {
public:
    explicit LocalAnalyticsClient(std::shared_ptr<CallRecorder> recorder = CallRecorder::shared());

    void startWithAppkey(const std::string& appKey, int reportPolicy, const std::string& channelId) override;
    void setAppVersion(const std::string& version) override;
    void setCrashReportEnabled(bool enabled) override;
    using AnalyticsClient::event;
    void event(const std::string& eventId, const fnd::Json& attributes) override;

    // Events kept since creation or the last clearEvents(), in order.
    std::vector<AnalyticsEvent> events() const;
    void clearEvents();

    bool isStarted() const;
    std::optional<int> reportPolicy() const;
    std::string channel() const;
    std::string appVersion() const;
    bool crashReportEnabled() const;

    // Library/analytics.log under the current app home.
    static std::filesystem::path logFilePath();

private:
    std::shared_ptr<CallRecorder> recorder_;
    mutable std::mutex mutex_;
    bool started_ = false;
    std::optional<int> reportPolicy_;
    std::string channel_;
    std::string appVersion_;
    bool crashReportEnabled_ = true;
    std::vector<AnalyticsEvent> events_;
    bool reportedWriteFailure_ = false;
};

}  // namespace kit
