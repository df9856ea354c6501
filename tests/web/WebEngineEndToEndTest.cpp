// The web page screen on the real engine against the in-process sandbox: the
// bridge-check page, a page of another origin, the login through the login
// pseudo-URL, the fallback page for a refused connection, and the recharge
// page's buttons: payments, sharing, native flows and signed app-call links.
// Then the partner tab and the order pages.

#include "shell/RoutingFixture.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>

#include "core/AlertHook.h"
#include "core/PreferencesMgr.h"
#include "core/UserLoginDataManager.h"
#include "home/ActivityManager.h"
#include "pay/PayMethodModel.h"
#include "pay/UnifiedPayViewController.h"
#include "platform/kits/AlipayClient.h"
#include "platform/kits/LocalAlipayClient.h"
#include "platform/kits/LocalSharingClient.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableView.h"
#include "shell/TSVRootViewController.h"
#include "web/JsControlManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ContactPickers.h"
#include "platform/ui/ImageCropViewController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "support/FakeLocation.h"
#include "support/InMemoryAddressBook.h"
#include "support/PickerScript.h"
#include "platform/ui/WebView.h"
#include "platform/webkit/WebKitEngine.h"
#include "sandbox/SandboxServer.h"
#include "support/LoopbackServer.h"
#include "support/PageScript.h"
#include "web/IndexViewController.h"
#include "web/KVNActivityViewController.h"
#include "web/MyOrderView.h"
#include "web/MyOrderViewController.h"
#include "web/WebServices.h"

namespace kvntest {
namespace {

using kvn::IndexViewController;

class WebEngineEndToEndTest : public RoutingFixture {
protected:
    void SetUp() override {
        RoutingFixture::SetUp();
        webkit::install();
        if (!webkit::hasDisplay()) GTEST_SKIP() << "no display for the web engine";
        kvn::installWebServices();
        std::string missing;
        auto options = sandbox::SandboxServer::optionsFrom(fnd::Settings::shared(), &missing);
        ASSERT_TRUE(options) << missing;
        sandbox_ = std::make_unique<sandbox::SandboxServer>(std::move(*options));
        ASSERT_FALSE(sandbox_->start());
        setSetting("ServerBase", sandbox_->url());
        setSetting("LoginPseudoUrl", "http://kvnlogin");
        setSetting("WebBridgeOrigins", fnd::Json::array({sandbox_->url()}));
        setSetting("PaymentAppsBase", sandbox_->url());
        setSetting("FinanceBase", sandbox_->url());
        setSetting("AirTravelWebBase", sandbox_->url());
        setSetting("AlipayReturn", "callback");
        setSetting("ShareOutcome", "success");
        kit::AlipayClient::setShared(std::make_shared<kit::LocalAlipayClient>(recorder));
    }
    void TearDown() override {
        ui::ActionSheet::removeAllVisibleSheets();
        ui::AlertView::removeAllVisibleAlerts();
        kvn::JsControlManager::shareInstance().clearShareMessage();
        kit::AlipayClient::setShared(nullptr);
        kvn::ActivityManager::reset();
        RoutingFixture::TearDown();
        sandbox_.reset();
    }

    std::shared_ptr<IndexViewController> push(const std::string& url) {
        auto screen = IndexViewController::create();
        screen->urlHome = url;
        rootNav()->pushViewController(screen, false);
        return screen;
    }
    // Runs a script in the page and returns its result.
    static std::optional<std::string> evaluate(ui::WebView& view, const std::string& script) {
        return evaluateInPage(view, script);
    }
    static std::optional<std::string> evaluate(IndexViewController& screen, const std::string& script) {
        return evaluate(*screen.indexWebView(), script);
    }
    // The page's own scripts run in the engine's process: the wait announces them as work
    // under way, so only the hang guard ends it, however long a loaded machine takes.
    static bool waitFor(ui::WebView& view, const std::string& condition,
                        const std::source_location& where = std::source_location::current()) {
        return untilThePageActs(
            [&] { return !view.isLoading() && view.mainDocumentURL() && evaluate(view, condition) == "true"; }, 30,
            where);
    }
    static bool waitFor(IndexViewController& screen, const std::string& condition,
                        const std::source_location& where = std::source_location::current()) {
        return untilThePageActs(
            [&] {
                const auto view = screen.indexWebView();
                return !view->isLoading() && view->mainDocumentURL() && evaluate(*view, condition) == "true";
            },
            30, where);
    }

