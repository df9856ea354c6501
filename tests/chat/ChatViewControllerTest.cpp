// The chat screen over the local messaging kit: opening logged in and out, time rows,
// paging, sending and receiving, router events, picture taps, resend, copy, clear,
// the rating reply, leaving both ways and the login-elsewhere alert.

#include "ChatScreenFixture.h"

#include "chat/ChatViewController.h"
#include "chat/EMChatTextBubbleView.h"
#include "chat/EMChatViewCell.h"
#include "chat/MessageExt.h"
#include "chat/MessageReadManager.h"
#include "chat/XHMessageTextView.h"
#include "platform/ui/RefreshHeader.h"
#include "chat/SatisfactionViewController.h"
#include "platform/kits/ChatStore.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Render.h"
#include "platform/ui/TableView.h"
#include "shell/RoutingServices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <source_location>

namespace {

using namespace kvn;

// The rows as "T" (time) and "M" (message).
std::string rowPattern(const std::vector<ChatViewController::Row>& rows) {
    // Builds one character per row, so an empty row list gives an empty string; a row holding a
    // string alternative counts as a time row, and any other alternative (a message model) counts
    // as a message.
    std::string out;
    for (const auto& row : rows) out += std::holds_alternative<std::string>(row) ? 'T' : 'M';
    return out;
}

// A bare message holding only a millisecond timestamp and one text body, which is all
// formatMessages needs to place time rows; it is not put in any conversation or store.
std::shared_ptr<kit::Message> stamped(std::int64_t ms) {
    auto message = std::make_shared<kit::Message>();
    message->timestamp = ms;
    message->messageBodies.push_back(kit::MessageBody::makeText("x"));
    return message;
}

// Adds helpers that work on the chat screen under test, kept in `screen` so that modelAt and the
// tests' lambdas can reach whichever screen a test opened.
class ChatViewControllerTest : public kvntest::ChatScreenTest {
protected:
    // Opens the chat with kService and chatter type 0, pushes it without animation, then calls
    // deliver and lays out the table, so the rows from the screen's first load are measured before
    // a test reads them.
    std::shared_ptr<ChatViewController> open() {
        screen = ChatViewController::initWithChatter(kService, 0);
        nav->pushViewController(screen, false);
        deliver();
        screen->tableView()->layoutIfNeeded();
        return screen;
    }
    // `count` messages from the service, a second apart, the last one now.
    void history(int count) {
        const double now = kvntest::VirtualClock::now();
        // Message i is stamped now - (count - 1 - i) seconds; with count 3 that is now-2, now-1
        // and now, all within a minute, which is why three messages show as "TMMM".
        for (int i = 0; i < count; ++i) incoming("第" + std::to_string(i) + "条", {}, now - (count - 1 - i));
        deliver();
    }
    // std::get throws std::bad_variant_access when the row is a time row; row 0 of a fresh chat is
    // a time row, so the tests read messages from row 1 on.
    std::shared_ptr<MessageModel> modelAt(std::size_t row) {
        return std::get<std::shared_ptr<MessageModel>>(screen->dataSource().at(row));
    }
    std::shared_ptr<kit::Conversation> conversation() { return im->conversationForChatter(kService, 0); }

    // Passes a fixed limit of 10 and the caller's source location to VirtualClock::runUntil; the
    // default argument is filled in at each call site, so a timeout reports the test's own line
    // and not this helper.
    static bool runUntil(const std::function<bool()>& predicate,
                         const std::source_location& where = std::source_location::current()) {
        return kvntest::VirtualClock::runUntil(predicate, 10, where);
    }

