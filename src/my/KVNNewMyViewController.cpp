/*
 * Builds the My tab as a three-section collection. Section 0 is the member header, filled from the
 * stored login record. Section 1 holds the activity tiles, copied from the first section of
 * ActivityManager's my-view layout. Section 2 holds the invite row and, for allow-listed login
 * numbers, the VPN row. viewDidLoad sets up the observers, the collection, the pull-down header
 * and the bar buttons. viewWillAppear re-reads the login number, decides whether the VPN row
 * shows, and either reloads the tiles or asks ActivityManager to update when the number changed.
 * Every callback in this file captures the page weakly, so a page that is gone ignores late
 * results.
 */
#include "my/KVNNewMyViewController.h"

#include "core/BussCodeManager.h"
#include "core/CommonFunc.h"
#include "core/PostHttpRequest.h"
#include "core/RealNameRecord.h"
#include "core/ServerAddress.h"
#include "core/UserLoginDataManager.h"
#include "home/ActivityManager.h"
#include "home/LayoutModel.h"
#include "home/TrangleCustomView.h"
#include "my/MyBottomCollectionViewCell.h"
#include "my/MyMidCollectionViewCell.h"
#include "my/MyPersonalCenterViewController.h"
#include "my/MyRecordFields.h"
#include "my/MySetViewController.h"
#include "platform/device/VpnManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/TextCut.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NamedScreen.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasure.h"
#include "shell/PushManager.h"
#include "shell/RoutingServices.h"
#include "shell/WebPagePush.h"

namespace kvn {

namespace {

constexpr uint32_t kBackground = 0xEDEDED;
constexpr const char* kMyChanged = "My_View_Activity_changed_notification";
constexpr const char* kUpdateRealName = "updateRealName";
constexpr const char* kTopCell = "MyTopCell";
constexpr const char* kMidCell = "MyMidCell";
constexpr const char* kBottomCell = "MyBottomCell";
constexpr const char* kUnverified = "未实名认证";
constexpr const char* kDefaultFace = "my-默认头像.png";
constexpr double kTileHeight = 72;
constexpr double kRowHeight = 48;
constexpr double kGapHeight = 16;
// The getMemberStatus value that gives the header the SVIP badge and the member-type label; any
// other value shows the grey badge with the label hidden.
constexpr std::int64_t kSvipStatus = 101;

// Reads a string setting by name; here it supplies the member base used to build the invite link.
std::string setting(const char* name) { return fnd::Settings::shared().string(name); }

std::optional<std::string> textField(const std::optional<fnd::Json>& record, const char* key) {
    return MyRecordFields::text(record, key);
}

// True only for a present, non-empty string, so in every fallback below a field holding an empty
// string is treated like a missing one.
bool nonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

// The page must be owned by a shared_ptr from ui::ViewController::make, because self() relies on
// shared_from_this.
std::shared_ptr<KVNNewMyViewController> KVNNewMyViewController::create() {
    return ui::ViewController::make<KVNNewMyViewController>();
}

// Detaches the pull-down header from the collection it was attached to in customRefresh.
KVNNewMyViewController::~KVNNewMyViewController() {
    if (myHeader_) myHeader_->detach();
}

// Gives the shared_ptr as the derived type, so weak pointers to this page can be taken for
// callbacks, the data source and the delegate.
std::shared_ptr<KVNNewMyViewController> KVNNewMyViewController::self() {
    return std::static_pointer_cast<KVNNewMyViewController>(shared_from_this());
}

// ---- rules -----------------------------------------------------------------------------

std::string KVNNewMyViewController::displayName(const std::optional<fnd::Json>& record) {
    // A non-empty nickname wins outright. The names are consulted only when isrealname is exactly
    // "0". Example: nickName "", isrealname "0", cnName "" and a RealNameRecord::kName field "Wu"
    // give "Wu"; with isrealname "1" the result is kUnverified.
    if (const auto nick = textField(record, "nickName"); nonEmpty(nick)) return *nick;
    if (textField(record, "isrealname") == std::optional<std::string>("0")) {
        if (const auto name = textField(record, "cnName"); nonEmpty(name)) return *name;
        if (const auto idName = textField(record, RealNameRecord::kName); nonEmpty(idName)) return *idName;
    }
    return kUnverified;
}

// Counts code points rather than bytes, so a multi-byte character counts once. Five characters
// come back unchanged, while "abcdefg" (seven) becomes "abcd...".
std::string KVNNewMyViewController::cutName(const std::string& name) {
    const auto points = fnd::codePoints(name);
    if (points.size() < 6) return name;
    std::string cut;
    for (std::size_t i = 0; i < 4; ++i) cut += points[i];
    return cut + "...";
}

// Example: "3" gives member_ic_level_03.png, while "7", "-1" or an empty level give
// member_ic_level_00.png.
std::string KVNNewMyViewController::levelImageName(const std::string& level) {
    if (!level.empty()) {
        const auto value = fnd::integerValue(level);
        if (value >= 0 && value <= 6) return "member_ic_level_0" + std::to_string(value) + ".png";
    }
    return "member_ic_level_00.png";
}

// Needs an exact string match against an entry of the "VpnAllowList" setting. It returns false
// with no login number or when the setting is missing or not an array, and it skips entries that
// are not strings.
bool KVNNewMyViewController::isVpnAllowed(const std::optional<std::string>& loginNumber) {
    if (!loginNumber) return false;
    const auto list = fnd::Settings::shared().value("VpnAllowList");
    if (!list || !list->is_array()) return false;
    for (const auto& number : *list)
        if (number.is_string() && number.get<std::string>() == *loginNumber) return true;
    return false;
}

// ---- set-up --------------------------------------------------------------------------------

void KVNNewMyViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::hex(kBackground));
    // Captured by the observers and button targets, so none of them keeps the page alive.
    const std::weak_ptr<KVNNewMyViewController> weak = self();
    auto& center = fnd::NotificationCenter::defaultCenter();
    // A "My_View_Activity_changed_notification" reloads the tiles; the token is kept in
    // activityObserver_.
    activityObserver_ = center.addObserver(kMyChanged, [weak](const fnd::Notification&) {
        if (auto page = weak.lock()) page->myViewActivityChange();
    });

