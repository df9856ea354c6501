/*
 * Runs the home tab: a table of activity layouts from ActivityManager, under a navigation bar that
 * fades from a gray image to red as the table scrolls. It also has pull-to-refresh, a floating
 * advertisement fetched at load and a top-up box. tableViewShowType_ switches between the layout
 * table (0) and a recharge-history list (1). A number taken from that list, from the keyboard
 * bar's 完成 button or from a contact picker ends in gotoRechargeWebView, which returns to the table
 * and pushes the recharge page. Callbacks that reach the screen hold it weakly and do nothing once
 * it is gone.
 */
#include "home/KVNNewHomeViewController.h"

#include "core/BussCodeManager.h"
#include "core/CommonFunc.h"
#include "core/ContactPhoneNumber.h"
#include "core/JsonFields.h"
#include "core/PostHttpRequest.h"
#include "core/ServerAddress.h"
#include "core/UserLoginDataManager.h"
#include "home/ActivityManager.h"
#include "platform/device/SystemVersion.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"
#include "platform/kits/AnalyticsClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NamedScreen.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "shell/GuideOperationView.h"
#include "shell/PTLADViewController.h"
#include "shell/RoutingServices.h"
#include "shell/TSVRootViewController.h"
#include "shell/WebPagePush.h"

#include <algorithm>
#include <cmath>

namespace kvn {

namespace {

// Colors in 0xRRGGBB form for ui::Color::hex.
constexpr uint32_t kRed = 0xF64141;
constexpr uint32_t kTableBackground = 0xEDEDED;
constexpr double kRedPerPoint = 0.015625;  // full red after 64 points
constexpr const char* kHomeNotification = "Home_View_Activity_changed_notification";
constexpr const char* kRechargeNotification = "RECHARGE_NUMBER_CHANGED";
constexpr const char* kCommunityBussCode = "0901";

// Scales 0–255 channels to the 0–1 range that rgba takes.
ui::Color rgb(int r, int g, int b) { return ui::Color::rgba(r / 255.0, g / 255.0, b / 255.0); }

// An empty string counts the same as a missing one.
bool isPresent(const std::optional<std::string>& text) { return text && !text->empty(); }

void sendEvent(const std::string& name) { kit::AnalyticsClient::shared()->event(name); }

}  // namespace

KVNNewHomeViewController::~KVNNewHomeViewController() {
    // Undoes the attach made in viewDidLoad.
    if (header_) header_->detach();
}

std::shared_ptr<KVNNewHomeViewController> KVNNewHomeViewController::self() {
    // Only valid once the controller is owned by a std::shared_ptr; every weak pointer handed out
    // in this file comes from here.
    return std::static_pointer_cast<KVNNewHomeViewController>(shared_from_this());
}

fnd::Json KVNNewHomeViewController::advertisementRequestBody() {
    fnd::Json body = fnd::Json::object();
    // Every value is sent as a string, the bundle version included.
    body["pagesize"] = "10";
    body["index"] = "0";
    body["acttype"] = "45";
    body["actchannel"] = "4";
    body["appOs"] = "3";
    body["appVersion"] = fnd::Bundle::shortVersion();
    return body;
}

std::string KVNNewHomeViewController::rechargeUrl(const std::optional<std::string>& number) {
    std::string digits;
    // Only spaces are dropped; other characters are kept and percent-escaped. Example: "12 345"
    // gives host + kRechargePagePath + "#id=12345", while an empty or missing number gives the
    // page with no fragment.
    for (const char c : number.value_or(""))
        if (c != ' ') digits += c;
    std::string url = ServerAddress::host() + kRechargePagePath;
    if (!digits.empty()) url += "#id=" + fnd::percentEscape(digits);
    return url;
}

// ---- set-up --------------------------------------------------------------------------------

void KVNNewHomeViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    // The advertisement request goes out first. Its reply arrives later and builds the floating
    // picture over whatever the view holds by then.
    activitySearchInterface();
    dataSource_ = ActivityManager::shareInstance().getHomeViewActivity();

