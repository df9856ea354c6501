/*
 * Drives the customer-service chat screen. The screen keeps two lists in step: messages_, the
 * conversation's messages in order, and dataSource_, the table rows built from them. In
 * dataSource_, a time-text row comes before any message more than kTimeRowGapMs away from the last
 * time row, which is tracked in chatTagDate_. Opening the screen logs in through EMIMHelper, and
 * the login's answer fetches the conversation and loads the first page. After that, kit delegate
 * calls, the input bar, the more panel, router events from cells and the image picker all end in
 * addMessage, a single-row reload or a resend. Callbacks that change rows run on the main loop
 * through whileAlive, so a closed screen is not touched, and they find rows again by message id.
 */
#include "chat/ChatViewController.h"

#include "chat/ChatSendHelper.h"
#include "chat/EMChatTimeCell.h"
#include "chat/EMChatViewCell.h"
#include "chat/EMIMHelper.h"
#include "chat/Emoji.h"
#include "chat/MessageExt.h"
#include "chat/MessageReadManager.h"
#include "chat/XHMessageTextView.h"
#include "core/NSDateCategory.h"
#include "core/NSLocalizedString.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WhileAlive.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TableView.h"
#include "shell/UIViewControllerHUD.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>

namespace kvn {

namespace {

// One grey serves both the root view and the table, so their backgrounds match.
const ui::Color kChatGrey = ui::Color::rgba(235 / 255.0, 235 / 255.0, 235 / 255.0);

// Current time in whole milliseconds since 1970, the unit of message timestamps and chatTagDate_;
// e.g. 12.3456 s floors to 12345.
std::int64_t nowMilliseconds() {
    return static_cast<std::int64_t>(std::floor(fnd::Date::now().timeIntervalSince1970() * 1000));
}

// Gives the message model of a row, or null for a time row, so callers handle both row kinds with
// one null check.
std::shared_ptr<MessageModel> modelOf(const ChatViewController::Row& row) {
    const auto* model = std::get_if<std::shared_ptr<MessageModel>>(&row);
    return model ? *model : nullptr;
}

// Reads a typed value from router event info; a missing key and a value stored under a different
// type both give T{} (an empty string, a null pointer), so callers test for empty rather than for
// presence.
template <class T>
T infoValue(const RouterUserInfo& info, const char* key) {
    auto it = info.find(key);
    if (it == info.end()) return T{};
    if (const T* value = std::any_cast<T>(&it->second)) return *value;
    return T{};
}

// The first body stands for the whole message in these helpers; a message with no bodies counts as
// not fetched.
bool thumbnailFetched(const kit::Message& message) {
    return !message.messageBodies.empty() &&
           message.messageBodies.front().thumbnailDownloadStatus == kit::kAttachmentFetched;
}

bool fileFetched(const kit::Message& message) {
    return !message.messageBodies.empty() &&
           message.messageBodies.front().attachmentDownloadStatus == kit::kAttachmentFetched;
}

// Type of the first body, or 0 when the message has no body.
int bodyType(const kit::Message& message) {
    return message.messageBodies.empty() ? 0 : message.messageBodies.front().type;
}

// Links in messages open only when they are web addresses.
bool isWebAddress(const std::string& url) {
    std::string lower;
    for (char c : url.substr(0, 8)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

}  // namespace

// Needs the screen to be owned by a shared_ptr, as it is when built through make, because it uses
// shared_from_this.
std::weak_ptr<ChatViewController> ChatViewController::weakSelf() {
    return std::static_pointer_cast<ChatViewController>(shared_from_this());
}

// The second argument is stored as saleType_, and CustomerServiceExt::ext turns it into each sent
// text's and picture's ext.
std::shared_ptr<ChatViewController> ChatViewController::initWithChatter(const std::string& chatter,
                                                                        std::int64_t saleType) {
    return ui::ViewController::make<ChatViewController>(chatter, saleType);
}

ChatViewController::ChatViewController(std::string chatter, std::int64_t saleType)
    : chatter_(std::move(chatter)), saleType_(saleType) {}

// Takes the screen off the refresh header and the input bar as the screen goes away.
ChatViewController::~ChatViewController() {
    if (slimeView_) {
        slimeView_->setDelegate({});
        slimeView_->setHandler({});
    }
    if (chatToolBar_) chatToolBar_->delegate.reset();
}

// ---- opening ----

void ChatViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    // The screen starts with the connecting title; loginFinished and didConnectionStateChanged
    // switch it later.
    createNavigationBarWithTitle(kConnectingTitle, true, std::string(kClearImage));

    // shared_from_this here relies on the screen already being owned by a shared_ptr.
    auto self = std::static_pointer_cast<ChatViewController>(shared_from_this());
    const std::weak_ptr<ChatViewController> weak = self;
    // The completion may run at once, before the table exists: it only builds the rows then.
    EMIMHelper::defaultHelper().loginEasemobSDK(fnd::whileAlive(weak, &ChatViewController::loginFinished));

    // On each return to the foreground, every row is rebuilt from messages_ and the table is
    // reloaded, so time rows are formatted again.
    activeObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kApplicationDidBecomeActiveNotification,
        fnd::whileAlive(weak, [](const auto& screen, const fnd::Notification&) {
            screen->rebuildRows();
            screen->reloadTable();
        }));

