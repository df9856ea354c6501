// The gateway client: the signed token request, the relay call's reply routing with
// its one renewal, the relay-number check, the power-off alert, and the relay call
// end to end against the in-process sandbox's gateway.

#include "shell/RoutingFixture.h"

#include "core/EBF.h"
#include "core/PreferencesMgr.h"
#include "core/SXAddressBookManager.h"
#include "core/XHGatewayRequest.h"
#include "core/XHInfoManager.h"
#include "platform/device/AddressBook.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "sandbox/SandboxFixture.h"
#include "sandbox/SubNumberGateway.h"
#include "subnumber/ComponentCall.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using kvn::ComponentCall;
using kvn::XHGatewayRequest;
using Mode = sandbox::SubNumberGateway::CallMode;

// timestampText turns seconds into milliseconds wrapped to a signed 32-bit value. For example,
// 2147484 s gives 2147484000, and 2147484000 − 4294967296 = −2147483296. Likewise 1765650000 s
// leaves 418441344 after dropping 411 × 2^32.
TEST(GatewaySigner, TimestampNonceAndSecret) {
    const struct { std::int64_t seconds; const char* text; } stamps[] = {
        {0, "0"}, {1, "1000"}, {2147483, "2147483000"}, {2147484, "-2147483296"},
        {1765650000, "418441344"}, {1765000000, "-231558656"}, {-1, "-1000"},
    };
    for (const auto& c : stamps) EXPECT_EQ(XHGatewayRequest::timestampText(c.seconds), c.text) << c.seconds;
    // Two nonces of different lengths must both give a 44-character secret. The secret must end in
    // its only '=', at index 43, which is the shape of Base64 over 32 bytes.
    for (const char* nonce : {"0", "99"}) {
        const auto body = XHGatewayRequest::tokenBody(std::string("17012345678"), 1765650000, nonce);
        EXPECT_EQ(body["nonce"], nonce);
        const std::string secret = body["appsecret"].get<std::string>();
        EXPECT_EQ(secret.size(), 44u);
        EXPECT_EQ(secret.find('='), 43u);
    }
    // With no login number the body leaves out "mdn". Its secret must equal appSecret over "5000"
    // (5 s in milliseconds), the nonce, no number and the GatewaySecret setting.
    const auto anonymous = XHGatewayRequest::tokenBody(std::nullopt, 5, "7");
    EXPECT_FALSE(anonymous.contains("mdn")) << "no login number: no mdn, \"(null)\" signed";
    EXPECT_EQ(anonymous["appsecret"], XHGatewayRequest::appSecret("5000", "7", std::nullopt,
                                                                  fnd::Settings::shared().string("GatewaySecret")));
}

