// The version check and the token refresh against the in-process sandbox (and a
// loopback server for broken replies), on the virtual clock in a temporary app home:
// the update alerts, the optional alert's three-day throttle per offered version, the
// store-page button, and the refresh record that the once-a-day rule reads.

#include "shell/VersionChecker.h"

#include "core/CommonFunc.h"
#include "core/EBF.h"
#include "core/PostHttpRequest.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "sandbox/SandboxServer.h"
#include "shell/AppDelegate.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

namespace {

using namespace kvn;

// The number of seconds in one day, used to move the virtual clock by whole days in the throttle
// tests.
constexpr double kDay = 86400;
const std::string kMember = "17012345678";
const std::string kPlain = "17087654321";
const std::string kStoreUrl = "https://apps.example.test/app/id000000";

// The base fixture supplies the temporary home. This fixture adds the sandbox server, the virtual
// clock and a saved copy of each setting it changes.
class VersionCheckerTest : public kvntest::TempHomeTest {
protected:
    void SetUp() override {
        // Clears the opened URLs recorded so far, so the store-page checks see only this test's
        // taps.
        ui::Application::shared().reset();
        // Time strings are compared after formatting, so the zone is fixed to UTC for the test and
        // cleared again in TearDown.
        fnd::TimeZone::setDefault(fnd::TimeZone::utc());
        // The current values of both settings are saved before SetUp overwrites them, and TearDown
        // writes them back.
        remember("ServerBase");
        remember(VersionChecker::kAppStoreUrlSetting);
        fnd::Settings::shared().set(VersionChecker::kAppStoreUrlSetting, kStoreUrl);

        // The sandbox's options come from the settings. If none are found, the setup fails here.
        auto options = sandbox::SandboxServer::optionsFrom(fnd::Settings::shared());
        ASSERT_TRUE(options);
        server = std::make_unique<sandbox::SandboxServer>(std::move(*options));
        // The log callback may run on the server's threads, which is why it takes the same mutex
        // as requestLog().
        server->setRequestLog([this](const std::string& line) {
            std::lock_guard lock(logMutex_);
            requestLog_.push_back(line);
        });
        // A false result from start() counts as success here; any other result stops the test.
        ASSERT_FALSE(server->start());
        // Sends every request from the checker to the sandbox. Tests that need other replies point
        // ServerBase somewhere else.
        fnd::Settings::shared().set("ServerBase", server->url());
    }

    void TearDown() override {
        // The server may be null if SetUp stopped before creating it.
        if (server) server->stop();
        // Alerts left visible would carry over into the next test's alert counts.
        ui::AlertView::removeAllVisibleAlerts();
        ui::Application::shared().reset();
        fnd::TimeZone::setDefault(std::nullopt);
        // Every remembered value is written back, including null for a setting that had none.
        for (const auto& [name, value] : saved_) fnd::Settings::shared().set(name, value);
    }

    void remember(const std::string& name) {
        // value_or(null) records a setting that is absent as JSON null.
        saved_[name] = fnd::Settings::shared().value(name).value_or(fnd::Json(nullptr));
    }

    std::vector<std::string> requestLog() {
        std::lock_guard lock(logMutex_);
        return requestLog_;
    }

    // Lets every request under way finish and its completion run on the main loop.
    void settle() {
        // Runs the virtual clock for up to 30 seconds until no work is outstanding. It then drains
        // the completions queued on the main loop, which is where the alerts appear.
        ASSERT_TRUE(clock.runUntil([] { return fnd::PendingWork::outstanding() == 0; }, 30));
        fnd::RunLoop::main().runPending();
    }

    // The sandbox logs a request after it has answered: wait for the line.
    bool waitForLog(std::size_t lines) {
        // Returns false if fewer than `lines` entries arrive within 30 virtual seconds.
        return clock.runUntil([&] { return requestLog().size() >= lines; }, 30);
    }

    // Runs one version check to its end.
    void checkAndWait() {
        VersionChecker::shared()->checkVersion();
        settle();
    }

    void logIn(const std::string& number) {
        const auto account = server->account(number);
        ASSERT_TRUE(account);
        // Stores the sandbox account's login record as the signed-in customer and sets the login
        // type, so that refreshToken has a number and a token to send.
        EBF::InformationStringWrite(fnd::writeJson((*account)["loginRecord"]));
        EBF::setlogin_type("1");
    }

