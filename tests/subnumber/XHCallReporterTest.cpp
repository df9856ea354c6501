// Call events on the virtual clock: the relay call's local row and its report to the
// sandbox gateway, ordinary and lapsed calls left alone, the one renewal, and a
// relay call from ComponentCall played by the local telephony's script.

#include "shell/RoutingFixture.h"

#include "core/PreferencesMgr.h"
#include "core/SXAddressBookManager.h"
#include "core/XHInfoManager.h"
#include "platform/device/Telephony.h"
#include "sandbox/SandboxFixture.h"
#include "sandbox/SubNumberGateway.h"
#include "subnumber/ComponentCall.h"
#include "subnumber/XHCallReporter.h"

#include <gtest/gtest.h>

namespace {

using device::CallState;
using kvn::XHCallReporter;

// getLocaleDate formats a Date in the default time zone. componentFromDate gives whole seconds
// between two Dates.
TEST(CallReporterClock, LocalDatesAndElapsedSeconds) {
    // Shanghai is UTC+8, so 01:05:03 UTC prints as 09:05:03.
    fnd::TimeZone::setDefault(fnd::TimeZone::named("Asia/Shanghai"));
    // 2017-03-01 01:05:03 UTC.
    EXPECT_EQ(XHCallReporter::getLocaleDate(fnd::Date(1488330303)), "2017-03-01 09:05:03");
    // Clears the default zone so the remaining cases and later tests are not tied to Shanghai.
    fnd::TimeZone::setDefault(std::nullopt);
    const fnd::Date start(1488330303);
    // Fractions are cut (65.9 gives 65) and hours are kept (3662). Whole days drop out, so 86400 +
    // 5 gives 5, and a start after the end gives 0.
    const struct { double after; long seconds; } cases[] = {
        {0, 0}, {65, 65}, {65.9, 65}, {3600 + 62, 3662}, {86400 + 5, 5}, {-3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XHCallReporter::componentFromDate(start, start.addingSeconds(c.after)), c.seconds) << c.after;
}

class CallReporterTest : public kvntest::RoutingFixture {
protected:
    void SetUp() override {
        RoutingFixture::SetUp();
        // The reports below carry this as "iOS 10.3" in platformVersion.
        setSetting("SystemVersion", "10.3");
        // Both singletons are reset so a relay flag or cached contacts from an earlier test cannot
        // leak into this one.
        kvn::XHInfoManager::sharemanager().reset();
        kvn::SXAddressBookManager::manager().reset();
        auto options = sandbox::SandboxServer::optionsFrom(fnd::Settings::shared());
        ASSERT_TRUE(options);
        server = std::make_unique<sandbox::SandboxServer>(std::move(*options));
        // ASSERT_FALSE expects start to report nothing before the gateway base is pointed at the
        // server's url.
        ASSERT_FALSE(server->start());
        setSetting("GatewayBase", server->url());
        // The sandbox member becomes the login number, which reports carry as numberA and keyNum.
        kvn::EBF::InformationStringWrite(R"({"LOGIN_NBR":")" + sandboxtest::kMember + R"("})");
        kvn::EBF::setlogin_type("1");
        std::optional<bool> stored;
        // A gateway token is fetched and stored before the reporter exists. The wait runs up to 30
        // seconds of virtual time and must end with a success.
        kvn::ComponentCall::sharedComponent().requestTokenWithBlock([&](bool ok) { stored = ok; });
        ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return stored.has_value(); }, 30));
        ASSERT_EQ(stored, true);
        // The callback collects each local call-log row into rows. doCTCallCenter then attaches
        // the reporter to the call events that play() delivers.
        reporter = std::make_unique<XHCallReporter>([this](const fnd::Json& row) { rows.push_back(row); });
        reporter->doCTCallCenter();
    }
    void TearDown() override {
        // The reporter goes first, so it is gone before the server it reports to is stopped.
        reporter.reset();
        server.reset();
        kvn::XHInfoManager::sharemanager().reset();
        kvn::SXAddressBookManager::manager().reset();
        RoutingFixture::TearDown();
    }
    // Marks the next call as a relay call: X is the sub-number dialled, B is the party reached,
    // and isCall arms the reporter.
    static void relayPlaced() {
        auto& info = kvn::XHInfoManager::sharemanager();
        info.setXiaohao(std::string("+8617012340001"));
        info.setNumberB(std::string("10086"));
        info.setIsCall(true);
    }
    // Plays the events, `gaps` seconds apart, through the phone's call centres.
    static void play(const std::vector<std::pair<CallState, double>>& events) {
        for (const auto& [state, wait] : events) {
            // Every event carries the same call id "c1", and the virtual clock moves on by the
            // event's wait only after it is delivered.
            device::Telephony::shared().deliver({"c1", state});
            kvntest::VirtualClock::advance(wait);
        }
    }
    void drain() {
        // settle can queue new work, so the loop repeats until no work is left outstanding after a
        // settle.
        do {
            ASSERT_TRUE(kvntest::VirtualClock::runUntil([] { return fnd::PendingWork::outstanding() == 0; }, 30));
            settle();
        } while (fnd::PendingWork::outstanding() != 0);
    }
    std::unique_ptr<sandbox::SandboxServer> server;
    std::unique_ptr<XHCallReporter> reporter;
    std::vector<fnd::Json> rows;
};