    // A plain view first, so the table is not the view's first subview.
    view()->addSubview(ui::View::create(view()->bounds()));
    addTableViewTop(0, view()->bounds().height());
    const auto& table = tableView();
    table->setContentInset({0, 0, 18, 0});
    table->setBackgroundColor(ui::Color::hex(kTableBackground));
    table->setShowsVerticalScrollIndicator(false);

    // Attached only after the table exists; it reports the start of a refresh to this screen
    // through a weak delegate.
    header_ = ui::RefreshHeader::attach(table);
    header_->setDelegate(std::weak_ptr<ui::RefreshHeaderDelegate>(self()));

    createHeaderBackgroundView();

    const std::weak_ptr<KVNNewHomeViewController> weak = self();
    activityObserver_ =
        fnd::NotificationCenter::defaultCenter().addObserver(kHomeNotification, [weak](const fnd::Notification&) {
            if (auto screen = weak.lock()) screen->getHomeViewActivityCliked();
        });

    // The history list has to exist before onTableViewShowTypeChanged, which shows or hides it
    // without a null check.
    initRechargeHistoryTableView();
    // The screen starts on the layout table.
    tableViewShowType_ = 0;
    onTableViewShowTypeChanged();
    initFinishView();
}

void KVNNewHomeViewController::viewWillAppear(bool animated) {
    MySuperViewController::viewWillAppear(animated);
    // Keyboard observers exist only while the tab is visible; viewWillDisappear releases them.
    registerForKeyboardNotifications();
    showGuideOperationView();
}

void KVNNewHomeViewController::viewWillDisappear(bool animated) {
    MySuperViewController::viewWillDisappear(animated);
    keyboardShowObserver_.reset();
    keyboardHideObserver_.reset();
    // A bar riding on the keyboard leaves with the tab, where it stands.
    if (finishView_ && finishView_->superview() != view()) {
        // While the bar rides the keyboard, its frame is in window coordinates. It is converted to
        // the view's coordinates so it keeps its place on screen after the move.
        const ui::Rect frame = view()->convertRectFrom(finishView_->frame(), nullptr);
        view()->addSubview(finishView_);
        finishView_->setFrame(frame);
    }
}

