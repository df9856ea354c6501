/*
 * Runs the sub-number dial tab: a call log fetched from the gateway, a number pad that slides up
 * from the bottom, an address-book search driven by the typed number, and a bottom bar on the key
 * window with pad and dial buttons. Typing goes through numberChanged to searchWithText, which
 * switches the table between search results and the call log. numberChanged also stores the number
 * in user defaults, and toggleKeyBoardView reads it back there to decide whether to show the
 * bottom bar. Fetches run one at a time and send lastRequestTime_, and a successful reply puts the
 * new entries in front and adds them to SearchCoreManager. Calls reported by XHCallReporter appear
 * as local rows until the next successful fetch.
 */
#include "subnumber/XHDialViewController.h"

#include "core/JsonFields.h"
#include "core/NSDateCategory.h"
#include "core/NSDateFormatterCategory.h"
#include "core/PostHttpRequest.h"
#include "core/PreferencesMgr.h"
#include "core/SXAddressBookManager.h"
#include "core/SXPersonInfoEntity.h"
#include "core/XHGatewayRequest.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpError.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "shell/UIViewControllerPregress.h"
#include "subnumber/ComponentCall.h"
#include "subnumber/SearchCoreManager.h"
#include "subnumber/XHCallDetailViewController.h"
#include "subnumber/XHCallReporter.h"
#include "subnumber/XHContactManager.h"
#include "subnumber/XHContactSaveFlow.h"
#include "subnumber/XHContactsDetailViewController.h"

#include <algorithm>
#include <set>

namespace kvn {

namespace {

constexpr const char* kService = "ShortNumberService";
constexpr const char* kUnknownName = "未知";
constexpr const char* kNoResults = "无搜索结果";
constexpr const char* kNoCalls = "暂无小号通话记录";
constexpr const char* kEnterNumber = "请输入号码";
// Posted each time a typed number is cleared after a call or by clearNumberAndHideCallButton.
constexpr const char* kClearNotification = "clearInputNumber";
constexpr double kHeaderHeight = 200;
const ui::Color kBackground = ui::Color::hex(0xE7E7E7);  // 231, 231, 231
const ui::Color kBarBackground = ui::Color::hex(0xF9F9F9);  // 249, 249, 249

void logGateway(const char* method, const std::string& outcome) {
    // Produces lines such as "XHDialViewController: ShortNumberService.getCallLogs transport
    // failure".
    fnd::AppLog::log(std::string("XHDialViewController: ") + kService + "." + method + " " + outcome);
}

// Posts a gateway call; the reply bytes (empty for none) or the failure on the main loop.
void postGateway(const char* method, const fnd::Json& body, std::function<void(const fnd::Bytes&)> replied,
                 std::function<void()> failed = {}) {
    // Only a transport error reaches failed. Any reply that does arrive, with a success or an
    // error code, goes to replied as raw bytes.
    PostHttpRequest::POSTRequestUrlStr(XHGatewayRequest::url(kService, method), fnd::writeJson(body), std::nullopt,
                                       std::move(replied), [method, failed](const net::HttpError&) {
                                           logGateway(method, "transport failure");
                                           if (failed) failed();
                                       });
}

// The entry's gateway identifier, when it has one.
std::optional<std::string> calllogIdOf(const fnd::Json& entry) {
    auto id = jsonText(entry, "calllogId");
    // An empty id counts as none, so such entries are compared as whole objects when checking for
    // duplicates.
    if (id && id->empty()) id.reset();
    return id;
}

std::shared_ptr<ui::Label> makeLabel(ui::Rect frame, double size, const ui::Color& color, int tag) {
    auto label = ui::Label::create(frame);
    label->setFont(ui::Font::system(size));
    label->setTextColor(color);
    label->setBackgroundColor(ui::Color::clear());
    label->setTag(tag);
    return label;
}

template <class T>
std::shared_ptr<T> part(const ui::TableViewCell& cell, int tag) {
    return std::dynamic_pointer_cast<T>(cell.contentView()->viewWithTag(tag));
}

void showText(ui::Label& label, const std::string& text, const std::optional<std::string>& key) {
    // Uses the manager's highlighted text for the key when it gives one; otherwise shows the plain
    // text.
    if (auto highlighted = SXAddressBookManager::manager().highLight(text, key))
        label.setAttributedText(*highlighted);
    else
        label.setText(text);
}

}  // namespace

std::shared_ptr<XHDialViewController> XHDialViewController::create() {
    return ViewController::make<XHDialViewController>();
}

// The number of an earlier run would show the bottom bar over an empty pad.
XHDialViewController::XHDialViewController() {
    auto& defaults = fnd::UserDefaults::standard();
    // Runs at construction, before viewDidLoad, so no pad or bar logic ever reads the old number.
    defaults.remove(kNumberKey);
    defaults.synchronize();
}

XHDialViewController::~XHDialViewController() {
    // The bar is added to the key window, not to this view, so it would remain on screen unless it
    // is removed here.
    if (bottomBar_) bottomBar_->removeFromSuperview();
}

std::shared_ptr<XHDialViewController> XHDialViewController::self() {
    // Depends on shared_from_this, so it must only be called once a shared_ptr owns the
    // controller; calling it from the constructor would fail.
    return std::static_pointer_cast<XHDialViewController>(shared_from_this());
}

std::string XHDialViewController::getLocaleDate(fnd::Date date) { return XHCallReporter::getLocaleDate(date); }

long XHDialViewController::componentFromDate(fnd::Date from, fnd::Date to) {
    return XHCallReporter::componentFromDate(from, to);
}

// ---- texts ----

std::string XHDialViewController::partyOf(const fnd::Json& entry) {
    const auto flag = jsonText(entry, "flag");
    // Flags "1" and "2" read "bmdn", and any other flag, or none, reads "amdn". For example,
    // {"flag":"2","bmdn":"123"} gives "123". A missing field gives an empty string.
    return jsonText(entry, flag == "1" || flag == "2" ? "bmdn" : "amdn").value_or("");
}

std::string XHDialViewController::timeTextOf(const std::optional<std::string>& startTime) {
    if (!startTime) return "";
    // A missing or unparsable time gives an empty string. A time today at 09:05 shows "09:05",
    // yesterday shows "昨天", and older dates show as yyyy-MM-dd.
    const auto date = NSDateFormatterCategory::defaultDateFormatter().date(*startTime);
    if (!date) return "";
    if (NSDateCategory::isToday(*date)) return NSDateFormatterCategory::dateFormatterWithFormat("HH:mm").string(*date);
    if (NSDateCategory::isYesterday(*date)) return "昨天";
    return NSDateFormatterCategory::dateFormatterWithFormat("yyyy-MM-dd").string(*date);
}

// ---- the screen ----

void XHDialViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(kBackground);
    createNavigationBarWithTitle(kTitle, true);
    const auto bounds = root->bounds();
    auto me = self();

