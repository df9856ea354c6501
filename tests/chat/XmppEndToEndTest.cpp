// The XMPP kit against a temporary Prosody with the sandbox's customer-service
// responder: few cases, each on the one server the suite starts.

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/XmppInstantMessagingClient.h"
#include "platform/ui/Image.h"
#include "ChatSandboxFixture.h"
#include "support/ChildProcess.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Written as the app's settings write it; the server folds it to lower case.
constexpr const char* kServiceAccount = "kvnService";
constexpr const char* kServiceAddress = "kvnservice";
constexpr const char* kSubscriber = "17000000001";  // has the greeting waiting
constexpr const char* kPassword = "pw-123456";

// How often the process's thread named `name` has slept and been woken so far (its
// voluntary context switches, as the kernel counts them); none unless exactly one
// thread has that name.
std::optional<long> wakeUpsOf(const std::string& name) {
    std::optional<long> found;
    int matches = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (!std::getline(comm, line) || line != name) continue;
        ++matches;
        std::ifstream status(task.path() / "status");
        constexpr std::string_view kField = "voluntary_ctxt_switches:";
        for (std::string field; std::getline(status, field);)
            if (field.starts_with(kField)) found = std::stol(field.substr(kField.size()));
    }
    return matches == 1 ? found : std::nullopt;
}

class XmppEndToEndTest : public kvntest::TempHomeTest {
protected:
    static void SetUpTestSuite() {
        sandbox_ = kvntest::startChatSandbox(kServiceAccount, "service-pw-1", kPassword, {kSubscriber}, startError_);
    }
    static void TearDownTestSuite() {
        delete sandbox_;
        sandbox_ = nullptr;
    }
    void SetUp() override {
        if (!sandbox_) GTEST_SKIP() << "no chat server: " << startError_;
    }
    void TearDown() override { kvntest::printServerLogAfterFailure(sandbox_); }

    static kit::XmppInstantMessagingClient::Config config() { return kvntest::chatSandboxConfig(*sandbox_); }
    static std::shared_ptr<kit::XmppInstantMessagingClient> client() {
        return std::make_shared<kit::XmppInstantMessagingClient>(config());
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
        EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return done; }, fnd::RunLoop::hangGuard()));
        return outcome;
    }
    static bool registerAndLogin(kit::XmppInstantMessagingClient& c, const std::string& name) {
        if (await([&](auto done) { c.asyncRegisterNewAccount(name, kPassword, done); })) return false;
        return !await([&](auto done) { c.asyncLoginWithUsername(name, kPassword, done); });
    }
    static std::shared_ptr<kit::Message> textTo(const std::string& to, const std::string& text,
                                                fnd::Json ext = fnd::Json::object()) {
        auto message = std::make_shared<kit::Message>();
        message->to = to;
        message->messageBodies.push_back(kit::MessageBody::makeText(text));
        message->ext = std::move(ext);
        return message;
    }
    static int sendAndWait(kit::XmppInstantMessagingClient& c, std::shared_ptr<kit::Message> message) {
        auto sent = c.asyncSendMessage(std::move(message));
        EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return sent->deliveryState != kit::kDelivering; }, fnd::RunLoop::hangGuard()));
        return sent->deliveryState;
    }

    struct Listener : kit::InstantMessagingDelegate {
        std::vector<std::shared_ptr<kit::Message>> received;
        int otherDevice = 0;
        int removed = 0;
        int caughtUp = 0;
        void didReceiveMessage(const std::shared_ptr<kit::Message>& m) override { received.push_back(m); }
        void didLoginFromOtherDevice() override { ++otherDevice; }
        void didRemovedFromServer() override { ++removed; }
        void didFinishedReceiveOfflineMessages() override { ++caughtUp; }
        std::shared_ptr<kit::Message> awaitNext(std::size_t count) {
            if (!fnd::RunLoop::main().runUntil([&] { return received.size() >= count; }, fnd::RunLoop::hangGuard())) return nullptr;
            return received[count - 1];
        }
    };

    // Runs the exit probe for `name` in `mode`; its exit status (-1 when it did not end
    // within a minute, then it is killed) and what it wrote.
    std::pair<int, std::string> runExitProbe(const std::string& name, const std::string& mode) {
        const auto cfg = config();
        const std::string probeHome = (home() / ("probe-" + name)).string();
        const std::string log = probeHome + ".log";
        std::vector<std::string> args = {KVN_XMPP_EXIT_PROBE, probeHome, cfg.domain, std::to_string(cfg.port),
                                         cfg.trustedCertificate, name, kPassword, mode};
        kvntest::ChildProcess probe(args, log);
        if (!probe.started()) return {-1, "cannot start the probe: " + probe.error()};
        const auto status = probe.waitForExit(60);
        const int code = !status ? -1 : WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
        return {code, probe.output()};
    }

    static sandbox::ChatSandbox* sandbox_;
    static std::string startError_;
};

