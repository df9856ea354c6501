/*
 * Walks the customer-service chat from the message centre, on the main run loop. It finds the
 * centre's chat row and opens the chat. It sends five questions, waiting for each answer, then
 * photographs the rows, the toolbar's panels, a picked canned question and the rating screen
 * reached from the invitation bubble. It returns with the chat's left button. Progress is judged
 * by counting message rows in the chat's data source, because other row kinds sit among them. A
 * missing chat server, or a chat with nothing to show, returns true after a log line.
 */
#include "app/ChatTour.h"
#include "app/TourWait.h"

#include "chat/ChatViewController.h"
#include "chat/CustomLanguageViewController.h"
#include "chat/DXChatBarMoreView.h"
#include "chat/EMChatTextBubbleView.h"
#include "chat/EMChatViewCell.h"
#include "chat/SatisfactionViewController.h"
#include "chat/XHMessageTextView.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "shell/MessageViewController.h"
#include "shell/PushManager.h"

namespace kvn {

namespace {

// Loop seconds allowed for the chat to connect or for the responder to give one answer.
constexpr double kAnswerSeconds = 30;
constexpr double kSettle = 1;

// The chat when it is the top of the centre's navigation stack; null when there is no stack or
// another screen is on top.
std::shared_ptr<ChatViewController> shownChat(const MessageViewController& centre) {
    auto navigation = centre.navigationController();
    return navigation ? std::dynamic_pointer_cast<ChatViewController>(navigation->topViewController()) : nullptr;
}

// Counts only rows holding a MessageModel, so the count moves only with messages and not with the
// other row kinds.
std::size_t messageRows(const ChatViewController& chat) {
    std::size_t count = 0;
    for (const auto& row : chat.dataSource())
        if (std::holds_alternative<std::shared_ptr<MessageModel>>(row)) ++count;
    return count;
}

// Sends `text` as the user types it and waits for the responder's answer.
bool ask(ChatViewController& chat, const std::string& text) {
    auto& loop = fnd::RunLoop::main();
    // Counted before sending: the user's own row and the answer add at least two rows, hence the
    // wait for before + 2.
    const std::size_t before = messageRows(chat);
    auto input = chat.chatToolBar()->inputTextView();
    input->becomeFirstResponder();
    input->setText(text);
    input->simulateReturn();
    const bool answered = tourWait(loop, [&] { return messageRows(chat) >= before + 2; }, kAnswerSeconds);
    // Ending editing closes the input even after a timeout, so the next question or photograph
    // starts from the same layout.
    chat.chatToolBar()->endEditing(true);
    loop.advance(kSettle);
    return answered;
}

// The first row whose bubble is an invitation to rate, none when there is none.
std::shared_ptr<EMChatSatisfactionBubbleView> invitationBubble(ChatViewController& chat) {
    auto table = chat.tableView();
    for (std::size_t i = 0; i < chat.dataSource().size(); ++i) {
        const auto* model = std::get_if<std::shared_ptr<MessageModel>>(&chat.dataSource()[i]);
        if (!model || EMChatViewBaseCell::bubbleKindForMessageModel(**model) != ChatBubbleKind::Satisfaction) continue;
        // The row is scrolled to the middle and laid out before its cell is asked for, so that the
        // cell exists.
        const ui::IndexPath path{0, static_cast<int>(i)};
        table->scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Middle, false);
        table->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<EMChatViewCell>(table->cellForRowAtIndexPath(path));
        // The first satisfaction row that has a cell ends the search; rows without a cell are
        // passed over.
        if (cell) return std::dynamic_pointer_cast<EMChatSatisfactionBubbleView>(cell->bubbleView());
    }
    return nullptr;
}

}  // namespace

