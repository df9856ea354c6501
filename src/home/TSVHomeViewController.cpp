/*
 * Runs the top-up programme home tab: a navigation bar with logo, an orders button and a red dot,
 * and a table whose header is a TSVHomeHeaderView and whose rows come from ActivityManager. Three
 * POST requests (summary, real-name record, orders) go out on load, on throttled appearance, on
 * pull-to-refresh and on login changes. Each reply checks a weak pointer before touching the
 * screen. The summary is cleaned, cached in preferences and in headerDic_, and drawn into the
 * header. The real-name reply redraws the header from headerDic_, and the orders reply decides the
 * red dot through orderDotFor and the stored count. Every header change ends in
 * refreshHeaderOnTable so the table takes the new height.
 */
#include "home/TSVHomeViewController.h"

#include "core/CommonFunc.h"
#include "core/PostHttpRequest.h"
#include "core/PreferencesMgr.h"
#include "core/RealNameRecord.h"
#include "core/ServerAddress.h"
#include "core/UserLoginDataManager.h"
#include "home/ActivityManager.h"
#include "home/TSVHomeHeaderView.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "shell/RoutingServices.h"

namespace kvn {

namespace {

constexpr uint32_t kBackground = 0xEDEDED;
constexpr double kTabBarHeight = 69;
// The table's frame reaches this far past the tab bar line, and the same amount is given back as
// bottom content inset.
constexpr double kBottomInset = 18;
constexpr const char* kNullText = "(null)";

// Missing login fields are sent as the literal text "(null)" rather than being left out.
std::string orNull(const std::optional<std::string>& text) { return text.value_or(kNullText); }

// The envelope of an API reply with bytes; none for anything that does not read.
std::optional<fnd::Json> envelopeOf(const fnd::Bytes& reply) {
    // An empty reply is treated as no envelope without being parsed. Otherwise PostHttpRequest
    // decides whether the bytes read.
    if (reply.empty()) return std::nullopt;
    return PostHttpRequest::getResultData(reply);
}

}  // namespace

TSVHomeViewController::~TSVHomeViewController() {
    // refreshHeader_ is only set in viewDidLoad, so a controller whose view never loaded has
    // nothing to detach.
    if (refreshHeader_) refreshHeader_->detach();
}

std::shared_ptr<TSVHomeViewController> TSVHomeViewController::self() {
    // shared_from_this requires the controller to be owned by a shared_ptr. The weak pointers
    // captured by callbacks are made from this.
    return std::static_pointer_cast<TSVHomeViewController>(shared_from_this());
}

// ---- bodies -------------------------------------------------------------------------------

fnd::Json TSVHomeViewController::summaryBody() {
    fnd::Json body = fnd::Json::object();
    body["token"] = orNull(UserLoginDataManager::getToken());
    body["userid"] = orNull(UserLoginDataManager::getJvr_user_id());
    body["phone"] = orNull(UserLoginDataManager::getLoginNum());
    body["cust_id"] = orNull(UserLoginDataManager::getUserId());
    // The app's OS code and version go with every summary request.
    body["appOs"] = "3";
    body["appVersion"] = fnd::Bundle::shortVersion();
    return body;
}

fnd::Json TSVHomeViewController::realNameBody() {
    fnd::Json body = fnd::Json::object();
    body["token"] = orNull(UserLoginDataManager::getToken());
    // This body spells the key userId, while summaryBody uses userid.
    body["userId"] = orNull(UserLoginDataManager::getJvr_user_id());
    return body;
}

fnd::Json TSVHomeViewController::ordersBody() {
    fnd::Json param = fnd::Json::object();
    param["channelCode"] = "10027";
    param["custId"] = orNull(UserLoginDataManager::getUserId());
    param["userId"] = orNull(UserLoginDataManager::getJvr_user_id());
    param["orderType"] = "8";
    fnd::Json pagination = fnd::Json::object();
    // Values are sent as text. Index "0" with size "1000" asks for the first page of up to a
    // thousand orders.
    pagination["pageSize"] = "1000";
    pagination["index"] = "0";
    fnd::Json body = fnd::Json::object();
    body["param"] = std::move(param);
    body["pagination"] = std::move(pagination);
    return body;
}

fnd::Json TSVHomeViewController::cleanedSummary(const fnd::Json* data) {
    fnd::Json cleaned = fnd::Json::object();
    // Null, missing or non-object data gives an empty object, which the header treats like a
    // summary with no fields.
    if (!data || !data->is_object()) return cleaned;
    for (const auto& [key, value] : data->items()) {
        // Nulls become "" at the top level and one level into objects only. For example
        // {"money":null,"supercharge_activity":{"title":null,"x":{"y":null}}} becomes
        // {"money":"","supercharge_activity":{"title":"","x":{"y":null}}}. Arrays are copied
        // unchanged.
        if (value.is_null()) {
            cleaned[key] = "";
        } else if (value.is_object()) {
            fnd::Json inner = fnd::Json::object();
            for (const auto& [innerKey, innerValue] : value.items())
                inner[innerKey] = innerValue.is_null() ? fnd::Json("") : innerValue;
            cleaned[key] = std::move(inner);
        } else {
            cleaned[key] = value;
        }
    }
    return cleaned;
}

// ---- set-up and appearance -----------------------------------------------------------------

void TSVHomeViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    createNavigationBarWithTitle("", false);
    const auto& bar = navBarView();
    bar->setBackgroundColor(ui::Color::white());
    const double width = bar->bounds().width();
    // The +10 and -10 cancel, so the 20-high logo's top sits at half the bar height.
    auto logo = ui::ImageView::create(ui::Rect::make((width - 64) / 2, kBarHeight / 2 + 10 - 10, 64, 20));
    logo->setImage(ui::Image::named("tsv_pic_logo"));
    bar->addSubview(logo);
    createRightBtnForTitle(std::string("订单"), ui::Color::rgba(51 / 255.0, 51 / 255.0, 51 / 255.0), 16);
    // The button is placed by constraints: lay the bar out before reading its frame.
    bar->setNeedsLayout();
    bar->layoutIfNeeded();
    const ui::Rect right = rightBtn() ? rightBtn()->frame() : ui::Rect::make(width - 15, 20, 0, 44);
    // The dot is an 8×8 square with corner radius 4, so it is round. It overlaps the button's
    // right edge by 2.
    redDotView_ = ui::View::create(ui::Rect::make(right.x() + right.width() - 2, 30, 8, 8));
    redDotView_->setClipsToBounds(true);
    redDotView_->setCornerRadius(4);
    redDotView_->setBackgroundColor(ui::Color::hex(0xF64141));
    bar->addSubview(redDotView_);
    // This runs only now because updateRedDot does nothing until redDotView_ exists.
    updateRedDot();
    view()->setBackgroundColor(ui::Color::hex(kBackground));