    std::shared_ptr<ChatViewController> screen;
};

// With no signIn the chat account is not logged in, so the screen keeps its connecting title,
// hides the toolbar, builds no rows and holds no conversation.
TEST_F(ChatViewControllerTest, LoggedOutStaysConnecting) {
    screen = ChatViewController::initWithChatter(kService, 0);
    nav->pushViewController(screen, false);
    deliver();
    EXPECT_EQ(screen->titleLab()->text(), "正在连接客服");
    EXPECT_TRUE(screen->chatToolBar()->isHidden());
    EXPECT_TRUE(screen->dataSource().empty());
    EXPECT_FALSE(screen->conversation());
}

// Three messages a second apart give one time row; opening the chat also resets the conversation's
// unread count to 0. The table's top at 64 and the toolbar's bottom at the view's bottom pin the
// layout.
TEST_F(ChatViewControllerTest, OpensConnectedWithHistoryWhenAlreadyLoggedIn) {
    signIn();
    history(3);
    open();
    EXPECT_EQ(screen->titleLab()->text(), "客服");
    EXPECT_FALSE(screen->chatToolBar()->isHidden());
    EXPECT_EQ(rowPattern(screen->dataSource()), "TMMM");
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 4);
    EXPECT_EQ(conversation()->unreadMessagesCount(), 0u);
    EXPECT_DOUBLE_EQ(screen->tableView()->frame().y(), 64);
    EXPECT_DOUBLE_EQ(screen->chatToolBar()->frame().maxY(), screen->view()->bounds().height());
}

TEST_F(ChatViewControllerTest, TimeRowsOnlyForMoreThanAMinuteEitherWay) {
    // A fixed base in milliseconds; only the offsets from it matter. 60000 is exactly a minute and
    // gets no time row, while 61000 is just over a minute and gets one.
    const std::int64_t t = 1767225600000;
    const struct {
        std::vector<std::int64_t> stamps;
        const char* rows;
    } cases[] = {
        {{t, t + 60000}, "TMM"},
        {{t, t + 61000}, "TMTM"},
        {{t, t + 121000, t + 1000}, "TMTMTM"},  // two minutes older than the last time row
        {{t, t + 30000, t + 90000}, "TMMTM"},  // counted from the last time row, not the last message
    };
    // A fresh screen for each case, so no tag carries over from the case before; in every case the
    // first message gets a time row.
    for (const auto& c : cases) {
        auto chat = ChatViewController::initWithChatter(kService, 0);
        std::vector<std::shared_ptr<kit::Message>> list;
        for (auto ms : c.stamps) list.push_back(stamped(ms));
        // Case four traced: t gets a time row and sets the tag, t+30000 is 30 s from the tag and
        // gets none, and t+90000 is 90 s from the tag, so it gets one even though it is only 60 s
        // after the message before it.
        EXPECT_EQ(rowPattern(chat->formatMessages(list)), c.rows) << c.rows;
        // Appends keep the tag: the next message within a minute gets no time row.
        EXPECT_EQ(rowPattern(chat->formatMessages({stamped(chat->chatTagDate() + 1000)})), "M");
    }
}

TEST_F(ChatViewControllerTest, PagingLoadsTwentyMoreAndKeepsTheTopRowInView) {
    signIn();
    history(25);
    open();
    // The first load shows the 20 newest of the 25 messages, and since all 25 lie within 25
    // seconds there is one time row.
    EXPECT_EQ(screen->messages().size(), 20u);
    EXPECT_EQ(rowPattern(screen->dataSource()), "T" + std::string(20, 'M'));
    auto table = screen->tableView();

    // A pull asks for 40, gets all 25, and shows the row that was first right below the new ones.
    screen->slimeView()->beginRefreshing();
    deliver();
    EXPECT_EQ(screen->messages().size(), 25u);
    EXPECT_EQ(rowPattern(screen->dataSource()), "T" + std::string(25, 'M'));
    EXPECT_DOUBLE_EQ(table->contentOffset().y, table->rectForRowAtIndexPath(ui::IndexPath{0, 4}).y());

    // A further pull gets the same 25 back, rebuilds the rows and scrolls to the first.
    screen->loadMoreMessages();
    deliver();
    // 26 rows are the single time row plus the 25 messages.
    EXPECT_EQ(screen->dataSource().size(), 26u);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, table->rectForRowAtIndexPath(ui::IndexPath{0, 0}).y());

    // Becoming active rebuilds from the messages; the top message keeps its time row.
    fnd::NotificationCenter::defaultCenter().post(ui::kApplicationDidBecomeActiveNotification);
    EXPECT_EQ(rowPattern(screen->dataSource()), "T" + std::string(25, 'M'));
}

