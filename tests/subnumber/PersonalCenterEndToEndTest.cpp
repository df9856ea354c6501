// The personal-centre tab on the real web engine against the in-process sandbox:
// the page comes through the carrier's sign-on, its switch turns the sub-number
// off, the next relay call shows the power-off alert whose "去开机" comes back to
// the tab, and switching on lets calls through again.

#include "shell/RoutingFixture.h"

#include "core/SXAddressBookManager.h"
#include "core/XHInfoManager.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/webkit/WebKitEngine.h"
#include "sandbox/SandboxServer.h"
#include "sandbox/SubNumberGateway.h"
#include "subnumber/ComponentCall.h"
#include "subnumber/SubNumberServices.h"
#include "subnumber/XHPersonalCenterViewController.h"
#include "support/PageScript.h"
#include "web/IndexViewController.h"
#include "web/WebServices.h"

namespace kvntest {
namespace {

using kvn::XHPersonalCenterViewController;

class PersonalCenterEndToEndTest : public RoutingFixture {
protected:
    void SetUp() override {
        RoutingFixture::SetUp();
        webkit::install();
        if (!webkit::hasDisplay()) GTEST_SKIP() << "no display for the web engine";
        kvn::installWebServices();
        kvn::installSubNumberServices();
        kvn::XHInfoManager::sharemanager().reset();
        kvn::SXAddressBookManager::manager().reset();
        ui::AlertView::removeAllVisibleAlerts();
        ui::Application::shared().setSchemeOpenable("tel", true);
        auto options = sandbox::SandboxServer::optionsFrom(fnd::Settings::shared());
        ASSERT_TRUE(options);
        sandbox_ = std::make_unique<sandbox::SandboxServer>(std::move(*options));
        ASSERT_FALSE(sandbox_->start());
        for (const char* name : {"ServerBase", "SubNumberWebBase", "GatewayBase"}) setSetting(name, sandbox_->url());
        setSetting("WebBridgeOrigins", fnd::Json::array({sandbox_->url()}));
        // The sandbox's subscriber with a sub-number, as the login page stores it.
        const auto account = sandbox_->account("17012345678");
        ASSERT_TRUE(account);
        kvn::EBF::InformationStringWrite(fnd::writeJson((*account)["loginRecord"]));
        kvn::EBF::setlogin_type("1");
    }
    void TearDown() override {
        ui::AlertView::removeAllVisibleAlerts();
        kvn::XHInfoManager::sharemanager().reset();
        kvn::SXAddressBookManager::manager().reset();
        RoutingFixture::TearDown();
        sandbox_.reset();
    }

    static std::optional<std::string> evaluate(ui::WebView& view, const std::string& script) {
        return evaluateInPage(view, script);
    }
    // The personal-centre tab shown on top of the root stack, once its page has loaded
    // (through the sign-on's pages, which the engine's process runs at its own pace).
    std::shared_ptr<XHPersonalCenterViewController> shownCentre() {
        std::shared_ptr<XHPersonalCenterViewController> tab;
        const bool loaded = untilThePageActs(
            [&] {
                auto mode = std::dynamic_pointer_cast<kvn::TSVRootViewController>(rootNav()->topViewController());
                if (!mode || mode->childViewControllers().size() < 3) return false;
                tab = std::dynamic_pointer_cast<XHPersonalCenterViewController>(mode->childViewControllers()[2]);
                if (!tab || !tab->myWebView() || tab->myWebView()->isLoading()) return false;
                const auto url = tab->myWebView()->mainDocumentURL();
                return url && *url == XHPersonalCenterViewController::personalCenterAddress() &&
                       evaluate(*tab->myWebView(), "document.readyState === 'complete'") == "true";
            },
            30);
        return loaded ? tab : nullptr;
    }
    bool pageSays(ui::WebView& view, const std::string& condition) {
        return untilThePageActs([&] { return evaluate(view, condition) == "true"; });
    }

