// The chat screen against a temporary Prosody with the sandbox's responder: a text
// with emoji, a robot-menu tap, a rating, a picture sent and opened, clear and the
// login elsewhere. Real time (the XMPP client's time-outs run on the clock).

#include "ChatSandboxFixture.h"

#include "chat/ChatServices.h"
#include "chat/ChatViewController.h"
#include "chat/EMChatViewCell.h"
#include "chat/EMIMHelper.h"
#include "chat/MessageExt.h"
#include "chat/MessageReadManager.h"
#include "core/EBF.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/kits/XmppInstantMessagingClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "shell/RoutingServices.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <atomic>
#include <source_location>

namespace {

using namespace kvn;

// The service account and shared password are handed to the sandbox in SetUpTestSuite and written
// into the settings in SetUp, so the chat client and the server agree on them.
constexpr const char* kE2eService = "kvnservice";
constexpr const char* kE2ePassword = "pw-e2e-123";

class ChatScreenEndToEndTest : public kvntest::TempHomeTest {
protected:
    // The sandbox starts once for the whole suite; when it fails, sandbox_ stays null and
    // startError_ keeps the reason, which every test's SetUp then reports as it skips.
    static void SetUpTestSuite() {
        sandbox_ = kvntest::startChatSandbox(kE2eService, "service-pw-2", kE2ePassword, {}, startError_);
    }
    // Deleting a null sandbox does nothing, so this also holds when the start failed.
    static void TearDownTestSuite() {
        delete sandbox_;
        sandbox_ = nullptr;
    }

    void SetUp() override {
        // GTEST_SKIP only returns from SetUp, so TearDown checks sandbox_ again and leaves early.
        if (!sandbox_) GTEST_SKIP() << "no chat server: " << startError_;
        // Each setting's previous value, or a JSON null when it was unset, is kept in saved_
        // before it is overwritten, and TearDown writes it back.
        for (const auto& [name, value] : std::map<std::string, std::string>{
                 {"IMAppKey", "test#korvena"}, {"IMSharedPassword", kE2ePassword},
                 {"IMCustomerServiceAccount", kE2eService}}) {
            saved_[name] = fnd::Settings::shared().value(name).value_or(fnd::Json(nullptr));
            fnd::Settings::shared().set(name, value);
        }
        // The shared client talks to the suite's sandbox; then the routing services, the chat
        // services and the helper are set up afresh, in the same order as the local chat fixture.
        client = std::make_shared<kit::XmppInstantMessagingClient>(kvntest::chatSandboxConfig(*sandbox_));
        kit::InstantMessagingClient::setShared(client);
        RoutingServices::reset();
        installChatServices();
        EMIMHelper::reset();
        ui::Keyboard::reset();
        // The login number is the process id modulo 100000 plus a counter that goes up for each
        // test, so the tests of one run never share a number; for example pid 123456 and the first
        // test give "1709234561".
        static int n = 0;
        number = "1709" + std::to_string(::getpid() % 100000) + std::to_string(++n);
        // The login record and login type "1" are written just as the local fixture's logIn does
        // by default.
        EBF::InformationStringWrite(R"({"LOGIN_NBR":")" + number + R"(","CUST_NAME":"张三"})");
        EBF::setlogin_type("1");
        // The screen only appears once the navigation controller is the key window's root; open()
        // pushes onto it.
        window = ui::Window::create();
        rootScreen = ui::ViewController::create();
        nav = ui::NavigationController::create(rootScreen);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }

    void TearDown() override {
        if (!sandbox_) return;
        // The server log is printed while the sandbox still exists, and only when this test has
        // failed.
        kvntest::printServerLogAfterFailure(sandbox_);
        // The UI goes first, then the routing services and the shared client; the pending tasks
        // that these releases post run before the settings are restored.
        ui::AlertView::removeAllVisibleAlerts();
        window.reset();
        nav.reset();
        rootScreen.reset();
        screen.reset();
        RoutingServices::reset();
        kit::InstantMessagingClient::setShared(nullptr);
        client.reset();
        fnd::RunLoop::main().runPending();
        for (const auto& [name, value] : saved_) fnd::Settings::shared().set(name, value);
        EMIMHelper::reset();
    }