    // Observers capture a weak pointer so the notification centre never keeps the controller
    // alive.
    const std::weak_ptr<TSVHomeViewController> weak = self();
    auto& center = fnd::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver("TSVHome_View_Activity_changed_notification", [weak](const fnd::Notification&) {
        if (auto screen = weak.lock()) screen->onTSVHomeActivityChanged();
    }));
    // Login and logout both go to onUserChangedNoti.
    for (const char* name : {"login.user.changed.notification", "loginout.user.changed.notification"})
        observers_.push_back(center.addObserver(name, [weak](const fnd::Notification&) {
            if (auto screen = weak.lock()) screen->onUserChangedNoti();
        }));

    // Rows are loaded before the table exists so its first reloadData has them.
    loadDataSource();
    view()->addSubview(ui::View::create(view()->bounds()));
    const double screenHeight = ui::Screen::main().size().height;
    const double screenWidth = ui::Screen::main().size().width;
    myTable_ = ui::TableView::create(
        ui::Rect::make(0, kBarHeight, screenWidth, screenHeight - kBarHeight - kTabBarHeight + kBottomInset));
    myTable_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self()));
    myTable_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self()));
    myTable_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    myTable_->setBackgroundColor(ui::Color::hex(kBackground));
    view()->addSubview(myTable_);
    myTable_->setShowsVerticalScrollIndicator(false);
    myTable_->setContentInset({0, 0, kBottomInset, 0});
    // The table was added after the bar and would otherwise cover it.
    view()->bringSubviewToFront(bar);

    headerView_ = TSVHomeHeaderView::create();
    myTable_->setTableHeaderView(headerView_);
    // The cached summary, or an empty object, is drawn at once so the header has content before
    // requestTSVHome's replies arrive.
    headerDic_ = PreferencesMgr::getSuperCharageInfo().value_or(fnd::Json::object());
    headerView_->updateHeaderView(headerDic_);
    refreshHeaderOnTable();

    // The refresh header is attached after the table header is set, and refreshViewBeginRefreshing
    // answers only this instance.
    refreshHeader_ = ui::RefreshHeader::attach(myTable_);
    refreshHeader_->setDelegate(std::weak_ptr<ui::RefreshHeaderDelegate>(self()));
    myTable_->reloadData();
    requestTSVHome();
}

