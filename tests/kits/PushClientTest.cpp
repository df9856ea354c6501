/*
 * The tests drive the local push kit built on the fixture's recorder. They cover registration at
 * set-up, with an id stored in user defaults and reused by a later client, and aliases with their
 * validity rule. They also cover the badge range, notification delivery to a registered delegate,
 * and in-app message broadcasts. Answers, delegate calls and broadcasts are queued on the main run
 * loop, so each test calls deliver() before checking them. Token receipts and local notifications
 * are checked through the recorder's entries.
 */
#include "KitFixture.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/LocalPushClient.h"

#include <gtest/gtest.h>

using kit::LocalPushClient;
using kvntest::BroadcastLog;

namespace {

// Each test gets its own client bound to the fixture's recorder.
class PushClientTest : public kvntest::KitTest {
protected:
    LocalPushClient push{recorder};
};

// The delegate records each payload as JSON text and completes at once. presentOptions is the
// value handed to the present completion.
struct RecordingDelegate : kit::PushNotificationDelegate {
    std::vector<std::string> seen;
    int presentOptions = kit::kPushPresentNone;
    void willPresentNotification(const fnd::Json& userInfo, std::function<void(int)> completion) override {
        seen.push_back("present " + fnd::writeJson(userInfo));
        completion(presentOptions);
    }
    void didReceiveNotificationResponse(const fnd::Json& userInfo, std::function<void()> completion) override {
        seen.push_back("open " + fnd::writeJson(userInfo));
        completion();
    }
};

// A handler asked before set-up is answered only after deliver(). The id is 19 characters long.
// The broadcasts come in the order setup, register, login.
TEST_F(PushClientTest, SetupRegistersWithAStableIdAndBroadcasts) {
    BroadcastLog log({kit::kPushNetworkDidSetupNotification, kit::kPushNetworkDidRegisterNotification,
                      kit::kPushNetworkDidLoginNotification, kit::kPushServiceErrorNotification});
    std::vector<std::pair<int, std::optional<std::string>>> answers;
    // Asked before set-up: answered once the id is known, on the main run loop.
    push.registrationIDCompletionHandler([&](int code, const std::optional<std::string>& id) {
        answers.emplace_back(code, id);
    });
    EXPECT_FALSE(push.registrationID());

    push.setup(fnd::Json::object({{"k", 1}}), "pushkey", "Product", true, std::nullopt);
    EXPECT_TRUE(answers.empty());
    deliver();

    auto id = push.registrationID();
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 19u);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].first, kit::kPushResultOK);
    EXPECT_EQ(answers[0].second, id);
    EXPECT_EQ(log.posted, (std::vector<std::string>{kit::kPushNetworkDidSetupNotification,
                                                    kit::kPushNetworkDidRegisterNotification,
                                                    kit::kPushNetworkDidLoginNotification}));

    // Asked after set-up: answered on the next turn of the loop.
    push.registrationIDCompletionHandler([&](int code, const std::optional<std::string>& value) {
        answers.emplace_back(code, value);
    });
    EXPECT_EQ(answers.size(), 1u);
    deliver();
    EXPECT_EQ(answers.size(), 2u);

    // The next launch in the same home gets the same id.
    LocalPushClient relaunched(recorder);
    relaunched.setup(fnd::Json::object(), "pushkey", "Product", true, std::nullopt);
    EXPECT_EQ(relaunched.registrationID(), id);
}

// An empty app key answers the handler with NotRegistered and no id. It posts only the service
// error and stores nothing under kRegistrationIdKey.
TEST_F(PushClientTest, EmptyAppKeyLeavesItUnregistered) {
    BroadcastLog log({kit::kPushNetworkDidRegisterNotification, kit::kPushServiceErrorNotification});
    std::optional<int> code;
    push.registrationIDCompletionHandler([&](int c, const std::optional<std::string>& id) {
        code = c;
        EXPECT_FALSE(id);
    });
    push.setup(fnd::Json::object(), "", "Product", true, std::nullopt);
    deliver();
    EXPECT_EQ(code, kit::kPushResultNotRegistered);
    EXPECT_FALSE(push.registrationID());
    EXPECT_EQ(log.posted, (std::vector<std::string>{kit::kPushServiceErrorNotification}));
    EXPECT_FALSE(fnd::UserDefaults::standard().object(LocalPushClient::kRegistrationIdKey));
}

// A number stored under the key is not taken as an id. Set-up stores a new string id in its place.
TEST_F(PushClientTest, StoredIdOfTheWrongKindIsReplaced) {
    fnd::UserDefaults::standard().set(LocalPushClient::kRegistrationIdKey, 42);
    push.setup(fnd::Json::object(), "pushkey", "Product", true, std::nullopt);
    auto id = push.registrationID();
    ASSERT_TRUE(id);
    EXPECT_EQ(fnd::UserDefaults::standard().string(LocalPushClient::kRegistrationIdKey), id);
}

// The callback reports the result code and the alias that was asked for. A refused alias keeps the
// previous one. setAlias followed by deleteAlias gives two OK results, the second with "".
TEST_F(PushClientTest, AliasCallbackGivesResultAndAlias) {
    std::vector<std::pair<int, std::string>> results;
    auto callback = [&](int code, const std::string& alias) { results.emplace_back(code, alias); };

    push.setAlias("13800138000", callback);
    EXPECT_TRUE(results.empty());   // delivered on the main run loop, not during the call
    deliver();
    EXPECT_EQ(push.alias(), "13800138000");

    push.setAlias("has space", callback);   // refused; the alias stays
    deliver();
    EXPECT_EQ(push.alias(), "13800138000");

    push.setAlias("", {});   // the empty text clears it, no callback wanted
    deliver();
    EXPECT_FALSE(push.alias());

    push.setAlias("again", callback);
    push.deleteAlias(callback);
    deliver();
    EXPECT_FALSE(push.alias());

    EXPECT_EQ(results, (std::vector<std::pair<int, std::string>>{
                           {kit::kPushResultOK, "13800138000"},
                           {kit::kPushResultInvalidAlias, "has space"},
                           {kit::kPushResultOK, "again"},
                           {kit::kPushResultOK, ""},
                       }));
    // Four setAlias calls are recorded, including the refused alias and the empty one. deleteAlias
    // is not counted among them.
    EXPECT_EQ(recorder->count("Push", "setAlias"), 4u);
}