    // Runs the loop until `predicate` holds; only the hang guard ends it otherwise.
    static bool waitFor(const std::function<bool()>& predicate,
                        const std::source_location& where = std::source_location::current()) {
        // runUntil gives up once the hang guard has passed and then returns false; the caller's
        // location goes with it, so a time-out names the waiting line.
        return fnd::RunLoop::main().runUntil(predicate, fnd::RunLoop::hangGuard(), where);
    }
    // Rows are variants; only MessageModel rows are counted, and rows of any other kind are
    // skipped.
    std::size_t messageRows() const {
        std::size_t count = 0;
        for (const auto& row : screen->dataSource())
            if (std::holds_alternative<std::shared_ptr<MessageModel>>(row)) ++count;
        return count;
    }
    // Walks from the end, so it returns the newest message model, or nullptr when there is none.
    std::shared_ptr<MessageModel> lastModel() const {
        for (auto it = screen->dataSource().rbegin(); it != screen->dataSource().rend(); ++it)
            if (auto* model = std::get_if<std::shared_ptr<MessageModel>>(&*it)) return *model;
        return nullptr;
    }
    // Opens the chat as the message centre does and waits until it is connected.
    void open() {
        // The chat is opened with the helper's cname; it counts as ready once the screen has a
        // conversation, and the pending tasks then run so the first rows are in place.
        screen = ChatViewController::initWithChatter(EMIMHelper::defaultHelper().cname, 0);
        nav->pushViewController(screen, false);
        ASSERT_TRUE(waitFor([&] { return screen->conversation() != nullptr; }));
        fnd::RunLoop::main().runPending();
    }
    // Sends `text` through the input bar and waits for the answer.
    void ask(const std::string& text) {
        // Two new message rows are expected: the text sent and the responder's answer.
        const auto before = messageRows();
        auto input = screen->chatToolBar()->inputTextView();
        input->becomeFirstResponder();
        input->setText(text);
        input->simulateReturn();
        ASSERT_TRUE(waitFor([&] { return messageRows() >= before + 2; })) << text;
    }