void TSVHomeViewController::viewWillAppear(bool animated) {
    MySuperViewController::viewWillAppear(animated);
    updateRedDot();
    auto& manager = ActivityManager::shareInstance();
    // ActivityManager throttles the three fetches under kThrottleKey. A pending updateTSVHome flag
    // below also triggers a full request and is cleared afterwards.
    if (manager.updateDataForViewWillAppear(kThrottleKey)) {
        getHeaderData();
        getRealNameInfo();
        getAllOrders();
    }
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::Default);
    if (manager.updateTSVHome()) {
        requestTSVHome();
        manager.setUpdateTSVHome(false);
    }
}

void TSVHomeViewController::viewWillDisappear(bool animated) {
    MySuperViewController::viewWillDisappear(animated);
    // The status bar style is switched to dark text while this white bar is visible and back to
    // light text when leaving.
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent);
}

void TSVHomeViewController::updateRedDot() {
    // The dot is shown only when the stored flag is set and someone is logged in.
    if (redDotView_) redDotView_->setHidden(!(PreferencesMgr::getTSVIsRead() && UserLoginDataManager::isLogin()));
}

void TSVHomeViewController::refreshHeaderOnTable() {
    headerView_->relayoutSubviews();
    // The header is set again after relayout so the table picks up its changed height.
    myTable_->setTableHeaderView(headerView_);
    myTable_->reloadData();
}

void TSVHomeViewController::endRefreshing() {
    if (refreshHeader_) refreshHeader_->endRefreshing();
}

// ---- data ---------------------------------------------------------------------------------

void TSVHomeViewController::loadDataSource() { dataSource_ = ActivityManager::shareInstance().getTSVHomeViewActivity(); }

void TSVHomeViewController::requestTSVHome() {
    getHeaderData();
    getRealNameInfo();
    getAllOrders();
    ActivityManager::shareInstance().updateTSVHomeViewActivity();
}

void TSVHomeViewController::getHeaderData() {
    if (!UserLoginDataManager::isLogin()) {
        // Logged out, the header falls back to "--" texts, no strip and the stored activity right
        // away.
        endRefreshing();
        headerView_->updateRecharge(0);
        headerView_->updateCoupon(0);
        headerView_->relayoutSubviews();
        headerView_->updateActivity(PreferencesMgr::getSuperchargeActivity());
        refreshHeaderOnTable();
    }
    const std::weak_ptr<TSVHomeViewController> weak = self();
    PostHttpRequest::POSTRequestUrlStr(
        ServerAddress::host() + kSummaryPath, fnd::writeJson(summaryBody()), CommonFunc::bodyKey(),
        [weak](const fnd::Bytes& reply) {
            auto screen = weak.lock();
            if (!screen) return;
            const auto envelope = envelopeOf(reply);
            // On success the cache is written before the UI update is posted to the main queue.
            // That posted block locks the weak pointer again because the screen may be gone by
            // then.
            if (PostHttpRequest::getRespCodeisSuccess(envelope)) {
                const auto data = envelope->find("data");
                auto cleaned = cleanedSummary(data == envelope->end() ? nullptr : &*data);
                PreferencesMgr::setSuperCharageInfo(cleaned);
                fnd::dispatch::main([weak, cleaned = std::move(cleaned)] {
                    if (auto later = weak.lock()) later->onSummary(cleaned);
                });
            } else if (!envelope) {
                fnd::AppLog::log("无数据");
            }
            // The pull-to-refresh spinner ends whatever the reply held.
            screen->endRefreshing();
        },
        [weak](const net::HttpError& error) {
            fnd::AppLog::log("top-up summary failed: " + error.description);
            if (auto screen = weak.lock()) screen->endRefreshing();
        });
}