// Accepted numbers are 3 to 20 ASCII digits with at most one leading '+'. Too short, too long,
// symbols, a lone '+', the empty string, letters, "++", spaces and full-width digits all fail.
TEST(GatewaySigner, RelayNumbersThatMayBeDialled) {
    const struct { const char* number; bool ok; } cases[] = {
        {"+8617012340001", true}, {"10086", true}, {"123", true}, {"12345678901234567890", true},
        {"12", false}, {"123456789012345678901", false}, {"*#06#", false}, {"+", false}, {"", false},
        {"1008a", false}, {"++123", false}, {"123 45", false}, {"１２３", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ComponentCall::isDiallableRelayNumber(c.number), c.ok) << c.number;
}

// Runs every relay call against the sandbox gateway and records each gateway request as "method
// respCode" for the tests to compare.
class RelayCallTest : public kvntest::RoutingFixture {
protected:
    void SetUp() override {
        RoutingFixture::SetUp();
        // The info and address-book singletons carry state between tests, so they are cleared on
        // both sides of each test.
        kvn::XHInfoManager::sharemanager().reset();
        kvn::SXAddressBookManager::manager().reset();
        ui::AlertView::removeAllVisibleAlerts();
        ui::Application::shared().setSchemeOpenable("tel", true);
        setSetting("SystemVersion", "10.3");
        auto options = sandbox::SandboxServer::optionsFrom(fnd::Settings::shared());
        ASSERT_TRUE(options);
        server = std::make_unique<sandbox::SandboxServer>(std::move(*options));
        // Only lines containing "/shotnum-api/" are kept. The method is the text between the first
        // '.' and the next space, and the code is everything after "respCode=", or "-" if none. A
        // line with ".callB " ending "respCode=E100003" becomes "callB E100003".
        server->setRequestLog([this](const std::string& line) {
            // The log callback and gatewayLog both take mutex_, so the log is never read while it
            // is being appended.
            std::lock_guard lock(mutex_);
            if (line.find("/shotnum-api/") == std::string::npos) return;
            const auto method = line.substr(line.find('.') + 1, line.find(' ', line.find('.')) - line.find('.') - 1);
            const auto code = line.find("respCode=") == std::string::npos ? "-" : line.substr(line.find("respCode=") + 9);
            log_.push_back(method + " " + code);
        });
        // start() must return false here for the fixture to go on.
        ASSERT_FALSE(server->start());
        // Points the client at the sandbox, so every gateway request from here on is logged.
        setSetting("GatewayBase", server->url());
        // A logged-in member number means token bodies carry "mdn".
        kvn::EBF::InformationStringWrite(R"({"LOGIN_NBR":")" + sandboxtest::kMember + R"("})");
        kvn::EBF::setlogin_type("1");
    }
    void TearDown() override {
        ui::AlertView::removeAllVisibleAlerts();
        // The server goes before the singletons are reset, so no late reply lands on a cleared
        // manager.
        server.reset();
        kvn::XHInfoManager::sharemanager().reset();
        kvn::SXAddressBookManager::manager().reset();
        RoutingFixture::TearDown();
    }
    std::vector<std::string> gatewayLog() {
        std::lock_guard lock(mutex_);
        return log_;
    }
    // Runs until the gateway saw `count` requests and their replies were handled.
    void waitFor(std::size_t count) {
        // Waits for the log count first, then drains pending work. settle() can queue more work,
        // so the drain repeats until nothing is outstanding after a settle.
        ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return gatewayLog().size() >= count; }, 30));
        // Every reply handled too: a loaded machine must not leave one for the next check.
        do {
            ASSERT_TRUE(kvntest::VirtualClock::runUntil([] { return fnd::PendingWork::outstanding() == 0; }, 30));
            settle();
        } while (fnd::PendingWork::outstanding() != 0);
    }
    static std::vector<std::string> alerts() {
        std::vector<std::string> out;
        for (const auto& alert : ui::AlertView::visibleAlerts()) out.push_back(alert->title() + "/" + alert->message());
        return out;
    }
    // Counts address-book entries named kRelayContactName; the tests expect at most one at a time.
    static std::size_t relayContacts() {
        std::size_t count = 0;
        for (const auto& contact : device::AddressBook::shared()->contacts())
            if (contact.givenName == ComponentCall::kRelayContactName) ++count;
        return count;
    }
    static ComponentCall& calls() { return ComponentCall::sharedComponent(); }

    std::unique_ptr<sandbox::SandboxServer> server;

private:
    std::mutex mutex_;
    std::vector<std::string> log_;
};

// With no token stored, the first callB is refused with E100003. That triggers one getToken, and
// callB is then resent with the new token.
TEST_F(RelayCallTest, WithoutTokenRenewsOnceThenDialsTheRelayNumber) {
    calls().startCall(std::string("10086"));
    const auto hud = ui::ProgressHUD::HUDForView(window);
    ASSERT_TRUE(hud);
    // The indicator is shown synchronously by startCall, before any reply.
    EXPECT_EQ(hud->labelText(), "接通中，请稍后");
    EXPECT_EQ(hud->minSize(), (ui::Size{150, 100}));
    waitFor(3);
    EXPECT_EQ(gatewayLog(), (std::vector<std::string>{"callB E100003", "getToken 000000", "callB 000000"}));
    EXPECT_TRUE(kvn::PreferencesMgr::getXiaoHaoToken());
    const auto first = server->gateway().lastBody("callB");
    ASSERT_TRUE(first);
    EXPECT_NE(first->find("\"token\""), std::string::npos) << "the resent call carries the new token";
    // The dialled URL uses the relay number from the gateway, not the number the user asked for.
    EXPECT_EQ(ui::Application::shared().openedURLs(), (std::vector<std::string>{"tel://+8617012340001"}));
    auto& info = kvn::XHInfoManager::sharemanager();
    EXPECT_EQ(info.xiaohao(), "+8617012340001");
    EXPECT_EQ(info.numberB(), "10086");
    EXPECT_TRUE(info.isCall());
    EXPECT_EQ(relayContacts(), 1u);
    EXPECT_TRUE(alerts().empty());
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(window));

    // A second call: the second relay number replaces the relay contact.
    calls().startCall(std::string("13800000000"));
    // A token is now stored, so this call adds only one log line, not three.
    waitFor(4);
    EXPECT_EQ(info.xiaohao(), "+8617012340002");
    EXPECT_EQ(info.numberB(), "13800000000");
    // Still one relay contact: the second relay number replaces the first instead of adding an
    // entry.
    EXPECT_EQ(relayContacts(), 1u);
    ASSERT_EQ(server->gateway().calls().size(), 2u);
    EXPECT_EQ(server->gateway().calls()[1].bmdn, "13800000000");
}