bool tourChat(MessageViewController& centre, const TourCamera& camera) {
    // No IMPort setting means no chat server is set, so the walk is skipped as passing.
    if (!fnd::Settings::shared().value("IMPort")) {
        fnd::AppLog::log("tour: no chat server, no chat");
        return true;
    }
    auto& loop = fnd::RunLoop::main();
    // The chat row of the message centre.
    std::optional<int> chatRow;
    // Keeps the last row holding a kit::Message; when there are several, the later one wins.
    for (std::size_t i = 0; i < centre.dataArr().size(); ++i)
        if (std::holds_alternative<std::shared_ptr<kit::Message>>(centre.dataArr()[i])) chatRow = static_cast<int>(i);
    // With no chat row and no customer service to show, there is nothing to open, which passes.
    // With customer service shown, the missing row is a failure.
    if (!chatRow && !PushManager::isShowCustomerService()) {
        // A chat used before in another home: no greeting came, and this home keeps no history.
        fnd::AppLog::log("tour: the chat has nothing to show, no chat");
        return true;
    }
    if (!chatRow) return camera.fail("the message centre has no customer-service row");
    centre.tableView()->layoutIfNeeded();
    if (!centre.tableView()->simulateTapRow(ui::IndexPath{0, *chatRow}))
        return camera.fail("the customer-service row could not be tapped");
    loop.advance(kSettle);
    auto chat = shownChat(centre);
    if (!chat) return camera.fail("the customer-service row did not open the chat");
    // Questions are sent only after the chat has a conversation.
    if (!tourWait(loop, [&] { return chat->conversation() != nullptr; }, kAnswerSeconds))
        return camera.fail("the chat did not connect");

    // Texts with emoji, the robot menu, an order and a tracking card, the rating invitation.
    for (const char* question : {"话费", "菜单", "订单", "物流", "评价"})
        if (!ask(*chat, question)) return camera.fail(std::string("the responder did not answer ") + question);
    chat->scrollViewToBottom(false);
    chat->tableView()->layoutIfNeeded();
    if (!camera.snapshot("chat-rows")) return false;
    // Moves up two view heights from the bottom, clamped at the top, to photograph earlier rows. A
    // content height of 3000 and a view height of 600 give an offset of 1800; content shorter than
    // 1200 gives 0.
    chat->tableView()->setContentOffset({0, std::max(0.0, chat->tableView()->contentSize().height -
                                                               2 * chat->tableView()->bounds().height())});
    chat->tableView()->layoutIfNeeded();
    if (!camera.snapshot("chat-rows-earlier")) return false;
    chat->scrollViewToBottom(false);

    // The face panel, then the more panel.
    auto bar = chat->chatToolBar();
    bar->faceButton()->simulateTap();
    loop.advance(kSettle);
    if (!camera.snapshot("chat-face-panel")) return false;
    bar->moreButton()->simulateTap();
    loop.advance(kSettle);
    if (!camera.snapshot("chat-more-panel")) return false;

    // The canned questions; the first one goes into the input text.
    bar->moreView()->languageButton()->simulateTap();
    loop.advance(kSettle);
    // The canned questions are pushed on the chat's stack. Their first row is tapped and the list
    // comes back, photographed with its text in the input before the input is cleared.
    auto list = std::dynamic_pointer_cast<CustomLanguageViewController>(chat->navigationController()->topViewController());
    if (!list) return camera.fail("the more panel did not open the canned questions");
    list->tableView()->layoutIfNeeded();
    if (!camera.snapshot("chat-canned-questions")) return false;
    list->tableView()->simulateTapRow(ui::IndexPath{0, 0});
    loop.advance(kSettle);
    if (!camera.snapshot("chat-canned-question-picked")) return false;
    bar->endEditing(true);
    bar->inputTextView()->setText("");

    // The rating screen from the invitation's button: three stars and a comment, committed.
    auto invitation = invitationBubble(*chat);
    if (!invitation) return camera.fail("no rating invitation among the rows");
    invitation->satisfactionBtn()->simulateTap();
    loop.advance(kSettle);
    auto rating =
        std::dynamic_pointer_cast<SatisfactionViewController>(chat->navigationController()->topViewController());
    if (!rating) return camera.fail("the evaluate button did not open the rating screen");
    const auto stars = rating->starRateView();
    // The tap falls 70% across the star view at half its height, as a finger on the stars would.
    stars->simulateTapAt({stars->bounds().width() * 0.7, stars->bounds().height() / 2});
    rating->textView()->setText("回答很及时");
    loop.advance(kSettle);
    if (!camera.snapshot("chat-rating")) return false;
    // Counted before committing so the wait can see the thanks row arrive; its timeout is not
    // treated as a failure.
    const std::size_t before = messageRows(*chat);
    rating->commitBtn()->simulateTap();
    tourWait(loop, [&] { return messageRows(*chat) > before; }, kAnswerSeconds);  // the thanks
    loop.advance(kSettle);
    chat->scrollViewToBottom(false);
    if (!camera.snapshot("chat-rated")) return false;

    // The chat's left button goes back to the message centre, where the caller expects the walk to
    // end.
    chat->leftBtn()->simulateTap();
    loop.advance(kSettle);
    return true;
}

}  // namespace kvn
