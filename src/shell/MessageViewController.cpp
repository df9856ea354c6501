/*
 * Keeps the message centre's rows in dataArr_, which viewDidLoad fills from the message store and
 * which notifications, deletions and taps change afterwards. The table's data-source methods read
 * dataArr_ by row index. Row heights are measured on a template cell and kept in heightCache_
 * until reloadTable or a deletion clears it, so each change to dataArr_ is followed by one of
 * those. Taps set isReloadData_ or isPushChatView_, and viewWillAppear reads those flags when the
 * opened page is popped, to refresh the chat row and the table.
 */
#include "shell/MessageViewController.h"

#include <algorithm>

#include "core/BussCodeManager.h"
#include "core/FMDBManager.h"
#include "core/NSDateFormatterCategory.h"
#include "core/NewInfomationModel.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/kits/InstantMessage.h"
#include "shell/CustomView.h"
#include "shell/PTLNavigationController.h"
#include "shell/PushManager.h"
#include "shell/RoutingServices.h"
#include "shell/TSVRootViewController.h"

namespace kvn {

namespace {

constexpr uint32_t kNoMessageColor = 0x999999;
constexpr double kNoMessageFont = 18;
constexpr double kNoMessageTop = 200;

using StoredMessage = std::shared_ptr<NewInfomationModel>;
using ChatRow = std::shared_ptr<kit::Message>;

// True only for a present, non-empty string; didSelectRowAtIndexPath uses it to choose between a
// stored message's business code and its jump address.
bool nonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

std::shared_ptr<MessageViewController> MessageViewController::create() { return make<MessageViewController>(); }

// Walks the newest-first rows and stops at the first stored message older than the timestamp, so
// the chat row lands just above it. For example, dates of 1000 s and 500 s with timestampMs 700000
// give 1000000 ≥ 700000 (step on), then 500000 < 700000 (stop), so the index is 1. If no row is
// older, the index is rows.size(), the end of the list.
std::size_t MessageViewController::chatRowIndex(const std::vector<MessageRow>& rows, std::int64_t timestampMs) {
    const fnd::DateFormatter formatter = NSDateFormatterCategory::defaultDateFormatter();
    std::size_t index = 0;
    for (const auto& row : rows) {
        const auto* stored = std::get_if<StoredMessage>(&row);
        if (!stored || !*stored) {
            // Only stored messages are compared; anything else is stepped over.
            ++index;
            continue;
        }
        // A missing or unparsable date leaves 0 seconds, which is older than any positive
        // timestamp, so the walk stops at that row.
        double seconds = 0;
        if (const auto& date = (*stored)->date) {
            if (auto parsed = formatter.date(*date)) seconds = parsed->timeIntervalSince1970();
        }
        // The stored date is turned into milliseconds, the unit of the chat timestamp. A tie does
        // not count as older, so the chat row goes below stored messages of the same instant.
        if (seconds * 1000 < static_cast<double>(timestampMs)) break;
        ++index;
    }
    return index;
}

// ---- loading ---------------------------------------------------------------------------------

void MessageViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::hex(kBackgroundGrey));

    // The observer captures only a weak pointer, so a notification that arrives after the
    // controller is gone does nothing; the returned token is kept in messageObserver_.
    std::weak_ptr<MessageViewController> weak = std::static_pointer_cast<MessageViewController>(shared_from_this());
    messageObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        PushManager::kMsgNotification, [weak](const fnd::Notification& notification) {
            if (auto self = weak.lock()) self->msgNotifi(notification);
        });
    PushManager::clearNewMyVCIconHint();

    createNavigationBarWithTitle(kTitle, true);

    const ui::Rect bounds = view()->bounds();
    // The table starts below the custom bar and fills the rest of the view's height.
    addTableViewTop(kBarHeight, bounds.height() - kBarHeight);
    tableView()->setBackgroundColor(ui::Color::hex(kBackgroundGrey));

    noMessageLab_ = CustomView::creatLabForColor(ui::Color::hex(kNoMessageColor), kNoMessageFont,
                                                 ui::TextAlignment::Center, view());
    noMessageLab_->setText(kNoMessageText);
    noMessageLab_->setHidden(true);
    // Both constraints and an explicit frame are set; sizeThatFits with a zero size gives the
    // label's natural size, which is centred horizontally 200 points from the top.
    noMessageLab_->constraints().centerX().top(kNoMessageTop);
    const ui::Size labelSize = noMessageLab_->sizeThatFits(ui::Size{0, 0});
    noMessageLab_->setFrame(
        ui::Rect::make((bounds.width() - labelSize.width) / 2, kNoMessageTop, labelSize.width, labelSize.height));

    // Newest stored message first.
    auto stored = FMDBManager::shareInstance().select();
    // The store's result is read from its end, and reserve leaves room for the one chat row that
    // may be inserted below.
    dataArr_.clear();
    dataArr_.reserve(stored.size() + 1);
    for (auto it = stored.rbegin(); it != stored.rend(); ++it)
        dataArr_.emplace_back(std::make_shared<NewInfomationModel>(std::move(*it)));
    updateNoMessageLab();

    if (PushManager::isShowCustomerService()) {
        // isShowCustomer_ is set even when the conversation has no latest message and so no chat
        // row is added; the row can then first appear with a chat notification.
        isShowCustomer_ = true;
        conversation_ = PushManager::getCustomerConversation();
        if (auto latest = conversation_ ? conversation_->latestMessage() : nullptr) {
            // The chat row is placed among the stored rows by its timestamp rather than at the
            // top.
            const auto at = chatRowIndex(dataArr_, latest->timestamp);
            dataArr_.insert(dataArr_.begin() + static_cast<std::ptrdiff_t>(at), MessageRow(latest));
            updateNoMessageLab();
        }
    }
    reloadTable();
}