    auto root = view();
    root->setBackgroundColor(kChatGrey);
    auto im = kit::InstantMessagingClient::shared();
    // Removing before adding keeps this screen registered as a kit delegate only once, even if
    // this code runs again.
    const std::weak_ptr<kit::InstantMessagingDelegate> delegate = self;
    im->removeDelegate(delegate);
    im->addDelegate(delegate);

    isScrollToBottom_ = true;
    const ui::Rect bounds = root->bounds();
    // The table fills the space between the kBarHeight top bar and the input bar: its height is
    // the view height minus the toolbar's default height minus kBarHeight.
    addTableViewTop(kBarHeight, bounds.height() - DXMessageToolBar::defaultHeight() - kBarHeight);
    auto table = tableView();
    table->setBackgroundColor(kChatGrey);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);

    longPress_ = ui::LongPressGestureRecognizer::create(
        fnd::whileAlive(weak, [](const auto& screen, ui::GestureRecognizer& recognizer) {
            // Only the Began state acts, so one press opens the menu once rather than on every
            // finger movement.
            if (recognizer.state() == ui::GestureState::Began)
                screen->handleLongPressAt(recognizer.locationInView(screen->tableView().get()));
        }));
    longPress_->setMinimumPressDuration(0.5);
    table->addGestureRecognizer(longPress_);

    // Pull-to-refresh loads the next page and ends the spinner right away, because
    // loadMoreMessages reads the page synchronously and defers only the table update.
    slimeView_ = ui::RefreshHeader::attach(table, fnd::whileAlive(weak, [](const auto& screen) {
        screen->loadMoreMessages();
        screen->slimeView()->endRefreshing();
    }));

    // The bar sits flush with the bottom; the flexible top margin keeps it there when the view
    // resizes.
    chatToolBar_ = DXMessageToolBar::initWithFrame(ui::Rect::make(
        0, bounds.height() - DXMessageToolBar::defaultHeight(), bounds.width(), DXMessageToolBar::defaultHeight()));
    chatToolBar_->setAutoresizingMask(ui::AutoresizingFlexibleTopMargin | ui::AutoresizingFlexibleRightMargin);
    chatToolBar_->delegate = std::weak_ptr<DXMessageToolBarDelegate>(self);
    root->addSubview(chatToolBar_);
    // The bar stays hidden until a login succeeds (loginFinished shows it), so nothing can be
    // typed before a conversation exists.
    if (!EMIMHelper::defaultHelper().isLoginSDK()) chatToolBar_->setHidden(true);

    if (chatToolBar_->moreView()) chatToolBar_->moreView()->delegate = std::weak_ptr<DXChatBarMoreViewDelegate>(self);
    // A tap anywhere closes the keyboard; cancelsTouchesInView is false, so cells and buttons
    // still get the same tap.
    auto tap = ui::TapGestureRecognizer::create(fnd::whileAlive(
        weak, [](const auto& screen, ui::GestureRecognizer&) { screen->chatToolBar()->endEditing(true); }));
    tap->setCancelsTouchesInView(false);
    // A tap in the input bar is the bar's own: in the text it moves the cursor and the typing goes on.
    tap->shouldReceiveTouch = [weak](ui::GestureRecognizer&, const ui::Touch& touch) {
        const auto screen = weak.lock();
        const auto landed = touch.view.lock();
        // The touch is refused only when it lands inside the bar; if the screen, the bar or the
        // touched view is gone, the recognizer receives it.
        return !screen || !screen->chatToolBar() || !landed || !landed->isDescendantOf(*screen->chatToolBar());
    };
    root->addGestureRecognizer(tap);
}

