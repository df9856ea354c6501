// Signed app-call links: parsing, the digest, and each business's actions.

#include "web/WebFixture.h"

#include <algorithm>

#include "core/PreferencesMgr.h"
#include "platform/kits/LocalAnalyticsClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Pasteboard.h"
#include "web/UrlSchemeMananger.h"

namespace kvntest {
namespace {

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
        kit::AnalyticsClient::setShared(std::make_shared<kit::LocalAnalyticsClient>(recorder));
        kvn::UrlSchemeMananger::setContactSaver([this](const std::string& name, const std::string& phone) {
            contacts.push_back(name + "/" + phone);
        });
        ui::Application::shared().setSchemeOpenable("tel", true);
        ui::Application::shared().setSchemeOpenable("prefs", true);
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
        // The prefix anywhere in the address.
        {std::string("http://carrier.test/jump?to=") + kLinkPrefix + "?business=b&timestamp=t&value=v", true,
         {{"business", "b"}, {"timestamp", "t"}, {"value", "v"}}},
        {std::string(kLinkPrefix) + "?business=hyb&value=v", false, {{"business", "hyb"}, {"value", "v"}}},
        // Nothing after the prefix: no parameters.
        {kLinkPrefix, false, {}},
        {std::string(kLinkPrefix) + "?", false, {}},
        {"http://carrier.test/?business=hyb&timestamp=1&value=v", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        links().urlString(std::nullopt);
        links().urlString(c.url);
        EXPECT_EQ(links().isUrlSchemeBusiness(), c.recognised);
        EXPECT_EQ(links().urlParamDic(), c.params);
    }
    // "" (or none) empties the parameters too; another address keeps them until the next parse.
    links().urlString(std::string(kLinkPrefix) + "?business=b&timestamp=t&value=v");
    links().isUrlSchemeBusiness();
    links().urlString(std::string("http://elsewhere.test/"));
    EXPECT_EQ(links().urlParamDic().size(), 3u);
    EXPECT_FALSE(links().isUrlSchemeBusiness());
    links().urlString(std::string());
    EXPECT_EQ(links().urlString(), "");
    EXPECT_TRUE(links().urlParamDic().empty());
}

TEST_F(UrlSchemeManangerTest, TheDigestSignsBusinessAndTimestamp) {
    EXPECT_EQ(kvn::UrlSchemeMananger::digest("hyb", "1702800000"), kHybValue);
    EXPECT_EQ(kvn::UrlSchemeMananger::digest("xiaohao", "1702800000"), kXiaoHaoValue);

    // A changed time stamp or business with the old value does nothing.
    open(std::string("business=hyb&timestamp=1702800001&value=") + kHybValue + "&method=callPhone&number=10086");
    open(std::string("business=xiaohao&timestamp=1702800000&value=") + kHybValue + "&method=gotoXHPersonPage");
    EXPECT_TRUE(opened().empty());
    EXPECT_TRUE(contacts.empty());
    EXPECT_FALSE(links().isXiaoHaoBusiness());
    links().urlString(std::string(kLinkPrefix) + "?business=xiaohao&timestamp=1702800000&value=" + kXiaoHaoValue);
    EXPECT_TRUE(links().isXiaoHaoBusiness());
}

TEST_F(UrlSchemeManangerTest, DeviceActions) {
    // The number as it stands, "tel://" before it; each opening runs again.
    open(hyb("method=callPhone&number=10086%2C1"));
    open(hyb("method=callPhone&number=10086%2C1"));
    open(hyb("method=callPhone&number=100 86"));   // no address: nothing opened
    open(hyb("method=callPhone&number="));
    open(hyb("method=installAPNFile&apnUrl=http://carrier.test/apn.mobileconfig"));
    open(hyb("method=unknown&number=1"));
    open(hyb("number=1"));
    EXPECT_EQ(opened(), (std::vector<std::string>{"tel://10086%2C1", "tel://10086%2C1",
                                                  "http://carrier.test/apn.mobileconfig"}));

    // The pasteboard first, then by system version: the settings' phone page or the alert.
    for (const auto& [version, opensSettings] : std::vector<std::pair<fnd::Json, bool>>{
             {fnd::Json("9.3"), true}, {fnd::Json("10.3.1"), false}, {fnd::Json(10.0), false}}) {
        SCOPED_TRACE(version.dump());
        ui::Application::shared().reset();
        ui::Application::shared().setSchemeOpenable("prefs", true);
        ui::AlertView::removeAllVisibleAlerts();
        ui::Pasteboard::general().clear();
        setSetting("SystemVersion", version);
        open(hyb("method=gotoSIMApplication&parseString=89860012345"));
        EXPECT_EQ(ui::Pasteboard::general().string(), "89860012345");
        EXPECT_EQ(opened(), opensSettings ? std::vector<std::string>{"prefs:root=Phone"} : std::vector<std::string>{});
        const auto alerts = ui::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), opensSettings ? 0u : 1u);
        if (!opensSettings) EXPECT_EQ(alerts[0]->message(), "您好，IOS10以上请按照操作步骤手动激活！系统正在不断更新中！");
    }
}

TEST_F(UrlSchemeManangerTest, XiaoHaoLinksSaveTheRelayContactAndOpenThePersonalCentre) {
    login(true);
    rootNav()->pushViewController(kvn::MySuperViewController::create(), false);
    rootNav()->pushViewController(kvn::MySuperViewController::create(), false);
    const std::string signedLink = std::string("business=xiaohao&timestamp=1702800000&value=") + kXiaoHaoValue;

    open(signedLink + "&method=gotoXHPersonPage&xhNumber=17100000001&xhName=%E5%B0%8F");
    settle();
    EXPECT_EQ(contacts, (std::vector<std::string>{"小/17100000001"}));
    EXPECT_EQ(kvn::PreferencesMgr::getXiaoHaoFlag(), "1");
    auto stack = rootNav()->viewControllers();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[0], shell);
    auto subNumber = std::dynamic_pointer_cast<kvn::TSVRootViewController>(stack[1]);
    ASSERT_TRUE(subNumber);
    EXPECT_EQ(subNumber->rootType(), kvn::RootTypeSubNumber);
    EXPECT_EQ(subNumber->selectedIndex(), 2);
    const auto events = recorder->calls("Analytics");
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const kit::KitCall& call) {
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
    EXPECT_EQ(kvn::PreferencesMgr::getXiaoHaoFlag(), "0");
    EXPECT_EQ(rootNav()->viewControllers().size(), 2u);
}

}  // namespace
}  // namespace kvntest