    // The recharge page, loaded, with its bridge ready.
    std::shared_ptr<IndexViewController> rechargePage() {
        auto page = push(sandbox_->url("/app/xq/html/recharge.html"));
        EXPECT_TRUE(waitFor(*page, "!!window.KvnBridge && !!document.getElementById('makemoney')"));
        return page;
    }
    static void click(ui::WebView& view, const std::string& id) {
        evaluate(view, "document.getElementById('" + id + "').click(); 'ok'");
    }
    static void click(IndexViewController& page, const std::string& id) { click(*page.indexWebView(), id); }
    // The screen a click in the page opens, once the page's scripts have asked for it
    // (waited for as untilThePageActs does).
    template <class Screen>
    std::shared_ptr<Screen> waitForTop(const std::source_location& where = std::source_location::current()) {
        std::shared_ptr<Screen> top;
        EXPECT_TRUE(untilThePageActs(
            [&] { return (top = std::dynamic_pointer_cast<Screen>(rootNav()->topViewController())) != nullptr; }, 30,
            where))
            << "a screen of the kind awaited on top";
        return top;
    }

    // The cashier that opened pays with Alipay; the result page screen that follows.
    std::shared_ptr<IndexViewController> payInTheCashierWithAlipay() {
        auto cashier = waitForTop<kvn::UnifiedPayViewController>();
        if (!cashier) return nullptr;
        settle();
        const auto& options = cashier->payMethodArr();
        for (std::size_t i = 0; i < options.size(); ++i) {
            if (options[i].payMethod_Type != kvn::PayMethodModel::kAlipay) continue;
            if (i != cashier->selectIndex()) cashier->tableView()->simulateTapRow(ui::IndexPath::forRow(static_cast<int>(i), 1));
        }
        cashier->payButton()->simulateTap();
        if (!VirtualClock::runUntil([&] { return rootNav()->topViewController() != cashier; }, 30)) return nullptr;
        return std::dynamic_pointer_cast<IndexViewController>(rootNav()->topViewController());
    }

    std::unique_ptr<sandbox::SandboxServer> sandbox_;
};

TEST_F(WebEngineEndToEndTest, BridgeCheckPagePassesAndAnotherOriginGetsNothing) {
    login(true);
    auto check = push(sandbox_->url("/check/bridge.html"));
    ASSERT_TRUE(waitFor(*check, "document.title.indexOf('PASS') === 0 || document.title.indexOf('FAIL') === 0"));
    EXPECT_EQ(evaluate(*check, "document.title"), "PASS") << evaluate(*check, "document.body.innerText").value_or("");

    // The same page from another origin: the app answers nothing.
    const std::string foreign = "http://localhost:" + std::to_string(sandbox_->port()) + "/check/bridge.html";
    auto other = push(foreign);
    ASSERT_TRUE(waitFor(*other, "document.readyState === 'complete'"));
    EXPECT_EQ(evaluate(*other, "String(document.querySelectorAll('li').length)"), "0");
}

TEST_F(WebEngineEndToEndTest, LoginPseudoUrlSignsInOnTheLoginPageAndOpensTheCodesPage) {
    login(false);
    auto first = push(sandbox_->url("/app/xq/html/recharge.html"));
    ASSERT_TRUE(waitFor(*first, "document.readyState === 'complete'"));
    evaluate(*first, "location.href = 'http://kvnlogin?0205'; 'ok'");
    ASSERT_TRUE(untilThePageActs([&] { return rootNav()->topViewController() != first; }));
    auto loginScreen = std::dynamic_pointer_cast<IndexViewController>(rootNav()->topViewController());
    ASSERT_TRUE(loginScreen);
    ASSERT_TRUE(waitFor(*loginScreen, "!!document.getElementById('login')"));
    settle();

    // One tap on "登录".
    const auto webView = loginScreen->indexWebView();
    window->simulateTapAt(webView->convertPointTo(ui::Point{webView->bounds().size.width / 2, 244}, nullptr));
    ASSERT_TRUE(untilThePageActs([&] { return rootNav()->topViewController() == first; }));
    EXPECT_TRUE(kvn::UserLoginDataManager::isLogin());
    EXPECT_EQ(kvn::UserLoginDataManager::getLoginNum(), "17012345678");
    ASSERT_TRUE(waitFor(*first, "location.search.indexOf('bussCode=0205') >= 0"));
    EXPECT_EQ(evaluate(*first, "document.title"), "业务 0205");
}

// The resident memory of a process, in kB (for the log); 0 when it is gone.
long residentKB(const std::string& pid = "self") {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// This process and the engine's helpers it started, together.
long residentWithHelpersKB() {
    long total = residentKB();
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 1));
        std::string state, parent;
        if (rest >> state >> parent && parent == self) total += residentKB(pid);
    }
    return total;
}