void ChatViewController::loginFinished(bool success) {
    // After a failed login the screen keeps the connecting title and the hidden bar.
    if (!success) return;
    // Conversation type 0; incoming messages and reloads are later filtered against this
    // conversation's chatter.
    conversation_ = kit::InstantMessagingClient::shared()->conversationForChatter(chatter_, 0);
    if (conversation_) conversation_->markAllMessagesAsRead();
    if (chatToolBar_) chatToolBar_->setHidden(false);
    if (titleLab()) titleLab()->setText(kConnectedTitle);
    // With messages_ still empty, this loads the first page of kPageSize (20) messages.
    loadMoreMessages();
    reloadTable();
}

void ChatViewController::reloadTable() {
    if (tableView()) tableView()->reloadData();
}

// ---- rows ----

std::vector<ChatViewController::Row> ChatViewController::formatMessages(
    const std::vector<std::shared_ptr<kit::Message>>& messages) {
    std::vector<Row> rows;
    // Reserves room for one time row per four messages on top of the messages; e.g. 20 messages
    // reserve 20 + 5 + 1 = 26.
    rows.reserve(messages.size() + messages.size() / 4 + 1);
    // Taken once for the whole run of rows: the account name and the time rows' clock.
    const std::string own = MessageModelManager::ownAccountName();
    // The formatter is built only when the first time row is needed, so a batch with no gaps never
    // builds one.
    std::optional<NSDateCategory::TimeRowFormatter> times;
    for (const auto& message : messages) {
        if (!message) continue;
        const std::int64_t date = message->timestamp;
        // The gap is measured from the last time row in either direction, not from the previous
        // message; e.g. after a reset to 0 a real first timestamp is far away and gets a row, then
        // messages at +30 s and +59 s share that row and one at +61 s starts a new one.
        if (std::llabs(date - chatTagDate_) > kTimeRowGapMs) {
            if (!times) times.emplace();
            rows.emplace_back(times->formattedTime(fnd::Date(static_cast<double>(date) / 1000)));
            // chatTagDate_ moves on as rows are built, so the next call of formatMessages,
            // including addMessage's one-message calls, continues the same run.
            chatTagDate_ = date;
        }
        // The account name is passed so it is looked up once per batch rather than once per
        // message.
        rows.emplace_back(MessageModelManager::modelWithMessage(message, own));
    }
    return rows;
}

void ChatViewController::rebuildRows() {
    // A full rebuild starts a new run of time rows, so the top message keeps its time.
    chatTagDate_ = 0;
    dataSource_ = formatMessages(messages_);
}

void ChatViewController::loadMoreMessages() {
    if (!conversation_) return;
    // Asks for everything loaded so far plus one page, e.g. 40 loaded asks for 60, with a time
    // bound 1 ms past now so the latest messages are included.
    const std::size_t count = messages_.size() + kPageSize;
    auto loaded = conversation_->loadNumbersOfMessages(count, nowMilliseconds() + 1);
    // An empty answer leaves messages_ and the rows as they were.
    if (loaded.empty()) return;
    messages_ = std::move(loaded);
    const std::size_t before = dataSource_.size();
    rebuildRows();
    // Counts the new rows, time rows included; e.g. 26 rows before and 52 after gives 26. If the
    // rebuild yields fewer rows than before, this is 0 instead of an unsigned wrap.
    const std::size_t added = dataSource_.size() > before ? dataSource_.size() - before : 0;
    fnd::dispatch::main(fnd::whileAlive(weakSelf(), [added](const auto& self) {
        auto table = self->tableView();
        if (!table) return;
        table->reloadData();
        // Older messages are put in front, so the last new row is at index added - 1; scrolling it
        // to the top keeps the reader at the row they were on, e.g. 26 added puts row 25 at the
        // top.
        const std::size_t row = added > 0 ? added - 1 : 0;
        if (row < self->dataSource_.size())
            table->scrollToRowAtIndexPath(ui::IndexPath{0, static_cast<int>(row)}, ui::TableViewScrollPosition::Top,
                                          false);
    }));
    // Only the first `added` rows are checked, since the new older messages sit at the front of
    // dataSource_.
    fetchMissingAttachments(added);
}