// A token request started while callB is pending must not hide or relabel the call's indicator.
TEST_F(RelayCallTest, ARenewalStartedElsewhereLeavesTheCallsIndicator) {
    calls().startCall(std::string("10086"));
    const auto hud = ui::ProgressHUD::HUDForView(window);
    ASSERT_TRUE(hud);
    // The dial screen's fetch, a delete or the call report renews the token while "callB"
    // is unanswered: the call's indicator stays until the call's own reply.
    std::optional<bool> stored;
    calls().requestTokenWithBlock([&](bool ok) { stored = ok; });
    EXPECT_TRUE(hud->isShowing());
    EXPECT_EQ(hud->labelText(), "接通中，请稍后");
    // callB (refused), the two token requests, callB again.
    waitFor(4);
    EXPECT_EQ(stored, true);
    EXPECT_FALSE(hud->isShowing()) << "the call's own reply takes it away";
    EXPECT_EQ(ui::Application::shared().openedURLs(), (std::vector<std::string>{"tel://+8617012340001"}));
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(window));
}

TEST_F(RelayCallTest, GatewaySwitchesTakeTheirFailurePaths) {
    std::optional<bool> stored;
    // Gets a token first so every later call goes straight to callB and adds exactly one log line.
    calls().requestTokenWithBlock([&](bool ok) { stored = ok; });
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return stored.has_value(); }, 30));
    ASSERT_EQ(stored, true);
    kvn::PreferencesMgr::setXiaoHaoFlag(std::string("1"));
    // EmptyRelay ends silently and clears the flag to "0". The malformed, failed and empty-bytes
    // replies each show their alert and keep the flag at "1".
    const struct { Mode mode; std::vector<std::string> alerts; const char* flag; } cases[] = {
        {Mode::EmptyRelay, {}, "0"},
        {Mode::MalformedRelay, {"提示/请求失败"}, "1"},
        {Mode::Failure, {"提示/呼叫失败"}, "1"},
        {Mode::NoBytes, {"提示/请求失败"}, "1"},
    };
    // seen starts at 1 to count the getToken above.
    std::size_t seen = 1;
    for (const auto& c : cases) {
        server->gateway().setCallMode(c.mode);
        calls().startCall(std::string("10086"));
        waitFor(++seen);
        EXPECT_EQ(alerts(), c.alerts) << static_cast<int>(c.mode);
        EXPECT_EQ(kvn::PreferencesMgr::getXiaoHaoFlag(), c.flag) << static_cast<int>(c.mode);
        EXPECT_TRUE(ui::Application::shared().openedURLs().empty());
        EXPECT_FALSE(kvn::XHInfoManager::sharemanager().isCall());
        EXPECT_EQ(relayContacts(), 0u);
        EXPECT_FALSE(ui::ProgressHUD::HUDForView(window));
        ui::AlertView::removeAllVisibleAlerts();
        // Alerts and the flag are reset so each case starts from the same state.
        kvn::PreferencesMgr::setXiaoHaoFlag(std::string("1"));
    }

    // A gateway that refuses every token: one renewal, then the call's own failure.
    server->gateway().setCallMode(Mode::TokenAlwaysRejected);
    calls().startCall(std::string("10086"));
    // A gateway that refuses every token gives refused callB, getToken, refused callB again. The
    // client renews only once per call.
    waitFor(seen + 3);
    const auto log = gatewayLog();
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{"callB E100003", "getToken 000000", "callB E100003"}));
    // An extra settle gives any second renewal a chance to appear; the count must not grow.
    settle();
    EXPECT_EQ(gatewayLog().size(), seen + 3) << "no second renewal";
    EXPECT_EQ(alerts(), (std::vector<std::string>{"提示/token已失效"}));
}

