/*
 * The sign-in screen's controller: it asks the server for the sign configuration and, when logged
 * in, for the user's sign record, then shows a table whose header is a SignView and whose sections
 * are the configuration (a reward cell) followed by activity layouts. Each successful reply ends
 * in setSystemTime, which rebuilds dataSource_ and calls createInterface. The first such call
 * creates the header and wires its three callbacks; later calls only hand it the new record. Sign
 * taps go through requestNewsign, which drives the header's closeSignBtn gate. Every callback
 * holds the controller weakly, so a reply or notification after the screen is gone does nothing.
 */
#include "my/SignViewController.h"

#include "core/CommonFunc.h"
#include "core/JsonFields.h"
#include "core/NSLocalizedString.h"
#include "core/PostHttpRequest.h"
#include "core/ServerAddress.h"
#include "core/UserLoginDataManager.h"
#include "home/ActivityManager.h"
#include "my/SignAlertView.h"
#include "my/SignAwardView.h"
#include "my/SignRewardCell.h"
#include "my/SignView.h"
#include "platform/device/DeviceInfo.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"
#include "platform/kits/AnalyticsClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "shell/RoutingServices.h"

namespace kvn {

namespace {

// Grey behind the table's cells; the screen and the bar use kSlate.
constexpr uint32_t kTableBackground = 0xEDEDED;

// The envelope of a reply with bytes; none for anything that does not read.
std::optional<fnd::Json> envelopeOf(const fnd::Bytes& reply) {
    // Empty bytes give none at once; anything else is left to getResultData, so whether a
    // non-empty body reads is decided there.
    if (reply.empty()) return std::nullopt;
    return PostHttpRequest::getResultData(reply);
}

// Every event here is sent with no parameters.
void sendEvent(const char* name) { kit::AnalyticsClient::shared()->event(name, nullptr); }

}  // namespace

SignViewController::~SignViewController() = default;

// Works only once the controller is owned by a shared_ptr, as shared_from_this requires.
std::shared_ptr<SignViewController> SignViewController::self() {
    return std::static_pointer_cast<SignViewController>(shared_from_this());
}

// A missing login number or user id is sent as an empty string, not left out.
fnd::Json SignViewController::recordBody() {
    fnd::Json body = fnd::Json::object();
    body["mobile"] = UserLoginDataManager::getLoginNum().value_or("");
    body["custId"] = UserLoginDataManager::getUserId().value_or("");
    return body;
}

// The sign request carries the record fields plus the device id and the fixed prize type "1".
fnd::Json SignViewController::signBody() {
    fnd::Json body = recordBody();
    body["deviceId"] = device::DeviceInfo::current()->identifierForVendor();
    body["prizeType"] = "1";
    return body;
}

void SignViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::hex(kSlate));
    // Starts from empty contents, because setSystemTime builds sections from whatever these hold.
    dataSource_.clear();
    adSource_.clear();
    signConfigsDic_ = fnd::Json::object();
    signDic_ = fnd::Json::object();

    // The loading HUD shows only when routing supplies a window; hideHud copes with it never
    // having been made.
    if (const auto window = RoutingServices::shared().window ? RoutingServices::shared().window() : nullptr) {
        hud_ = ui::ProgressHUD::showHUDAddedTo(window, true);
        hud_->setLabelText(NSLocalizedString("正在加载...", "正在加载..."));
        hud_->setMinSize({150, 100});
    }
    // Both replies reach createInterface, which uses myTable_; myTable_ is only created below.
    getSignConfigsList();
    getSignRecordList();
    ActivityManager::shareInstance().updateMySignViewActivity();

    const ui::Rect bounds = view()->bounds();
    // The table starts under the navigation bar, which is kBarHeight tall.
    myTable_ = ui::TableView::create(ui::Rect::make(0, kBarHeight, bounds.width(), bounds.height() - kBarHeight));
    myTable_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self()));
    myTable_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self()));
    myTable_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    myTable_->setBackgroundColor(ui::Color::hex(kTableBackground));
    view()->addSubview(myTable_);

    createNavigationBarWithTitle("签到", true);
    createRightBtnForTitle(std::string("我的奖励"), ui::Color::white(), 16);
    if (leftBtn()) leftBtn()->setTitleColor(ui::Color::white(), ui::ControlStateHighlighted);
    navBarView()->setBackgroundColor(ui::Color::hex(kSlate));
    // Keeps the bar above the table added earlier.
    view()->bringSubviewToFront(navBarView());

    // Both observers are kept in observers_ and capture the controller weakly.
    const std::weak_ptr<SignViewController> weak = self();
    auto& center = fnd::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver("MySign_View_Activity_changed_notification", [weak](const fnd::Notification&) {
        if (auto screen = weak.lock()) screen->getSignViewActivityCliked();
    }));
    observers_.push_back(center.addObserver("login.user.changed.notification", [weak](const fnd::Notification&) {
        if (auto screen = weak.lock()) screen->loginCliked();
    }));
}