    // Added before the collection, so it sits beneath it in the view order.
    view()->addSubview(ui::View::create(view()->bounds()));
    createCollection();
    // Must follow createCollection, because the refresh header attaches to collectionView_.
    customRefresh();

    createNavigationBarWithTitle("会员", false, std::string("common_ic_setting_white_n.png"));
    if (rightBtn()) rightBtn()->setImage(ui::Image::named("common_ic_setting_white_n.png"), ui::ControlStateHighlighted);
    // The base bar is cleared so that newNavBar_ can show through it as the page scrolls.
    navBarView()->setBackgroundColor(ui::Color::clear());

    const double width = view()->bounds().width();
    // Screens 320 points wide or narrower get a 50-point gap, others 55. Example: on a width of
    // 375 the bell's x is 375 - 55 - 44 = 276.
    const double rightGap = width <= 320 ? 50 : 55;
    msgBtn_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(width - rightGap - 44, 20, 44, kBarHeight - 20));
    msgBtn_->addTarget(
        [weak](ui::Control&) {
            if (auto page = weak.lock()) page->rightMsgBtnClick();
        },
        ui::ControlEventTouchUpInside);
    navBarView()->addSubview(msgBtn_);
    // Runs after msgBtn_ exists, because customNaviBar returns early while it is null.
    customNaviBar();

    // Starts fully transparent and is faded in by scrollViewDidScroll. It is inserted below
    // titleLab so the title stays readable over the red.
    newNavBar_ = ui::View::create(ui::Rect::make(0, 0, width, kBarHeight));
    newNavBar_->setBackgroundColor(ui::Color::rgba(246 / 255.0, 65 / 255.0, 65 / 255.0));
    newNavBar_->setAlpha(0);
    navBarView()->insertSubviewBelow(newNavBar_, titleLab());

    // Set here as well as in loadVPN, so vpnStatusDidChanged has a manager even before the row
    // ever loads the profile.
    vpnManager_ = device::VpnManager::shared();
    vpnStatusObserver_ = center.addObserver(device::VpnManager::kStatusDidChange, [weak](const fnd::Notification&) {
        if (auto page = weak.lock()) page->vpnStatusDidChanged();
    });
}

