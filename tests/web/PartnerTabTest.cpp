// The partner tab: where each navigation goes, the page modes with the web
// view's heights, the WeChat pay results, the eight handlers, failures and
// starting over.

#include "web/WebFixture.h"

#include "core/BussCodeManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/kits/LocalWeChatClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Screen.h"
#include "web/KVNActivityViewController.h"

namespace kvntest {
namespace {

using kvn::KVNActivityViewController;

// Tests KVNActivityViewController as the second tab of the shell. SetUp points the finance base
// and the bridge origins at a test host, installs a local WeChat client that reports the app as
// installed, builds the shell, selects index 1 and keeps that child as the tab. Each test then
// drives the tab's scripted web view through navigate, callHandler, failLoad or notifications, and
// calls settle after each step so queued work runs before the assertions. callPartner pairs a
// handler call with its replies, and pushed reads the top of the root navigation stack to show
// whether a navigation left the tab.
class PartnerTabTest : public WebFixture {
protected:
    // One host serves as both FinanceBase and a bridge origin, so partner pages are loaded from it
    // and their handler calls come from an allowed origin.
    static constexpr const char* kFinance = "http://finance.test";

    void SetUp() override {
        WebFixture::SetUp();
        setSetting("FinanceBase", kFinance);
        setSetting("WebBridgeOrigins", fnd::Json::array({kServerBase, kFinance}));
        // The shared WeChat client has to be in place before buildShell.
        // WithoutWeChatNoPayResultReachesThePage changes it and then builds the shell again.
        wechat = std::make_shared<kit::LocalWeChatClient>(recorder);
        wechat->setWXAppInstalled(true);
        kit::WeChatClient::setShared(wechat);
        buildShell();   // now with the partner tab
        // settle runs the tab's first load, so every test starts with exactly one recorded load of
        // partner().
        shell->changeSelectedIndexto(1);
        settle();
        // The ASSERT stops the test inside SetUp if child 1 is not a KVNActivityViewController, so
        // no test body runs with a null tab.
        tab = std::dynamic_pointer_cast<KVNActivityViewController>(shell->childViewControllers()[1]);
        ASSERT_TRUE(tab);
    }

    static std::string partner(const std::string& query = "") {
        return std::string(kFinance) + "/groupApp/halvetroPartner_view_order.do" + query;
    }
    // This is read again on every call because close, reappear and the login hand-back replace the
    // web view, so a cached reference would point at a detached view.
    ScriptedWebView& partnerWeb() const { return static_cast<ScriptedWebView&>(*tab->MoneyWebView()); }
    // The web page screen on top of the main stack, when one was pushed over the shell.
    std::shared_ptr<kvn::IndexViewController> pushed() const {
        return std::dynamic_pointer_cast<kvn::IndexViewController>(rootNav()->topViewController());
    }
    std::vector<ScriptedWebView::Reply> callPartner(const std::string& name,
                                                    const std::optional<fnd::Json>& data = std::nullopt) {
        // The reply list is read only after settle, because answers arrive through queued work. An
        // empty result means the handler sent no answer.
        const auto id = partnerWeb().callHandler(name, data);
        settle();
        return partnerWeb().replies(id);
    }
    // Leaves the tab and comes back to it (a new web view each time).
    void reappear() {
        // Each switch is settled on its own so the tab really disappears before it appears again.
        shell->changeSelectedIndexto(0);
        settle();
        shell->changeSelectedIndexto(1);
        settle();
    }

