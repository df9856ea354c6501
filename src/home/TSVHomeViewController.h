#pragma once
// The top-up programme tab: a white bar with the programme's logo and "订单" (a
// red dot for new orders), a table whose header is TSVHomeHeaderView and whose
// sections are the layouts of page "superrecharge". It keeps four data sets
// fresh: the programme summary (cached per customer), the real-name and
// membership status (merged into the login record under the shared guard), the
// top-up orders (the red dot) and the layouts.

#include "home/LayoutCell.h"
#include "home/LayoutTableScreen.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/RefreshHeader.h"

#include <memory>
#include <optional>

namespace ui {
class ImageView;
class ProgressHUD;
}  // namespace ui

namespace kvn {

class TSVHomeHeaderView;

class TSVHomeViewController : public LayoutTableScreen,
                              public ui::RefreshHeaderDelegate {
public:
    static constexpr const char* kSummaryPath = "/app/activity/querysupercharageinfo";
    static constexpr const char* kRealNamePath = "/app/logonin/getjvruserinfo";
    static constexpr const char* kOrdersPath = "/app/allpeoplecharge/queryorderinfo";
    static constexpr const char* kOrdersPagePath = "/app/xq/html/allOrders.html";
    static constexpr const char* kComingSoon = "即将上线，敬请期待";
    static constexpr const char* kThrottleKey = "TSVHomeViewController";

    ~TSVHomeViewController() override;

    // Request bodies, keys in the server's order; absent login values are "(null)".
    static fnd::Json summaryBody();
    static fnd::Json realNameBody();
    static fnd::Json ordersBody();
    // A summary's "data" with null members (one level into objects) as empty texts.
    static fnd::Json cleanedSummary(const fnd::Json* data);

    // What an order check with `count` orders does, given the stored count and
    // flag: the dot shown or hidden (none: unchanged) and the flag to store (none:
    // unchanged). The count itself is stored in every case.
    struct OrderDot {
        std::optional<bool> shown;
        std::optional<std::string> flag;
        friend bool operator==(const OrderDot&, const OrderDot&) = default;
    };
    static OrderDot orderDotFor(std::int64_t count, std::int64_t stored, bool flag);

    void loadDataSource();
    void requestTSVHome();
    void getHeaderData();
    void getRealNameInfo();
    void getAllOrders();
    void onTSVHomeActivityChanged();
    void onUserChangedNoti();
    void refreshViewBeginRefreshing(ui::RefreshHeader& refreshView) override;
    void rightBarButtonItemClick(ui::Button& sender) override;
    void LayoutCellDidSelected(const std::shared_ptr<ActivityModel>& model) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::Default; }

    const std::shared_ptr<TSVHomeHeaderView>& headerView() const { return headerView_; }
    const std::shared_ptr<ui::RefreshHeader>& refreshHeader() const { return refreshHeader_; }
    const std::shared_ptr<ui::View>& redDotView() const { return redDotView_; }
    const std::shared_ptr<ui::ProgressHUD>& hud() const { return hud_; }
    const fnd::Json& headerDic() const { return headerDic_; }
    const std::shared_ptr<ui::TableView>& myTable() const { return myTable_; }

private:
    std::shared_ptr<TSVHomeViewController> self();
    // Lays the header out again, sets it on the table again and reloads.
    void refreshHeaderOnTable();
    void endRefreshing();
    void updateRedDot();
    void onSummary(const fnd::Json& cleaned);
    void onOrders(const fnd::Json& envelope);

    std::shared_ptr<TSVHomeHeaderView> headerView_;
    std::shared_ptr<ui::RefreshHeader> refreshHeader_;
    std::shared_ptr<ui::View> redDotView_;
    std::shared_ptr<ui::ProgressHUD> hud_;
    fnd::Json headerDic_ = fnd::Json::object();
    std::shared_ptr<ui::TableView> myTable_;
    std::vector<fnd::ObserverToken> observers_;
};

}  // namespace kvn
