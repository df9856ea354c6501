/*
 * A tab screen that shows the partner page in a web view and rebuilds that web view and its bridge
 * each time it appears. Loads of the partner path, and every load while a failure fallback is up,
 * stay in the tab; the others are pushed as IndexViewController screens, the login pseudo-URL as a
 * login screen whose hand-back pops the tab shell to its root. Load events switch between tab mode
 * (tab bar shown, back and close hidden) and full-page mode once the page has history. The page's
 * bridge handlers cover WeChat pay, share content, the share menu, encryption, going home and the
 * server version.
 */
#include "web/KVNActivityViewController.h"

#include "core/BussCodeManager.h"
#include "core/UserLoginDataManager.h"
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
#include "platform/ui/Screen.h"
#include "shell/PayResultRouter.h"
#include "shell/TSVRootViewController.h"
#include "web/JsControlManager.h"
#include "web/PageNavigationGate.h"
#include "web/PagePayments.h"
#include "web/WebBridgeHandlers.h"
#include "web/WebSupport.h"

namespace kvn {

namespace {

// Height of the progress bar laid across the top of the web view.
constexpr double kProgressHeight = 3;

}  // namespace

std::shared_ptr<KVNActivityViewController> KVNActivityViewController::create() {
    return ui::ViewController::make<KVNActivityViewController>();
}

KVNActivityViewController::~KVNActivityViewController() {
    // Detaches this screen so a web view that outlives it does not report to it.
    if (webView_) webView_->setDelegate(nullptr);
}

std::shared_ptr<KVNActivityViewController> KVNActivityViewController::self() {
    // Needs the screen to be owned by a shared_ptr; the weak captures and the delegate setting
    // depend on it.
    return std::static_pointer_cast<KVNActivityViewController>(shared_from_this());
}

std::string KVNActivityViewController::partnerPageAddress() {
    // The address is the "FinanceBase" setting, then "/groupApp/", then kPartnerPath.
    return fnd::Settings::shared().string("FinanceBase") + "/groupApp/" + kPartnerPath;
}

// ---- view ----

void KVNActivityViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::hex(kBackgroundColor));
    // The share button is created hidden; it shows when the page calls "callUniShare" and hides
    // again at each load start.
    createNavigationBarWithTitle("", false, std::string("common_btn_share_white_n.png"));
    if (rightBtn()) {
        rightBtn()->setImage(ui::Image::named("common_btn_share_white_p.png"), ui::ControlStateHighlighted);
        rightBtn()->setHidden(true);
    }
}

void KVNActivityViewController::viewWillAppear(bool animated) {
    MySuperViewController::viewWillAppear(animated);
    // Every appearance loads the partner page afresh in a new web view, so the previous page and
    // its history are dropped.
    startOver();
}

// Leaving the tab (another tab, "goHomePage") ends full-page mode, so the tab bar
// does not stay hidden under the next tab.
void KVNActivityViewController::viewWillDisappear(bool animated) {
    MySuperViewController::viewWillDisappear(animated);
    if (auto shell = tsvTabBarController()) shell->activityHiddenBar(false);
}

// Closing restarts the tab's page instead of leaving the screen.
void KVNActivityViewController::close() { startOver(); }

void KVNActivityViewController::startOver() {
    // Cleared so the new page's links are routed normally, not held in the tab as fallback links.
    isFailLoadWithError_ = false;
    showingFallback_ = false;
    observePayResults();

    const ui::Size screen = ui::Screen::main().size();
    // A new bar for the new web view; the old one leaves with the old web view.
    progressView_ = ui::View::make<ui::ProgressView>();
    progressView_->setFrame(ui::Rect::make(0, 0, screen.width, kProgressHeight));

    // The old page goes with its web view and bridge: its late events and calls are dropped.
    if (webView_) {
        webView_->setDelegate(nullptr);
        webView_->stopLoading();
        webView_->removeFromSuperview();
    }
    bridge_.reset();
    // Placed under the navigation bar, kStartHeightInset shorter than the screen; load events
    // later resize it.
    webView_ = ui::WebView::create(ui::Rect::make(0, kBarHeight, screen.width, screen.height - kStartHeightInset));
    // Without an engine the screen keeps only its bar: the bridge stays empty and no handlers are
    // registered.
    if (!webView_) {
        fnd::AppLog::log("KVNActivityViewController: no web view engine installed");
        return;
    }
    webView_->setBackgroundColor(ui::Color::hex(kBackgroundColor));
    webView_->setDelegate(self());
    webView_->addSubview(progressView_);
    webView_->loadRequest(partnerPageAddress());
    view()->addSubview(webView_);
    // The web view was added after the bar, so the bar is raised back above it.
    if (navBarView()) view()->bringSubviewToFront(navBarView());
    bridge_ = makePageBridge(webView_);
    registerHandlers();
}