    std::shared_ptr<kit::LocalWeChatClient> wechat;
    std::shared_ptr<KVNActivityViewController> tab;
};

TEST_F(PartnerTabTest, OpensThePartnerPageOnTheFinanceHost) {
    EXPECT_EQ(partnerWeb().loads(), std::vector<std::string>{partner()});
    // In tab mode the web view starts at y 64. PageHistoryShowsTheTabFullPage checks the matching
    // height.
    EXPECT_EQ(tab->MoneyWebView()->frame().y(), 64);
    EXPECT_TRUE(tab->rightBtn()->isHidden());
    EXPECT_TRUE(tab->isHomeNeedWeb());
    // Eight handlers; a name it does not know gets no answer.
    for (const char* name : KVNActivityViewController::kHandlerNames) EXPECT_TRUE(tab->bridge()->hasHandler(name)) << name;
    // getCustInfo is not among kHandlerNames, so this call must get no reply at all, not even an
    // empty one.
    const auto id = partnerWeb().callHandler("getCustInfo");
    settle();
    EXPECT_TRUE(partnerWeb().replies(id).empty());
}

TEST_F(PartnerTabTest, NavigationsLeaveTheTabUnlessTheyStayOnThePartnerPath) {
    const std::string outside = std::string(kFinance) + "/groupApp/index.do";
    const std::string loginLink = std::string(kPseudo) + "?0802";
    // Tap uses navigate's defaults. Redirect is a script-started Other navigation. Frame also
    // passes false as the fourth argument, which is the case
    // OnlyThePagesTopFrameOpensOneLoginScreen calls a frame of the page.
    enum Start { Tap, Redirect, Frame };
    enum Opens { InTab, Itself, SignedOn, LoginPage };
    const struct {
        const char* name;
        std::string url;
        Start start;
        bool loggedIn;
        Opens opens;
    } cases[] = {
        {"partner link", partner("?page=2"), Tap, true, InTab},
        {"outside link, logged out", outside, Tap, false, Itself},
        {"outside link, logged in", outside, Tap, true, SignedOn},
        {"outside redirect", outside, Redirect, false, Itself},
        {"login pseudo-URL", loginLink, Tap, true, LoginPage},
        {"login pseudo-URL from a script", loginLink, Redirect, false, LoginPage},
        {"frame inside the page", outside, Frame, false, InTab},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        login(c.loggedIn);
        // This is the address the pushed screen should load. Itself uses the URL unchanged,
        // SignedOn wraps it with BussCodeManager, and LoginPage uses the login page address. InTab
        // gets an empty string that is never compared.
        const std::string opened = c.opens == Itself     ? c.url
                                   : c.opens == SignedOn  ? kvn::BussCodeManager::getNewBussCodeUrlWith(c.url)
                                   : c.opens == LoginPage ? kvn::IndexViewController::loginPageAddress()
                                                          : std::string();
        const auto depth = rootNav()->viewControllers().size();
        const bool allowed = c.start == Tap    ? partnerWeb().navigate(c.url)
                             : c.start == Frame ? partnerWeb().navigate(c.url, ui::WebNavigationType::Other, false, false)
                                                : partnerWeb().navigate(c.url, ui::WebNavigationType::Other, false);
        settle();
        // A navigation kept in the tab must be allowed and must push nothing. Every other case
        // must push exactly one screen.
        if (c.opens == InTab) {
            EXPECT_TRUE(allowed);
            EXPECT_EQ(rootNav()->viewControllers().size(), depth);
            continue;
        }
        ASSERT_EQ(rootNav()->viewControllers().size(), depth + 1);   // one screen for one navigation
        auto page = pushed();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->urlHome, opened);
        // urlHome is what the pushed screen loads, while tagString keeps the address the page
        // asked for, so the hand-back can use it later.
        EXPECT_EQ(page->tagString, c.url);
        // The pushed screen's delegate is the tab itself. LoginHandBackReturnsToTheTab relies on
        // this to return.
        EXPECT_EQ(page->SSdeleagte.lock().get(), static_cast<kvn::IndexViewEndFinishing*>(tab.get()));
        // Popping back to the root between cases keeps depth and pushed() correct for the next
        // row. Login state is set again at the top of each row.
        rootNav()->popToRootViewController(false);
        settle();
    }
}

TEST_F(PartnerTabTest, PageHistoryShowsTheTabFullPage) {
    const double screenHeight = ui::Screen::main().size().height;
    // The partner page itself: tab bar, no back or close, the tab's height.
    EXPECT_FALSE(shell->tabBarView()->isHidden());
    // In tab mode the web view height is the tab view's height minus 64. In full-page mode below
    // it is the screen height minus 64 instead.
    EXPECT_EQ(tab->MoneyWebView()->frame().height(), tab->view()->bounds().height() - 64);
    EXPECT_TRUE(!tab->leftBtn() || tab->leftBtn()->isHidden());

    // setPage registers the title that the scripted view reports for this address, and the tab
    // copies it into titleLab.
    partnerWeb().setPage(partner("?page=2"), {"佣金明细"});
    partnerWeb().navigate(partner("?page=2"));
    settle();
    EXPECT_TRUE(shell->tabBarView()->isHidden());
    ASSERT_TRUE(tab->leftBtn() && tab->closeBtn());
    EXPECT_FALSE(tab->leftBtn()->isHidden());
    EXPECT_FALSE(tab->closeBtn()->isHidden());
    EXPECT_EQ(tab->MoneyWebView()->frame().height(), screenHeight - 64);
    EXPECT_EQ(tab->titleLab()->text(), "佣金明细");

    // Back walks the history; at its start it does nothing.
    ui::Button& back = *tab->leftBtn();
    // Going back from page 2 to the partner page returns the tab to tab mode, hiding back and
    // close and showing the tab bar again.
    tab->leftBarButtonItemClick(back);
    settle();
    EXPECT_FALSE(shell->tabBarView()->isHidden());
    EXPECT_TRUE(tab->leftBtn()->isHidden());
    EXPECT_TRUE(tab->closeBtn()->isHidden());
    // A second back at the start of the history changes nothing, so the history still holds the
    // two entries.
    tab->leftBarButtonItemClick(back);
    settle();
    EXPECT_EQ(partnerWeb().history().size(), 2u);

    // "关闭" starts over: a new web view on the partner page, the tab bar back.
    partnerWeb().navigate(partner("?page=3"));
    settle();
    // The old view is kept to check three things: close builds a new view, detaches the old one,
    // and ignores whatever the old one does later.
    auto old = tab->MoneyWebView();
    tab->close();
    settle();
    EXPECT_NE(tab->MoneyWebView(), old);
    EXPECT_FALSE(old->superview());
    EXPECT_EQ(partnerWeb().loads(), std::vector<std::string>{partner()});
    EXPECT_FALSE(shell->tabBarView()->isHidden());
    // The old page's late navigations and calls go nowhere.
    const auto depth = rootNav()->viewControllers().size();
    // A navigation that would normally leave the tab, arriving from the detached view, must not
    // push a screen.
    static_cast<ScriptedWebView&>(*old).navigate(std::string(kFinance) + "/elsewhere");
    settle();
    EXPECT_EQ(rootNav()->viewControllers().size(), depth);
}

TEST_F(PartnerTabTest, PayResultsReachThePageOnceHoweverOftenTheTabAppears) {
    // Two extra appearances come before any post, so extra observers would show up as more than
    // one script per notification.
    reappear();
    reappear();
    for (const auto& [code, result] : std::vector<std::pair<std::optional<std::string>, std::string>>{
             {"0", "0"}, {"-2", "-2"}, {"-3", "-1"}, {std::nullopt, "-1"}}) {
        const auto before = partnerWeb().scripts().size();
        if (code) fnd::NotificationCenter::defaultCenter().post("ORDER_PAY_NOTIFICATION", *code);
        else fnd::NotificationCenter::defaultCenter().post("ORDER_PAY_NOTIFICATION");
        settle();
        const auto scripts = partnerWeb().scripts();
        ASSERT_EQ(scripts.size(), before + 1);
        EXPECT_EQ(scripts.back(), "returnWX(\"" + result + "\")");
        EXPECT_EQ(tab->resultNum(), result);
    }
}

TEST_F(PartnerTabTest, WithoutWeChatNoPayResultReachesThePage) {
    wechat->setWXAppInstalled(false);
    // The shell is rebuilt after the client reports the app as missing, and the tab is fetched
    // again. With the app missing, a posted result must leave resultNum empty.
    buildShell();
    shell->changeSelectedIndexto(1);
    settle();
    tab = std::dynamic_pointer_cast<KVNActivityViewController>(shell->childViewControllers()[1]);
    fnd::NotificationCenter::defaultCenter().post("ORDER_PAY_NOTIFICATION", std::string("0"));
    settle();
    EXPECT_FALSE(tab->resultNum());
}

TEST_F(PartnerTabTest, ShareDataLastsUntilTheNextLoad) {
    // A JSON array is not kept as share data, so shareDic stays empty.
    callPartner("setShareContent", fnd::Json("[1]"));   // an array: logged only
    EXPECT_FALSE(tab->shareDic());
    // The page's url_title is stored under shareTitle. For example, "t" here is read back as
    // shareTitle.
    callPartner("setShareContent", fnd::Json(R"({"url":"u","url_title":"t","desc":"d"})"));
    ASSERT_TRUE(tab->shareDic());
    EXPECT_EQ(tab->shareDic()->value("shareTitle", ""), "t");

    // callUniShare answers with an empty string, shows the right button and replaces shareTitle
    // with the value it was passed.
    const auto replies = callPartner("callUniShare", fnd::Json(R"({"shareTitle":"页","shareMent":["QQShare"]})"));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].data, fnd::Json(""));
    EXPECT_FALSE(tab->rightBtn()->isHidden());
    EXPECT_EQ(tab->shareDic()->value("shareTitle", ""), "页");

    // Any new load in the tab hides the share button and drops the stored share data.
    partnerWeb().navigate(partner("?page=2"));
    settle();
    EXPECT_TRUE(tab->rightBtn()->isHidden());
    EXPECT_FALSE(tab->shareDic());
}