// A carrier page that makes 3,000 frames carrying the login pseudo-URL, and holds a frame
// of another origin that navigates itself to it, opens no login screen for them; its own
// top frame, asking after all of them, opens one. (The other origin's frame asks with
// another query: the engine tells which frame a load is for only with its response, and
// the same address asked by a frame in the moment between the top frame's asking and its
// load's start is taken for the top frame's, and refused; on a busy machine the frame's
// own page load can put its asking there.)
TEST_F(WebEngineEndToEndTest, LoginPseudoUrlFromFramesOpensNothingAndTheTopFrameOpensOneScreen) {
    LoopbackServer server;
    setSetting("WebBridgeOrigins", fnd::Json::array({sandbox_->url(), server.url()}));
    setSetting("WebPageLoadMaxSeconds", 3600);   // the page's frames never finish loading
    const std::string foreign = "http://localhost:" + std::to_string(server.port());
    server.on("GET", "/frames.html", [foreign](const RecordedRequest&) {
        return LoopbackResponse{200, {{"Content-Type", "text/html"}},
                                "<html><head><title>frames</title></head><body>"
                                "<iframe src='" + foreign + "/foreign.html'></iframe><script>"
                                "for (var i = 0; i < 3000; ++i) {"
                                "  var f = document.createElement('iframe');"
                                "  f.src = 'http://kvnlogin?' + i; f.style.display = 'none';"
                                "  document.body.appendChild(f);"
                                "}"
                                "document.title = 'made';"
                                "setTimeout(function () { location.href = 'http://kvnlogin?0205'; }, 0);"
                                "</script></body></html>"};
    });
    server.on("GET", "/foreign.html", [](const RecordedRequest&) {
        return LoopbackResponse{200, {{"Content-Type", "text/html"}},
                                "<html><body><script>location.href = 'http://kvnlogin?0206';</script></body></html>"};
    });
    settle();
    const auto depth = rootNav()->viewControllers().size();
    const long before = residentKB(), beforeAll = residentWithHelpersKB();
    auto page = push(server.url("/frames.html"));
    // The engine decides a page's navigations in the order it asks (and makes at most a
    // thousand frames): once the top frame's own has opened its screen, the frames' have
    // all been decided. That takes the web process many seconds on a busy machine, after
    // the page's load has ended: the wait listens for it in real time (up to the hang
    // guard) while virtual time stands still, rather than letting the page's own 120 s
    // run out meanwhile.
    {
        const fnd::PendingWork decisions;
        ASSERT_TRUE(VirtualClock::runUntil([&] { return rootNav()->topViewController() != page; }, 120));
    }
    settle();
    const long after = residentKB(), afterAll = residentWithHelpersKB();
    std::cout << "[ resident ] the app before the page " << before / 1024 << " MB, after " << after / 1024
              << " MB; with the engine's processes " << beforeAll / 1024 << " MB, after " << afterAll / 1024 << " MB\n";
    RecordProperty("ResidentBeforeKB", static_cast<int>(before));
    RecordProperty("ResidentAfterKB", static_cast<int>(after));
    EXPECT_EQ(rootNav()->viewControllers().size(), depth + 2) << "the page and one login screen";
    auto loginScreen = std::dynamic_pointer_cast<IndexViewController>(rootNav()->topViewController());
    ASSERT_TRUE(loginScreen);
    EXPECT_EQ(loginScreen->tagString, std::string("http://kvnlogin/?0205"));
    EXPECT_EQ(evaluate(*page, "document.title"), "made") << "the page stayed";
}