    static std::vector<std::shared_ptr<ui::AlertView>> alerts() { return ui::AlertView::visibleAlerts(); }
    static fnd::UserDefaults& defaults() { return fnd::UserDefaults::standard(); }
    // Empty when no dictionary is stored under the key. The tests use this to show that no
    // optional alert was recorded.
    static std::optional<fnd::Json> throttle() { return defaults().dictionary(VersionChecker::kThrottleKey); }
    static std::optional<std::string> stored(const char* key) { return defaults().string(key); }

    static fnd::Json offer(const std::string& mustUpdate, const std::string& version) {
        // Builds the data object of an update reply. In these tests mustUpdate "0" gives the
        // optional alert and "1" the forced one.
        return fnd::Json{{"hasNew", "1"}, {"mustUpdate", mustUpdate}, {"message", "新版本"}, {"version", version}};
    }

    kvntest::VirtualClock clock;
    std::unique_ptr<sandbox::SandboxServer> server;

private:
    // The settings to restore in TearDown, keyed by name.
    std::map<std::string, fnd::Json> saved_;
    std::mutex logMutex_;
    std::vector<std::string> requestLog_;
};

// ---- version check -----------------------------------------------------------------------

TEST_F(VersionCheckerTest, NoNewVersionShowsNothingAndStoresTheFlag) {
    server->setUpdateMode(sandbox::UpdateMode::None);
    checkAndWait();
    EXPECT_TRUE(alerts().empty());
    // The flag is stored as the string "0" even though nothing is shown.
    EXPECT_EQ(defaults().string("key_has_new_version"), "0");
    EXPECT_FALSE(throttle());
}

TEST_F(VersionCheckerTest, OptionalUpdateShowsOnceAndRecordsTheTimeFirst) {
    server->setUpdateMode(sandbox::UpdateMode::Optional);
    checkAndWait();

    ASSERT_EQ(alerts().size(), 1u);
    const auto alert = alerts().front();
    EXPECT_EQ(alert->tag(), VersionChecker::kOptionalAlertTag);
    EXPECT_EQ(alert->title(), "更新提示");
    EXPECT_EQ(alert->message(), "新版本上线：首页焕新，充值更便捷。");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "取消更新");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "立即更新");
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(defaults().string("key_has_new_version"), "1");
    // The record maps the offered version to the list of times it was shown. After the first
    // showing it holds a single time, the current one.
    const fnd::Json expected = {{"9.9.0", fnd::Json::array({VersionChecker::getNowTimeString()})}};
    EXPECT_EQ(throttle(), expected);

    // The same offer later the same day: nothing more.
    alert->dismissWithClickedButtonIndex(0, false);
    // The same version at the same virtual time falls inside the three-day window, so no second
    // alert appears.
    checkAndWait();
    EXPECT_TRUE(alerts().empty());
}

TEST_F(VersionCheckerTest, RequestIsTheEncipheredOsAndVersionOnItsOwnConnection) {
    kvntest::LoopbackServer loopback;
    loopback.on("POST", VersionChecker::kUpdateInfoPath, [](const kvntest::RecordedRequest&) {
        // The loopback's reply is enciphered with the body key and sent as base64 text, the same
        // form the request body is decoded from below.
        fnd::Json envelope = {{"CODE", "0000"}, {"data", offer("1", "9.9.1")}};
        return kvntest::LoopbackResponse{
            200, {}, CommonFunc::base64StringFromText(fnd::writeJson(envelope), CommonFunc::bodyKey())};
    });
    fnd::Settings::shared().set("ServerBase", loopback.url(""));

    VersionChecker::shared()->checkVersion();
    // Waits up to 30 virtual seconds for the alert itself to appear.
    ASSERT_TRUE(clock.runUntil([] { return !ui::AlertView::visibleAlerts().empty(); }, 30));

    const auto requests = loopback.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // The body must decode to exactly this JSON: os "3" and the bundle's short version.
    EXPECT_EQ(CommonFunc::textFromBase64String(requests[0].body, CommonFunc::bodyKey()),
              R"({"os":"3","version":")" + fnd::Bundle::shortVersion() + R"("})");
    // mustUpdate "1" in the reply gives the forced alert.
    EXPECT_EQ(alerts().front()->tag(), VersionChecker::kForcedAlertTag);
}

