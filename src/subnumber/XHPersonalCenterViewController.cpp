/*
 * Shows the sub-number personal-center web page and rebuilds it each time the screen appears. A
 * fresh web view loads the sign-on address, which is the configured web base plus the center path,
 * passed through BussCodeManager. A progress bar sits on top of the page, and a bridge handler may
 * set the power-off flag. The navigation callback decides whether a link also opens an
 * IndexViewController screen. The back key walks the web history before popping the screen.
 */
#include "subnumber/XHPersonalCenterViewController.h"

#include <cctype>

#include "core/BussCodeManager.h"
#include "core/XHInfoManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/Button.h"
#include "platform/ui/JsBridge.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"
#include "web/IndexViewController.h"
#include "web/UrlSchemeMananger.h"
#include "web/WebBridgeHandlers.h"
#include "web/WebSupport.h"

namespace kvn {

namespace {

// Settings key for the sub-number web base, used for the page address and for checking the
// bridge's origin.
constexpr const char* kHostSetting = "SubNumberWebBase";

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Whether the address names a scheme other than the web's ("tel:", "sms:", ...): no page to show.
bool leavesTheWeb(const std::string& url) {
    const auto colon = url.find(':');
    // With no colon, or a colon first, or a non-letter first character, the address is not taken
    // as a scheme, so "foo" and ":x" give false.
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme != "http" && scheme != "https";
}

}  // namespace

std::shared_ptr<XHPersonalCenterViewController> XHPersonalCenterViewController::create() {
    return ui::ViewController::make<XHPersonalCenterViewController>();
}

XHPersonalCenterViewController::~XHPersonalCenterViewController() {
    // Detaches the delegate so the web view's later callbacks no longer reach this controller.
    if (webView_) webView_->setDelegate(nullptr);
}

std::string XHPersonalCenterViewController::personalCenterAddress() {
    return fnd::Settings::shared().string(kHostSetting) + kPersonalCenterPath;
}

std::string XHPersonalCenterViewController::signOnAddress() {
    return BussCodeManager::getNewBussCodeUrlWith(personalCenterAddress());
}

// ---- view ----

void XHPersonalCenterViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    createNavigationBarWithTitle(kTitle, true);
    createCloseBtn();
    closeBtn()->setHidden(true);
    view()->setBackgroundColor(ui::Color::hex(kBackgroundColor));
    progressView_ = ui::View::make<ui::ProgressView>();
    progressView_->setFrame(ui::Rect::make(0, 0, ui::Screen::main().size().width, kProgressHeight));
}

void XHPersonalCenterViewController::viewWillAppear(bool animated) {
    MySuperViewController::viewWillAppear(animated);
    startOver();
}

void XHPersonalCenterViewController::startOver() {
    const std::string address = signOnAddress();
    // The page shown before goes with its web view and bridge: its late events and calls are dropped.
    if (webView_) {
        webView_->setDelegate(nullptr);
        webView_->stopLoading();
        webView_->removeFromSuperview();
    }
    bridge_.reset();
    // Cleared so that the new page's first load can never push a screen.
    requested_ = false;
    const double width = ui::Screen::main().size().width;
    webView_ = ui::WebView::create(ui::Rect::make(0, kBarHeight, width, view()->bounds().height() - kBarHeight));
    // With no web view engine, the screen is left with only its bar and progress view.
    if (!webView_) {
        fnd::AppLog::log("XHPersonalCenterViewController: no web view engine installed");
        return;
    }
    webView_->setBackgroundColor(ui::Color::hex(kBackgroundColor));
    webView_->setDelegate(std::static_pointer_cast<XHPersonalCenterViewController>(shared_from_this()));
    progressView_->setProgress(0);
    webView_->addSubview(progressView_);
    view()->addSubview(webView_);
    // The web view is added after the navigation bar, so the bar is raised to stay visible above
    // it.
    if (navBarView()) view()->bringSubviewToFront(navBarView());
    webView_->loadRequest(address);

    bridge_ = makePageBridge(webView_);
    // The handler captures only a weak pointer, so the bridge does not keep the controller alive.
    std::weak_ptr<XHPersonalCenterViewController> weak =
        std::static_pointer_cast<XHPersonalCenterViewController>(shared_from_this());
    bridge_->registerHandler(kHandlerName, [weak](const fnd::Json& data, const ui::JsResponder&) {
        if (auto self = weak.lock()) self->turnoffXiaohao(data);
    });
}

// ---- bridge ----

bool XHPersonalCenterViewController::showsSubNumberHost() const {
    const auto host = ui::webOrigin(fnd::Settings::shared().string(kHostSetting));
    const auto shown = webView_ ? webView_->mainDocumentURL() : std::nullopt;
    // Gives false when there is no web view, no shown URL or no readable host setting; otherwise
    // both origins must match exactly.
    return host && shown && ui::webOrigin(*shown) == host;
}

void XHPersonalCenterViewController::turnoffXiaohao(const fnd::Json& data) {
    // Only the sub-number host's own pages may switch relay calls off.
    if (!showsSubNumberHost()) return;
    const auto text = bridgeDataText(data);
    const auto message = text ? fnd::parseJson(*text) : std::nullopt;
    const auto flag = message ? jsonText(*message, "powerOffFlag") : std::nullopt;
    // Bridge data without readable text, valid JSON or a "powerOffFlag" text is ignored.
    if (!flag) return;
    XHInfoManager::sharemanager().setPowerOffFlag(*flag);
}

// ---- bar ----

void XHPersonalCenterViewController::leftBarButtonItemClick(ui::Button&) {
    // Steps back through the web history while it has one; only once none is left does the key pop
    // the screen.
    if (webView_ && webView_->canGoBack()) {
        createCloseBtn();
        webView_->goBack();
        return;
    }
    if (auto nav = navigationController()) nav->popViewController(true);
}

void XHPersonalCenterViewController::close() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

// ---- loads ----

bool XHPersonalCenterViewController::shouldStartLoad(ui::WebView& view, const ui::WebNavigationAction& action) {
    // Loads from any other web view, such as one already replaced, pass unchanged.
    if (&view != webView_.get()) return true;
    const std::string& url = action.url;
    // App-call links count only as the top frame's own navigations on the carrier's pages.
    const bool appCall = UrlSchemeMananger::shareInstance().manageNavigation(action, view.mainDocumentURL());
    // What the app hands elsewhere (an app-call link, a "tel:" address) has no page for a new screen.
    if (requested_ && !appCall && !leavesTheWeb(url) && !contains(url, kPersonalCenterMarker) &&
        !contains(url, kValidateNumberMarker)) {
        auto page = IndexViewController::create();
        page->urlHome = url;
        if (auto nav = tabShellNavigation()) nav->pushViewController(page, true);
    }
    // Set by every load: after the center page loads, the next ordinary web link pushes a new
    // screen and clears the flag. The load still goes ahead here too, since every case returns
    // true.
    requested_ = contains(url, kPersonalCenterMarker);
    return true;
}

void XHPersonalCenterViewController::didChangeProgress(ui::WebView& view, double progress) {
    // Progress from a replaced web view is not shown.
    if (&view == webView_.get() && progressView_) progressView_->setProgress(progress, true);
}

}  // namespace kvn