void KVNNewMyViewController::createCollection() {
    auto layout = std::make_shared<ui::FlowLayout>();
    layout->setScrollDirection(ui::ScrollDirection::Vertical);
    // With a tile width of width * 0.5 - 0.5, two tiles and the 1-point spacing fill a row.
    // Example: 187 + 1 + 187 = 375.
    layout->setMinimumInteritemSpacing(1);
    layout->setMinimumLineSpacing(1);
    const ui::Rect bounds = view()->bounds();
    collectionView_ = ui::CollectionView::create(ui::Rect::make(0, 0, bounds.width(), bounds.height()), layout);
    collectionView_->setBackgroundColor(ui::Color::clear());
    collectionView_->setAlwaysBounceVertical(true);
    collectionView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    collectionView_->setContentInset(ui::EdgeInsets{0, 0, 18, 0});
    collectionView_->registerClass<MyTopCollectionViewCell>(MyTopCollectionViewCell::kClassName, kTopCell);
    collectionView_->registerClass<MyMidCollectionViewCell>(MyMidCollectionViewCell::kClassName, kMidCell);
    collectionView_->registerClass<MyBottomCollectionViewCell>(MyBottomCollectionViewCell::kClassName, kBottomCell);
    // Both are handed over as weak pointers, so the collection does not own the page that owns it.
    collectionView_->setDataSource(std::weak_ptr<ui::CollectionViewDataSource>(self()));
    collectionView_->setDelegate(std::weak_ptr<ui::CollectionViewDelegate>(self()));
    view()->addSubview(collectionView_);
}

void KVNNewMyViewController::customRefresh() {
    const std::weak_ptr<KVNNewMyViewController> weak = self();
    // A pull-down updates the activity layout and re-requests the real-name record. It then ends
    // after kRefreshSeconds (1.5 s), whether or not the request has answered.
    myHeader_ = ui::RefreshHeader::attach(collectionView_, [weak] {
        auto page = weak.lock();
        if (!page) return;
        ActivityManager::shareInstance().updateMyViewActivity();
        page->upRealNameInfo();
        fnd::RunLoop::main().performAfter(kRefreshSeconds, [weak] {
            if (auto later = weak.lock()) later->endRefreshing();
        });
    });
}

// Also reloads the collection, so fields that changed during the pull show once it ends.
void KVNNewMyViewController::endRefreshing() {
    if (myHeader_) myHeader_->endRefreshing();
    collectionView_->reloadData();
}

void KVNNewMyViewController::reloadRightBtn() { customNaviBar(); }

// Picks the bell images from PushManager::isShowMsgDot, separately for the normal and highlighted
// states.
void KVNNewMyViewController::customNaviBar() {
    if (!msgBtn_) return;
    const bool dot = PushManager::isShowMsgDot();
    msgBtn_->setImage(ui::Image::named(dot ? "nav_btn_msg_rcvd_n" : "my-通知.png"));
    msgBtn_->setImage(ui::Image::named(dot ? "nav_btn_msg_rcvd_p" : "my-通知-灰"), ui::ControlStateHighlighted);
}

void KVNNewMyViewController::viewWillAppear(bool animated) {
    MySuperViewController::viewWillAppear(animated);
    const auto loginNumber = UserLoginDataManager::getLoginNum();
    // Recomputed on every appearance, because section 2 shows its second row only while showVPN_
    // is true and the login number may have changed.
    showVPN_ = isVpnAllowed(loginNumber);
    // A stored status of 3, the one fillVpnRow shows as switched on, makes the row write the
    // secrets and the profile again.
    if (showVPN_ && storedVpnStatus() == 3) loadVPN();

    // The real-name observer is added on the first appearance only; the stored token keeps later
    // appearances from adding more.
    if (!realNameObserver_) {
        const std::weak_ptr<KVNNewMyViewController> weak = self();
        realNameObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
            kUpdateRealName, [weak](const fnd::Notification&) {
                if (auto page = weak.lock()) page->upRealNameInfo();
            });
    }

    if (navBarView()) navBarView()->setHidden(false);
    customNaviBar();
    if (auto shell = tsvTabBarController()) shell->reloadMyVCViewHint();

    // No previous number, or the same number, loads the tiles from the current layout. A different
    // number, including a logout to no number, asks ActivityManager to update, and the tiles stay
    // until myViewActivityChange. Example: "A" then "B" updates, while none then "A" loads.
    if (!loginNumStr_ || loginNumStr_ == loginNumber) {
        loadTiles();
    } else {
        ActivityManager::shareInstance().updateMyViewActivity();
    }
    // Stored after the comparison, so the next appearance compares against this one.
    loginNumStr_ = loginNumber;
    collectionView_->reloadData();
}