TEST_F(VersionCheckerTest, BrokenRepliesShowNothing) {
    const std::string key = CommonFunc::bodyKey();
    const auto cipher = [&](const std::string& text) { return CommonFunc::base64StringFromText(text, key); };
    // Each case holds a name for the failure message, the HTTP status and the raw body the
    // loopback returns.
    const struct {
        const char* name;
        int status;
        std::string body;
    } cases[] = {
        {"html", 200, "<html>busy</html>"},
        {"empty", 200, ""},
        {"not an object", 200, cipher(R"(["hasNew","1"])")},
        {"no data", 200, cipher(R"({"CODE":"0000"})")},
        {"data not an object", 200, cipher(R"({"data":"1"})")},
        {"hasNew a number", 200, cipher(R"({"data":{"hasNew":1,"mustUpdate":"1","version":"2"}})")},
        {"mustUpdate unknown", 200, cipher(R"({"data":{"hasNew":"1","mustUpdate":"2","version":"2"}})")},
        {"mustUpdate a number", 200, cipher(R"({"data":{"hasNew":"1","mustUpdate":0,"version":"2"}})")},
        {"server error", 500, "oops"},
    };
    // Each case gets a new loopback, so its request count starts at zero.
    for (const auto& c : cases) {
        kvntest::LoopbackServer loopback;
        loopback.on("POST", VersionChecker::kUpdateInfoPath, [&c](const kvntest::RecordedRequest&) {
            return kvntest::LoopbackResponse{c.status, {}, c.body};
        });
        fnd::Settings::shared().set("ServerBase", loopback.url(""));
        VersionChecker::shared()->checkVersion();
        settle();
        // Exactly one request arrived, so the check was sent and it was the reply that got
        // rejected.
        EXPECT_EQ(loopback.requests().size(), 1u) << c.name;
        EXPECT_TRUE(alerts().empty()) << c.name;
        // No throttle record is written either, so a broken reply never counts as a showing.
        EXPECT_FALSE(throttle()) << c.name;
    }
}

TEST_F(VersionCheckerTest, TransportErrorShowsNothing) {
    server->setUpdateMode(sandbox::UpdateMode::Forced);
    // Nothing listens on the closed port, so the request fails before any reply arrives.
    fnd::Settings::shared().set("ServerBase", "http://127.0.0.1:" + std::to_string(kvntest::LoopbackServer::closedPort()));
    VersionChecker::shared()->checkVersion();
    settle();
    EXPECT_TRUE(alerts().empty());
}

TEST_F(VersionCheckerTest, ForcedUpdateShowsOnEveryCheckAndOpensTheStorePage) {
    server->setUpdateMode(sandbox::UpdateMode::Forced);
    checkAndWait();
    checkAndWait();

    // Forced alerts have no throttle: two checks give two alerts, and no record is written.
    ASSERT_EQ(alerts().size(), 2u) << "no throttle";
    for (const auto& alert : alerts()) {
        EXPECT_EQ(alert->tag(), VersionChecker::kForcedAlertTag);
        EXPECT_EQ(alert->numberOfButtons(), 1);
        // A cancel index of -1 means the forced alert has no cancel button; its single button is
        // the upgrade button.
        EXPECT_EQ(alert->cancelButtonIndex(), -1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "升级");
        EXPECT_EQ(alert->message(), "当前版本已停止服务，请升级到最新版本。");
    }
    EXPECT_FALSE(throttle());

    // Tapping that button opens the store URL that SetUp put in the kAppStoreUrlSetting setting.
    ASSERT_TRUE(alerts().back()->simulateTapButton(0));
    EXPECT_EQ(ui::Application::shared().openedURLs(), std::vector<std::string>{kStoreUrl});
}