sandbox::ChatSandbox* XmppEndToEndTest::sandbox_ = nullptr;
std::string XmppEndToEndTest::startError_;

}  // namespace

TEST_F(XmppEndToEndTest, RegistrationLoginOfflineMessagesAndLoginElsewhere) {
    auto a = client();
    auto b = client();
    const std::string alice = uniqueName("alice");
    const std::string bob = uniqueName("bob");

    ASSERT_FALSE(await([&](auto done) { a->asyncRegisterNewAccount(alice, kPassword, done); }));
    auto again = await([&](auto done) { a->asyncRegisterNewAccount(alice, kPassword, done); });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->code, kit::ImError::kAccountExists);
    auto wrong = await([&](auto done) { a->asyncLoginWithUsername(alice, "wrong-pw", done); });
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->code, kit::ImError::kAuthenticationFailed);  // the server's word
    EXPECT_FALSE(a->isLoggedIn());
    ASSERT_FALSE(await([&](auto done) { a->asyncLoginWithUsername(alice, kPassword, done); }));
    EXPECT_EQ(a->loginUsername(), alice);

    // A message to an account that is not there yet fails (3).
    const fnd::Json ext = {{"weichat", {{"visitor", {{"phone", "17000000001"}}}, {"queueName", "shouqian"}}},
                           {"n", 1.5}, {"list", {1, "二", nullptr, true}}};
    EXPECT_EQ(sendAndWait(*a, textTo(bob, "早 [:D]", ext)), kit::kDeliveryFailed);

    // Offline: kept by the server and delivered at bob's first login, with its time and ext.
    ASSERT_FALSE(await([&](auto done) { b->asyncRegisterNewAccount(bob, kPassword, done); }));
    auto offline = textTo(bob, "早 [:D]", ext);
    EXPECT_EQ(sendAndWait(*a, offline), kit::kDelivered);
    // The server dates the kept message between the send and the delivery (to the second).
    const auto deliveredAt = static_cast<std::int64_t>(fnd::Clock::now() * 1000);

    auto listener = std::make_shared<Listener>();
    b->addDelegate(listener);
    ASSERT_FALSE(await([&](auto done) { b->asyncLoginWithUsername(bob, kPassword, done); }));
    // Answered once the kept message is in.
    ASSERT_EQ(listener->received.size(), 1u);
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return listener->caughtUp > 0; }, fnd::RunLoop::hangGuard()));
    auto got = listener->received.front();
    EXPECT_EQ(got->from, alice);
    EXPECT_EQ(got->conversationChatter, alice);
    EXPECT_EQ(got->messageBodies.front().text, "早 [:D]");
    EXPECT_EQ(got->ext, ext);
    EXPECT_GE(got->timestamp, offline->timestamp - 1000);
    EXPECT_LE(got->timestamp, deliveredAt + 1000);
    EXPECT_EQ(b->conversationForChatter(alice, 0)->latestMessage(), got);

    // A second login of bob elsewhere ousts the first.
    auto elsewhere = client();
    ASSERT_FALSE(await([&](auto done) { elsewhere->asyncLoginWithUsername(bob, kPassword, done); }));
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return listener->otherDevice > 0; }, fnd::RunLoop::hangGuard()));
    EXPECT_FALSE(b->isLoggedIn());
    EXPECT_EQ(listener->removed, 0);
}