    // These are static because the sandbox lives as long as the suite, not one test.
    static sandbox::ChatSandbox* sandbox_;
    static std::string startError_;
    std::map<std::string, fnd::Json> saved_;
    std::shared_ptr<kit::XmppInstantMessagingClient> client;
    std::string number;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> rootScreen;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ChatViewController> screen;
};

sandbox::ChatSandbox* ChatScreenEndToEndTest::sandbox_ = nullptr;
std::string ChatScreenEndToEndTest::startError_;

// The steps run on one screen and one conversation, so each later step relies on the rows the
// earlier ones left.
TEST_F(ChatScreenEndToEndTest, TalksToTheResponder) {
    open();
    EXPECT_EQ(screen->titleLab()->text(), "客服");

    // A text with an emoji: codes on the wire, the emoji in the row, delivered.
    ask("话费\xF0\x9F\x98\x8A");
    // The newest row sent by this user is the text just asked.
    std::shared_ptr<MessageModel> mine;
    for (const auto& row : screen->dataSource())
        if (auto* model = std::get_if<std::shared_ptr<MessageModel>>(&row); model && (*model)->isSender) mine = *model;
    ASSERT_TRUE(mine);
    EXPECT_TRUE(mine->isSender);
    EXPECT_EQ(mine->content, "话费\xF0\x9F\x98\x8A");
    EXPECT_EQ(mine->message->messageBodies.at(0).text.find("\xF0\x9F\x98\x8A"), std::string::npos);
    EXPECT_TRUE(waitFor([&] { return mine->status() == kit::kDelivered; }));
    EXPECT_NE(lastModel()->content.find("58.00"), std::string::npos);
    // The responder records the visitor's details from the message, and its phone must be this
    // test's login number.
    ASSERT_FALSE(sandbox_->responder()->visitors().empty());
    EXPECT_EQ(sandbox_->responder()->visitors().back()["phone"], number);

    // The menu, then a tap on one of its items.
    ask("菜单");
    EXPECT_EQ(EMChatViewBaseCell::bubbleKindForMessageModel(*lastModel()), ChatBubbleKind::Menu);
    const auto before = messageRows();
    // The tap is simulated as the menu cell's router event carrying the item's text, which is sent
    // as a question and answered.
    screen->routerEventWithName(kRouterEventMenuTapEventName, {{"text", std::string("流量套餐")}});
    ASSERT_TRUE(waitFor([&] { return messageRows() >= before + 2; }));
    EXPECT_NE(lastModel()->content.find("12.6GB"), std::string::npos);

    // The rating: the invitation, the reply recorded by the responder, never a row.
    ask("评价");
    auto invitation = lastModel();
    ASSERT_EQ(EMChatViewBaseCell::bubbleKindForMessageModel(*invitation), ChatBubbleKind::Satisfaction);
    // The row count is taken before the reply so the wait below sees the responder's thanks
    // arrive.
    const auto rows = screen->dataSource().size();
    // The reply is built from the invitation's own ext with score 4, so the responder receives the
    // invitation's id back.
    auto reply = RatingReplyExt::weichat(invitation->message->ext, 4, "好");
    ASSERT_TRUE(reply);
    screen->commitSatisfactionWithExt(*reply, invitation);
    ASSERT_TRUE(waitFor([&] { return !sandbox_->responder()->ratings().empty(); }));
    EXPECT_EQ(sandbox_->responder()->ratings().back()["ctrlArgs"]["summary"], "4");
    EXPECT_EQ(sandbox_->responder()->ratings().back()["ctrlArgs"]["inviteId"], "1001");
    ASSERT_TRUE(waitFor([&] { return screen->dataSource().size() > rows; }));  // the responder's thanks
    // The rating reply itself must never become a row: no message's ext carries the enquiry
    // control type.
    for (const auto& row : screen->dataSource()) {
        if (auto* model = std::get_if<std::shared_ptr<MessageModel>>(&row)) {
            const auto& ext = (*model)->message->ext;
            EXPECT_FALSE(ext.contains("weichat") && ext["weichat"].is_object() &&
                         ext["weichat"].value("ctrlType", std::string()) == "enquiry");
        }
    }

    // An answered invitation shows as evaluated.
    ask("已评");
    EXPECT_TRUE(RatingInvitationExt::isAnswered(*lastModel()->message));

    // A picture sent, and the responder's picture opened.
    const auto sentRows = messageRows();
    // A 60 by 40 blue picture at scale 1 is enough to go through the upload.
    screen->sendImageMessage(ui::Image::filled(ui::Color::blue(), {60, 40}, 1));
    ASSERT_TRUE(waitFor([&] { return messageRows() > sentRows; }));
    auto picture = lastModel();
    EXPECT_EQ(picture->type, kit::kMessageBodyImage);
    EXPECT_TRUE(waitFor([&] { return picture->status() == kit::kDelivered; }));
    // The responder answers the picture too: its answer is in before the next question.
    ASSERT_TRUE(waitFor([&] { return messageRows() >= sentRows + 2; }));
    ask("图片");
    auto received = lastModel();
    ASSERT_EQ(received->type, kit::kMessageBodyImage);
    screen->routerEventWithName(kRouterEventImageBubbleTapEventName, {{"message", received}});
    // The first tap may come before the thumbnail is fetched; in that case the test waits for the
    // fetch and taps again.
    if (received->message->messageBodies.at(0).thumbnailDownloadStatus != kit::kAttachmentFetched) {
        ASSERT_TRUE(waitFor([&] { return received->message->messageBodies.at(0).thumbnailDownloadStatus == kit::kAttachmentFetched; }))
            << "the picture's fetch";
        screen->routerEventWithName(kRouterEventImageBubbleTapEventName, {{"message", received}});
    }
    ASSERT_TRUE(waitFor([&] { return screen->presentedViewController() != nullptr; }));
    screen->dismissViewController(false);

    // Clear, then leaving keeps nothing to show.
    screen->deleteAllMessages();
    EXPECT_TRUE(screen->dataSource().empty());
}

TEST_F(ChatScreenEndToEndTest, SendFailsWhileTheServerIsStoppedAndTheRetryButtonResendsIt) {
    // A short send time-out (real time, on the kit's own clock) so the failure comes
    // quickly; the retry, once the server is back, waits as long as the hang guard.
    auto config = client->config();
    // The new client replaces the one from SetUp and becomes shared before open(), so the screen
    // sends through it.
    config.sendTimeout = 3;
    client = std::make_shared<kit::XmppInstantMessagingClient>(config);
    kit::InstantMessagingClient::setShared(client);
    open();
    ASSERT_TRUE(sandbox_->server().suspend());
    // The guard resumes the server however the test ends, an ASSERT included, so the suite's later
    // tests find it running.
    struct Resume {
        ~Resume() { sandbox_->server().resume(); }
    } resumeOnExit;
    const auto before = messageRows();
    screen->sendTextMessage("在吗");
    ASSERT_TRUE(waitFor([&] { return messageRows() > before; }));
    auto sent = lastModel();
    ASSERT_TRUE(sent && sent->isSender);
    ASSERT_TRUE(waitFor([&] { return sent->status() == kit::kDeliveryFailed; }));
    screen->tableView()->layoutIfNeeded();
    const auto rows = screen->dataSource().size();
    // The failed message is the last row of section 0, and its cell must show the retry button.
    auto cell = std::dynamic_pointer_cast<EMChatViewCell>(
        screen->tableView()->cellForRowAtIndexPath({0, static_cast<int>(rows - 1)}));
    ASSERT_TRUE(cell);
    cell->layoutIfNeeded();
    EXPECT_FALSE(cell->retryButton()->isHidden());

    ASSERT_TRUE(sandbox_->server().resume());
    // The retry gets as long as the hang guard, so only a real hang fails it.
    client->setSendTimeout(fnd::RunLoop::hangGuard());
    cell->retryButton()->simulateTap();
    EXPECT_TRUE(waitFor([&] { return sent->status() == kit::kDelivered; }));
}

TEST_F(ChatScreenEndToEndTest, LoginElsewhereShowsTheAlertAndCloses) {
    open();
    // A second client logs in with the same account; the server then ends the screen's session,
    // which shows the alert.
    auto other = std::make_shared<kit::XmppInstantMessagingClient>(kit::XmppInstantMessagingClient::Config(client->config()));
    bool done = false;
    other->asyncLoginWithUsername(EMIMHelper::defaultHelper().username.value(),
                                  EMIMHelper::defaultHelper().password.value(),
                                  [&](const std::optional<kit::ImError>&) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done && !ui::AlertView::visibleAlerts().empty(); }));
    EXPECT_EQ(ui::AlertView::visibleAlerts()[0]->message(), "您的账号已经在别的设备登陆");
    // Tapping the alert's first button pops the chat screen back to the root.
    ui::AlertView::visibleAlerts()[0]->simulateTapButton(0);
    EXPECT_TRUE(waitFor([&] { return nav->topViewController() == rootScreen; }));
    other.reset();
}