void SignViewController::hideHud() {
    // Each request hides the HUD on any outcome, so the first reply to arrive removes it.
    if (hud_) hud_->hide(true);
}

// ---- requests -----------------------------------------------------------------------------

void SignViewController::getSignConfigsList() {
    const std::weak_ptr<SignViewController> weak = self();
    // No body and no key; the reply is enciphered all the same.
    PostHttpRequest::POSTRequestUrlStr(
        ServerAddress::host() + kConfigsPath, std::nullopt, std::nullopt,
        [weak](const fnd::Bytes& reply) {
            auto screen = weak.lock();
            if (!screen) return;
            const auto envelope = envelopeOf(reply);
            // Only a successful code stores the configuration and builds the screen; any other
            // code or a failure just hides the HUD.
            if (PostHttpRequest::getRespCodeisSuccess(envelope)) {
                screen->isHasSignCofigs_ = true;
                screen->signConfigsDic_ = *envelope;
                const auto data = envelope->find("data");
                // The configuration's time sits under "data", while the record's time (below) sits
                // at the top level.
                screen->setSystemTime(data != envelope->end() ? jsonText(*data, "systemTime") : std::nullopt);
            }
            screen->hideHud();
        },
        [weak](const net::HttpError& error) {
            fnd::AppLog::log("sign configuration failed: " + error.description);
            if (auto screen = weak.lock()) screen->hideHud();
        });
}

void SignViewController::getSignRecordList() {
    // Logged out, no request is sent; the header is then built from the configuration reply alone,
    // with a record holding only "systemTime".
    if (!UserLoginDataManager::isLogin()) return;
    const std::weak_ptr<SignViewController> weak = self();
    PostHttpRequest::POSTRequestUrlStr(
        ServerAddress::host() + kRecordPath, fnd::writeJson(recordBody()), CommonFunc::bodyKey(),
        [weak](const fnd::Bytes& reply) {
            auto screen = weak.lock();
            if (!screen) return;
            const auto envelope = envelopeOf(reply);
            if (PostHttpRequest::getRespCodeisSuccess(envelope)) {
                screen->signDic_ = *envelope;
                screen->setSystemTime(jsonText(*envelope, "systemTime"));
            }
            screen->hideHud();
        },
        [weak](const net::HttpError& error) {
            fnd::AppLog::log("sign record failed: " + error.description);
            if (auto screen = weak.lock()) screen->hideHud();
        });
}

void SignViewController::requestNewsign() {
    const std::weak_ptr<SignViewController> weak = self();
    PostHttpRequest::POSTRequestUrlStr(
        ServerAddress::host() + kSignPath, fnd::writeJson(signBody()), CommonFunc::bodyKey(),
        [weak](const fnd::Bytes& reply) {
            auto screen = weak.lock();
            if (!screen) return;
            // An empty reply reopens the gate and shows nothing.
            if (reply.empty()) {
                // No data: the gate reopens as after a failure.
                if (screen->signView_) screen->signView_->setCloseSignBtn(false);
                return;
            }
            // The gate closes before the code is read. On success it stays closed, the record is
            // asked for again and the button animates.
            if (screen->signView_) screen->signView_->setCloseSignBtn(true);
            const auto envelope = PostHttpRequest::getResultData(reply);
            if (PostHttpRequest::getRespCodeisSuccess(envelope)) {
                sendEvent("sign_success");
                screen->getSignRecordList();
                if (screen->signView_) screen->signView_->signAnimateWithSignBtn();
                return;
            }
            // Any other answer reopens the gate, so a late reply cannot lock the button.
            if (screen->signView_) screen->signView_->setCloseSignBtn(false);
            // A non-object envelope is read as an empty object, so every lookup below finds
            // nothing.
            const fnd::Json object = envelope && envelope->is_object() ? *envelope : fnd::Json::object();
            // A reply without a message text (none, null) shows the alert without one, never "(null)".
            const auto message = jsonTextOrNumber(object, "MESSAGE").value_or("");
            ui::AlertView::create("提示", message, {}, std::string("确定"))->show();
            // Only the code "7000" also asks for the record again after the alert.
            if (jsonText(object, "rspErrCode") == "7000") screen->getSignRecordList();
        },
        [weak](const net::HttpError& error) {
            fnd::AppLog::log("sign failed: " + error.description);
            if (auto screen = weak.lock(); screen && screen->signView_) screen->signView_->setCloseSignBtn(false);
        });
}