// Only the first layout section's models are used. hasData_ becomes true even when that gives no
// tiles, which leaves section 1 with zero cells.
void KVNNewMyViewController::loadTiles() {
    const auto sections = ActivityManager::shareInstance().getMyViewActivity();
    hasData_ = true;
    dataArray_.clear();
    if (!sections.empty() && sections.front().activityModels) dataArray_ = *sections.front().activityModels;
}

void KVNNewMyViewController::myViewActivityChange() {
    loadTiles();
    if (collectionView_) collectionView_->reloadData();
}

// ---- actions -------------------------------------------------------------------------------

void KVNNewMyViewController::enterWebView(const std::string& url) {
    // With a navigation controller the page goes through pushWebPage. Otherwise RoutingServices
    // builds the page, and nothing happens if it returns none.
    if (auto nav = navigationController()) return pushWebPage(nav, url);
    if (auto page = RoutingServices::shared().makeWebPage(url, std::nullopt, std::nullopt)) pushViewController(page);
}

void KVNNewMyViewController::rightBarButtonItemClick(ui::Button&) {
    pushViewController(MySetViewController::create());
}

// When logged in, the bell opens the screen registered as "MessageViewController", or does nothing
// if there is none. When logged out it opens the login page.
void KVNNewMyViewController::rightMsgBtnClick() {
    if (UserLoginDataManager::isLogin()) {
        if (auto centre = ui::screenNamed("MessageViewController"))
            pushViewController(centre);
        return;
    }
    enterWebView(ServerAddress::loginPage());
}

void KVNNewMyViewController::myTopCollectionViewCellDoLogin(ui::Button&) { enterWebView(ServerAddress::loginPage()); }

// ---- real-name request ---------------------------------------------------------------------

void KVNNewMyViewController::upRealNameInfo() { getRealNameInfo(); }

void KVNNewMyViewController::getRealNameInfo() {
    const std::weak_ptr<KVNNewMyViewController> weak = self();
    // mergeMembership runs before the page is checked, so the stored record is updated even after
    // the page is gone. matchRate_ is taken from the envelope's message object.
    MyRecordFields::requestRealNameInfo([weak](const std::optional<fnd::Json>& envelope,
                                               const RealNameRecord::Sender& sender) {
        RealNameRecord::mergeMembership(envelope, sender);
        auto page = weak.lock();
        if (!page) return;
        page->matchRate_ = MyRecordFields::certificationScore(RealNameRecord::messageObject(envelope));
        if (page->collectionView_) page->collectionView_->reloadData();
    });
}

// ---- collection ------------------------------------------------------------------------------

int KVNNewMyViewController::numberOfItemsInSection(ui::CollectionView&, int section) {
    // Example: five tiles give six cells in section 1, and fillTile blanks the sixth. Before the
    // first loadTiles, hasData_ is false and the section is empty.
    switch (section) {
    case 0: return 1;
    case 1: return hasData_ ? tileCellCount(dataArray_.size()) : 0;
    case 2: return showVPN_ ? 2 : 1;
    default: return 0;
    }
}

std::optional<ui::Size> KVNNewMyViewController::sizeForItemAtIndexPath(ui::CollectionView&, const ui::FlowLayout&,
                                                                      const ui::IndexPath& indexPath) {
    // Sizes come from the main screen's width, not from the collection's own width.
    const double width = ui::Screen::main().bounds().width();
    switch (indexPath.section) {
    case 0: return ui::Size{width, MyTopCollectionViewCell::kHeight};
    case 1: return ui::Size{width * 0.5 - 0.5, kTileHeight};
    default: return ui::Size{width, kRowHeight};
    }
}

std::optional<ui::Size> KVNNewMyViewController::referenceSizeForHeaderInSection(ui::CollectionView&,
                                                                               const ui::FlowLayout&, int section) {
    // Only section 2 gets a header: a 16-point gap above the invite row.
    if (section == 2) return ui::Size{ui::Screen::main().bounds().width(), kGapHeight};
    return ui::Size{0, 0};
}