void KVNActivityViewController::observePayResults() {
    // Registers once, as the held token shows; when WeChat is not installed it tries again on the
    // next startOver.
    if (payObserver_ || !kit::WeChatClient::shared()->isWXAppInstalled()) return;
    std::weak_ptr<KVNActivityViewController> weak = self();
    // Each pay result is stored in resultNum_ and passed to the current page with the script
    // returnWXScript builds; the weak capture lets the tab be freed while the observer remains.
    payObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        PayResultRouter::kOrderPayNotification, [weak](const fnd::Notification& note) {
            auto tab = weak.lock();
            if (!tab) return;
            tab->resultNum_ = weChatPayResult(note);
            if (tab->webView_)
                tab->webView_->evaluateJavaScript(returnWXScript(*tab->resultNum_), [](const std::optional<std::string>& result) {
                    fnd::AppLog::log("returnWX: " + result.value_or("(no result)"));
                });
        });
}

void KVNActivityViewController::registerHandlers() {
    std::weak_ptr<KVNActivityViewController> weak = self();
    auto& bridge = *bridge_;
    bridge.registerHandler("wxpay", [](const fnd::Json& data, const ui::JsResponder&) {
        sendWeChatPay(bridgeDataText(data), false);
    });
    // Replaces the stored dictionary only when the data yields one; otherwise the earlier one
    // stays.
    bridge.registerHandler("setShareContent", [weak](const fnd::Json& data, const ui::JsResponder&) {
        auto tab = weak.lock();
        if (!tab) return;
        if (auto dictionary = bridgeShareContent(data)) tab->shareDic_ = std::move(dictionary);
    });
    // Only shows the button and stores the dictionary, without opening the menu; the page gets an
    // empty answer even when the tab is gone.
    bridge.registerHandler("callUniShare", [weak](const fnd::Json& data, const ui::JsResponder& respond) {
        if (auto tab = weak.lock()) {
            tab->showShareButton();
            tab->shareDic_ = bridgeShareDictionary(data);
        }
        respond(fnd::Json(""));
    });
    // Opens the share menu for the stored dictionary; with none stored, the empty object lists no
    // platform and every one is removed from the menu.
    bridge.registerHandler("makemoney", [weak](const fnd::Json&, const ui::JsResponder&) {
        auto tab = weak.lock();
        if (!tab) return;
        JsControlManager::shareInstance().callUniShare(tab->shareDic_.value_or(fnd::Json::object()), *tab, tab->bridge_);
    });
    bridge.registerHandler("encrypDataWithdes", bridgeEncipher);
    bridge.registerHandler("decrypDataWithdes", bridgeDecipher);
    bridge.registerHandler("goHomePage", [](const fnd::Json&, const ui::JsResponder&) { bridgeGoHomePage(); });
    bridge.registerHandler("serverVersion", bridgeServerVersion);
}

// ---- bar ----

void KVNActivityViewController::leftBarButtonItemClick(ui::Button&) {
    // Back walks only the page's history; on the first page it does nothing.
    if (webView_ && webView_->canGoBack()) webView_->goBack();
}

// Shares whatever the page last stored, or the empty object.
void KVNActivityViewController::rightBarButtonItemClick(ui::Button&) {
    callUniShare(shareDic_.value_or(fnd::Json::object()));
}

void KVNActivityViewController::callUniShare(const fnd::Json& shareDictionary) {
    showShareButton();
    JsControlManager::shareInstance().callUniShare(shareDictionary, *this, bridge_);
}