// ---- contents -----------------------------------------------------------------------------

void SignViewController::setSystemTime(const std::optional<std::string>& time) {
    // A missing time is kept as "", which getSignViewActivityCliked treats as no time yet.
    systemTime_ = time.value_or("");
    // Only a record not yet received gets the time, so the header still has a date; a received
    // record keeps its own "systemTime".
    if (signDic_.empty()) signDic_["systemTime"] = systemTime_;
    // The configuration section is always the first, replaced rather than added on repeat calls.
    if (!signConfigsDic_.empty()) {
        Section configs{signConfigsDic_, std::nullopt};
        if (dataSource_.empty())
            dataSource_.push_back(std::move(configs));
        else
            dataSource_.front() = std::move(configs);
    }
    // With activities, the sections are rebuilt: the configuration first only if its request
    // succeeded, then one section per activity. For example, configuration plus two activities
    // gives three sections, index 0 holding the configuration.
    if (!adSource_.empty()) {
        std::vector<Section> rebuilt;
        if (isHasSignCofigs_ && !dataSource_.empty()) rebuilt.push_back(dataSource_.front());
        for (const auto& section : adSource_) rebuilt.push_back(Section{std::nullopt, section});
        dataSource_ = std::move(rebuilt);
    }
    createInterface();
}

void SignViewController::createInterface() {
    // The first call makes the header, feeds it the record and wires the taps; every later call
    // only re-feeds the record and reloads.
    if (!signView_) {
        signView_ = SignView::initWithFrame(ui::Rect::make(0, 0, view()->bounds().width(), SignView::kTallHeight));
        myTable_->setTableHeaderView(signView_);
        signView_->setSignDic(signDic_);
        myTable_->setTableHeaderView(signView_);
        const std::weak_ptr<SignViewController> weak = self();
        // A sign tap when logged in logs "user_sign" and sends the request; otherwise it opens the
        // login page.
        signView_->setSignBtnBlock([weak](ui::View&) {
            auto screen = weak.lock();
            if (!screen) return;
            if (UserLoginDataManager::isLogin()) {
                sendEvent("user_sign");
                screen->requestNewsign();
            } else {
                screen->openLoginPage();
            }
        });
        // The rules button shows alert type 1; a gift day shows type 2 with that day's prize text.
        signView_->setPromptBtnBlock([weak](ui::View&) {
            if (auto screen = weak.lock()) screen->showAlert(1);
        });
        signView_->setGiftBtnBlock([weak](ui::View&, const std::string& prize) {
            if (auto screen = weak.lock()) screen->showAlert(2, prize);
        });
        myTable_->reloadData();
        return;
    }
    signView_->setSignDic(signDic_);
    myTable_->setTableHeaderView(signView_);
    myTable_->reloadData();
}

void SignViewController::getSignViewActivityCliked() {
    // The new activity list is shown only once a reply has set a non-empty time; until then the
    // next reply builds it in.
    adSource_ = ActivityManager::shareInstance().getMySignViewActivity();
    if (!systemTime_.empty()) setSystemTime(systemTime_);
}

// A user change reloads the record; after a logout getSignRecordList sends nothing.
void SignViewController::loginCliked() { getSignRecordList(); }

