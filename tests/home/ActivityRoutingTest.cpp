// ActivityManager's tap routing: the login gate, the analytics events, the native
// markers, single sign-on and plain pages, and the service-page special case; each
// item tapped on a running main tab shell with recording web pages.

#include "shell/RoutingFixture.h"

#include "core/BussCodeManager.h"
#include "home/ActivityManager.h"
#include "home/LayoutModel.h"
#include "platform/kits/AnalyticsClient.h"
#include "platform/kits/LocalAnalyticsClient.h"
#include "platform/ui/NavigationController.h"

namespace {

using kvn::ActivityModel;

class ActivityRoutingTest : public kvntest::RoutingFixture {
protected:
    void SetUp() override {
        RoutingFixture::SetUp();
        kvn::ActivityManager::reset();
        analytics = std::make_shared<kit::LocalAnalyticsClient>(recorder);
        kit::AnalyticsClient::setShared(analytics);
    }
    void TearDown() override {
        kit::AnalyticsClient::setShared(nullptr);
        kvn::ActivityManager::reset();
        RoutingFixture::TearDown();
    }

    static void loginWith170(bool with170) {
        kvn::EBF::InformationStringWrite(with170 ? R"({"LOGIN_NBR":"17000000001","MOBILE_170":"17000000001"})"
                                                 : R"({"LOGIN_NBR":"17000000001"})");
        kvn::EBF::setlogin_type("1");
    }

    // Taps `item` and answers what opened on the shell's navigation controller:
    // "web:<url>", "screen:<title>", or "" for nothing; the stack is popped again.
    std::string tap(const std::shared_ptr<ActivityModel>& item) {
        const auto navigation = shell->navigationController();
        // The stack depth before the tap. If the depth is unchanged afterwards, the tap opened
        // nothing; that is how empty urls, absent urls and unknown markers show up as "".
        const auto before = navigation->viewControllers().size();
        kvn::ActivityManager::shareInstance().onActivityClicked(item);
        settle();
        const auto screens = navigation->viewControllers();
        if (screens.size() == before) return "";
        const auto top = screens.back();
        std::string what;
        // Web pages opened in this shell are RecordingScreen objects that keep the url they were
        // opened with, so they are told apart by url. Any other screen is told apart by its title.
        if (auto web = std::dynamic_pointer_cast<kvntest::RecordingScreen>(top))
            what = "web:" + web->url;
        else
            what = "screen:" + top->title();
        // Popping back to the root without animation restores the depth, so the next tap in the
        // same test starts from the same `before` count.
        navigation->popToRootViewController(false);
        settle();
        return what;
    }

    // Renders each recorded event as its name. When the event has attributes, a space and the
    // attributes as JSON follow, e.g. `act_position_click {"home":"act2_0"}`.
    std::vector<std::string> eventLines() const {
        std::vector<std::string> lines;
        for (const auto& e : analytics->events())
            lines.push_back(e.name + (e.attributes.is_null() ? "" : " " + fnd::writeJson(e.attributes)));
        return lines;
    }