// Images and videos fetch their thumbnails and reload their row when an answer without error comes
// back; voice messages fetch the whole file with an empty completion, and their row is reloaded by
// didMessageAttachmentsStatusChanged.
void ChatViewController::fetchMissingAttachments(std::size_t rowCount) {
    auto im = kit::InstantMessagingClient::shared();
    for (std::size_t i = 0; i < rowCount && i < dataSource_.size(); ++i) {
        auto model = modelOf(dataSource_[i]);
        if (!model || !model->message) continue;
        const auto& message = model->message;
        const int type = bodyType(*message);
        if ((type == kit::kMessageBodyImage || type == kit::kMessageBodyVideo) && !thumbnailFetched(*message)) {
            im->asyncFetchMessageThumbnail(message, reloadWhenFetched(message));
        } else if (type == kit::kMessageBodyVoice && !fileFetched(*message)) {
            im->asyncFetchMessage(message, {});
        }
    }
}

// An answer with an error leaves the row as it is; an answer without one reloads only that
// message's row.
kit::ImCompletion ChatViewController::reloadWhenFetched(std::shared_ptr<kit::Message> message) {
    return fnd::whileAlive(weakSelf(), [message = std::move(message)](const auto& self,
                                                                       const std::optional<kit::ImError>& error) {
        if (!error) self->reloadTableViewDataWithMessage(message);
    });
}

void ChatViewController::addMessage(const std::shared_ptr<kit::Message>& message) {
    if (!message) return;
    // messages_ grows at once, but the rows wait in addedRows_; formatMessages advances
    // chatTagDate_ now, so the next added message is compared with this one's time row.
    messages_.push_back(message);
    auto rows = formatMessages({message});
    addedRows_.insert(addedRows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    // A flood of messages is shown with one reload per loop turn, not one per message.
    if (addedRowsQueued_) return;
    addedRowsQueued_ = true;
    fnd::dispatch::main(fnd::whileAlive(weakSelf(), [](const auto& self) {
        self->addedRowsQueued_ = false;
        // The batch is moved out and the buffer cleared before the table work, and the clear
        // leaves the moved-from vector in a known empty state for the next batch.
        auto added = std::move(self->addedRows_);
        self->addedRows_.clear();
        self->dataSource_.insert(self->dataSource_.end(), std::make_move_iterator(added.begin()),
                                 std::make_move_iterator(added.end()));
        auto table = self->tableView();
        if (!table) return;
        table->reloadData();
        // After each batch the table scrolls, animated, to the last row, the newest message.
        if (!self->dataSource_.empty())
            table->scrollToRowAtIndexPath(ui::IndexPath{0, static_cast<int>(self->dataSource_.size() - 1)},
                                          ui::TableViewScrollPosition::Bottom, true);
    }));
}

// Linear search over message rows only (time rows have no model); the first match wins.
std::optional<std::size_t> ChatViewController::rowOfMessageId(const std::string& messageId) const {
    for (std::size_t i = 0; i < dataSource_.size(); ++i) {
        auto model = modelOf(dataSource_[i]);
        if (model && model->message && model->message->messageId == messageId) return i;
    }
    return std::nullopt;
}

void ChatViewController::reloadTableViewDataWithMessage(const std::shared_ptr<kit::Message>& message) {
    // Messages of other chatters, and calls made before any conversation or rows exist, are
    // ignored.
    if (!message || !conversation_ || message->conversationChatter != conversation_->chatter() ||
        dataSource_.empty())
        return;
    // The id is checked here to skip a needless dispatch, and checked again on the main loop.
    if (!rowOfMessageId(message->messageId)) return;
    // The model is built now from the updated message, so the row shows its new attachment or
    // delivery state.
    auto model = MessageModelManager::modelWithMessage(message);
    fnd::dispatch::main(fnd::whileAlive(weakSelf(), [model, id = message->messageId](const auto& self) {
        // Found again now: rows may have changed since the reload was asked for.
        const auto row = self->rowOfMessageId(id);
        if (!row) return;
        self->dataSource_[*row] = model;
        self->reloadTable();
    }));
}

// ---- table ----

int ChatViewController::numberOfRowsInSection(ui::TableView&, int) { return static_cast<int>(dataSource_.size()); }

std::shared_ptr<ui::TableViewCell> ChatViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                             const ui::IndexPath& indexPath) {
    // A row past the end returns an empty cell instead of reading outside dataSource_.
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (row >= dataSource_.size()) return ui::TableViewCell::create();
    if (const auto* text = std::get_if<std::string>(&dataSource_[row])) {
        auto cell = std::dynamic_pointer_cast<EMChatTimeCell>(
            tableView.dequeueReusableCellWithIdentifier(EMChatTimeCell::kIdentifier));
        if (!cell) cell = EMChatTimeCell::create();
        cell->timeLab()->setText(*text);
        return cell;
    }
    auto model = modelOf(dataSource_[row]);
    // The reuse identifier comes from the model, so each message kind reuses only cells of its own
    // layout.
    const std::string identifier = EMChatViewBaseCell::cellIdentifierForMessageModel(*model);
    auto cell = std::dynamic_pointer_cast<EMChatViewCell>(tableView.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = EMChatViewCell::initWithMessageModel(model, identifier);
        cell->setBackgroundColor(ui::Color::clear());
        // A new cell gets one of two avatar images, chosen by the model's isSender.
        cell->headImageView()->setImage(ui::Image::named(model->isSender ? "用户默认头像" : "客服头像"));
    } else {
        cell->setMessageModel(model);
    }
    return cell;
}