    // The table fills the view below the navigation bar. viewWillAppear resizes it again to the
    // current bounds.
    callTable_ = ui::TableView::create(ui::Rect::make(0, kBarHeight, bounds.width(), bounds.height() - kBarHeight));
    callTable_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    callTable_->setBackgroundColor(ui::Color::clear());
    callTable_->setRowHeight(kRowHeight);
    callTable_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(me));
    callTable_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(me));
    root->addSubview(callTable_);

    // The header and its label are built once. updateHeader attaches them only when the shown list
    // is empty.
    headerView_ = ui::View::create(ui::Rect::make(0, 0, bounds.width(), kHeaderHeight));
    headerLabel_ = makeLabel(ui::Rect::make(0, 50, bounds.width(), 40), 17, ui::Color::gray(), 0);
    headerLabel_->setTextAlignment(ui::TextAlignment::Center);
    headerView_->addSubview(headerLabel_);

    // The pad is created at the top, and layoutPad immediately moves it to its shown or hidden
    // place according to padShown_.
    auto pad = XSPCallKeyboardView::create(ui::Rect::make(0, 0, bounds.width(), kPadHeight));
    pad->setKeyboardDelegate(std::weak_ptr<XSPCallKeyboardDelegate>(me));
    root->addSubview(pad);
    pad_ = pad;
    layoutPad();

    doCTCallCenter();
    // Before the first fetch returns, the header already shows the empty call-log message.
    updateHeader();
}

