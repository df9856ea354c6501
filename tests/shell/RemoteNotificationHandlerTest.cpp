// The push callbacks of the application delegate: the flags each hands to the push
// handling (stored, hint armed, routed), the in-app message's id, the completions,
// the device token and local notifications.

#include <gtest/gtest.h>

#include "core/FMDBManager.h"
#include "platform/foundation/UserDefaults.h"
#include "shell/RemoteNotificationHandler.h"
#include "shell/RoutingFixture.h"

namespace {

using namespace kvn;
using fnd::Json;
using kvntest::RecordingScreen;

class RemoteNotificationHandlerTest : public kvntest::RoutingFixture {
protected:
    void SetUp() override {
        RoutingFixture::SetUp();
        login(true);
    }
    static Json webPush(const std::string& id) {
        return {{"aps", {{"alert", "提醒 " + id}, {"badge", 1}}},
                {"_j_msgid", id},
                {"JumpPage", "3"},
                {"JumpUrl", "http://x.test/" + id}};
    }
    static bool hintArmed() { return fnd::UserDefaults::standard().boolValue(PushManager::kMyVCNewIconKey); }
};

TEST_F(RemoteNotificationHandlerTest, EachCallbackStoresArmsAndRoutesAsItShould) {
    using State = ui::ApplicationState;
    const struct {
        const char* name;
        std::function<void(const Json&)> deliver;
        bool armed;
        bool routed;
    } cases[] = {
        {"remote, active",
         [](const Json& u) { RemoteNotificationHandler::didReceiveRemoteNotification(State::Active, u); }, true, false},
        {"remote, inactive",
         [](const Json& u) { RemoteNotificationHandler::didReceiveRemoteNotification(State::Inactive, u); }, false,
         true},
        {"remote, background",
         [](const Json& u) { RemoteNotificationHandler::didReceiveRemoteNotification(State::Background, u); }, false,
         true},
        {"remote with fetch, background",
         [](const Json& u) {
             RemoteNotificationHandler::didReceiveRemoteNotification(State::Background, u, [](int) {});
         },
         false, true},
        {"shown in front", [](const Json& u) { RemoteNotificationHandler::willPresentNotification(u, [](int) {}); },
         true, false},
        {"opened by the user",
         [](const Json& u) { RemoteNotificationHandler::didReceiveNotificationResponse(u, [] {}); }, true, true},
        {"in-app message", [](const Json& u) { RemoteNotificationHandler::networkDidReceiveMessage(u); }, true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::UserDefaults::standard().remove(PushManager::kMyVCNewIconKey);
        const std::string id = std::to_string(++n);
        c.deliver(webPush(id));
        settle();

        const auto rows = FMDBManager::shareInstance().select();
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(rows.back().msgid, id);
        EXPECT_EQ(hintArmed(), c.armed);
        auto web = std::dynamic_pointer_cast<RecordingScreen>(presented());
        EXPECT_EQ(web != nullptr, c.routed);
        if (web) {
            EXPECT_EQ(web->url, "http://x.test/" + id);
            web->dismissViewController(false);
            settle();
        }
    }
    // Remote notifications store the alert; the in-app message its content (none here).
    const auto rows = FMDBManager::shareInstance().select();
    EXPECT_EQ(rows.front().contentDesc, "提醒 1");
    EXPECT_EQ(rows.back().contentDesc, std::nullopt);
}

TEST_F(RemoteNotificationHandlerTest, InAppMessageGetsTheCurrentSecondsAndIsNeverRouted) {
    RemoteNotificationHandler::networkDidReceiveMessage(
        {{"content", "站内消息"}, {"JumpPage", "3"}, {"JumpUrl", "http://x.test/in-app"}});
    settle();
    const auto rows = FMDBManager::shareInstance().select();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].msgid, "1767225600");
    EXPECT_EQ(rows[0].contentDesc, "站内消息");
    EXPECT_FALSE(presented());
}

TEST_F(RemoteNotificationHandlerTest, CompletionsRunOnceWithNothingPresentedInFront) {
    std::vector<int> fetch, presentation;
    int responses = 0;
    RemoteNotificationHandler::didReceiveRemoteNotification(ui::ApplicationState::Active, webPush("1"),
                                                            [&](int r) { fetch.push_back(r); });
    RemoteNotificationHandler::willPresentNotification(webPush("2"), [&](int o) { presentation.push_back(o); });
    RemoteNotificationHandler::didReceiveNotificationResponse({{"aps", {{"alert", "chat"}}}}, [&] { ++responses; });
    EXPECT_EQ(fetch, std::vector<int>{RemoteNotificationHandler::kBackgroundFetchResultNewData});
    EXPECT_EQ(presentation, std::vector<int>{kit::kPushPresentNone});
    EXPECT_EQ(responses, 1);
    // The chat service's notification opened the chat and was not stored.
    settle();
    auto nav = std::dynamic_pointer_cast<PTLNavigationController>(presented());
    ASSERT_TRUE(nav);
    EXPECT_EQ(std::dynamic_pointer_cast<RecordingScreen>(nav->topViewController())->kind, "chat");
    EXPECT_EQ(FMDBManager::shareInstance().select().size(), 2u);
}

TEST_F(RemoteNotificationHandlerTest, DeviceTokenGoesToTheChatKitAndThePushClient) {
    RemoteNotificationHandler::didRegisterForRemoteNotifications({0xAB, 0x01});
    RemoteNotificationHandler::didFailToRegisterForRemoteNotifications("no network");
    EXPECT_EQ(recorder->names(), (std::vector<std::string>{"IM.bindDeviceToken", "Push.registerDeviceToken",
                                                           "IM.didFailToRegisterForRemoteNotifications"}));
}

TEST_F(RemoteNotificationHandlerTest, LocalNotificationIsShownInFrontByThePushClient) {
    kit::LocalNotification local{"到期提醒", 1767225700.0, {{"id", 7}}};
    RemoteNotificationHandler::didReceiveLocalNotification(local.toJson());
    RemoteNotificationHandler::didReceiveLocalNotification({{"id", 8}});
    const auto calls = recorder->calls("Push");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args, Json::array({local.toJson(), "identifierKey"}));
    EXPECT_EQ(calls[1].args[0]["userInfo"], Json({{"id", 8}}));
}

}  // namespace