// Up to 40 ASCII characters are accepted, so 41 fails. Listed punctuation and Chinese text pass,
// while space, hyphen, slash and an embedded NUL are refused.
TEST(PushAlias, Validity) {
    const struct { std::string alias; bool valid; } cases[] = {
        {"", true},
        {"13800138000", true},
        {"a_b!c@d#e$f&g*h+i=j.k|l", true},
        {"用户", true},
        {std::string(40, 'a'), true},
        {std::string(41, 'a'), false},
        {"a b", false},
        {"a-b", false},
        {"a/b", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) EXPECT_EQ(LocalPushClient::isValidAlias(c.alias), c.valid) << c.alias;
}

// Values from 0 to 99999 are accepted. Out of range, setBadge returns false and the badge keeps
// its last value, which is 99999 after the third case.
TEST_F(PushClientTest, BadgeKeepsValuesInRange) {
    const struct { int value; bool accepted; int after; } cases[] = {
        {3, true, 3}, {0, true, 0}, {99999, true, 99999}, {100000, false, 99999}, {-1, false, 99999},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(push.setBadge(c.value), c.accepted) << c.value;
        EXPECT_EQ(push.badge(), c.after) << c.value;
    }
    push.resetBadge();
    EXPECT_EQ(push.badge(), 0);
}

// With no delegate registered, presentNotification returns false. After registration both calls
// return true, but the delegate sees nothing until deliver(). The present completion is recorded
// with kPushPresentNone.
TEST_F(PushClientTest, DeliversNotificationsToTheRegisteredHandler) {
    const fnd::Json payload = {{"_j_msgid", 7}, {"aps", {{"alert", "hello"}, {"badge", 1}}}};
    EXPECT_FALSE(push.presentNotification(payload));   // nobody registered yet

    auto delegate = std::make_shared<RecordingDelegate>();
    push.registerForRemoteNotifications(7, delegate);
    EXPECT_EQ(push.registeredTypes(), 7);
    EXPECT_TRUE(push.presentNotification(payload));
    EXPECT_TRUE(push.openNotification(payload));
    EXPECT_TRUE(delegate->seen.empty());
    deliver();

    const std::string text = fnd::writeJson(payload);
    EXPECT_EQ(delegate->seen, (std::vector<std::string>{"present " + text, "open " + text}));
    ASSERT_TRUE(recorder->last("Push", "willPresentNotificationCompleted"));
    EXPECT_EQ(recorder->last("Push", "willPresentNotificationCompleted")->args[0], kit::kPushPresentNone);
    EXPECT_EQ(recorder->count("Push", "didReceiveNotificationResponseCompleted"), 1u);

    // A handler gone before delivery is skipped.
    EXPECT_TRUE(push.presentNotification(payload));
    delegate.reset();
    deliver();
    EXPECT_EQ(recorder->count("Push", "willPresentNotificationCompleted"), 1u);
    EXPECT_FALSE(push.openNotification(payload));
}

// The message is posted only on deliver(), with the message itself as userInfo.
TEST_F(PushClientTest, InAppMessageIsBroadcastWithItsUserInfo) {
    BroadcastLog log({kit::kPushNetworkDidReceiveMessageNotification});
    const fnd::Json message = {{"content", "新消息"}, {"extras", {{"BussCode", "01"}}}};
    push.deliverMessage(message);
    EXPECT_TRUE(log.posted.empty());
    deliver();
    ASSERT_EQ(log.userInfos.size(), 1u);
    EXPECT_EQ(log.userInfos[0], message);
}

// The token is recorded as lowercase hex, "0aff01". A default notification is recorded with an
// empty alertBody and null fireDate and userInfo. Both shown notifications are kept in order.
TEST_F(PushClientTest, RecordsTokenReceiptsAndLocalNotifications) {
    push.registerDeviceToken({0x0a, 0xff, 0x01});
    EXPECT_EQ(push.deviceToken(), (fnd::Bytes{0x0a, 0xff, 0x01}));
    push.handleRemoteNotification({{"aps", {{"badge", 2}}}});
    kit::LocalNotification note{"提醒", 1767225700.0, {{"identifierKey", "n1"}}};
    push.showLocalNotificationAtFront(note, "identifierKey");
    push.showLocalNotificationAtFront(kit::LocalNotification{}, "identifierKey");

    EXPECT_EQ(recorder->entries(), (std::vector<std::string>{
        "Push.registerDeviceToken(\"0aff01\")",
        "Push.handleRemoteNotification({\"aps\":{\"badge\":2}})",
        "Push.showLocalNotificationAtFront({\"alertBody\":\"提醒\",\"fireDate\":1767225700.0,"
        "\"userInfo\":{\"identifierKey\":\"n1\"}},\"identifierKey\")",
        "Push.showLocalNotificationAtFront({\"alertBody\":\"\",\"fireDate\":null,\"userInfo\":null},"
        "\"identifierKey\")",
    }));
    ASSERT_EQ(push.shownLocalNotifications().size(), 2u);
    EXPECT_EQ(push.shownLocalNotifications()[0].userInfo["identifierKey"], "n1");
}

}  // namespace
