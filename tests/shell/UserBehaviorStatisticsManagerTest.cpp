// The app's own behaviour events: names kept in order for the life of the process,
// each append logged with the new count.

#include "shell/UserBehaviorStatisticsManager.h"

#include "platform/foundation/AppLog.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using kvn::UserBehaviorStatisticsManager;

class UserBehaviorStatisticsManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // shareInstance() returns one object for the whole process, so it is emptied before each
        // test. Without this, events from an earlier test would shift the expected counts.
        UserBehaviorStatisticsManager::shareInstance().reset();
        // Collects every AppLog line into `lines`, so the test can read what each append logged.
        fnd::AppLog::setSink([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        // Clearing the sink stops the lambda, which captures `this`, from being called after the
        // fixture is gone.
        fnd::AppLog::setSink({});
        UserBehaviorStatisticsManager::shareInstance().reset();
    }
    std::vector<std::string> lines;
};

TEST_F(UserBehaviorStatisticsManagerTest, EventsAreKeptInOrderAndEachAppendLogsTheCount) {
    auto& manager = UserBehaviorStatisticsManager::shareInstance();
    EXPECT_TRUE(manager.events().empty());
    manager.event("startUp");
    manager.event("startUp");
    manager.event("other");
    EXPECT_EQ(manager.events(), (std::vector<std::string>{"startUp", "startUp", "other"}));
    ASSERT_EQ(lines.size(), 3u);
    // The i-th line must end with the count after the i-th append, so 1, 2 and 3 for the three
    // events above.
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].ends_with(" _eventArray.count=" + std::to_string(i + 1) + "\n")) << lines[i];
}

TEST_F(UserBehaviorStatisticsManagerTest, OneInstanceForEveryCaller) {
    // There is one slot per thread, and each thread writes only to its own slot, so the vector
    // needs no lock.
    std::vector<UserBehaviorStatisticsManager*> seen(4);
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&slot] {
            slot = &UserBehaviorStatisticsManager::shareInstance();
            slot->event("startUp");
        });
    for (auto& t : threads) t.join();
    for (auto* instance : seen) EXPECT_EQ(instance, &UserBehaviorStatisticsManager::shareInstance());
    // Each of the four threads appended once, so all four concurrent appends must have been kept.
    EXPECT_EQ(UserBehaviorStatisticsManager::shareInstance().events().size(), seen.size());
}

}  // namespace
