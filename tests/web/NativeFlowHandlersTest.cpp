// The page bridge's native-flow handlers: chat, home tab, login-gated pages, the
// other flows' screens and the real-name record.

#include "web/WebFixture.h"

#include "core/EBF.h"
#include "platform/kits/LocalAnalyticsClient.h"
#include "platform/ui/ClassRegistry.h"

namespace kvntest {
namespace {

class NativeFlowHandlersTest : public WebFixture {
protected:
    // Installs a local analytics client that writes into the recorder, so events can be read back
    // as text. Then it pushes the business page that every handler call below goes through.
    void SetUp() override {
        WebFixture::SetUp();
        kit::AnalyticsClient::setShared(std::make_shared<kit::LocalAnalyticsClient>(recorder));
        screen = pushPage(page("business.html"));
        // A flow screen that keeps what it was opened with.
        for (const char* name : {"DucomentsTakingpicturesViewController", "JVRDocumentUploadViewController"}) {
            // Keeps the previous registry entry before overwriting it. An empty optional means the
            // name had no entry, so TearDown knows whether to restore it or remove it.
            saved.emplace_back(name, ui::ClassRegistry::shared().entry(name));
            ui::ClassRegistry::Operations operations;
            operations.named["openWith"] = std::function<void(ui::ViewController&, const fnd::Json&)>(
                [this](ui::ViewController&, const fnd::Json& fields) { openedWith.push_back(fields); });
            ui::ClassRegistry::Entry entry;
            entry.viewController = [] { return kvn::MySuperViewController::create(); };
            entry.operations = operations;
            ui::ClassRegistry::shared().registerClass(name, entry);
        }
    }
    // Puts each replaced class back, or removes it if it had no entry before, so later tests see
    // the registry unchanged. It then clears the shared analytics client before the fixture's own
    // teardown.
    void TearDown() override {
        for (const auto& [name, entry] : saved) {
            if (entry) ui::ClassRegistry::shared().registerClass(name, *entry);
            else ui::ClassRegistry::shared().unregisterClass(name);
        }
        kit::AnalyticsClient::setShared(nullptr);
        WebFixture::TearDown();
    }
    // Counts the screens on the root navigation stack; the tests compare this count before and
    // after handlers that push.
    std::size_t depth() const { return rootNav()->viewControllers().size(); }

    std::shared_ptr<kvn::IndexViewController> screen;
    std::vector<fnd::Json> openedWith;
    std::vector<std::pair<std::string, std::optional<ui::ClassRegistry::Entry>>> saved;
};

// "onlineService" replies with nothing, pushes a chat screen of type 0 for the customer-service
// address, and records one "home_customer_service" event with null parameters.
TEST_F(NativeFlowHandlersTest, ChatHomeTabAndLoginGatedPages) {
    EXPECT_TRUE(call(*screen, "onlineService").empty());
    auto chat = pushedScreen();
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->kind, "chat");
    EXPECT_EQ(chat->url, kCustomerService);
    EXPECT_EQ(chat->type, 0);
    EXPECT_EQ(chat->title(), "正在连接客服");
    EXPECT_EQ(recorder->calls("Analytics").back().text(), R"(Analytics.event("home_customer_service",null))");
    // Its back button now only pops.
    rootNav()->popViewController(false);
    settle();
    screen->leftBarButtonItemClick(*screen->leftBtn());
    settle();
    EXPECT_NE(rootNav()->topViewController(), screen);

    // The login gate: logged out, "toVelMora" presents the login page with mesStr "velmora".
    // Logged in, it presents the business-code page for "0205" instead.
    screen = pushPage(page("business.html"));
    login(false);
    call(*screen, "toVelMora");
    auto velmora = std::dynamic_pointer_cast<kvn::IndexViewController>(screen->presentedViewController());
    ASSERT_TRUE(velmora);
    EXPECT_EQ(velmora->urlHome, kvn::IndexViewController::loginPageAddress());
    EXPECT_EQ(velmora->mesStr, std::string("velmora"));
    screen->dismissViewController(false);
    login(true);
    call(*screen, "toVelMora");
    velmora = std::dynamic_pointer_cast<kvn::IndexViewController>(screen->presentedViewController());
    ASSERT_TRUE(velmora);
    EXPECT_EQ(velmora->urlHome, kvn::IndexViewController::bussCodeUrl("0205"));
    screen->dismissViewController(false);

