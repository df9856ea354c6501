/*
 * Builds and fills the top-up programme header: setup creates a row of three tappable columns and
 * two same-sized strips under it, and relayoutSubviews shows at most one strip. updateHeaderView
 * turns a programme summary and the login record into label texts, the VIP badge and the level
 * picture. It then hands the activity part to updateActivity, which stores it in preferences and
 * keeps the parsed model in activityModel_ for column 2's tap. Every button target captures a weak
 * pointer to the header and calls back only while the header is still alive.
 */
#include "home/TSVHomeHeaderView.h"

#include "core/JsonFields.h"
#include "core/PreferencesMgr.h"
#include "core/PushPayload.h"
#include "core/ServerAddress.h"
#include "core/UserLoginDataManager.h"
#include "home/ActivityManager.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "shell/CustomView.h"
#include "shell/RoutingServices.h"
#include "shell/TSVRootViewController.h"

namespace kvn {

namespace {

// Takes 0–255 channels and scales them to the 0–1 range that ui::Color::rgba expects, e.g.
// rgb(246, 65, 65) gives about (0.965, 0.255, 0.255).
ui::Color rgb(int r, int g, int b, double a = 1) { return ui::Color::rgba(r / 255.0, g / 255.0, b / 255.0, a); }

constexpr const char* kLevelPattern = "member_ic_level_%02d.png";
constexpr const char* kLevelFallback = "member_ic_level.png";
constexpr const char* kActivityIcon = "tsv_ic_activity.png";
// isVipUser compares the login record's member status with this value.
constexpr int kMemberStatus = 101;

// A summary value read as a floating-point number the phone's way: a text's
// leading number, a number as it is, a boolean 1 or 0; 0 for anything else.
double doubleOf(const fnd::Json* value) {
    if (!value) return 0;
    if (value->is_string()) return fnd::doubleValue(value->get_ref<const std::string&>());
    if (value->is_number()) return value->get<double>();
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    return 0;
}

}  // namespace

// The frame starts at the full 152 height, and setup's relayoutSubviews then shrinks it to 120
// when no one is logged in.
std::shared_ptr<TSVHomeHeaderView> TSVHomeHeaderView::create() {
    return ui::View::make<TSVHomeHeaderView>(
        ui::Rect::make(0, 0, ui::Screen::main().size().width, kColumnsHeight + kStripHeight));
}

void TSVHomeHeaderView::setup() {
    // The three builders call shared_from_this, which needs the view to be owned by a shared_ptr
    // when they run. relayoutSubviews must come last because it reads the views they create.
    ui::View::setup();
    setBackgroundColor(rgb(246, 65, 65));
    createOpenVipView();
    createVipView();
    createTsvInfoView();
    relayoutSubviews();
}

std::string TSVHomeHeaderView::memberPageUrl(const std::string& page) {
    const std::string base = fnd::Settings::shared().string("MemberBase");
    // The membership host appears twice: once as the redirect endpoint and once as the prefix of
    // the target page. For base B and kOpenMemberPage this gives
    // B/sso/ssoPostRedirect.do?pageUrl=B/wap/vip/openMember.html#loginAuth.
    return base + "/sso/ssoPostRedirect.do?pageUrl=" + base + page;
}

std::string TSVHomeHeaderView::levelImageName(const std::string& level) {
    // %02d pads one-digit levels to two digits, and longer numbers are kept whole.
    return fnd::format(kLevelPattern, fnd::intValue(level));
}

void TSVHomeHeaderView::createOpenVipView() {
    const double width = bounds().width();
    // It sits right under the columns, in the same frame that createVipView gives vipView_.
    // relayoutSubviews and updateVipImage hide one of the two.
    openVipView_ = ui::View::create(ui::Rect::make(0, kColumnsHeight, width, kStripHeight));
    openVipView_->setBackgroundColor(rgb(229, 57, 53));
    addSubview(openVipView_);
    openVipLable_ = ui::Label::create(ui::Rect::make(16, 0, width - 150, kStripHeight));
    openVipLable_->setText("开通会员，尊享充值优惠");
    openVipLable_->setFont(ui::Font::system(14));
    openVipLable_->setTextColor(ui::Color::white());
    openVipLable_->setBackgroundColor(ui::Color::clear());
    openVipView_->addSubview(openVipLable_);
    openVipButton_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(width - 62, 0, 62, kStripHeight));
    openVipButton_->setTitle(std::string("开通"));
    openVipButton_->setFont(ui::Font::system(14));
    openVipButton_->setTitleColor(rgb(253, 242, 118));
    // A weak capture keeps the button's target, which the header owns through its subviews, from
    // holding the header alive in a cycle.
    std::weak_ptr<TSVHomeHeaderView> weak = std::static_pointer_cast<TSVHomeHeaderView>(shared_from_this());
    openVipButton_->addTarget(
        [weak](ui::Control&) {
            if (auto self = weak.lock()) self->openVipButtonClicked();
        },
        ui::ControlEventTouchUpInside);
    openVipView_->addSubview(openVipButton_);
}

