/*
 * Shows the personal centre as a grouped table of two sections, with the controller as data source
 * and delegate. viewDidLoad builds the table and calls getRealNameInfo; its reply merges the
 * certification into the stored record, keeps the name and score, and reloads the table. Every
 * cellForRowAtIndexPath call rereads the stored login record and, when that record is an object,
 * overwrites cnName_, isRealName_ and matchRate_. The selection handler then decides on those same
 * fields. From the first viewWillAppear on, an "updateRealName" notification asks the shell for
 * the status and reloads the table.
 */
#include "my/MyPersonalCenterViewController.h"

#include "core/BussCodeManager.h"
#include "core/CommonFunc.h"
#include "core/PostHttpRequest.h"
#include "core/RealNameRecord.h"
#include "core/UserLoginDataManager.h"
#include "my/MyRecordFields.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/TextCut.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NamedScreen.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "shell/RoutingServices.h"
#include "shell/ShellServices.h"
#include "shell/TSVRootViewController.h"
#include "shell/WebPagePush.h"

namespace kvn {

namespace {

// membershipPage places this between two copies of the membership base URL.
constexpr const char* kSsoRedirect = "/sso/ssoPostRedirect.do?pageUrl=";
// isVerified treats a name equal to this as unverified, even though it is non-empty.
constexpr const char* kUnverified = "未实名认证";
constexpr int kArrowTag = 5;
constexpr int kAvatarTag = 3;
constexpr int kLineTag = 4;

std::string setting(const char* name) { return fnd::Settings::shared().string(name); }

// With a MemberBase of B and kHeadPage, the URL passed on is
// B/sso/ssoPostRedirect.do?pageUrl=B/wap/home/headImg.html, which BussCodeManager then rewrites.
std::string membershipPage(const char* page) {
    const std::string member = setting("MemberBase");
    return BussCodeManager::getNewBussCodeUrlWith(member + kSsoRedirect + member + page);
}

// Gives 14pt on screens wider than 320 points and 13pt at 320 or less. The width is read on each
// call.
ui::Font valueFont() { return ui::Font::system(ui::Screen::main().bounds().width() > 320 ? 14 : 13); }

}  // namespace

std::shared_ptr<MyPersonalCenterViewController> MyPersonalCenterViewController::create() {
    return ui::ViewController::make<MyPersonalCenterViewController>();
}

std::shared_ptr<MyPersonalCenterViewController> MyPersonalCenterViewController::self() {
    // This needs the controller to be owned by a shared_ptr, as create() provides, because
    // shared_from_this requires an existing owner.
    return std::static_pointer_cast<MyPersonalCenterViewController>(shared_from_this());
}

bool MyPersonalCenterViewController::isVerified(const std::optional<std::string>& isRealName,
                                                const std::optional<std::string>& cnName) {
    // An optional compared with an engaged "0" is false when isRealName is empty, so a missing
    // field counts as unverified.
    return isRealName == std::optional<std::string>("0") && cnName && !cnName->empty() && *cnName != kUnverified;
}

std::string MyPersonalCenterViewController::maskedName(const std::string& cnName) {
    // The first code point becomes the mask.
    const auto points = fnd::codePoints(cnName);
    // Cutting at the first code point's size keeps a multi-byte first character from being split.
    // An empty name yields just "*".
    return "*" + cnName.substr(points.empty() ? 0 : points.front().size());
}

void MyPersonalCenterViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    createNavigationBarWithTitle("个人中心", true);
    const ui::Color grey = ui::Color::rgba(240 / 255.0, 240 / 255.0, 240 / 255.0);
    view()->setBackgroundColor(grey);
    const ui::Size screen = ui::Screen::main().bounds().size;
    myTable_ = ui::TableView::create(ui::Rect::make(0, kBarHeight, screen.width, screen.height - kBarHeight),
                                     ui::TableViewStyle::Grouped);
    myTable_->setBackgroundColor(grey);
    myTable_->setBackgroundView(nullptr);
    myTable_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // The table holds the controller only weakly, as data source and as delegate.
    myTable_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self()));
    myTable_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self()));
    view()->addSubview(myTable_);
    getRealNameInfo();
}

