/*
 * Sets up the my-wealth page on top of the wealth-page base: a title bar, a grey background, the
 * table below the bar, and an observer that reloads the layouts each time the page notification is
 * posted. Every time the page appears, it calls getCapitalAndCredit and then updateHeaderView. A
 * pull on the table's own header asks the activity manager to download the page again, and the
 * refresh ends when that download finishes, whether or not it succeeded.
 */
#include "my/MyWealthViewController.h"

#include "home/ActivityManager.h"
#include "platform/ui/Screen.h"

namespace kvn {

void MyWealthViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    createNavigationBarWithTitle("我的财富", true);
    view()->setBackgroundColor(ui::Color::hex(0xEDEDED));

    // The observer holds only a weak pointer, so a posted notification never keeps a closed page
    // alive.
    const std::weak_ptr<MyWealthViewController> weak =
        std::static_pointer_cast<MyWealthViewController>(shared_from_this());
    pageObserver_ =
        fnd::NotificationCenter::defaultCenter().addObserver(kPageNotification, [weak](const fnd::Notification&) {
            if (auto screen = weak.lock()) screen->onMyCaiFuActivityChanged();
        });
    // The data source is loaded before buildTable, so the table gets its layouts when it is first
    // built.
    loadDataSource();
    const ui::Size screen = ui::Screen::main().size();
    // The table starts below the navigation bar and fills the rest of the screen's height.
    buildTable(ui::Rect::make(0, kBarHeight, screen.width, screen.height - kBarHeight));
}

void MyWealthViewController::viewWillAppear(bool animated) {
    MySuperViewController::viewWillAppear(animated);
    getCapitalAndCredit();
    updateHeaderView();
}

void MyWealthViewController::loadDataSource() {
    dataSource_ = ActivityManager::shareInstance().getMyCaiFuViewActivity();
}

void MyWealthViewController::onMyCaiFuActivityChanged() { reloadLayouts(); }

void MyWealthViewController::refreshViewBeginRefreshing(ui::RefreshHeader& refreshView) {
    // A pull on any other refresh header is ignored.
    if (&refreshView != header_.get()) return;
    // The download's end closes the pull too: a failed download posts no page notification.
    const std::weak_ptr<MyWealthViewController> weak =
        std::static_pointer_cast<MyWealthViewController>(shared_from_this());
    ActivityManager::shareInstance().updateMyCaiFuViewActivity([weak] {
        if (auto screen = weak.lock()) screen->endRefreshing();
    });
}

}  // namespace kvn
