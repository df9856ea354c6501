/*
 * Runs the settings table: three fixed sections, plus a logout section shown only while logged in.
 * Row 0 of each fixed section is a blank spacer. Rows come from two reusable cell kinds, and each
 * use finds the title, line and arrow again by tag and resets them. Selection routes to web pages,
 * the certification upload, the feedback form or the cache alert. The cache and logout alerts
 * share clickedButtonAtIndex and are told apart by weak pointers stored when each is shown.
 * Logging out clears web data, Documents, VPN secrets and the push alias, then swaps this screen
 * for the login page.
 */
#include "my/MySetViewController.h"

#include "core/BussCodeManager.h"
#include "core/DocumentsCleanup.h"
#include "core/EBF.h"
#include "core/ServerAddress.h"
#include "core/UserLoginDataManager.h"
#include "my/KVNNewMyViewController.h"
#include "my/MyRecordFields.h"
#include "platform/device/SystemVersion.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"
#include "platform/kits/PushClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NamedScreen.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/WebsiteDataStore.h"
#include "shell/RoutingServices.h"
#include "shell/ShellServices.h"
#include "shell/TSVRootViewController.h"
#include "shell/WebPagePush.h"

#include <cstdio>
#include <filesystem>
#include <functional>

namespace kvn {

namespace {

// Reuse identifiers, kept separate so a button cell is never configured as a title cell.
constexpr const char* kStaticCell = "KStaticSection1";
constexpr const char* kLogoutCell = "KStaticSection2";
constexpr int kTitleTag = 1;
constexpr int kLineTag = 2;
constexpr int kArrowTag = 3;
// 1024 × 1024, used to show the image cache's disk size in megabytes.
constexpr double kBytesPerMegabyte = 1048576.0;
using OpenWith = std::function<void(ui::ViewController&, const fnd::Json&)>;

std::string setting(const char* name) { return fnd::Settings::shared().string(name); }

// The login record is read on every call, so checks reflect the latest stored values.
std::optional<std::string> recordText(const char* key) {
    return MyRecordFields::text(UserLoginDataManager::getUserLoginDictionary(), key);
}

}  // namespace

std::shared_ptr<MySetViewController> MySetViewController::create() {
    return ui::ViewController::make<MySetViewController>();
}

std::shared_ptr<MySetViewController> MySetViewController::self() {
    return std::static_pointer_cast<MySetViewController>(shared_from_this());
}

std::string MySetViewController::rowTitle(int section, int row) {
    // Indexed as [section][row]. Empty strings fill the spacer rows and the slots beyond each
    // section's row count.
    static const char* const kTitles[3][4] = {{"", "设置支付密码", "忘记支付密码", ""},
                                              {"", "清除缓存", "", ""},
                                              {"", "客服", "意见反馈", "关于"}};
    // Section 3, the logout row, falls outside the table and gets "", but its cells are built
    // separately.
    if (section < 0 || section > 2 || row < 0 || row > 3) return "";
    return kTitles[section][row];
}

std::string MySetViewController::cacheMessage(std::uintmax_t bytes) {
    const double size = double(bytes) / kBytesPerMegabyte;
    // Any non-zero byte count takes this branch. For example, 5,242,880 bytes shows as 5.00; zero
    // gives the no-cache text.
    if (size > 0) return fnd::format("缓存大小为%.2fM,确定要清理缓存么?", size);
    return "当前无可清理的缓存！";
}

// Uses the same rule as the personal centre, but reads straight from the stored record instead of
// cached fields.
bool MySetViewController::isVerified() {
    const auto name = recordText("cnName");
    return recordText("isrealname") == std::optional<std::string>("0") && name && !name->empty() &&
           *name != "未实名认证";
}

void MySetViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    createNavigationBarWithTitle("设置", true);
    view()->setBackgroundColor(ui::Color::rgba(239 / 255.0, 239 / 255.0, 239 / 255.0));
    const ui::Size screen = ui::Screen::main().bounds().size;
    myTable_ = ui::TableView::create(ui::Rect::make(0, kBarHeight, screen.width, screen.height - kBarHeight));
    myTable_->setBackgroundColor(ui::Color::rgba(231 / 255.0, 231 / 255.0, 231 / 255.0));
    myTable_->setBackgroundView(nullptr);
    myTable_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    myTable_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self()));
    myTable_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self()));
    view()->addSubview(myTable_);
}

void MySetViewController::viewWillAppear(bool animated) {
    MySuperViewController::viewWillAppear(animated);
    // Reloaded on every appearance, so the logout section follows the current login state.
    if (myTable_) myTable_->reloadData();
    if (realNameObserver_) return;
    const std::weak_ptr<MySetViewController> weak = self();
    realNameObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        "updateRealName", [weak](const fnd::Notification&) {
            if (auto screen = weak.lock()) screen->upRealNameInfo();
        });
}

void MySetViewController::upRealNameInfo() {
    // The success callback discards its payload, and errors are only logged.
    ShellServices::shared().getRealNameStatus([](const std::optional<fnd::Json>&) {},
                                              [](const std::string& error) { fnd::AppLog::log("error =" + error); });
}