void XHDialViewController::viewWillAppear(bool animated) {
    MySuperViewController::viewWillAppear(animated);
    // Does nothing until viewDidLoad has built the table. After that, every appearance redraws,
    // refits the table and pad to the bounds, and starts a fetch.
    if (!callTable_) return;
    redraw();
    auto frame = callTable_->frame();
    frame.size.width = view()->bounds().width();
    frame.size.height = view()->bounds().height() - kBarHeight;
    callTable_->setFrame(frame);
    layoutPad();
    getCallLogs();
}

void XHDialViewController::viewWillDisappear(bool animated) {
    MySuperViewController::viewWillDisappear(animated);
    // The bar is on the window, not this view, so it has to be hidden explicitly when the tab goes
    // away.
    setBottomBarHidden(true);
}

void XHDialViewController::layoutPad() {
    auto pad = pad_.lock();
    if (!pad || !isViewLoaded()) return;
    const auto bounds = view()->bounds();
    // When shown, the pad's bottom edge meets the view's bottom; when hidden, it sits just below
    // it. For example, with a 600-point view and a 300-point pad, y is 300 when shown and 600 when
    // hidden.
    pad->setFrame(ui::Rect::make(0, padShown_ ? bounds.height() - kPadHeight : bounds.height(), bounds.width(),
                                 kPadHeight));
}

void XHDialViewController::toggleKeyBoardView() {
    // The flag is flipped first, so the animated layoutPad moves the pad to the new state.
    padShown_ = !padShown_;
    std::weak_ptr<XHDialViewController> weak = self();
    ui::View::animate(kPadAnimation, [weak] {
        if (auto me = weak.lock()) me->layoutPad();
    });
    const auto stored = fnd::UserDefaults::standard().string(kNumberKey);
    // The bottom bar appears only when the pad has just been shown and the stored typed number is
    // not empty; every other case hides it.
    if (padShown_ && stored && !stored->empty()) {
        ensureBottomBar();
        setBottomBarHidden(false);
    } else {
        setBottomBarHidden(true);
    }
}

void XHDialViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    // Dragging the list while the pad is up hides the pad and sets the tab bar's call image with
    // true; it does nothing while the pad is down.
    if (!padShown_) return;
    if (auto shell = tsvTabBarController()) shell->changeXHCallImage(true);
    toggleKeyBoardView();
}

// ---- bottom bar ----

void XHDialViewController::ensureBottomBar() {
    if (bottomBar_) return;
    const auto screen = ui::Screen::main().size();
    const double width = screen.width;
    // Sized from the screen, not this view, because it lives on the key window. It is built hidden
    // and only once.
    bottomBar_ = ui::View::create(ui::Rect::make(0, screen.height - kBottomBarHeight, width, kBottomBarHeight));
    bottomBar_->setBackgroundColor(kBarBackground);
    std::weak_ptr<XHDialViewController> weak = self();
    // Centres the 44-point buttons vertically; for example, a 50-point bar gives a top of 3. The
    // pad key fills the left third of the width and the dial key the middle third.
    const double top = (kBottomBarHeight - 44) / 2;
    padKey_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(0, top, width / 3, 44));
    padKey_->setImage(ui::Image::named("通话(不带文字)常态.png"));
    padKey_->setImage(ui::Image::named("通话(不带文字)点击.png"), ui::ControlStateHighlighted);
    padKey_->addTarget(
        [weak](ui::Control&) {
            if (auto me = weak.lock()) me->padButtonClick();
        },
        ui::ControlEventTouchUpInside);
    dialKey_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(width / 3, top, width / 3, 44));
    dialKey_->setImage(ui::Image::named("拨号-常态.png"));
    dialKey_->setImage(ui::Image::named("拨号-点击.png"), ui::ControlStateHighlighted);
    dialKey_->addTarget(
        [weak](ui::Control&) {
            if (auto me = weak.lock()) me->dialButtonClick();
        },
        ui::ControlEventTouchUpInside);
    bottomBar_->addSubview(padKey_);
    bottomBar_->addSubview(dialKey_);
    bottomBar_->setHidden(true);
    if (auto window = ui::Application::shared().keyWindow()) window->addSubview(bottomBar_);
}

