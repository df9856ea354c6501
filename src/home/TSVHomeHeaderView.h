#pragma once
// The top-up programme tab's table header: on brand red, three columns
// (accumulated top-up, coupons, the programme's current activity) and, for a
// logged-in user, one membership strip below them (the member strip with type
// badge, level picture and discount text, or the non-member strip with "开通").
// Column taps open the programme's pages, the strips the membership pages
// through single sign-on, the activity column its item.
//
// The owner calls relayoutSubviews after every update and sets the header on its
// table again: the height changes between 120 and 152.

#include "home/LayoutModel.h"
#include "platform/foundation/Json.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

namespace kvn {

class TSVHomeHeaderView : public ui::View {
public:
    static constexpr double kColumnsHeight = 120;
    static constexpr double kStripHeight = 32;
    static constexpr const char* kDefaultDiscount = "尊享9.5折优惠";
    static constexpr const char* kDefaultActivityTitle = "Tesvan福利";
    static constexpr const char* kMyMemberPage = "/wap/vip/myMember.html#loginAuth";
    static constexpr const char* kOpenMemberPage = "/wap/vip/openMember.html#loginAuth";

    // The whole header at (0, 0, screen width, 152), laid out for the login state.
    static std::shared_ptr<TSVHomeHeaderView> create();
    explicit TSVHomeHeaderView(ui::Rect frame) : ui::View(frame) {}

    // The single-sign-on redirect of the membership host for one of its pages.
    static std::string memberPageUrl(const std::string& page);
    // The level picture's name for a level text ("3" → "member_ic_level_03.png").
    static std::string levelImageName(const std::string& level);

    void createOpenVipView();
    void createVipView();
    void createTsvInfoView();
    // Shows the strip for the login state and sets the height.
    void relayoutSubviews();
    // Fills everything from a programme summary and the login record.
    void updateHeaderView(const fnd::Json& summary);
    void updateVipImage();
    void updateVipCouponLable(const fnd::Json* text);
    void updateRecharge(double amount);
    void updateCoupon(std::int64_t count);
    // Stores `activity` as the programme's current one and shows it in column 2.
    void updateActivity(const std::optional<fnd::Json>& activity);
    static bool isVipUser();

    void reviewBtnClicked(int tag);
    void myVipButtonClicked();
    void openVipButtonClicked();
    void onActivityForUrl(const std::string& url);
    void gotoWebForUrl(const std::string& url);

    const std::shared_ptr<ui::View>& tsvInfoView() const { return tsvInfoView_; }
    const std::shared_ptr<ui::Label>& rechargeLable() const { return rechargeLable_; }
    const std::shared_ptr<ui::Label>& couponLabel() const { return couponLabel_; }
    const std::shared_ptr<ui::View>& openVipView() const { return openVipView_; }
    const std::shared_ptr<ui::Label>& openVipLable() const { return openVipLable_; }
    const std::shared_ptr<ui::Button>& openVipButton() const { return openVipButton_; }
    const std::shared_ptr<ui::Button>& vipView() const { return vipView_; }
    const std::shared_ptr<ui::Label>& vipTypeLabel() const { return vipTypeLabel_; }
    const std::shared_ptr<ui::ImageView>& vipLevelImgView() const { return vipLevelImgView_; }
    const std::shared_ptr<ui::Label>& vipCouponLable() const { return vipCouponLable_; }
    const std::shared_ptr<ui::ImageView>& activityImgView() const { return activityImgView_; }
    const std::shared_ptr<ui::Label>& activityDesLabel() const { return activityDesLabel_; }
    const std::shared_ptr<ui::Label>& activityTitleLabel() const { return activityTitleLabel_; }
    const std::shared_ptr<ui::Button>& columnButton(int index) const { return columnButtons_[index]; }
    const std::string& vipType() const { return vipType_; }
    const std::string& vipLevel() const { return vipLevel_; }
    const std::shared_ptr<ActivityModel>& activityModel() const { return activityModel_; }
    // The name of the level picture shown.
    const std::string& vipLevelImageName() const { return vipLevelImageName_; }

protected:
    void setup() override;

private:
    std::shared_ptr<ui::View> tsvInfoView_;
    std::shared_ptr<ui::Label> rechargeLable_;
    std::shared_ptr<ui::Label> couponLabel_;
    std::shared_ptr<ui::View> openVipView_;
    std::shared_ptr<ui::Label> openVipLable_;
    std::shared_ptr<ui::Button> openVipButton_;
    std::shared_ptr<ui::Button> vipView_;
    std::shared_ptr<ui::Label> vipTypeLabel_;
    std::shared_ptr<ui::ImageView> vipLevelImgView_;
    std::shared_ptr<ui::Label> vipCouponLable_;
    std::shared_ptr<ui::ImageView> activityImgView_;
    std::shared_ptr<ui::Label> activityDesLabel_;
    std::shared_ptr<ui::Label> activityTitleLabel_;
    std::shared_ptr<ui::Button> columnButtons_[3];
    std::string vipType_;
    std::string vipLevel_;
    std::string vipLevelImageName_ = "member_ic_vip_svip.png";
    std::shared_ptr<ActivityModel> activityModel_;
};

}  // namespace kvn