TEST_F(XmppEndToEndTest, ResponderGreetsAnswersFromItsScriptAndRecordsVisitorsAndRatings) {
    auto c = client();
    auto listener = std::make_shared<Listener>();
    c->addDelegate(listener);
    // The subscriber's account exists (1007) and its greeting waits for the first login.
    auto registration = await([&](auto done) { c->asyncRegisterNewAccount(kSubscriber, kPassword, done); });
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->code, kit::ImError::kAccountExists);
    ASSERT_FALSE(await([&](auto done) { c->asyncLoginWithUsername(kSubscriber, kPassword, done); }));
    ASSERT_EQ(listener->received.size(), 1u);
    EXPECT_EQ(listener->received[0]->from, kServiceAddress);
    EXPECT_NE(listener->received[0]->messageBodies.front().text.find("[):]"), std::string::npos);

    const fnd::Json visitor = {{"weichat", {{"visitor", {{"phone", kSubscriber}, {"trueName", "沙盒用户"}}}}}};
    ASSERT_EQ(sendAndWait(*c, textTo(kServiceAccount, "菜单", visitor)), kit::kDelivered);
    auto menu = listener->awaitNext(2);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->ext["msgtype"]["choice"]["list"].is_array());

    ASSERT_EQ(sendAndWait(*c, textTo(kServiceAccount, "服务评价", visitor)), kit::kDelivered);
    auto invitation = listener->awaitNext(3);
    ASSERT_TRUE(invitation);
    EXPECT_EQ(invitation->ext["weichat"]["ctrlType"], "inviteEnquiry");
    const fnd::Json reply = {{"weichat", {{"ctrlType", "enquiry"}, {"ctrlArgs", {{"summary", "5"}, {"detail", "好"}}}}}};
    ASSERT_EQ(sendAndWait(*c, textTo(kServiceAccount, "", reply)), kit::kDelivered);
    ASSERT_TRUE(listener->awaitNext(4));  // the thanks

    // A location, then a picture from the file share, fetched with a thumbnail made here.
    ASSERT_EQ(sendAndWait(*c, textTo(kServiceAccount, "位置", visitor)), kit::kDelivered);
    auto location = listener->awaitNext(5);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->messageBodies.front().type, kit::kMessageBodyLocation);
    EXPECT_NEAR(location->messageBodies.front().latitude, 39.9087, 1e-6);

    ASSERT_EQ(sendAndWait(*c, textTo(kServiceAccount, "图片", visitor)), kit::kDelivered);
    auto picture = listener->awaitNext(6);
    ASSERT_TRUE(picture);
    const auto& body = picture->messageBodies.front();
    ASSERT_EQ(body.type, kit::kMessageBodyImage);
    EXPECT_EQ(body.size, (kit::ImSize{480, 320}));
    EXPECT_EQ(body.remotePath.rfind(sandbox_->server().uploadBase(), 0), 0u);
    ASSERT_FALSE(await([&](auto done) { c->asyncFetchMessageThumbnail(picture, done); }));
    EXPECT_EQ(picture->messageBodies.front().thumbnailDownloadStatus, kit::kAttachmentFetched);
    EXPECT_TRUE(fnd::AppPaths::fileExists(picture->messageBodies.front().thumbnailLocalPath));
    EXPECT_TRUE(fnd::AppPaths::fileExists(picture->messageBodies.front().localPath));

    auto* responder = sandbox_->responder();
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return responder->answered() >= 5; }, fnd::RunLoop::hangGuard()));
    ASSERT_GE(responder->visitors().size(), 4u);
    EXPECT_EQ(responder->visitors().front()["phone"], kSubscriber);
    ASSERT_EQ(responder->ratings().size(), 1u);
    EXPECT_EQ(responder->ratings().front()["ctrlArgs"]["summary"], "5");

    // The store: pages of "latest N before T", oldest first; read flags; removals.
    auto conversation = c->conversationForChatter(kServiceAccount, 0);
    ASSERT_TRUE(conversation);
    const auto all = conversation->loadNumbersOfMessages(100, picture->timestamp + 1);
    ASSERT_GE(all.size(), 10u);  // 5 sent, 6 received
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LE(all[i - 1]->timestamp, all[i]->timestamp);
    const auto page = conversation->loadNumbersOfMessages(2, all.back()->timestamp);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_LE(page[0]->timestamp, page[1]->timestamp);
    EXPECT_LT(page[1]->timestamp, all.back()->timestamp);
    EXPECT_EQ(conversation->unreadMessagesCount(), 6u);
    conversation->markAllMessagesAsRead();
    EXPECT_EQ(conversation->unreadMessagesCount(), 0u);
    EXPECT_TRUE(picture->isRead);
    EXPECT_TRUE(conversation->removeMessage(picture));
    EXPECT_NE(conversation->latestMessage(), picture);
    conversation->removeAllMessages();
    EXPECT_EQ(conversation->latestMessage(), nullptr);
}