void KVNNewHomeViewController::createHeaderBackgroundView() {
    createNavigationBarWithTitle("", false, std::string("nav_btn_community_n"));
    const auto& bar = navBarView();
    const double width = bar->bounds().width();

    // Two backdrops sit behind the bar's content: a red view that starts transparent and a gray
    // image that starts opaque. scrollViewDidScroll cross-fades them.
    headerImageView_ = ui::ImageView::create(ui::Rect::make(0, 0, width, kBarHeight));
    headerImageView_->setBackgroundColor(ui::Color::hex(kRed));
    headerImageView_->setAlpha(0);
    bar->addSubview(headerImageView_);
    bar->sendSubviewToBack(headerImageView_);

    grayHeaderImageView_ = ui::ImageView::create(ui::Rect::make(0, 0, width, kBarHeight));
    grayHeaderImageView_->setImage(ui::Image::named("home_nav_gray"));
    grayHeaderImageView_->setAlpha(1);
    bar->addSubview(grayHeaderImageView_);
    // It is sent to the back after the red view, so the gray image lies beneath it.
    bar->sendSubviewToBack(grayHeaderImageView_);

    bar->setBackgroundColor(ui::Color::clear());
    if (rightBtn()) rightBtn()->setImageEdgeInsets({0, 0, 0, -30});
    createleftCalendarBtn();

    // The box is 278 wide on screens wider than 320 points and 258 otherwise. It is centred
    // horizontally, and its 30-point height is centred 10 points below the bar's middle.
    const double boxWidth = ui::Screen::main().size().width > 320 ? 278 : 258;
    const double boxHeight = 30;
    topUpBox_ = ui::View::create(
        ui::Rect::make((width - boxWidth) / 2, kBarHeight / 2 + 10 - boxHeight / 2, boxWidth, boxHeight));
    topUpBox_->setCornerRadius(5);
    topUpBox_->setClipsToBounds(true);
    topUpBox_->setBackgroundColor(ui::Color::white(1, 0.36));
    bar->addSubview(topUpBox_);

    const std::weak_ptr<KVNNewHomeViewController> weak = self();
    // The title button starts 15 points in and spans the rest of the box. The contact button is
    // added after it, so it lies on top where the two overlap.
    topUpButton_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(15, 0, boxWidth - 15, boxHeight));
    topUpButton_->setTitle(std::string(kTopUpTitle));
    topUpButton_->setFont(ui::Font::system(14));
    topUpButton_->setTitleColor(ui::Color::white());
    topUpButton_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    topUpButton_->addTarget(
        [weak](ui::Control&) {
            if (auto screen = weak.lock()) screen->onShowRechargeHistoryTableViewButtonClicked();
        },
        ui::ControlEventTouchUpInside);
    topUpBox_->addSubview(topUpButton_);

    // A 24-point square, 8 points from the box's right edge and vertically centred: (30 − 24) / 2
    // = 3.
    contactButton_ = ui::Button::create(ui::ButtonType::Custom,
                                        ui::Rect::make(boxWidth - 8 - 24, (boxHeight - 24) / 2, 24, 24));
    contactButton_->setImage(ui::Image::named("nav_btn_contact_n"));
    contactButton_->addTarget(
        [weak](ui::Control&) {
            if (auto screen = weak.lock()) screen->onContactButtonClicked();
        },
        ui::ControlEventTouchUpInside);
    topUpBox_->addSubview(contactButton_);
}

// ---- layout table --------------------------------------------------------------------------

void KVNNewHomeViewController::LayoutCellDidSelected(const std::shared_ptr<ActivityModel>& model) {
    // Table taps and the community button share this one entry into ActivityManager.
    ActivityManager::shareInstance().onActivityClicked(model);
}

void KVNNewHomeViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // Only the layout table drives the bar; any other scroll view reporting here is ignored.
    if (&scrollView != tableView().get()) return;
    // While a refresh runs, the bar is left as it is.
    if (header_ && header_->isRefreshing()) return;
    const double y = scrollView.contentOffset().y;
    const auto& bar = navBarView();
    if (y > 0) {
        bar->setAlpha(1);
        // Example: 32 points down gives red 0.5 and gray 0.5; from 64 points on, the red view is
        // opaque.
        headerImageView_->setAlpha(std::min(1.0, std::fabs(y * kRedPerPoint)));
        grayHeaderImageView_->setAlpha(1 - headerImageView_->alpha());
    } else if (y == 0) {
        headerImageView_->setAlpha(0);
        grayHeaderImageView_->setAlpha(1);
        bar->setAlpha(1);
    } else {
        // When the table is pulled past its top, the whole bar disappears.
        bar->setAlpha(0);
    }
}

void KVNNewHomeViewController::refreshViewBeginRefreshing(ui::RefreshHeader& refreshView) {
    if (&refreshView != header_.get()) return;
    const std::weak_ptr<KVNNewHomeViewController> weak = self();
    // The completion only closes the header; the list itself is re-read in
    // getHomeViewActivityCliked.
    ActivityManager::shareInstance().updateHomeViewActivity([weak] {
        if (auto screen = weak.lock(); screen && screen->header_) screen->header_->endRefreshing();
    });
}

void KVNNewHomeViewController::getHomeViewActivityCliked() {
    dataSource_ = ActivityManager::shareInstance().getHomeViewActivity();
    if (tableView()) tableView()->reloadData();
    // Because the refresh also ends here, a change notification that arrives during a pull closes
    // the header too.
    if (header_) header_->endRefreshing();
}