double ChatViewController::heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (row >= dataSource_.size()) return 0;
    auto model = modelOf(dataSource_[row]);
    // Time rows have a fixed height; message rows ask the cell class to measure the model.
    if (!model) return EMChatTimeCell::kHeight;
    return EMChatViewCell::tableView(tableView, indexPath, *model);
}

void ChatViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    // Dragging the table closes the keyboard.
    if (chatToolBar_) chatToolBar_->endEditing(true);
}

void ChatViewController::scrollViewToBottom(bool animated) {
    auto table = tableView();
    if (!table) return;
    // The offset is the content height minus the visible height, applied only when the content
    // overflows; e.g. 1200 of content in a 500-tall table scrolls to y 700, while 400 of content
    // stays put.
    const double content = table->contentSize().height, height = table->bounds().height();
    if (content > height) table->setContentOffset(ui::Point{0, content - height}, animated);
}

// ---- appearing and leaving ----

void ChatViewController::viewWillAppear(bool animated) {
    MySuperViewController::viewWillAppear(animated);
    // isScrollToBottom_ is cleared only when the picture browser opens, so the first return from
    // it keeps the scroll position, and then the flag is set back.
    if (isScrollToBottom_) scrollViewToBottom(true);
    else isScrollToBottom_ = true;
}

void ChatViewController::viewWillDisappear(bool animated) {
    MySuperViewController::viewWillDisappear(animated);
    // Leaving the screen marks every message read, as opening it did after the login.
    if (conversation_) conversation_->markAllMessagesAsRead();
}

void ChatViewController::closeScreen() {
    // When isHome() is true the screen is dismissed, through its navigation controller or on its
    // own if it has none; otherwise it is popped from its navigation controller.
    if (isHome()) {
        auto presented = navigationController() ? std::static_pointer_cast<ui::ViewController>(navigationController())
                                                : shared_from_this();
        presented->dismissViewController(true);
    } else if (auto navigation = navigationController()) {
        navigation->popViewController(true);
    }
}

void ChatViewController::leftBarButtonItemClick(ui::Button&) {
    // Drops the foreground observer and the kit delegate before closing, so no more events reach
    // this screen.
    activeObserver_ = {};
    kit::InstantMessagingClient::shared()->removeDelegate(
        std::weak_ptr<kit::InstantMessagingDelegate>(std::static_pointer_cast<ChatViewController>(shared_from_this())));
    // A conversation with no latest message is removed from the kit, so an empty chat leaves no
    // conversation behind.
    if (conversation_ && !conversation_->latestMessage())
        kit::InstantMessagingClient::shared()->removeConversationByChatter(conversation_->chatter(), false, true);
    closeScreen();
}

void ChatViewController::rightBarButtonItemClick(ui::Button&) { deleteAllMessages(); }

void ChatViewController::deleteAllMessages() {
    auto self = shared_from_this();
    // With no rows it only shows a hint and changes nothing.
    if (dataSource_.empty()) {
        UIViewControllerHUD::showHint(self, "无信息");
        return;
    }
    UIViewControllerHUD::showHint(self, "删除中...");
    // The store, the rows and messages_ are cleared together, so a later loadMoreMessages starts
    // from an empty history.
    if (conversation_) conversation_->removeAllMessages();
    dataSource_.clear();
    messages_.clear();
    reloadTable();
    UIViewControllerHUD::hideHud(self);
}

// ---- the kit ----

void ChatViewController::didReceiveMessage(const std::shared_ptr<kit::Message>& message) {
    // Only messages of this screen's conversation are added, and none arrive before the login has
    // set the conversation.
    if (!message || !conversation_ || message->conversationChatter != conversation_->chatter()) return;
    addMessage(message);
}

