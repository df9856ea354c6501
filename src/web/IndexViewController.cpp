/*
 * Shows one web page in a screen whose behaviour depends on urlHome and the mode in mesStr.
 * viewDidLoad builds the bar, the web view and, in order mode, the order chooser, then loads the
 * page with a fresh JS bridge. Load-policy callbacks catch the login pseudo-URL and, in sign-award
 * mode, send other addresses to new screens on the tab shell. Load events drive the title, the
 * share button, the progress bar and a fallback page. Back, close and close-window all end in
 * exitByMode, which picks the action by mode. Notifications reload the page or pass a payment
 * result to it.
 */
#include "web/IndexViewController.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/BussCodeManager.h"
#include "core/PreferencesMgr.h"
#include "core/ServerAddress.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Settings.h"
#include "platform/kits/WeChatClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/JsBridge.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/View.h"
#include "shell/PayResultRouter.h"
#include "shell/RoutingServices.h"
#include "shell/TSVRootViewController.h"
#include "web/JsControlManager.h"
#include "web/MyOrderView.h"
#include "web/PageNavigationGate.h"
#include "web/UrlSchemeMananger.h"
#include "web/WebBridgeHandlers.h"
#include "web/WebSupport.h"

namespace kvn {

namespace {

// On cleanWeb, every observing screen reloads its page. closeWindow posts updateRealName after its
// exit.
constexpr const char* kCleanWebNotification = "cleanWeb";
constexpr const char* kUpdateRealNameNotification = "updateRealName";
// The default bridge handler answers every message that has no named handler with this text.
constexpr const char* kBridgeAcknowledgement = "received";
constexpr double kProgressHeight = 3;
// The height of the strip above the forum list page; the web view starts below it.
constexpr double kForumStripHeight = 20;

std::string setting(const char* name) { return fnd::Settings::shared().string(name); }

// Pieces of `text` between the "?" signs.
std::vector<std::string> splitAtQuestionMarks(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Splits at every '?' and keeps empty pieces. "a?b?" gives "a", "b" and "", while text without
    // '?' gives one piece holding the whole text.
    for (;;) {
        const auto mark = text.find('?', start);
        pieces.push_back(text.substr(start, mark == std::string::npos ? std::string::npos : mark - start));
        if (mark == std::string::npos) break;
        start = mark + 1;
    }
    return pieces;
}

}  // namespace

std::shared_ptr<IndexViewController> IndexViewController::create() { return ui::ViewController::make<IndexViewController>(); }

// Clears the web view's delegate so its later load events are not sent to this screen.
IndexViewController::~IndexViewController() {
    if (webView_) webView_->setDelegate(nullptr);
}

// Valid only once the screen is held by a shared_ptr, as create arranges.
std::shared_ptr<IndexViewController> IndexViewController::self() {
    return std::static_pointer_cast<IndexViewController>(shared_from_this());
}

// ---- addresses ----

std::string IndexViewController::baseAddress() { return ServerAddress::host(); }
std::string IndexViewController::loginPageAddress() { return ServerAddress::loginPage(); }
std::string IndexViewController::messagePageAddress() { return baseAddress() + "/app/xq/html/message.html"; }
std::string IndexViewController::signAwardPageAddress() { return baseAddress() + "/app/xq/html/signAward.html"; }
std::string IndexViewController::allOrdersPageAddress() { return baseAddress() + "/app/xq/html/allOrders.html"; }
std::string IndexViewController::rechargePageAddress() { return baseAddress() + "/app/xq/html/recharge.html"; }
// The forum addresses come from the ForumBase setting. createWebView and exitByMode compare
// urlHome with them by exact text.
std::string IndexViewController::forumLoginAddress() { return setting("ForumBase") + "/xqlogin.php?"; }
std::string IndexViewController::forumListAddress() { return setting("ForumBase") + "/list.php?fid=3"; }
// An empty setting turns the pseudo-URL interception off, as isLoginPseudoUrl shows.
std::string IndexViewController::loginPseudoUrl() { return setting("LoginPseudoUrl"); }

// ---- view ----

void IndexViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    // The share button gets its pressed picture and stays hidden until callUniShare shows it. The
    // close button stays hidden until the page has gone back once.
    createNavigationBarWithTitle(STitle.value_or(""), true, std::string("common_btn_share_white_n.png"));
    if (rightBtn()) {
        rightBtn()->setImage(ui::Image::named("common_btn_share_white_p.png"), ui::ControlStateHighlighted);
        rightBtn()->setHidden(true);
    }
    createCloseBtn();
    if (closeBtn()) closeBtn()->setHidden(true);
    createWebView();
    loadPage();
    if (isMyOrder) addOrderChooser();
    // Only makes sure the URL-scheme manager exists; shouldStartLoad uses it.
    UrlSchemeMananger::shareInstance();
}

