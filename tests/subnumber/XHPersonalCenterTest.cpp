// The sub-number personal-centre tab on a scripted web view: its layout and
// sign-on address, which loads open a web page screen, the app-call links, the
// "turnoffXiaohao" handler's origin and message rules, back and close.

#include "web/WebFixture.h"

#include "core/BussCodeManager.h"
#include "core/XHInfoManager.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"
#include "subnumber/SubNumberServices.h"
#include "subnumber/XHPersonalCenterViewController.h"
#include "web/UrlSchemeMananger.h"

namespace kvntest {
namespace {

using kvn::XHPersonalCenterViewController;

// Each test starts logged in, with the sub-number mode pushed on the root navigation; the tab
// under test is the mode's child at index 2, and `mode` and `tab` are replaced whenever a test
// pushes a fresh mode.
class XHPersonalCenterTest : public WebFixture {
protected:
    static constexpr const char* kSubNumberHost = "http://xh.test";
    static constexpr const char* kLinkPrefix = "http://kvnapp/";

    void SetUp() override {
        WebFixture::SetUp();
        setSetting("SubNumberWebBase", kSubNumberHost);
        // Both the server base and the sub-number host are bridge origins, so app-call links from
        // carrier pages reach their handler; the turnoffXiaohao cases show that handler still
        // refuses every page outside the sub-number host.
        setSetting("WebBridgeOrigins", fnd::Json::array({kServerBase, kSubNumberHost}));
        setSetting("AppCallLinkPrefix", kLinkPrefix);
        ui::Application::shared().setSchemeOpenable("tel", true);
        // Resetting the shared info manager leaves powerOffFlag unset; TearDown resets it again so
        // no stored flag reaches the next test.
        kvn::XHInfoManager::sharemanager().reset();
        kvn::installSubNumberServices();
        login(true);
        mode = kvn::TSVRootViewController::create(kvn::RootTypeSubNumber, 2);
        rootNav()->pushViewController(mode, false);
        // Settling runs the appearance and the scripted sign-on load before the tab is looked up.
        settle();
        // The cast yields null when the child is another controller, and the assertion then stops
        // SetUp.
        tab = std::dynamic_pointer_cast<XHPersonalCenterViewController>(mode->childViewControllers().at(2));
        ASSERT_TRUE(tab);
    }
    void TearDown() override {
        kvn::XHInfoManager::sharemanager().reset();
        WebFixture::TearDown();
    }

    static std::string centre(const std::string& query = "") {
        return std::string(kSubNumberHost) + "/shotnum-webapp/user/webPersonalCenter.shtml" + query;
    }
    static std::string validate() { return std::string(kSubNumberHost) + "/shotnum-webapp/user/validateNumber.shtml"; }
    // Back to the mode, another tab, then this one again: a new web view.
    void reappear() {
        // Popping to the mode first drops any pushed web page screens; switching to index 0 and
        // back to 2 makes the tab disappear and appear, and each settle completes one transition.
        rootNav()->popToViewController(mode, false);
        mode->changeSelectedIndexto(0);
        settle();
        mode->changeSelectedIndexto(2);
        settle();
    }
    // The tab replaces its web view on each appearance, so callers must not keep this reference
    // across reappear().
    ScriptedWebView& web() const { return static_cast<ScriptedWebView&>(*tab->myWebView()); }
    std::shared_ptr<kvn::IndexViewController> pushedPage() const {
        return std::dynamic_pointer_cast<kvn::IndexViewController>(rootNav()->topViewController());
    }
    // The page follows a link to `url`; true when the tab let it load.
    bool follow(const std::string& url) {
        // navigate returns the tab's decision for the link; settling afterwards lets any push or
        // handler run before the caller checks.
        const bool allowed = web().navigate(url);
        settle();
        return allowed;
    }
    // An app-call link signed now, as the carrier's signing service signs it.
    static std::string signedLink(const std::string& business, const std::string& rest) {
        // The clock reading is truncated to a whole number, and the digest covers business and
        // stamp, so a link with any other value fails, as the wrong-digest case shows.
        const std::string stamp = std::to_string(static_cast<long long>(fnd::Clock::now()));
        return std::string(kLinkPrefix) + "?business=" + business + "&" + rest + "&timestamp=" + stamp +
               "&value=" + kvn::UrlSchemeMananger::digest(business, stamp);
    }

