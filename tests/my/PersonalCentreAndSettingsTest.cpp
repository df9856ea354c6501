// The personal centre (rows, verified predicate, mask, reminder icon, the certification
// merge) and the settings (sections and taps by login, cache texts, logout's ten steps).

#include "my/MyFixture.h"

#include "core/DocumentsCleanup.h"
#include "core/UserLoginDataManager.h"
#include "my/KVNNewMyViewController.h"
#include "my/MyPersonalCenterViewController.h"
#include "my/MySetViewController.h"
#include "realname/JVRDocumentUploadViewController.h"
#include "realname/JVRRealNameInfoViewController.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Keychain.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

#include <algorithm>
#include <filesystem>

namespace {

using kvn::MyPersonalCenterViewController;
using kvn::MySetViewController;
using ui::IndexPath;

// isVerified is true only when isRealName is "0" and cnName is present, non-empty and not "未实名认证".
// A missing value on either side gives false.
TEST(PersonalCentreRules, VerifiedAndMask) {
    const struct {
        std::optional<std::string> isRealName, cnName;
        bool verified;
    } cases[] = {{"0", "张三", true},         {"0", "未实名认证", false}, {"0", "", false},
                 {"0", std::nullopt, false}, {"1", "张三", false},       {std::nullopt, "张三", false}};
    for (const auto& c : cases)
        EXPECT_EQ(MyPersonalCenterViewController::isVerified(c.isRealName, c.cnName), c.verified)
            << c.isRealName.value_or("none") << "/" << c.cnName.value_or("none");
    // maskedName replaces the first character with "*" and keeps the rest, counting characters. A
    // one-character name becomes just "*", and an emoji counts as one character.
    EXPECT_EQ(MyPersonalCenterViewController::maskedName("张三丰"), "*三丰");
    EXPECT_EQ(MyPersonalCenterViewController::maskedName("王"), "*");
    EXPECT_EQ(MyPersonalCenterViewController::maskedName("😀明"), "*明");
}

TEST(SettingsRules, CacheTexts) {
    // Zero bytes gives the nothing-to-clear text. Any other size is divided by 1048576 and shown
    // to two decimals, so 1572864 gives 1.50 and 5000 gives 0.00, which still asks for
    // confirmation.
    EXPECT_EQ(MySetViewController::cacheMessage(0), "当前无可清理的缓存！");
    EXPECT_EQ(MySetViewController::cacheMessage(1048576), "缓存大小为1.00M,确定要清理缓存么?");
    EXPECT_EQ(MySetViewController::cacheMessage(1572864), "缓存大小为1.50M,确定要清理缓存么?");
    EXPECT_EQ(MySetViewController::cacheMessage(5000), "缓存大小为0.00M,确定要清理缓存么?");
}

class PersonalCentreTest : public mytest::MyFixture {
protected:
    std::shared_ptr<MyPersonalCenterViewController> open() {
        auto screen = MyPersonalCenterViewController::create();
        // The screen is pushed without animation and the run loop is settled, so its appearance
        // work, including the certification fetch, has begun.
        rootNav()->pushViewController(screen, false);
        settle();
        return screen;
    }
    static std::shared_ptr<ui::TableViewCell> row(const std::shared_ptr<MyPersonalCenterViewController>& screen,
                                                  int r, int s) {
        // Reloading on every call makes the cell read the current record, even when writeRecord
        // has changed it without reopening the screen.
        screen->myTable()->reloadData();
        screen->myTable()->layoutIfNeeded();
        return screen->myTable()->cellForRowAtIndexPath(IndexPath::forRow(r, s));
    }
    static std::string value(const std::shared_ptr<ui::TableViewCell>& cell) {
        // The first label in the content view that is not the cell's textLabel is the value text.
        // "(none)" marks a row with no such label.
        for (const auto& view : cell->contentView()->subviews())
            if (auto label = std::dynamic_pointer_cast<ui::Label>(view); label && label != cell->textLabel())
                return label->text();
        return "(none)";
    }
};

TEST_F(PersonalCentreTest, FetchMergesTheCertificationAndRowsReadTheRecord) {
    signInAs(mytest::kDemoNumber, [](fnd::Json& r) {
        r["isrealname"] = "0";
        r["cnName"] = "沙盒用户";
        r["CERTIMELIMIT"] = "kept";
        r.erase("headImageUrl");
    });
    auto screen = open();
    // The drain waits for the certification request sent when the screen opened, and for its merge
    // into the record.
    drain();
    EXPECT_EQ(screen->myTable()->style(), ui::TableViewStyle::Grouped);
    const auto record = kvn::UserLoginDataManager::getUserLoginDictionary();
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["CERNAME"], "沙盒用户");
    EXPECT_EQ((*record)["cnName"], "沙盒用户") << "the record's own cnName stays";
    EXPECT_EQ((*record)["CERCERTI_ADDR"], "%E5%8C%97%E4%BA%AC%E5%B8%82") << "stored as received";
    EXPECT_EQ((*record)["CERTIMELIMIT"], "20200101-20400101");
    EXPECT_NE((*record)["CERTT_TI_HT_URL"].get<std::string>().find("face_4_480x640.png"), std::string::npos);
    EXPECT_EQ((*record)["isRealName"], "0") << "this screen renames nothing";
    EXPECT_EQ((*record)["TOKEN"], "sandbox-token-17012345678");