TEST_F(PartnerTabTest, HandlersAnswerAsTheGenericScreensDo) {
    // An empty string encrypts to an empty string. A non-empty one must round-trip through
    // decrypDataWithdes.
    EXPECT_EQ(callPartner("encrypDataWithdes", fnd::Json(""))[0].data, fnd::Json(""));
    const auto cipher = callPartner("encrypDataWithdes", fnd::Json("17012345678"))[0].data;
    ASSERT_TRUE(cipher && cipher->is_string());
    EXPECT_EQ(callPartner("decrypDataWithdes", *cipher)[0].data, fnd::Json("17012345678"));
    EXPECT_EQ(callPartner("serverVersion")[0].data, fnd::Json(fnd::Bundle::shortVersion()));

    // Unreadable pay data shows nothing here.
    EXPECT_TRUE(callPartner("wxpay", fnd::Json("{not json")).empty());
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());

    // "goHomePage" from full-page mode: the home tab with its tab bar.
    partnerWeb().navigate(partner("?page=2"));
    settle();
    // Page 2 puts the tab in full-page mode with the tab bar hidden. goHomePage must both switch
    // to child 0 and bring the tab bar back.
    ASSERT_TRUE(shell->tabBarView()->isHidden());
    callPartner("goHomePage");
    settle();
    EXPECT_EQ(shell->currentVC(), shell->childViewControllers()[0]);
    EXPECT_FALSE(shell->tabBarView()->isHidden());
}