TEST_F(XmppEndToEndTest, PicturesGoThroughTheFileShareAndForeignAddressesAreNeverFetched) {
    auto a = client();
    auto b = client();
    const std::string alice = uniqueName("painter");
    const std::string bob = uniqueName("viewer");
    ASSERT_TRUE(registerAndLogin(*a, alice));
    ASSERT_TRUE(registerAndLogin(*b, bob));
    auto listener = std::make_shared<Listener>();
    b->addDelegate(listener);

    auto image = ui::Image::filled(ui::Color::hex(0x2266AA), ui::Size{64, 48}, 1);
    ASSERT_TRUE(image);
    auto message = std::make_shared<kit::Message>();
    message->to = bob;
    message->messageBodies.push_back(kit::MessageBody::makeImage(image, "image.jpg", kit::ChatImageOptions{0.6}));
    ASSERT_EQ(sendAndWait(*a, message), kit::kDelivered);
    EXPECT_FALSE(message->messageBodies.front().remotePath.empty());
    EXPECT_TRUE(fnd::AppPaths::fileExists(message->messageBodies.front().thumbnailLocalPath));

    auto got = listener->awaitNext(1);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->messageBodies.front().size, (kit::ImSize{64, 48}));
    ASSERT_FALSE(await([&](auto done) { b->asyncFetchMessageThumbnail(got, done); }));
    auto fetched = ui::Image::fromFile(got->messageBodies.front().localPath);
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->size().width, 64);

    // A picture over the size cap is refused as it arrives.
    auto capped = config();
    capped.maxDownloadBytes = 100;
    auto small = std::make_shared<kit::XmppInstantMessagingClient>(capped);
    ASSERT_TRUE(registerAndLogin(*small, uniqueName("capped")));
    auto tooLarge = await([&](auto done) { small->asyncFetchMessageThumbnail(std::make_shared<kit::Message>(*got), done); });
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->code, kit::ImError::kBadAttachment);

    // An address off the upload host is refused without a request.
    auto foreign = std::make_shared<kit::Message>(*got);
    foreign->messageBodies.front().remotePath = "http://127.0.0.1:9/elsewhere.jpg";
    auto error = await([&](auto done) { b->asyncFetchMessageThumbnail(foreign, done); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, kit::ImError::kBadAttachment);
}

TEST_F(XmppEndToEndTest, AnAccountDeletedOnTheServerReachesTheDelegate) {
    auto c = client();
    const std::string name = uniqueName("leaving");
    ASSERT_TRUE(registerAndLogin(*c, name));
    auto listener = std::make_shared<Listener>();
    c->addDelegate(listener);
    ASSERT_TRUE(sandbox_->server().deleteUser(name));
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return listener->removed > 0; }, fnd::RunLoop::hangGuard()));
    EXPECT_FALSE(c->isLoggedIn());
    EXPECT_EQ(listener->otherDevice, 0);
}

TEST_F(XmppEndToEndTest, APlainEndOfTheStreamReconnectsAndAnAccountGoneIsFoundOutThen) {
    auto c = client();
    const std::string name = uniqueName("returning");
    ASSERT_TRUE(registerAndLogin(*c, name));
    auto listener = std::make_shared<Listener>();
    c->addDelegate(listener);

    // Closed without a stream error: back after a second, the account still logged in.
    ASSERT_TRUE(sandbox_->server().closeSessions(name));
    auto peer = client();
    ASSERT_TRUE(registerAndLogin(*peer, uniqueName("caller")));
    EXPECT_EQ(sendAndWait(*peer, textTo(name, "还在吗")), kit::kDelivered);  // live, or kept until it is back
    ASSERT_TRUE(listener->awaitNext(1));
    EXPECT_TRUE(c->isLoggedIn());
    EXPECT_EQ(listener->removed, 0);

    // "prosodyctl deluser" leaves the session open; the next connection is refused.
    ASSERT_TRUE(sandbox_->server().prosodyctl("deluser", name + "@" + sandbox_->server().domain()));
    ASSERT_TRUE(sandbox_->server().closeSessions(name));
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return listener->removed > 0; }, fnd::RunLoop::hangGuard()));
    EXPECT_FALSE(c->isLoggedIn());
}