    EXPECT_EQ(value(row(screen, 1, 0)), "沙盒用户");
    EXPECT_EQ(value(row(screen, 2, 0)), mytest::kDemoNumber);
    // The avatar is tagged 3. With the headImageUrl key absent it has no border, whereas an empty
    // string (see the unverified test) gives the bordered round avatar.
    auto avatar = std::dynamic_pointer_cast<ui::ImageView>(row(screen, 0, 0)->contentView()->viewWithTag(3));
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->borderWidth(), 0) << "no head address: the small default picture";
    auto realName = row(screen, 0, 1);
    // Masking the verified name hides only its first character.
    EXPECT_EQ(value(realName), "*盒用户");
    EXPECT_EQ(screen->matchRate(), "0.86") << "read from the merged record's certificationInfo";

    // The tap follows the same predicate.
    realName = row(screen, 0, 1);
    // A verified real-name row opens the real-name info page.
    screen->myTable()->simulateTapRow(IndexPath::forRow(0, 1));
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<kvn::JVRRealNameInfoViewController>(rootNav()->topViewController()))
        << "the real-name info page";
}

// The sandbox's odd subscribers: a one-character name, no "timelimit" and no face-match
// score; and a reply whose "MESSAGE" is not JSON.
TEST_F(PersonalCentreTest, OddRepliesKeepTheRecordAndShowTheirRows) {
    // This subscriber's reply has a null timelimit, a one-character name and no face-match score.
    signInAs("17055556666", [](fnd::Json& r) {
        r["isrealname"] = "0";
        r["CERTIMELIMIT"] = "20100101-20300101";
    });
    auto screen = open();
    drain();
    auto record = kvn::UserLoginDataManager::getUserLoginDictionary();
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["CERTIMELIMIT"], "20100101-20300101") << "a null timelimit keeps the stored one";
    EXPECT_EQ((*record)["CERNAME"], "王");
    EXPECT_FALSE(record->contains("CERTI_ZM_URL"));
    EXPECT_EQ((*record)["memberStatus"], 101) << "stored unchanged";
    EXPECT_EQ(value(row(screen, 0, 1)), "*");
    // The row's right-hand icon is tagged 5. A verified row without a score shows the reminder
    // icon.
    auto arrow = std::dynamic_pointer_cast<ui::ImageView>(row(screen, 0, 1)->contentView()->viewWithTag(5));
    EXPECT_EQ(arrow->image(), ui::Image::named("me_ic_remind.png")) << "verified without a score";
    // Popping the screen lets the next open() start a fresh screen and a fresh fetch.
    rootNav()->popViewController(false);
    settle();

    signInAs("17044445555", [](fnd::Json& r) { r["isrealname"] = "0"; });
    const auto before = kvn::UserLoginDataManager::getUserLoginDictionary();
    screen = open();
    drain();
    EXPECT_EQ(kvn::UserLoginDataManager::getUserLoginDictionary(), before) << "rewritten unchanged";
    // The masked name comes from the record's cnName, because the reply merged nothing.
    EXPECT_EQ(value(row(screen, 0, 1)), "*护用户") << "the rows read the record again";
}