// ---- floating advertisement ----------------------------------------------------------------

void KVNNewHomeViewController::activitySearchInterface() {
    const std::weak_ptr<KVNNewHomeViewController> weak = self();
    PostHttpRequest::POSTRequestUrlStr(
        ServerAddress::host() + kActivityListPath, fnd::writeJson(advertisementRequestBody()), CommonFunc::bodyKey(),
        [weak](const fnd::Bytes& reply) {
            auto screen = weak.lock();
            if (!screen || reply.empty()) return;
            const auto envelope = PostHttpRequest::getResultData(reply);
            // The advertisement needs a success code and a first item; any other reply leaves the
            // screen without one.
            if (!PostHttpRequest::getRespCodeisSuccess(envelope)) return;
            const auto item = PTLADViewController::firstItem(envelope);
            if (!item) return;
            screen->setAdvertisement(*item);
            // Must come after setAdvertisement, because it reads the actpurl_ set there.
            screen->createSuspensionWindow();
        },
        [](const net::HttpError& error) {
            fnd::AppLog::log("home advertisement: request failed: " + error.description);
        });
}

void KVNNewHomeViewController::setAdvertisement(const fnd::Json& item) {
    actpurl_ = jsonText(item, "actpurl");
    acturl_ = jsonText(item, "acturl");
    actiontype_ = jsonText(item, "actiontype");
    isLogin_ = jsonText(item, "isLogin");
}

void KVNNewHomeViewController::createSuspensionWindow() {
    // Built only once. A later reply updates the stored fields and the tap target, but not the
    // picture already shown.
    if (imgView_) return;
    const ui::Rect bounds = view()->bounds();
    // A square of kAdvertisementSize at the right edge, with its bottom kAdvertisementBottom above
    // the view's bottom.
    imgView_ = ui::ImageView::create(ui::Rect::make(bounds.width() - kAdvertisementSize,
                                                    bounds.height() - kAdvertisementBottom - kAdvertisementSize,
                                                    kAdvertisementSize, kAdvertisementSize));
    imgView_->setImageWithURL(actpurl_.value_or(""), ui::Image::named("默认占位图"));
    imgView_->setUserInteractionEnabled(true);
    const std::weak_ptr<KVNNewHomeViewController> weak = self();
    imgView_->addGestureRecognizer(ui::TapGestureRecognizer::create([weak](ui::GestureRecognizer&) {
        if (auto screen = weak.lock()) screen->imageTap();
    }));
    view()->addSubview(imgView_);
    view()->bringSubviewToFront(imgView_);
}

void KVNNewHomeViewController::imageTap() {
    // The login gate comes first: isLogin "0" with no logged-in user opens the login page,
    // whatever acturl holds.
    if (isLogin_ == "0" && !UserLoginDataManager::isLogin()) {
        enterWebView(ServerAddress::loginPage());
        return;
    }
    if (!isPresent(acturl_)) return;
    // normalUrl opens the URL as given. sso adds a business code only when a user is logged in.
    // Any other actiontype does nothing.
    if (actiontype_ == "normalUrl") {
        enterWebView(acturl_);
    } else if (actiontype_ == "sso") {
        enterWebView(UserLoginDataManager::isLogin() ? BussCodeManager::getNewBussCodeUrlWith(*acturl_) : *acturl_);
    }
}

void KVNNewHomeViewController::enterWebView(const std::optional<std::string>& url) {
    // Empty or missing URLs are ignored here, so callers do not have to check.
    if (isPresent(url)) pushWebPage(navigationController(), *url);
}

// ---- navigation buttons --------------------------------------------------------------------

void KVNNewHomeViewController::leftBarButtonItemClick(ui::Button&) {
    sendEvent("home_sign");
    const auto navigation = navigationController();
    const auto sign = ui::screenNamed("SignViewController");
    // The analytics event is sent every time; the sign screen is pushed only when both the
    // navigation controller and the named screen exist.
    if (navigation && sign) navigation->pushViewController(sign, true);
}