// ---- table ---------------------------------------------------------------------------------

int MySetViewController::numberOfSectionsInTableView(ui::TableView&) { return UserLoginDataManager::isLogin() ? 4 : 3; }

int MySetViewController::numberOfRowsInSection(ui::TableView&, int section) {
    switch (section) {
    case 0: return 3;
    case 1: return 2;
    case 2: return 4;
    // Section 3 has a single row, the logout button.
    default: return 1;
    }
}

double MySetViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (indexPath.section == 3) return 44;
    // Row 0 of the other sections is a 16-point gap between sections.
    return indexPath.row == 0 ? 16 : 48;
}

std::shared_ptr<ui::TableViewCell> MySetViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                              const ui::IndexPath& indexPath) {
    const double width = ui::Screen::main().bounds().width();
    if (indexPath.section == 3) {
        // The button and its target are attached only when the cell is first built; a reused
        // logout cell keeps them.
        auto cell = table.dequeueReusableCellWithIdentifier(kLogoutCell);
        if (!cell) {
            cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, kLogoutCell);
            auto button = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(24, 0, width - 48, 44));
            button->setBackgroundImage(ui::Image::named("login_button.png"));
            button->setTitle(std::string("退出登录"));
            button->setTitleColor(ui::Color::white());
            const std::weak_ptr<MySetViewController> weak = self();
            button->addTarget(
                [weak](ui::Control&) {
                    // The weak capture keeps the table's cell from holding this controller alive.
                    if (auto screen = weak.lock()) screen->doLoginOut();
                },
                ui::ControlEventTouchUpInside);
            cell->contentView()->addSubview(button);
        }
        cell->setBackgroundColor(ui::Color::clear());
        return cell;
    }
    auto cell = table.dequeueReusableCellWithIdentifier(kStaticCell);
    if (!cell) {
        cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, kStaticCell);
        auto title = ui::Label::create(ui::Rect::make(16, 0, 120, 48));
        title->setBackgroundColor(ui::Color::clear());
        title->setTextColor(ui::Color::hex(0x333333));
        title->setFont(ui::Font::system(16));
        title->setTag(kTitleTag);
        cell->contentView()->addSubview(title);
        auto line = ui::View::create(ui::Rect::make(0, 47.5, width, 0.5));
        line->setBackgroundColor(ui::Color::gray());
        line->setAlpha(0.3);
        line->setTag(kLineTag);
        cell->contentView()->addSubview(line);
        auto arrow = ui::ImageView::create(ui::Rect::make(width - 40, 12, 24, 24));
        arrow->setImage(ui::Image::named("my-右箭头.png"));
        arrow->setTag(kArrowTag);
        cell->contentView()->addSubview(arrow);
    }
    // The cast expects the Label added above. The identifiers differ, so a logout cell never
    // reaches this code.
    auto title = std::dynamic_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(kTitleTag));
    auto line = cell->contentView()->viewWithTag(kLineTag);
    auto arrow = cell->contentView()->viewWithTag(kArrowTag);
    // All three views are shown again because a reused cell may come from a spacer or a last row
    // that hid them.
    title->setHidden(false);
    line->setHidden(false);
    arrow->setHidden(false);
    cell->setBackgroundColor(ui::Color::white());
    title->setText(rowTitle(indexPath.section, indexPath.row));
    if (indexPath.row == 0) {
        title->setHidden(true);
        line->setHidden(true);
        arrow->setHidden(true);
        cell->setBackgroundColor(ui::Color::clear());
    } else if (indexPath.row == numberOfRowsInSection(table, indexPath.section) - 1) {
        line->setHidden(true);
    }
    return cell;
}

void MySetViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    const bool loggedIn = UserLoginDataManager::isLogin();
    const int section = indexPath.section, row = indexPath.row;
    // Payment-password rows open the login page when logged out, the finance page when verified,
    // and the certification upload otherwise.
    if (section == 0 && (row == 1 || row == 2)) {
        if (!loggedIn) return enterWebView(ServerAddress::loginPage());
        if (isVerified())
            return enterWebView(BussCodeManager::getNewBussCodeUrlWith(setting("FinanceBase") + kPayPasswordPage));
        return gotoJVRCertification();
    }
    if (section == 1 && row == 1) return clearCache();
    if (section == 2 && row == 1)
        return enterWebView(loggedIn ? setting("ServerBase") + kCustomerServicePage : ServerAddress::loginPage());
    if (section == 2 && row == 2) {
        if (!loggedIn) return enterWebView(ServerAddress::loginPage());
        auto form = ui::screenNamed("KVNFeedbackViewController");
        auto nav = shellNavigation();
        // If the form is not registered or there is no navigation controller, the method returns
        // without doing anything.
        if (!form || !nav) return;
        nav->pushViewController(form, true);
        const auto number = UserLoginDataManager::getLoginNum();
        // After the push, the feedback screen's registered openWith gets the login number, or JSON
        // null when none is stored.
        if (auto openWith = ui::ClassRegistry::shared().operation<OpenWith>("KVNFeedbackViewController", "openWith"))
            (*openWith)(*form, fnd::Json{{"loginNum", number ? fnd::Json(*number) : fnd::Json(nullptr)}});
        return;
    }
    // Any other row, including spacers and the logout row, does nothing on selection.
    if (section == 2 && row == 3) return enterWebView(setting("ServerBase") + kAboutPage);
}