TEST_F(PersonalCentreTest, UnverifiedRowsAndTheReminderIcon) {
    writeRecord({{"LOGIN_NBR", "17000000009"}, {"isrealname", "0"}, {"cnName", "未实名认证"},
                 {"headImageUrl", ""}, {"nickName", ""}});
    auto screen = open();
    drain();
    // An unverified record shows "未实名" in the real-name row, and an empty nickName shows "暂无昵称".
    EXPECT_EQ(value(row(screen, 0, 1)), "未实名");
    EXPECT_EQ(value(row(screen, 1, 0)), "暂无昵称");
    auto avatar = std::dynamic_pointer_cast<ui::ImageView>(row(screen, 0, 0)->contentView()->viewWithTag(3));
    EXPECT_EQ(avatar->borderWidth(), 2) << "an empty head address is still the round bordered avatar";
    // An unverified row opens the document upload screen instead of the info page.
    screen->myTable()->simulateTapRow(IndexPath::forRow(0, 1));
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<kvn::JVRDocumentUploadViewController>(rootNav()->topViewController()))
        << "the certification screen";
    rootNav()->popViewController(false);

    // The record is rewritten in place; row() reloads it. A null certiHtScore keeps the reminder
    // icon, while a score of "88" switches to the arrow.
    writeRecord({{"LOGIN_NBR", "17000000009"}, {"isrealname", "0"}, {"cnName", "王"},
                 {"certificationInfo", {{"certiHtScore", nullptr}}}});
    auto arrow = std::dynamic_pointer_cast<ui::ImageView>(row(screen, 0, 1)->contentView()->viewWithTag(5));
    EXPECT_EQ(value(row(screen, 0, 1)), "*");
    EXPECT_EQ(arrow->image(), ui::Image::named("me_ic_remind.png"));
    writeRecord({{"LOGIN_NBR", "17000000009"}, {"isrealname", "0"}, {"cnName", "王"},
                 {"certificationInfo", {{"certiHtScore", "88"}}}});
    arrow = std::dynamic_pointer_cast<ui::ImageView>(row(screen, 0, 1)->contentView()->viewWithTag(5));
    EXPECT_EQ(arrow->image(), ui::Image::named("my-右箭头.png"));
}

class SettingsTest : public mytest::MyFixture {
protected:
    std::shared_ptr<MySetViewController> open() {
        auto screen = MySetViewController::create();
        rootNav()->pushViewController(screen, false);
        settle();
        return screen;
    }
    void tap(const std::shared_ptr<MySetViewController>& screen, int r, int s) {
        // Reloading first makes the sections match the current login, and the ASSERT fails if the
        // index path cannot be tapped.
        screen->myTable()->reloadData();
        screen->myTable()->layoutIfNeeded();
        ASSERT_TRUE(screen->myTable()->simulateTapRow(IndexPath::forRow(r, s))) << r << "," << s;
        settle();
    }
    std::string topUrl() {
        // When the top screen is not a web page, a fixed text is returned, so the comparison fails
        // legibly.
        auto page = pushedScreen();
        return page ? page->url : "(not a web page)";
    }
};

TEST_F(SettingsTest, SectionsAndTapsLoggedOut) {
    auto screen = open();
    // Logged out there are three sections. Four rows lead to the login page, row 3 of section 2
    // opens the about page, and the first row of sections 0 and 2 is a spacer.
    EXPECT_EQ(screen->myTable()->numberOfSections(), 3);
    const std::string login = server->url() + "/app/xq/html/login.html";
    for (const auto& [r, s] : std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {1, 2}, {2, 2}}) {
        tap(screen, r, s);
        EXPECT_EQ(topUrl(), login) << r << "," << s;
        rootNav()->popViewController(false);
        settle();
    }
    tap(screen, 3, 2);
    EXPECT_EQ(topUrl(), server->url() + "/app/xq/html/xq_about.html");
    rootNav()->popViewController(false);
    const auto depth = rootNav()->viewControllers().size();
    tap(screen, 0, 0);
    tap(screen, 0, 2);
    EXPECT_EQ(rootNav()->viewControllers().size(), depth) << "spacer rows do nothing";
}