void XHDialViewController::setBottomBarHidden(bool hidden) {
    // Does nothing before ensureBottomBar has built the bar.
    if (!bottomBar_) return;
    bottomBar_->setHidden(hidden);
    // Put back on the key window when a window change took it off, and kept on top.
    if (!hidden) {
        if (auto window = ui::Application::shared().keyWindow()) window->addSubview(bottomBar_);
    }
}

void XHDialViewController::padButtonClick() { toggleKeyBoardView(); }

void XHDialViewController::dialButtonClick() {
    // Dials searchText_, the last text given to searchWithText. An empty or missing value only
    // shows a prompt for two seconds.
    const auto number = searchText_;
    if (!number || number->empty()) {
        UIViewControllerPregress::showMBStatusInViewController(self(), kEnterNumber, 2);
        return;
    }
    ComponentCall::sharedComponent().startCall(*number);
    // Marks a contact only when the dialled number equals the first phone of the last search row
    // configured by showContactRow.
    if (lastDrawnContact_ && *number == lastDrawnNumber_)
        XHContactManager::shareInstance().addXHContact(lastDrawnContact_->recordID);
    // The pad label is cleared later by scheduleClear. The stored text and the pad's text field
    // are cleared right away.
    scheduleClear();
    searchText_.reset();
    if (auto pad = pad_.lock()) pad->numberDisplayText()->setText("");
}

void XHDialViewController::scheduleClear() {
    std::weak_ptr<XHDialViewController> weak = self();
    fnd::RunLoop::main().performAfter(kClearDelay, [weak] {
        // Holds the controller weakly, so a clear that fires after the controller is gone does
        // nothing.
        if (auto me = weak.lock()) me->clearNumberAndHideCallButton();
    });
}

void XHDialViewController::clearNumberAndHideCallButton() {
    auto pad = pad_.lock();
    // Returns early if the display label is already empty, so a second scheduled clear changes
    // nothing.
    if (!pad || pad->numberDisplayLabel()->text().empty()) return;
    pad->numberDisplayLabel()->setText("");
    pad->numberDisplayText()->setText("");
    pad->opView()->setHidden(true);
    pad->addButton()->setHidden(true);
    pad->deleteButton()->setHidden(true);
    // Leaves search mode, removes the stored number and redraws, so the call log returns.
    searching_ = false;
    setBottomBarHidden(true);
    fnd::NotificationCenter::defaultCenter().post(kClearNotification);
    auto& defaults = fnd::UserDefaults::standard();
    defaults.remove(kNumberKey);
    defaults.synchronize();
    updateHeader();
    redraw();
}

// ---- typed number ----

void XHDialViewController::didClickNumber(XSPCallKeyboardView&, const std::string&) { numberChanged(); }

void XHDialViewController::didClickDeleteButton(XSPCallKeyboardView&, ui::Button&) { numberChanged(); }

void XHDialViewController::numberChanged() {
    auto pad = pad_.lock();
    // With no pad, the number is empty, which leaves search mode.
    const std::string number = pad ? pad->number() : std::string();
    searchWithText(number);
    auto& defaults = fnd::UserDefaults::standard();
    defaults.set(kNumberKey, number);
    defaults.synchronize();
}

void XHDialViewController::searchWithText(const std::string& text) {
    // A non-empty number searches the address book and shows the bottom bar. An empty one goes
    // back to the call log and hides the bar. Either way, searchText_ is updated to the text.
    if (!text.empty()) {
        searching_ = true;
        searchResults_ = SXAddressBookManager::manager().searchContact(text);
        ensureBottomBar();
        setBottomBarHidden(false);
    } else {
        searching_ = false;
        setBottomBarHidden(true);
    }
    searchText_ = text;
    updateHeader();
    redraw();
}

// ---- call log ----

void XHDialViewController::getCallLogs() {
    // Two fetches with one start time would bring one batch twice.
    if (fetching_) {
        // Any number of calls made during a fetch add up to one extra fetch, which runs when the
        // current one ends.
        fetchAgain_ = true;
        return;
    }
    fetching_ = true;
    fetchCallLogs(false);
}

