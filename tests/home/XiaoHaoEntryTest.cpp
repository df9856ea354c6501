// The sub-number entry against the in-process sandbox's gateway: the token request
// and its file, the number check, the renewal after "E100003", the HUD, and what
// opens at the end.

#include "shell/RoutingFixture.h"

#include "core/BussCodeManager.h"
#include "core/PreferencesMgr.h"
#include "core/XHInfoManager.h"
#include "home/ActivityManager.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "sandbox/SandboxFixture.h"
#include "sandbox/SubNumberGateway.h"

#include <mutex>

namespace {

using kvn::ActivityManager;

// Each test starts its own sandbox, points the GatewayBase setting at it, and keeps only the log
// lines for "/shotnum-api/". Both managers are reset in SetUp, and ActivityManager again in
// TearDown after the server is gone, so no entry state carries over between tests.
class XiaoHaoEntryTest : public kvntest::RoutingFixture {
protected:
    void SetUp() override {
        RoutingFixture::SetUp();
        ActivityManager::reset();
        kvn::XHInfoManager::sharemanager().reset();
        auto options = sandbox::SandboxServer::optionsFrom(fnd::Settings::shared());
        ASSERT_TRUE(options);
        server = std::make_unique<sandbox::SandboxServer>(std::move(*options));
        server->setRequestLog([this](const std::string& line) {
            // mutex_ guards the log the server's callback fills, because calls() reads it from the
            // test.
            std::lock_guard lock(mutex_);
            if (line.find("/shotnum-api/") != std::string::npos) gatewayLog_.push_back(line);
        });
        // start() is falsy on success here, so any truthy result fails the set-up.
        ASSERT_FALSE(server->start());
        setSetting("GatewayBase", server->url());
    }
    void TearDown() override {
        server.reset();
        ActivityManager::reset();
        RoutingFixture::TearDown();
    }

    static void signIn(const std::string& number) {
        // Only the login number is written, with no token, and the login type is set to "1".
        kvn::EBF::InformationStringWrite(R"({"LOGIN_NBR":")" + number + R"("})");
        kvn::EBF::setlogin_type("1");
    }
    static ActivityManager& manager() { return ActivityManager::shareInstance(); }

    // Runs the loop until the entry has ended and the screens have settled.
    void finish() {
        // The entry counts as over once isEnteringXiaoHao is false, awaited for up to 30 virtual
        // seconds. settle then lets any push finish.
        ASSERT_TRUE(kvntest::VirtualClock::runUntil([] { return !manager().isEnteringXiaoHao(); }, 30));
        settle();
    }
    // "token E100002", "check 000000", ... in the order the gateway saw them.
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& line : gatewayLog_) {
            // The code is the text after "respCode=", which is 9 characters, up to the end of the
            // line. Lines naming TokenService or getToken become "token", all others "check". For
            // example, a check line whose text after respCode= is 000000 becomes "check 000000".
            const auto code = line.substr(line.find("respCode=") + 9);
            out.push_back((line.find("TokenService") != std::string::npos ||
                                   line.find("getToken") != std::string::npos
                               ? "token "
                               : "check ") +
                          code);
        }
        return out;
    }
    std::vector<std::shared_ptr<ui::ViewController>> pushed() const {
        auto screens = shell->navigationController()->viewControllers();
        // The first screen is the root, so what remains is what the entry pushed. The stack must
        // not be empty.
        screens.erase(screens.begin());
        return screens;
    }

    std::unique_ptr<sandbox::SandboxServer> server;

private:
    std::mutex mutex_;
    std::vector<std::string> gatewayLog_;
};

TEST_F(XiaoHaoEntryTest, WithoutTokenFetchesOneStoresItChecksAndOpensSubNumberMode) {
    signIn(sandboxtest::kMember);
    ASSERT_FALSE(kvn::PreferencesMgr::getXiaoHaoToken());
    manager().getXiaoHaoTokenAndFlag();

    // The HUD shows on the window at once, with its text and least size.
    const auto hud = manager().hud();
    // The HUD is on the window as soon as the call returns, before any loop has run.
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->superview(), window);
    EXPECT_EQ(hud->labelText(), "请稍后...");
    EXPECT_EQ(hud->minSize(), (ui::Size{150, 100}));
    finish();
    EXPECT_FALSE(manager().hud());
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(window));

    EXPECT_EQ(calls(), (std::vector<std::string>{"token 000000", "check 000000"}));
    const auto token = kvn::PreferencesMgr::getXiaoHaoToken();
    ASSERT_TRUE(token);
    const auto file = fnd::AppPaths::documents() / "xiaohao.plist";
    // The token file must carry only owner read and write bits.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The check leaves a flag of "1", which opens the shell in sub-number mode.
    EXPECT_EQ(kvn::XHInfoManager::sharemanager().powerOffFlag(), "1");

    const auto screens = pushed();
    ASSERT_EQ(screens.size(), 1u);
    const auto subShell = std::dynamic_pointer_cast<kvn::TSVRootViewController>(screens[0]);
    ASSERT_TRUE(subShell);
    EXPECT_EQ(subShell->rootType(), kvn::RootTypeSubNumber);

    // A second entry uses the stored token: one check. It shows a new HUD, which
    // goes (fading) as soon as the check is sent.
    shell->navigationController()->popToRootViewController(false);
    // With a stored token, a new HUD shows at once while the manager's own hud is already empty.
    // Only one check is added, for 3 calls in all, and the token is unchanged.
    manager().getXiaoHaoTokenAndFlag();
    const auto second = ui::ProgressHUD::HUDForView(window);
    ASSERT_TRUE(second);
    EXPECT_NE(second, hud);
    EXPECT_FALSE(manager().hud());
    finish();
    EXPECT_EQ(calls().size(), 3u);
    EXPECT_EQ(calls().back(), "check 000000");
    EXPECT_EQ(kvn::PreferencesMgr::getXiaoHaoToken(), token);
}