void KVNActivityViewController::showShareButton() {
    if (rightBtn()) rightBtn()->setHidden(false);
}

void KVNActivityViewController::customLeftItems() {
    createLeftBackBtn();
    createCloseBtn();
}

// Full-page mode shows back and close and hides the tab bar; tab mode hides both buttons and shows
// the tab bar again.
void KVNActivityViewController::setPageMode(bool fullPage) {
    if (fullPage) {
        customLeftItems();
    } else {
        if (leftBtn()) leftBtn()->setHidden(true);
        if (closeBtn()) closeBtn()->setHidden(true);
    }
    if (auto shell = tsvTabBarController()) shell->activityHiddenBar(fullPage);
}

// Only the height changes; the web view keeps its origin under the bar.
void KVNActivityViewController::setWebViewHeight(double height) {
    if (!webView_) return;
    ui::Rect frame = webView_->frame();
    frame.size.height = height;
    webView_->setFrame(frame);
}

// ---- hand-back and pushes ----

void KVNActivityViewController::indexViewEndFinish(const std::string&) {
    // Whatever the tag, the login hand-back returns the tab shell's navigation to its root.
    if (auto nav = tabShellNavigation()) nav->popToRootViewController(true);
}

// A plain page screen: no back mode, title or hand-back delegate.
void KVNActivityViewController::pushWebViewWithString(const std::string& address) {
    auto page = IndexViewController::create();
    page->urlHome = address;
    pushViewController(page);
}

// ---- load policy ----

bool KVNActivityViewController::staysInTab(const std::string& url) const {
    // While the fallback flag is set every address stays; otherwise any address containing
    // kPartnerPath anywhere, query included, stays.
    return isFailLoadWithError_ || url.find(kPartnerPath) != std::string::npos;
}

bool KVNActivityViewController::carriesLoginPseudoUrl(const std::string& url) {
    const std::string pseudo = IndexViewController::loginPseudoUrl();
    // Containment, not equality; an empty pseudo-URL setting matches nothing.
    return !pseudo.empty() && url.find(pseudo) != std::string::npos;
}

// Login pseudo-URL → the login page; signed in → the address with a business code; signed out →
// the address unchanged. The original address goes in tagString and this tab becomes the delegate,
// so the login screen's hand-back reaches indexViewEndFinish.
void KVNActivityViewController::divert(const std::string& url) {
    auto page = IndexViewController::create();
    if (carriesLoginPseudoUrl(url)) {
        page->urlHome = IndexViewController::loginPageAddress();
    } else if (UserLoginDataManager::isLogin()) {
        page->urlHome = BussCodeManager::getNewBussCodeUrlWith(url);
    } else {
        page->urlHome = url;
    }
    page->tagString = url;
    page->SSdeleagte = std::static_pointer_cast<IndexViewEndFinishing>(self());
    // Compared after the choice, so any target equal to the login page address is recorded with
    // the gate that admitsLoginScreen later consults.
    if (page->urlHome == IndexViewController::loginPageAddress()) PageNavigationGate::noteLoginScreen(page);
    pushViewController(page);
}

bool KVNActivityViewController::shouldStartLoad(ui::WebView& view, const ui::WebNavigationAction& action) {
    // Other web views and addresses that stay in the tab load without further checks.
    if (&view != webView_.get() || staysInTab(action.url)) return true;
    // The login pseudo-URL never loads; the top frame's own goes to takeTopFrameNavigation.
    if (IndexViewController::isLoginPseudoUrl(action.url)) return false;
    // A tap inside a frame counts as the page's own: decided here like one in the main frame.
    const bool started = action.userGesture || action.appStarted ||
                         action.type == ui::WebNavigationType::LinkClicked ||
                         action.type == ui::WebNavigationType::FormSubmitted;
    if (!started) return true;   // decided when the main frame's response comes
    // The page's own navigation is pushed as a new screen and cancelled here.
    divert(action.url);
    return false;
}

