/*
 * Runs the wealth tab. On load it listens for its page notification and for login and logout,
 * loads the sections and builds the table between the bar and the tab bar. It then makes the
 * header tappable and requests the figures. The figures are requested again on appear when the
 * activity manager flags it, and on each user change. The page notification reloads the layouts,
 * and a pull starts a download whose end closes the pull.
 */
#include "home/WealthViewController.h"

#include "core/ServerAddress.h"
#include "core/UserLoginDataManager.h"
#include "home/ActivityManager.h"
#include "home/WealthHeaderView.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NamedScreen.h"
#include "platform/ui/Screen.h"
#include "shell/RoutingServices.h"

namespace kvn {

namespace {

constexpr double kTabBarHeight = 69;
constexpr double kBottomInset = 18;

}  // namespace

void WealthViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    createNavigationBarWithTitle("财富", false);
    view()->setBackgroundColor(ui::Color::hex(0xEDEDED));

    const std::weak_ptr<WealthViewController> weak = std::static_pointer_cast<WealthViewController>(shared_from_this());
    auto& center = fnd::NotificationCenter::defaultCenter();
    // A new observation replaces the earlier one: the page is heard once.
    pageObserver_ = center.addObserver(kPageNotification, [weak](const fnd::Notification&) {
        if (auto screen = weak.lock()) screen->onCaiFuActivityChanged();
    });
    // Earlier user observations are dropped before the login and logout ones are added again.
    userObservers_.clear();
    for (const char* name : {"login.user.changed.notification", "loginout.user.changed.notification"})
        userObservers_.push_back(center.addObserver(name, [weak](const fnd::Notification&) {
            if (auto screen = weak.lock()) screen->onUserChangedNoti();
        }));

    loadDataSource();
    const ui::Size screen = ui::Screen::main().size();
    // Height is the screen less the bar and the 69-point tab bar, plus 18 back; the 18-point
    // bottom inset keeps that overlap scrollable.
    buildTable(ui::Rect::make(0, kBarHeight, screen.width, screen.height - kBarHeight - kTabBarHeight + kBottomInset));
    myTable_->setContentInset({0, 0, kBottomInset, 0});
    headerView_->addGestureRecognizer(ui::TapGestureRecognizer::create([weak](ui::GestureRecognizer&) {
        if (auto screen = weak.lock()) screen->onHeaderViewTapped();
    }));
    headerView_->setUserInteractionEnabled(true);
    requestMyCaiFu();
}

void WealthViewController::viewWillAppear(bool animated) {
    MySuperViewController::viewWillAppear(animated);
    auto& manager = ActivityManager::shareInstance();
    // The flag is cleared after the request, so later appearances do not request again until it is
    // set.
    if (manager.updateWealth()) {
        requestMyCaiFu();
        manager.setUpdateWealth(false);
    }
}

void WealthViewController::loadDataSource() { dataSource_ = ActivityManager::shareInstance().getCaiFuViewActivity(); }

void WealthViewController::requestMyCaiFu() {
    getCapitalAndCredit();
    // Redraws at once, so the eye button follows a login change before the query replies.
    updateHeaderView();
    ActivityManager::shareInstance().updateMyCaiFuViewActivity();
}

void WealthViewController::onCaiFuActivityChanged() { reloadLayouts(); }

void WealthViewController::onUserChangedNoti() { requestMyCaiFu(); }

void WealthViewController::onHeaderViewTapped() {
    if (UserLoginDataManager::isLogin()) {
        // Logged in: the my-wealth screen looked up by name; otherwise the login web page.
        pushViewController(ui::screenNamed("MyWealthViewController"));
        return;
    }
    pushViewController(RoutingServices::shared().makeWebPage(ServerAddress::loginPage(), std::nullopt, std::nullopt));
}

void WealthViewController::refreshViewBeginRefreshing(ui::RefreshHeader& refreshView) {
    // Only this screen's own pull header starts the download.
    if (&refreshView != header_.get()) return;
    // The download's end closes the pull too: a failed download posts no page notification.
    const std::weak_ptr<WealthViewController> weak = std::static_pointer_cast<WealthViewController>(shared_from_this());
    ActivityManager::shareInstance().updateCaiFuViewActivity([weak] {
        if (auto screen = weak.lock()) screen->endRefreshing();
    });
}

}  // namespace kvn
