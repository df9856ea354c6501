/*
 * Tests the chat helper against a kit whose calls a recorder captures. The areas covered are the
 * settings it loads and writes back, and the first login, which registers the account, stores the
 * name in the defaults and the password in the keychain, logs in and sets push options. The tests
 * also cover failures, overlapping calls, a change of login number and log-off, and what each
 * leaves stored. Each test calls logIn to set the app user's state, drives the helper, then lets
 * pending answers arrive with deliver or by advancing the virtual clock. The recorder gives call
 * order and counts, so tests can check what was or was not asked again.
 */
#include "ChatFixture.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

using namespace kvn;

namespace {

// Adds readers for where the helper keeps the account outside memory: the name under the defaults
// key "username" and the password in the keychain under the helper's service and account. An empty
// optional means nothing is stored.
class EMIMHelperTest : public kvntest::ChatTest {
protected:
    static std::optional<std::string> storedName() { return fnd::UserDefaults::standard().string("username"); }
    static std::optional<std::string> storedPassword() {
        return fnd::Keychain::get(EMIMHelper::kKeychainService, EMIMHelper::kKeychainAccount);
    }
    // Counts recorded calls of one method under "IM", so a test can tell whether registration or
    // login was asked for again.
    std::size_t calls(const char* method) const { return recorder->count("IM", method); }
};

}  // namespace

// A fresh helper has neither name nor password and writes its cname and an empty nickname to the
// defaults under CSEM_ keys.
TEST_F(EMIMHelperTest, CreationReadsTheStoresAndWritesDefaultsBack) {
    auto& h = helper();
    EXPECT_EQ(h.appkey, "test#korvena");
    EXPECT_EQ(h.cname, kService);
    EXPECT_EQ(h.nickname, "");
    EXPECT_FALSE(h.username);
    EXPECT_FALSE(h.password);
    auto& defaults = fnd::UserDefaults::standard();
    EXPECT_EQ(defaults.string("CSEM_cname"), kService);
    EXPECT_EQ(defaults.string("CSEM_nickname"), "");
    // No secret in the defaults, nor as a key.
    EXPECT_FALSE(defaults.object(kPassword));
    EXPECT_FALSE(defaults.object("test#korvena"));

    // An empty cname is ignored and the previous value kept, while a non-empty one replaces it and
    // is written to the defaults at once.
    h.setCname("");
    EXPECT_EQ(h.cname, kService);
    h.setCname("other");
    EXPECT_EQ(defaults.string("CSEM_cname"), "other");
}

TEST_F(EMIMHelperTest, LoggedOutAnswersNoAtOnceAndLeavesTheKitAlone) {
    // With the app user marked logged out, the helper must answer false synchronously and make no
    // kit call at all, not even registration.
    logIn(kNumber, /*flag*/ false);
    std::optional<bool> answer;
    helper().loginEasemobSDK([&](bool ok) { answer = ok; });
    EXPECT_EQ(answer, false);
    EXPECT_EQ(recorder->calls("IM").size(), 0u);
}

TEST_F(EMIMHelperTest, FirstLoginRegistersStoresThePairAndLogsIn) {
    logIn();
    std::optional<bool> answer;
    helper().loginEasemobSDK([&](bool ok) { answer = ok; });
    EXPECT_FALSE(answer);  // never inside the call
    deliver();
    EXPECT_EQ(answer, true);
    // The first login goes register, log in, then push options; the recorded text shows push
    // options called with 1.
    EXPECT_EQ(recorder->names(), (std::vector<std::string>{"IM.asyncRegisterNewAccount", "IM.asyncLoginWithUsername",
                                                            "IM.updatePushOptions"}));
    EXPECT_EQ(recorder->last("IM", "updatePushOptions")->text(), "IM.updatePushOptions(1)");
    EXPECT_EQ(storedName(), kNumber);
    EXPECT_EQ(storedPassword(), kPassword);
    EXPECT_TRUE(helper().isLoginSDK());
    EXPECT_EQ(im->loginUsername(), kNumber);

    // Logged in with the known pair: YES before the call returns.
    answer.reset();
    helper().loginEasemobSDK([&](bool ok) { answer = ok; });
    EXPECT_EQ(answer, true);
}

// An account already present before registration does not stop the login: chatLogin still succeeds
// and the name is stored.
TEST_F(EMIMHelperTest, ExistingAccountCountsAsRegistered) {
    logIn();
    im->addAccount(kNumber, kPassword);
    EXPECT_TRUE(chatLogin());
    EXPECT_EQ(storedName(), kNumber);
}