void MyPersonalCenterViewController::viewWillAppear(bool animated) {
    MySuperViewController::viewWillAppear(animated);
    // The token is kept after the first appearance, so later appearances add no further observers.
    if (realNameObserver_) return;
    const std::weak_ptr<MyPersonalCenterViewController> weak = self();
    realNameObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        "updateRealName", [weak](const fnd::Notification&) {
            // Because the capture is weak, the screen can be freed while the observer stays
            // registered; after that the callback does nothing.
            if (auto screen = weak.lock()) screen->upRealNameInfo();
        });
}

void MyPersonalCenterViewController::upRealNameInfo() {
    const std::weak_ptr<MyPersonalCenterViewController> weak = self();
    ShellServices::shared().getRealNameStatus(
        [weak](const std::optional<fnd::Json>&) {
            // The status payload is not read here. The reload makes cellForRowAtIndexPath read the
            // stored login record again.
            if (auto screen = weak.lock(); screen && screen->myTable_) screen->myTable_->reloadData();
        },
        [](const std::string& error) { fnd::AppLog::log("error =" + error); });
}

void MyPersonalCenterViewController::getRealNameInfo() {
    const std::weak_ptr<MyPersonalCenterViewController> weak = self();
    MyRecordFields::requestRealNameInfo([weak](const std::optional<fnd::Json>& envelope,
                                               const RealNameRecord::Sender& sender) {
        // The merge runs before the lock check, so the certification is stored even after the
        // screen has closed.
        RealNameRecord::mergeCertification(envelope, sender, CertificationVariant::PersonalCentre);
        auto screen = weak.lock();
        if (!screen) return;
        // These come from the reply's message, but the next cell build replaces them from the
        // login record whenever that record is an object.
        const auto message = RealNameRecord::messageObject(envelope);
        screen->cnName_ = MyRecordFields::text(message, "cnName");
        screen->matchRate_ = MyRecordFields::certificationScore(message);
        if (screen->myTable_) screen->myTable_->reloadData();
    });
}