void KVNNewHomeViewController::rightBarButtonItemClick(ui::Button&) {
    // A one-off item, so the community page goes through the same login check and routing as a tap
    // in the table.
    auto item = std::make_shared<ActivityModel>();
    item->url = BussCodeManager::getBussCodeUrlWith(std::string(kCommunityBussCode));
    item->actionType = "normalUrl";
    item->isNeedLogin = true;
    ActivityManager::shareInstance().onActivityClicked(item);
}

// ---- top-up number entry -------------------------------------------------------------------

void KVNNewHomeViewController::initRechargeHistoryTableView() {
    const std::weak_ptr<KVNNewHomeViewController> weak = self();
    rechargeObserver_ =
        fnd::NotificationCenter::defaultCenter().addObserver(kRechargeNotification, [weak](const fnd::Notification&) {
            if (auto screen = weak.lock()) screen->rechargeNumberChanged();
        });
    // A full-width, full-height overlay above the layout table; onTableViewShowTypeChanged decides
    // which of the two is visible.
    rechargeHistoryTableView_ = RechargeHistoryTableView::create(
        ui::Rect::make(0, 0, ui::Screen::main().size().width, view()->bounds().height()));
    rechargeHistoryTableView_->cofigureSubviews();
    rechargeHistoryTableView_->setDegate(std::weak_ptr<RechargeHistoryViewDelegate>(self()));
    view()->addSubview(rechargeHistoryTableView_);
}

void KVNNewHomeViewController::rechargeNumberChanged() {
    if (rechargeHistoryTableView_) rechargeHistoryTableView_->rechargeHistoryTableViewReloadData();
}

void KVNNewHomeViewController::onTableViewShowTypeChanged() {
    const auto shell = tsvTabBarController();
    auto& application = ui::Application::shared();
    // Mode 1 hides the tab bar, sets the default status-bar style, and shows and reloads the
    // history. Any other value restores the layout table.
    if (tableViewShowType_ == 1) {
        if (shell) shell->hidesTabBar(true, false);
        application.setStatusBarStyle(ui::StatusBarStyle::Default);
        tableView()->setHidden(true);
        rechargeHistoryTableView_->setHidden(false);
        rechargeHistoryTableView_->rechargeHistoryTableViewReloadData();
    } else {
        if (shell) shell->hidesTabBar(false, false);
        application.setStatusBarStyle(ui::StatusBarStyle::LightContent);
        tableView()->setHidden(false);
        tableView()->reloadData();
        rechargeHistoryTableView_->setHidden(true);
    }
}

void KVNNewHomeViewController::onShowRechargeHistoryTableViewButtonClicked() {
    sendEvent("topup_top");
    // Without a login number there is no history to pick from, so the recharge page opens at once
    // without #id.
    if (isPresent(UserLoginDataManager::getLoginNum())) {
        tableViewShowType_ = 1;
        onTableViewShowTypeChanged();
    } else {
        gotoRechargeWebView(std::string());
    }
}

void KVNNewHomeViewController::gotoRechargeWebView(const std::optional<std::string>& number) {
    // Switches back to the table first, so leaving the web page returns to the home layout.
    if (tableViewShowType_ == 1) {
        tableViewShowType_ = 0;
        onTableViewShowTypeChanged();
    }
    pushViewController(RoutingServices::shared().makeWebPage(rechargeUrl(number), std::nullopt, std::nullopt));
}

void KVNNewHomeViewController::RechargeHistoryTableViewNumberSelected(RechargeHistoryTableView&,
                                                                      const std::string& number) {
    gotoRechargeWebView(number);
}

void KVNNewHomeViewController::onCancelButtonCliclked() {
    tableViewShowType_ = 0;
    onTableViewShowTypeChanged();
}

void KVNNewHomeViewController::showContactView() { onContactButtonClicked(); }