TEST_F(PartnerTabTest, FallbackPageAfterAFailureKeepsItsLinksInTheTab) {
    // Ignored kinds of failure leave the page as it was.
    for (int code : {-999, -1003, -1017}) {
        partnerWeb().failLoad({ui::kWebURLErrorDomain, code, ""});
        settle();
        EXPECT_FALSE(tab->isFailLoadWithError()) << code;
        EXPECT_FALSE(partnerWeb().htmlShown());
    }
    // Any other code, here with the message "offline", shows the fallback HTML and sets
    // isFailLoadWithError.
    partnerWeb().failLoad({ui::kWebURLErrorDomain, -1009, "offline"});
    settle();
    EXPECT_TRUE(partnerWeb().htmlShown());
    EXPECT_TRUE(tab->isFailLoadWithError()) << "a link of the fallback page loads in the tab";
    const auto depth = rootNav()->viewControllers().size();
    // This outside address would normally push a screen. While the failure flag is set it is
    // allowed in the tab, and the flag clears once that load finishes.
    EXPECT_TRUE(partnerWeb().navigate(std::string(kFinance) + "/groupApp/index.do"));
    settle();
    EXPECT_EQ(rootNav()->viewControllers().size(), depth);
    EXPECT_FALSE(tab->isFailLoadWithError());   // that load finished
}