void XHDialViewController::fetchCallLogs(bool renewed) {
    fnd::Json body = fnd::Json::object();
    if (const auto token = PreferencesMgr::getXiaoHaoToken()) body["token"] = *token;
    body["startTime"] = lastRequestTime_;
    // startTime is the last requestTime the gateway returned, and getTotal is sent as the text
    // "30".
    body["getTotal"] = "30";
    std::weak_ptr<XHDialViewController> weak = self();
    postGateway(
        "getCallLogs", body,
        [weak, renewed](const fnd::Bytes& bytes) {
            auto me = weak.lock();
            if (!me) return;
            // The list is updated from the reply before deciding whether to renew. callLogsReplied
            // parses the bytes on its own.
            me->callLogsReplied(bytes);
            // Empty bytes give a default reply, which is passed on to renewOnce.
            const auto reply = bytes.empty() ? XHGatewayRequest::Reply{} : XHGatewayRequest::readReply(bytes);
            const auto resend = [weak] {
                if (auto again = weak.lock()) again->fetchCallLogs(true);
            };
            const auto giveUp = [weak] {
                if (auto again = weak.lock()) again->fetchEnded();
            };
            // When renewOnce returns false, the fetch ends here. Otherwise the resend (marked
            // renewed = true) or giveUp takes over, and fetching_ stays true until one of them
            // ends the fetch.
            if (!ComponentCall::renewOnce(reply.respCode, renewed, resend, giveUp)) me->fetchEnded();
        },
        [weak] {
            // A transport failure also ends the fetch, so a queued fetch still runs.
            if (auto me = weak.lock()) me->fetchEnded();
        });
}

void XHDialViewController::fetchEnded() {
    // Clears the flag, then starts the one queued fetch if any call arrived in the meantime.
    fetching_ = false;
    if (!fetchAgain_) return;
    fetchAgain_ = false;
    getCallLogs();
}

void XHDialViewController::callLogsReplied(const fnd::Bytes& bytes) {
    // A missing or non-success code leaves the list unchanged, but the header and table are still
    // refreshed below.
    const auto reply = bytes.empty() ? std::nullopt : fnd::parseJson(std::string(bytes.begin(), bytes.end()));
    const auto code = reply ? jsonText(*reply, "respCode") : std::nullopt;
    logGateway("getCallLogs", code.value_or("no code"));
    if (code == XHGatewayRequest::kSuccess) {
        const auto data = reply->find("data");
        const fnd::Json none = fnd::Json::object();
        const fnd::Json& fields = data != reply->end() && data->is_object() ? *data : none;
        // A reply without a text time keeps the last one: an empty one would fetch everything again.
        if (auto time = jsonText(fields, "requestTime")) lastRequestTime_ = *time;
        // An entry already listed (or twice in the batch) is not listed again: by its
        // identifier, or whole when it has none.
        std::set<std::string> listed;
        // The set starts with the ids already listed. Inserting batch ids into the same set also
        // drops repeats within the batch. For example, listed {a} and a batch [a, b, b] add only
        // b.
        for (const auto& entry : callLogs_)
            if (auto id = calllogIdOf(entry)) listed.insert(std::move(*id));
        const auto holds = [](const std::vector<fnd::Json>& rows, const fnd::Json& entry) {
            return std::find(rows.begin(), rows.end(), entry) != rows.end();
        };
        std::vector<fnd::Json> batch;
        const auto list = fields.find("calllogList");
        if (list != fields.end() && list->is_array())
            for (const auto& entry : *list) {
                if (!entry.is_object()) continue;
                if (const auto id = calllogIdOf(entry)) {
                    if (!listed.insert(*id).second) continue;
                } else if (holds(callLogs_, entry) || holds(batch, entry)) {
                    continue;
                }
                batch.push_back(entry);
            }
        const std::size_t k = callLogs_.size();
        std::vector<fnd::Json> merged = batch;
        // New entries go first, in reply order, followed by the existing ones. k is the count
        // before the merge.
        merged.insert(merged.end(), callLogs_.begin(), callLogs_.end());
        callLogs_ = std::move(merged);
        auto& engine = SearchCoreManager::share();
        // The engine is reset only when the list was empty before. Batch entries are then added
        // under indexes k + i; for example, 5 old and 2 new give indexes 5 and 6.
        if (k == 0) engine.Reset();
        removeMyAddCalllog();
        for (std::size_t i = 0; i < batch.size(); ++i)
            engine.AddContact(static_cast<std::int64_t>(k + i), std::string(kUnknownName), {partyOf(batch[i])});
    }
    updateHeader();
    redraw();
}