TEST_F(ChatScreenEndToEndTest, ASilentServerLeavesTheScreenConnectingOnlyUntilTheLoginLimit) {
    // The listener accepts the connection and never answers, so the login can only end at the 0.5
    // second login time-out.
    kvntest::SilentListener listener;
    ASSERT_GT(listener.port(), 0);
    auto silent = client->config();
    silent.port = listener.port();
    silent.loginTimeout = 0.5;
    client = std::make_shared<kit::XmppInstantMessagingClient>(silent);
    kit::InstantMessagingClient::setShared(client);

    screen = ChatViewController::initWithChatter(EMIMHelper::defaultHelper().cname, 0);
    nav->pushViewController(screen, false);
    // The push itself starts the login, so it is already under way with no loop run.
    ASSERT_TRUE(EMIMHelper::defaultHelper().isLoginUnderWay());
    // The login ends as a failure: the screen stays connecting, and nothing waits any more.
    ASSERT_TRUE(waitFor([] { return !EMIMHelper::defaultHelper().isLoginUnderWay(); }));
    EXPECT_EQ(screen->titleLab()->text(), "正在连接客服");
    EXPECT_TRUE(screen->chatToolBar()->isHidden());
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());

    // The server answers again: the next opening logs in afresh.
    nav->popViewController(false);
    client = std::make_shared<kit::XmppInstantMessagingClient>(kvntest::chatSandboxConfig(*sandbox_));
    kit::InstantMessagingClient::setShared(client);
    open();
    EXPECT_EQ(screen->titleLab()->text(), "客服");
}