void ChatViewController::didSendMessage(const std::shared_ptr<kit::Message>& message,
                                        const std::optional<kit::ImError>&) {
    if (!message) return;
    // A row found by id is always a message row, so modelOf below is not null; the shown model's
    // delivery state is updated in place.
    const auto row = rowOfMessageId(message->messageId);
    if (!row) return;
    modelOf(dataSource_[*row])->message->deliveryState = message->deliveryState;
    reloadTable();
}

void ChatViewController::didMessageAttachmentsStatusChanged(const std::shared_ptr<kit::Message>& message,
                                                            const std::optional<kit::ImError>& error) {
    if (error || !message) return;
    // A row is reloaded only when the part it shows is ready: the thumbnail for images and videos,
    // the whole file for voice.
    const int type = bodyType(*message);
    if (((type == kit::kMessageBodyImage || type == kit::kMessageBodyVideo) && thumbnailFetched(*message)) ||
        (type == kit::kMessageBodyVoice && fileFetched(*message)))
        reloadTableViewDataWithMessage(message);
}

void ChatViewController::didFetchingMessageAttachments(const std::shared_ptr<kit::Message>&, double progress) {
    // Progress is only logged; the rows do not change.
    fnd::AppLog::log(fnd::format("attachment progress %f", progress));
}

void ChatViewController::didLoginFromOtherDevice() { showLoginElsewhereAlert(); }
void ChatViewController::didRemovedFromServer() { showLoginElsewhereAlert(); }

void ChatViewController::didConnectionStateChanged(kit::ConnectionState state) {
    if (!conversation_) return;  // still connecting: the login's answer sets the state
    const bool connected = state == kit::ConnectionState::Connected;
    if (titleLab()) titleLab()->setText(connected ? kConnectedTitle : kConnectingTitle);
    if (!chatToolBar_) return;
    // Editing ends before the bar hides, so the keyboard does not stay up for a hidden bar.
    if (!connected) chatToolBar_->endEditing(true);
    chatToolBar_->setHidden(!connected);
}

void ChatViewController::showLoginElsewhereAlert() {
    // alertShown_ is never reset, so a login from another device and a removal from the server
    // together show at most one alert per screen.
    if (alertShown_) return;
    alertShown_ = true;
    ui::AlertView::create("温馨提示", "您的账号已经在别的设备登陆",
                          std::weak_ptr<ui::AlertViewDelegate>(
                              std::static_pointer_cast<ChatViewController>(shared_from_this())),
                          std::string("确定"))
        ->show();
}

// Every button of the alert closes the screen.
void ChatViewController::clickedButtonAtIndex(ui::AlertView&, int) { closeScreen(); }

// ---- the input bar and its panels ----

void ChatViewController::didChangeFrameToHeight(double toHeight) {
    // The view height is read once, now; the animation puts the table between the top bar and the
    // input bar's new top, e.g. a 667 view with a 260 bar and a 64 top bar gives 343.
    const double height = view()->bounds().height();
    ui::View::animate(0.3, fnd::whileAlive(weakSelf(), [toHeight, height](const auto& self) {
        if (!self->tableView()) return;
        ui::Rect frame = self->tableView()->frame();
        frame.origin.y = kBarHeight;
        frame.size.height = height - toHeight - kBarHeight;
        self->tableView()->setFrame(frame);
    }));
    // Scrolls so the newest message stays visible above the raised bar.
    scrollViewToBottom(true);
}

void ChatViewController::inputTextViewWillBeginEditing(XHMessageTextView&) {
    // Clears the shared menu's items, so the copy item a long press put there does not show up in
    // the text view's menu.
    ui::EditMenu::shared().setMenuItems({});
}

void ChatViewController::didSendText(const std::string& text) {
    // Empty texts are dropped.
    if (!text.empty()) sendTextMessage(text);
}

void ChatViewController::sendTextMessage(const std::string& text) {
    if (!conversation_) return;
    // The returned message is shown at once; didSendMessage later updates its delivery state
    // through its id.
    addMessage(ChatSendHelper::sendTextMessageWithString(text, conversation_->chatter(), false, false,
                                                         CustomerServiceExt::ext(saleType_)));
}

void ChatViewController::sendImageMessage(const std::shared_ptr<ui::Image>& image) {
    if (!conversation_ || !image) return;
    addMessage(ChatSendHelper::sendImageMessageWithImage(image, conversation_->chatter(), false, false,
                                                         CustomerServiceExt::ext(saleType_)));
}

