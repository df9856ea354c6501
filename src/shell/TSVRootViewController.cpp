/*
 * Runs the root tab controller. A static table per mode names each tab's screen class, analytics
 * event and pictures. viewDidLoad builds the TabBar from that table, makes each tab screen through
 * the class registry as a child controller, then selects the starting tab through the bar. The bar
 * reports each selection through the TabBarDelegate callback to touchBtnAtIndex, which swaps in
 * the tagged tab view. Sub-number mode also starts the contact preload kept behind a mutex.
 */
#include "shell/TSVRootViewController.h"

#include <mutex>

#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/AnalyticsClient.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/NamedScreen.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "shell/MySuperViewController.h"

namespace kvn {

namespace {

constexpr double kTabBarAnimationDuration = 0.3;

std::mutex& preloadMutex() {
    static std::mutex mutex;
    return mutex;
}

// Shared by every instance and guarded by preloadMutex; while it is empty, sub-number loads start
// no preload.
std::function<void()>& contactPreload() {
    static std::function<void()> preload;
    return preload;
}

}  // namespace

const std::vector<TabSpec>& TSVRootViewController::tabSpecs(int rootType) {
    static const std::vector<TabSpec> main = {
        {"KVNNewHomeViewController", false, false, "app_home", "shouye_tsv", "shouye_tsv_press"},
        {"KVNActivityViewController", false, true, "app_conduct", "tab_btn_discount_n", "tab_btn_discount_s"},
        {"TSVHomeViewController", true, false, "topup_bottom", "tsv_icon", "tsv_icon_press"},
        {"WealthViewController", true, false, "app_service", "licai_tsv", "licai_tsv_press"},
        {"KVNNewMyViewController", false, false, "app_my", "tab_btn_member_n", "tab_btn_member_s"},
    };
    static const std::vector<TabSpec> subNumber = {
        {"XHDialViewController", true, false, "app_xh_dial", "电话-小", "收起拨号盘"},
        {"XHContactsViewController", false, false, "app_xh_contact", "联系人", "联系人点击状态"},
        {"XHPersonalCenterViewController", true, false, "app_xh_sms", "个人中心", "个人中心点击状态"},
    };
    // Any value other than RootTypeMain gets the sub-number table, so an unknown rootType still
    // yields three tabs.
    return rootType == RootTypeMain ? main : subNumber;
}

const std::vector<std::string>& TSVRootViewController::subNumberTitles() {
    static const std::vector<std::string> titles = {"拨号", "联系人", "个人中心"};
    return titles;
}

void TSVRootViewController::setContactPreload(std::function<void()> preload) {
    std::lock_guard lock(preloadMutex());
    contactPreload() = std::move(preload);
}

std::shared_ptr<TSVRootViewController> TSVRootViewController::create(int rootType, int selectedIndex) {
    auto vc = make<TSVRootViewController>();
    vc->setRootType(rootType);
    vc->setSelectedIndex(selectedIndex);
    return vc;
}

double TSVRootViewController::getHeight() const {
    return rootType_ == RootTypeMain ? kMainBarHeight : kSubNumberBarHeight;
}

ui::Rect TSVRootViewController::tabContentFrame() {
    const ui::Rect bounds = view()->bounds();
    // On a 667-high root view the content is 616 high, ending where the main bar draws its
    // hairline: 69 − 18 = 51 points above the bottom.
    return ui::Rect::make(0, 0, bounds.width(), bounds.height() - kTabContentInset);
}

void TSVRootViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);

    const ui::Rect bounds = view()->bounds();
    const double height = getHeight();
    // The bar is pinned to the bottom of the root view, e.g. y 598 for the 69-high main bar on a
    // 667-high view.
    tabBarView_ = TabBar::create(ui::Rect::make(0, bounds.height() - height, bounds.width(), height));
    tabBarView_->setRootType(rootType_);
    tabBarView_->setBackgroundColor(ui::Color::clear());
    auto self = std::static_pointer_cast<TSVRootViewController>(shared_from_this());
    tabBarView_->setDelegate(std::weak_ptr<TabBarDelegate>(self));
    view()->addSubview(tabBarView_);

    // The order matters: changeSelectedIndexto finds a button by tag, and its tap reaches
    // touchBtnAtIndex, which indexes childViewControllers, so buttons and children must exist
    // first.
    createBarView();
    createViewControllers();
    tabBarView_->changeSelectedIndexto(selectedIndex_);

    if (rootType_ == RootTypeSubNumber) {
        std::function<void()> preload;
        {
            std::lock_guard lock(preloadMutex());
            // The preload is copied under the lock and run outside it, so a concurrent
            // setContactPreload cannot change it mid-call.
            preload = contactPreload();
        }
        if (preload) fnd::dispatch::global(std::move(preload));
    }
}

void TSVRootViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
    if (tabBarView_) {
        ui::Rect frame = tabBarView_->frame();
        // Re-pinned against the main screen's height, not the root bounds, each time the
        // controller appears.
        frame.origin.y = ui::Screen::main().size().height - getHeight();
        tabBarView_->setFrame(frame);
    }
}

void TSVRootViewController::createBarView() {
    std::vector<std::string> images;
    std::vector<std::string> selectImages;
    for (const auto& tab : tabSpecs(rootType_)) {
        images.push_back(tab.image);
        selectImages.push_back(tab.selectImage);
    }
    if (rootType_ == RootTypeMain) {
        tabBarView_->addTSVButtonWithImage(images, selectImages);
    } else {
        tabBarView_->addXHButtonWithImage(images, selectImages, subNumberTitles());
    }
}