// A power-off flag of "0" means switched off. Both calls, even the one with an empty number, show
// the power-off alert and send nothing.
TEST_F(RelayCallTest, PowerOffShowsOnlyTheAlertAndItsWayToThePersonalCentre) {
    kvn::XHInfoManager::sharemanager().setPowerOffFlag(std::string("0"));
    shell->navigationController()->pushViewController(ui::ViewController::create(), false);
    calls().startCall(std::string("10086"));
    calls().startCall(std::string(""));
    settle();
    EXPECT_TRUE(gatewayLog().empty());
    const auto shown = ui::AlertView::visibleAlerts();
    // Two alerts prove the empty number reached the power-off check, so that check runs before the
    // empty-number check.
    ASSERT_EQ(shown.size(), 2u) << "the switched-off test comes before the empty-number test";
    const auto& top = shown.back();
    EXPECT_EQ(top->title(), "小号关机中，请开机后使用");
    EXPECT_EQ(top->message(), "");
    EXPECT_EQ(top->buttonTitleAtIndex(0), "取消");
    EXPECT_EQ(top->buttonTitleAtIndex(1), "去开机");
    // "去开机" leaves the pushed screen and ends with the shell plus a sub-number root screen, two
    // entries in all.
    ASSERT_TRUE(top->simulateTapButton(1));
    settle();
    const auto screens = shell->navigationController()->viewControllers();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0], shell);
    const auto sub = std::dynamic_pointer_cast<kvn::TSVRootViewController>(screens[1]);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->rootType(), kvn::RootTypeSubNumber);

    // Switched on again: an empty number sends nothing and shows nothing.
    ui::AlertView::removeAllVisibleAlerts();
    // Switched on, an empty or absent number stops before any request or alert.
    kvn::XHInfoManager::sharemanager().setPowerOffFlag(std::string("1"));
    calls().startCall(std::string(""));
    calls().startCall(std::nullopt);
    settle();
    EXPECT_TRUE(gatewayLog().empty());
    EXPECT_TRUE(alerts().empty());
}

TEST_F(RelayCallTest, RepliesOfTheWrongShape) {
    // A local server answers every POST to the gateway path with whatever body `next` holds.
    kvntest::LoopbackServer gateway;
    std::string next;
    std::mutex mutex;
    gateway.on("POST", XHGatewayRequest::kPath, [&](const kvntest::RecordedRequest&) {
        std::lock_guard lock(mutex);
        return kvntest::LoopbackResponse{200, {}, next};
    });
    setSetting("GatewayBase", gateway.url(""));
    // A stored token means each call sends exactly one request, with no renewal.
    ASSERT_TRUE(kvn::PreferencesMgr::saveXiaoHaoToken("t", sandboxtest::kMember));
    // Unparseable replies (not JSON, not an object, bad bytes) show "提示/" with an empty message.
    // Other cases show respMsg, "请求失败" for a numeric xmdn, and nothing for data that is not an
    // object.
    const struct { std::string body; std::vector<std::string> alerts; } cases[] = {
        {"<html>busy</html>", {"提示/"}},
        {"[1,2]", {"提示/"}},
        {"\xff\xfe", {"提示/"}},
        {R"({"respCode":0,"respMsg":"x"})", {"提示/x"}},
        {R"({"respCode":"000000","data":{"xmdn":10086}})", {"提示/请求失败"}},
        {R"({"respCode":"000000","data":"x"})", {}},
        {R"({"respCode":"E9","respMsg":"忙"})", {"提示/忙"}},
    };
    std::size_t sent = 0;
    for (const auto& c : cases) {
        {
            // The handler reads `next` on the server's thread, so writes take the same lock.
            std::lock_guard lock(mutex);
            next = c.body;
        }
        calls().startCall(std::string("10086"));
        ++sent;
        ASSERT_TRUE(kvntest::VirtualClock::runUntil(
            [&] { return gateway.requests().size() >= sent && !ui::ProgressHUD::HUDForView(window); }, 30));
        settle();
        EXPECT_EQ(alerts(), c.alerts) << c.body.substr(0, 40);
        EXPECT_TRUE(ui::Application::shared().openedURLs().empty());
        ui::AlertView::removeAllVisibleAlerts();
    }

    // A transport failure: the indicator goes, nothing is shown.
    setSetting("GatewayBase", "http://127.0.0.1:" + std::to_string(kvntest::LoopbackServer::closedPort()));
    calls().startCall(std::string("10086"));
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return !ui::ProgressHUD::HUDForView(window); }, 30));
    settle();
    EXPECT_TRUE(alerts().empty());
}

TEST_F(RelayCallTest, FailedTokenRequestsCompleteFalseAndKeepTheOldFile) {
    ASSERT_TRUE(kvn::PreferencesMgr::saveXiaoHaoToken("old", sandboxtest::kMember));
    // A failing token request completes with false and leaves the previously saved token in place.
    server->setGatewayTokenFails(true);
    std::optional<bool> stored;
    calls().requestTokenWithBlock([&](bool ok) { stored = ok; });
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return stored.has_value(); }, 30));
    EXPECT_EQ(stored, false);
    EXPECT_EQ(kvn::PreferencesMgr::getXiaoHaoToken(), "old");
    server->setGatewayTokenFails(false);
    stored.reset();
    calls().requestTokenWithBlock([&](bool ok) {
        stored = ok;
        // Inside the completion the stored token already differs, so the file is written before
        // true is reported.
        EXPECT_NE(kvn::PreferencesMgr::getXiaoHaoToken(), "old") << "the file is written before true";
    });
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return stored.has_value(); }, 30));
    EXPECT_EQ(stored, true);
}

}  // namespace