void TSVHomeViewController::onSummary(const fnd::Json& cleaned) {
    headerDic_ = cleaned;
    if (UserLoginDataManager::isLogin()) {
        headerView_->updateHeaderView(headerDic_);
    } else {
        // Logged out, only the activity in the new summary is shown.
        const auto activity = headerDic_.find("supercharge_activity");
        headerView_->updateActivity(activity == headerDic_.end() ? std::nullopt : std::optional<fnd::Json>(*activity));
    }
    refreshHeaderOnTable();
}

void TSVHomeViewController::getRealNameInfo() {
    if (!UserLoginDataManager::isLogin()) {
        endRefreshing();
        return;
    }
    // The sender is taken before the request and handed back with the reply to RealNameRecord.
    const auto sender = RealNameRecord::currentSender();
    const std::weak_ptr<TSVHomeViewController> weak = self();
    PostHttpRequest::POSTRequestUrlStr(
        ServerAddress::host() + kRealNamePath, fnd::writeJson(realNameBody()), CommonFunc::bodyKey(),
        [weak, sender](const fnd::Bytes& reply) {
            auto screen = weak.lock();
            const auto envelope = envelopeOf(reply);
            if (!envelope) fnd::AppLog::log("获取实名信息失败");
            // The merge runs even when the screen has gone or the reply did not read.
            RealNameRecord::mergeMembership(envelope, sender);
            if (!screen) return;
            // The header is redrawn from the last summary, so the badge and strip are drawn again
            // from the login record after the merge.
            if (!screen->headerDic_.empty()) {
                screen->headerView_->updateHeaderView(screen->headerDic_);
                screen->refreshHeaderOnTable();
            }
            screen->endRefreshing();
        },
        [weak](const net::HttpError& error) {
            fnd::AppLog::log("real-name fetch failed: " + error.description);
            if (auto screen = weak.lock()) screen->endRefreshing();
        });
}

void TSVHomeViewController::getAllOrders() {
    // Logged out, no request is sent and the spinner is not ended here.
    if (!UserLoginDataManager::isLogin()) return;
    const std::weak_ptr<TSVHomeViewController> weak = self();
    PostHttpRequest::POSTRequestUrlStr(
        ServerAddress::host() + kOrdersPath, fnd::writeJson(ordersBody()), CommonFunc::bodyKey(),
        [weak](const fnd::Bytes& reply) {
            auto screen = weak.lock();
            if (!screen) return;
            if (reply.empty()) {
                // An empty reply hides the dot without touching the stored count or flag.
                screen->redDotView_->setHidden(true);
            } else if (const auto envelope = PostHttpRequest::getResultData(reply);
                       PostHttpRequest::getRespCodeisSuccess(envelope)) {
                screen->onOrders(*envelope);
            }
            screen->endRefreshing();
        },
        [weak](const net::HttpError& error) {
            fnd::AppLog::log("top-up orders failed: " + error.description);
            if (auto screen = weak.lock()) {
                screen->redDotView_->setHidden(true);
                screen->endRefreshing();
            }
        });
}