TEST_F(ChatScreenEndToEndTest, AnOutageKeepsTheScreenOpenAndTheNextMessageGoesThroughOnceTheServerIsBack) {
    // A server of this test's own, to be killed and started again on the same port.
    sandbox::ChatServer server;
    if (!sandbox::ChatServer::available()) GTEST_SKIP() << "prosody is not installed";
    if (auto problem = server.start()) FAIL() << "the chat server did not start: " << *problem;
    // Only the service account is added; the screen's user account is not added here.
    ASSERT_TRUE(server.addUser(kE2eService, "service-pw-3"));
    auto config = kvntest::chatServerConfig(server);
    client = std::make_shared<kit::XmppInstantMessagingClient>(config);
    kit::InstantMessagingClient::setShared(client);
    open();
    ASSERT_EQ(screen->titleLab()->text(), "客服");

    // The kit's reconnections, counted from its log (written on its own thread, which
    // wakes the main loop's wait).
    auto reconnections = std::make_shared<std::atomic<int>>(0);
    fnd::AppLog::setSink([reconnections](const std::string& line) {
        if (line.find("xmpp: connection lost; reconnecting") == std::string::npos) return;
        ++*reconnections;
        fnd::RunLoop::main().wake();
    });
    // The guard removes the sink at scope exit, so the lambda never runs after this test.
    struct Unsink {
        ~Unsink() { fnd::AppLog::setSink({}); }
    } unsinkOnExit;

    ASSERT_TRUE(server.kill());
    ASSERT_TRUE(waitFor([&] { return screen->titleLab()->text() == "正在连接客服"; }));
    EXPECT_TRUE(screen->chatToolBar()->isHidden());
    // A reconnection refused by the empty port is one more lost connection: still this
    // account, the screen still open, no alert.
    ASSERT_TRUE(waitFor([&] { return *reconnections >= 2; }));
    // Pending tasks from those losses run first, so any alert or pop they cause would show in the
    // checks below.
    fnd::RunLoop::main().runPending();
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    EXPECT_TRUE(EMIMHelper::defaultHelper().isLoginSDK());

    // The restart uses the same port, so the kit's own reconnection reaches it without a new
    // client.
    if (auto problem = server.restart()) FAIL() << "the chat server did not start again: " << *problem;
    ASSERT_TRUE(waitFor([&] { return screen->titleLab()->text() == "客服"; }));
    EXPECT_FALSE(screen->chatToolBar()->isHidden());
    const auto before = messageRows();
    // The message goes out only after the title is back, so it travels on the restored connection.
    screen->sendTextMessage("恢复了吗");
    ASSERT_TRUE(waitFor([&] { return messageRows() > before; }));
    auto sent = lastModel();
    ASSERT_TRUE(sent && sent->isSender);
    EXPECT_TRUE(waitFor([&] { return sent->status() == kit::kDelivered; }));
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    EXPECT_EQ(nav->topViewController(), screen);
}

}  // namespace
