// Signed app-call links: parsing, the digest, where and how long a link counts,
// and each business's actions.

#include "web/WebFixture.h"

#include <algorithm>

#include "core/PreferencesMgr.h"
#include "platform/kits/LocalAnalyticsClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/WebView.h"
#include "web/UrlSchemeMananger.h"

namespace kvntest {
namespace {

// Tests the UrlSchemeMananger singleton. urlString sets an address, isUrlSchemeBusiness parses the
// query after the configured prefix into urlParamDic, manageBusiness runs the method for a signed
// business, and manageNavigation decides whether a web navigation is taken as an app call. SetUp
// sets the prefix, three pieces and a maximum age, installs a local analytics client and a contact
// saver that records "name/phone", marks tel and prefs openable and clears the address. TearDown
// undoes all of this because the singleton and the shared clients outlive a single test.
constexpr const char* kLinkPrefix = "http://kvnapp.test/";
// Made with md5sum and base64 from "hyb" / "xiaohao", "1702800000" and the pieces below.
constexpr const char* kHybValue = "RUFEQTMzRDRBMTZFRThCQzIwNTE3MDQ1MzRBRjIzMDEwMTIzNDU2Nzg5YWJjZGVm";
constexpr const char* kXiaoHaoValue = "OUUyNkYyM0RFRDk4NTEzQTRCMTMyOEQ1MjQ2ODNGQUIwMTIzNDU2Nzg5YWJjZGVm";

class UrlSchemeManangerTest : public WebFixture {
protected:
    void SetUp() override {
        WebFixture::SetUp();
        setSetting("AppCallLinkPrefix", kLinkPrefix);
        setSetting("AppCallLinkPiece1", "kvn01");
        setSetting("AppCallLinkPiece2", "0123456789abcdef");
        setSetting("AppCallLinkPiece3", "fedcba9876543210");
        // The fixed links below were signed in 2023; how long a link counts has a test of its own.
        setSetting("AppCallLinkMaxAge", 100000000);
        kit::AnalyticsClient::setShared(std::make_shared<kit::LocalAnalyticsClient>(recorder));
        // The saver captures this, so TearDown must clear it before the fixture is destroyed.
        kvn::UrlSchemeMananger::setContactSaver([this](const std::string& name, const std::string& phone) {
            contacts.push_back(name + "/" + phone);
        });
        ui::Application::shared().setSchemeOpenable("tel", true);
        ui::Application::shared().setSchemeOpenable("prefs", true);
        // The singleton may still hold an address from an earlier test, so it is cleared before
        // anything is parsed.
        links().urlString(std::nullopt);
    }
    void TearDown() override {
        kvn::UrlSchemeMananger::setContactSaver({});
        kit::AnalyticsClient::setShared(nullptr);
        ui::AlertView::removeAllVisibleAlerts();
        links().urlString(std::nullopt);
        WebFixture::TearDown();
    }
    static kvn::UrlSchemeMananger& links() { return kvn::UrlSchemeMananger::shareInstance(); }
    static void open(const std::string& query) {
        links().urlString(std::string(kLinkPrefix) + "?" + query);
        links().manageBusiness();
    }
    static std::string hyb(const std::string& rest) {
        // For example, hyb("method=callPhone") gives the fixed signed hyb query followed by
        // "&method=callPhone".
        return std::string("business=hyb&timestamp=1702800000&value=") + kHybValue + "&" + rest;
    }
    static std::vector<std::string> opened() { return ui::Application::shared().openedURLs(); }