void MessageViewController::viewWillAppear(bool animated) {
    MySuperViewController::viewWillAppear(animated);
    // The table is refreshed only after a tap marked a row read or opened the chat. The chat row
    // is then replaced by the conversation's current latest message, which may be newer than the
    // one shown.
    if (!isReloadData_ && !isPushChatView_) return;
    if (isShowCustomer_) {
        if (auto at = chatRow()) {
            if (auto latest = conversation_ ? conversation_->latestMessage() : nullptr) dataArr_[*at] = latest;
        }
    }
    reloadTable();
    // Clearing both flags means a later appearance without a tap does not reload the table.
    isReloadData_ = false;
    isPushChatView_ = false;
}

void MessageViewController::leftBarButtonItemClick(ui::Button&) {
    // A stack deeper than this screen pops. Otherwise a presented screen is dismissed, and if
    // neither applies, a pop is still tried.
    auto nav = navigationController();
    if (nav && nav->viewControllers().size() > 1) {
        nav->popViewController(true);
        return;
    }
    // Presented by the push routing (alone or as the root of its own navigation
    // controller): leave the way it came.
    if (presentingViewController()) {
        dismissViewController(true);
        return;
    }
    if (nav) nav->popViewController(true);
}

// ---- new messages ------------------------------------------------------------------------------

void MessageViewController::msgNotifi(const fnd::Notification& notification) {
    // The object is tested against both row types. An object of any other type matches neither and
    // only reloads the table, and a null pointer of either type is ignored.
    const auto* chat = std::any_cast<ChatRow>(&notification.object);
    const auto* stored = std::any_cast<StoredMessage>(&notification.object);
    if ((chat && !*chat) || (stored && !*stored)) return;

    // While the conversation is shown, the old chat row is removed first, so the new chat message
    // replaces it at the top instead of adding a second row.
    if (chat && isShowCustomer_) {
        if (auto at = chatRow()) dataArr_.erase(dataArr_.begin() + static_cast<std::ptrdiff_t>(*at));
    }
    // A chat message is added only while the push manager reports the conversation as shown.
    // Adding one also turns isShowCustomer_ back on after the chat row was deleted.
    if (stored || (chat && PushManager::isShowCustomerService())) {
        if (chat) isShowCustomer_ = true;
        dataArr_.insert(dataArr_.begin(), stored ? MessageRow(*stored) : MessageRow(*chat));
    }
    reloadTable();
    updateNoMessageLab();
}

// Finds the first chat row by its type alone, so a null chat pointer still counts.
std::optional<std::size_t> MessageViewController::chatRow() const {
    for (std::size_t i = 0; i < dataArr_.size(); ++i)
        if (std::holds_alternative<ChatRow>(dataArr_[i])) return i;
    return std::nullopt;
}

void MessageViewController::updateNoMessageLab() {
    // The label is hidden whenever any row exists, even when that row is only the chat row.
    if (noMessageLab_) noMessageLab_->setHidden(!dataArr_.empty());
}

void MessageViewController::reloadTable() {
    // Heights are cached by row index, and any insert or removal shifts the indices, so the cache
    // is dropped before each reload.
    heightCache_.clear();
    if (tableView()) tableView()->reloadData();
}

// ---- the table ---------------------------------------------------------------------------------

int MessageViewController::numberOfRowsInSection(ui::TableView&, int) { return static_cast<int>(dataArr_.size()); }

std::shared_ptr<ui::TableViewCell> MessageViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<MessageViewCell>(
        tableView.dequeueReusableCellWithIdentifier(MessageViewCell::kReuseIdentifier));
    if (!cell) cell = MessageViewCell::create(ui::TableViewCellStyle::Subtitle, MessageViewCell::kReuseIdentifier);
    const auto row = static_cast<std::size_t>(indexPath.row);
    // An index past the end fills the cell as an empty row instead of reading out of range.
    cell->setCellForModel(row < dataArr_.size() ? dataArr_[row] : MessageRow{});
    return cell;
}

double MessageViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (auto cached = heightCache_.find(indexPath.row); cached != heightCache_.end()) return cached->second;
    // One template cell, created on first use, is filled with the row and measured. Its
    // contentHeight uses the screen width, so the table's width does not change the result.
    if (!templateCell_) templateCell_ = MessageViewCell::create();
    const auto row = static_cast<std::size_t>(indexPath.row);
    templateCell_->setCellForModel(row < dataArr_.size() ? dataArr_[row] : MessageRow{});
    const double height = templateCell_->contentHeight();
    heightCache_[indexPath.row] = height;
    return height;
}

void MessageViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) {
    // Zero insets let the separator run the full width of the cell.
    cell.setSeparatorInset(ui::EdgeInsets{0, 0, 0, 0});
}

bool MessageViewController::canEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) { return true; }

ui::TableViewCellEditingStyle MessageViewController::editingStyleForRowAtIndexPath(ui::TableView&,
                                                                                   const ui::IndexPath&) {
    return ui::TableViewCellEditingStyle::Delete;
}

std::string MessageViewController::titleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView&,
                                                                                     const ui::IndexPath&) {
    return kDeleteTitle;
}

void MessageViewController::commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                                               const ui::IndexPath& indexPath) {
    if (style != ui::TableViewCellEditingStyle::Delete) return;
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (row >= dataArr_.size()) return;

    const MessageRow element = dataArr_[row];
    // Deleting the chat row hides the conversation: the push manager's flag is set to "NO" and all
    // its messages are marked read. conversation_ is empty when the conversation was hidden at
    // load, so the push manager is asked again.
    if (std::holds_alternative<ChatRow>(element)) {
        isShowCustomer_ = false;
        PushManager::isUpdateShowCustomerService("NO");
        auto conversation = conversation_ ? conversation_ : PushManager::getCustomerConversation();
        if (conversation) conversation->markAllMessagesAsRead();
    } else if (const auto* stored = std::get_if<StoredMessage>(&element); stored && *stored) {
        // A stored row is removed from the message store by its msgid before it leaves the list.
        PushManager::deleteDataForMsgId((*stored)->msgid);
    }

    dataArr_.erase(dataArr_.begin() + static_cast<std::ptrdiff_t>(row));
    // The cache is cleared before the animated delete because every later row moves up one index.
    heightCache_.clear();
    tableView.deleteRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::Fade);
    updateNoMessageLab();
}

void MessageViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (row >= dataArr_.size()) return;
    auto& services = RoutingServices::shared();
    const MessageRow element = dataArr_[row];

    if (const auto* chat = std::get_if<ChatRow>(&element); chat && *chat) {
        // The chat message is marked read locally, and isReloadData_ makes viewWillAppear redraw
        // the row when the chat screen is popped.
        if (!(*chat)->isRead) {
            (*chat)->isRead = true;
            isReloadData_ = true;
        }
        // isPushChatView_ forces that refresh even when the message was already read.
        isPushChatView_ = true;
        openPage(services.makeChatScreen(services.customerServiceName(), 0));
    } else if (const auto* stored = std::get_if<StoredMessage>(&element); stored && *stored) {
        NewInfomationModel& message = **stored;
        // A state of 1 is written back as 0, both in the store (as the string "0") and on the
        // model, so the list and the store agree.
        if (message.state == 1) {
            PushManager::upDateWithState(std::string("0"), message.msgid);
            message.state = 0;
            isReloadData_ = true;
        }
        std::optional<std::string> target;
        // A business code wins over a jump address. With neither, nothing opens and the table
        // reloads at once to redraw the row, because no later viewWillAppear will follow.
        if (nonEmpty(message.sSOCode))
            target = BussCodeManager::getBussCodeUrlWith(message.sSOCode);
        else if (nonEmpty(message.jumpUrl))
            target = message.jumpUrl;
        if (target)
            openPage(services.makeWebPage(*target, std::nullopt, std::nullopt));
        else
            reloadTable();
    }

    // Runs for every in-range row, including an empty one, so the My page's hint is refreshed
    // after each tap.
    if (auto shell = services.tabShell()) shell->reloadMyVCViewHint();
}

void MessageViewController::openPage(const std::shared_ptr<ui::ViewController>& screen) {
    // A null screen is skipped, as when the routing services return nothing.
    if (!screen) return;
    // Without a navigation stack there is nowhere to open it; the row is only marked read.
    if (auto nav = navigationController()) PTLNavigationController::pushOn(nav, screen, true);
}

}  // namespace kvn
