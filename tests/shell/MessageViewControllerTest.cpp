// The message centre: where the chat row goes among the stored messages, new
// messages while the screen is open, taps (marking read, opening pages and the
// chat), swipe deletion, the empty-state text, the cached row heights and leaving
// the screen both ways.

#include <gtest/gtest.h>

#include "core/BussCodeManager.h"
#include "core/FMDBManager.h"
#include "core/NSDateFormatterCategory.h"
#include "core/NewInfomationModel.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "shell/MessageViewCell.h"
#include "shell/MessageViewController.h"
#include "shell/RoutingFixture.h"

namespace {

using namespace kvn;
using kvntest::chatMessage;
using kvntest::RecordingScreen;

// Builds a stored message; state defaults to 1, which the cell shows as unread.
std::shared_ptr<NewInfomationModel> stored(const std::string& msgid, const std::string& date,
                                           const std::string& text = "message", std::int64_t state = 1) {
    auto model = std::make_shared<NewInfomationModel>();
    model->msgid = msgid;
    model->date = date;
    model->contentDesc = text;
    model->state = state;
    return model;
}

// Milliseconds since 1970 of a local time in the store's pattern.
std::int64_t millis(const std::string& date) {
    // Parses with the store's default formatter and truncates seconds times 1000; only dates that
    // parse may be passed in.
    return static_cast<std::int64_t>(
        NSDateFormatterCategory::defaultDateFormatter().date(date).value().timeIntervalSince1970() * 1000);
}

// The chat row's index is the count of leading rows, newest first, that are not older than the
// chat. With rows at 11, 10 and 9 o'clock, a chat at 10:30 gets 1, and a chat at exactly 10 gets
// 2, because a tie goes after the stored message.
TEST(MessageCentreChatRow, PlacedAfterMessagesAsNewOrNewer) {
    const std::vector<MessageRow> rows = {stored("3", "2026-03-01 11:00:00"), stored("2", "2026-03-01 10:00:00"),
                                          stored("1", "2026-03-01 09:00:00")};
    const struct {
        const char* at;
        std::size_t index;
    } cases[] = {
        {"2026-03-01 12:00:00", 0}, {"2026-03-01 11:00:00", 1}, {"2026-03-01 10:30:00", 1},
        {"2026-03-01 10:00:00", 2}, {"2026-03-01 08:59:59", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(MessageViewController::chatRowIndex(rows, millis(c.at)), c.index) << c.at;
}

// "yesterday" counts as time 0. A chat at 8:00 passes the 11 o'clock row and stops at the 0 row,
// giving 1 even though the 9 o'clock row is newer. A chat at 0 ties with that row and passes all
// three, giving 3. An empty list gives 0.
TEST(MessageCentreChatRow, UnparsableDateCountsAsZero) {
    const std::vector<MessageRow> rows = {stored("3", "2026-03-01 11:00:00"), stored("2", "yesterday"),
                                          stored("1", "2026-03-01 09:00:00")};
    EXPECT_EQ(MessageViewController::chatRowIndex(rows, millis("2026-03-01 08:00:00")), 1u);
    EXPECT_EQ(MessageViewController::chatRowIndex(rows, 0), 3u);
    EXPECT_EQ(MessageViewController::chatRowIndex({}, 5), 0u);
}

class MessageViewControllerTest : public kvntest::RoutingFixture {
protected:
    // Writes straight into the shared database, so a screen opened afterwards loads the row; the
    // jump url, business code and page stay unset unless given.
    static void store(const std::string& msgid, const std::string& date, const std::string& text,
                      std::optional<std::string> jumpUrl = std::nullopt, std::optional<std::string> sso = std::nullopt,
                      std::optional<std::string> jumpPage = std::nullopt) {
        NewInfomationModel model = *stored(msgid, date, text);
        model.jumpUrl = std::move(jumpUrl);
        model.sSOCode = std::move(sso);
        model.jumpPage = std::move(jumpPage);
        FMDBManager::shareInstance().insertDataWithModel(model);
    }

    // The message centre pushed onto the shell's navigation controller (the My page's bell).
    std::shared_ptr<MessageViewController> open() {
        // Replaces the screen member, so the other helpers act on the screen opened last. settle
        // lets the push finish, and the layout gives the table its cells before any are read.
        screen = MessageViewController::create();
        rootNav()->pushViewController(screen, false);
        settle();
        screen->view()->layoutIfNeeded();
        return screen;
    }
    ui::TableView& table() { return *screen->tableView(); }
    std::shared_ptr<MessageViewCell> cell(int row) {
        // The table is laid out first so that a row on screen has a cell; null comes back for a
        // row that is not visible.
        table().layoutIfNeeded();
        return std::dynamic_pointer_cast<MessageViewCell>(table().cellForRowAtIndexPath({0, row}));
    }
    // The detail texts of the rows, in order.
    std::vector<std::string> details() {
        std::vector<std::string> out;
        for (int row = 0; row < table().numberOfRowsInSection(0); ++row) {
            auto c = cell(row);
            out.push_back(c ? c->detailLab()->text() : "<not visible>");
        }
        return out;
    }
    void back() {
        // Pops without animation and settles, so the screen below has reappeared before the next
        // check.
        rootNav()->popViewController(false);
        settle();
    }

    std::shared_ptr<MessageViewController> screen;
};

TEST_F(MessageViewControllerTest, ChatRowSitsAmongStoredMessagesByTime) {
    store("1", "2026-03-01 09:00:00", "nine");
    store("2", "2026-03-01 10:00:00", "ten");
    store("3", "2026-03-01 11:00:00", "eleven");
    // The customer-service show flag must be "YES" for the chat row to appear; the 10:30 chat
    // lands at index 1, as chatRowIndex gives for these times.
    PushManager::isUpdateShowCustomerService("YES");
    conversation->latest = chatMessage(millis("2026-03-01 10:30:00"), "half past");

    open();
    EXPECT_EQ(details(), (std::vector<std::string>{"eleven", "half past", "ten", "nine"}));
    EXPECT_TRUE(screen->isShowCustomer());
    EXPECT_EQ(cell(1)->titleLab()->text(), "您的客服");
    // While rows are present, the empty-state label stays hidden.
    EXPECT_TRUE(screen->noMessageLab()->isHidden());
    EXPECT_EQ(screen->titleLab()->text(), "消息记录");
}

TEST_F(MessageViewControllerTest, LoadingDisarmsTheHintAndShowsTheEmptyText) {
    // Arms the My-page hint; loading the message centre then sets its stored key to "NO".
    PushManager::updateNewMyVCMsgHint(1);
    open();
    EXPECT_EQ(fnd::UserDefaults::standard().string(PushManager::kMyVCNewIconKey), "NO");
    EXPECT_FALSE(screen->noMessageLab()->isHidden());
    EXPECT_EQ(screen->noMessageLab()->text(), "您暂时没有收到消息");
    // The empty text sits at y 200, and the table starts at 64, where a 64-point bar ends.
    EXPECT_EQ(screen->noMessageLab()->frame().minY(), 200);
    EXPECT_EQ(screen->tableView()->frame().minY(), 64);
}

// First the show flag is unset; then it is set but the chat is not logged in. Either way only the
// stored row shows, though isShowCustomer follows the flag.
TEST_F(MessageViewControllerTest, NoChatRowWhileTheConversationIsHiddenOrUnavailable) {
    store("1", "2026-03-01 09:00:00", "nine");
    conversation->latest = chatMessage(millis("2026-03-01 10:30:00"), "chat");
    open();
    EXPECT_EQ(details(), (std::vector<std::string>{"nine"}));
    back();

    PushManager::isUpdateShowCustomerService("YES");
    chatLoggedIn = false;
    open();
    EXPECT_EQ(details(), (std::vector<std::string>{"nine"}));
    EXPECT_TRUE(screen->isShowCustomer());
}

TEST_F(MessageViewControllerTest, NewMessagesWhileOpen) {
    store("1", "2026-03-01 09:00:00", "nine");
    PushManager::isUpdateShowCustomerService("YES");
    conversation->latest = chatMessage(millis("2026-03-01 08:00:00"), "old chat");
    open();
    // The 8:00 chat is older than the 9 o'clock row, so it goes last.
    EXPECT_EQ(details(), (std::vector<std::string>{"nine", "old chat"}));

    // A push arriving now goes to the top.
    PushManager::insertNotificationData({{"_j_msgid", "2"}}, std::string("pushed"));
    EXPECT_EQ(details(), (std::vector<std::string>{"pushed", "nine", "old chat"}));

    // A chat message replaces the chat row and moves it to the top.
    PushManager::postNotification(chatMessage(millis("2026-03-01 12:00:00"), "new chat"));
    // The old chat row is removed rather than kept beside the new one.
    EXPECT_EQ(details(), (std::vector<std::string>{"new chat", "pushed", "nine"}));

    // While the conversation is hidden, chat messages are not shown.
    PushManager::isUpdateShowCustomerService("NO");
    PushManager::postNotification(chatMessage(millis("2026-03-01 13:00:00"), "hidden chat"));
    // Turning the flag off drops the existing chat row as well as the new message.
    EXPECT_EQ(details(), (std::vector<std::string>{"pushed", "nine"}));
}

TEST_F(MessageViewControllerTest, TappingAStoredMessageWithAPageOpensItAndMarksItRead) {
    // Page "3" with a jump url; the row starts unread, as the dotted icon shows.
    store("1", "2026-03-01 09:00:00", "with page", std::string("http://x.test/page"), std::nullopt, std::string("3"));
    open();
    EXPECT_EQ(cell(0)->iconName(), "customerMsg_dot");
    // Zeroed after opening, so only the tap's hint refresh is counted.
    hintRefreshes = 0;

    ASSERT_TRUE(table().simulateTapRow({0, 0}));
    settle();
    auto page = pushedScreen();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->url, "http://x.test/page");
    EXPECT_EQ(page->mesStr, std::nullopt);
    // The tap marks the row read in the database, not just on screen.
    EXPECT_EQ(FMDBManager::shareInstance().getUnreadMsgCount(), 0);
    EXPECT_EQ(hintRefreshes, 1);

    back();
    EXPECT_EQ(cell(0)->iconName(), "customerMsg");
    // Coming back redraws the row without the dot and leaves isReloadData false.
    EXPECT_FALSE(screen->isReloadData());
}

TEST_F(MessageViewControllerTest, TappingTargets) {
    login(false);  // a business-code page opens without a login check
    // With a business code the url comes from BussCodeManager; an empty code falls back to the
    // jump url; an empty or missing jump url opens nothing. Every case refreshes the hint once and
    // leaves no unread row.
    const struct {
        const char* name;
        std::optional<std::string> jumpUrl;
        std::optional<std::string> sso;
        std::optional<std::string> url;  // none: nothing opens
    } cases[] = {
        {"business code", std::string("http://x.test/p"), std::string("0901"),
         BussCodeManager::getBussCodeUrlWith(std::string("0901"))},
        {"empty business code", std::string("http://x.test/p"), std::string(""), std::string("http://x.test/p")},
        {"no page", std::string(""), std::nullopt, std::nullopt},
        {"nothing at all", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first keeps each case's message the only row, at row 0.
        FMDBManager::shareInstance().clearAll();
        store("1", "2026-03-01 09:00:00", "m", c.jumpUrl, c.sso);
        open();
        hintRefreshes = 0;
        ASSERT_TRUE(table().simulateTapRow({0, 0}));
        settle();
        auto page = pushedScreen();
        if (c.url) {
            ASSERT_TRUE(page);
            EXPECT_EQ(page->url, *c.url);
            back();
        } else {
            EXPECT_FALSE(page);
            // Marked read at once.
            EXPECT_EQ(cell(0)->iconName(), "customerMsg");
        }
        EXPECT_EQ(hintRefreshes, 1);
        EXPECT_EQ(FMDBManager::shareInstance().getUnreadMsgCount(), 0);
        // This pops the message centre itself, so the next case opens a fresh one; in the page
        // cases, the back above has already popped the page.
        back();
    }
}

TEST_F(MessageViewControllerTest, TappingTheChatRowOpensTheChatAndRefreshesTheRowOnReturn) {
    store("1", "2026-03-01 09:00:00", "nine");
    store("2", "2026-03-01 11:00:00", "eleven");
    PushManager::isUpdateShowCustomerService("YES");
    auto first = chatMessage(millis("2026-03-01 10:00:00"), "first");
    conversation->latest = first;
    open();
    ASSERT_EQ(details(), (std::vector<std::string>{"eleven", "first", "nine"}));
    EXPECT_EQ(cell(1)->iconName(), "customerS_dot");

    // Row 1 is the chat row, between the 11 and 9 o'clock rows.
    ASSERT_TRUE(table().simulateTapRow({0, 1}));
    settle();
    auto chat = pushedScreen();
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->kind, "chat");
    EXPECT_EQ(chat->url, kCustomerService);
    EXPECT_FALSE(chat->isHome());
    // Opening the chat marks its latest message read.
    EXPECT_TRUE(first->isRead);

    // A newer message arrived in the chat; the row keeps its place.
    conversation->latest = chatMessage(millis("2026-03-01 12:00:00"), "newest", true);
    back();
    // Although 12 o'clock is newer than every stored row, the refreshed chat row stays at index 1.
    EXPECT_EQ(details(), (std::vector<std::string>{"eleven", "newest", "nine"}));
    EXPECT_EQ(cell(1)->iconName(), "customerS");
    EXPECT_FALSE(screen->isPushChatView());
}

TEST_F(MessageViewControllerTest, SwipeDeletion) {
    store("1", "2026-03-01 09:00:00", "nine");
    PushManager::isUpdateShowCustomerService("YES");
    conversation->latest = chatMessage(millis("2026-03-01 10:00:00"), "chat");
    open();
    ASSERT_EQ(details(), (std::vector<std::string>{"chat", "nine"}));

    ASSERT_TRUE(table().simulateSwipeToDelete({0, 0}));
    // The confirmation button's title comes from the screen's delegate method.
    EXPECT_EQ(screen->titleForDeleteConfirmationButtonForRowAtIndexPath(table(), {0, 0}), "删除");
    ASSERT_TRUE(table().simulateTapDeleteConfirmation());
    settle();
    EXPECT_EQ(details(), (std::vector<std::string>{"nine"}));
    // Deleting the chat row clears both show flags and marks the conversation read once. The
    // stored row remains, so the empty text stays hidden.
    EXPECT_FALSE(screen->isShowCustomer());
    EXPECT_FALSE(PushManager::isShowCustomerService());
    EXPECT_EQ(conversation->markedRead, 1);
    EXPECT_TRUE(screen->noMessageLab()->isHidden());

    // Hidden until the next chat message arrives outside the chat screen.
    PushManager::postNotification(chatMessage(millis("2026-03-01 11:00:00"), "ignored"));
    EXPECT_EQ(details(), (std::vector<std::string>{"nine"}));

    ASSERT_TRUE(table().simulateSwipeToDelete({0, 0}));
    ASSERT_TRUE(table().simulateTapDeleteConfirmation());
    settle();
    // Deleting the last stored row empties both the database and the screen's data, and the empty
    // text appears.
    EXPECT_TRUE(FMDBManager::shareInstance().select().empty());
    EXPECT_TRUE(screen->dataArr().empty());
    EXPECT_FALSE(screen->noMessageLab()->isHidden());
}

TEST_F(MessageViewControllerTest, RowHeightsFollowInsertsAndDeletions) {
    // 300 characters wrap over several lines, so this row is taller than the short one.
    const std::string longText(300, 'x');
    store("1", "2026-03-01 09:00:00", "short");
    open();
    const double shortHeight = screen->heightForRowAtIndexPath(table(), {0, 0});

    PushManager::insertNotificationData({{"_j_msgid", "2"}}, longText);
    const double longHeight = screen->heightForRowAtIndexPath(table(), {0, 0});
    EXPECT_GT(longHeight, shortHeight);
    // After the insert, the short row's cached height has moved with it to row 1.
    EXPECT_EQ(screen->heightForRowAtIndexPath(table(), {0, 1}), shortHeight);

    ASSERT_TRUE(table().simulateSwipeToDelete({0, 0}));
    ASSERT_TRUE(table().simulateTapDeleteConfirmation());
    settle();
    EXPECT_EQ(screen->heightForRowAtIndexPath(table(), {0, 0}), shortHeight);
    // After row 0 is deleted, the short height is back at row 0, both from the delegate and in the
    // table's own rect.
    EXPECT_EQ(table().rectForRowAtIndexPath({0, 0}).height(), shortHeight);
}

TEST_F(MessageViewControllerTest, BackPopsWhenPushed) {
    open();
    // When the screen is pushed, the left bar button pops back to the shell.
    screen->leftBarButtonItemClick(*screen->leftBtn());
    settle();
    EXPECT_EQ(rootNav()->topViewController(), shell);
}

TEST_F(MessageViewControllerTest, OpenedFromAPushItDismissesAndItsTapsOpenPages) {
    login(true);
    store("1", "2026-03-01 09:00:00", "page", std::string("http://x.test/p"));
    // A push with JumpPage "2" presents the message centre in its own navigation controller
    // instead of pushing it.
    PushManager::pushApplication(std::nullopt, {{"_j_msgid", "2"}, {"JumpPage", "2"}}, std::string("open me"), true,
                                 true);
    settle();
    auto nav = std::dynamic_pointer_cast<PTLNavigationController>(presented());
    ASSERT_TRUE(nav);
    screen = std::dynamic_pointer_cast<MessageViewController>(nav->topViewController());
    ASSERT_TRUE(screen);
    screen->view()->layoutIfNeeded();
    // The pushed text is inserted at the top, above the stored row.
    EXPECT_EQ(details(), (std::vector<std::string>{"open me", "page"}));

    ASSERT_TRUE(table().simulateTapRow({0, 1}));
    settle();
    // The page goes onto the presented navigation controller, not onto the shell's.
    auto page = std::dynamic_pointer_cast<RecordingScreen>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->url, "http://x.test/p");
    nav->popViewController(false);
    settle();

    // Here the left bar button dismisses the presented controller instead of popping.
    screen->leftBarButtonItemClick(*screen->leftBtn());
    settle();
    EXPECT_FALSE(presented());
}

}  // namespace