TEST_F(SettingsTest, TapsLoggedIn) {
    signInAs(mytest::kDemoNumber, [](fnd::Json& r) {
        r["isrealname"] = "0";
        r["cnName"] = "未实名认证";
    });
    auto screen = open();
    // Logged in adds a fourth section, the logout one. Row 1 of section 0 opens certification only
    // for an unverified record, so the record is re-signed as verified before row 2 is tapped.
    EXPECT_EQ(screen->myTable()->numberOfSections(), 4);
    tap(screen, 1, 0);
    EXPECT_TRUE(std::dynamic_pointer_cast<kvn::JVRDocumentUploadViewController>(rootNav()->topViewController()));
    rootNav()->popViewController(false);

    signInAs(mytest::kDemoNumber, [](fnd::Json& r) {
        r["isrealname"] = "0";
        r["cnName"] = "沙盒用户";
    });
    tap(screen, 2, 0);
    EXPECT_NE(topUrl().find("loginJVRSSO"), std::string::npos);
    EXPECT_NE(topUrl().find("payPswdreSet.do"), std::string::npos);
    rootNav()->popViewController(false);
    tap(screen, 1, 2);
    EXPECT_EQ(topUrl(), server->url() + "/app/xq/html/xq_customerService.html");
    rootNav()->popViewController(false);

    // The form is pushed, then given the login number.
    std::optional<std::string> given;
    bool pushedFirst = false;
    // A class registered under the feedback controller's name records, through openWith, whether
    // the form is already on top and which loginNum it gets. It is unregistered at the end so that
    // no later test sees it.
    ui::ClassRegistry::Operations operations;
    operations.named["openWith"] = std::function<void(ui::ViewController&, const fnd::Json&)>(
        [&](ui::ViewController& form, const fnd::Json& fields) {
            pushedFirst = rootNav()->topViewController().get() == &form;
            given = fields["loginNum"].get<std::string>();
        });
    ui::ClassRegistry::shared().registerViewController<kvn::MySuperViewController>("KVNFeedbackViewController",
                                                                                    std::move(operations));
    tap(screen, 2, 2);
    EXPECT_TRUE(pushedFirst);
    EXPECT_EQ(given, mytest::kDemoNumber);
    ui::ClassRegistry::shared().unregisterClass("KVNFeedbackViewController");
}

TEST_F(SettingsTest, CacheClearingAlwaysClearsTheWebsiteData) {
    auto screen = open();
    // With the disk cache empty, the size is zero and the nothing-to-clear alert shows. The
    // website data is cleared all the same.
    ui::ImageCache::shared().clearDisk();
    tap(screen, 1, 1);
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "当前无可清理的缓存！");
    EXPECT_EQ(webData->dataClears, 1);
    alerts[0]->simulateTapButton(0);

    const auto cached = ui::ImageCache::shared().directory() / "stored.png";
    std::filesystem::create_directories(cached.parent_path());
    // Two mebibytes of bytes make the alert read 2.00M.
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(cached, std::string(2 * 1048576, 'x')));
    tap(screen, 1, 1);
    alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "缓存大小为2.00M,确定要清理缓存么?");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确定");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(1), "取消");
    EXPECT_EQ(webData->dataClears, 2) << "cleared right after the alert, whatever the answer";
    // Button 1 cancels and leaves the file. Button 0 on the next alert clears the disk to zero
    // bytes.
    alerts[0]->simulateTapButton(1);
    EXPECT_TRUE(fnd::AppPaths::fileExists(cached)) << "取消 keeps the pictures";
    tap(screen, 1, 1);
    ui::AlertView::visibleAlerts()[0]->simulateTapButton(0);
    EXPECT_EQ(ui::ImageCache::shared().diskSize(), 0u);
}