    std::shared_ptr<kvn::TSVRootViewController> mode;
    std::shared_ptr<XHPersonalCenterViewController> tab;
};

TEST_F(XHPersonalCenterTest, LoadsThePersonalCentreThroughTheSignOn) {
    // The sign-on address is BussCodeManager's wrapping of the centre address, and it must be the
    // tab's only load.
    const std::string signOn = kvn::BussCodeManager::getNewBussCodeUrlWith(centre());
    EXPECT_EQ(XHPersonalCenterViewController::signOnAddress(), signOn);
    EXPECT_EQ(web().loads(), std::vector<std::string>{signOn});
    EXPECT_NE(signOn.find("/app/logonin/loginJVRSSO?loginName=17000000001"), std::string::npos);

    const double width = ui::Screen::main().size().width;
    EXPECT_EQ(tab->titleLab()->text(), "个人中心");
    EXPECT_FALSE(tab->leftBtn()->isHidden());
    EXPECT_TRUE(tab->closeBtn()->isHidden());
    // The web view starts 64 points down, below the title row, and fills the remaining height.
    EXPECT_EQ(tab->myWebView()->frame(), ui::Rect::make(0, 64, width, tab->view()->bounds().height() - 64));
    EXPECT_EQ(tab->myWebView()->backgroundColor(), ui::Color::hex(0xE7E7E7));
    EXPECT_EQ(tab->progressView()->frame(), ui::Rect::make(0, 0, width, 3));
    EXPECT_EQ(tab->progressView()->superview(), tab->myWebView());
    EXPECT_DOUBLE_EQ(tab->progressView()->progress(), 1.0) << "the scripted load ran to its end";
    EXPECT_TRUE(tab->bridge()->hasHandler("turnoffXiaohao"));

    // Each appearance: a new web view on the sign-on address; the old one is let go.
    const auto first = tab->myWebView();
    reappear();
    // Asserted because the following checks read the new web view through web().
    ASSERT_NE(tab->myWebView(), first);
    EXPECT_FALSE(first->superview());
    EXPECT_EQ(web().loads(), std::vector<std::string>{signOn});
    EXPECT_EQ(tab->progressView()->superview(), tab->myWebView());
}

TEST_F(XHPersonalCenterTest, LinksLeavingThePersonalCentreOpenAWebPageScreenToo) {
    const std::string carrier = std::string(kServerBase) + "/app/xq/html/recharge.html";
    // A 100000-character query shows that address length does not change the push rule.
    const std::string longAddress = std::string(kServerBase) + "/p?" + std::string(100000, 'x');
    // The tab (just appeared) follows `steps`; `pushes` counts the web page screens they opened.
    const struct {
        const char* name;
        std::vector<std::string> steps;
        std::vector<std::string> pushes;
        // Per the cases, this is true only when the last step was the personal centre itself; any
        // other link leaves it unset.
        bool requestedAfter;
    } cases[] = {
        {"carrier page right after the sign-on", {carrier}, {}, false},
        {"the personal centre, then a carrier page", {centre(), carrier}, {carrier}, false},
        {"the personal centre twice", {centre(), centre("?t=2")}, {}, true},
        {"number validation, then a carrier page", {centre(), validate(), carrier}, {}, false},
        {"two carrier pages", {centre(), carrier, carrier}, {carrier}, false},
        {"marker in another host's query",
         {centre(), "http://elsewhere.test/x?next=shotnum-webapp/user/webPersonalCenter.shtml", carrier},
         {carrier},
         false},
        {"very long address", {centre(), longAddress}, {longAddress}, false},
        {"not an address", {centre(), "::not a url::"}, {"::not a url::"}, false},
        {"a phone number", {centre(), "tel:10086"}, {}, false},
        {"an app-call link the handler took", {centre(), signedLink("hyb", "method=callPhone&number=10086")}, {}, false},
        {"an app-call link of a wrong digest", {centre(), std::string(kLinkPrefix) + "?business=hyb&method=callPhone"
                                                           "&number=10086&timestamp=1&value=x"},
         {std::string(kLinkPrefix) + "?business=hyb&method=callPhone&number=10086&timestamp=1&value=x"}, false},
    };
    // From the cases: a leaving link opens a screen only after the personal centre has loaded
    // since the last appearance, and only the first one does; the validation page, a phone link
    // and a link the app-call handler took open none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts on a fresh web view with the flag unset, which the next assertion
        // checks.
        reappear();
        ASSERT_FALSE(tab->personalCenterRequested());
        for (const auto& step : c.steps)
            EXPECT_EQ(follow(step), step.rfind("tel:", 0) != 0) << "every web load goes on in the tab";
        EXPECT_EQ(tab->personalCenterRequested(), c.requestedAfter);
        const auto stack = rootNav()->viewControllers();
        // The base of two controllers is the shell and the mode; each push adds one
        // IndexViewController whose urlHome is the followed address.
        ASSERT_EQ(stack.size(), 2 + c.pushes.size());
        for (std::size_t i = 0; i < c.pushes.size(); ++i) {
            auto page = std::dynamic_pointer_cast<kvn::IndexViewController>(stack[2 + i]);
            ASSERT_TRUE(page);
            EXPECT_EQ(page->urlHome, c.pushes[i]);
        }
    }

