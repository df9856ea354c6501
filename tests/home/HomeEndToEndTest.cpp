// Activity layouts against the in-process sandbox: the five pages downloaded and
// cached per page and user, served from the cache without a server, the sandbox's
// switches reaching the defaults and the failure paths.

#include "sandbox/SandboxFixture.h"

#include "core/EBF.h"
#include "core/PreferencesMgr.h"
#include "home/ActivityManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/TempHome.h"

namespace {

using kvn::ActivityManager;

// The five pages that getActivities fetches together; "mysign" is not among them, and the first
// test checks that its cache stays empty.
const std::vector<std::string> kDownloaded = {"home", "wealth", "mywealth", "my", "superrecharge"};

// Reduces a layout to the layoutModel number of each section, in order, so whole pages compare as
// short integer lists; every section's layoutModel must be non-null.
std::vector<std::int32_t> layoutTypes(const kvn::ActivityLayout& layout) {
    std::vector<std::int32_t> types;
    for (const auto& section : layout) types.push_back(section.layoutModel->layoutModel);
    return types;
}

class HomeEndToEndTest : public sandboxtest::SandboxFixture {
protected:
    void SetUp() override {
        SandboxFixture::SetUp();
        // The earlier ServerBase is kept so that TearDown can restore it after the test has
        // pointed the setting at the sandbox.
        saved_ = fnd::Settings::shared().value("ServerBase");
        fnd::Settings::shared().set("ServerBase", server().url(""));
        // Resetting the shared manager drops sections and download state left by an earlier test,
        // so each test starts from an empty table.
        ActivityManager::reset();
    }
    void TearDown() override {
        ActivityManager::reset();
        // If there was no earlier value, the setting is written as JSON null instead of being left
        // on the sandbox's address.
        fnd::Settings::shared().set("ServerBase", saved_.value_or(fnd::Json(nullptr)));
    }
    static ActivityManager& manager() { return ActivityManager::shareInstance(); }

    // getActivities, then waits until every page's reply is in the table.
    void downloadAll() {
        manager().getActivities();
        ASSERT_TRUE(runUntil(
            [] {
                for (const auto& page : kDownloaded)
                    if (!manager().activitiesDic().count(page)) return false;
                return true;
            },
            30));
    }
    void signIn() {
        // The sandbox's member account supplies the login record stored as the information string;
        // login type "1" marks the user as signed in, and "0" later signs them out.
        const auto account = server().account(sandboxtest::kMember);
        ASSERT_TRUE(account);
        kvn::EBF::InformationStringWrite(fnd::writeJson((*account)["loginRecord"]));
        kvn::EBF::setlogin_type("1");
    }
    template <class F>
    void freshly(F update) {
        bool done = false;
        (manager().*update)([&done] { done = true; });
        ASSERT_TRUE(runUntil([&] { return done; }, 30));
    }

private:
    kvntest::TempHome home_;
    std::optional<fnd::Json> saved_;
};

TEST_F(HomeEndToEndTest, PagesAreDownloadedCachedPerUserAndServedWithoutTheServer) {
    downloadAll();
    const auto loggedOutHome = layoutTypes(manager().getHomeViewActivity());
    EXPECT_EQ(loggedOutHome, (std::vector<std::int32_t>{1, 2, 3, 15, 16, 5, 6, 14, 17, 13}));
    EXPECT_EQ(layoutTypes(manager().getTSVHomeViewActivity()), (std::vector<std::int32_t>{12, 3, 18, 4, 7}));
    for (const auto& page : kDownloaded)
        EXPECT_TRUE(kvn::PreferencesMgr::getActivities(page)) << "cached logged out: " << page;
    EXPECT_FALSE(kvn::PreferencesMgr::getActivities("mysign")) << "not downloaded with the others";

    // Signed in: the same pages under the user's own keys, the logged-in variants.
    signIn();
    // The table already holds logged-out entries for every page, so presence alone would pass at
    // once; the wait also requires the logged-in shapes of 11 home sections and 7 items in the
    // first "my" section.
    manager().updateActivitiesOnAccountChanged();
    ASSERT_TRUE(runUntil(
        [] {
            const auto& table = manager().activitiesDic();
            for (const auto& page : kDownloaded)
                if (!table.count(page)) return false;
            return table.at("home").size() == 11 && table.at("my").front().activityModels->size() == 7;
        },
        30));
    const auto loggedInHome = layoutTypes(manager().getHomeViewActivity());
    EXPECT_EQ(loggedInHome, (std::vector<std::int32_t>{1, 2, 7, 3, 15, 16, 5, 6, 14, 17, 13}));
    // The signed-in cached text is kept so it can be compared later with what the logged-out key
    // returns.
    const auto userText = kvn::PreferencesMgr::getActivities("home");

    // No server: every page from its cached text, for the user signed in.
    server().stop();
    ActivityManager::reset();
    EXPECT_EQ(layoutTypes(manager().getHomeViewActivity()), loggedInHome);
    EXPECT_EQ(manager().getMyViewActivity().front().activityModels->size(), 7u);
    // Signed out again: the logged-out texts, kept apart.
    kvn::EBF::InformationStringWrite("{}");
    kvn::EBF::setlogin_type("0");
    ActivityManager::reset();
    EXPECT_EQ(layoutTypes(manager().getHomeViewActivity()), loggedOutHome);
    // A different text under the same page name shows that each user's cache sits under its own
    // key.
    EXPECT_NE(kvn::PreferencesMgr::getActivities("home"), userText);
    EXPECT_EQ(manager().getMyViewActivity().front().activityModels->size(), 6u);
}

TEST_F(HomeEndToEndTest, SwitchesGiveDefaultsKeepOldSectionsAndAnnounceEmptyReplies) {
    std::vector<std::string> posted;
    // The token keeps the observer registered for the rest of the test.
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        "Home_View_Activity_changed_notification", [&](const fnd::Notification& n) { posted.push_back(n.name); });
    freshly(&ActivityManager::updateHomeViewActivity);
    const auto served = layoutTypes(manager().getHomeViewActivity());
    // The sandbox's default reply gives the 10-section home, the baseline for the failure cases
    // below.
    ASSERT_EQ(served.size(), 10u);

    server().setLayoutReply("home", sandbox::LayoutReply::Failure);
    freshly(&ActivityManager::updateHomeViewActivity);
    EXPECT_EQ(layoutTypes(manager().getHomeViewActivity()), served) << "old sections kept";

    server().setLayoutReply("home", sandbox::LayoutReply::EmptyBody);
    freshly(&ActivityManager::updateHomeViewActivity);
    EXPECT_EQ(layoutTypes(manager().getHomeViewActivity()), served);
    // The failed reply and the empty-body reply are each announced as well, which gives three
    // notifications.
    EXPECT_EQ(posted.size(), 3u) << "every fresh download is announced";

    // Only an empty section list replaces the old sections, and it replaces them with the three
    // built-in defaults.
    server().setLayoutReply("home", sandbox::LayoutReply::EmptyList);
    freshly(&ActivityManager::updateHomeViewActivity);
    const auto defaults = manager().getHomeViewActivity();
    EXPECT_EQ(layoutTypes(defaults), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(defaults[1].activityModels->front()->title, "Korvena移动");
    // The empty reply is what the cache now holds.
    ActivityManager::reset();
    EXPECT_EQ(layoutTypes(manager().getHomeViewActivity()), (std::vector<std::int32_t>{1, 2, 3}));
}

}  // namespace
