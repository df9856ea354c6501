#pragma once
// The home tab: the layouts of page "home" as a table of layout cells under a
// 64-point navigation area that turns from grey to brand red as the table
// scrolls; pull to refresh; a floating advertisement (activity type "45"); the
// top-up box (its text button opens the number entry, its contact button a
// contact picker); the sign-in and community buttons; the guide overlay; a
// "完成" bar over the number entry's keyboard.
//
// Mode (tableViewShowType): 0 shows the layout table and the tab bar, 1 the
// number entry without the tab bar. The top-up page's address carries the number
// after "#id=", its spaces removed and percent-escaped (digits stay as they are).

#include "home/LayoutCell.h"
#include "home/LayoutTableScreen.h"
#include "home/RechargeHistoryTableView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ContactPickers.h"
#include "platform/ui/RefreshHeader.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class ImageView;
}  // namespace ui

namespace kvn {

class GuideOperationView;

class KVNNewHomeViewController : public LayoutTableScreen,
                                 public ui::RefreshHeaderDelegate,
                                 public RechargeHistoryViewDelegate,
                                 public ui::PeoplePickerNavigationControllerDelegate,
                                 public ui::ContactPickerDelegate,
                                 public ui::AlertViewDelegate {
public:
    static constexpr const char* kActivityListPath = "/app/activity/activitylist";
    static constexpr const char* kRechargePagePath = "/app/xq/html/recharge.html";
    static constexpr const char* kTopUpTitle = "Tesvan，三大运营商充值优惠";
    static constexpr double kAdvertisementSize = 80;
    static constexpr double kAdvertisementBottom = 130;
    static constexpr double kFinishBarHeight = 44;

    ~KVNNewHomeViewController() override;

    // The floating-advertisement request's body, keys in the server's order.
    static fnd::Json advertisementRequestBody();
    // The top-up page for a number ("#id=" only for a non-empty one).
    static std::string rechargeUrl(const std::optional<std::string>& number);

    void activitySearchInterface();
    void createSuspensionWindow();
    void imageTap();
    void enterWebView(const std::optional<std::string>& url);
    void createHeaderBackgroundView();
    void getHomeViewActivityCliked();
    void refreshViewBeginRefreshing(ui::RefreshHeader& refreshView) override;
    void leftBarButtonItemClick(ui::Button& sender) override;
    void rightBarButtonItemClick(ui::Button& sender) override;
    void onShowRechargeHistoryTableViewButtonClicked();
    void gotoRechargeWebView(const std::optional<std::string>& number);
    void onContactButtonClicked();
    // A number picked in the address-book picker; the answer to whether it continues.
    bool selectingPeople(ui::PeoplePickerNavigationController& picker, const device::AddressBookContact& person,
                         const std::string& property, std::int32_t identifier, bool returns);
    void onTableViewShowTypeChanged();
    void initRechargeHistoryTableView();
    void rechargeNumberChanged();
    void initFinishView();
    void changeFinishViewPosition(double keyboardHeight);
    void keyboardWillShown(const fnd::Notification& notification);
    void keyboardWillBeHidden(const fnd::Notification& notification);
    void registerForKeyboardNotifications();
    void onfinishBtnClicked();
    void showGuideOperationView();

    // ---- delegates ----
    void LayoutCellDidSelected(const std::shared_ptr<ActivityModel>& model) override;
    void RechargeHistoryTableViewNumberSelected(RechargeHistoryTableView& view, const std::string& number) override;
    void onCancelButtonCliclked() override;
    void showContactView() override;
    void contactPickerDidSelectContactProperty(ui::ContactPickerViewController& picker,
                                               const ui::ContactProperty& property) override;
    void contactPickerDidCancel(ui::ContactPickerViewController& picker) override;
    bool peoplePickerShouldContinueAfterSelectingPerson(ui::PeoplePickerNavigationController& picker,
                                                        const device::AddressBookContact& person) override;
    bool peoplePickerShouldContinueAfterSelectingPerson(ui::PeoplePickerNavigationController& picker,
                                                        const device::AddressBookContact& person,
                                                        const std::string& property,
                                                        std::int32_t identifier) override;
    void peoplePickerNavigationControllerDidCancel(ui::PeoplePickerNavigationController& picker) override;

    // ---- the screen ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    // ---- state ----
    int tableViewShowType() const { return tableViewShowType_; }
    void setTableViewShowType(int type) { tableViewShowType_ = type; }
    const std::shared_ptr<ui::ImageView>& headerImageView() const { return headerImageView_; }
    const std::shared_ptr<ui::ImageView>& grayHeaderImageView() const { return grayHeaderImageView_; }
    const std::shared_ptr<ui::View>& topUpBox() const { return topUpBox_; }
    const std::shared_ptr<ui::Button>& topUpButton() const { return topUpButton_; }
    const std::shared_ptr<ui::Button>& contactButton() const { return contactButton_; }
    const std::shared_ptr<ui::RefreshHeader>& header() const { return header_; }
    const std::shared_ptr<ui::View>& finishView() const { return finishView_; }
    const std::shared_ptr<ui::Button>& finishButton() const { return finishButton_; }
    const std::shared_ptr<GuideOperationView>& guideOperationView() const { return guideOperationView_; }
    const std::shared_ptr<ui::ImageView>& imgView() const { return imgView_; }
    const std::optional<std::string>& actpurl() const { return actpurl_; }
    const std::optional<std::string>& acturl() const { return acturl_; }
    const std::optional<std::string>& actiontype() const { return actiontype_; }
    const std::optional<std::string>& isLogin() const { return isLogin_; }
    const std::shared_ptr<RechargeHistoryTableView>& rechargeHistoryTableView() const {
        return rechargeHistoryTableView_;
    }
    // Stores the advertisement's four texts as the reply's first item gives them.
    void setAdvertisement(const fnd::Json& item);

private:
    std::shared_ptr<KVNNewHomeViewController> self();
    // The picked number taken, or the alert shown; true when it was taken.
    bool takePickedNumber(const std::optional<std::string>& number, const std::shared_ptr<ui::ViewController>& picker);

    std::shared_ptr<ui::ImageView> headerImageView_;
    std::shared_ptr<ui::ImageView> grayHeaderImageView_;
    std::shared_ptr<ui::View> topUpBox_;
    std::shared_ptr<ui::Button> topUpButton_;
    std::shared_ptr<ui::Button> contactButton_;
    int tableViewShowType_ = 0;
    std::shared_ptr<ui::RefreshHeader> header_;
    std::shared_ptr<ui::View> finishView_;
    std::shared_ptr<ui::Button> finishButton_;
    std::shared_ptr<GuideOperationView> guideOperationView_;
    std::optional<std::string> actpurl_;
    std::optional<std::string> acturl_;
    std::optional<std::string> actiontype_;
    std::optional<std::string> isLogin_;
    std::shared_ptr<ui::ImageView> imgView_;
    std::shared_ptr<RechargeHistoryTableView> rechargeHistoryTableView_;

    fnd::ObserverToken activityObserver_;
    fnd::ObserverToken rechargeObserver_;
    fnd::ObserverToken keyboardShowObserver_;
    fnd::ObserverToken keyboardHideObserver_;
};

}  // namespace kvn
