/*
 * Checks that LocalInstantMessagingClient records its start-up calls and keeps the state they set.
 * It also checks how delegates are attached and told of account events. Each deliver call returns
 * how many delegates it reached, but delegates hear of it only when deliver() runs the main loop.
 */
#include "KitFixture.h"

#include "platform/kits/LocalInstantMessagingClient.h"

#include <gtest/gtest.h>

namespace {

class InstantMessagingClientTest : public kvntest::KitTest {
protected:
    // Counts each account event so the test can see when, and how often, it arrives.
    struct Delegate : kit::InstantMessagingDelegate {
        int otherDevice = 0;
        int removed = 0;
        void didLoginFromOtherDevice() override { ++otherDevice; }
        void didRemovedFromServer() override { ++removed; }
    };
    kit::LocalInstantMessagingClient im{recorder};
};

TEST_F(InstantMessagingClientTest, StartUpIsRecordedAndKept) {
    im.registerSDKWithAppKey("zentri#korvena", "kvnpush_distribution");
    im.setIsAutoFetchBuddyList(false);
    im.didFinishLaunchingWithOptions({{"url", "korvena://tongxinApp"}});
    im.applicationDidEnterBackground();
    im.applicationWillEnterForeground();
    // The token's bytes are recorded as one hex string.
    im.bindDeviceToken({0xde, 0xad});

    EXPECT_EQ(recorder->entries(), (std::vector<std::string>{
        "IM.registerSDKWithAppKey(\"zentri#korvena\",\"kvnpush_distribution\")",
        "IM.setIsAutoFetchBuddyList(false)",
        "IM.didFinishLaunchingWithOptions({\"url\":\"korvena://tongxinApp\"})",
        "IM.applicationDidEnterBackground()",
        "IM.applicationWillEnterForeground()",
        "IM.bindDeviceToken(\"dead\")",
    }));
    EXPECT_TRUE(im.isRegistered());
    EXPECT_EQ(im.apnsCertName(), "kvnpush_distribution");
    EXPECT_FALSE(im.isAutoFetchBuddyList());

    // Registering again after a log-off names no certificate.
    im.registerSDKWithAppKey("zentri#korvena", std::nullopt);
    EXPECT_FALSE(im.apnsCertName());
    // The missing certificate is recorded as a JSON null argument.
    EXPECT_EQ(recorder->last("IM", "registerSDKWithAppKey")->args[1], nullptr);
}

// Detach-then-attach twice leaves one attachment; account events reach it on the main loop.
TEST_F(InstantMessagingClientTest, DelegateIsAttachedOnceAndHearsAccountEvents) {
    auto delegate = std::make_shared<Delegate>();
    // Removing a delegate that is not attached does nothing, and adding one already attached does
    // not add it twice.
    im.removeDelegate(delegate);
    im.addDelegate(delegate);
    im.removeDelegate(delegate);
    im.addDelegate(delegate);
    im.addDelegate(delegate);
    EXPECT_EQ(im.delegateCount(), 1u);

    // Each deliver call returns the number of delegates it reaches, but the delegate is called
    // only when the main loop runs.
    EXPECT_EQ(im.deliverLoginFromOtherDevice(), 1u);
    EXPECT_EQ(im.deliverRemovedFromServer(), 1u);
    EXPECT_EQ(delegate->otherDevice, 0);
    deliver();
    EXPECT_EQ(delegate->otherDevice, 1);
    EXPECT_EQ(delegate->removed, 1);

    im.removeDelegate(delegate);
    EXPECT_EQ(im.deliverLoginFromOtherDevice(), 0u);

    // A delegate that goes away is dropped, also between delivery and the loop's turn.
    im.addDelegate(delegate);
    EXPECT_EQ(im.deliverRemovedFromServer(), 1u);
    // The client does not keep the delegate alive: once the test drops it, the queued event finds
    // it gone and the delegate is removed.
    delegate.reset();
    deliver();
    EXPECT_EQ(im.delegateCount(), 0u);
}

}  // namespace