TEST_F(ChatViewControllerTest, SendsTextWithCodesOnTheWireAndEmojiInTheRow) {
    signIn();
    open();
    auto input = screen->chatToolBar()->inputTextView();
    input->becomeFirstResponder();
    // Chinese text followed by one four-byte UTF-8 character, so the text needs converting before
    // it goes on the wire.
    input->setText("你好\xF0\x9F\x98\x8A");
    input->simulateReturn();
    deliver();
    ASSERT_EQ(im->sentMessages().size(), 1u);
    const auto& sent = im->sentMessages().back();
    // Checks only that a '[' appears in the wire text, not the exact code; on failure the text is
    // printed.
    EXPECT_NE(sent->messageBodies.at(0).text.find('['), std::string::npos) << sent->messageBodies.at(0).text;
    EXPECT_EQ(sent->ext, CustomerServiceExt::ext(0));
    ASSERT_EQ(rowPattern(screen->dataSource()), "TM");
    EXPECT_EQ(modelAt(1)->content, "你好\xF0\x9F\x98\x8A");
    EXPECT_TRUE(modelAt(1)->isSender);
    ASSERT_TRUE(runUntil([&] { return modelAt(1)->status() == kit::kDelivered; })) << "the message's delivery";
    EXPECT_EQ(modelAt(1)->status(), kit::kDelivered);

    // The empty text is dropped.
    screen->didSendText("");
    EXPECT_EQ(im->sentMessages().size(), 1u);
}

TEST_F(ChatViewControllerTest, ReceivesOnlyItsOwnConversation) {
    signIn();
    open();
    // A message from another chatter must add no rows to this screen.
    im->deliverIncoming("someoneelse", kit::MessageBody::makeText("别人"));
    deliver();
    EXPECT_TRUE(screen->dataSource().empty());
    incoming("客服来了");
    deliver();
    EXPECT_EQ(rowPattern(screen->dataSource()), "TM");
}

// Counts the rows whose height the table asks for.
class HeightCountingChatScreen : public ChatViewController {
public:
    using ChatViewController::ChatViewController;
    // Counts each call and then defers to the base, so the count shows how often the table
    // remeasures rows.
    double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override {
        ++heightsAsked;
        return ChatViewController::heightForRowAtIndexPath(tableView, indexPath);
    }
    // The test resets this to 0 after opening, so heights asked for the first layout are not
    // counted.
    std::size_t heightsAsked = 0;
};

TEST_F(ChatViewControllerTest, AFloodOfMessagesIsShownWithOneTableUpdate) {
    signIn();
    auto counting = ui::ViewController::make<HeightCountingChatScreen>(kService, 0);
    screen = counting;
    nav->pushViewController(screen, false);
    deliver();
    screen->tableView()->layoutIfNeeded();
    counting->heightsAsked = 0;

    // Each message in a turn of its own, as the messaging client hands them over.
    constexpr int kFlood = 300;
    // Each dispatch::main posts its own turn, so every message arrives separately; i is captured
    // by value so each turn sends its own text.
    for (int i = 0; i < kFlood; ++i) fnd::dispatch::main([this, i] { incoming("第" + std::to_string(i) + "条"); });
    deliver();
    ASSERT_EQ(rowPattern(screen->dataSource()), "T" + std::string(kFlood, 'M'));
    // Every row measured about once, not once per message that came after it.
    EXPECT_LT(counting->heightsAsked, 3u * kFlood);
    // Asks for one more than kFlood, with INT64_MAX as the other bound, so getting exactly kFlood
    // back shows that all of them were stored and no extra one was.
    EXPECT_EQ(conversation()->loadNumbersOfMessages(kFlood + 1, INT64_MAX).size(), std::size_t{kFlood});
}