std::shared_ptr<SignAlertView> SignViewController::showAlert(int type, const std::string& prizeInfo) {
    auto alert = SignAlertView::initWithFrame(view()->bounds());
    view()->addSubview(alert);
    // The prize text is set before setSignDefaultWithType is called, and only for type 2.
    if (type == 2) alert->promptInfoStr = prizeInfo;
    alert->setSignDefaultWithType(type);
    alert->show([](ui::View&) {});
    return alert;
}

void SignViewController::openLoginPage() {
    pushViewController(RoutingServices::shared().makeWebPage(ServerAddress::loginPage(), std::nullopt, std::nullopt));
}

void SignViewController::rightBarButtonItemClick(ui::Button&) { openRewards(); }

void SignViewController::openRewards() {
    // Rewards need a login; otherwise the login page opens instead.
    if (!UserLoginDataManager::isLogin()) {
        openLoginPage();
        return;
    }
    // The award view is made once and reused; its close block reloads the record.
    if (!signAwardView_) {
        signAwardView_ = SignAwardView::initWithFrame(view()->bounds());
        view()->addSubview(signAwardView_);
        const std::weak_ptr<SignViewController> weak = self();
        signAwardView_->setSignAwardViewCloseBlock([weak](ui::View*) {
            if (auto screen = weak.lock()) screen->getSignRecordList();
        });
    }
    // Raised on each opening, above any view added since, such as alerts.
    view()->bringSubviewToFront(signAwardView_);
    signAwardView_->creatView();
}

void SignViewController::LayoutCellDidSelected(const std::shared_ptr<ActivityModel>& model) {
    ActivityManager::shareInstance().onActivityClicked(model);
}

// ---- table --------------------------------------------------------------------------------

int SignViewController::numberOfSectionsInTableView(ui::TableView&) { return static_cast<int>(dataSource_.size()); }

int SignViewController::numberOfRowsInSection(ui::TableView&, int section) {
    // Each section has exactly one row; a section index out of range has none.
    return section >= 0 && static_cast<std::size_t>(section) < dataSource_.size() ? 1 : 0;
}

std::shared_ptr<ui::TableViewCell> SignViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                            const ui::IndexPath& indexPath) {
    const auto index = static_cast<std::size_t>(indexPath.section);
    // An index out of range gets a blank cell rather than a lookup.
    if (index >= dataSource_.size()) return ui::TableViewCell::create();
    const Section& section = dataSource_[index];
    // The reward cell only appears at section 0, and only when the configuration succeeded and
    // that section carries it. Otherwise the section's layout is drawn, or a blank cell when it
    // has none.
    if (index == 0 && isHasSignCofigs_ && section.configs) {
        auto cell = std::dynamic_pointer_cast<SignRewardCell>(
            tableView.dequeueReusableCellWithIdentifier(SignRewardCell::kReuseIdentifier));
        if (!cell) cell = SignRewardCell::initWithStyle(ui::TableViewCellStyle::Default, SignRewardCell::kReuseIdentifier);
        // The cell is laid out again from the current configuration on every request; any
        // selection in it opens the rewards.
        cell->relayoutSubViews(signConfigsDic_);
        const std::weak_ptr<SignViewController> weak = self();
        cell->setSignRewardCellSelectBlock([weak](const std::optional<ui::IndexPath>&) {
            if (auto screen = weak.lock()) screen->openRewards();
        });
        return cell;
    }
    if (!section.layout) return ui::TableViewCell::create();
    auto cell = LayoutCell::getCellForTableView(tableView, *section.layout);
    cell->setDegate(std::weak_ptr<LayoutCellDelegate>(self()));
    return cell;
}

double SignViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    const auto index = static_cast<std::size_t>(indexPath.section);
    if (index >= dataSource_.size()) return 0;
    const Section& section = dataSource_[index];
    // The height choice follows cellForRowAtIndexPath case for case, so changes to one must be
    // made in the other.
    if (index == 0 && isHasSignCofigs_ && section.configs) return SignRewardCell::calculateHeightLayoutCell();
    return section.layout ? LayoutCell::getCellHeight(*section.layout) : 0;
}

void SignViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // A tap only clears the row's highlight; cells handle their own actions.
    tableView.deselectRowAtIndexPath(indexPath, true);
}

}  // namespace kvn