    std::vector<std::string> contacts;
};

TEST_F(UrlSchemeManangerTest, ParsesTheParametersAfterThePrefix) {
    using Params = std::map<std::string, std::string>;
    const struct {
        std::string url;
        bool recognised;
        Params params;
    } cases[] = {
        {std::string(kLinkPrefix) + "?business = hyb &timestamp=1&value=abc==", true,
         {{"business", "hyb"}, {"timestamp", "1"}, {"value", "abc=="}}},
        // A value with more "=" is everything after the first one, untrimmed.
        {std::string(kLinkPrefix) + "?business=a&timestamp=1&value= x=y ", true,
         {{"business", "a"}, {"timestamp", "1"}, {"value", " x=y "}}},
        // No "=": the empty value; a later key replaces an earlier one.
        {std::string(kLinkPrefix) + "?business&timestamp=1&timestamp=2&value=v", true,
         {{"business", ""}, {"timestamp", "2"}, {"value", "v"}}},
        // The prefix counts only at the start of the address.
        {std::string("http://carrier.test/jump?to=") + kLinkPrefix + "?business=b&timestamp=t&value=v", false, {}},
        {std::string(kLinkPrefix) + "?business=hyb&value=v", false, {{"business", "hyb"}, {"value", "v"}}},
        // Nothing after the prefix: no parameters.
        {kLinkPrefix, false, {}},
        {std::string(kLinkPrefix) + "?", false, {}},
        {"http://carrier.test/?business=hyb&timestamp=1&value=v", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The address is cleared before each row so that parameters from the previous row cannot
        // carry over.
        links().urlString(std::nullopt);
        links().urlString(c.url);
        EXPECT_EQ(links().isUrlSchemeBusiness(), c.recognised);
        EXPECT_EQ(links().urlParamDic(), c.params);
    }
    // "" (or none) empties the parameters too; another address keeps them until the next parse.
    links().urlString(std::string(kLinkPrefix) + "?business=b&timestamp=t&value=v");
    links().isUrlSchemeBusiness();
    // Setting another address does not parse it. The three old parameters stay until
    // isUrlSchemeBusiness runs and rejects the new address.
    links().urlString(std::string("http://elsewhere.test/"));
    EXPECT_EQ(links().urlParamDic().size(), 3u);
    EXPECT_FALSE(links().isUrlSchemeBusiness());
    links().urlString(std::string());
    EXPECT_EQ(links().urlString(), "");
    EXPECT_TRUE(links().urlParamDic().empty());
}

TEST_F(UrlSchemeManangerTest, TheDigestSignsBusinessAndTimestamp) {
    // digest must reproduce the fixture's constants for both businesses at time stamp 1702800000.
    EXPECT_EQ(kvn::UrlSchemeMananger::digest("hyb", "1702800000"), kHybValue);
    EXPECT_EQ(kvn::UrlSchemeMananger::digest("xiaohao", "1702800000"), kXiaoHaoValue);

    // A changed time stamp or business with the old value does nothing.
    open(std::string("business=hyb&timestamp=1702800001&value=") + kHybValue + "&method=callPhone&number=10086");
    // The hyb value paired with business xiaohao fails the check, so this call saves no contact
    // and opens nothing.
    open(std::string("business=xiaohao&timestamp=1702800000&value=") + kHybValue + "&method=gotoXHPersonPage");
    EXPECT_TRUE(opened().empty());
    EXPECT_TRUE(contacts.empty());
    EXPECT_FALSE(links().isXiaoHaoBusiness());
    links().urlString(std::string(kLinkPrefix) + "?business=xiaohao&timestamp=1702800000&value=" + kXiaoHaoValue);
    EXPECT_TRUE(links().isXiaoHaoBusiness());
}

TEST_F(UrlSchemeManangerTest, LinksCountOnlyAsTheCarrierTopFramesOwnWhileFresh) {
    const std::string carrierPage = page("xq/html/recharge.html");
    const std::string carrier = *ui::webOrigin(carrierPage);
    const std::string foreign = "http://elsewhere.test:80";
    // now is read once, so every row's time stamp is measured from the same instant.
    const auto now = static_cast<long long>(fnd::Clock::now());
    const auto link = [](const std::string& stamp) {
        return std::string(kLinkPrefix) + "?business=hyb&method=callPhone&number=10086&timestamp=" + stamp +
               "&value=" + kvn::UrlSchemeMananger::digest("hyb", stamp);
    };
    const auto at = [&link](long long stamp) { return link(std::to_string(stamp)); };
    const struct {
        const char* name;
        std::string url;
        std::string shown;
        bool mainFrame;
        std::optional<std::string> source;
        bool appStarted;
        int maxAge;
        bool taken;
    } cases[] = {
        {"signed now", at(now), carrierPage, true, carrier, false, 600, true},
        {"signed the longest age ago", at(now - 600), carrierPage, true, carrier, false, 600, true},
        {"a second older", at(now - 601), carrierPage, true, carrier, false, 600, false},
        {"signed an hour and a half ago", at(now - 5400), carrierPage, true, carrier, false, 600, false},
        {"older than a shorter age set", at(now - 61), carrierPage, true, carrier, false, 60, false},
        {"a second in the future", at(now + 1), carrierPage, true, carrier, false, 600, false},
        {"milliseconds, signed now", at(now * 1000 + 999), carrierPage, true, carrier, false, 600, true},
        {"milliseconds, a second in the future", at((now + 1) * 1000), carrierPage, true, carrier, false, 600, false},
        {"a time stamp that is no number", link("now"), carrierPage, true, carrier, false, 600, false},
        {"a negative time stamp", link("-1"), carrierPage, true, carrier, false, 600, false},
        {"the prefix inside another address", "http://carrier.test/jump?to=" + at(now), carrierPage, true, carrier,
         false, 600, false},
        {"a foreign frame in the carrier page", at(now), carrierPage, false, foreign, false, 600, false},
        {"a foreign frame sending the top frame", at(now), carrierPage, true, foreign, false, 600, false},
        {"a carrier frame in the carrier page", at(now), carrierPage, false, carrier, false, 600, false},
        {"a page of another origin", at(now), "http://elsewhere.test/x", true, foreign, false, 600, false},
        {"no source told", at(now), carrierPage, true, std::nullopt, false, 600, false},
        {"the app's own load", at(now), carrierPage, true, std::nullopt, true, 600, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::AlertView::removeAllVisibleAlerts();
        setSetting("AppCallLinkMaxAge", c.maxAge);
        // The fields are, in order: the address, the type, not user-tapped, whether the app
        // started the load, whether this is the top frame, and the source origin.
        const ui::WebNavigationAction action{c.url, ui::WebNavigationType::Other, false, c.appStarted, c.mainFrame,
                                             c.source};
        EXPECT_EQ(links().manageNavigation(action, c.shown), c.taken);
        // A taken link asks about a call exactly once and dials nothing.
        EXPECT_EQ(callsAsked().size(), c.taken ? 1u : 0u);
        EXPECT_TRUE(opened().empty()) << "nothing dialled before the user's yes";
    }

    // A link taken once counts again while fresh, and no longer once it is older.
    setSetting("AppCallLinkMaxAge", 600);
    ui::AlertView::removeAllVisibleAlerts();
    // The same link may be taken again while it is fresh. After the virtual clock moves 601
    // seconds it is refused, so only one call request is left from this part.
    const ui::WebNavigationAction replay{at(now), ui::WebNavigationType::Other, false, false, true, carrier};
    EXPECT_TRUE(links().manageNavigation(replay, carrierPage));
    VirtualClock::advance(601);
    EXPECT_FALSE(links().manageNavigation(replay, carrierPage));
    EXPECT_EQ(callsAsked().size(), 1u);
}

TEST_F(UrlSchemeManangerTest, DeviceActions) {
    // The number as it stands, "tel://" before it; each opening runs again.
    open(hyb("method=callPhone&number=10086%2C1"));
    open(hyb("method=callPhone&number=10086%2C1"));
    // A number with a space, and an empty number, give no tel address, so nothing is asked or
    // opened.
    open(hyb("method=callPhone&number=100 86"));   // no address: nothing opened
    open(hyb("method=callPhone&number="));
    // A profile address that is not a tel address opens directly, without asking.
    open(hyb("method=installAPNFile&apnUrl=http://carrier.test/apn.mobileconfig"));
    // An unknown method, or no method at all, does nothing.
    open(hyb("method=unknown&number=1"));
    open(hyb("number=1"));
    // A number is dialled only after the user's yes.
    EXPECT_EQ(callsAsked(), (std::vector<std::string>{"10086%2C1", "10086%2C1"}));
    EXPECT_EQ(opened(), std::vector<std::string>{"http://carrier.test/apn.mobileconfig"});
    // One yes opens the tel address and dials the number once.
    answerCall("呼叫");
    EXPECT_EQ(opened().back(), "tel://10086%2C1");
    EXPECT_EQ(device::Telephony::shared().dialledNumbers(), std::vector<std::string>{"10086%2C1"});

    // A profile address that is a number asks first too.
    ui::AlertView::removeAllVisibleAlerts();
    // A profile address with a tel scheme, in either case, asks first. Answering no with "取消"
    // dials nothing.
    open(hyb("method=installAPNFile&apnUrl=tel:10010"));
    open(hyb("method=installAPNFile&apnUrl=TEL://10011"));
    EXPECT_EQ(callsAsked(), (std::vector<std::string>{"10010", "10011"}));
    EXPECT_EQ(opened().back(), "tel://10086%2C1") << "nothing opened before the yes";
    answerCall("取消");
    EXPECT_EQ(device::Telephony::shared().dialledNumbers(), std::vector<std::string>{"10086%2C1"});

    // The pasteboard first, then by system version: the settings' phone page or the alert.
    for (const auto& [version, opensSettings] : std::vector<std::pair<fnd::Json, bool>>{
             {fnd::Json("9.3"), true}, {fnd::Json("10.3.1"), false}, {fnd::Json(10.0), false}}) {
        SCOPED_TRACE(version.dump());
        // reset clears the recorded openings, and prefs is marked openable again after it.
        ui::Application::shared().reset();
        ui::Application::shared().setSchemeOpenable("prefs", true);
        ui::AlertView::removeAllVisibleAlerts();
        ui::Pasteboard::general().clear();
        setSetting("SystemVersion", version);
        // The parse string always reaches the pasteboard. Version "9.3" then opens the phone
        // settings page, while "10.3.1" and the number 10.0 show the alert instead.
        open(hyb("method=gotoSIMApplication&parseString=89860012345"));
        EXPECT_EQ(ui::Pasteboard::general().string(), "89860012345");
        EXPECT_EQ(opened(), opensSettings ? std::vector<std::string>{"prefs:root=Phone"} : std::vector<std::string>{});
        const auto alerts = ui::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), opensSettings ? 0u : 1u);
        if (!opensSettings) {
            EXPECT_EQ(alerts[0]->message(), "您好，IOS10以上请按照操作步骤手动激活！系统正在不断更新中！");
        }
    }
}

TEST_F(UrlSchemeManangerTest, XiaoHaoLinksSaveTheRelayContactAndOpenThePersonalCentre) {
    login(true);
    // Two screens are pushed above the shell so the test can check that the link replaces them
    // rather than adding another.
    rootNav()->pushViewController(kvn::MySuperViewController::create(), false);
    rootNav()->pushViewController(kvn::MySuperViewController::create(), false);
    const std::string signedLink = std::string("business=xiaohao&timestamp=1702800000&value=") + kXiaoHaoValue;

    open(signedLink + "&method=gotoXHPersonPage&xhNumber=17100000001&xhName=%E5%B0%8F");
    settle();
    // The escaped name decodes to "小", and the contact is saved as that name and number.
    EXPECT_EQ(contacts, (std::vector<std::string>{"小/17100000001"}));
    EXPECT_EQ(kvn::PreferencesMgr::getXiaoHaoFlag(), "1");
    auto stack = rootNav()->viewControllers();
    // The stack is cut back to the shell plus one TSVRootViewController of the sub-number type,
    // with index 2 selected.
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[0], shell);
    auto subNumber = std::dynamic_pointer_cast<kvn::TSVRootViewController>(stack[1]);
    ASSERT_TRUE(subNumber);
    EXPECT_EQ(subNumber->rootType(), kvn::RootTypeSubNumber);
    EXPECT_EQ(subNumber->selectedIndex(), 2);
    const auto events = recorder->calls("Analytics");
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const kit::KitCall& call) {
        // The link also records the service_xiaohao analytics event with no attributes.
        return call.text() == R"(Analytics.event("service_xiaohao",null))";
    }));

    // Bad escapes and no name: the default name; no number: flag "0", no contact, still the shell.
    open(signedLink + "&method=gotoXHPersonPage&xhNumber=17100000002&xhName=%E5%B0");
    open(signedLink + "&method=gotoXHPersonPage&xhNumber=17100000003");
    open(signedLink + "&method=gotoXHPersonPage");
    open(signedLink + "&method=other&xhNumber=17100000004");
    settle();
    EXPECT_EQ(contacts, (std::vector<std::string>{"小/17100000001", "Korvena小号君/17100000002",
                                                  "Korvena小号君/17100000003"}));
    // The flag reads "0" here because the last call without a number set it. The call with another
    // method neither saves a contact nor pushes a screen.
    EXPECT_EQ(kvn::PreferencesMgr::getXiaoHaoFlag(), "0");
    EXPECT_EQ(rootNav()->viewControllers().size(), 2u);
}

}  // namespace
}  // namespace kvntest