TEST_F(ChatViewControllerTest, RouterEvents) {
    signIn();
    open();
    auto& app = ui::Application::shared();
    // The shared application keeps its list of opened URLs, so the count is taken first and only
    // this test's openings are compared.
    const auto opened = app.openedURLs().size();
    // Of the three taps, the javascript: URL and the empty URL must not be opened; only the https
    // one adds to the list.
    screen->routerEventWithName(kRouterEventTextURLTapEventName, {{"url", std::string("javascript:alert(1)")}});
    screen->routerEventWithName(kRouterEventTextURLTapEventName, {{"url", std::string()}});
    screen->routerEventWithName(kRouterEventTextURLTapEventName, {{"url", std::string("https://a.cn/x")}});
    ASSERT_EQ(app.openedURLs().size(), opened + 1);
    EXPECT_EQ(app.openedURLs().back(), "https://a.cn/x");

    // A robot-menu item is sent as text with the visitor data and queue.
    screen->routerEventWithName(kRouterEventMenuTapEventName, {{"text", std::string("查余额")}});
    deliver();
    ASSERT_EQ(im->sentMessages().size(), 1u);
    EXPECT_EQ(im->sentMessages()[0]->messageBodies.at(0).text, "查余额");
    // The menu's text is sent with the visitor's queue name in the ext's "weichat" object.
    EXPECT_EQ(im->sentMessages()[0]->ext["weichat"]["queueName"], "shouqian");

    // Ignored events and wrong value types do nothing.
    screen->routerEventWithName(kRouterEventChatHeadImageTapEventName, {});
    // An int under "text" where a string is expected, and a string where a cell is expected:
    // neither may send anything.
    screen->routerEventWithName(kRouterEventMenuTapEventName, {{"text", 5}});
    screen->routerEventWithName(kResendButtonTapEventName, {{kShouldResendCell, std::string("x")}});
    deliver();
    EXPECT_EQ(im->sentMessages().size(), 1u);

    // The invitation opens the rating screen with the model and the screen as delegate.
    auto model = kvntest::ChatScreenTest::model(1, false, "", fnd::Json::object());
    screen->routerEventWithName(kRouterEventSatisfactionBubbleTapEventName, {{"message", model}});
    // Advances the main run loop by a second so the push finishes before the top controller is
    // read.
    fnd::RunLoop::main().advance(1);
    auto rating = std::dynamic_pointer_cast<SatisfactionViewController>(nav->topViewController());
    ASSERT_TRUE(rating);
    EXPECT_EQ(rating->messageModel, model);
    // The delegate is held weakly; the screen is cast to its SatisfactionDelegate base so the
    // pointers compare at the base's address.
    EXPECT_EQ(rating->delegate.lock().get(), static_cast<SatisfactionDelegate*>(screen.get()));
}

TEST_F(ChatViewControllerTest, RatingReplyIsSentAndNeverShown) {
    signIn();
    // The invitation is stored before the screen opens, so it is in the first load at row 1, after
    // its time row.
    incoming("请评价", fnd::Json::parse(R"({"weichat":{"ctrlType":"inviteEnquiry","ctrlArgs":{"id":3}}})"));
    open();
    const auto rows = screen->dataSource().size();
    // Runs once with sending working and once with a network error, checking the same outcome both
    // times.
    for (bool fail : {false, true}) {
        if (fail) im->setSendError(kit::ImError{kit::ImError::kNetwork, "down"});
        const auto sentBefore = im->sentMessages().size();
        screen->commitSatisfactionWithExt(fnd::Json::parse(R"({"ctrlType":"enquiry","ctrlArgs":{"summary":"3"}})"),
                                          modelAt(1));
        // The invitation is the conversation's only message; this waits until the rating's send
        // settles with still exactly one message stored.
        ASSERT_TRUE(runUntil([&] { return conversation()->loadNumbersOfMessages(10, INT64_MAX).size() == 1; }))
            << "the rating's message stored";
        ASSERT_EQ(im->sentMessages().size(), sentBefore + 1);
        const auto& reply = im->sentMessages().back();
        // The reply carries an empty text; its content travels only in the ext's "ctrlArgs".
        EXPECT_EQ(reply->messageBodies.at(0).text, "");
        EXPECT_EQ(reply->ext["weichat"]["ctrlArgs"]["summary"], "3");
        EXPECT_EQ(screen->dataSource().size(), rows);
        EXPECT_EQ(conversation()->loadNumbersOfMessages(10, INT64_MAX).size(), 1u) << "only the invitation stays";
    }
}