std::shared_ptr<ui::CollectionViewCell> KVNNewMyViewController::cellForItemAtIndexPath(
    ui::CollectionView& view, const ui::IndexPath& indexPath) {
    // Each cell is filled only when the dequeued cell is of the expected class; otherwise it is
    // returned unfilled.
    if (indexPath.section == 0) {
        auto cell = view.dequeueReusableCellWithReuseIdentifier(kTopCell, indexPath);
        if (auto top = std::dynamic_pointer_cast<MyTopCollectionViewCell>(cell)) fillHeader(*top);
        return cell;
    }
    if (indexPath.section == 1) {
        auto cell = view.dequeueReusableCellWithReuseIdentifier(kMidCell, indexPath);
        if (auto tile = std::dynamic_pointer_cast<MyMidCollectionViewCell>(cell)) fillTile(*tile, indexPath.item());
        return cell;
    }
    auto cell = view.dequeueReusableCellWithReuseIdentifier(kBottomCell, indexPath);
    if (auto row = std::dynamic_pointer_cast<MyBottomCollectionViewCell>(cell)) fillRow(*row, indexPath.item());
    return cell;
}

void KVNNewMyViewController::fillHeader(MyTopCollectionViewCell& cell) {
    const auto record = UserLoginDataManager::getUserLoginDictionary();
    const auto& face = cell.imgFace();
    if (const auto head = textField(record, "headImageUrl"); nonEmpty(head)) {
        face->setClipsToBounds(true);
        // Half the frame's width makes a square face view round.
        face->setCornerRadius(face->frame().width() / 2);
        face->setBorderColor(ui::Color::rgba(253 / 255.0, 146 / 255.0, 152 / 255.0, 0.8));
        face->setBorderWidth(4);
        face->setImageWithURL(*head, ui::Image::named(kDefaultFace));
    } else {
        face->setImage(ui::Image::named(kDefaultFace));
    }
    // Set on each fill so the header's login button reaches myTopCollectionViewCellDoLogin.
    cell.setDelegate(std::weak_ptr<MyTopCollectionViewCellDelegate>(self()));
    const bool loggedIn = UserLoginDataManager::isLogin();
    cell.showLoginBtn(!loggedIn);
    if (!loggedIn) return;

    // Example: a nickname of seven characters is shown as its first four plus "...".
    const std::string name = cutName(displayName(record));
    cell.lblPhone()->setText(UserLoginDataManager::getLoginNum().value_or(""));
    cell.lblName()->setText(name);
    // Measured in bold 16 on one line and capped at 160 points; layOutMemberLine then places the
    // member line after a name of that width.
    const ui::Size measured = ui::TextMeasure::sizeOfText(name, ui::Font::boldSystem(16), 160, 1,
                                                          ui::LineBreakMode::TruncateTail);
    const double nameWidth = std::min(160.0, measured.width);
    cell.layOutMemberLine(nameWidth);
    cell.vipmemberLevelImg()->setImage(ui::Image::named(levelImageName(UserLoginDataManager::getVipmemberLevel())));
    if (UserLoginDataManager::getMemberStatus() == kSvipStatus) {
        cell.vipmemberTypeBgImg()->setImage(ui::Image::named("member_ic_vip_svip.png"));
        const std::string type = UserLoginDataManager::getVipmemberType();
        cell.vipmemberTypeLbl()->setText(type.empty() ? "VIP" : type);
        cell.vipmemberTypeLbl()->setHidden(false);
    } else {
        cell.vipmemberTypeBgImg()->setImage(ui::Image::named("member_ic_vip_grey.png"));
        cell.vipmemberTypeLbl()->setHidden(true);
    }
}