// A refused registration (code 1004) sets both fields to empty strings, which are present values
// unlike the empty optionals of a fresh helper. It stores nothing and never attempts a login.
TEST_F(EMIMHelperTest, RegistrationFailureEmptiesThePairInMemoryOnly) {
    logIn();
    im->failNextRegistration({1004, "refused"});
    EXPECT_FALSE(chatLogin());
    EXPECT_EQ(helper().username, "");
    EXPECT_EQ(helper().password, "");
    EXPECT_FALSE(storedName());
    EXPECT_FALSE(storedPassword());
    EXPECT_EQ(calls("asyncLoginWithUsername"), 0u);
}

// Registration succeeded before the login failed, so the pair stays in the defaults and the
// keychain while the name in memory is emptied.
TEST_F(EMIMHelperTest, LoginFailureAfterRegistrationKeepsTheStoredPair) {
    logIn();
    im->failNextLogin({1002, "not authorized"});
    EXPECT_FALSE(chatLogin());
    EXPECT_EQ(helper().username, "");
    EXPECT_EQ(storedName(), kNumber);
    EXPECT_EQ(storedPassword(), kPassword);

    // The next launch logs in with the stored pair, without registering again.
    EMIMHelper::reset();
    // After reset the helper reloads the stored name, and the following login uses the stored
    // pair, so the register count stays at one.
    EXPECT_EQ(helper().username, kNumber);
    EXPECT_TRUE(chatLogin());
    EXPECT_EQ(calls("asyncRegisterNewAccount"), 1u);
}

// Here the pair came from the stores after a reset. A network failure (1001) on login leaves both
// fields in memory unchanged, unlike the failure right after a fresh registration.
TEST_F(EMIMHelperTest, LoginFailureWithTheStoredPairKeepsIt) {
    logIn();
    ASSERT_TRUE(chatLogin());
    EMIMHelper::reset();
    // Logging off underneath the helper means the next chatLogin cannot answer at once and must
    // log in again.
    im->asyncLogoffWithUnbindDeviceToken(false, {});
    deliver();
    im->failNextLogin({1001, "network"});
    EXPECT_FALSE(chatLogin());
    EXPECT_EQ(helper().username, kNumber);
    EXPECT_EQ(helper().password, kPassword);
}

// Emptying the name is enough for isLoginSDK to say false even though the kit stayed logged in,
// and the next login registers again, giving two registrations.
TEST_F(EMIMHelperTest, KitLoggedInButPairEmptiedRegistersAgain) {
    logIn();
    ASSERT_TRUE(chatLogin());
    helper().username = "";
    EXPECT_FALSE(helper().isLoginSDK());
    EXPECT_TRUE(chatLogin());
    EXPECT_EQ(calls("asyncRegisterNewAccount"), 2u);
}

// Two logins started before any answer share one register-and-login sequence. Both callbacks wait
// for it and fire in the order they were given.
TEST_F(EMIMHelperTest, OverlappingLoginsAreEachAnsweredOnceInCallOrder) {
    logIn();
    std::vector<std::string> answers;
    helper().loginEasemobSDK([&](bool ok) { answers.push_back(std::string("first:") + (ok ? "YES" : "NO")); });
    helper().loginEasemobSDK([&](bool ok) { answers.push_back(std::string("second:") + (ok ? "YES" : "NO")); });
    EXPECT_TRUE(answers.empty());
    deliver();
    EXPECT_EQ(answers, (std::vector<std::string>{"first:YES", "second:YES"}));
    EXPECT_EQ(calls("asyncRegisterNewAccount"), 1u);
    EXPECT_EQ(calls("asyncLoginWithUsername"), 1u);
}

// Logging in as a different number logs the kit off and then runs a full register, login and push
// sequence for the new number, replacing the stored name.
TEST_F(EMIMHelperTest, APairOfAnotherLoginNumberIsForgotten) {
    logIn("17000000002");
    ASSERT_TRUE(chatLogin());
    logIn(kNumber);
    EXPECT_TRUE(chatLogin());
    EXPECT_EQ(recorder->names(),
              (std::vector<std::string>{"IM.asyncRegisterNewAccount", "IM.asyncLoginWithUsername",
                                        "IM.updatePushOptions", "IM.asyncLogoffWithUnbindDeviceToken",
                                        "IM.asyncRegisterNewAccount", "IM.asyncLoginWithUsername",
                                        "IM.updatePushOptions"}));
    EXPECT_EQ(im->loginUsername(), kNumber);
    EXPECT_EQ(storedName(), kNumber);
}

