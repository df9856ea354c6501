#pragma once
// The daily sign-in screen: the calendar header (SignView), then the reward
// cell once the sign configuration is known, then the layouts of page "mysign".
// It owns the three sign-in requests (configuration, the user's record, the
// sign), the rewards overlay, the login page for a logged-out user, and the
// header's two pop-ups.

#include "home/LayoutCell.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "shell/MySuperViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class ProgressHUD;
}  // namespace ui

namespace kvn {

class SignAlertView;
class SignAwardView;
class SignView;

class SignViewController : public MySuperViewController, public LayoutCellDelegate {
public:
    static constexpr const char* kConfigsPath = "/app/signConfigs/getsignconfigslist";
    static constexpr const char* kRecordPath = "/app/signConfigs/getUserSignInfo";
    static constexpr const char* kSignPath = "/app/signConfigs/sign";
    static constexpr uint32_t kSlate = 0x39404D;

    ~SignViewController() override;

    // Request bodies, keys in the server's order; a missing value is "".
    static fnd::Json recordBody();
    static fnd::Json signBody();

    void getSignConfigsList();
    void getSignRecordList();
    void requestNewsign();
    void setSystemTime(const std::optional<std::string>& time);
    void createInterface();
    void getSignViewActivityCliked();
    void loginCliked();
    void rightBarButtonItemClick(ui::Button& sender) override;
    // The rewards overlay, or the login page while logged out.
    void openRewards();
    void LayoutCellDidSelected(const std::shared_ptr<ActivityModel>& model) override;
    // The header's pop-ups: 1 the rules, 2 a gift day's prize.
    std::shared_ptr<SignAlertView> showAlert(int type, const std::string& prizeInfo = {});

    void viewDidLoad() override;
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // One table section: the configuration reply (the reward cell) or a layout section.
    struct Section {
        std::optional<fnd::Json> configs;
        std::optional<LayoutSection> layout;
    };

    const std::shared_ptr<SignView>& signView() const { return signView_; }
    const std::vector<Section>& dataSource() const { return dataSource_; }
    const ActivityLayout& adSource() const { return adSource_; }
    const fnd::Json& signConfigsDic() const { return signConfigsDic_; }
    const fnd::Json& signDic() const { return signDic_; }
    bool isHasSignCofigs() const { return isHasSignCofigs_; }
    const std::shared_ptr<SignAwardView>& signAwardView() const { return signAwardView_; }
    const std::shared_ptr<ui::ProgressHUD>& hud() const { return hud_; }
    const std::string& systemTime() const { return systemTime_; }
    const std::shared_ptr<ui::TableView>& myTable() const { return myTable_; }

private:
    std::shared_ptr<SignViewController> self();
    void hideHud();
    void openLoginPage();

    std::shared_ptr<SignView> signView_;
    std::vector<Section> dataSource_;
    ActivityLayout adSource_;
    fnd::Json signConfigsDic_ = fnd::Json::object();
    bool isHasSignCofigs_ = false;
    std::shared_ptr<SignAwardView> signAwardView_;
    fnd::Json signDic_ = fnd::Json::object();
    std::shared_ptr<ui::ProgressHUD> hud_;
    std::string systemTime_;
    std::shared_ptr<ui::TableView> myTable_;
    std::vector<fnd::ObserverToken> observers_;
};

}  // namespace kvn