// A load still under way past its time is stopped; the page shown stays, and the web
// view stays usable.
TEST_F(WebEngineEndToEndTest, PageLoadsAreBoundInTime) {
    LoopbackServer server;
    server.on("GET", "/never.html", [&](const RecordedRequest&) {
        server.holdUntilReleased();
        return LoopbackResponse{200, {{"Content-Type", "text/html"}}, "<html></html>"};
    });
    auto page = rechargePage();
    const auto view = page->indexWebView();
    const std::string stays = "!!document.getElementById('makemoney')";

    // A second of real time: the bound is the load's own, on the engine's clock.
    setSetting("WebPageLoadMaxSeconds", 1);
    view->loadRequest(server.url("/never.html"));
    EXPECT_TRUE(view->isLoading());   // (the server holds its reply; it records the request once it answers)
    ASSERT_TRUE(VirtualClock::runUntil([&] { return !view->isLoading(); }, 60)) << "stopped past its time";
    server.release();
    setSetting("WebPageLoadMaxSeconds", 3600);
    EXPECT_EQ(evaluate(*view, stays), "true");
    view->loadRequest(sandbox_->url("/app/xq/html/recharge.html?again=1"));
    EXPECT_TRUE(waitFor(*page, "location.search === '?again=1'"));
}

TEST_F(WebEngineEndToEndTest, RefusedConnectionShowsTheFallbackPage) {
    auto screen = push("http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/app/xq/html/login.html");
    ASSERT_TRUE(waitFor(*screen, "document.title === '网络异常'"));
    EXPECT_EQ(screen->indexWebView()->mainDocumentURL().value_or("").rfind("file://", 0), 0u);
}

TEST_F(WebEngineEndToEndTest, PagesOrderIsPaidInTheCashierAndEndsOnTheResultPage) {
    login(true);
    auto page = rechargePage();
    // The page fills in the signed-in number when the bridge answers its getCustInfo; a
    // click before that finds no number and orders nothing.
    ASSERT_TRUE(waitFor(*page, "/^1\\d{10}$/.test(document.getElementById('number').value)"));
    click(*page, "callUniPay");
    auto result = payInTheCashierWithAlipay();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->mesStr, std::string("successPayResult"));
    EXPECT_TRUE(waitFor(*result, "document.title === '支付成功'"));
}

TEST_F(WebEngineEndToEndTest, TopUpPageChargesTheNumberAfterIdWithTheAmountChosen) {
    login(true);
    kvn::PreferencesMgr::setRechargeHistoryNumber(std::string("13900000001,13800138000"));
    auto page = push(sandbox_->url("/app/xq/html/recharge.html#id=13800138000"));
    ASSERT_TRUE(waitFor(*page, "!!window.KvnBridge && document.getElementById('number').value === '13800138000'"));
    EXPECT_EQ(evaluate(*page, "String(document.querySelectorAll('button.amount').length)"), "6");
    evaluate(*page, "document.querySelector('button.amount[data-fee=\"50\"]').click(); 'ok'");
    EXPECT_EQ(evaluate(*page, "document.getElementById('callUniPay').textContent"), "充值 50 元");
    click(*page, "callUniPay");
    auto cashier = waitForTop<kvn::UnifiedPayViewController>();
    ASSERT_TRUE(cashier);
    settle();
    EXPECT_EQ(cashier->phoneNumer(), "话费充值 13800138000");
    EXPECT_EQ(cashier->payFee(), "50.00");
    // The number comes first in the top-up history, once (the page's scripts write it).
    EXPECT_TRUE(untilThePageActs(
        [] { return kvn::PreferencesMgr::getRechargeHistoryNumbers() == "13800138000,13900000001"; }))
        << kvn::PreferencesMgr::getRechargeHistoryNumbers().value_or("(none)");
    rootNav()->popToRootViewController(false);
    settle();

    // A number typed over it; a number that is no mobile number places no order.
    page = push(sandbox_->url("/app/xq/html/recharge.html#id=13800138000"));
    ASSERT_TRUE(waitFor(*page, "!!window.KvnBridge && document.getElementById('number').value === '13800138000'"));
    evaluate(*page, "var f = document.getElementById('number'); f.value = '1380013'; "
                    "f.dispatchEvent(new Event('input')); 'ok'");
    click(*page, "callUniPay");
    ASSERT_TRUE(waitFor(*page, "document.getElementById('hint').textContent === '请输入正确的手机号码'"));
    settle();
    EXPECT_EQ(rootNav()->topViewController(), page);
    evaluate(*page, "var f = document.getElementById('number'); f.value = '139 1234 5678'; "
                    "f.dispatchEvent(new Event('input')); 'ok'");
    click(*page, "callUniPay");
    cashier = waitForTop<kvn::UnifiedPayViewController>();
    ASSERT_TRUE(cashier);
    settle();
    EXPECT_EQ(cashier->phoneNumer(), "话费充值 13912345678");
    EXPECT_EQ(cashier->payFee(), "30.00");
}