// ---- contact pickers -----------------------------------------------------------------------

void KVNNewHomeViewController::onContactButtonClicked() {
    std::shared_ptr<ui::ViewController> picker;
    if (device::SystemVersion::floatValue() < 9.0) {
        auto people = ui::PeoplePickerNavigationController::create();
        people->setPeoplePickerDelegate(std::weak_ptr<ui::PeoplePickerNavigationControllerDelegate>(self()));
        picker = people;
    } else {
        auto contacts = ui::ContactPickerViewController::create();
        contacts->setDelegate(std::weak_ptr<ui::ContactPickerDelegate>(self()));
        picker = contacts;
    }
    presentViewController(picker, true);
}

bool KVNNewHomeViewController::takePickedNumber(const std::optional<std::string>& number,
                                                const std::shared_ptr<ui::ViewController>& picker) {
    // pickedNumber decides whether the value is usable. On success, the recharge page is pushed
    // before the picker is dismissed.
    if (const auto picked = ContactPhoneNumber::pickedNumber(number)) {
        gotoRechargeWebView(*picked);
        if (picker) picker->dismissViewController(true);
        return true;
    }
    // On failure the picker stays open behind the alert, so another number can be chosen.
    ui::AlertView::create("错误提示", "请选择正确手机号码", std::weak_ptr<ui::AlertViewDelegate>(self()),
                          std::string("确定"))
        ->show();
    return false;
}

void KVNNewHomeViewController::contactPickerDidSelectContactProperty(ui::ContactPickerViewController& picker,
                                                                     const ui::ContactProperty& property) {
    // Any property other than phone numbers counts as no number and brings up the alert.
    const auto number = property.key == ui::kContactPhoneNumbersKey ? property.value : std::nullopt;
    takePickedNumber(number, picker.shared_from_this());
}

void KVNNewHomeViewController::contactPickerDidCancel(ui::ContactPickerViewController& picker) {
    picker.dismissViewController(true);
}

bool KVNNewHomeViewController::peoplePickerShouldContinueAfterSelectingPerson(ui::PeoplePickerNavigationController&,
                                                                              const device::AddressBookContact&) {
    // Returning true lets the picker go on to show the person's properties.
    return true;
}

bool KVNNewHomeViewController::peoplePickerShouldContinueAfterSelectingPerson(
    ui::PeoplePickerNavigationController& picker, const device::AddressBookContact& person,
    const std::string& property, std::int32_t identifier) {
    return selectingPeople(picker, person, property, identifier, true);
}

void KVNNewHomeViewController::peoplePickerNavigationControllerDidCancel(ui::PeoplePickerNavigationController& picker) {
    picker.dismissViewController(true);
}

bool KVNNewHomeViewController::selectingPeople(ui::PeoplePickerNavigationController& picker,
                                               const device::AddressBookContact& person, const std::string& property,
                                               std::int32_t identifier, bool returns) {
    std::optional<std::string> number;
    if (property == ui::kContactPhoneNumbersKey) {
        // When several phones share the identifier, the last one wins; no match leaves no number.
        for (const auto& phone : person.phones)
            if (phone.identifier == identifier) number = phone.number;
    }
    const bool taken = takePickedNumber(number, picker.shared_from_this());
    // The first-generation question: stop once a number was taken, else go on.
    return returns ? !taken : false;
}

// ---- keyboard accessory bar ----------------------------------------------------------------