void TSVHomeViewController::onOrders(const fnd::Json& envelope) {
    std::int64_t count = 0;
    // A missing or null list counts as zero orders.
    if (const auto list = envelope.find("dclList"); list != envelope.end() && !list->is_null()) {
        // A list of another kind is a broken reply: nothing changes.
        if (!list->is_array()) return;
        count = static_cast<std::int64_t>(list->size());
    }
    const auto dot = orderDotFor(count, PreferencesMgr::getTSVOrderInfoCount(), PreferencesMgr::getTSVIsRead());
    // Each part of the result applies only when present. The stored count is always replaced, so
    // the next reply compares against this one.
    if (dot.shown) redDotView_->setHidden(!*dot.shown);
    if (dot.flag) PreferencesMgr::setTSVIsRead(dot.flag);
    PreferencesMgr::setTSVOrderInfoCount(count);
}

TSVHomeViewController::OrderDot TSVHomeViewController::orderDotFor(std::int64_t count, std::int64_t stored, bool flag) {
    // Examples of the three outcomes: count 0 hides the dot and stores "NO"; count 3 over a stored
    // 2, or any count above 0 with the flag already set, shows it and stores "YES"; count 2 over a
    // stored 2 with no flag leaves dot and flag unchanged.
    if (count == 0) return {false, std::string("NO")};
    if (flag || stored < count) return {true, std::string("YES")};
    return {};
}

void TSVHomeViewController::onTSVHomeActivityChanged() {
    // This runs when the activity list changes: rows are reloaded, the header is redrawn, and any
    // pull-to-refresh spinner is stopped.
    loadDataSource();
    refreshHeaderOnTable();
    endRefreshing();
}

void TSVHomeViewController::onUserChangedNoti() {
    // The header is laid out for the new login state at once, before any reply arrives.
    refreshHeaderOnTable();
    getHeaderData();
    getRealNameInfo();
    getAllOrders();
    ActivityManager::shareInstance().updateTSVHomeViewActivity();
}

void TSVHomeViewController::refreshViewBeginRefreshing(ui::RefreshHeader& refreshView) {
    // Refresh views other than this controller's own are ignored.
    if (&refreshView != refreshHeader_.get()) return;
    getHeaderData();
    getAllOrders();
    getRealNameInfo();
    const std::weak_ptr<TSVHomeViewController> weak = self();
    // Each fetch ends refreshing on its own reply, and the activity update ends it too when it
    // completes.
    ActivityManager::shareInstance().updateTSVHomeViewActivity([weak] {
        if (auto screen = weak.lock()) screen->endRefreshing();
    });
}

// The orders button opens the orders page as a plain URL action that requires login.
void TSVHomeViewController::rightBarButtonItemClick(ui::Button&) {
    auto item = std::make_shared<ActivityModel>();
    item->isNeedLogin = true;
    item->actionType = "normalUrl";
    item->url = ServerAddress::host() + kOrdersPagePath;
    ActivityManager::shareInstance().onActivityClicked(item);
}

// ---- table --------------------------------------------------------------------------------

void TSVHomeViewController::LayoutCellDidSelected(const std::shared_ptr<ActivityModel>& model) {
    // A model with a non-empty URL is handed to ActivityManager. Anything else shows the
    // coming-soon notice.
    if (model && model->url && !model->url->empty()) {
        ActivityManager::shareInstance().onActivityClicked(model);
        return;
    }
    // While a notice is still visible, further taps add nothing. A faded one is removed before a
    // new one is made.
    if (hud_ && hud_->alpha() > 0) return;
    if (hud_) hud_->removeFromSuperview();
    const auto window = RoutingServices::shared().window();
    if (!window) return;
    hud_ = ui::ProgressHUD::showHUDAddedTo(window, true);
    hud_->setMode(ui::ProgressHUDMode::Text);
    hud_->setLabelText(kComingSoon);
    hud_->setMinSize({150, 48});
    // The HUD removes itself after hiding 1.5 seconds later, so hud_ then holds a view with no
    // superview.
    hud_->setRemoveFromSuperViewOnHide(true);
    hud_->hide(true, 1.5);
}

}  // namespace kvn
