#pragma once
// The wealth tab: total assets and available credit in a WealthHeaderView (the
// last stored figures at once, then the asset query's), above the layouts of
// page "wealth". Tapping the header opens the my-wealth page, or the login page
// while logged out. Logins and logouts refresh the figures even while the tab
// is not shown; returns to the foreground do on the next appearance.

#include "home/WealthPageViewController.h"
#include "platform/foundation/NotificationCenter.h"

#include <vector>

namespace kvn {

class WealthViewController : public WealthPageViewController {
public:
    static constexpr const char* kPageNotification = "Caifu_View_Activity_changed_notification";

    void loadDataSource() override;
    // The asset query, the header at once, and the "mywealth" layouts.
    void requestMyCaiFu();
    void onCaiFuActivityChanged();
    void onUserChangedNoti();
    void onHeaderViewTapped();
    void refreshViewBeginRefreshing(ui::RefreshHeader& refreshView) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    fnd::ObserverToken pageObserver_;
    std::vector<fnd::ObserverToken> userObservers_;
};

}  // namespace kvn