void KVNNewHomeViewController::initFinishView() {
    const ui::Size screen = ui::Screen::main().size();
    // The bar starts just below the screen, out of sight, until a keyboard raises it.
    finishView_ = ui::View::create(ui::Rect::make(0, screen.height, screen.width, kFinishBarHeight));
    finishView_->setBackgroundColor(rgb(237, 237, 240));
    auto line = ui::View::create(ui::Rect::make(0, 0, screen.width, 0.5));
    line->setBackgroundColor(rgb(205, 205, 208));
    finishView_->addSubview(line);
    // A 66-point button at the right end, the full height of the bar.
    finishButton_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(screen.width - 66, 0, 66, kFinishBarHeight));
    finishButton_->setTitle(std::string("完成"));
    finishButton_->setTitleColor(rgb(28, 134, 251));
    finishButton_->setFont(ui::Font::boldSystem(15));
    const std::weak_ptr<KVNNewHomeViewController> weak = self();
    finishButton_->addTarget(
        [weak](ui::Control&) {
            if (auto screen = weak.lock()) screen->onfinishBtnClicked();
        },
        ui::ControlEventTouchUpInside);
    finishView_->addSubview(finishButton_);
    view()->addSubview(finishView_);
}

void KVNNewHomeViewController::changeFinishViewPosition(double keyboardHeight) {
    // The bar is created here if it was never built.
    if (!finishView_) initFinishView();
    ui::Rect frame = finishView_->frame();
    // Example: a view 667 high and a keyboard 258 high give y = 419. A keyboard of 0 gives 677,
    // below the view.
    frame.origin.y = view()->bounds().height() - keyboardHeight + 10;
    // While the keyboard is up its bar lies with it above every view of the window (the
    // floating advertisement too, whenever that arrives), as the phone's keyboard window
    // lies above the app's; lowered, the bar waits below the screen in the tab's view.
    const auto window = view()->window();
    if (keyboardHeight > 0 && window) {
        frame = view()->convertRectTo(frame, nullptr);
        window->addSubview(finishView_);
    } else {
        view()->addSubview(finishView_);
    }
    finishView_->setFrame(frame);
}

void KVNNewHomeViewController::keyboardWillShown(const fnd::Notification& notification) {
    const auto frame = ui::Keyboard::endFrame(notification);
    // A notification without an end frame is treated as a keyboard of height 0, which lowers the
    // bar.
    changeFinishViewPosition(frame ? frame->height() : 0);
}

void KVNNewHomeViewController::keyboardWillBeHidden(const fnd::Notification&) { changeFinishViewPosition(0); }

void KVNNewHomeViewController::registerForKeyboardNotifications() {
    const std::weak_ptr<KVNNewHomeViewController> weak = self();
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Assigning replaces the tokens left from an earlier appearance.
    keyboardShowObserver_ = center.addObserver(ui::kKeyboardWillShowNotification, [weak](const fnd::Notification& n) {
        if (auto screen = weak.lock()) screen->keyboardWillShown(n);
    });
    keyboardHideObserver_ = center.addObserver(ui::kKeyboardWillHideNotification, [weak](const fnd::Notification& n) {
        if (auto screen = weak.lock()) screen->keyboardWillBeHidden(n);
    });
}

void KVNNewHomeViewController::onfinishBtnClicked() {
    // The number is read before the keyboard is hidden.
    const std::string number = rechargeHistoryTableView_->getInputNumber();
    rechargeHistoryTableView_->hideKeyboardView();
    gotoRechargeWebView(number);
}

// ---- guide overlay -------------------------------------------------------------------------

void KVNNewHomeViewController::showGuideOperationView() {
    if (GuideOperationView::needShowGuideOperationView()) {
        // The overlay is created once and reused; each call adds it to the window again.
        if (!guideOperationView_) guideOperationView_ = GuideOperationView::create();
        // On top of the window each time: whatever came onto it since (a presented screen) stays beneath.
        if (const auto window = RoutingServices::shared().window()) window->addSubview(guideOperationView_);
        guideOperationView_->setNeedsLayout();
        // Forces the layout now rather than waiting for the next layout pass.
        guideOperationView_->layoutIfNeeded();
    } else if (guideOperationView_) {
        // Once the guide is no longer needed, the overlay is removed and released.
        guideOperationView_->removeFromSuperview();
        guideOperationView_.reset();
    }
}

}  // namespace kvn