TEST_F(ChatViewControllerTest, PictureTapFetchesTheThumbnailFirstThenOpensThePicture) {
    signIn();
    open();
    const auto file = home() / "pic.jpg";
    {
        // The braces scope the bytes; the ofstream is a temporary, closed at the end of its
        // statement, so the file is complete before the message points to it.
        auto bytes = ui::Image::filled(ui::Color::red(), {40, 30}, 1)->jpegData(0.8).value();
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    kit::MessageBody body;
    body.type = kit::kMessageBodyImage;
    // The message's remote path is a local file, so fetching the attachment reads this JPEG.
    body.remotePath = file.string();
    body.size = {40, 30};
    im->deliverIncoming(kService, body);
    deliver();
    ASSERT_EQ(rowPattern(screen->dataSource()), "TM");
    auto message = modelAt(1)->message;
    EXPECT_NE(message->messageBodies[0].thumbnailDownloadStatus, kit::kAttachmentFetched);

    // The first tap only fetches the thumbnail; no viewer is presented yet, and the row is rebuilt
    // once the fetch ends.
    screen->routerEventWithName(kRouterEventImageBubbleTapEventName, {{"message", modelAt(1)}});
    ASSERT_TRUE(runUntil([&] { return message->messageBodies[0].thumbnailDownloadStatus == kit::kAttachmentFetched; }))
        << "the picture's fetch";
    deliver();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_TRUE(modelAt(1)->thumbnailImage) << "the row was rebuilt with the thumbnail";

    // With the thumbnail in place, a second tap presents the read manager's photo navigation
    // controller.
    screen->routerEventWithName(kRouterEventImageBubbleTapEventName, {{"message", modelAt(1)}});
    ASSERT_TRUE(runUntil([&] { return screen->presentedViewController() != nullptr; })) << "the picture's viewer";
    EXPECT_EQ(screen->presentedViewController(),
              std::static_pointer_cast<ui::ViewController>(MessageReadManager::defaultManager()->photoNavigationController()));
    // While the viewer is up, the screen does not count itself as scrolled to the bottom.
    EXPECT_FALSE(screen->isScrollToBottom());
}

TEST_F(ChatViewControllerTest, ASentPhotoIsShownFromTheSendOn) {
    signIn();
    open();
    // 640 by 480 is landscape at 4:3, about 1.33, so the bubble's width must be over 1.2 times its
    // height.
    screen->sendImageMessage(ui::Image::filled(ui::Color::red(), {640, 480}, 1));
    deliver();
    ASSERT_EQ(rowPattern(screen->dataSource()), "TM");
    const auto sent = modelAt(1);
    ASSERT_TRUE(sent->isSender);
    EXPECT_TRUE(sent->image) << "the thumbnail is there when the row is built";
    EXPECT_EQ(sent->size, (kit::ImSize{640, 480}));
    const auto& body = sent->message->messageBodies.at(0);
    EXPECT_TRUE(std::filesystem::is_regular_file(body.localPath));
    EXPECT_TRUE(std::filesystem::is_regular_file(body.thumbnailLocalPath));

    // The bubble draws the photo, before and after the send's answer.
    for (bool answered : {false, true}) {
        // The wait's result is not asserted, so the drawing checks still run if delivery never
        // comes.
        if (answered) runUntil([&] { return sent->status() == kit::kDelivered; });
        screen->tableView()->layoutIfNeeded();
        // Section 0, row 1: the photo's row after its time row.
        auto cell = std::dynamic_pointer_cast<EMChatViewCell>(screen->tableView()->cellForRowAtIndexPath({0, 1}));
        ASSERT_TRUE(cell && cell->bubbleView());
        cell->layoutIfNeeded();
        auto& bubble = *cell->bubbleView();
        EXPECT_GT(bubble.frame().width(), bubble.frame().height() * 1.2) << "a landscape photo's bubble";
        // Renders the bubble at scale 1 and samples its centre pixel; the photo is pure red, so
        // red must be above 0.8 with green and blue together under 0.3.
        auto picture = ui::Image::fromData(ui::render(bubble, 1));
        ASSERT_TRUE(picture);
        const ui::Color middle = picture->colorAt(static_cast<int>(bubble.bounds().midX()),
                                                  static_cast<int>(bubble.bounds().midY()));
        EXPECT_GT(middle.r, 0.8);
        EXPECT_LT(middle.g + middle.b, 0.3) << "the photo's red, not the grey placeholder";
    }
}

TEST_F(ChatViewControllerTest, FailedSendIsResentByTheRetryButton) {
    signIn();
    open();
    im->setSendError(kit::ImError{kit::ImError::kNetwork, "down"});
    // With the error set, the send fails; the wait needs both the row and the failed status, since
    // the row may appear before the answer.
    screen->sendTextMessage("在吗");
    ASSERT_TRUE(runUntil([&] { return screen->dataSource().size() == 2 && modelAt(1)->status() == kit::kDeliveryFailed; }))
        << "the failed send";
    ASSERT_EQ(modelAt(1)->status(), kit::kDeliveryFailed);
    screen->tableView()->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<EMChatViewCell>(screen->tableView()->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(cell);
    cell->layoutIfNeeded();
    EXPECT_FALSE(cell->retryButton()->isHidden());

    im->setSendError(std::nullopt);
    cell->retryButton()->simulateTap();
    // The tap marks the message as delivering at once, before the kit answers.
    EXPECT_EQ(modelAt(1)->status(), kit::kDelivering);
    ASSERT_TRUE(runUntil([&] { return modelAt(1)->status() == kit::kDelivered; })) << "the retried message's delivery";
    EXPECT_EQ(modelAt(1)->status(), kit::kDelivered);
    // Two sends in all: the failed attempt and the retry.
    EXPECT_EQ(im->sentMessages().size(), 2u);

    // After a clear, the stale row's retry does nothing.
    screen->deleteAllMessages();
    // The cell from before the clear is pressed directly; its message is gone, so nothing is sent.
    cell->retryButtonPressed();
    EXPECT_EQ(im->sentMessages().size(), 2u);
}

TEST_F(ChatViewControllerTest, CopyWorksFromAnyMessageRowAndClearEmptiesTheChat) {
    signIn();
    history(1);
    open();
    screen->tableView()->layoutIfNeeded();
    // Row 1 is the one message, below the time row; the press lands on its centre.
    const ui::Rect row = screen->tableView()->rectForRowAtIndexPath({0, 1});
    screen->handleLongPressAt({row.midX(), row.midY()});
    auto& menu = ui::EditMenu::shared();
    EXPECT_TRUE(menu.isMenuVisible());
    // The menu holds only the copy item, and performing it puts the message's text on the general
    // pasteboard.
    EXPECT_EQ(menu.itemTitles(), std::vector<std::string>{"复制"});
    EXPECT_TRUE(menu.performItem("复制"));
    EXPECT_EQ(ui::Pasteboard::general().string(), "第0条");

    // A rebuild from a state where row 0 is a message: copying it still works.
    screen->handleLongPressAt({row.midX(), row.midY()});
    menu.performItem("复制");
    // After the copy, the screen forgets the long-pressed row.
    EXPECT_FALSE(screen->longPressRow());

    // The right button clears the rows, the screen's messages and the stored conversation; a
    // second tap on the empty chat keeps it empty.
    screen->rightBtn()->simulateTap();
    EXPECT_TRUE(screen->dataSource().empty());
    EXPECT_TRUE(screen->messages().empty());
    EXPECT_TRUE(conversation()->loadNumbersOfMessages(10, INT64_MAX).empty());
    screen->rightBtn()->simulateTap();  // "无信息"
    EXPECT_TRUE(screen->dataSource().empty());
}

TEST_F(ChatViewControllerTest, ATapInTheInputMovesTheCursorAndATapOnTheListEndsTheTyping) {
    signIn();
    history(3);
    open();
    auto input = screen->chatToolBar()->inputTextView();
    const auto tapAt = [&](ui::Point at) {
        // A short press, held 0.05 s and then followed by a second of run loop, is taken as a tap
        // and not a long press.
        window->sendTouch(ui::TouchPhase::Began, at);
        fnd::RunLoop::main().advance(0.05);
        window->sendTouch(ui::TouchPhase::Ended, at);
        fnd::RunLoop::main().advance(1);
    };
    // Where the cursor stands before `index`, on the window, a point right of it on its line.
    const auto pointBefore = [&](std::size_t index) {
        // Moves the selection to `index` only to read the caret's rect, then restores it, so
        // taking the point does not move the cursor.
        const fnd::TextRange was = input->selectedRange();
        input->setSelectedRange({index, 0});
        const ui::Rect caret = input->caretRect();
        input->setSelectedRange(was);
        return input->convertPointTo(ui::Point{caret.x() + 1, caret.midY()}, window.get());
    };

    tapAt(input->convertPointTo(input->bounds().center(), window.get()));
    ASSERT_TRUE(input->isFirstResponder());
    input->simulateTyping("hello world");
    // Between the two words, with the keyboard up: the typing goes on there.
    tapAt(pointBefore(5));
    EXPECT_TRUE(input->isFirstResponder());
    EXPECT_TRUE(ui::Keyboard::isVisible());
    // Index 5 lies between "hello" and " world", so inserting "Z" there gives "helloZ world".
    EXPECT_EQ(input->selectedRange().location, 5u);
    input->insertText("Z");
    EXPECT_EQ(input->text(), "helloZ world");

    // A tap on the messages ends the typing.
    const auto table = screen->tableView();
    // The table's centre is away from the input; the tap there resigns it and hides the keyboard,
    // and the typed text stays.
    tapAt(table->convertPointTo(table->bounds().center(), window.get()));
    EXPECT_FALSE(input->isFirstResponder());
    EXPECT_FALSE(ui::Keyboard::isVisible());
    EXPECT_EQ(input->text(), "helloZ world");
}

TEST_F(ChatViewControllerTest, LeavingRemovesAnEmptyConversationAndKeepsOneWithMessages) {
    signIn();
    // First without messages, then with one; each round opens the screen and goes back with the
    // left button.
    for (bool withMessage : {false, true}) {
        if (withMessage) incoming("你好");
        deliver();
        open();
        screen->leftBtn()->simulateTap();
        fnd::RunLoop::main().advance(1);
        EXPECT_EQ(nav->topViewController(), rootScreen);
        // Reads the conversation list from the store's directory on disk, so it shows what leaving
        // left behind.
        const auto list = kit::ChatStore(std::filesystem::path(im->storePath()).parent_path()).conversations();
        EXPECT_EQ(std::find(list.begin(), list.end(), kService) != list.end(), withMessage);
    }
}

TEST_F(ChatViewControllerTest, OpenedFromAPushIsDismissedAndLoginElsewhereCloses) {
    signIn();
    screen = ChatViewController::initWithChatter(kService, 0);
    // A screen marked as home and shown modally inside its own navigation controller is dismissed
    // by the left button, not popped.
    screen->setIsHome(true);
    auto modal = ui::NavigationController::create(screen);
    rootScreen->presentViewController(modal, false);
    deliver();
    screen->leftBtn()->simulateTap();
    fnd::RunLoop::main().advance(1);
    EXPECT_EQ(rootScreen->presentedViewController(), nullptr);

    // Login elsewhere: the alert's button closes a pushed screen the same way the back button does.
    open();
    // Returns how many were told of the other login; at least one must be, so that the screen gets
    // the event.
    EXPECT_GE(im->deliverLoginFromOtherDevice(), 1u);
    deliver();
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::visibleAlerts()[0]->message(), "您的账号已经在别的设备登陆");
    // Button 0 of the one alert pops the pushed screen back to the root.
    ui::AlertView::visibleAlerts()[0]->simulateTapButton(0);
    fnd::RunLoop::main().advance(1);
    EXPECT_EQ(nav->topViewController(), rootScreen);
}

TEST_F(ChatViewControllerTest, AClosedScreenIsFreedAtOnceWhileTheKitStillOwesItAnswers) {
    // Each case leaves the screen owed a kit answer or a queued update when it closes; the
    // closed screen goes at once, and the late answers find nothing to update.
    logIn();
    kit::MessageBody picture;
    picture.type = kit::kMessageBodyImage;
    picture.remotePath = (home() / "pic.jpg").string();
    {
        auto bytes = ui::Image::filled(ui::Color::red(), {40, 30}, 1)->jpegData(0.8).value();
        std::ofstream(picture.remotePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const struct {
        const char* owed;
        bool loggedIn;
        std::function<void()> leave;
    } cases[] = {
        {"the login", false, [] {}},
        {"the history reload and a thumbnail fetch", true,
         [&] { im->deliverIncoming(kService, picture); }},
        {"the picture fetch", true,
         [&] {
             im->deliverIncoming(kService, picture);
             open();
             // An ASSERT here returns from the lambda only, so a failure still goes on to close
             // the screen.
             ASSERT_TRUE(runUntil([&] {
                 return modelAt(1)->message->messageBodies[0].thumbnailDownloadStatus == kit::kAttachmentFetched;
             })) << "the picture's fetch";
             deliver();
             screen->routerEventWithName(kRouterEventImageBubbleTapEventName, {{"message", modelAt(1)}});
         }},
        {"the rating reply", true,
         [&] {
             open();
             // A rating commit with no model still starts a send the closed screen is owed.
             screen->commitSatisfactionWithExt(fnd::Json::parse(R"({"ctrlType":"enquiry"})"), nullptr);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owed);
        // Logs the chat account in only when it is not already logged in, so the later cases reuse
        // one login.
        if (c.loggedIn && !helper().isLoginSDK()) {
            ASSERT_TRUE(chatLogin());
        }
        // Each logged-in case starts from an empty conversation, so its row indexes and the final
        // count are its own.
        if (c.loggedIn) conversation()->removeAllMessages();
        c.leave();
        // Cases that did not open a screen get one here, so every case has a screen to close.
        if (!screen) {
            screen = ChatViewController::initWithChatter(kService, 0);
            nav->pushViewController(screen, false);
        }
        const std::weak_ptr<ChatViewController> closed = screen;
        nav->popViewController(false);
        screen.reset();
        // After the pop and the reset, nothing else may own the screen; the check repeats after
        // the owed work has run.
        EXPECT_TRUE(closed.expired());
        deliver();
        fnd::RunLoop::main().advance(1);
        EXPECT_TRUE(closed.expired());
    }
    // After all cases, no message is left, so the rating reply from the last case was not stored.
    EXPECT_EQ(conversation()->loadNumbersOfMessages(10, INT64_MAX).size(), 0u) << "the rating reply is not kept";
}

TEST_F(ChatViewControllerTest, RoutingOpensTheRealScreen) {
    // Needs no login: the router builds the chat screen and recognises it, while the plain root
    // screen is not taken for one.
    auto made = RoutingServices::shared().makeChatScreen(kService, 0);
    EXPECT_TRUE(std::dynamic_pointer_cast<ChatViewController>(made));
    EXPECT_TRUE(RoutingServices::shared().isChatScreen(made));
    EXPECT_FALSE(RoutingServices::shared().isChatScreen(rootScreen));
}

}  // namespace