TEST_F(VersionCheckerTest, OptionalAlertOpensTheStorePageOnlyFromItsSecondButton) {
    auto& checker = *VersionChecker::shared();
    // updateToNewVersion takes the reply's data object directly, without going through the
    // network.
    checker.updateToNewVersion(offer("0", "3.0"));
    ASSERT_EQ(alerts().size(), 1u);
    // Button 0 is the cancel button; it closes the alert and opens nothing.
    ASSERT_TRUE(alerts().front()->simulateTapButton(0));
    EXPECT_TRUE(ui::Application::shared().openedURLs().empty()) << "取消更新 only closes";
    EXPECT_TRUE(alerts().empty());

    // Three full days after the showing, the same version may show again.
    clock.advance(3 * kDay);
    checker.updateToNewVersion(offer("0", "3.0"));
    ASSERT_EQ(alerts().size(), 1u);
    ASSERT_TRUE(alerts().front()->simulateTapButton(1));
    EXPECT_EQ(ui::Application::shared().openedURLs(), std::vector<std::string>{kStoreUrl});
}

// The throttle counts whole days from the latest showing: after two days and
// twenty-three hours nothing shows; three full days later it shows and the time is
// appended.
TEST_F(VersionCheckerTest, OptionalAlertReturnsAfterThreeFullDays) {
    auto& checker = *VersionChecker::shared();
    const std::string first = VersionChecker::getNowTimeString();
    checker.updateToNewVersion(offer("0", "V"));
    EXPECT_EQ(alerts().size(), 1u);

    const struct {
        double after;  // seconds since the first showing
        bool shows;
    } steps[] = {{kDay, false}, {2 * kDay, false}, {3 * kDay - 3600, false}, {3 * kDay, true}, {4 * kDay, false}};
    double at = 0;
    std::size_t expectedAlerts = 1;
    std::vector<std::string> expectedTimes = {first};
    for (const auto& step : steps) {
        // The clock moves by the gap since the previous step, so `after` stays measured from the
        // first showing.
        clock.advance(step.after - at);
        at = step.after;
        // needToCheckVersion must agree with whether updateToNewVersion then shows an alert.
        EXPECT_EQ(checker.needToCheckVersion("V"), step.shows) << step.after / kDay << " days";
        checker.updateToNewVersion(offer("0", "V"));
        if (step.shows) {
            ++expectedAlerts;
            expectedTimes.push_back(VersionChecker::getNowTimeString());
        }
        EXPECT_EQ(alerts().size(), expectedAlerts) << step.after / kDay << " days";
    }
    // V's list keeps every showing time in order: the first one and the one at three days.
    EXPECT_EQ(throttle(), (fnd::Json{{"V", expectedTimes}}));
    // W has no entry, so it may show at once.
    EXPECT_TRUE(checker.needToCheckVersion("W")) << "another version has no record";
}

TEST_F(VersionCheckerTest, AnotherOfferedVersionReplacesTheRecord) {
    auto& checker = *VersionChecker::shared();
    checker.updateToNewVersion(offer("0", "V"));
    clock.advance(kDay);
    // A different version shows at once, one day later. The stored dictionary then holds only W
    // with the new time.
    checker.updateToNewVersion(offer("0", "W"));
    EXPECT_EQ(alerts().size(), 2u);
    EXPECT_EQ(throttle(), (fnd::Json{{"W", {VersionChecker::getNowTimeString()}}}));
    EXPECT_TRUE(checker.needToCheckVersion("V")) << "V's entry was dropped";
}

TEST_F(VersionCheckerTest, UnreadableRecordCountsAsShownJustNow) {
    // None of these hold a list of readable times for V: an unparsable string, an empty list, a
    // bare string in place of a list, and a number.
    const fnd::Json records[] = {
        {{"V", {"not a date"}}},
        {{"V", fnd::Json::array()}},
        {{"V", "2020-01-01 00:00:00"}},
        {{"V", {7}}},
    };
    for (const auto& record : records) {
        defaults().set(VersionChecker::kThrottleKey, record);
        // Each of these counts as a showing just now, so needToCheckVersion refuses and no alert
        // appears.
        EXPECT_FALSE(VersionChecker::shared()->needToCheckVersion("V")) << record.dump();
        VersionChecker::shared()->updateToNewVersion(offer("0", "V"));
        EXPECT_TRUE(alerts().empty()) << record.dump();
        // The unreadable record is left exactly as it was.
        EXPECT_EQ(throttle(), record) << "left as it was";
    }
    defaults().set(VersionChecker::kThrottleKey, "not a dictionary");
    // A value that is not a dictionary at all counts as no record, so the alert may show.
    EXPECT_TRUE(VersionChecker::shared()->needToCheckVersion("V"));
}