std::shared_ptr<ui::TableViewCell> MyPersonalCenterViewController::cellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
    // The record is read fresh for each cell. If it is missing or not an object, the real-name
    // fields keep their old values and the nickname and avatar URL stay empty.
    const auto record = UserLoginDataManager::getUserLoginDictionary();
    std::optional<std::string> nickName, headImageUrl;
    bool hasHead = false;
    if (record && record->is_object()) {
        cnName_ = MyRecordFields::text(record, "cnName");
        isRealName_ = MyRecordFields::text(record, "isrealname");
        matchRate_ = MyRecordFields::certificationScore(record);
        nickName = MyRecordFields::text(record, "nickName");
        headImageUrl = MyRecordFields::text(record, "headImageUrl");
        // Only the key's presence is tested, so a non-text URL still takes the bordered path with
        // an empty URL.
        hasHead = record->contains("headImageUrl");
    }
    const double width = ui::Screen::main().bounds().width();
    // A new cell is built on every call instead of being dequeued, so no tagged views from earlier
    // rows carry over.
    auto cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, "CellID");
    cell->setFrame(ui::Rect::make(0, 0, width, 48));
    cell->contentView()->setFrame(ui::Rect::make(0, 0, width, 48));
    auto arrow = ui::ImageView::create(ui::Rect::make(width - 34, 12, 24, 24));
    arrow->setImage(ui::Image::named("my-右箭头.png"));
    arrow->setTag(kArrowTag);
    cell->contentView()->addSubview(arrow);
    cell->textLabel()->setTextColor(ui::Color::rgba(51 / 255.0, 51 / 255.0, 51 / 255.0));
    cell->textLabel()->setFont(ui::Font::system(width > 320 ? 16 : 15));

    // Adds a right-aligned 200-point label that ends at rightEdge. On a 375-wide screen the arrow
    // is at x 341 and besideArrow is 331, so the label spans x 131 to 331.
    const auto valueLabel = [&](const std::string& text, double rightEdge) {
        auto label = ui::Label::create(ui::Rect::make(rightEdge - 200, 0, 200, 48));
        label->setTextAlignment(ui::TextAlignment::Right);
        label->setTextColor(ui::Color::rgba(102 / 255.0, 102 / 255.0, 102 / 255.0));
        label->setFont(valueFont());
        label->setText(text);
        cell->contentView()->addSubview(label);
        return label;
    };
    // Only the first section's rows get a separator line; the single real-name row has none.
    if (indexPath.section == 0) {
        auto line = ui::View::create(ui::Rect::make(0, 47.5, width, 0.5));
        line->setBackgroundColor(ui::Color::gray());
        line->setAlpha(0.3);
        line->setTag(kLineTag);
        cell->contentView()->addSubview(line);
    }
    const double besideArrow = arrow->frame().x() - 10;
    if (indexPath.section == 0 && indexPath.row == 0) {
        cell->textLabel()->setText("头像");
        // On a 375-wide screen the 36-point avatar spans x 295 to 331, ending where the value
        // labels end.
        auto avatar = ui::ImageView::create(ui::Rect::make(width - 80, 6, 36, 36));
        avatar->setTag(kAvatarTag);
        if (hasHead) {
            avatar->setClipsToBounds(true);
            avatar->setCornerRadius(18);
            avatar->setBorderColor(ui::Color::rgba(253 / 255.0, 146 / 255.0, 152 / 255.0, 0.8));
            avatar->setBorderWidth(2);
            avatar->setImageWithURL(headImageUrl.value_or(""), ui::Image::named("my-默认头像.png"));
        } else {
            avatar->setImage(ui::Image::named("my-默认头像-小.png"));
        }
        cell->contentView()->addSubview(avatar);
    } else if (indexPath.section == 0 && indexPath.row == 1) {
        cell->textLabel()->setText("昵称");
        valueLabel(nickName && !nickName->empty() ? *nickName : "暂无昵称", besideArrow);
    } else if (indexPath.section == 0) {
        cell->textLabel()->setText("手机号");
        // The phone row shows no highlight and no arrow, and its value runs to 16 points from the
        // right edge. didSelectRowAtIndexPath also ignores this row.
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        arrow->setHidden(true);
        const std::string number =
            UserLoginDataManager::isLogin() ? UserLoginDataManager::getLoginNum().value_or("") : "";
        valueLabel(number, width - 16);
    } else {
        cell->textLabel()->setText("实名认证");
        if (isVerified(isRealName_, cnName_)) {
            // isVerified is true only when cnName_ holds a non-empty value, so the value can be
            // dereferenced here.
            valueLabel(maskedName(*cnName_), besideArrow);
            // When the name is verified but no score is stored, the reminder icon replaces the
            // arrow.
            if (!matchRate_) arrow->setImage(ui::Image::named("me_ic_remind.png"));
        } else {
            valueLabel("未实名", besideArrow);
        }
    }
    return cell;
}

void MyPersonalCenterViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section == 0 && indexPath.row == 0) return enterWebViewWithUrl(membershipPage(kHeadPage));
    if (indexPath.section == 0 && indexPath.row == 1) return enterWebViewWithUrl(membershipPage(kNicknamePage));
    // Row 2 of section 0, the phone row, ends here with no action.
    if (indexPath.section != 1) return;
    // This uses the fields last set by a cell build or by the reply, so the choice follows what
    // the row displayed.
    if (isVerified(isRealName_, cnName_)) gotoRealNameInfo();
    else gotoJVRCertification();
}

void MyPersonalCenterViewController::enterWebViewWithUrl(const std::string& url) {
    // The page is pushed onto this controller's own navigation controller.
    pushWebPage(navigationController(), url);
}

void MyPersonalCenterViewController::gotoRealNameInfo() {
    auto info = ui::screenNamed("JVRRealNameInfoViewController");
    if (auto nav = navigationController(); info && nav) nav->pushViewController(info, true);
}

void MyPersonalCenterViewController::gotoJVRCertification() {
    auto upload = ui::screenNamed("JVRDocumentUploadViewController");
    // When a tab-shell provider returns a shell, that shell's navigation controller is used even
    // if it is null. In that case nothing is pushed.
    auto shell = RoutingServices::shared().tabShell ? RoutingServices::shared().tabShell() : nullptr;
    auto nav = shell ? shell->navigationController() : navigationController();
    if (upload && nav) nav->pushViewController(upload, true);
}

}  // namespace kvn