// Log-off unbinds with false and clears the stored pair and the name in memory but keeps cname. It
// then registers the app key again with null options.
TEST_F(EMIMHelperTest, LogoffForgetsTheAccountAndRegistersTheAppAgain) {
    logIn();
    ASSERT_TRUE(chatLogin());
    helper().asyncLogoffWithUnbindDeviceToke();
    deliver();
    EXPECT_FALSE(im->isLoggedIn());
    EXPECT_FALSE(storedName());
    EXPECT_FALSE(storedPassword());
    EXPECT_FALSE(helper().username);
    EXPECT_EQ(fnd::UserDefaults::standard().string("CSEM_cname"), kService);
    EXPECT_EQ(recorder->last("IM", "asyncLogoffWithUnbindDeviceToken")->text(),
              "IM.asyncLogoffWithUnbindDeviceToken(false)");
    EXPECT_EQ(recorder->last("IM", "registerSDKWithAppKey")->text(), R"(IM.registerSDKWithAppKey("test#korvena",null))");
}

namespace {

// A kit whose registration is answered 150 ms after it was asked for and whose login 50 ms
// after that, as a chat server over the network answers.
class SlowRegistrationKit : public kit::LocalInstantMessagingClient {
public:
    using LocalInstantMessagingClient::LocalInstantMessagingClient;
    void asyncRegisterNewAccount(const std::string& username, const std::string& password,
                                 kit::ImCompletion completion) override {
        LocalInstantMessagingClient::asyncRegisterNewAccount(username, password, delayed(0.150, std::move(completion)));
    }
    void asyncLoginWithUsername(const std::string& username, const std::string& password,
                                kit::ImCompletion completion) override {
        LocalInstantMessagingClient::asyncLoginWithUsername(username, password, delayed(0.050, std::move(completion)));
    }

private:
    // Wraps a completion so that, once the base kit answers, the answer is scheduled on the main
    // run loop after the delay. The error and the completion are copied into the timer block, and
    // a null completion is skipped when the timer fires.
    static kit::ImCompletion delayed(double seconds, kit::ImCompletion completion) {
        return [seconds, completion = std::move(completion)](const std::optional<kit::ImError>& error) {
            fnd::RunLoop::main().performAfter(seconds, [completion, error] {
                if (completion) completion(error);
            });
        };
    }
};

}  // namespace

// A logout while the first registration is pending must leave nothing stored and no login under
// way. Every delay tested (0, 20, 50 and 100 ms) falls before the registration answer at 150 ms.
TEST_F(EMIMHelperTest, ALogoutDuringTheFirstRegistrationLeavesNoAccountStored) {
    // The settings' logout: the chat logged off, then the user marked logged out. Or the
    // user only logged out (another app path), the chat left as it was.
    const struct { double after; bool chatLogoff; } cases[] = {
        {0, true}, {0.020, true}, {0.050, true}, {0.100, true}, {0.050, false},
    };
    // Each pass installs a new slow kit and resets the helper, so no state carries over from the
    // previous case.
    for (const auto& c : cases) {
        auto slow = std::make_shared<SlowRegistrationKit>(recorder);
        kit::InstantMessagingClient::setShared(slow);
        EMIMHelper::reset();
        logIn();
        std::optional<bool> answer;
        helper().loginEasemobSDK([&](bool ok) { answer = ok; });
        kvntest::VirtualClock::advance(c.after);
        if (c.chatLogoff) helper().asyncLogoffWithUnbindDeviceToke();
        logIn(kNumber, /*flag*/ false);
        // One second is more than both delays (0.150 + 0.050), so any late answer has already
        // arrived before the checks.
        kvntest::VirtualClock::advance(1);

        const std::string label = std::to_string(c.after) + (c.chatLogoff ? " with log-off" : " without");
        EXPECT_EQ(answer, false) << label;
        EXPECT_FALSE(storedName()) << label;
        EXPECT_FALSE(storedPassword()) << label;
        EXPECT_FALSE(helper().isLoginSDK()) << label;
        EXPECT_FALSE(helper().isLoginUnderWay()) << label;
        // The kit itself is only checked as logged off when the helper was asked to log it off.
        if (c.chatLogoff) {
            EXPECT_FALSE(slow->isLoggedIn()) << label;
        }

        // The next login, of a logged-in user, starts afresh and completes.
        logIn();
        std::optional<bool> again;
        helper().loginEasemobSDK([&](bool ok) { again = ok; });
        kvntest::VirtualClock::advance(1);
        EXPECT_EQ(again, true) << label;
        EXPECT_EQ(storedName(), kNumber) << label;
        helper().asyncLogoffWithUnbindDeviceToke();
        kvntest::VirtualClock::advance(1);
    }
}