    std::unique_ptr<sandbox::SandboxServer> sandbox_;
};

TEST_F(PersonalCenterEndToEndTest, SwitchingOffStopsRelayCallsUntilSwitchedOnFromTheTab) {
    kvn::ComponentCall::gotoXiaoHaoPersonCenter();
    auto tab = shownCentre();
    ASSERT_TRUE(tab) << "the sign-on leads to the personal centre";
    auto* web = tab->myWebView().get();
    ASSERT_EQ(evaluate(*web, "document.getElementById('subNumber').textContent"), "17150001234");
    ASSERT_TRUE(pageSays(*web, "!!window.KvnBridge && document.getElementById('powerSwitch').checked"));

    // The switch: the sandbox's sub-number goes off and the page tells the app "0".
    evaluate(*web, "document.getElementById('powerSwitch').click(); 'ok'");
    ASSERT_TRUE(untilThePageActs([] { return kvn::XHInfoManager::sharemanager().powerOffFlag() == "0"; }));
    EXPECT_EQ((*sandbox_->account("17012345678"))["subNumber"]["powerOffFlag"], "0");

    // The next relay call asks nothing of the gateway and shows the power-off alert.
    kvn::ComponentCall::sharedComponent().startCall(std::string("10086"));
    settle();
    EXPECT_TRUE(sandbox_->gateway().calls().empty());
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "小号关机中，请开机后使用");
    ASSERT_TRUE(alerts[0]->simulateTapButton(1));   // "去开机"
    settle();

    // Back on the tab above the main shell, the page shows the sub-number switched off.
    ASSERT_EQ(rootNav()->viewControllers().size(), 2u);
    EXPECT_EQ(rootNav()->viewControllers()[0], shell);
    tab = shownCentre();
    ASSERT_TRUE(tab);
    web = tab->myWebView().get();
    ASSERT_TRUE(pageSays(*web, "!!window.KvnBridge && !document.getElementById('powerSwitch').checked"));

    // Switched on again: the relay call goes through.
    evaluate(*web, "document.getElementById('powerSwitch').click(); 'ok'");
    ASSERT_TRUE(untilThePageActs([] { return kvn::XHInfoManager::sharemanager().powerOffFlag() == "1"; }));
    kvn::ComponentCall::sharedComponent().startCall(std::string("10086"));
    ASSERT_TRUE(VirtualClock::runUntil([] { return kvn::XHInfoManager::sharemanager().isCall(); }, 30));
    EXPECT_EQ(sandbox_->gateway().calls().size(), 1u);
}

TEST_F(PersonalCenterEndToEndTest, LinksOfThePageStayOrOpenAWebPageScreen) {
    const std::string carrier = sandbox_->url("/app/xq/html/xq_customerService.html");
    kvn::ComponentCall::gotoXiaoHaoPersonCenter();
    auto tab = shownCentre();
    ASSERT_TRUE(tab);
    const auto depth = rootNav()->viewControllers().size();

    // The carrier page straight from the signed-on page: a web page screen over the mode.
    evaluate(*tab->myWebView(), "document.getElementById('service').click(); 'ok'");
    ASSERT_TRUE(untilThePageActs([&] { return rootNav()->viewControllers().size() == depth + 1; }));
    auto page = std::dynamic_pointer_cast<kvn::IndexViewController>(rootNav()->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->urlHome, carrier);

    // Back on the tab: the personal centre again; the number validation page stays in the tab.
    rootNav()->popViewController(false);
    tab = shownCentre();
    ASSERT_TRUE(tab);
    auto* web = tab->myWebView().get();
    evaluate(*web, "document.getElementById('validate').click(); 'ok'");
    ASSERT_TRUE(pageSays(*web, "document.title === '号码验证'"));
    evaluate(*web, "document.getElementById('back').click(); 'ok'");
    ASSERT_TRUE(pageSays(*web, "!!document.getElementById('service')"));
    EXPECT_EQ(rootNav()->viewControllers().size(), depth);
    evaluate(*web, "document.getElementById('service').click(); 'ok'");
    ASSERT_TRUE(untilThePageActs([&] { return rootNav()->viewControllers().size() == depth + 1; }));
}

}  // namespace
}  // namespace kvntest