TEST_F(CallReporterTest, RelayCallsAreRowedAndReportedOthersNot) {
    // Answered after 2 s, 65 s of talk.
    const fnd::Date t0 = fnd::Date::now();
    const auto at = [&](double seconds) { return XHCallReporter::getLocaleDate(t0.addingSeconds(seconds)); };
    relayPlaced();
    play({{CallState::Dialing, 2}, {CallState::Connected, 65}, {CallState::Disconnected, 0}});
    drain();
    auto reports = server->gateway().reports();
    ASSERT_EQ(reports.size(), 1u);
    auto& first = reports[0];
    EXPECT_EQ(first["callFlag"], "1");
    EXPECT_EQ(first["duration"], "65");
    EXPECT_EQ(first["numberA"], sandboxtest::kMember);
    EXPECT_EQ(first["keyNum"], sandboxtest::kMember);
    EXPECT_EQ(first["numberB"], "10086");
    EXPECT_EQ(first["numberX"], "+8617012340001");
    EXPECT_EQ(first["startTime"], at(0));
    EXPECT_EQ(first["connectTime"], at(2));
    EXPECT_EQ(first["hangupTime"], at(67));
    EXPECT_EQ(first["platformVersion"], "iOS 10.3");
    EXPECT_FALSE(kvn::XHInfoManager::sharemanager().isCall()) << "cleared at the hang-up";
    ASSERT_EQ(rows.size(), 1u);
    // The local row renames the report's fields: amdn, bmdn, start_time and flag, with duration as
    // text and ismyadd "1".
    EXPECT_EQ(rows[0], (fnd::Json{{"amdn", sandboxtest::kMember}, {"bmdn", "10086"}, {"calllogId", ""}, {"flag", "1"},
                                  {"start_time", at(0)}, {"duration", "65"}, {"ismyadd", "1"}}));

    // Unanswered after an answered call: no connect data left over.
    relayPlaced();
    // The call hangs up while still dialling after 30 s, so it is reported with flag 2, an empty
    // connectTime and duration 0.
    play({{CallState::Dialing, 30}, {CallState::Disconnected, 0}});
    drain();
    reports = server->gateway().reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1]["callFlag"], "2");
    EXPECT_EQ(reports[1]["connectTime"], "");
    EXPECT_EQ(reports[1]["duration"], "0");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]["flag"], "2");

    // An ordinary call, events out of order, a second hang-up: nothing.
    play({{CallState::Incoming, 1}, {CallState::Connected, 5}, {CallState::Disconnected, 1},
          {CallState::Disconnected, 1}, {CallState::Other, 1}});
    // A relay call the phone never dialled: the next call's dial lets the flag lapse.
    relayPlaced();
    // Waiting one second past kRelayDialWindow lets the relay flag lapse. The next dial then
    // starts an ordinary call, which adds no report or row, and the flag ends cleared.
    kvntest::VirtualClock::advance(XHCallReporter::kRelayDialWindow + 1);
    play({{CallState::Dialing, 3}, {CallState::Connected, 3}, {CallState::Disconnected, 0}});
    drain();
    EXPECT_EQ(server->gateway().reports().size(), 2u);
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_FALSE(kvn::XHInfoManager::sharemanager().isCall());
}