TEST_F(XiaoHaoEntryTest, StaleTokenIsRenewedOnce) {
    signIn(sandboxtest::kMember);
    ASSERT_TRUE(kvn::PreferencesMgr::saveXiaoHaoToken("stale-token", sandboxtest::kMember));
    // The stale token's check answers E100003, which triggers one new token and a second check.
    // That check passes, so the shell is pushed.
    manager().getXiaoHaoTokenAndFlag();
    finish();
    EXPECT_EQ(calls(), (std::vector<std::string>{"check E100003", "token 000000", "check 000000"}));
    EXPECT_NE(kvn::PreferencesMgr::getXiaoHaoToken(), "stale-token");
    ASSERT_EQ(pushed().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<kvn::TSVRootViewController>(pushed()[0]));
}

TEST_F(XiaoHaoEntryTest, AnotherNumbersTokenIsNeverSent) {
    signIn(sandboxtest::kMember);
    manager().getXiaoHaoTokenAndFlag();
    finish();
    shell->navigationController()->popToRootViewController(false);
    signIn(sandboxtest::kPlain);  // over the member's login, no logout
    // The stored token belongs to the member. Signing in as the plain number without a logout
    // still fetches a fresh token, which the gateway maps to the plain number and which the file
    // records with the plain mdn.
    manager().getXiaoHaoTokenAndFlag();
    finish();
    EXPECT_EQ(calls(), (std::vector<std::string>{"token 000000", "check 000000", "token 000000", "check 000000"}));
    const auto check = fnd::parseJson(server->gateway().lastBody("checkShortNum").value_or(""));
    ASSERT_TRUE(check);
    EXPECT_EQ(server->gateway().tokenNumber((*check)["token"].get<std::string>()), sandboxtest::kPlain);
    EXPECT_EQ((*check)["xmdn"], sandboxtest::kPlain);
    const auto file = fnd::PropertyList::read(fnd::AppPaths::documents() / "xiaohao.plist");
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)["mdn"], sandboxtest::kPlain);
}

TEST_F(XiaoHaoEntryTest, GatewayRejectingEveryTokenEndsAfterOneRenewal) {
    signIn(sandboxtest::kMember);
    ASSERT_TRUE(kvn::PreferencesMgr::saveXiaoHaoToken("stale-token", sandboxtest::kMember));
    // When every check answers E100003, the entry renews once and then stops after three calls,
    // with nothing pushed and no HUD left. A later tap starts afresh and adds three more calls,
    // for six.
    server->setGatewayCheckRejects(true);
    manager().getXiaoHaoTokenAndFlag();
    finish();
    EXPECT_EQ(calls(), (std::vector<std::string>{"check E100003", "token 000000", "check E100003"}));
    EXPECT_TRUE(pushed().empty());
    EXPECT_FALSE(manager().hud());

    // The next tap is a new entry with its own renewal.
    manager().getXiaoHaoTokenAndFlag();
    finish();
    EXPECT_EQ(calls().size(), 6u);
}

TEST_F(XiaoHaoEntryTest, FailedTokenRequestHidesTheHudAndKeepsTheStoredToken) {
    signIn(sandboxtest::kMember);
    // When the token request answers E100002, the entry stops there. The HUD is removed from the
    // window, no token is stored and nothing is pushed.
    server->setGatewayTokenFails(true);
    manager().getXiaoHaoTokenAndFlag();
    ASSERT_TRUE(manager().hud());
    finish();
    EXPECT_EQ(calls(), (std::vector<std::string>{"token E100002"}));
    EXPECT_FALSE(manager().hud());
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(window));
    EXPECT_FALSE(kvn::PreferencesMgr::getXiaoHaoToken());
    EXPECT_TRUE(pushed().empty());
}

TEST_F(XiaoHaoEntryTest, FlagZeroOpensTheIntroductionPage) {
    signIn(sandboxtest::kPlain);
    // The plain number's check leads to the introduction page, whose url is the business code for
    // it.
    manager().getXiaoHaoTokenAndFlag();
    finish();
    ASSERT_EQ(pushed().size(), 1u);
    const auto page = std::dynamic_pointer_cast<kvntest::RecordingScreen>(pushed()[0]);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->url, kvn::BussCodeManager::getXHXHCode());
}

TEST_F(XiaoHaoEntryTest, TwoQuickTapsPushOneShell) {
    signIn(sandboxtest::kMember);
    manager().getXiaoHaoTokenAndFlag();
    const auto firstHud = manager().hud();
    // A second call while the first entry runs makes no new HUD and no extra gateway calls, so
    // only one shell is pushed.
    manager().getXiaoHaoTokenAndFlag();
    EXPECT_EQ(manager().hud(), firstHud) << "no second HUD";
    finish();
    EXPECT_EQ(calls(), (std::vector<std::string>{"token 000000", "check 000000"}));
    EXPECT_EQ(pushed().size(), 1u);
}

TEST_F(XiaoHaoEntryTest, LoggedOutEntrySendsNoMdnAndEndsQuietly) {
    login(false);
    // Logged out, the token request answers E100001 and the entry ends with no push and no HUD.
    manager().getXiaoHaoTokenAndFlag();
    finish();
    EXPECT_EQ(calls(), (std::vector<std::string>{"token E100001"}));
    EXPECT_TRUE(pushed().empty());
    EXPECT_FALSE(manager().hud());
}

}  // namespace