// Every address divert() turns into a login screen: the pseudo-URL itself, and one that carries
// it inside (and leaves the tab), so that neither opens one from a frame, another origin's
// page or a server's redirect, nor a second one over the first.
bool KVNActivityViewController::takesOnlyFromTopFrame(ui::WebView& view, const std::string& url) {
    // While the fallback is up nothing is claimed, so its links load in the tab.
    return &view == webView_.get() && !isFailLoadWithError_ &&
           (IndexViewController::isLoginPseudoUrl(url) || (carriesLoginPseudoUrl(url) && !staysInTab(url)));
}

void KVNActivityViewController::takeTopFrameNavigation(ui::WebView& view, const ui::WebNavigationAction& action,
                                                       const std::optional<std::string>& topDocument) {
    // Opens the login screen only when the gate admits this navigation for the given top document.
    if (&view == webView_.get() && carriesLoginPseudoUrl(action.url) &&
        PageNavigationGate::admitsLoginScreen(action, topDocument))
        divert(action.url);
}

bool KVNActivityViewController::shouldLoadResponse(ui::WebView& view, const std::string& url, bool mainFrame) {
    // Subframe responses always load; a main-frame response leaving the tab, such as a redirect or
    // a navigation passed through at shouldStartLoad, is diverted and stopped.
    if (&view != webView_.get() || !mainFrame || staysInTab(url)) return true;
    divert(url);
    return false;
}

// ---- load events ----

void KVNActivityViewController::didStartLoad(ui::WebView& view) {
    if (&view != webView_.get()) return;
    // Counts load starts so the title lookup at didFinishLoad can tell that a newer load began.
    ++loadCount_;
    if (rightBtn()) rightBtn()->setHidden(true);
    // The share state belongs to one page: the button hides and the dictionary is dropped until
    // the new page sets them again.
    shareDic_.reset();
    ui::Application::shared().setNetworkActivityIndicatorVisible(true);
    // On the first page of the history the tab returns to tab mode before the load completes.
    if (!view.canGoBack()) {
        if (auto shell = tsvTabBarController()) shell->activityHiddenBar(false);
        setWebViewHeight(this->view()->bounds().size.height - kBarHeight);
        if (leftBtn()) leftBtn()->setHidden(true);
        if (closeBtn()) closeBtn()->setHidden(true);
    }
}

void KVNActivityViewController::didFinishLoad(ui::WebView& view) {
    if (&view != webView_.get()) return;
    // The fallback page itself finishing keeps the flag: its links load in the tab.
    if (showingFallback_) showingFallback_ = false;
    else isFailLoadWithError_ = false;
    // Turns user interaction back on whenever a load finishes.
    view.setUserInteractionEnabled(true);
    if (view.canGoBack()) {
        setPageMode(true);
        // Full-page mode hides the tab bar, so the height comes from the whole screen; tab mode
        // uses the view's bounds.
        setWebViewHeight(ui::Screen::main().size().height - kBarHeight);
    } else {
        setPageMode(false);
        setWebViewHeight(this->view()->bounds().size.height - kBarHeight);
    }
    ui::Application::shared().setNetworkActivityIndicatorVisible(false);
    std::weak_ptr<KVNActivityViewController> weak = self();
    const auto load = loadCount_;
    view.evaluateJavaScript("document.title", [weak, load](const std::optional<std::string>& title) {
        auto tab = weak.lock();
        // A title that comes after a newer load started belongs to an older page.
        if (!tab || tab->loadCount_ != load || !tab->titleLab()) return;
        tab->titleLab()->setText(title.value_or(""));
    });
}

void KVNActivityViewController::didFailLoad(ui::WebView& view, const ui::WebError& error) {
    // An error while the fallback is showing loads no second fallback.
    if (&view != webView_.get() || isIgnoredLoadError(error) || showingFallback_) return;
    // Links of the fallback page load inside the tab until a load finishes.
    isFailLoadWithError_ = true;
    showingFallback_ = true;
    // If the fallback cannot be loaded, both flags are cleared and links route normally again.
    if (!loadFallbackPage(view)) isFailLoadWithError_ = showingFallback_ = false;
}

void KVNActivityViewController::didChangeProgress(ui::WebView& view, double progress) {
    // Progress is shown animated, and only for the current web view.
    if (&view == webView_.get() && progressView_) progressView_->setProgress(progress, true);
}

}  // namespace kvn