void XHDialViewController::addMyCalllog(const fnd::Json& row) {
    if (callLogs_.empty()) {
        // The first local row on an empty list also resets the search engine. Later rows go in at
        // the top.
        callLogs_ = {row};
        SearchCoreManager::share().Reset();
    } else {
        callLogs_.insert(callLogs_.begin(), row);
    }
    // Set so that removeMyAddCalllog scans the list only when local rows may be present.
    hasLocalRows_ = true;
    updateHeader();
    redraw();
}

void XHDialViewController::removeMyAddCalllog() {
    if (!hasLocalRows_) return;
    // Local rows are recognised only by the "ismyadd" key, and every one of them is removed.
    std::erase_if(callLogs_, [](const fnd::Json& entry) { return entry.contains("ismyadd"); });
    hasLocalRows_ = false;
}

void XHDialViewController::doCTCallCenter() {
    // The reporter is created only once. Its callback holds this controller weakly and puts each
    // reported row at the top of the list.
    if (reporter_) return;
    std::weak_ptr<XHDialViewController> weak = self();
    reporter_ = std::make_unique<XHCallReporter>([weak](const fnd::Json& row) {
        if (auto me = weak.lock()) me->addMyCalllog(row);
    });
    reporter_->doCTCallCenter();
}

void XHDialViewController::delCallLogsWithCalllogIds(const fnd::Json& ids) { delCallLogs(ids, false); }

void XHDialViewController::delCallLogs(const fnd::Json& ids, bool renewed) {
    fnd::Json body = fnd::Json::object();
    if (const auto token = PreferencesMgr::getXiaoHaoToken()) body["token"] = *token;
    // Deletion sends type "1" and the given ids array as data.
    body["type"] = "1";
    body["data"] = ids;
    std::weak_ptr<XHDialViewController> weak = self();
    postGateway("delCallLogs", body, [weak, renewed, ids](const fnd::Bytes& bytes) {
        const auto reply = bytes.empty() ? std::nullopt : fnd::parseJson(std::string(bytes.begin(), bytes.end()));
        const auto code = reply ? jsonText(*reply, "respCode") : std::nullopt;
        logGateway("delCallLogs", code.value_or("no code"));
        // The same ids again: a later delete has its own request.
        ComponentCall::renewOnce(code, renewed, [weak, ids] {
            if (auto me = weak.lock()) me->delCallLogs(ids, true);
        });
    });
}

// ---- header and rows ----

void XHDialViewController::updateHeader() {
    if (!callTable_) return;
    // Which list must be empty depends on the mode. An empty search shows "无搜索结果", an empty call
    // log shows "暂无小号通话记录", and any rows remove the header.
    const bool empty = searching_ ? searchResults_.empty() : callLogs_.empty();
    if (!empty) {
        callTable_->setTableHeaderView(nullptr);
        return;
    }
    headerLabel_->setText(searching_ ? kNoResults : kNoCalls);
    callTable_->setTableHeaderView(headerView_);
}

void XHDialViewController::redraw() {
    if (callTable_) callTable_->reloadData();
}

int XHDialViewController::numberOfRowsInSection(ui::TableView&, int) {
    // The section is ignored, and the count follows the same mode switch as updateHeader.
    return static_cast<int>(searching_ ? searchResults_.size() : callLogs_.size());
}

double XHDialViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) { return kRowHeight; }

std::shared_ptr<ui::TableViewCell> XHDialViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                              const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) cell = makeRowCell(tableView.bounds().width());
    const auto rows = numberOfRowsInSection(tableView, 0);
    // Set on every use, because cells are reused. Only the last row hides its separator; for
    // example, with 3 rows, row 2 hides it.
    part<ui::View>(*cell, kSeparatorTag)->setHidden(indexPath.row == rows - 1);
    const auto row = static_cast<std::size_t>(indexPath.row);
    // Rows out of range leave the cell's reused contents unchanged.
    if (searching_) {
        if (row < searchResults_.size()) showContactRow(*cell, searchResults_[row]);
    } else if (row < callLogs_.size()) {
        showCallLogRow(*cell, callLogs_[row]);
    }
    return cell;
}