void IndexViewController::addOrderChooser() {
    // The chooser takes the title's place; the page's title shows only off the order lists.
    if (titleLab()) titleLab()->setHidden(true);
    const ui::Rect bounds = view()->bounds();
    // The chooser covers the area below the bar. Picking an entry sets urlHome and rebuilds the
    // web view through replaceWebView.
    orderMenu_ = MyOrderView::initWithFrame(
        ui::Rect::make(0, kBarHeight, bounds.size.width, bounds.size.height - kBarHeight), self());
    view()->addSubview(orderMenu_);
    std::weak_ptr<IndexViewController> weak = self();
    orderMenu_->myOrderblock = [weak](bool, const fnd::Json& entry, int) {
        auto screen = weak.lock();
        if (!screen) return;
        const std::string address = jsonText(entry, "myOrderUrl").value_or("");
        // myOrderNewSSO "1" wraps the address through the business-code manager. A missing flag,
        // or any other value, uses the address as it is, and a missing myOrderUrl gives an empty
        // address.
        screen->urlHome = jsonText(entry, "myOrderNewSSO") == std::optional<std::string>("1")
                              ? BussCodeManager::getNewBussCodeUrlWith(address)
                              : address;
        screen->replaceWebView();
    };
}

void IndexViewController::createWebView() {
    const ui::Rect bounds = view()->bounds();
    const double width = bounds.size.width;
    ui::Rect frame{{0, kBarHeight}, {width, bounds.size.height - kBarHeight}};
    const bool signAward = mesStr == kModeSignAward;
    // In sign-award mode the page takes the whole view, with a clear background and no navigation
    // bar.
    if (signAward) {
        frame = bounds;
        view()->setBackgroundColor(ui::Color::clear());
        if (navBarView()) navBarView()->setHidden(true);
    } else if (urlHome && *urlHome == forumListAddress()) {
        // The strip is made once and kept across replaceWebView. It is white until a page finishes
        // loading.
        if (!forumStrip_) {
            forumStrip_ = ui::View::create(ui::Rect{{0, kBarHeight}, {width, kForumStripHeight}});
            forumStrip_->setBackgroundColor(ui::Color::white());
            view()->addSubview(forumStrip_);
        }
        // Below the strip, the web view starts 20 lower than usual and is 20 shorter.
        frame = ui::Rect{{0, kBarHeight + kForumStripHeight}, {width, bounds.size.height - kBarHeight - kForumStripHeight}};
    }
    webView_ = ui::WebView::create(frame);
    // Without a web view, no progress bar is set up here, and loadPage does nothing.
    if (!webView_) {
        fnd::AppLog::log("IndexViewController: no web view engine installed");
        return;
    }
    webView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    if (signAward) {
        webView_->setBackgroundColor(ui::Color::clear());
        webView_->setOpaque(false);
        webView_->setScalesPageToFit(true);
    }
    webView_->setDelegate(self());
    // There is one progress bar per screen, moved to the web view's top edge and reset to 0 on
    // each rebuild.
    if (!progressBar_) progressBar_ = ui::View::make<ui::ProgressView>();
    progressBar_->setFrame(ui::Rect{frame.origin, {width, kProgressHeight}});
    progressBar_->setProgress(0);
}