void ChatViewController::presentPicker(ui::ImagePickerSourceType source) {
    // The keyboard is closed before the picker covers the screen.
    chatToolBar_->endEditing(true);
    auto picker = ui::ImagePickerController::create();
    picker->setSourceType(source);
    picker->setAllowsEditing(false);
    picker->setDelegate(std::weak_ptr<ui::ImagePickerControllerDelegate>(
        std::static_pointer_cast<ChatViewController>(shared_from_this())));
    presentViewController(picker, true);
}

void ChatViewController::moreViewTakePicAction(DXChatBarMoreView&) { presentPicker(ui::ImagePickerSourceType::Camera); }

void ChatViewController::moreViewPhotoAction(DXChatBarMoreView&) {
    presentPicker(ui::ImagePickerSourceType::PhotoLibrary);
}

void ChatViewController::imagePickerControllerDidFinishPickingMedia(ui::ImagePickerController& picker,
                                                                    const ui::ImagePickerInfo& info) {
    // The picker is dismissed first, then the unedited original image is sent.
    picker.dismissViewController(true);
    sendImageMessage(info.originalImage);
}

void ChatViewController::moreViewLanguageAction(DXChatBarMoreView&) {
    chatToolBar_->endEditing(true);
    auto list = CustomLanguageViewController::create();
    // A chosen stock question is put into the input field for the user to edit or send; it is not
    // sent directly.
    list->languageBlock = fnd::whileAlive(weakSelf(), [](const auto& self, const std::string& question) {
        auto input = self->chatToolBar()->inputTextView();
        input->becomeFirstResponder();
        input->setText(question);
    });
    pushViewController(list);
}

// ---- rating reply ----

void ChatViewController::commitSatisfactionWithExt(const fnd::Json& ext, const std::shared_ptr<MessageModel>&) {
    if (!conversation_) return;
    // The message is built by hand: it is addressed to this conversation's chatter, its body is
    // the emoticon conversion of an empty text, and the rating data sits under "weichat" in ext.
    auto message = std::make_shared<kit::Message>();
    message->to = conversation_->chatter();
    message->conversationChatter = conversation_->chatter();
    message->messageBodies.push_back(
        kit::MessageBody::makeText(ConvertToCommonEmoticonsHelper::convertToCommonEmoticons("")));
    message->ext = fnd::Json{{"weichat", ext}};
    // The conversation is captured by value, so the removal below still works after the screen is
    // gone.
    auto conversation = conversation_;
    kit::InstantMessagingClient::shared()->asyncSendMessage(
        message, [] {},
        [reload = fnd::whileAlive(weakSelf(), &ChatViewController::reloadTable), conversation, message](
            const std::shared_ptr<kit::Message>&, const std::optional<kit::ImError>& error) {
            if (!error) reload();
            // The reply never shows in the chat, sent or not, also once the screen is gone.
            conversation->removeMessage(message);
        });
}

// ---- router events ----

void ChatViewController::routerEventWithName(const std::string& eventName, const RouterUserInfo& userInfo) {
    if (eventName == kRouterEventTextURLTapEventName) {
        const auto url = infoValue<std::string>(userInfo, "url");
        // Only non-empty http and https links are opened; any other scheme, e.g. "tel:123", is
        // ignored.
        if (!url.empty() && isWebAddress(url)) ui::Application::shared().openURL(url);
    } else if (eventName == kRouterEventImageBubbleTapEventName) {
        // A missing or wrongly typed model arrives as null, and chatImageCellBubblePressed returns
        // early on it.
        chatImageCellBubblePressed(infoValue<std::shared_ptr<MessageModel>>(userInfo, "message"));
    } else if (eventName == kResendButtonTapEventName) {
        resend(infoValue<std::shared_ptr<EMChatViewCell>>(userInfo, kShouldResendCell));
    } else if (eventName == kRouterEventMenuTapEventName) {
        // A robot-menu choice is sent as an ordinary text message; an empty text sends nothing.
        const auto text = infoValue<std::string>(userInfo, "text");
        if (!text.empty()) sendTextMessage(text);
    } else if (eventName == kRouterEventSatisfactionBubbleTapEventName) {
        auto model = infoValue<std::shared_ptr<MessageModel>>(userInfo, "message");
        if (!model) return;
        auto rating = SatisfactionViewController::create();
        rating->messageModel = model;
        // The rating screen's commit comes back to this screen through commitSatisfactionWithExt.
        rating->delegate = std::weak_ptr<SatisfactionDelegate>(
            std::static_pointer_cast<ChatViewController>(shared_from_this()));
        pushViewController(rating);
    }
}