std::shared_ptr<ui::TableViewCell> XHDialViewController::makeRowCell(double width) {
    auto cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, kCellIdentifier);
    cell->setBackgroundColor(ui::Color::white());
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    auto content = cell->contentView();
    content->addSubview(makeLabel(ui::Rect::make(34, 10, 180, 20), 16, ui::Color::black(), kNameTag));
    content->addSubview(makeLabel(ui::Rect::make(34, 34, 180, 12), 14, ui::Color::gray(), kNumberTag));
    auto time = makeLabel(ui::Rect::make(width - 160, 10, 100, 40), 14, ui::Color::gray(), kTimeTag);
    time->setTextAlignment(ui::TextAlignment::Right);
    content->addSubview(time);
    auto info = ui::Button::create(ui::ButtonType::InfoLight, ui::Rect::make(width - 50, 15, 30, 30));
    info->setTag(kInfoTag);
    std::weak_ptr<XHDialViewController> weak = self();
    // The button keeps the cell weakly and looks up its row when tapped, so a reused cell always
    // opens its current row.
    std::weak_ptr<ui::TableViewCell> weakCell = cell;
    info->addTarget(
        [weak, weakCell](ui::Control&) {
            auto me = weak.lock();
            auto owner = weakCell.lock();
            if (me && owner) me->infoButtonClick(*owner);
        },
        ui::ControlEventTouchUpInside);
    content->addSubview(info);
    auto outgoing = ui::ImageView::create(ui::Rect::make(12, 21, 14, 15));
    outgoing->setImage(ui::Image::named("打出去电话.png"));
    outgoing->setTag(kOutgoingTag);
    content->addSubview(outgoing);
    auto separator = ui::ImageView::create(ui::Rect::make(30, 55.5, width - 30, 0.5));
    separator->setImage(ui::Image::named("cell-content-line.png"));
    separator->setTag(kSeparatorTag);
    content->addSubview(separator);
    return cell;
}

void XHDialViewController::showContactRow(ui::TableViewCell& cell, const std::shared_ptr<SXPersonInfoEntity>& contact) {
    auto name = part<ui::Label>(cell, kNameTag);
    name->setTextColor(ui::Color::black());
    // The name and first phone are highlighted against searchText_; a contact with no phones shows
    // an empty number.
    showText(*name, contact->displayName(), searchText_);
    const auto phones = contact->phones();
    const std::string first = phones.empty() ? std::string() : phones.front();
    showText(*part<ui::Label>(cell, kNumberTag), first, searchText_);
    // Search rows hide the time and the outgoing mark; showCallLogRow shows the time again when
    // the cell is reused.
    part<ui::View>(cell, kTimeTag)->setHidden(true);
    part<ui::View>(cell, kOutgoingTag)->setHidden(true);
    // This last-drawn contact is what dialButtonClick compares against when it decides whether to
    // mark a contact.
    lastDrawnContact_ = contact;
    lastDrawnNumber_ = first;
}

void XHDialViewController::showCallLogRow(ui::TableViewCell& cell, const fnd::Json& entry) {
    const auto flag = jsonText(entry, "flag");
    const std::string party = partyOf(entry);
    auto name = part<ui::Label>(cell, kNameTag);
    // Entries with flag "3" have a red name; all other entries have a black one.
    name->setTextColor(flag == "3" ? ui::Color::red() : ui::Color::black());
    const auto contact = SXAddressBookManager::manager().contactWithPhone(party);
    // Shows the address-book name for the party's number when one is found; otherwise the number
    // itself.
    name->setText(contact ? contact->displayName() : party);
    part<ui::Label>(cell, kNumberTag)->setText(party);
    auto time = part<ui::Label>(cell, kTimeTag);
    time->setHidden(false);
    time->setText(timeTextOf(jsonText(entry, "start_time")));
    // Calls placed from the dialer (flags "1" and "2") carry the outgoing mark.
    part<ui::View>(cell, kOutgoingTag)->setHidden(!(flag == "1" || flag == "2"));
}

void XHDialViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (searching_) {
        // A search tap calls the contact's first phone, clears the pad later and marks the
        // contact. A contact with no phones does nothing.
        if (row >= searchResults_.size()) return;
        const auto contact = searchResults_[row];
        const auto phones = contact->phones();
        if (phones.empty()) return;
        ComponentCall::sharedComponent().startCall(phones.front());
        scheduleClear();
        XHContactManager::shareInstance().addXHContact(contact->recordID);
        return;
    }
    if (row >= callLogs_.size()) return;
    const std::string party = partyOf(callLogs_[row]);
    ComponentCall::sharedComponent().startCall(party);
    scheduleClear();
    // A call-log tap always dials the party, but marks a contact only if the address book has that
    // number.
    if (auto contact = SXAddressBookManager::manager().contactWithPhone(party))
        XHContactManager::shareInstance().addXHContact(contact->recordID);
}

void XHDialViewController::infoButtonClick(const ui::TableViewCell& cell) {
    if (!callTable_) return;
    // Finds the row from the cell at tap time. A cell no longer in the table does nothing.
    const auto indexPath = callTable_->indexPathForCell(cell);
    if (!indexPath) return;
    const auto row = static_cast<std::size_t>(indexPath->row);
    if (searching_) {
        if (row < searchResults_.size())
            pushViewController(XHContactsDetailViewController::createSystemContactsDetailViewController(*searchResults_[row]));
        return;
    }
    if (row >= callLogs_.size()) return;
    // A call-log row opens the call detail with that entry; a search row opens the contact's
    // detail instead.
    auto detail = XHCallDetailViewController::create();
    detail->callData = callLogs_[row];
    pushViewController(detail);
}

// Rows can be deleted only in the call log, never in search results.
bool XHDialViewController::canEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) { return !searching_; }

std::string XHDialViewController::titleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView&,
                                                                                    const ui::IndexPath&) {
    return "删除";
}

void XHDialViewController::commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                                              const ui::IndexPath& indexPath) {
    if (style != ui::TableViewCellEditingStyle::Delete || searching_) return;
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (row >= callLogs_.size()) return;
    const auto id = jsonText(callLogs_[row], "calllogId");
    // The row is removed from the list and the table before, and whatever happens with, the
    // gateway request.
    callLogs_.erase(callLogs_.begin() + static_cast<std::ptrdiff_t>(row));
    tableView.deleteRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::Fade);
    updateHeader();
    // A row of this phone's own (no gateway id) goes here only.
    if (!id || id->empty()) return;
    // A one-item body of the form [{"calllogId": id}]. It is copied into the closure below.
    idsToDelete_ = fnd::Json::array({fnd::Json{{"calllogId", *id}}});
    // The request goes on the next turn with this row's id, even if another row is
    // deleted before then.
    std::weak_ptr<XHDialViewController> weak = self();
    fnd::dispatch::main([weak, ids = idsToDelete_] {
        if (auto me = weak.lock()) me->delCallLogsWithCalllogIds(ids);
    });
}

// ---- add to contacts ----

void XHDialViewController::didClickAddButton(XSPCallKeyboardView&, ui::Button&) { showAddContactChoice(); }

void XHDialViewController::showAddContactChoice() {
    auto pad = pad_.lock();
    // The number is captured when the sheet opens; the choice later uses this copy.
    numberForContacts_ = pad ? pad->number() : std::string();
    auto sheet = ui::ActionSheet::create("", std::weak_ptr<ui::ActionSheetDelegate>(self()), std::string("取消"),
                                         std::nullopt, {"新建联系人", "添加到现有联系人"});
    sheet->showInView(view());
}

void XHDialViewController::clickedButtonAtIndex(ui::ActionSheet&, int buttonIndex) {
    // Index 0 creates a new contact and index 1 adds to an existing one. Any other index does
    // nothing.
    if (buttonIndex == 0)
        makeSaveFlow()->addNewPersonWithText(numberForContacts_);
    else if (buttonIndex == 1)
        makeSaveFlow()->saveExistContact(numberForContacts_);
}

std::shared_ptr<XHContactSaveFlow> XHDialViewController::makeSaveFlow() {
    std::weak_ptr<XHDialViewController> weak = self();
    // The flow is kept in saveFlow_, and each choice replaces it. Its callback marks the saved
    // contact as a sub-number contact and redraws if the controller still exists.
    saveFlow_ = XHContactSaveFlow::create(weak, [weak](const std::string& identifier) {
        XHContactManager::shareInstance().addXHContact(identifier);
        if (auto me = weak.lock()) me->redraw();
    });
    return saveFlow_;
}

}  // namespace kvn
