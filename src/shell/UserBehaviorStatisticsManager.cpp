/*
 * Keeps a process-wide list of event names in a function-local static instance, guarded by one
 * mutex. event appends a name and logs the count, events returns a copy, and reset empties the
 * list.
 */
#include "shell/UserBehaviorStatisticsManager.h"

#include "platform/foundation/AppLog.h"

namespace kvn {

UserBehaviorStatisticsManager& UserBehaviorStatisticsManager::shareInstance() {
    static UserBehaviorStatisticsManager instance;
    return instance;
}

void UserBehaviorStatisticsManager::event(const std::string& eventName) {
    std::size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        eventArray_.push_back(eventName);
        // The count is read under the lock, so the log reports the size just after this append;
        // the log call itself runs unlocked.
        count = eventArray_.size();
    }
    fnd::AppLog::log("_eventArray.count=" + std::to_string(count));
}

std::vector<std::string> UserBehaviorStatisticsManager::events() const {
    std::lock_guard lock(mutex_);
    return eventArray_;
}

void UserBehaviorStatisticsManager::reset() {
    std::lock_guard lock(mutex_);
    eventArray_.clear();
}

}  // namespace kvn