void ChatViewController::resend(const std::shared_ptr<ui::TableViewCell>& row) {
    auto cell = std::dynamic_pointer_cast<EMChatViewCell>(row);
    if (!cell || !cell->messageModel() || !cell->messageModel()->message) return;
    const auto& message = cell->messageModel()->message;
    // A row left over from before a clear has nothing to resend.
    if (!rowOfMessageId(message->messageId)) return;
    // Marking the message as delivering and reloading before the resend lets the failed mark go
    // away at once.
    message->deliveryState = kit::kDelivering;
    cell->setNeedsLayout();
    reloadTable();
    kit::InstantMessagingClient::shared()->asyncResendMessage(message);
}

void ChatViewController::chatImageCellBubblePressed(const std::shared_ptr<MessageModel>& model) {
    if (!model || !model->message) return;
    auto message = model->message;
    auto im = kit::InstantMessagingClient::shared();
    const int type = bodyType(*message);
    // Only image and video bubbles react to a tap.
    if (type != kit::kMessageBodyImage && type != kit::kMessageBodyVideo) return;
    // With the thumbnail present, an image fetches its full file and opens the browser; with no
    // thumbnail, only the thumbnail is fetched and the row reloads.
    if (thumbnailFetched(*message)) {
        if (type != kit::kMessageBodyImage) return;  // videos are not played
        UIViewControllerHUD::showHudInView(shared_from_this(), view(), "正在加载图片...");
        im->asyncFetchMessage(message, fnd::whileAlive(weakSelf(), [model](const std::shared_ptr<ChatViewController>& self,
                                                                           const std::shared_ptr<kit::Message>& fetched,
                                                                           const std::optional<kit::ImError>& error) {
            UIViewControllerHUD::hideHud(self);
            // Prefers the fetched body's local path and falls back to the model's path; an error
            // or an empty path shows a failure hint instead.
            std::string path = model->localPath;
            if (fetched && !fetched->messageBodies.empty()) path = fetched->messageBodies.front().localPath;
            if (error || path.empty()) {
                UIViewControllerHUD::showHint(self, "图片加载失败！");
                return;
            }
            // Keeps the scroll position for the return from the browser (see viewWillAppear).
            self->isScrollToBottom_ = false;
            auto manager = MessageReadManager::defaultManager();
            manager->showBrowserWithImages({MessageReadManager::Photo(path)});
            self->presentViewController(manager->photoNavigationController(), true);
        }));
        return;
    }
    im->asyncFetchMessageThumbnail(message, reloadWhenFetched(message));
}

// ---- long press and copy ----

void ChatViewController::handleLongPressAt(ui::Point point) {
    auto table = tableView();
    if (!table || dataSource_.empty()) return;
    const auto indexPath = table->indexPathForRowAtPoint(point);
    if (!indexPath) return;
    const auto row = static_cast<std::size_t>(indexPath->row);
    if (row >= dataSource_.size()) return;
    auto model = modelOf(dataSource_[row]);
    // Image rows get no menu; other message rows make their cell first responder so the edit menu
    // can show.
    if (!model || model->type == kit::kMessageBodyImage) return;
    auto cell = std::dynamic_pointer_cast<EMChatViewCell>(table->cellForRowAtIndexPath(*indexPath));
    if (!cell) return;
    cell->becomeFirstResponder();
    // The row is kept for copyMenuAction, because the menu's action receives no row.
    longPressRow_ = row;
    auto& menu = ui::EditMenu::shared();
    // Only text rows get the copy item.
    if (model->type == kit::kMessageBodyText) {
        menu.setMenuItems(
            {ui::MenuItem{NSLocalizedString("复制"), fnd::whileAlive(weakSelf(), &ChatViewController::copyMenuAction)}});
    }
    const auto bubble = cell->bubbleView();
    // The menu points at the bubble, in the content view's coordinates, or at the whole cell when
    // there is no bubble.
    menu.setTargetRect(bubble ? bubble->frame() : cell->bounds(), bubble ? cell->contentView() : cell);
    menu.setMenuVisible(true, true);
}

void ChatViewController::copyMenuAction() {
    // Any message row copies, the first one too (after a rebuild it can be a message).
    if (longPressRow_ && *longPressRow_ < dataSource_.size())
        if (auto model = modelOf(dataSource_[*longPressRow_])) ui::Pasteboard::general().setString(model->content);
    // Cleared after each use, so another copy needs a new long press.
    longPressRow_.reset();
}

}  // namespace kvn
