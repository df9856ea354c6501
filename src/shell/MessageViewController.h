#pragma once
// The message centre "消息记录": the push messages of the message store, newest
// first, and, while the customer-service conversation is shown, one row with that
// conversation's latest chat message placed among them by time. Tapping a stored
// message marks it read and opens its page (single sign-on for a business code,
// else its address); tapping the chat row opens the customer-service chat. Rows are
// removed by swiping; removing the chat row hides the conversation until the next
// chat message arrives outside the chat screen.
//
// Opened by the My page's message bell (pushed) or by the push routing (presented
// inside a navigation controller of its own; back then dismisses it). The list is
// read from the store once, when the screen loads; afterwards it changes through
// "kMsgNotification", taps and deletions on this screen.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "shell/MessageViewCell.h"
#include "shell/MySuperViewController.h"

namespace ui {
class Label;
}

namespace kit {
class Conversation;
}

namespace kvn {


class MessageViewController : public MySuperViewController {
public:
    static constexpr const char* kTitle = "消息记录";
    static constexpr const char* kNoMessageText = "您暂时没有收到消息";
    static constexpr const char* kDeleteTitle = "删除";
    static constexpr uint32_t kBackgroundGrey = 0xEFEFEF;  // RGB 239, 239, 239

    static std::shared_ptr<MessageViewController> create();
    MessageViewController() = default;

    // Where the chat row goes among `rows` (newest first): after every stored message
    // whose date (seconds × 1000) is at or after `timestampMs`, before the first
    // older one. A date that does not parse counts as 0.
    static std::size_t chatRowIndex(const std::vector<MessageRow>& rows, std::int64_t timestampMs);

    // --- state ---
    const std::vector<MessageRow>& dataArr() const { return dataArr_; }
    const std::shared_ptr<kit::Conversation>& conversation() const { return conversation_; }
    const std::shared_ptr<ui::Label>& noMessageLab() const { return noMessageLab_; }
    bool isShowCustomer() const { return isShowCustomer_; }
    bool isReloadData() const { return isReloadData_; }
    bool isPushChatView() const { return isPushChatView_; }

    // A new message: a stored one goes to the top; a chat message replaces the chat
    // row at the top while the conversation is shown.
    void msgNotifi(const fnd::Notification& notification);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Pops this screen; dismisses it when it was presented on its own.
    void leftBarButtonItemClick(ui::Button& sender) override;

    // --- the table ---
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                            const ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void willDisplayCell(ui::TableView& tableView, ui::TableViewCell& cell, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    ui::TableViewCellEditingStyle editingStyleForRowAtIndexPath(ui::TableView& tableView,
                                                                const ui::IndexPath& indexPath) override;
    std::string titleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView& tableView,
                                                                  const ui::IndexPath& indexPath) override;

private:
    std::optional<std::size_t> chatRow() const;
    void updateNoMessageLab();
    // Drops the cached row heights and reloads the table.
    void reloadTable();
    void openPage(const std::shared_ptr<ui::ViewController>& screen);

    std::vector<MessageRow> dataArr_;
    std::shared_ptr<kit::Conversation> conversation_;
    std::shared_ptr<ui::Label> noMessageLab_;
    bool isShowCustomer_ = false;
    bool isReloadData_ = false;
    bool isPushChatView_ = false;

    fnd::ObserverToken messageObserver_;
    // Row heights, measured on a template cell; dropped on every insert, delete and reload.
    std::map<int, double> heightCache_;
    std::shared_ptr<MessageViewCell> templateCell_;
};

}  // namespace kvn