void IndexViewController::replaceWebView() {
    // The old web view is detached, stopped and removed, and its bridge dropped, before the new
    // one is made. That way the old page no longer reports to this screen.
    if (webView_) {
        webView_->setDelegate(nullptr);
        webView_->stopLoading();
        webView_->removeFromSuperview();
    }
    bridge_.reset();
    createWebView();
    loadPage();
}

void IndexViewController::loadPage() {
    if (!webView_) return;
    // Without urlHome nothing is requested, but the view, bars and bridge are still set up.
    if (urlHome) webView_->loadRequest(*urlHome);
    webView_->setBounces(false);
    // The web view is added only once. The progress bar is added after it and the navigation bar
    // is then raised, so both sit above the page.
    if (!webView_->superview()) view()->addSubview(webView_);
    if (progressBar_) view()->addSubview(progressBar_);
    if (navBarView()) view()->bringSubviewToFront(navBarView());
    // A new bridge is made for each load. registerWebBridgeHandlers adds this screen's named
    // handlers on top of the default acknowledgement.
    bridge_ = makePageBridge(webView_);
    bridge_->setDefaultHandler([](const fnd::Json&, const ui::JsResponder& respond) {
        respond(fnd::Json(kBridgeAcknowledgement));
    });
    registerWebBridgeHandlers(*this, *bridge_);
}

void IndexViewController::setBarTitle(const std::string& title) {
    if (titleLab()) titleLab()->setText(title);
}

void IndexViewController::viewWillAppear(bool animated) {
    MySuperViewController::viewWillAppear(animated);
    // Runs on every appearance. The observing flags keep each observer added once per screen.
    observeNotifications();
}

void IndexViewController::viewDidAppear(bool animated) { MySuperViewController::viewDidAppear(animated); }

void IndexViewController::viewDidDisappear(bool animated) {
    MySuperViewController::viewDidDisappear(animated);
    // Set by leftBarButtonItemClick while the screen was leaving. It is cleared here, so the web
    // view is removed only once.
    if (std::exchange(webViewLeavesWithScreen_, false) && webView_) webView_->removeFromSuperview();
}

void IndexViewController::observeNotifications() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    std::weak_ptr<IndexViewController> weak = self();
    // The reload observer holds the screen weakly, so a screen that is gone ignores cleanWeb.
    if (!observing_) {
        observing_ = true;
        tokens_.push_back(center.addObserver(kCleanWebNotification, [weak](const fnd::Notification&) {
            if (auto screen = weak.lock(); screen && screen->webView_) screen->webView_->reload();
        }));
    }
    // The payment observer is added only when WeChat is installed at an appearance. If WeChat is
    // installed later, a later appearance adds it then.
    if (!observingPay_ && kit::WeChatClient::shared()->isWXAppInstalled()) {
        observingPay_ = true;
        tokens_.push_back(
            center.addObserver(PayResultRouter::kOrderPayNotification, [weak](const fnd::Notification& note) {
                auto screen = weak.lock();
                if (!screen) return;
                // The result is stored on the screen and handed to the page through
                // returnWXScript.
                screen->payResult = weChatPayResult(note);
                if (screen->webView_) screen->webView_->evaluateJavaScript(returnWXScript(*screen->payResult));
            }));
    }
}

// ---- hand-back and helpers for openers ----

void IndexViewController::enterWebStr(const std::string& address) {
    // The new screen is presented over this one, and its mode follows the address. The message
    // page gets kModeMessageBack, the login page or that business-code page gets kModeVelmora, and
    // any other address gets no mode.
    auto page = create();
    page->urlHome = address;
    if (address == messagePageAddress()) {
        page->mesStr = kModeMessageBack;
    } else if (address == loginPageAddress() || address == BussCodeManager::getBussCodeUrlWith("0205")) {
        page->mesStr = kModeVelmora;
    }
    presentViewController(page, true);
}