void TSVHomeHeaderView::createVipView() {
    const double width = bounds().width();
    // The whole member strip is a button, so a tap anywhere on it opens the member's own page.
    vipView_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(0, kColumnsHeight, width, kStripHeight));
    vipView_->setBackgroundColor(rgb(229, 57, 53));
    std::weak_ptr<TSVHomeHeaderView> weak = std::static_pointer_cast<TSVHomeHeaderView>(shared_from_this());
    vipView_->addTarget(
        [weak](ui::Control&) {
            if (auto self = weak.lock()) self->myVipButtonClicked();
        },
        ui::ControlEventTouchUpInside);
    addSubview(vipView_);
    vipTypeLabel_ = CustomView::creatLabForColor(ui::Color::white(), 12, ui::TextAlignment::Center, vipView_);
    vipTypeLabel_->setClipsToBounds(true);
    vipTypeLabel_->setCornerRadius(4);
    vipTypeLabel_->setBackgroundColor(rgb(247, 164, 30));
    vipTypeLabel_->setText("VIP");
    vipTypeLabel_->setFrame(ui::Rect::make(40, 8, 32, 16));
    vipLevelImgView_ = ui::ImageView::create(ui::Rect::make(16, 8, 16, 16));
    // Until updateVipImage runs, this shows the initial vipLevelImageName_ rather than a level
    // picture.
    vipLevelImgView_->setImage(ui::Image::named(vipLevelImageName_));
    vipView_->addSubview(vipLevelImgView_);
    vipCouponLable_ = ui::Label::create(ui::Rect::make(80, 8, width - 100, 16));
    vipCouponLable_->setText(kDefaultDiscount);
    vipCouponLable_->setFont(ui::Font::system(14));
    vipCouponLable_->setTextColor(ui::Color::white());
    vipCouponLable_->setBackgroundColor(ui::Color::clear());
    // It is sized once to the default text, and later texts keep that frame.
    vipCouponLable_->sizeToFit();
    vipView_->addSubview(vipCouponLable_);
}