TEST_F(WebEngineEndToEndTest, CustomerServicePageOpensTheChat) {
    login(true);
    auto page = push(sandbox_->url("/app/xq/html/xq_customerService.html"));
    ASSERT_TRUE(waitFor(*page, "!!window.KvnBridge && !!document.getElementById('onlineService')"));
    click(*page, "onlineService");
    ASSERT_TRUE(untilThePageActs([&] { return rootNav()->topViewController() != page; }));
    EXPECT_EQ(rootNav()->topViewController()->title(), "正在连接客服");
}

TEST_F(WebEngineEndToEndTest, DirectAlipayPaymentShowsItsResultInTheSameWebView) {
    login(true);
    auto page = rechargePage();
    // A wrong signature stops at the alert: nothing reaches Alipay.
    std::vector<std::string> alerts;
    kvn::AlertHook::set([&](const std::string&, const std::string& message, const std::string&) { alerts.push_back(message); });
    click(*page, "aliBadSign");
    EXPECT_TRUE(untilThePageActs([&] { return !alerts.empty(); })) << "the payment's alert";
    kvn::AlertHook::set({});
    EXPECT_EQ(alerts, std::vector<std::string>{"支付订单异常，请重新下单"});
    EXPECT_EQ(recorder->count("Alipay", "payOrder"), 0u);

    click(*page, "aliOnly");
    ASSERT_TRUE(waitFor(*page, "document.title === '支付成功'"));
    EXPECT_EQ(rootNav()->topViewController(), page);
    EXPECT_NE(page->indexWebView()->mainDocumentURL().value_or("").find("from=onlyalipay"), std::string::npos);
    const auto paid = recorder->last("Alipay", "payOrder");
    ASSERT_TRUE(paid);
    EXPECT_NE(paid->args[0].get<std::string>().find(R"(it_b_pay="15m")"), std::string::npos);
}

TEST_F(WebEngineEndToEndTest, ShareReachesThePageOnce) {
    auto page = rechargePage();
    click(*page, "setShareContent");
    click(*page, "makemoney");
    ASSERT_TRUE(untilThePageActs([] { return !ui::ActionSheet::visibleSheets().empty(); }, 10));
    auto sheet = ui::ActionSheet::visibleSheets().back();
    ASSERT_EQ(sheet->buttonTitleAtIndex(0), std::string("微信好友"));
    ASSERT_TRUE(sheet->simulateTapButton(0));
    ASSERT_TRUE(waitFor(*page, "document.getElementById('shareCount').textContent === '1'"));
    settle();
    EXPECT_EQ(evaluate(*page, "document.getElementById('shareCount').textContent"), "1");
    EXPECT_EQ(evaluate(*page, "document.getElementById('shareLast').textContent"),
              R"({"shareType":"weixinshare","shareFlag":1})");
    const auto shared = recorder->last("Sharing", "share");
    ASSERT_TRUE(shared);
    EXPECT_NE(shared->args[1]["webPage"]["address"].get<std::string>().find("#wx"), std::string::npos);
    EXPECT_FALSE(kvn::JsControlManager::shareInstance().shareDic());
}

TEST_F(WebEngineEndToEndTest, NativeFlowButtonsOpenTheirScreens) {
    login(true);
    for (const char* button : {"onlineService", "gotoXiaoHao", "callNumberActivation", "callModifyNumberActivationOrder",
                               "pullUpRealName", "forgetPassword", "toVelMora"}) {
        SCOPED_TRACE(button);
        auto page = rechargePage();
        click(*page, button);
        const bool opened =
            untilThePageActs([&] { return rootNav()->topViewController() != page || page->presentedViewController(); });
        EXPECT_TRUE(opened);
        if (auto presented = page->presentedViewController()) page->dismissViewController(false);
        rootNav()->popToRootViewController(false);
        settle();
    }
}

TEST_F(WebEngineEndToEndTest, SignedLinksDialAndOpenTheSubNumberPersonalCentre) {
    ui::Application::shared().setSchemeOpenable("tel", true);
    auto page = rechargePage();
    click(*page, "linkCall");
    // The number is dialled after the user's yes.
    ASSERT_TRUE(untilThePageActs([] { return !ui::AlertView::visibleAlerts().empty(); }));
    const auto ask = ui::AlertView::visibleAlerts().back();
    EXPECT_EQ(ask->title(), "10086");
    ASSERT_TRUE(ask->simulateTapButton(1));
    const auto opened = ui::Application::shared().openedURLs();
    EXPECT_NE(std::find(opened.begin(), opened.end(), "tel://10086"), opened.end());

    page = rechargePage();
    click(*page, "linkXiaohao");
    auto subNumber = waitForTop<kvn::TSVRootViewController>();
    ASSERT_TRUE(subNumber);
    EXPECT_EQ(subNumber->rootType(), kvn::RootTypeSubNumber);
    EXPECT_EQ(subNumber->selectedIndex(), 2);
    EXPECT_EQ(rootNav()->viewControllers().size(), 2u);
}