void TSVRootViewController::createViewControllers() {
    const auto& tabs = tabSpecs(rootType_);
    homeNeedWebArr_.clear();
    for (const auto& tab : tabs) homeNeedWebArr_.push_back(tab.isHomeNeedWeb ? "1" : "0");

    auto self = std::static_pointer_cast<TSVRootViewController>(shared_from_this());
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const auto& tab = tabs[i];
        auto screen =
            std::dynamic_pointer_cast<MySuperViewController>(ui::screenNamed(tab.className));
        // Also taken when the registered screen is not a MySuperViewController.
        if (!screen) {
            // Keep the tab positions aligned with the buttons: an empty screen.
            fnd::AppLog::log("tab screen class not registered: " + tab.className);
            screen = MySuperViewController::create();
        }
        if (tab.className == "KVNNewMyViewController") myVC_ = screen;
        if (tab.className == "XHDialViewController") dialView_ = screen;
        screen->setIsHomeNeedWeb(homeNeedWebArr_[i] == "1");
        screen->setIsTabBarVC(true);
        screen->setTsvTabBarController(self);
        screen->setIsHome(rootType_ == RootTypeMain);
        addChildViewController(screen);
    }
}

void TSVRootViewController::changeSelectedIndexto(int index) {
    if (tabBarView_) tabBarView_->changeSelectedIndexto(index);
}

void TSVRootViewController::touchBtnAtIndex(int tag) {
    // Tags start at TabBar::kButtonTagBase, so tag 204 is index 4. An index outside either the tab
    // table or the child list is ignored.
    const int index = tag - TabBar::kButtonTagBase;
    const auto& tabs = tabSpecs(rootType_);
    const auto& children = childViewControllers();
    if (index < 0 || static_cast<std::size_t>(index) >= tabs.size() ||
        static_cast<std::size_t>(index) >= children.size()) {
        return;
    }

    // Index 4 of main mode is the My tab: opening it clears the new-message flag and hides the
    // bar's red dot.
    if (rootType_ == RootTypeMain && index == 4) {
        TabBar::clearNewMyVCIconHint();
        tabBarView_->reloadMyVCHint();
    }

    kit::AnalyticsClient::shared()->event(tabs[static_cast<std::size_t>(index)].event);

    auto root = view();
    // Loops over a copy because removeFromSuperview changes the subview list; the previously shown
    // tab view, tagged kTabViewTag, goes.
    for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(root->subviews())) {
        if (sub->tag() == kTabViewTag) sub->removeFromSuperview();
    }

    auto screen = std::dynamic_pointer_cast<MySuperViewController>(children[static_cast<std::size_t>(index)]);
    if (!screen) return;
    auto screenView = screen->view();
    screenView->setTag(kTabViewTag);
    screenView->setFrame(tabContentFrame());
    if (auto nav = screen->navigationController()) nav->setNavigationBarHidden(true, false);
    currentVC_ = screen;
    // Placed below the bar so the main bar's raised centre button stays on top.
    root->insertSubviewBelow(screenView, tabBarView_);
}

void TSVRootViewController::hidesTabBar(bool hide, bool animated) {
    if (!tabBarView_) return;
    if (!animated) {
        tabBarView_->setHidden(hide);
        return;
    }
    std::weak_ptr<TabBar> bar = tabBarView_;
    // The block holds the bar weakly, so a bar released before the animation runs is left
    // untouched.
    ui::View::animate(kTabBarAnimationDuration, [bar, hide] {
        if (auto b = bar.lock()) b->setHidden(hide);
    });
}

void TSVRootViewController::activityHiddenBar(bool hide) {
    auto current = currentVC();
    // In main mode only the top-up and wealth tabs have isHomeNeedWeb; other tabs ignore this
    // call.
    if (!current || !current->isHomeNeedWeb()) return;
    if (hide) {
        current->view()->setFrame(view()->bounds());
        if (tabBarView_) tabBarView_->setHidden(true);
    } else {
        current->view()->setFrame(tabContentFrame());
        if (tabBarView_) tabBarView_->setHidden(false);
    }
}

void TSVRootViewController::changeXHCallImage(bool dialPadShown) {
    if (tabBarView_) tabBarView_->changeXHCallImage(dialPadShown);
}

void TSVRootViewController::reloadMyVCViewHint() {
    if (tabBarView_) tabBarView_->reloadMyVCHint();
    // The bar is rebuilt only when the My screen also implements MyTabScreen.
    if (auto my = std::dynamic_pointer_cast<MyTabScreen>(myVC_)) my->reloadRightBtn();
}

void TSVRootViewController::tabBarSelectedFromTo(TabBar& /*bar*/, int /*from*/, int to) { touchBtnAtIndex(to); }

void TSVRootViewController::tabbarXHCall(TabBar& /*bar*/) {
    auto dial = std::dynamic_pointer_cast<DialPadScreen>(dialView_);
    if (!dial) return;
    // Reads the keyboard state before toggling it, so the bar gets the state the tap is leaving.
    changeXHCallImage(dial->isShowKeyBoard());
    dial->toggleKeyBoardView();
}

}  // namespace kvn