void TSVHomeHeaderView::createTsvInfoView() {
    const double width = bounds().width();
    // Each column takes a third of the width, e.g. 375 wide gives 125 per column and centres the
    // 32-wide icon at x 46.5.
    const double column = width / 3;
    tsvInfoView_ = ui::View::create(ui::Rect::make(0, 0, width, kColumnsHeight));
    tsvInfoView_->setBackgroundColor(ui::Color::clear());
    addSubview(tsvInfoView_);
    static constexpr const char* kIcons[] = {"tsv_ic_amount.png", "tsv_ic_discount.png", kActivityIcon};
    static constexpr const char* kCaptions[] = {"累计充值", "优惠券", "活动入口"};
    static constexpr const char* kValues[] = {"--", "--", "活动说明"};
    std::weak_ptr<TSVHomeHeaderView> weak = std::static_pointer_cast<TSVHomeHeaderView>(shared_from_this());
    for (int i = 0; i < 3; ++i) {
        auto button = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(column * i, 0, column, kColumnsHeight));
        // The index is both the tag and the value captured for reviewBtnClicked, whose cases 0–2
        // match the order of these arrays.
        button->setTag(i);
        button->addTarget(
            [weak, i](ui::Control&) {
                if (auto self = weak.lock()) self->reviewBtnClicked(i);
            },
            ui::ControlEventTouchUpInside);
        tsvInfoView_->addSubview(button);
        columnButtons_[i] = button;
        auto icon = ui::ImageView::create(ui::Rect::make((column - 32) / 2, 25, 32, 32));
        icon->setImage(ui::Image::named(kIcons[i]));
        button->addSubview(icon);
        auto caption = ui::Label::create(ui::Rect::make(0, 70, column, 16));
        caption->setFont(ui::Font::system(14));
        caption->setTextColor(ui::Color::white());
        caption->setTextAlignment(ui::TextAlignment::Center);
        caption->setText(kCaptions[i]);
        button->addSubview(caption);
        auto value = ui::Label::create(ui::Rect::make(0, 92, column, 11));
        value->setFont(ui::Font::system(12));
        value->setTextColor(ui::Color::white(1, 0.7));
        value->setTextAlignment(ui::TextAlignment::Center);
        value->setBackgroundColor(ui::Color::clear());
        value->setText(kValues[i]);
        button->addSubview(value);
        // Only these labels are kept. Column 0's and 1's value labels get the amount and coupon
        // count, and in column 2 the caption later shows the activity title, the value label its
        // introduction and the icon its picture.
        if (i == 0) rechargeLable_ = value;
        if (i == 1) couponLabel_ = value;
        if (i == 2) {
            activityImgView_ = icon;
            activityDesLabel_ = caption;
            activityTitleLabel_ = value;
        }
    }
}

void TSVHomeHeaderView::relayoutSubviews() {
    const bool loggedIn = UserLoginDataManager::isLogin();
    // There are three states: logged out hides both strips; logged in without membership shows
    // only the "开通" strip; a member sees only the member strip.
    const bool member = loggedIn && isVipUser();
    vipView_->setHidden(!member);
    openVipView_->setHidden(!loggedIn || member);
    tsvInfoView_->setHidden(false);
    ui::Rect columns = tsvInfoView_->frame();
    // The columns are pinned to the top so the strip at y 120 stays directly below them.
    columns.origin.y = 0;
    tsvInfoView_->setFrame(columns);
    ui::Rect own = frame();
    own.size.height = loggedIn ? kColumnsHeight + kStripHeight : kColumnsHeight;
    setFrame(own);
}

bool TSVHomeHeaderView::isVipUser() { return UserLoginDataManager::getMemberStatus() == kMemberStatus; }

void TSVHomeHeaderView::updateHeaderView(const fnd::Json& summary) {
    if (!UserLoginDataManager::isLogin()) {
        updateActivity(PreferencesMgr::getSuperchargeActivity());
        return;
    }
    if (!isVipUser()) {
        vipType_.clear();
    } else {
        const std::string type = UserLoginDataManager::getVipmemberType();
        vipType_ = type.empty() ? "VIP" : type;
    }
    // vipLevel_ must be set before updateVipImage, which builds the picture name from it.
    vipLevel_ = UserLoginDataManager::getVipmemberLevel();
    updateVipImage();
    // A missing key yields null, and each updater falls back to its own default, zero or "--".
    updateVipCouponLable(jsonMember(summary, "discount_info"));
    updateRecharge(doubleOf(jsonMember(summary, "money")));
    const fnd::Json* coupon = jsonMember(summary, "coupon");
    updateCoupon(coupon ? PushPayload::integerOf(*coupon) : 0);
    const fnd::Json* activity = jsonMember(summary, "supercharge_activity");
    // An absent activity passes nullopt, and updateActivity also stores that in preferences.
    updateActivity(activity ? std::optional<fnd::Json>(*activity) : std::nullopt);
}

