#pragma once
// The app's own record of behaviour events: event names kept in memory, in order,
// for the life of the process. Nothing is saved or sent; the usage-analytics kit
// receives the named analytics events separately. The only event in use is
// "startUp", recorded each time the app becomes active.

#include <mutex>
#include <string>
#include <vector>

namespace kvn {

class UserBehaviorStatisticsManager {
public:
    // The one shared instance, created on first use.
    static UserBehaviorStatisticsManager& shareInstance();

    // Appends `eventName` and logs the new count.
    void event(const std::string& eventName);

    // The names recorded so far, oldest first.
    std::vector<std::string> events() const;
    // Forgets every name, as a new process would start (between tests).
    void reset();

    UserBehaviorStatisticsManager(const UserBehaviorStatisticsManager&) = delete;
    UserBehaviorStatisticsManager& operator=(const UserBehaviorStatisticsManager&) = delete;

private:
    UserBehaviorStatisticsManager() = default;

    mutable std::mutex mutex_;
    std::vector<std::string> eventArray_;
};

}  // namespace kvn
