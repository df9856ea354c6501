// The local VPN layer: the profile kept in Library, the status sequences of start and
// stop, the notifications on the main loop and the scripted errors.

#include "platform/device/VpnManager.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vpn_manager_test {

using namespace device;

// The fixture records the status read at each status notification's delivery into seen, counts
// configuration notifications, and drives completion-based calls on the virtual clock.
class VpnManagerTest : public kvntest::TempHomeTest {
protected:
    void SetUp() override {
        // The lambda reads manager->status() when the notification arrives rather than taking it
        // from the notification, so seen holds the status at delivery time.
        statusObserver = fnd::NotificationCenter::defaultCenter().addObserver(
            VpnManager::kStatusDidChange, [this](const fnd::Notification&) { seen.push_back(int(manager->status())); });
        configObserver = fnd::NotificationCenter::defaultCenter().addObserver(
            VpnManager::kConfigurationDidChange, [this](const fnd::Notification&) { ++configChanges; });
    }
    // The call runs until its completion fires and returns that completion's error, or nullopt on
    // success. If the clock runs out first, the expectation fails and the returned value is still
    // empty.
    std::optional<std::string> run(const std::function<void(VpnManager::Completion)>& call) {
        bool done = false;
        std::optional<std::string> result;
        call([&](const std::optional<std::string>& error) {
            result = error;
            done = true;
        });
        EXPECT_TRUE(clock.runUntil([&] { return done; }));
        return result;
    }
    // Every field is set away from its default, so the reload in the first test checks each one.
    // The shared-secret method is compared as 2 after loading.
    VpnProfile profile() {
        VpnProfile p;
        p.username = "kvn-tunnel";
        p.serverAddress = "10.20.30.40";
        p.passwordReference = fnd::Bytes{'p', 'w'};
        p.authenticationMethod = VpnProfile::kAuthenticationSharedSecret;
        p.sharedSecretReference = fnd::Bytes{'k'};
        p.useExtendedAuthentication = true;
        p.disconnectOnSleep = false;
        return p;
    }

    kvntest::VirtualClock clock;
    // Members are initialized in declaration order, so the clock exists before the manager.
    std::shared_ptr<LocalVpnManager> manager = std::make_shared<LocalVpnManager>();
    std::vector<int> seen;
    int configChanges = 0;
    fnd::ObserverToken statusObserver, configObserver;
};

TEST_F(VpnManagerTest, SavedProfileLoadsBackAndStaysPrivate) {
    // With no profile file, loading reports no error and leaves no configuration.
    EXPECT_FALSE(run([&](auto done) { manager->loadFromPreferences(done); })) << "nothing saved is no error";
    EXPECT_FALSE(manager->protocolConfiguration());
    manager->setProtocolConfiguration(profile());
    manager->setLocalizedDescription("Korvena通信VPN");
    manager->setEnabled(true);
    EXPECT_FALSE(run([&](auto done) { manager->saveToPreferences(done); }));
    // The configuration notification arrives through the loop, so the test waits for it before
    // counting. Exactly one save gives exactly one change.
    EXPECT_TRUE(clock.runUntil([&] { return configChanges > 0; })) << "the configuration change";
    EXPECT_EQ(configChanges, 1) << "a save posts the configuration change";

    struct stat info {};
    ASSERT_EQ(::stat(LocalVpnManager::profilePath().c_str(), &info), 0);
    // The saved profile must be readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600);

    // A new manager reads the file, so these checks prove the profile was written to disk and not
    // just kept in memory.
    auto fresh = std::make_shared<LocalVpnManager>();
    EXPECT_FALSE(run([&](auto done) { fresh->loadFromPreferences(done); }));
    ASSERT_TRUE(fresh->protocolConfiguration());
    const auto& loaded = *fresh->protocolConfiguration();
    EXPECT_EQ(loaded.username, "kvn-tunnel");
    EXPECT_EQ(loaded.serverAddress, "10.20.30.40");
    EXPECT_EQ(loaded.passwordReference, (fnd::Bytes{'p', 'w'}));
    EXPECT_EQ(loaded.authenticationMethod, 2);
    EXPECT_EQ(loaded.sharedSecretReference, (fnd::Bytes{'k'}));
    EXPECT_TRUE(loaded.useExtendedAuthentication);
    EXPECT_FALSE(loaded.disconnectOnSleep);
    EXPECT_EQ(fresh->localizedDescription(), "Korvena通信VPN");
    EXPECT_TRUE(fresh->isEnabled());

    // The JSON is cut off before its closing brace. Loading it must still report no error, and it
    // yields no profile.
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(LocalVpnManager::profilePath(), "{\"protocol\": [1], \"enabled\": 3"));
    auto broken = std::make_shared<LocalVpnManager>();
    EXPECT_FALSE(run([&](auto done) { broken->loadFromPreferences(done); })) << "a broken file loads as none";
    EXPECT_FALSE(broken->protocolConfiguration());
}

TEST_F(VpnManagerTest, StartAndStopGoThroughTheirStatuses) {
    // Without a saved profile, starting fails at once with this message and leaves the status
    // unchanged.
    EXPECT_EQ(manager->startVPNTunnel(), "no VPN profile is saved");
    EXPECT_EQ(manager->status(), VpnStatus::Disconnected);
    manager->setProtocolConfiguration(profile());
    run([&](auto done) { manager->saveToPreferences(done); });

    EXPECT_FALSE(manager->startVPNTunnel());
    ASSERT_TRUE(clock.runUntil([&] { return manager->status() == VpnStatus::Connected; }));
    EXPECT_TRUE(clock.runUntil([&] { return seen.size() >= 2; })) << "the connection's statuses";
    EXPECT_EQ(seen, (std::vector<int>{2, 3}));
    // Clearing seen keeps the start's notifications out of the stop's sequence.
    seen.clear();
    manager->stopVPNTunnel();
    // Stopping sets Disconnecting synchronously. Disconnected follows later on the loop.
    EXPECT_EQ(manager->status(), VpnStatus::Disconnecting);
    ASSERT_TRUE(clock.runUntil([&] { return manager->status() == VpnStatus::Disconnected; }));
    EXPECT_TRUE(clock.runUntil([&] { return seen.size() >= 2; })) << "the disconnection's statuses";
    EXPECT_EQ(seen, (std::vector<int>{5, 1}));
}

// Each scripted failure applies only to the next call of its kind: the second load succeeds.
TEST_F(VpnManagerTest, ScriptedErrorsFailOnce) {
    manager->failNextLoad("load broke");
    EXPECT_EQ(run([&](auto done) { manager->loadFromPreferences(done); }), "load broke");
    EXPECT_FALSE(run([&](auto done) { manager->loadFromPreferences(done); }));
    manager->failNextSave("save broke");
    EXPECT_EQ(run([&](auto done) { manager->saveToPreferences(done); }), "save broke");
    // A failed save posts no configuration notification.
    EXPECT_EQ(configChanges, 0) << "a failed save changes no configuration";
    manager->failNextStart("start broke");
    EXPECT_EQ(manager->startVPNTunnel(), "start broke");
    // Setting the status directly posts one notification, which is recorded as 4.
    manager->setStatus(VpnStatus::Reasserting);
    EXPECT_TRUE(clock.runUntil([&] { return !seen.empty(); })) << "the status change";
    EXPECT_EQ(seen, (std::vector<int>{4}));
}

}  // namespace vpn_manager_test