// ---- token refresh -----------------------------------------------------------------------

TEST_F(VersionCheckerTest, RefreshWithoutTokenSendsAndStoresNothing) {
    // The token is empty here, and below the customer information is deleted entirely. Neither
    // refresh may send anything.
    EBF::InformationStringWrite(R"({"LOGIN_NBR":"17012345678","TOKEN":""})");
    VersionChecker::shared()->refreshToken();
    EBF::deleteCustInfo();
    VersionChecker::shared()->refreshToken();
    settle();
    // No request reached the sandbox, and neither refresh key was written.
    EXPECT_TRUE(requestLog().empty());
    EXPECT_FALSE(stored(VersionChecker::kRefreshDayKey));
    EXPECT_FALSE(stored(VersionChecker::kRefreshNumberKey));
}

TEST_F(VersionCheckerTest, AcceptedRefreshStoresTheDayAndTheNumber) {
    logIn(kMember);
    VersionChecker::shared()->refreshToken();
    settle();
    // The sandbox logs only after it has answered, so the log line is awaited even after settle().
    ASSERT_TRUE(waitForLog(1));
    // The day is stored as the text dayText gives for the current virtual time, and the number is
    // the one that was logged in.
    EXPECT_EQ(stored(VersionChecker::kRefreshDayKey), AppDelegate::dayText(fnd::Date::now()));
    EXPECT_EQ(stored(VersionChecker::kRefreshNumberKey), kMember);
    ASSERT_EQ(requestLog().size(), 1u);
    // The log line must start with the method, the path, status 200 and the success code.
    EXPECT_EQ(requestLog()[0].rfind("POST /app/logonin/refreshTokenJVR 200 CODE=0000", 0), 0u) << requestLog()[0];
}

// A refused token (or no reply at all) keeps the record as it was, so the next
// return to the foreground tries again.
TEST_F(VersionCheckerTest, RefusedOrFailedRefreshKeepsTheRecord) {
    // Seeds an earlier record with the other number. Both failures below must leave it untouched.
    defaults().set(VersionChecker::kRefreshDayKey, "20251230");
    defaults().set(VersionChecker::kRefreshNumberKey, kPlain);
    EBF::InformationStringWrite(R"({"LOGIN_NBR":"17012345678","TOKEN":"expired"})");

    VersionChecker::shared()->refreshToken();
    settle();
    ASSERT_TRUE(waitForLog(1));
    // The request went out, and the reply carried CODE=1001 rather than the success code.
    EXPECT_NE(requestLog()[0].find("CODE=1001"), std::string::npos) << requestLog()[0];

    logIn(kMember);
    // This time the login is valid, but nothing listens on the port, so no reply arrives.
    fnd::Settings::shared().set("ServerBase", "http://127.0.0.1:" + std::to_string(kvntest::LoopbackServer::closedPort()));
    VersionChecker::shared()->refreshToken();
    settle();

    EXPECT_EQ(stored(VersionChecker::kRefreshDayKey), "20251230");
    EXPECT_EQ(stored(VersionChecker::kRefreshNumberKey), kPlain);
}

// A success stores what the latest refresh captured, even one that sent nothing
// (two quick returns to the foreground, the user logged in to another number
// without a token in between).
TEST_F(VersionCheckerTest, SuccessStoresTheLatestCapture) {
    logIn(kMember);
    // The second call captures a number whose record has no token, so it sends nothing. The first
    // request's success then stores that latest capture.
    VersionChecker::shared()->refreshToken();
    EBF::InformationStringWrite(R"({"LOGIN_NBR":"17087654321"})");
    VersionChecker::shared()->refreshToken();
    settle();
    EXPECT_TRUE(waitForLog(1));
    // The stored number is kPlain, not kMember, because it comes from the last refreshToken call's
    // capture.
    EXPECT_EQ(stored(VersionChecker::kRefreshNumberKey), kPlain);
}

}  // namespace