void TSVHomeHeaderView::updateVipImage() {
    if (isVipUser()) {
        openVipView_->setHidden(true);
        vipView_->setHidden(false);
        vipTypeLabel_->setText(vipType_);
        vipTypeLabel_->setBackgroundColor(ui::Color::hex(0xF7A41E));
        // If no picture with the level name exists, e.g. for level "12" with no
        // member_ic_level_12.png, the generic level picture is used and vipLevelImageName_ records
        // the name actually shown.
        vipLevelImageName_ = levelImageName(vipLevel_);
        auto picture = ui::Image::named(vipLevelImageName_);
        if (!picture) {
            vipLevelImageName_ = kLevelFallback;
            picture = ui::Image::named(vipLevelImageName_);
        }
        vipLevelImgView_->setImage(picture);
    } else {
        vipView_->setHidden(true);
        // This keeps the same rule as relayoutSubviews for non-members.
        openVipView_->setHidden(!UserLoginDataManager::isLogin());
    }
}

void TSVHomeHeaderView::updateVipCouponLable(const fnd::Json* text) {
    // Null, non-text or empty text all fall back to the default discount line.
    const bool present = text && text->is_string() && !text->get_ref<const std::string&>().empty();
    vipCouponLable_->setText(present ? text->get<std::string>() : std::string(kDefaultDiscount));
}

void TSVHomeHeaderView::updateRecharge(double amount) {
    // When logged out the amount is ignored. Otherwise it is shown with two decimals, e.g. 1234.5
    // → "1234.50".
    rechargeLable_->setText(UserLoginDataManager::isLogin() ? fnd::format("%.2lf", amount) : "--");
}

void TSVHomeHeaderView::updateCoupon(std::int64_t count) {
    // The count is narrowed to int for %d, e.g. 3 → "3张". Logged out shows "--".
    couponLabel_->setText(UserLoginDataManager::isLogin() ? fnd::format("%d张", static_cast<int>(count)) : "--");
}

void TSVHomeHeaderView::updateActivity(const std::optional<fnd::Json>& activity) {
    // It is stored before parsing so a later logged-out updateHeaderView, which reads it back from
    // preferences, shows the same activity.
    PreferencesMgr::setSuperchargeActivity(activity);
    activityModel_ = ActivityManager::parseToActivityModel(activity ? &*activity : nullptr);
    // An empty URL string is passed when there is no picture, and the bundled icon is the
    // placeholder.
    activityImgView_->setImageWithURL(activityModel_->picUrl.value_or(""), ui::Image::named(kActivityIcon));
    const auto& title = activityModel_->title;
    activityDesLabel_->setText(title && !title->empty() ? *title : std::string(kDefaultActivityTitle));
    const auto& introduction = activityModel_->introduction;
    activityTitleLabel_->setText(introduction && !introduction->empty() ? *introduction : std::string("--"));
}

// Columns 0 and 1 open the programme's pages on the API host, or the login page when logged out.
// Column 2 hands the activity last shown to ActivityManager, and any other tag does nothing.
void TSVHomeHeaderView::reviewBtnClicked(int tag) {
    const bool loggedIn = UserLoginDataManager::isLogin();
    const std::string login = ServerAddress::loginPage();
    switch (tag) {
    case 0:
        gotoWebForUrl(loggedIn ? ServerAddress::host() + "/app/xq/html/accrualRecharge.html" : login);
        break;
    case 1:
        gotoWebForUrl(loggedIn ? ServerAddress::host() + "/app/xq/html/ticket.html#from=index" : login);
        break;
    case 2:
        ActivityManager::shareInstance().onActivityClicked(activityModel_);
        break;
    default:
        break;
    }
}

void TSVHomeHeaderView::myVipButtonClicked() { onActivityForUrl(memberPageUrl(kMyMemberPage)); }

void TSVHomeHeaderView::openVipButtonClicked() { onActivityForUrl(memberPageUrl(kOpenMemberPage)); }

// A one-off model marks the membership page as a single-sign-on action that requires login, so
// ActivityManager's click handling decides how to open it.
void TSVHomeHeaderView::onActivityForUrl(const std::string& url) {
    auto item = std::make_shared<ActivityModel>();
    item->url = url;
    item->actionType = "sso";
    item->isNeedLogin = true;
    ActivityManager::shareInstance().onActivityClicked(item);
}

void TSVHomeHeaderView::gotoWebForUrl(const std::string& url) { ActivityManager::shareInstance().enterWebView(url); }

}  // namespace kvn
