#pragma once
// The my-wealth page ("我的财富"): the wealth header with the last stored figures,
// fresh ones each time the page comes into view, above the layouts of page
// "mywealth". Pulling down downloads the layouts again, not the figures.

#include "home/WealthPageViewController.h"
#include "platform/foundation/NotificationCenter.h"

namespace kvn {

class MyWealthViewController : public WealthPageViewController {
public:
    static constexpr const char* kPageNotification = "My_Caifu_View_Activity_changed_notification";

    void loadDataSource() override;
    void onMyCaiFuActivityChanged();
    void refreshViewBeginRefreshing(ui::RefreshHeader& refreshView) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    fnd::ObserverToken pageObserver_;
};

}  // namespace kvn