std::string IndexViewController::bussCodeUrl(const std::string& code) { return BussCodeManager::getBussCodeUrlWith(code); }

// For the tag "x?1234", the page of code "1234" is loaded here. "x" and "x?" load nothing.
void IndexViewController::indexViewEndFinish(const std::string& tag) {
    const auto pieces = splitAtQuestionMarks(tag);
    if (pieces.size() < 2 || pieces[1].empty() || !webView_) return;
    webView_->loadRequest(BussCodeManager::getBussCodeUrlWith(pieces[1]));
}

void IndexViewController::callUniShare(const fnd::Json& shareDictionary) {
    showShareButton();
    // The share button is shown before the share menu is called. bridge_ may be null when no page
    // has been loaded.
    JsControlManager::shareInstance().callUniShare(shareDictionary, *this, bridge_);
}

void IndexViewController::showShareButton() {
    if (rightBtn()) rightBtn()->setHidden(false);
}

// From now on, back only pops the navigation stack; page history and exitByMode are skipped.
void IndexViewController::customLeftItem() { backOnlyPops_ = true; }

// ---- bar buttons and leaving ----

void IndexViewController::leftBarButtonItemClick(ui::Button&) {
    if (backOnlyPops_) {
        if (auto nav = navigationController()) nav->popViewController(true);
        return;
    }
    // Back first walks the page's history, and the close button appears once it has done so.
    if (webView_ && webView_->canGoBack()) {
        if (closeBtn()) closeBtn()->setHidden(false);
        webView_->goBack();
        return;
    }
    exitByMode(Exit::Back);
    // The web view is taken from the screen; a screen on its way out keeps it until it is
    // gone, so that it slides away showing the page's last picture, as other screens do.
    if (!webView_) return;
    // appearance() is read after exitByMode, which may have started the screen's departure.
    if (appearance() == Appearance::Disappearing)
        webViewLeavesWithScreen_ = true;
    else
        webView_->removeFromSuperview();
}

void IndexViewController::rightBarButtonItemClick(ui::Button&) {
    // Without share data the menu offers no platform.
    callUniShare(shareDictionary_.value_or(fnd::Json::object()));
}

void IndexViewController::close() { exitByMode(Exit::Close); }

void IndexViewController::closeWindow() {
    exitByMode(Exit::CloseWindow);
    // Posted after the mode's exit has run, whatever the mode.
    fnd::NotificationCenter::defaultCenter().post(kUpdateRealNameNotification);
}

void IndexViewController::dismissSelf() { dismissViewController(true); }

// A pop on a screen without a navigation controller dismisses it when it is presented.
void IndexViewController::popOne(bool animated) {
    if (auto nav = navigationController()) {
        nav->popViewController(animated);
    } else if (presentingViewController()) {
        dismissViewController(animated);
    }
}

// If there is no tab-shell navigation, nothing happens.
void IndexViewController::popTabShellToRoot(bool animated) {
    if (auto nav = tabShellNavigation()) nav->popToRootViewController(animated);
}

