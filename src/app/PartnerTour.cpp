/*
 * Walks the partner tab and the order pages with simulated taps, advancing the main loop by
 * kSettle after each step and photographing the result. tourPartnerAndOrders first checks that tab
 * kPartnerTab holds the partner controller, then runs tourPartnerTab. Only when that reports the
 * page as shown does it go on to the order grid and then the order chooser. Each helper selects or
 * pushes its screen, waits for its web page through a JavaScript condition, and closes or pops it
 * again so the next step starts from the root.
 */
#include "app/PartnerTour.h"
#include "app/TourWait.h"

#include "app/WebTour.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "shell/AppDelegate.h"
#include "shell/TSVRootViewController.h"
#include "web/IndexViewController.h"
#include "web/KVNActivityViewController.h"
#include "web/MyOrderView.h"
#include "web/MyOrderViewController.h"

namespace kvn {

namespace {

constexpr double kSettle = 2;
constexpr int kPartnerTab = 1;

// The partner page on its tab, then one of its own pages, which has history: full-page mode.
// `shown` tells whether the partner page loaded at all (it needs the sandbox).
bool tourPartnerTab(const AppDelegate& delegate, TSVRootViewController& shell, const TourCamera& camera, bool& shown) {
    auto& loop = fnd::RunLoop::main();
    // Selecting the tab by index rather than by a tap; the current controller must then be the
    // partner controller with a web view.
    shell.changeSelectedIndexto(kPartnerTab);
    loop.advance(kSettle);
    auto tab = std::dynamic_pointer_cast<KVNActivityViewController>(shell.currentVC());
    if (!tab || !tab->MoneyWebView()) return camera.fail("the partner tab did not open");
    // Offline the fallback page (a local file) comes instead.
    const auto& web = tab->MoneyWebView();
    // The condition also accepts the local fallback so the wait ends early offline, but the page
    // only counts as shown when the wait succeeds and its URL is not a file: URL.
    shown = waitForWebPage(*web, "!!document.getElementById('detail') || location.protocol === 'file:'") &&
            web->mainDocumentURL() && web->mainDocumentURL()->rfind("file:", 0) != 0;
    if (!shown) {
        fnd::AppLog::log("tour: no partner page (no server); the partner tab and order pages are left out");
        shell.changeSelectedIndexto(0);
        loop.advance(kSettle);
        // Returning true with shown false is a skip, not a failure; the caller then runs none of
        // the order pages.
        return true;
    }
    loop.advance(kSettle);
    if (!camera.snapshot("partner-tab")) return false;

    if (!tapWebElement(*delegate.window(), *tab->MoneyWebView(), "detail"))
        return camera.fail("the partner page has no link to its own pages");
    // canGoBack shows that the link navigated inside the tab's own web view, and the wait also
    // requires the load to have ended; it is limited to 30.
    if (!tourWait(loop, [&] { return tab->MoneyWebView()->canGoBack() && !tab->MoneyWebView()->isLoading(); }, 30))
        return camera.fail("the partner page's own link did not load in the tab");
    // The result of this wait is not checked; the full-page snapshot is taken either way.
    waitForWebPage(*tab->MoneyWebView(), "document.title === '佣金明细'");
    loop.advance(kSettle);
    if (!camera.snapshot("partner-full")) return false;
    // The tab's page is closed and tab 0 selected, so the order steps start from the first tab.
    tab->close();
    loop.advance(kSettle);
    shell.changeSelectedIndexto(0);
    loop.advance(kSettle);
    return true;
}

// "我的订单" with its category grid open.
bool tourOrders(ui::NavigationController& nav, const TourCamera& camera) {
    auto& loop = fnd::RunLoop::main();
    auto orders = MyOrderViewController::create();
    nav.pushViewController(orders, false);
    loop.advance(kSettle);
    if (!orders->webView() || !waitForWebPage(*orders->webView(), "document.readyState === 'complete'"))
        return camera.fail("the order page did not load");
    // The menu button opens the category grid that the snapshot shows.
    orders->menuButton()->simulateTap();
    loop.advance(kSettle);
    if (!camera.snapshot("orders-grid")) return false;
    // The panel is closed before the screen is popped.
    orders->panelCloseButton()->simulateTap();
    nav.popViewController(false);
    loop.advance(kSettle);
    return true;
}

// A web page screen opened for the order pages, its chooser's menu open.
bool tourOrderChooser(ui::NavigationController& nav, const TourCamera& camera) {
    auto& loop = fnd::RunLoop::main();
    auto page = IndexViewController::create();
    // The page is given order page 0 as its address and the order flag, both set before it is
    // pushed.
    page->urlHome = MyOrderViewController::orderPageAddress(0);
    page->isMyOrder = true;
    nav.pushViewController(page, false);
    loop.advance(kSettle);
    if (!page->indexWebView() || !waitForWebPage(*page->indexWebView(), "document.readyState === 'complete'"))
        return camera.fail("the chooser's order page did not load");
    loop.advance(kSettle);
    auto chooser = page->orderMenu();
    if (!chooser) return camera.fail("the order page has no chooser");
    // The chooser's title button opens its menu for the snapshot.
    chooser->titleButton()->simulateTap();
    loop.advance(kSettle);
    if (!camera.snapshot("orders-chooser")) return false;
    chooser->titleButtonTapped();
    nav.popViewController(false);
    loop.advance(kSettle);
    return true;
}

}  // namespace

bool tourPartnerAndOrders(const AppDelegate& delegate, const TourCamera& camera) {
    const auto shell = delegate.tsvBarController();
    const auto nav = shell ? shell->navigationController() : nullptr;
    if (!nav) return camera.fail("no tab shell for the partner tab");
    nav->popToRootViewController(false);
    fnd::RunLoop::main().advance(kSettle);
    // The size check keeps a shell with fewer tabs from being indexed past its end; a null tab
    // then fails the cast below.
    auto tab = shell->childViewControllers().size() > kPartnerTab ? shell->childViewControllers()[kPartnerTab] : nullptr;
    if (!std::dynamic_pointer_cast<KVNActivityViewController>(tab)) return camera.fail("the second tab is not the partner tab");
    bool shown = false;
    if (!tourPartnerTab(delegate, *shell, camera, shown)) return false;
    // With shown false the result is true without the order steps; otherwise the grid must succeed
    // before the chooser runs, and both must succeed.
    return !shown || (tourOrders(*nav, camera) && tourOrderChooser(*nav, camera));
}

}  // namespace kvn