    // "goHomePage" moves the shell from tab 3 back to tab 0 and leaves one screen on the stack.
    shell->changeSelectedIndexto(3);
    call(*screen, "goHomePage");
    settle();
    EXPECT_EQ(shell->selectedIndex(), 0);
    EXPECT_EQ(depth(), 1u);
}

TEST_F(NativeFlowHandlersTest, OtherFlowsScreensGetTheirOpeningFields) {
    // Depth after this handler, with its argument ignored, is 4. Each of the two order calls below
    // adds one screen, giving 6.
    call(*screen, "callNumberActivation", fnd::Json("ignored"));
    EXPECT_EQ(depth(), 4u);
    call(*screen, "callModifyNumberActivationOrder", fnd::Json(R"({"order_id":"M1","phone_number":"17000000009"})"));
    call(*screen, "callModifyNumberActivationOrder", fnd::Json("not json"));
    EXPECT_EQ(depth(), 6u);
    ASSERT_EQ(openedWith.size(), 2u);
    // The page's "order_id" becomes "modifyOrder" and "phone_number" becomes "deviceNumber". Text
    // that is not JSON still opens the screen, with both fields null.
    EXPECT_EQ(openedWith[0], fnd::Json({{"modifyOrder", "M1"}, {"deviceNumber", "17000000009"}}));
    EXPECT_EQ(openedWith[1], fnd::Json({{"modifyOrder", nullptr}, {"deviceNumber", nullptr}}));

    // Real name: logged in and not verified ("0") only; the return address when it is a text.
    openedWith.clear();
    login(false);
    call(*screen, "pullUpRealName", fnd::Json("http://carrier.test/back"));
    login(true);   // no "isrealname": not verified
    call(*screen, "pullUpRealName", fnd::Json("http://carrier.test/back"));
    call(*screen, "pullUpRealName", fnd::Json(5));
    kvn::EBF::InformationStringWrite(R"({"LOGIN_NBR":"17000000001","isrealname":"0"})");
    call(*screen, "pullUpRealName", fnd::Json("http://carrier.test/back"));
    // Only two openings are recorded: a text argument passes through as "backUrl", and the number
    // 5 gives a null "backUrl".
    EXPECT_EQ(openedWith, (std::vector<fnd::Json>{{{"backUrl", "http://carrier.test/back"}}, {{"backUrl", nullptr}}}));

    // The password reset goes through the screen's own push.
    const auto before = depth();
    call(*screen, "forgetPassword");
    EXPECT_EQ(depth(), before + 1);
}

// "gotoXiaoHao" is called without settling, so the HUD can be seen while its request is pending.
// After settling, depth 1 shows the stack was cut back to the shell's root.
TEST_F(NativeFlowHandlersTest, SubNumberEntryStartsFromTheShellsRoot) {
    web(*screen).callHandler("gotoXiaoHao");
    // The entry's HUD shows while its token request runs (here it fails at once).
    EXPECT_TRUE(kvn::ActivityManager::shareInstance().hud());
    settle();
    EXPECT_EQ(depth(), 1u);
}

// "getVerifiedSuccessData" writes the page's object into the login record. With an empty record,
// the result is exactly the page's object.
TEST_F(NativeFlowHandlersTest, VerifiedDataMergesIntoTheLoginRecord) {
    int changes = 0, realNames = 0;
    auto& center = fnd::NotificationCenter::defaultCenter();
    auto a = center.addObserver("login.user.changed.notification", [&](auto&) { ++changes; });
    auto b = center.addObserver("updateRealName", [&](auto&) { ++realNames; });

    kvn::EBF::InformationStringWrite("");
    call(*screen, "getVerifiedSuccessData", fnd::Json(R"({"cnName":"张三","isrealname":"0"})"));
    EXPECT_EQ(fnd::parseJson(*kvn::EBF::ReadInformationString()), fnd::Json({{"cnName", "张三"}, {"isrealname", "0"}}));

    // Worked trace: the old record has LOGIN_NBR, cnName and isrealname "1", and the page sends
    // only isrealname "0". The stored record keeps LOGIN_NBR, takes isrealname "0" and no longer
    // has cnName. Each of the two calls posts the user-changed notification once.
    kvn::EBF::InformationStringWrite(R"({"LOGIN_NBR":"17000000001","cnName":"旧","isrealname":"1"})");
    call(*screen, "getVerifiedSuccessData", fnd::Json(R"({"isrealname":"0"})"));
    EXPECT_EQ(fnd::parseJson(*kvn::EBF::ReadInformationString()),
              fnd::Json({{"LOGIN_NBR", "17000000001"}, {"isrealname", "0"}}));
    EXPECT_EQ(changes, 2);

    // "updateRealName" posts its notification exactly once.
    call(*screen, "updateRealName");
    EXPECT_EQ(realNames, 1);
}

}  // namespace
}  // namespace kvntest