TEST_F(WebEngineEndToEndTest, PartnerTabKeepsItsPageAndOpensEverythingElseOverTheTabBar) {
    login(false);
    buildShell();   // with the partner tab
    shell->changeSelectedIndexto(1);
    settle();
    auto tab = std::dynamic_pointer_cast<kvn::KVNActivityViewController>(shell->currentVC());
    ASSERT_TRUE(tab);
    auto view = tab->MoneyWebView();
    ASSERT_TRUE(waitFor(*view, "!!window.KvnBridge && !!document.getElementById('detail')"));
    // The embedded frame loads in place: nothing pushed.
    ASSERT_TRUE(untilThePageActs(
        [&] { return evaluate(*view, "String(document.getElementById('frame').contentDocument.readyState)") == "complete"; }));
    settle();
    EXPECT_EQ(rootNav()->viewControllers().size(), 1u);

    // A link outside the partner path: a web page screen over the tab bar, the page stays.
    click(*view, "outside");
    auto outside = waitForTop<IndexViewController>();
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->urlHome, sandbox_->url("/groupApp/index.do"));
    EXPECT_EQ(rootNav()->viewControllers().size(), 2u);
    rootNav()->popToRootViewController(false);
    settle();

    // The login pseudo-URL: the login page; signed in there, back on the reloaded tab.
    view = tab->MoneyWebView();
    ASSERT_TRUE(waitFor(*view, "!!document.getElementById('login')"));
    click(*view, "login");
    auto loginScreen = waitForTop<IndexViewController>();
    ASSERT_TRUE(loginScreen);
    EXPECT_EQ(loginScreen->urlHome, IndexViewController::loginPageAddress());
    ASSERT_TRUE(waitFor(*loginScreen, "!!document.getElementById('login')"));
    settle();
    const auto webView = loginScreen->indexWebView();
    window->simulateTapAt(webView->convertPointTo(ui::Point{webView->bounds().size.width / 2, 244}, nullptr));
    ASSERT_TRUE(untilThePageActs([&] { return rootNav()->viewControllers().size() == 1; }));
    EXPECT_TRUE(kvn::UserLoginDataManager::isLogin());
    EXPECT_NE(tab->MoneyWebView(), view);
    EXPECT_TRUE(waitFor(*tab->MoneyWebView(), "!!document.getElementById('detail')"));
}