TEST_F(CallReporterTest, ARefusedTokenIsRenewedOnceAndTheSameReportSentAgain) {
    // With every gateway token revoked, the first send is refused and the reporter must renew its
    // token before sending again.
    server->revokeGatewayTokens();
    relayPlaced();
    play({{CallState::Dialing, 1}, {CallState::Connected, 10}, {CallState::Disconnected, 0}});
    // The duration comes from the call's own times, so the 20 s spent on the renewal does not
    // enter it.
    kvntest::VirtualClock::advance(20);  // the renewal takes its time: the report keeps its duration
    drain();
    const auto reports = server->gateway().reports();
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reporter->lastReport());
    auto sent = reports[0];
    // The token is dropped before comparing, because the sent body carries it and lastReport is
    // compared without it.
    sent.erase("token");
    EXPECT_EQ(sent, *reporter->lastReport());
    EXPECT_EQ(sent["duration"], "10");
    EXPECT_EQ(rows.size(), 1u);
}

TEST_F(CallReporterTest, WithoutALoginNumberTheReportLeavesItsNumbersOut) {
    // The stored info now has no LOGIN_NBR, so the report keeps numberB but has no A-side number.
    kvn::EBF::InformationStringWrite(R"({"CUST_ID":"C1"})");
    relayPlaced();
    play({{CallState::Dialing, 1}, {CallState::Connected, 10}, {CallState::Disconnected, 0}});
    drain();
    ASSERT_TRUE(reporter->lastReport());
    EXPECT_FALSE(reporter->lastReport()->contains("keyNum"));
    EXPECT_FALSE(reporter->lastReport()->contains("numberA"));
    EXPECT_EQ((*reporter->lastReport())["numberB"], "10086");
    // Reads the body actually posted to sendCallLog, not only the reporter's own copy.
    const auto sent = fnd::parseJson(server->gateway().lastBody("sendCallLog").value_or(""));
    ASSERT_TRUE(sent);
    EXPECT_FALSE(sent->contains("keyNum") || sent->contains("numberA"));
}

TEST_F(CallReporterTest, ARelayCallFromThePadIsPlayedByTheScriptAndReported) {
    // The tel scheme must be openable for startCall to dial.
    ui::Application::shared().setSchemeOpenable("tel", true);
    // The script answers the call after 3 s and hangs up after 65 s of talk, so the report's
    // duration is 65.
    setSetting("TelephonyScript", fnd::Json{{"answerAfter", 3}, {"talkFor", 65}});
    kvn::ComponentCall::sharedComponent().startCall(std::string("13800000000"));
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([] { return !device::Telephony::shared().dialledNumbers().empty(); },
                                                30));
    // The phone dials the relay sub-number, not the number the pad was given.
    EXPECT_EQ(device::Telephony::shared().dialledNumbers(), (std::vector<std::string>{"+8617012340001"}));
    // The wait allows up to 120 virtual seconds for the token request, the dial and the scripted
    // call to finish.
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return !server->gateway().reports().empty(); }, 120));
    drain();
    auto report = server->gateway().reports().front();
    EXPECT_EQ(report["callFlag"], "1");
    EXPECT_EQ(report["duration"], "65");
    // The pad's number becomes the B side both in the report and in the local row.
    EXPECT_EQ(report["numberB"], "13800000000");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["bmdn"], "13800000000");
}

}  // namespace