    // The client backed by the recorder, installed in SetUp. Tests read and clear its events.
    std::shared_ptr<kit::LocalAnalyticsClient> analytics;
};

// Builds an item with the given action and url. Page name "home", type 2 and index 0 make the
// position event read act2_0 under the key home, as the events test expects.
std::shared_ptr<ActivityModel> routedItem(const std::string& action, const std::optional<std::string>& url,
                                          bool needLogin = false) {
    auto item = std::make_shared<ActivityModel>();
    item->actionType = action;
    item->url = url;
    item->isNeedLogin = needLogin;
    item->layoutPageName = "home";
    item->type = 2;
    item->indexSort = 0;
    return item;
}

TEST_F(ActivityRoutingTest, RoutesByActionTypeAndMarkerInOrder) {
    const std::string host = kServerBase;
    struct Case {
        std::string action;
        std::optional<std::string> url;
        bool needLogin;
        bool loggedIn;
        std::string opened;
    };
    // A gated normalUrl tapped while logged out goes to the login page on the server base; logged
    // in or ungated, the url opens. Empty or absent urls open nothing. An sso tap while logged out
    // opens the url as given, and while logged in opens the BussCodeManager address. Native urls
    // open screens by marker. "Native" with a capital opens nothing, so the action match is
    // case-sensitive, and "javascript" opens nothing.
    const Case cases[] = {
        {"normalUrl", "http://page.test/a", true, false, "web:" + host + "/app/xq/html/login.html"},
        {"normalUrl", "http://page.test/a", true, true, "web:http://page.test/a"},
        {"normalUrl", "http://page.test/a", false, false, "web:http://page.test/a"},
        {"normalUrl", "", false, true, ""},
        {"normalUrl", std::nullopt, false, true, ""},
        {"sso", "http://page.test/sso", false, false, "web:http://page.test/sso"},
        {"sso", "http://page.test/sso", false, true,
         "web:" + kvn::BussCodeManager::getNewBussCodeUrlWith(std::string("http://page.test/sso"))},
        {"sso", "", false, true, ""},
        {"native", "kvn://order", false, true, "screen:我的订单"},
        {"native", "NumberActivation", false, true, "screen:号码激活"},
        {"native", "wallet", false, true, "screen:我的钱包"},
        {"native", "sign", false, true, "screen:每日签到"},
        // Markers are tested in order: "wallet" comes before "sign", "order" before both.
        {"native", "order_wallet_sign", false, true, "screen:我的订单"},
        {"native", "wallet_sign", false, true, "screen:我的钱包"},
        {"native", "unknown", false, true, ""},
        {"Native", "wallet", false, true, ""},
        {"javascript", "http://page.test/a", false, true, ""},
    };
    for (const auto& c : cases) {
        // The login state is set for each case, so no case inherits the state left by the previous
        // one.
        login(c.loggedIn);
        // The sso address depends on the login record; rebuild it for this state.
        std::string expected = c.opened;
        // Only non-empty sso urls tapped while logged in are rebuilt; every other case keeps the
        // value from the table.
        if (c.action == "sso" && c.loggedIn && c.url && !c.url->empty())
            expected = "web:" + kvn::BussCodeManager::getNewBussCodeUrlWith(*c.url);
        EXPECT_EQ(tap(routedItem(c.action, c.url, c.needLogin)), expected)
            << c.action << " " << c.url.value_or("(none)") << " login=" << c.loggedIn;
    }
    // No case in the table hands an address to the application's URL opener; in these tests only
    // the wifi marker does that.
    EXPECT_TRUE(ui::Application::shared().openedURLs().empty());
}

TEST_F(ActivityRoutingTest, WifiOpensTheSystemSettingsAndSignSendsItsEventFirst) {
    login(true);
    // "wifi_sign" holds both markers, yet it pushes no screen. The wifi marker is acted on, and it
    // hands the settings address to the application instead of opening a page.
    EXPECT_EQ(tap(routedItem("native", "wifi_sign")), "");
    ASSERT_EQ(ui::Application::shared().openedURLs().size(), 1u);
    EXPECT_EQ(ui::Application::shared().openedURLs()[0], "prefs:root=WIFI");

    analytics->clearEvents();
    auto sign = routedItem("native", "sign");
    // Without a page name, the position and info events are skipped. The sign marker still records
    // its own home_sign event, so that event does not depend on the page name.
    sign->layoutPageName.reset();
    EXPECT_EQ(tap(sign), "screen:每日签到");
    EXPECT_EQ(eventLines(), (std::vector<std::string>{"home_sign"}));
}

TEST_F(ActivityRoutingTest, EventsNeedAPageNameAndComeAfterTheLoginGate) {
    login(false);
    auto gated = routedItem("normalUrl", "http://page.test/a", true);
    gated->umengKey = "home_flow";
    // Logged out, the gated tap is redirected to login and records nothing.
    tap(gated);
    EXPECT_TRUE(eventLines().empty()) << "the login gate comes before any event";

    login(true);
    tap(gated);
    // Logged in, three events are recorded. First comes the position event, keyed by page name
    // with act<type>_<index>. Then the item's umengKey as a bare event. Then the info event, which
    // maps the page name to that key.
    EXPECT_EQ(eventLines(), (std::vector<std::string>{R"(act_position_click {"home":"act2_0"})", "home_flow",
                                                       R"(act_info_click {"home":"home_flow"})"}));

    analytics->clearEvents();
    auto pageless = routedItem("normalUrl", "http://page.test/a");
    pageless->umengKey = "home_flow";
    // An empty page name counts as absent, so no event is sent, not even the position one.
    pageless->layoutPageName = "";
    tap(pageless);
    EXPECT_TRUE(eventLines().empty()) << "a default tile has no page name";

    analytics->clearEvents();
    auto keyless = routedItem("normalUrl", "http://page.test/a");
    // A page name alone is enough for the position event, here act11_3 under wealth, built from
    // type 11 and index 3. The empty key suppresses both the bare event and the info event.
    keyless->layoutPageName = "wealth";
    keyless->type = 11;
    keyless->indexSort = 3;
    keyless->umengKey = "";
    tap(keyless);
    EXPECT_EQ(eventLines(), (std::vector<std::string>{R"(act_position_click {"wealth":"act11_3"})"}));
}

TEST_F(ActivityRoutingTest, ServicePageOfTheFirstType2TileNeedsMobile170) {
    const std::string service = std::string(kServerBase) + "/app/xq/html/xq_service.html";
    const std::string commLogin = std::string(kServerBase) + "/app/xq/html/commLogin.html";
    struct Case {
        int layoutCode;
        int index;
        std::string url;
        bool with170;
        std::string opened;
    };
    // Only one combination opens the common login page: layout code 2, index 0, the exact service
    // address and no MOBILE_170. Any other index or layout code, or an address with a query string
    // added, opens the url as given.
    const Case cases[] = {
        {2, 0, service, false, commLogin},
        {2, 0, service, true, service},
        {2, 1, service, false, service},
        {3, 0, service, false, service},
        {2, 0, service + "?x=1", false, service + "?x=1"},
    };
    for (const auto& c : cases) {
        loginWith170(c.with170);
        auto item = routedItem("normalUrl", c.url);
        item->layoutCode = c.layoutCode;
        item->indexSort = c.index;
        EXPECT_EQ(tap(item), "web:" + c.opened) << c.layoutCode << "/" << c.index << " 170=" << c.with170;
    }
}

TEST_F(ActivityRoutingTest, NilItemIsIgnored) {
    // A null item must neither push a screen nor record any event.
    EXPECT_EQ(tap(nullptr), "");
    EXPECT_TRUE(eventLines().empty());
}

}  // namespace