TEST_F(XmppEndToEndTest, AClientDestroyedWhileItsWorkerIsBusyLetsGoOfEveryConnection) {
    // Logged in, a send and a logout under way, then destroyed at once: the worker
    // closes the connection and frees it on its own thread before the client is gone.
    const std::string name = uniqueName("busy");
    for (int round = 0; round < 4; ++round) {
        auto c = client();
        if (round == 0) {
            ASSERT_TRUE(registerAndLogin(*c, name));
        } else {
            ASSERT_FALSE(await([&](auto done) { c->asyncLoginWithUsername(name, kPassword, done); })) << round;
        }
        auto listener = std::make_shared<Listener>();
        c->addDelegate(listener);
        c->asyncSendMessage(textTo(kServiceAccount, "在吗"));
        if (round % 2 == 0) c->asyncLogoffWithUnbindDeviceToken(false, {});
        c.reset();
        fnd::RunLoop::main().runPending();
        EXPECT_EQ(listener->otherDevice + listener->removed, 0) << round;
    }

    // A registration under way while the server does not answer: its connection is
    // closed and let go once, as the client goes.
    ASSERT_TRUE(sandbox_->server().suspend());
    struct Resume {
        ~Resume() { sandbox_->server().resume(); }
    } resumeOnExit;
    auto c = client();
    c->asyncRegisterNewAccount(uniqueName("unanswered"), kPassword, {});
    // The worker takes commands in order: once the logout is answered, the registration
    // has started.
    EXPECT_FALSE(await([&](auto done) { c->asyncLogoffWithUnbindDeviceToken(false, done); }));
    c.reset();
}

TEST_F(XmppEndToEndTest, AProcessEndingWhileItsClientIsBusyEndsCleanly) {
    // Logging in, closing the connection after a logout, or still connected: the worker
    // is stopped before OpenSSL's clean-up, and what it hands to the main loop then is
    // harmless.
    const std::string name = uniqueName("leaving");
    for (int round = 0; round < 2; ++round) {
        for (const char* mode : {"connecting", "logoff", "connected"}) {
            const auto [status, log] = runExitProbe(name, mode);
            EXPECT_EQ(status, 0) << mode << " " << round << "\n" << log;
        }
    }
}

TEST_F(XmppEndToEndTest, AClientMadeWithoutAFreeDescriptorFailsItsRequestsAndTheProcessEnds) {
    // No descriptor to wake its worker with: registration and login fail as a network
    // failure, the log says why, and the exit does not wait for a thread nothing can stop.
    const auto [status, log] = runExitProbe(uniqueName("limited"), "nodescriptor");
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("xmpp: no wake-up descriptor for the worker"), std::string::npos) << log;
}

TEST_F(XmppEndToEndTest, ASilentOrAbsentServerIsALostConnectionWithinTheLoginLimit) {
    kvntest::SilentListener silent;
    ASSERT_GT(silent.port(), 0);
    auto limited = config();
    limited.port = silent.port();
    limited.loginTimeout = 0.5;
    auto c = std::make_shared<kit::XmppInstantMessagingClient>(limited);

    // Connected, and then nothing: the login and a registration end at the limit.
    auto login = await([&](auto done) { c->asyncLoginWithUsername(uniqueName("waiting"), kPassword, done); });
    ASSERT_TRUE(login);
    EXPECT_EQ(login->code, kit::ImError::kTimedOut);
    EXPECT_FALSE(c->isLoggedIn());
    auto registration = await([&](auto done) { c->asyncRegisterNewAccount(uniqueName("waiting"), kPassword, done); });
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->code, kit::ImError::kTimedOut);

    // Nothing listening: a lost connection, never "not authorized".
    silent.close();
    auto refused = await([&](auto done) { c->asyncLoginWithUsername(uniqueName("waiting"), kPassword, done); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, kit::ImError::kNetwork);

    // The real server, right after.
    EXPECT_TRUE(registerAndLogin(*client(), uniqueName("after")));
}

