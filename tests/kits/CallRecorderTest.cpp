/*
 * Checks that the local kit clients each write their calls into a shared CallRecorder as
 * "Kit.method(args)" strings. It also checks that the recorder's query helpers (entries, calls,
 * count, last, names, clear) read those entries back. The first test drives six local clients
 * against the fixture's recorder in one interleaved sequence. The last test swaps a kit's
 * process-wide shared() instance for a fake and back, uses the process-wide
 * CallRecorder::shared(), and resets every kit's shared instance at its end so later tests start
 * from the defaults.
 */
#include "KitFixture.h"

#include "platform/kits/AnalyticsClient.h"
#include "platform/kits/FeedbackClient.h"
#include "platform/kits/InstantMessagingClient.h"
#include "platform/kits/LocalAnalyticsClient.h"
#include "platform/kits/LocalFeedbackClient.h"
#include "platform/kits/LocalInstantMessagingClient.h"
#include "platform/kits/LocalPushClient.h"
#include "platform/kits/LocalSharingClient.h"
#include "platform/kits/LocalWeChatClient.h"
#include "platform/kits/PushClient.h"
#include "platform/kits/SharingClient.h"
#include "platform/kits/WeChatClient.h"

#include <gtest/gtest.h>

using kit::CallRecorder;
using kvntest::KitTest;

namespace {

using CallRecorderTest = KitTest;

// The kits as start-up meets them, all writing into one recorder: the order across kits is kept.
TEST_F(CallRecorderTest, SeesCallsAcrossKitsInOrder) {
    kit::LocalPushClient push(recorder);
    kit::LocalAnalyticsClient analytics(recorder);
    kit::LocalSharingClient sharing(recorder);
    kit::LocalFeedbackClient feedback(recorder);
    kit::LocalInstantMessagingClient im(recorder);
    kit::LocalWeChatClient wechat(recorder);

    // The entry below shows the OR of the three flags as one integer, 7, and the empty second
    // argument as false.
    push.registerForRemoteNotifications(kit::kPushTypeBadge | kit::kPushTypeSound | kit::kPushTypeAlert, {});
    // A JSON object, a std::nullopt and a bool are recorded as {}, null and true, which is how the
    // entry format renders each kind of argument.
    push.setup(fnd::Json::object(), "pushkey", "Product", true, std::nullopt);
    sharing.setAppKey("umkey");
    feedback.setAppkey("umkey");
    analytics.startWithAppkey("umkey", 1, "Web");
    im.registerSDKWithAppKey("org#app", "cert");
    wechat.registerApp("wx0123456789abcdef", "APP_XQTX");
    push.setBadge(0);
    analytics.setAppVersion("3.2.0");
    // event is called with one argument but recorded with a trailing null, so the optional second
    // argument still shows.
    analytics.event("tab_home");

    EXPECT_EQ(recorder->entries(), (std::vector<std::string>{
        "Push.registerForRemoteNotifications(7,false)",
        "Push.setup({},\"pushkey\",\"Product\",true,null)",
        "Sharing.setAppKey(\"umkey\")",
        "Feedback.setAppkey(\"umkey\")",
        "Analytics.startWithAppkey(\"umkey\",1,\"Web\")",
        "IM.registerSDKWithAppKey(\"org#app\",\"cert\")",
        "WeChat.registerApp(\"wx0123456789abcdef\",\"APP_XQTX\")",
        "Push.setBadge(0)",
        "Analytics.setAppVersion(\"3.2.0\")",
        "Analytics.event(\"tab_home\",null)",
    }));
    // Three of the ten entries are Analytics calls (startWithAppkey, setAppVersion, event), and
    // only one of them is event.
    EXPECT_EQ(recorder->calls("Analytics").size(), 3u);
    EXPECT_EQ(recorder->count("Analytics", "event"), 1u);
    // last returns an empty result for a method never called, as the setAlias check relies on;
    // args[2] is setup's third argument, held as the plain string without quotes.
    ASSERT_TRUE(recorder->last("Push", "setup"));
    EXPECT_EQ(recorder->last("Push", "setup")->args[2], "Product");
    EXPECT_FALSE(recorder->last("Push", "setAlias"));

    // clear empties both the entries and the list of names.
    recorder->clear();
    EXPECT_EQ(recorder->size(), 0u);
    EXPECT_TRUE(recorder->names().empty());
}

TEST_F(CallRecorderTest, NonArrayArgumentsBecomeTheOnlyArgument) {
    // A non-array JSON value is wrapped as the one argument, so a string or object prints inside
    // the parentheses as is instead of being spread like an argument array.
    recorder->record("Push", "x", fnd::Json("one"));
    recorder->record("Push", "y", fnd::Json::object({{"a", 1}}));
    EXPECT_EQ(recorder->entries(), (std::vector<std::string>{"Push.x(\"one\")", "Push.y({\"a\":1})"}));
}

// A fake stands in for the shared kit; dropping it gives a fresh local kit on the shared recorder.
TEST_F(CallRecorderTest, SharedKitsCanBeReplacedAndReset) {
    // A minimal FeedbackClient that only stores the key, so the test can see that calls through
    // shared() reach the object given to setShared.
    struct FakeFeedback : kit::FeedbackClient {
        std::string key;
        void setAppkey(const std::string& appKey) override { key = appKey; }
        void updateUserInfo(const std::optional<fnd::Json>&, Completion) override {}
        void post(const kit::FeedbackPost&, Completion) override {}
    };
    auto fake = std::make_shared<FakeFeedback>();
    kit::FeedbackClient::setShared(fake);
    kit::FeedbackClient::shared()->setAppkey("k1");
    EXPECT_EQ(fake->key, "k1");

    // Passing null makes shared() create a LocalFeedbackClient with an empty key, and a second
    // call to shared() returns that same object, not another new one.
    kit::FeedbackClient::setShared(nullptr);
    auto local = std::dynamic_pointer_cast<kit::LocalFeedbackClient>(kit::FeedbackClient::shared());
    ASSERT_TRUE(local);
    EXPECT_EQ(local->appKey(), "");
    EXPECT_EQ(kit::FeedbackClient::shared(), local);

    // Every kit's default is its local implementation on the one shared recorder.
    CallRecorder::shared()->clear();
    // Each call goes through a kit's default shared instance; names lists Kit.method without
    // arguments, in call order across kits, so all five defaults write to CallRecorder::shared().
    kit::PushClient::shared()->setBadge(1);
    kit::AnalyticsClient::shared()->setAppVersion("1");
    kit::SharingClient::shared()->setAppKey("s");
    kit::InstantMessagingClient::shared()->applicationWillTerminate();
    kit::WeChatClient::shared()->registerApp("wx1", "d");
    EXPECT_EQ(CallRecorder::shared()->names(),
              (std::vector<std::string>{"Push.setBadge", "Analytics.setAppVersion", "Sharing.setAppKey",
                                        "IM.applicationWillTerminate", "WeChat.registerApp"}));
    // Clearing the shared recorder and nulling each shared kit leaves no state behind for the next
    // test in the same process.
    CallRecorder::shared()->clear();
    kit::PushClient::setShared(nullptr);
    kit::AnalyticsClient::setShared(nullptr);
    kit::SharingClient::setShared(nullptr);
    kit::InstantMessagingClient::setShared(nullptr);
    kit::WeChatClient::setShared(nullptr);
}

}  // namespace