void KVNNewMyViewController::fillTile(MyMidCollectionViewCell& cell, int index) {
    const int count = static_cast<int>(dataArray_.size());
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{cell.lblName(), cell.lblDescription(),
                                                                              cell.imgTB()})
        view->setHidden(false);
    cell.setCellSelectedColor(true);
    // An index past the models is the padding cell that tileCellCount adds to make the count even.
    // It is left blank and gets no selected colour.
    if (index >= count) {
        for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
                 cell.lblName(), cell.lblDescription(), cell.imgTB(), cell.vipmemberImg(), cell.colorLbl()})
            view->setHidden(true);
        if (cell.colorBgView()) cell.colorBgView()->setHidden(true);
        cell.setCellSelectedColor(false);
        return;
    }
    const auto& model = dataArray_[std::size_t(index)];
    const std::string title = model->title.value_or("");
    cell.lblName()->setText(title);
    // A server-named picture is a plain resource name: no folders, nothing hidden.
    std::shared_ptr<ui::Image> placeholder;
    if (!title.empty() && title.find('/') == std::string::npos && title.front() != '.')
        placeholder = ui::Image::named("my-" + title);
    // A missing picUrl is passed as an empty string. A title that fails the check above gets a
    // null placeholder.
    cell.imgTB()->setImageWithURL(model->picUrl.value_or(""), placeholder);
    cell.vipmemberImg()->setHidden(true);

    // Logged out, a tile shows its introduction in grey with no discount corner.
    if (!UserLoginDataManager::isLogin()) {
        if (cell.colorBgView()) cell.colorBgView()->setHidden(true);
        cell.colorLbl()->setHidden(true);
        cell.lblDescription()->setText(model->introduction.value_or(""));
        cell.lblDescription()->setTextColor(ui::Color::hex(0x999999));
        return;
    }
    cell.lblDescription()->setTextColor(ui::Color::hex(0x555555));
    // Logged in, showName is preferred and introduction is the fallback.
    cell.lblDescription()->setText(nonEmpty(model->showName) ? *model->showName : model->introduction.value_or(""));
    // The member badge shows only on the tile titled "我的会员", and only when a VIP level string
    // exists.
    if (title == "我的会员" && !UserLoginDataManager::getVipmemberLevel().empty()) cell.vipmemberImg()->setHidden(false);

    // Drops any corner view the reused cell still carries before a new corner may be added.
    if (cell.colorBgView()) cell.colorBgView()->removeFromSuperview();
    if (nonEmpty(model->discountInfo)) {
        cell.colorLbl()->setText(*model->discountInfo);
        auto triangle = TrangleCustomView::create();
        triangle->setColorString(model->discountBgColor);
        // A discountInfoPosition of 0 puts the corner on the left; any other value puts it on the
        // right.
        triangle->setIsLeft(model->discountInfoPosition == 0);
        // The tile's width as the phone computes it, in single precision.
        const float half = static_cast<float>(ui::Screen::main().bounds().width() * 0.5 - 0.5);
        cell.showDiscountCorner(triangle, model->discountInfoPosition == 0, double(half));
    } else {
        cell.colorLbl()->setHidden(true);
        if (cell.colorBgView()) cell.colorBgView()->setHidden(true);
    }
}

void KVNNewMyViewController::fillRow(MyBottomCollectionViewCell& cell, int row) {
    // Cleared first so that a reused cell does not carry over the previous row's extras. Row 1 is
    // the VPN row; every other row is the invite row.
    cell.removeRowAccessories();
    if (row == 1) return fillVpnRow(cell);
    cell.setCellSelectedColor(true);
    cell.imgJT()->setHidden(false);
    cell.imgTB()->setImage(ui::Image::named("member_ic_invite.png"));
    cell.lblText()->setText("邀请有奖");
    cell.lblDescription()->setText("攒话费");
}

// The header opens the personal centre only when logged in, and hands it matchRate_, which stays
// empty until the real-name request answers.
void KVNNewMyViewController::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& indexPath) {
    const bool loggedIn = UserLoginDataManager::isLogin();
    if (indexPath.section == 0) {
        if (!loggedIn) return;
        auto centre = MyPersonalCenterViewController::create();
        centre->setMatchRate(matchRate_);
        pushViewController(centre);
        return;
    }
    if (indexPath.section == 1) {
        // The bound check keeps the padding cell from reaching ActivityManager.
        if (indexPath.item() < static_cast<int>(dataArray_.size()))
            ActivityManager::shareInstance().onActivityClicked(dataArray_[std::size_t(indexPath.item())]);
        return;
    }
    // Only the invite row acts; taps on the VPN row are ignored, and its switch drives it instead.
    if (indexPath.item() != 0) return;
    if (!loggedIn) return enterWebView(ServerAddress::loginPage());
    const std::string member = setting("MemberBase");
    // Example: with MemberBase "B" the URL is
    // "B/sso/ssoPostRedirect.do?pageUrl=B/wap/activity/acceptInvite.html", which BussCodeManager
    // then rewrites.
    enterWebView(BussCodeManager::getNewBussCodeUrlWith(member + kSsoRedirect + member + kInvitePage));
}

void KVNNewMyViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    const float y = static_cast<float>(scrollView.contentOffset().y);
    // Example: an offset of 25 gives alpha 0.5, and from 50 on the red bar is at least 1. Pulling
    // down past 20 points (y < -20) hides the base bar.
    if (newNavBar_) newNavBar_->setAlpha(navBarAlpha(y));
    if (navBarView()) navBarView()->setHidden(hidesBaseBar(y));
}

}  // namespace kvn