// Each mode maps the three exits to one action. In kModeRecharge, for example, Back pops the tab
// shell to its root and Close pops one. CloseWindow resets the tab shell's stack to its root
// without animation and pushes a fresh recharge page that has the order chooser.
void IndexViewController::exitByMode(Exit exit) {
    const std::string mode = mesStr.value_or("");
    // Holds the screen while the actions below pop or dismiss it, since they can drop its other
    // owners.
    auto keep = self();
    if (mode == kModeMessagePush) {
        // In kModeMessagePush, CloseWindow opens the message page over this screen, which will be
        // in kModeMessageBack mode. Back and Close dismiss.
        if (exit == Exit::CloseWindow) enterWebStr(messagePageAddress());
        else dismissSelf();
    } else if (mode == kModeMessageBack) {
        // In kModeMessageBack, CloseWindow does nothing.
        if (exit != Exit::CloseWindow) dismissSelf();
    } else if (mode == kModeVelmora) {
        if (exit == Exit::Close) popOne();
        else dismissSelf();
    } else if (mode == kModeRecharge) {
        if (exit == Exit::Back) {
            popTabShellToRoot(true);
        } else if (exit == Exit::Close) {
            popOne();
        } else if (auto nav = tabShellNavigation()) {
            auto recharge = create();
            recharge->urlHome = rechargePageAddress();
            recharge->isMyOrder = true;
            nav->popToRootViewController(false);
            nav->pushViewController(recharge, true);
        }
    } else if (mode == kModePaySuccess) {
        if (exit != Exit::CloseWindow) popTabShellToRoot(true);
    } else if (mode == kModePayFailure || mode == kModeSignAward) {
        if (exit != Exit::CloseWindow) popOne();
    } else if (mode == kModeAdvertisement) {
        // Back and Close call the routing service's begin-page action if it is set; nothing is
        // popped or dismissed.
        if (exit != Exit::CloseWindow && RoutingServices::shared().enterBeginPage)
            RoutingServices::shared().enterBeginPage();
    } else if (mode.empty()) {
        if (exit != Exit::CloseWindow) {
            popOne();
        } else if (urlHome && (*urlHome == forumLoginAddress() || *urlHome == forumListAddress())) {
            if (auto nav = navigationController()) nav->popToRootViewController(true);
        } else {
            popOne();
        }
    } else if (exit != Exit::CloseWindow) {
        popOne();   // a mode this screen does not know: the default for back and close
    }
}

// ---- load policy ----

bool IndexViewController::isLoginPseudoUrl(const std::string& url) {
    const std::string pseudo = loginPseudoUrl();
    if (pseudo.empty() || url.compare(0, pseudo.size(), pseudo) != 0) return false;
    // The pseudo-URL's host ends where the address's does ("http://kvnlogin.example" is another host).
    return url.size() == pseudo.size() || std::string_view("/?#").find(url[pseudo.size()]) != std::string_view::npos;
}

bool IndexViewController::takesOnlyFromTopFrame(ui::WebView&, const std::string& url) { return isLoginPseudoUrl(url); }

void IndexViewController::takeTopFrameNavigation(ui::WebView&, const ui::WebNavigationAction& action,
                                                 const std::optional<std::string>& topDocument) {
    // PageNavigationGate decides from the action and the top document whether this navigation
    // opens a login screen.
    if (PageNavigationGate::opensLoginScreen(action, topDocument)) openLoginForPseudoUrl(action.url);
}

void IndexViewController::openLoginForPseudoUrl(const std::string& address) {
    // The login screen keeps the pseudo-URL as tagString and this screen as its delegate, whose
    // indexViewEndFinish loads the code found after the tag's '?'.
    auto login = create();
    PageNavigationGate::noteLoginScreen(login);
    login->tagString = address;
    login->SSdeleagte = std::static_pointer_cast<IndexViewEndFinishing>(self());
    login->urlHome = loginPageAddress();
    // This branch applies only to a presented screen with no navigation controller that is not a
    // tab bar screen. Anything else pushes the login page, with no mode.
    if (!navigationController() && !isTabBarVC() && presentingViewController()) {
        // A presented screen has no stack to push on: the login page comes as enterWebStr brings it.
        login->mesStr = kModeVelmora;
        presentViewController(login, true);
        return;
    }
    pushViewController(login);
}

bool IndexViewController::diverts(const std::string& url) const {
    // Only sign-award mode diverts anything, and any text other than the exact page address
    // diverts. For example, "signAward.html?x=1" is diverted.
    return mesStr == kModeSignAward && url != signAwardPageAddress();
}