TEST_F(XmppEndToEndTest, ADeadConnectionIsFoundByTheKeepaliveAndTheSessionComesBack) {
    // Pings every half second; one unanswered for the kit's ordinary 20 s finds the dead
    // connection (the wait for it ends when it does), and the session that comes back
    // gets as long for its pings, however busy the machine. The login keeps its ordinary
    // limit.
    auto quick = config();
    quick.keepaliveInterval = 0.5;
    quick.keepaliveTimeout = 20;
    auto c = std::make_shared<kit::XmppInstantMessagingClient>(quick);
    const std::string name = uniqueName("dozing");
    ASSERT_TRUE(registerAndLogin(*c, name));
    struct StateListener : Listener {
        std::vector<kit::ConnectionState> states;
        void didConnectionStateChanged(kit::ConnectionState state) override { states.push_back(state); }
    };
    auto listener = std::make_shared<StateListener>();
    c->addDelegate(listener);

    // The server stops answering with the connection open: the unanswered ping finds it.
    ASSERT_TRUE(sandbox_->server().suspend());
    struct Resume {
        ~Resume() { sandbox_->server().resume(); }
    } resumeOnExit;
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !listener->states.empty(); }, fnd::RunLoop::hangGuard()));
    EXPECT_EQ(listener->states.front(), kit::ConnectionState::Disconnected);
    EXPECT_TRUE(c->isLoggedIn());  // still this account's, coming back
    ASSERT_TRUE(sandbox_->server().resume());
    // The session comes back at the kit's next reconnection (its back-off grows while
    // the server sleeps).
    ASSERT_TRUE(fnd::RunLoop::main().runUntil(
        [&] { return std::count(listener->states.begin(), listener->states.end(), kit::ConnectionState::Connected) > 0; },
        fnd::RunLoop::hangGuard()));
    EXPECT_EQ(listener->otherDevice + listener->removed, 0);
    EXPECT_EQ(sendAndWait(*c, textTo(kServiceAccount, "回来了")), kit::kDelivered);
}

TEST_F(XmppEndToEndTest, AnIdleSessionSleepsUntilItsSocketACommandOrOneOfItsTimesWakesIt) {
    // No keepalive in the span: a send's own limit ends it. With the server stopped, the
    // message goes out and nothing comes back; the kit's thread sleeps until the limit
    // (1.5 s), where a thread that looked every 20 ms would wake some 75 times.
    auto calm = config();
    calm.keepaliveInterval = 3600;
    calm.sendTimeout = 1.5;
    auto c = std::make_shared<kit::XmppInstantMessagingClient>(calm);
    ASSERT_TRUE(registerAndLogin(*c, uniqueName("sleeper")));
    ASSERT_TRUE(sandbox_->server().suspend());
    struct Resume {
        ~Resume() { sandbox_->server().resume(); }
    } resumeOnExit;
    const auto before = wakeUpsOf("xmpp");
    ASSERT_TRUE(before) << "no single thread named xmpp";
    EXPECT_EQ(sendAndWait(*c, textTo(uniqueName("nobody"), "有人吗")), kit::kDeliveryFailed);
    const auto after = wakeUpsOf("xmpp");
    ASSERT_TRUE(after);
    EXPECT_LE(*after - *before, 10);

    // The session is still up and the next message goes out at once.
    ASSERT_TRUE(sandbox_->server().resume());
    c->setSendTimeout(10);
    EXPECT_EQ(sendAndWait(*c, textTo(kServiceAccount, "在吗")), kit::kDelivered);
}

TEST_F(XmppEndToEndTest, ALongTextAndTheMessagesRightBehindItArriveWithNothingElseToWakeTheReader) {
    // Only the reader's socket wakes it here (its keepalive is an hour away): a text of
    // several TLS records and a burst behind it must all be read once they arrive, the
    // rest of a record the socket no longer shows included.
    auto calm = config();
    calm.keepaliveInterval = 3600;
    auto reader = std::make_shared<kit::XmppInstantMessagingClient>(calm);
    const std::string name = uniqueName("reader");
    ASSERT_TRUE(registerAndLogin(*reader, name));
    auto listener = std::make_shared<Listener>();
    reader->addDelegate(listener);
    auto writer = client();
    ASSERT_TRUE(registerAndLogin(*writer, uniqueName("writer")));

    std::string longText;
    for (int i = 0; i < 30000; ++i) longText += "长";  // 90 KB
    std::vector<std::shared_ptr<kit::Message>> sent = {writer->asyncSendMessage(textTo(name, longText))};
    for (int i = 0; i < 12; ++i) sent.push_back(writer->asyncSendMessage(textTo(name, "第" + std::to_string(i) + "条")));
    ASSERT_TRUE(listener->awaitNext(sent.size()));
    EXPECT_EQ(listener->received.front()->messageBodies.front().text, longText);
    for (std::size_t i = 1; i < sent.size(); ++i)
        EXPECT_EQ(listener->received[i]->messageBodies.front().text, "第" + std::to_string(i - 1) + "条");
    EXPECT_TRUE(fnd::RunLoop::main().runUntil(
        [&] { return std::all_of(sent.begin(), sent.end(), [](const auto& m) { return m->deliveryState == kit::kDelivered; }); },
        fnd::RunLoop::hangGuard()));
}