    // Back from a web page screen the tab starts over: signed on again, the flag unset.
    const auto before = tab->myWebView();
    rootNav()->popToViewController(mode, false);
    settle();
    EXPECT_NE(tab->myWebView(), before);
    EXPECT_EQ(web().loads(), std::vector<std::string>{XHPersonalCenterViewController::signOnAddress()});
}

TEST_F(XHPersonalCenterTest, AppCallLinksGoToTheirHandlerFromCarrierPagesOnly) {
    const std::string call = signedLink("hyb", "method=callPhone&number=10086");
    ASSERT_TRUE(follow(centre()));
    // The return value is ignored here; only the handler's effect is checked.
    follow(call);
    ASSERT_EQ(callsAsked(), std::vector<std::string>{"10086"});
    // Choosing the "呼叫" button in the confirmation is what opens the phone address.
    answerCall("呼叫");
    EXPECT_EQ(ui::Application::shared().openedURLs(), std::vector<std::string>{"tel://10086"});

    // A page of another origin shown in the tab: the link does nothing.
    rootNav()->popToViewController(mode, false);
    settle();
    ASSERT_TRUE(follow("http://elsewhere.test/page.html"));
    follow(call);
    // The count stays at one, so the second call was neither asked nor opened.
    EXPECT_EQ(ui::Application::shared().openedURLs().size(), 1u);
}

TEST_F(XHPersonalCenterTest, TurnoffXiaohaoTakesATextFlagFromTheSubNumberHostOnly) {
    const std::string carrier = std::string(kServerBase) + "/app/xq/html/recharge.html";
    const struct {
        const char* name;
        std::string shown;
        // An absent value sends the handler call with no data at all.
        std::optional<fnd::Json> data;
        // nullopt means nothing may be stored; a value is the text the manager must hold.
        std::optional<std::string> stored;
    } cases[] = {
        {"off", centre(), fnd::Json(R"({"powerOffFlag":"0"})"), "0"},
        {"on", centre(), fnd::Json(R"({"powerOffFlag":"1"})"), "1"},
        {"on the number validation page", validate(), fnd::Json(R"({"powerOffFlag":"0"})"), "0"},
        {"an object, not a text", centre(), fnd::Json{{"powerOffFlag", "0"}}, "0"},
        {"not JSON", centre(), fnd::Json("powerOffFlag=0"), std::nullopt},
        {"no flag", centre(), fnd::Json(R"({"flag":"0"})"), std::nullopt},
        {"number flag", centre(), fnd::Json(R"({"powerOffFlag":0})"), std::nullopt},
        {"null flag", centre(), fnd::Json(R"({"powerOffFlag":null})"), std::nullopt},
        {"array", centre(), fnd::Json(R"(["0"])"), std::nullopt},
        {"no data", centre(), std::nullopt, std::nullopt},
        {"number data", centre(), fnd::Json(0), std::nullopt},
        {"a page of another carrier host", carrier, fnd::Json(R"({"powerOffFlag":"0"})"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset per case so a flag stored by one case cannot satisfy the next.
        kvn::XHInfoManager::sharemanager().reset();
        ASSERT_TRUE(follow(c.shown));
        const auto id = web().callHandler("turnoffXiaohao", c.data);
        settle();
        EXPECT_EQ(kvn::XHInfoManager::sharemanager().powerOffFlag(), c.stored);
        EXPECT_TRUE(web().replies(id).empty()) << "the handler sends no answer";
    }

    // Messages the bridge drops: no handler name, a frame of another origin, not JSON.
    kvn::XHInfoManager::sharemanager().reset();
    ASSERT_TRUE(follow(centre()));
    web().sendMessage(R"({"data":"{\"powerOffFlag\":\"0\"}"})");
    // The last argument makes the call come from a frame on the server base, which the bridge
    // lists as an origin.
    web().callHandler("turnoffXiaohao", fnd::Json(R"({"powerOffFlag":"0"})"), true, std::string(kServerBase));
    web().sendMessage("not json at all");
    settle();
    EXPECT_EQ(kvn::XHInfoManager::sharemanager().powerOffFlag(), std::nullopt);
}

TEST_F(XHPersonalCenterTest, BackWalksThePageHistoryThenLeavesTheMode) {
    ASSERT_TRUE(follow(centre()));
    ASSERT_TRUE(follow(validate()));
    // With history present, back steps the page back and keeps the mode on top.
    tab->leftBtn()->simulateTap();
    settle();
    EXPECT_FALSE(tab->closeBtn()->isHidden()) << "shown at the first step back";
    EXPECT_EQ(web().mainDocumentURL(), centre());
    EXPECT_EQ(rootNav()->topViewController(), mode);

    // Close leaves the mode even though the page could still go back.
    tab->closeBtn()->simulateTap();
    settle();
    EXPECT_EQ(rootNav()->topViewController(), shell) << "close leaves the mode";

    // Back on the first page leaves the mode too.
    mode = kvn::TSVRootViewController::create(kvn::RootTypeSubNumber, 2);
    // A fresh mode replaces the popped one, and the tab is fetched again because the fields still
    // point at the popped mode.
    rootNav()->pushViewController(mode, false);
    settle();
    tab = std::dynamic_pointer_cast<XHPersonalCenterViewController>(mode->childViewControllers().at(2));
    ASSERT_TRUE(tab);
    // The fresh tab's history holds only the sign-on, so back has no page to return to.
    ASSERT_FALSE(web().canGoBack());
    tab->leftBtn()->simulateTap();
    settle();
    EXPECT_EQ(rootNav()->topViewController(), shell);
    // The close button stays hidden because no step back happened in the page.
    EXPECT_TRUE(tab->closeBtn()->isHidden());
}

}  // namespace
}  // namespace kvntest