bool IndexViewController::shouldStartLoad(ui::WebView& view, const ui::WebNavigationAction& action) {
    // The login pseudo-URL never loads; the top frame's own goes to takeTopFrameNavigation.
    if (isLoginPseudoUrl(action.url)) return false;
    // A diverted address opens in a new screen pushed on the tab shell only for user taps or
    // app-started loads. Other diverted requests go on here, and shouldLoadResponse can still stop
    // them in the main frame.
    if (diverts(action.url) && (action.userGesture || action.appStarted)) {
        auto page = create();
        page->urlHome = action.url;
        // Without tab-shell navigation the load is still refused, and nothing opens.
        if (auto nav = tabShellNavigation()) nav->pushViewController(page, true);
        return false;
    }
    // App-call links count only as the top frame's own navigations on the carrier's pages.
    UrlSchemeMananger::shareInstance().manageNavigation(action, view.mainDocumentURL());
    return true;
}

bool IndexViewController::shouldLoadResponse(ui::WebView&, const std::string& url, bool mainFrame) {
    // Subframe responses always load. A main-frame response for a diverted address opens a new
    // screen instead, as in shouldStartLoad.
    if (mainFrame && diverts(url)) {
        auto page = create();
        page->urlHome = url;
        if (auto nav = tabShellNavigation()) nav->pushViewController(page, true);
        return false;
    }
    return true;
}

// ---- load events ----

void IndexViewController::didStartLoad(ui::WebView& view) {
    // Each load hides the share button and forgets the share data until the page shares again.
    ++loadCount_;
    if (rightBtn()) rightBtn()->setHidden(true);
    shareDictionary_.reset();
    view.evaluateJavaScript("a(\"123\")");
}

void IndexViewController::didFinishLoad(ui::WebView& view) {
    view.setBounces(false);
    // Text selection and the long-press callout are switched off on every finished page.
    view.evaluateJavaScript("document.documentElement.style.webkitUserSelect='none';");
    view.evaluateJavaScript("document.documentElement.style.webkitTouchCallout='none';");
    // The forum strip turns from white to a fixed colour once a page has loaded.
    if (forumStrip_) forumStrip_->setBackgroundColor(ui::Color::hex(0xE24A55));
    if (orderMenu_) orderMenu_->webViewload(view);

    const std::string shown = titleLab() ? titleLab()->text() : std::string();
    // Titles listed in kKeptTitles stay as set. Any other title is replaced by the page's
    // document.title.
    const bool kept = std::any_of(std::begin(kKeptTitles), std::end(kKeptTitles),
                                  [&](const char* title) { return shown == title; });
    if (!kept) {
        ui::Application::shared().setNetworkActivityIndicatorVisible(false);
        std::weak_ptr<IndexViewController> weak = self();
        // Suppose load 3 finishes and load 4 starts before the title arrives. The title then
        // carries 3, the count is 4, and the title is dropped.
        const auto load = loadCount_;
        view.evaluateJavaScript("document.title", [weak, load](const std::optional<std::string>& title) {
            auto screen = weak.lock();
            // A title that comes after a newer load started belongs to an older page.
            if (!screen || screen->loadCount_ != load) return;
            screen->setBarTitle(title.value_or(""));
        });
    }
    if (mesStr == kModeSignAward) {
        view.evaluateJavaScript(
            "(function(){var m=document.getElementsByName('viewport')[0];if(m){m.content='width='+'100%'+"
            "',initial-scale=1,minimum-scale=1,maximum-scale=1,user-scalable=no';}})();");
    }
    if (view.mainDocumentURL() == allOrdersPageAddress()) PreferencesMgr::setTSVIsRead("NO");
    // A successful load clears the flag, so a later failure can show the fallback page again.
    showingFallback_ = false;
}

void IndexViewController::didFailLoad(ui::WebView& view, const ui::WebError& error) {
    // Ignored errors leave the current page as it is.
    if (isIgnoredLoadError(error)) return;
    if (showingFallback_) return;   // the fallback page itself failed: leave it
    // If the fallback cannot be loaded, the flag stays false and the next failure tries again.
    if (!loadFallbackPage(view)) return;
    showingFallback_ = true;
    if (orderMenu_) orderMenu_->webViewload(view);
}

void IndexViewController::didChangeProgress(ui::WebView&, double progress) {
    if (progressBar_) progressBar_->setProgress(progress, true);
}

}  // namespace kvn
