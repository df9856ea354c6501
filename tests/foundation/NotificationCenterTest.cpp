/*
 * Tests for NotificationCenter, which delivers named notifications to blocks registered with
 * addObserver. Each registration is owned by the ObserverToken it returns. Destroying, resetting
 * or overwriting the token unregisters the block and releases it. Delivery is synchronous and
 * follows registration order. A removal made during a post takes effect at once, while an addition
 * made during a post waits for the next one. Posts may come from several threads while observers
 * are added and removed.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using fnd::Json;
using fnd::Notification;
using fnd::NotificationCenter;
using fnd::ObserverToken;

// Each test gets its own center; log records observer tags in the order they were called.
class NotificationCenterTest : public ::testing::Test {
protected:
    NotificationCenter center;
    std::vector<std::string> log;

    ObserverToken logger(const std::string& name, const std::string& tag) {
        // tag is captured by value, so the block does not depend on the caller's string.
        return center.addObserver(name, [this, tag](const Notification&) { log.push_back(tag); });
    }
};

TEST_F(NotificationCenterTest, DeliversToObserversOfTheNameInTheOrderTheyWereAdded) {
    auto a = logger("refresh", "a");
    auto other = logger("logout", "other");
    auto b = logger("refresh", "b");
    auto c = logger("refresh", "c");
    center.post("refresh");
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    // A post no observer listens for is simply dropped.
    center.post("nobody listens");
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(NotificationCenterTest, CarriesTheObjectAndUserInfo) {
    struct Model {
        int id;
    };
    std::optional<Notification> last;
    auto token = center.addObserver("changed", [&](const Notification& n) { last = n; });

    center.post("changed", std::string("13800000000"), Json{{"count", 3}});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->name, "changed");
    ASSERT_NE(std::any_cast<std::string>(&last->object), nullptr);
    EXPECT_EQ(std::any_cast<std::string>(last->object), "13800000000");
    EXPECT_EQ(last->userInfo, (Json{{"count", 3}}));

    auto model = std::make_shared<Model>(Model{7});
    // Without a userInfo argument, the notification's userInfo is a null Json.
    center.post("changed", model);
    EXPECT_EQ(std::any_cast<std::shared_ptr<Model>>(last->object), model);
    EXPECT_TRUE(last->userInfo.is_null());

    // last is replaced with the new notification, whose object is empty because none was passed.
    center.post("changed");
    EXPECT_FALSE(last->object.has_value());
}

TEST_F(NotificationCenterTest, TokenRemovesItsObserver) {
    {
        auto scoped = logger("n", "scoped");
        center.post("n");
    }
    center.post("n");
    EXPECT_EQ(log, std::vector<std::string>{"scoped"});

    auto token = logger("n", "reset");
    EXPECT_TRUE(token.isActive());
    token.reset();
    // A token converts to bool the same way as isActive.
    EXPECT_FALSE(token);
    token.reset();   // twice is harmless
    center.post("n");
    EXPECT_EQ(log, std::vector<std::string>{"scoped"});
}

TEST_F(NotificationCenterTest, MovedTokensKeepOrReplaceTheirObserver) {
    ObserverToken held;
    EXPECT_FALSE(held.isActive());
    held = logger("n", "first");
    ObserverToken moved(std::move(held));
    // Moving a token transfers the registration and leaves the source inactive.
    EXPECT_FALSE(held.isActive());
    EXPECT_TRUE(moved.isActive());
    center.post("n");

    moved = logger("n", "second");   // assigning over a live token removes its observer
    center.post("n");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));

    std::vector<ObserverToken> tokens;
    // The vector's growth moves tokens around, and each registration must follow its token. The
    // count is 10: first, second and the eight "many" tags.
    for (int i = 0; i < 8; ++i) tokens.push_back(logger("many", std::to_string(i)));   // survive reallocation
    center.post("many");
    EXPECT_EQ(log.size(), 10u);
}

// first resets later before later's turn in the same post, so later is skipped at once. self
// removes itself mid-call and still logs. Hence the trace: first, self, last, and on the second
// post only first and last.
TEST_F(NotificationCenterTest, RemovalDuringDeliveryIsHonouredAtOnce) {
    ObserverToken self, later;
    auto first = center.addObserver("n", [&](const Notification&) {
        log.push_back("first");
        later.reset();
    });
    self = center.addObserver("n", [&, keep = std::make_shared<std::string>("self")](const Notification&) {
        self.reset();
        log.push_back(*keep);   // the block's captures outlive its own removal
    });
    later = logger("n", "later");
    auto last = logger("n", "last");

    center.post("n");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "self", "last"}));
    log.clear();
    center.post("n");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "last"}));
}

TEST_F(NotificationCenterTest, ObserverAddedDuringDeliveryHearsOnlyLaterPosts) {
    std::vector<ObserverToken> added;
    auto adder = center.addObserver("n", [&](const Notification&) {
        log.push_back("adder");
        // The guard adds one observer on the first delivery only; it is heard from the second post
        // on.
        if (added.empty()) added.push_back(logger("n", "added"));
    });
    center.post("n");
    EXPECT_EQ(log, std::vector<std::string>{"adder"});
    center.post("n");
    EXPECT_EQ(log, (std::vector<std::string>{"adder", "adder", "added"}));
}

TEST_F(NotificationCenterTest, PostFromAnObserverIsDeliveredBeforeItReturns) {
    auto outer = center.addObserver("outer", [&](const Notification&) {
        log.push_back("outer begins");
        center.post("inner");
        log.push_back("outer ends");
    });
    auto inner = logger("inner", "inner");
    center.post("outer");
    EXPECT_EQ(log, (std::vector<std::string>{"outer begins", "inner", "outer ends"}));
}

TEST_F(NotificationCenterTest, RemovingAnObserverReleasesItsBlock) {
    auto capture = std::make_shared<int>(1);
    std::weak_ptr<int> watch = capture;
    auto token = center.addObserver("n", [capture](const Notification&) {});
    // After this, only the registered block owns the int, so watch expires exactly when the
    // registration is removed.
    capture.reset();
    EXPECT_FALSE(watch.expired());
    token.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(NotificationCenterTest, EmptyBlockRegistersNothing) {
    // A null block registers nothing, and the post afterwards finds no observer to call.
    auto token = center.addObserver("n", nullptr);
    EXPECT_FALSE(token.isActive());
    center.post("n");
}

TEST(NotificationCenter, TokenMayOutliveItsCentre) {
    ObserverToken token;
    {
        NotificationCenter local;
        token = local.addObserver("n", [](const Notification&) {});
        EXPECT_TRUE(token.isActive());
    }
    // Once its center is destroyed, the token reports inactive and a reset is a no-op.
    EXPECT_FALSE(token.isActive());
    token.reset();
}

TEST(NotificationCenter, DefaultCenterIsShared) {
    int heard = 0;
    // The unusual name avoids colliding with other observers of the process-wide center.
    auto token = NotificationCenter::defaultCenter().addObserver("kDefaultCenterTest",
                                                                 [&](const Notification&) { ++heard; });
    NotificationCenter::defaultCenter().post("kDefaultCenterTest");
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

TEST_F(NotificationCenterTest, PostsFromManyThreadsWhileObserversComeAndGo) {
    constexpr int kThreads = 4, kPosts = 500;
    std::atomic<int> heard{0};
    auto steady = center.addObserver("tick", [&](const Notification&) { heard.fetch_add(1); });
    std::atomic<bool> posting{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            // Each post carries the loop index as object and in userInfo, so observer blocks run
            // concurrently on copied data.
            for (int i = 0; i < kPosts; ++i) center.post("tick", i, Json{{"i", i}});
        });
    std::thread churn([&] {
        while (posting.load()) {
            // passing dies at the end of each iteration, so observers are added and removed
            // continuously while posts are in flight.
            auto passing = center.addObserver("tick", [](const Notification& n) { (void)n.userInfo.size(); });
        }
    });
    for (auto& thread : threads) thread.join();
    posting = false;
    churn.join();
    // Only steady counts, and it stays registered throughout, so every post is heard: 4 threads ×
    // 500 posts = 2000.
    EXPECT_EQ(heard.load(), kThreads * kPosts);
}

}  // namespace