// The login pseudo-URL, and an address that carries it inside, opens a login screen only
// as the top frame's own navigation on the carrier page, and at most one at a time: a
// frame of the page, or a page of another origin, asking for it (again at each
// appearance of the tab) pushes nothing. An address on the partner path stays in the tab.
TEST_F(PartnerTabTest, OnlyThePagesTopFrameOpensOneLoginScreen) {
    const struct {
        const char* name;
        std::string address;
    } cases[] = {
        {"the pseudo-URL", std::string(kPseudo) + "?0802"},
        {"an address carrying it", "http://elsewhere.test/jump?to=" + std::string(kPseudo) + "?0802"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Across 20 appearances, none of three kinds may push anything: a script in a frame, a tap
        // in a frame, and a top-frame navigation whose source is another origin. Each appearance
        // gets a new web view, so each round tests a fresh one.
        for (int appearance = 0; appearance < 20; ++appearance) {
            EXPECT_FALSE(partnerWeb().navigate(c.address, ui::WebNavigationType::Other, false, false));
            EXPECT_FALSE(partnerWeb().navigate(c.address, ui::WebNavigationType::LinkClicked, true, false));
            EXPECT_FALSE(partnerWeb().navigate(c.address, ui::WebNavigationType::Other, false, true,
                                               std::string("http://elsewhere.test")));
            settle();
            ASSERT_EQ(rootNav()->viewControllers().size(), 1u) << "appearance " << appearance;
            reappear();
        }
        // Both a tap and a script navigation of the top frame open the login screen. Its tagString
        // keeps the exact address asked for, whether the bare pseudo-URL or the carrier.
        for (const bool tap : {true, false}) {
            partnerWeb().navigate(c.address, tap ? ui::WebNavigationType::LinkClicked : ui::WebNavigationType::Other, tap);
            settle();
            auto login = pushed();
            ASSERT_TRUE(login) << (tap ? "a tap" : "a script");
            EXPECT_EQ(login->urlHome, kvn::IndexViewController::loginPageAddress());
            EXPECT_EQ(login->tagString, c.address);
            // The page asks again under the login screen: no second one.
            partnerWeb().navigate(c.address, ui::WebNavigationType::Other, false);
            partnerWeb().navigate(c.address);
            settle();
            EXPECT_EQ(rootNav()->viewControllers().size(), 2u);
            EXPECT_EQ(pushed(), login);
            rootNav()->popToRootViewController(false);
            settle();
        }
    }
    // The pseudo-URL sits only inside the query of a partner-path address, so this navigation
    // stays in the tab.
    const std::string onPartnerPath = partner("?back=" + std::string(kPseudo));
    EXPECT_TRUE(partnerWeb().navigate(onPartnerPath, ui::WebNavigationType::Other, false));
    settle();
    EXPECT_EQ(rootNav()->viewControllers().size(), 1u);
}

TEST_F(PartnerTabTest, LoginHandBackReturnsToTheTab) {
    partnerWeb().navigate(std::string(kPseudo) + "?0802");
    settle();
    auto loginPage = pushed();
    ASSERT_TRUE(loginPage);
    auto old = tab->MoneyWebView();
    // This acts as the login screen finishing: it calls the delegate with the address that was
    // kept. The tab must pop back to the root and load partner() in a new web view.
    loginPage->SSdeleagte.lock()->indexViewEndFinish(*loginPage->tagString);
    settle();
    EXPECT_EQ(rootNav()->viewControllers().size(), 1u);
    EXPECT_NE(tab->MoneyWebView(), old) << "back on the tab, the partner page loads afresh";
    EXPECT_EQ(partnerWeb().loads(), std::vector<std::string>{partner()});
}

}  // namespace
}  // namespace kvntest