TEST_F(SettingsTest, LogoutRunsItsStepsInOrder) {
    signInAs(mytest::kDemoNumber);
    std::vector<std::string> steps;
    // Each hook records the web-data counters at the moment its step runs, which fixes the order.
    // Cookies are cleared once before chat logoff. Caches are cleared twice before cleanWeb, and
    // Documents still exist when it runs.
    kvn::RoutingServices::shared().logoffChat = [&] {
        steps.push_back("chat off, cookies " + std::to_string(webData->cookieClears) + ", cache " +
                        std::to_string(webData->cacheClears));
    };
    auto cleanWeb = fnd::NotificationCenter::defaultCenter().addObserver("cleanWeb", [&](const fnd::Notification&) {
        steps.push_back("cleanWeb, cache " + std::to_string(webData->cacheClears) + ", documents " +
                        (fnd::AppPaths::fileExists(kvn::EBF::InformationText()) ? "full" : "empty"));
    });
    auto screen = open();
    screen->myTable()->layoutIfNeeded();

    auto button = std::dynamic_pointer_cast<ui::Button>(
        screen->myTable()->cellForRowAtIndexPath(IndexPath::forRow(0, 3))->contentView()->subviews().front());
    ASSERT_TRUE(button);
    button->simulateTap();
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "温馨提示");
    // Cancelling leaves the user logged in and runs none of the steps.
    alerts[0]->simulateTapButton(1);  // 取消
    EXPECT_TRUE(kvn::UserLoginDataManager::isLogin());
    EXPECT_TRUE(steps.empty());

    button->simulateTap();
    ui::AlertView::visibleAlerts()[0]->simulateTapButton(0);  // 确定
    EXPECT_EQ(steps, (std::vector<std::string>{"chat off, cookies 1, cache 0", "cleanWeb, cache 2, documents full"}));
    EXPECT_EQ(webData->cookieClears, 2);
    EXPECT_EQ(webData->cacheClears, 3);
    EXPECT_FALSE(kvn::UserLoginDataManager::isLogin());
    EXPECT_FALSE(kvn::UserLoginDataManager::getUserLoginDictionary()) << "Documents emptied";
    const auto entries = recorder->entries();
    // The push recorder must show the alias set to an empty string.
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [](const std::string& e) { return e.find("Push.setAlias(\"\"") != std::string::npos; }));
    ASSERT_TRUE(pushedScreen());
    EXPECT_EQ(pushedScreen()->url, server->url() + "/app/xq/html/login.html#cleartag=clear");
    // Two controllers remain: the root and the login page.
    EXPECT_EQ(rootNav()->viewControllers().size(), 2u) << "the settings screen was popped";
}

TEST_F(SettingsTest, TheCleanUpSparesALoginWrittenJustAfter) {
    signInAs(mytest::kDemoNumber);
    const auto documents = fnd::AppPaths::documents();
    std::filesystem::create_directories(documents / "photos");
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(documents / "photos" / "a.jpg", "x"));
    std::error_code ignored;
    // The error code keeps a failed link creation from throwing. The checks below still require
    // that no link is left behind.
    std::filesystem::create_directory_symlink(fnd::AppPaths::library(), documents / "library-link", ignored);
    auto screen = open();
    // Signing in at once after logout runs while the clean-up may still be working, and the new
    // login record must survive it.
    screen->loginOut();
    signInAs("17087654321");  // a new login at once, while the clean-up may still run
    drain();
    EXPECT_EQ(kvn::UserLoginDataManager::getLoginNum(), "17087654321");
    EXPECT_FALSE(fnd::AppPaths::fileExists(documents / "photos"));
    EXPECT_FALSE(fnd::AppPaths::fileExists(documents / "library-link"));
    EXPECT_TRUE(std::filesystem::exists(fnd::AppPaths::library())) << "a link is removed, never followed";
}

TEST_F(SettingsTest, TheVpnSecretsLeaveTheKeychainAtLogout) {
    signInAs(mytest::kDemoNumber);
    using My = kvn::KVNNewMyViewController;
    // Both VPN secrets are stored under their keys next to an unrelated keychain item, which
    // logout must keep.
    ASSERT_TRUE(My::createKeychainValue("vpn-password-at-logout", "VPN_PASSWORD"));
    ASSERT_TRUE(My::createKeychainValue("psk-at-logout", "PSK"));
    ASSERT_TRUE(fnd::Keychain::set("other.service", "account", "kept"));
    open()->loginOut();
    // Reading the raw keychain file proves that the secret texts are gone from storage, not merely
    // unreachable by search.
    const auto file = fnd::AppPaths::readFile(fnd::Keychain::filePath()).value_or("");
    EXPECT_EQ(file.find("vpn-password-at-logout"), std::string::npos) << file;
    EXPECT_EQ(file.find("psk-at-logout"), std::string::npos) << file;
    EXPECT_FALSE(My::searchKeychainCopyMatching("VPN_PASSWORD"));
    EXPECT_FALSE(My::searchKeychainCopyMatching("PSK"));
    EXPECT_EQ(fnd::Keychain::get("other.service", "account"), "kept") << "other items stay";
}

}  // namespace