// ---- navigation ----------------------------------------------------------------------------

std::shared_ptr<ui::NavigationController> MySetViewController::shellNavigation() const {
    // A missing provider, a missing shell or a shell without a navigation controller all fall back
    // to this controller's own navigation controller.
    auto shell = RoutingServices::shared().tabShell ? RoutingServices::shared().tabShell() : nullptr;
    auto nav = shell ? shell->navigationController() : nullptr;
    return nav ? nav : navigationController();
}

void MySetViewController::enterWebView(const std::string& url) {
    pushWebPage(shellNavigation(), url);
}

void MySetViewController::gotoJVRCertification() {
    auto upload = ui::screenNamed("JVRDocumentUploadViewController");
    if (auto nav = shellNavigation(); upload && nav) nav->pushViewController(upload, true);
}

// ---- cache ---------------------------------------------------------------------------------

void MySetViewController::clearCache() {
    const auto bytes = ui::ImageCache::shared().diskSize();
    std::shared_ptr<ui::AlertView> alert;
    // With a cache, the alert has two buttons and index 0 confirms. Without one, it has a single
    // button and the flag is off, so no tap clears anything.
    if (bytes > 0) {
        alert = ui::AlertView::create("提示", cacheMessage(bytes), std::weak_ptr<ui::AlertViewDelegate>(self()),
                                      std::nullopt, {"确定", "取消"});
        cacheAlertClears_ = true;
    } else {
        alert = ui::AlertView::create("提示", cacheMessage(0), std::weak_ptr<ui::AlertViewDelegate>(self()), "确定");
        cacheAlertClears_ = false;
    }
    cacheAlert_ = alert;
    alert->show();
    // Web data is cleared as soon as the alert shows, whichever button is tapped later.
    clearWebViewCache();
}

void MySetViewController::clearWebViewCache() {
    // From system version 9, the website data store is cleared. Below that, only Library/Cookies
    // is removed, and any error is ignored.
    if (device::SystemVersion::floatValue() >= 9) {
        ui::WebsiteDataStore::shared()->clearWebsiteData();
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(fnd::AppPaths::library() / "Cookies", ignored);
}

// ---- logout --------------------------------------------------------------------------------

void MySetViewController::doLoginOut() {
    auto alert = ui::AlertView::create("温馨提示", "您确定要退出登录？", std::weak_ptr<ui::AlertViewDelegate>(self()),
                                       "确定", {"取消"});
    logoutAlert_ = alert;
    alert->show();
}

void MySetViewController::clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) {
    // Alerts are matched by identity through the weak pointers, so an alert that has already been
    // freed matches nothing.
    if (&alert == cacheAlert_.lock().get()) {
        if (cacheAlertClears_ && buttonIndex == 0) ui::ImageCache::shared().clearDisk();
        return;
    }
    // Index 0 is the logout alert's confirm button.
    if (&alert == logoutAlert_.lock().get() && buttonIndex == 0) loginOut();
}

void MySetViewController::loginOut() {
    // The strong reference keeps the controller alive through the pop below until this method
    // returns.
    auto keep = self();
    auto store = ui::WebsiteDataStore::shared();
    store->clearCookies();
    fnd::AppLog::log("-----------cookies deleted");
    // The chat log-off runs only when the routing provider supplies one.
    if (RoutingServices::shared().logoffChat) RoutingServices::shared().logoffChat();
    store->clearURLCache();
    store->clearURLCache();
    fnd::NotificationCenter::defaultCenter().post("cleanWeb");
    removeCache();
    KVNNewMyViewController::removeVpnSecrets();
    kit::PushClient::shared()->setAlias("", {});
    EBF::setlogin_type("");
    doRemoveWebCached();
    auto nav = shellNavigation();
    if (!nav) return;
    // Pops this screen without animation, then pushes the login page, with a cleartag fragment,
    // onto the same navigation controller.
    nav->popViewController(false);
    if (auto login = RoutingServices::shared().makeWebPage(ServerAddress::loginPage() + "#cleartag=clear", std::nullopt,
                                                           std::nullopt))
        nav->pushViewController(login, true);
}

void MySetViewController::removeCache() {
    // Documents' entries move at once into a folder of tmp/ that is deleted in the
    // background, so a login written just after is never removed.
    const auto moved = DocumentsCleanup::run();
    // moved only chooses which line is logged.
    fnd::AppLog::log(moved ? "Documents emptied" : "Documents: nothing to empty");
}

void MySetViewController::doRemoveWebCached() {
    auto store = ui::WebsiteDataStore::shared();
    store->clearCookies();
    store->clearURLCache();
}

}  // namespace kvn