// The partner tab's page holds frames (one of another origin, one of its own) that
// navigate to the login pseudo-URL, and a link in the tab whose server redirects to it: the tab
// stays, however often it appears again. The page's own top frame opens one login screen.
// The same holds for an address that carries the pseudo-URL inside it.
TEST_F(WebEngineEndToEndTest, PartnerTabOpensALoginScreenOnlyForItsTopFramesOwnNavigation) {
    // Read by the server's threads until it stops (the page's frames go on asking): made
    // before the server, so it outlives it, and read and changed under its lock.
    struct {
        std::mutex lock;
        std::string value;
        std::string get() {
            std::lock_guard held(lock);
            return value;
        }
    } address;
    LoopbackServer server;
    setSetting("FinanceBase", server.url(""));
    setSetting("WebBridgeOrigins", fnd::Json::array({sandbox_->url(), server.url()}));
    const std::string foreign = "http://localhost:" + std::to_string(server.port());
    const auto page = [](const std::string& body) {
        return LoopbackResponse{200, {{"Content-Type", "text/html"}}, "<html><body>" + body + "</body></html>"};
    };
    server.on("GET", "/groupApp/halvetroPartner_view_order.do", [foreign, page](const RecordedRequest&) {
        return page("<iframe src='" + foreign + "/asks.html'></iframe><iframe src='/asks.html'></iframe>"
                    "<a id='redirect' href='/groupApp/halvetroPartner_view_order.do/login'>login</a>");
    });
    server.on("GET", "/asks.html", [&address, page](const RecordedRequest&) {
        return page("<script>location.href = '" + address.get() + "';</script>");
    });
    server.on("GET", "/groupApp/halvetroPartner_view_order.do/login", [&address](const RecordedRequest&) {
        return LoopbackResponse{302, {{"Location", address.get()}}, ""};
    });
    server.on("GET", "/jump", [page](const RecordedRequest&) { return page("jump"); });
    buildShell();   // with the partner tab
    auto tab = std::dynamic_pointer_cast<kvn::KVNActivityViewController>(shell->childViewControllers()[1]);
    ASSERT_TRUE(tab);
    for (const std::string& asked : {std::string("http://kvnlogin?0205"), foreign + "/jump?to=http://kvnlogin?0205"}) {
        SCOPED_TRACE(asked);
        {
            std::lock_guard held(address.lock);
            address.value = asked;
        }
        for (int appearance = 0; appearance < 3; ++appearance) {
            SCOPED_TRACE(appearance);
            shell->changeSelectedIndexto(0);
            settle();
            shell->changeSelectedIndexto(1);
            settle();
            auto view = tab->MoneyWebView();
            ASSERT_TRUE(waitFor(*view, "!!document.getElementById('redirect')"))
                << view->mainDocumentURL().value_or("(no page)") << " " << server.requests().size();
            const auto requests = server.requests().size();
            click(*view, "redirect");
            ASSERT_TRUE(untilThePageActs([&] { return server.requests().size() > requests && !view->isLoading(); }));
            settle();
            EXPECT_EQ(rootNav()->viewControllers().size(), 1u) << "the tab stays: " << [&] {
                auto top = std::dynamic_pointer_cast<IndexViewController>(rootNav()->topViewController());
                return top ? top->urlHome.value_or("(none)") : std::string("?");
            }();
        }
        auto view = tab->MoneyWebView();
        evaluate(*view, "location.href = '" + asked + "'; 'ok'");
        auto login = waitForTop<IndexViewController>();
        ASSERT_TRUE(login);
        EXPECT_EQ(login->urlHome, IndexViewController::loginPageAddress());
        evaluate(*view, "location.href = '" + asked + "'; 'ok'");
        settle();
        EXPECT_EQ(rootNav()->viewControllers().size(), 2u) << "one login screen";
        rootNav()->popToRootViewController(false);
        settle();
    }
}

TEST_F(WebEngineEndToEndTest, OrderPagePaysInTheCashierAndTheChooserSwitchesCategories) {
    // The sandbox's demo subscriber: its single sign-on opens the partners' pages.
    kvn::EBF::InformationStringWrite(
        R"({"LOGIN_NBR":"17012345678","PWD":"","TOKEN":"sandbox-token-17012345678","CUST_ID":"800001"})");
    kvn::EBF::setlogin_type("1");
    auto orders = kvn::MyOrderViewController::create();
    rootNav()->pushViewController(orders, false);
    ASSERT_TRUE(waitFor(*orders->webView(), "!!window.KvnBridge && !!document.getElementById('pay')"));
    click(*orders->webView(), "pay");
    auto result = payInTheCashierWithAlipay();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->mesStr, std::string("successPayResult"));
    EXPECT_TRUE(waitFor(*result, "document.title === '支付成功'"));
    rootNav()->popToRootViewController(false);
    settle();

    // The chooser of a web page screen: "Rimoza" signs on to the mall's order list.
    auto host = IndexViewController::create();
    host->urlHome = kvn::MyOrderViewController::orderPageAddress(0);
    host->isMyOrder = true;
    rootNav()->pushViewController(host, false);
    ASSERT_TRUE(waitFor(*host, "document.title === 'Korvena通信订单'"));
    settle();
    auto chooser = host->orderMenu();
    ASSERT_TRUE(chooser);
    EXPECT_FALSE(chooser->titleButton()->isHidden());
    chooser->titleButton()->simulateTap();
    settle();
    chooser->row(4)->simulateTap();
    settle();
    ASSERT_TRUE(waitFor(*host, "document.title === 'Rimoza商城订单'"));
    settle();
    EXPECT_NE(host->indexWebView()->mainDocumentURL().value_or("").find("/kvnrz/order/orderList.do"), std::string::npos);
    EXPECT_FALSE(chooser->titleButton()->isHidden());
    EXPECT_EQ(chooser->titleButton()->currentTitle(), "Rimoza");
}

