#pragma once
// The customer-service chat: one conversation of the app user's chat account with the
// customer-service account. It logs the chat account in, loads the stored messages
// page by page with time rows between messages more than a minute apart, sends texts,
// pictures and robot-menu answers with the visitor data, shows arriving messages,
// opens pictures, resends failed messages, copies texts, clears the conversation and
// sends the rating reply.

#include "chat/CustomLanguageViewController.h"
#include "chat/DXChatBarMoreView.h"
#include "chat/DXMessageToolBar.h"
#include "chat/MessageModel.h"
#include "chat/SatisfactionViewController.h"
#include "chat/UIResponderRouter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/InstantMessagingClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImagePickerController.h"
#include "shell/MySuperViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ui {
class LongPressGestureRecognizer;
class RefreshHeader;
}

namespace kvn {

class ChatViewController : public MySuperViewController,
                           public kit::InstantMessagingDelegate,
                           public DXMessageToolBarDelegate,
                           public DXChatBarMoreViewDelegate,
                           public SatisfactionDelegate,
                           public RouterEventResponder,
                           public ui::ImagePickerControllerDelegate,
                           public ui::AlertViewDelegate {
public:
    static constexpr const char* kConnectingTitle = "正在连接客服";
    static constexpr const char* kConnectedTitle = "客服";
    static constexpr const char* kClearImage = "清空-默认";
    static constexpr std::int64_t kTimeRowGapMs = 60 * 1000;
    static constexpr std::size_t kPageSize = 20;

    // A time row (its text) or a message row.
    using Row = std::variant<std::string, std::shared_ptr<MessageModel>>;

    static std::shared_ptr<ChatViewController> initWithChatter(const std::string& chatter, std::int64_t saleType);
    ~ChatViewController() override;

    const std::string& chatter() const { return chatter_; }
    std::int64_t saleType() const { return saleType_; }
    bool isChatGroup() const { return false; }
    const std::shared_ptr<kit::Conversation>& conversation() const { return conversation_; }
    const std::vector<std::shared_ptr<kit::Message>>& messages() const { return messages_; }
    const std::vector<Row>& dataSource() const { return dataSource_; }
    std::int64_t chatTagDate() const { return chatTagDate_; }
    bool isScrollToBottom() const { return isScrollToBottom_; }
    const std::shared_ptr<DXMessageToolBar>& chatToolBar() const { return chatToolBar_; }
    const std::shared_ptr<ui::RefreshHeader>& slimeView() const { return slimeView_; }
    std::optional<std::size_t> longPressRow() const { return longPressRow_; }

    // Loads the next page of history (20 more messages).
    void loadMoreMessages();
    // Builds the rows of `messages` after the last time row `chatTagDate`.
    std::vector<Row> formatMessages(const std::vector<std::shared_ptr<kit::Message>>& messages);
    // Adds a sent or received message; its rows are appended on the next loop turn,
    // together with those of every message added before then (one reload for all).
    void addMessage(const std::shared_ptr<kit::Message>& message);
    void sendTextMessage(const std::string& text);
    void sendImageMessage(const std::shared_ptr<ui::Image>& image);
    void scrollViewToBottom(bool animated);
    // The long press on the table at `point` (the table's coordinates), began state.
    void handleLongPressAt(ui::Point point);
    // The copy item of the edit menu.
    void copyMenuAction();
    void deleteAllMessages();

    // MySuperViewController
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void leftBarButtonItemClick(ui::Button& sender) override;
    void rightBarButtonItemClick(ui::Button& sender) override;

    // table
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;

    // kit::InstantMessagingDelegate
    void didReceiveMessage(const std::shared_ptr<kit::Message>& message) override;
    void didSendMessage(const std::shared_ptr<kit::Message>& message, const std::optional<kit::ImError>& error) override;
    void didMessageAttachmentsStatusChanged(const std::shared_ptr<kit::Message>& message,
                                            const std::optional<kit::ImError>& error) override;
    void didFetchingMessageAttachments(const std::shared_ptr<kit::Message>& message, double progress) override;
    void didLoginFromOtherDevice() override;
    void didRemovedFromServer() override;
    // A lost connection shows the connecting state (title and no input bar) until it is back.
    void didConnectionStateChanged(kit::ConnectionState state) override;

    // DXMessageToolBarDelegate
    void didChangeFrameToHeight(double toHeight) override;
    void inputTextViewWillBeginEditing(XHMessageTextView& textView) override;
    void didSendText(const std::string& text) override;

    // DXChatBarMoreViewDelegate
    void moreViewTakePicAction(DXChatBarMoreView& moreView) override;
    void moreViewPhotoAction(DXChatBarMoreView& moreView) override;
    void moreViewLanguageAction(DXChatBarMoreView& moreView) override;

    // SatisfactionDelegate: sends the rating reply, never shown in the rows.
    void commitSatisfactionWithExt(const fnd::Json& ext, const std::shared_ptr<MessageModel>& messageModel) override;

    // RouterEventResponder
    void routerEventWithName(const std::string& eventName, const RouterUserInfo& userInfo) override;

    // ui::ImagePickerControllerDelegate
    void imagePickerControllerDidFinishPickingMedia(ui::ImagePickerController& picker,
                                                    const ui::ImagePickerInfo& info) override;

    // ui::AlertViewDelegate: the login-elsewhere alert's button closes the screen.
    void clickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

    ChatViewController(std::string chatter, std::int64_t saleType);

private:
    // This screen as kept callbacks hold it: they never keep a closed screen alive.
    std::weak_ptr<ChatViewController> weakSelf();
    // A thumbnail fetch's answer: the message's row is shown again while the screen lives.
    kit::ImCompletion reloadWhenFetched(std::shared_ptr<kit::Message> message);
    void loginFinished(bool success);
    void rebuildRows();
    void fetchMissingAttachments(std::size_t rowCount);
    void reloadTableViewDataWithMessage(const std::shared_ptr<kit::Message>& message);
    void chatImageCellBubblePressed(const std::shared_ptr<MessageModel>& model);
    void resend(const std::shared_ptr<ui::TableViewCell>& cell);
    void presentPicker(ui::ImagePickerSourceType source);
    void closeScreen();
    void showLoginElsewhereAlert();
    void reloadTable();
    std::optional<std::size_t> rowOfMessageId(const std::string& messageId) const;

    std::string chatter_;
    std::int64_t saleType_ = 0;
    std::shared_ptr<kit::Conversation> conversation_;
    std::vector<std::shared_ptr<kit::Message>> messages_;
    std::vector<Row> dataSource_;
    // Rows of added messages, appended by the next loop turn's update.
    std::vector<Row> addedRows_;
    bool addedRowsQueued_ = false;
    std::int64_t chatTagDate_ = 0;  // milliseconds since 1970
    bool isScrollToBottom_ = true;
    std::optional<std::size_t> longPressRow_;
    std::shared_ptr<DXMessageToolBar> chatToolBar_;
    std::shared_ptr<ui::RefreshHeader> slimeView_;
    std::shared_ptr<ui::LongPressGestureRecognizer> longPress_;
    fnd::ObserverToken activeObserver_;
    bool alertShown_ = false;
};

}  // namespace kvn
