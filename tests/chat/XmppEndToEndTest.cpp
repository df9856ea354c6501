// The XMPP kit against a temporary Prosody: few cases, each on one shared server.

#include "platform/foundation/RunLoop.h"
#include "platform/kits/XmppInstantMessagingClient.h"
#include "sandbox/ChatServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

class XmppEndToEndTest : public kvntest::TempHomeTest {
protected:
    static void SetUpTestSuite() {
        server_ = new sandbox::ChatServer();
        if (auto error = server_->start()) {
            startError_ = *error;
            delete server_;
            server_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!server_) GTEST_SKIP() << "no chat server: " << startError_;
    }

    static std::shared_ptr<kit::XmppInstantMessagingClient> client() {
        kit::XmppInstantMessagingClient::Config config;
        config.domain = server_->domain();
        config.port = server_->clientPort();
        config.trustedCertificate = server_->certificate().string();
        config.uploadService = server_->uploadService();
        config.uploadBase = server_->uploadBase();
        config.sendTimeout = 10;
        return std::make_shared<kit::XmppInstantMessagingClient>(config);
    }
    static std::string uniqueName(const char* stem) {
        static int n = 0;
        return std::string(stem) + std::to_string(++n) + "x" + std::to_string(::getpid());
    }
    // Runs the main loop until the completion answered; the error it gave.
    template <class Start>
    static std::optional<kit::ImError> await(Start start) {
        bool done = false;
        std::optional<kit::ImError> outcome;
        start([&](const std::optional<kit::ImError>& error) {
            outcome = error;
            done = true;
        });
        EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return done; }, 20));
        return outcome;
    }
    static bool registerAndLogin(kit::XmppInstantMessagingClient& c, const std::string& name) {
        auto reg = await([&](auto done) { c.asyncRegisterNewAccount(name, "pw-123456", done); });
        if (reg) return false;
        return !await([&](auto done) { c.asyncLoginWithUsername(name, "pw-123456", done); });
    }

    struct Listener : kit::InstantMessagingDelegate {
        std::vector<std::shared_ptr<kit::Message>> received;
        int otherDevice = 0;
        int removed = 0;
        void didReceiveMessage(const std::shared_ptr<kit::Message>& m) override { received.push_back(m); }
        void didLoginFromOtherDevice() override { ++otherDevice; }
        void didRemovedFromServer() override { ++removed; }
    };

    static sandbox::ChatServer* server_;
    static std::string startError_;
};

sandbox::ChatServer* XmppEndToEndTest::server_ = nullptr;
std::string XmppEndToEndTest::startError_;

}  // namespace

TEST_F(XmppEndToEndTest, RegistrationLoginAndMessagesRoundTrip) {
    auto a = client();
    auto b = client();
    const std::string alice = uniqueName("alice");
    const std::string bob = uniqueName("bob");

    ASSERT_FALSE(await([&](auto done) { a->asyncRegisterNewAccount(alice, "pw-123456", done); }));
    auto again = await([&](auto done) { a->asyncRegisterNewAccount(alice, "pw-123456", done); });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->code, kit::ImError::kAccountExists);
    EXPECT_TRUE(await([&](auto done) { a->asyncLoginWithUsername(alice, "wrong-pw", done); }));
    EXPECT_FALSE(a->isLoggedIn());
    ASSERT_FALSE(await([&](auto done) { a->asyncLoginWithUsername(alice, "pw-123456", done); }));
    EXPECT_EQ(a->loginUsername(), alice);

    // A message to an account that is not there yet fails (3).
    auto message = std::make_shared<kit::Message>();
    message->to = bob;
    message->messageBodies.push_back(kit::MessageBody::makeText("早 [:D]"));
    message->ext = {{"weichat", {{"visitor", {{"phone", "17000000001"}}}, {"queueName", "shouqian"}}}};
    auto early = a->asyncSendMessage(message);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return early->deliveryState != kit::kDelivering; }, 20));
    EXPECT_EQ(early->deliveryState, kit::kDeliveryFailed);

    // Offline: kept by the server and delivered at bob's first login, with its time.
    ASSERT_FALSE(await([&](auto done) { b->asyncRegisterNewAccount(bob, "pw-123456", done); }));
    auto offline = std::make_shared<kit::Message>(*message);
    offline->messageId.clear();
    auto sent = a->asyncSendMessage(offline);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return sent->deliveryState != kit::kDelivering; }, 20));
    EXPECT_EQ(sent->deliveryState, kit::kDelivered);

    auto listener = std::make_shared<Listener>();
    b->addDelegate(listener);
    ASSERT_FALSE(await([&](auto done) { b->asyncLoginWithUsername(bob, "pw-123456", done); }));
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !listener->received.empty(); }, 20));
    auto got = listener->received.front();
    EXPECT_EQ(got->from, alice);
    EXPECT_EQ(got->messageBodies.front().text, "早 [:D]");
    EXPECT_EQ(got->ext, offline->ext);
    EXPECT_LE(got->timestamp, sent->timestamp + 2000);
    EXPECT_EQ(b->conversationForChatter(alice, 0)->latestMessage(), got);

    // A second login of bob elsewhere ousts the first.
    auto elsewhere = client();
    ASSERT_FALSE(await([&](auto done) { elsewhere->asyncLoginWithUsername(bob, "pw-123456", done); }));
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return listener->otherDevice > 0; }, 20));
    EXPECT_FALSE(b->isLoggedIn());
}