TEST_F(WebEngineEndToEndTest, IdPhotoPageGetsPicturesNumberCityAndCopies) {
    // The document camera by name: a screen that hands back a fixed picture text.
    using Block = std::function<void(const std::optional<std::string>&)>;
    const auto saved = ui::ClassRegistry::shared().entry("CameraViewController");
    std::vector<Block> blocks;
    ui::ClassRegistry::Entry entry;
    entry.viewController = [] { return ui::ViewController::create(); };
    entry.operations.named["setBlock"] =
        std::function<void(ui::ViewController&, Block)>([&](ui::ViewController&, Block block) { blocks.push_back(block); });
    ui::ClassRegistry::shared().registerClass("CameraViewController", entry);
    struct Restore {
        std::optional<ui::ClassRegistry::Entry> entry;
        ~Restore() {
            if (entry) ui::ClassRegistry::shared().registerClass("CameraViewController", *entry);
            else ui::ClassRegistry::shared().unregisterClass("CameraViewController");
        }
    } restore{saved};
    auto book = std::make_shared<InMemoryAddressBook>();
    book->add("客服", {"+86 138-1234-5678"});
    ScopedAddressBook bookScope{book};
    FakeLocationInstalled location;
    location.service().location = device::Location{23.1291, 113.2644, 10, 0};
    location.geocoder().answers.push_back({{device::Placemark{std::nullopt, std::string("广州市"), std::string("广东省"), std::nullopt}}, {}});
    setSetting("LocationAccess", "authorizedAlways");
    setSetting("ContactsAccess", "authorized");
    setSetting("SystemVersion", "10.3");

    auto page = push(sandbox_->url("/app/xq/html/idPhotos.html"));
    ASSERT_TRUE(waitFor(*page, "!!window.received"));

    // Camera: the picture text reaches the side's page handler.
    evaluate(*page, "camera('front'); 'ok'");
    ASSERT_TRUE(untilThePageActs([&] { return !blocks.empty(); }));
    settle();
    blocks.back()(std::string("QUJD\r\nREVG"));
    page->dismissViewController(false);
    settle();
    ASSERT_TRUE(waitFor(*page, "window.received.front === 'QUJD\\r\\nREVG'"));

    // Album: the picture comes through the crop step as line-broken JPEG text.
    evaluate(*page, "album('back'); 'ok'");
    std::shared_ptr<ui::ImagePickerController> picker;
    ASSERT_TRUE(untilThePageActs(
        [&] { return (picker = std::dynamic_pointer_cast<ui::ImagePickerController>(page->presentedViewController())) != nullptr; }));
    settle();
    ASSERT_TRUE(PickerScript::chooseFromAlbum(*picker, 0));
    std::shared_ptr<ui::ImageCropViewController> crop;
    ASSERT_TRUE(VirtualClock::runUntil(
        [&] {
            auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(page->presentedViewController());
            crop = navigation ? std::dynamic_pointer_cast<ui::ImageCropViewController>(navigation->topViewController())
                              : nullptr;
            return crop != nullptr;
        },
        30));
    settle();
    crop->doneButton()->simulateTap();
    ASSERT_TRUE(waitFor(*page, "typeof window.received.back === 'string' && window.received.back.indexOf('/9j/') === 0"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify(window.received.album)"), "\"\"");
    EXPECT_EQ(evaluate(*page, "String(window.received.back.split('\\r\\n')[0].length)"), "64");

    // Contacts, city and position, copy.
    settle();
    evaluate(*page, "contacts(); 'ok'");
    std::shared_ptr<ui::ContactPickerViewController> contacts;
    ASSERT_TRUE(untilThePageActs([&] {
        return (contacts = std::dynamic_pointer_cast<ui::ContactPickerViewController>(page->presentedViewController())) !=
               nullptr;
    }));
    settle();
    ASSERT_TRUE(contacts->simulateSelectContact(0));
    contacts->simulateSelectPhone(0);
    ASSERT_TRUE(waitFor(*page, "window.received.number === '13812345678'"));
    evaluate(*page, "position(); city(); 'ok'");
    ASSERT_TRUE(waitFor(*page, "window.received.city.length >= 1 && window.received.position !== null"));
    EXPECT_EQ(evaluate(*page, "window.received.city[0]"), "广州市|guangzhoushi");
    EXPECT_EQ(evaluate(*page, "window.received.position"), "0.000000, 0.000000");
    evaluate(*page, "copyText(); 'ok'");
    ASSERT_TRUE(untilThePageActs([] { return ui::Pasteboard::general().string() == "KVN-ORDER-20261213"; }));
}

}  // namespace
}  // namespace kvntest
