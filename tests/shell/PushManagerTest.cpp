// Push messages: what is stored, where an opened message leads (logged in or out),
// the kept message of a cold start, the My-tab hint and the unread dot, and the
// version marker and app key.

#include <gtest/gtest.h>

#include "core/BussCodeManager.h"
#include "core/FMDBManager.h"
#include "core/NewInfomationModel.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "shell/MessageViewController.h"
#include "shell/PushManager.h"
#include "shell/RoutingFixture.h"

namespace {

using namespace kvn;
using fnd::Json;
using kvntest::RecordingScreen;

class PushManagerTest : public kvntest::RoutingFixture {
protected:
    // A message the user opened from the notification list.
    static void open(const Json& payload) {
        PushManager::pushApplication(std::nullopt, payload, std::string("text"), true, true);
    }
    static std::size_t storedCount() { return FMDBManager::shareInstance().select().size(); }
    static std::optional<std::string> flag(const char* key) { return fnd::UserDefaults::standard().string(key); }
};

// Where an opened message leads.
TEST_F(PushManagerTest, OpenedMessageTargets) {
    const std::string loginPage = std::string(kServerBase) + "/app/xq/html/login.html";
    login(true);
    const std::string ssoPage = BussCodeManager::getBussCodeUrlWith(std::string("0901"));

    enum Outcome { Nothing, WebPresented, LoginPushed, MessageCentre, Chat, NewShell };
    const struct {
        const char* name;
        Json payload;
        bool loggedIn;
        Outcome outcome;
        std::string url;
    } cases[] = {
        {"sso page, logged out",
         {{"_j_msgid", "1"}, {"JumpPage", "3"}, {"SSOCode", "0901"}},
         false,
         LoginPushed,
         loginPage},
        {"sso page, logged in",
         {{"_j_msgid", "1"}, {"JumpPage", "3"}, {"SSOCode", "0901"}},
         true,
         WebPresented,
         ssoPage},
        {"sso code wins over the address",
         {{"_j_msgid", "1"}, {"JumpPage", "3"}, {"SSOCode", "0901"}, {"JumpUrl", "http://x.test/p"}},
         true,
         WebPresented,
         ssoPage},
        {"empty sso code, address, logged out",
         {{"_j_msgid", "1"}, {"JumpPage", "3"}, {"SSOCode", ""}, {"JumpUrl", "http://x.test/p"}},
         false,
         WebPresented,
         "http://x.test/p"},
        {"page as a number",
         {{"_j_msgid", 7}, {"JumpPage", 3}, {"JumpUrl", "http://x.test/n"}},
         true,
         WebPresented,
         "http://x.test/n"},
        {"page text with a tail",
         {{"_j_msgid", "1"}, {"JumpPage", "3 "}, {"JumpUrl", "http://x.test/t"}},
         true,
         WebPresented,
         "http://x.test/t"},
        {"web page without a target", {{"_j_msgid", "1"}, {"JumpPage", "3"}, {"JumpUrl", ""}}, true, Nothing, ""},
        {"message centre, logged in", {{"_j_msgid", "1"}, {"JumpPage", "2"}}, true, MessageCentre, ""},
        {"message centre, logged out", {{"_j_msgid", "1"}, {"JumpPage", "2"}}, false, LoginPushed, loginPage},
        {"main tab shell", {{"_j_msgid", "1"}, {"JumpPage", "1"}}, false, NewShell, ""},
        {"unknown page", {{"_j_msgid", "1"}, {"JumpPage", "9"}}, true, Nothing, ""},
        {"page not a number", {{"_j_msgid", "1"}, {"JumpPage", "web"}}, true, Nothing, ""},
        {"page of a wrong kind", {{"_j_msgid", "1"}, {"JumpPage", Json::array({3})}}, true, Nothing, ""},
        {"no page", {{"_j_msgid", "1"}}, true, Nothing, ""},
        {"chat service, logged in", {{"aps", {{"alert", "hi"}}}}, true, Chat, kCustomerService},
        {"chat service, logged out", {{"aps", {{"alert", "hi"}}}}, false, LoginPushed, loginPage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FMDBManager::shareInstance().clearAll();
        buildShell();
        beginPages = 0;
        auto shellBefore = shell;
        login(c.loggedIn);

        open(c.payload);
        settle();

        EXPECT_EQ(storedCount(), PushManager::isJpush(c.payload) ? 1u : 0u);
        auto shown = presented();
        auto pushed = pushedScreen();
        switch (c.outcome) {
            case Nothing:
                EXPECT_FALSE(shown);
                EXPECT_FALSE(pushed);
                break;
            case WebPresented: {
                auto web = std::dynamic_pointer_cast<RecordingScreen>(shown);
                ASSERT_TRUE(web);
                EXPECT_EQ(web->kind, "web");
                EXPECT_EQ(web->url, c.url);
                EXPECT_EQ(web->mesStr, std::optional<std::string>("mesStr"));
                break;
            }
            case LoginPushed:
                EXPECT_FALSE(shown);
                ASSERT_TRUE(pushed);
                EXPECT_EQ(pushed->url, c.url);
                EXPECT_EQ(pushed->mesStr, std::nullopt);
                break;
            case MessageCentre: {
                auto nav = std::dynamic_pointer_cast<PTLNavigationController>(shown);
                ASSERT_TRUE(nav);
                EXPECT_TRUE(std::dynamic_pointer_cast<MessageViewController>(nav->topViewController()));
                break;
            }
            case Chat: {
                auto nav = std::dynamic_pointer_cast<PTLNavigationController>(shown);
                ASSERT_TRUE(nav);
                auto chat = std::dynamic_pointer_cast<RecordingScreen>(nav->topViewController());
                ASSERT_TRUE(chat);
                EXPECT_EQ(chat->kind, "chat");
                EXPECT_EQ(chat->url, c.url);
                EXPECT_EQ(chat->type, 0);
                EXPECT_TRUE(chat->isHome());
                break;
            }
            case NewShell:
                EXPECT_EQ(beginPages, 1);
                EXPECT_NE(shell, shellBefore);
                break;
        }
        if (shown) shown->dismissViewController(false);
        settle();
    }
}

TEST_F(PushManagerTest, StoresMessagesOfThePushServiceOnly) {
    std::vector<std::shared_ptr<NewInfomationModel>> posted;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        PushManager::kMsgNotification, [&posted](const fnd::Notification& n) {
            if (auto* model = std::any_cast<std::shared_ptr<NewInfomationModel>>(&n.object)) posted.push_back(*model);
        });

    PushManager::insertNotificationData({{"aps", {{"alert", "a"}, {"badge", "5"}}},
                                         {"_j_msgid", 123456789012},
                                         {"BussCode", "0101"},
                                         {"JumpPage", "3"},
                                         {"JumpUrl", "http://x.test/p"},
                                         {"SSOCode", "0901"}},
                                        std::string("hello"));
    PushManager::insertNotificationData({{"aps", {{"alert", "from chat"}}}}, std::string("chat"));
    PushManager::insertNotificationData(Json::array({"_j_msgid"}), std::string("broken"));

    const auto rows = FMDBManager::shareInstance().select();
    ASSERT_EQ(rows.size(), 1u);
    const NewInfomationModel& row = rows[0];
    EXPECT_EQ(row.msgid, "123456789012");
    EXPECT_EQ(row.contentDesc, "hello");
    EXPECT_EQ(row.state, 1);
    EXPECT_EQ(row.bussCode, "0101");
    EXPECT_EQ(row.jumpPage, "3");
    EXPECT_EQ(row.jumpUrl, "http://x.test/p");
    EXPECT_EQ(row.sSOCode, "0901");
    // 2026-01-01 00:00:00 UTC in Shanghai.
    EXPECT_EQ(row.date, "2026-01-01 08:00:00");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(*posted[0], row);
    // The badge and the receipt go to the push client.
    EXPECT_EQ(recorder->names(), (std::vector<std::string>{"Push.setBadge", "Push.handleRemoteNotification"}));
    EXPECT_EQ(recorder->last("Push", "setBadge")->args, Json::array({5}));
}

TEST_F(PushManagerTest, InAppMessageWithoutApsReportsNoBadge) {
    PushManager::insertNotificationData({{"_j_msgid", "9"}, {"content", "c"}}, std::string("c"));
    EXPECT_EQ(recorder->size(), 0u);
    EXPECT_EQ(storedCount(), 1u);
}

TEST_F(PushManagerTest, DateCarriesTheCalendarYearOnTheLastDayOfTheYear) {
    fnd::Clock::useVirtual(1767139200.0);  // 2025-12-31 00:00:00 UTC
    PushManager::insertNotificationData({{"_j_msgid", "1"}}, std::string("x"));
    EXPECT_EQ(FMDBManager::shareInstance().select().at(0).date, "2025-12-31 08:00:00");
}

TEST_F(PushManagerTest, MessageOpenedBeforeTheShellIsKeptAndRoutedOnce) {
    login(true);
    // The intro pages are the root: no navigation controller, no shell.
    shell.reset();
    window->setRootViewController(ui::ViewController::create());

    open({{"_j_msgid", "1"}, {"JumpPage", "3"}, {"JumpUrl", "http://x.test/p"}});
    settle();
    EXPECT_TRUE(PushManager::hasPendingPush());
    EXPECT_FALSE(presented());
    EXPECT_EQ(storedCount(), 1u);

    // Still no shell: nothing happens.
    PushManager::routePendingPush();
    EXPECT_TRUE(PushManager::hasPendingPush());

    buildShell();
    PushManager::routePendingPush();
    settle();
    auto web = std::dynamic_pointer_cast<RecordingScreen>(presented());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->url, "http://x.test/p");
    EXPECT_FALSE(PushManager::hasPendingPush());

    presented()->dismissViewController(false);
    settle();
    PushManager::routePendingPush();
    settle();
    EXPECT_FALSE(presented());
    EXPECT_EQ(storedCount(), 1u);
}

TEST_F(PushManagerTest, LoginPageOfAColdStartWaitsForTheShellsNavigationController) {
    login(false);
    // The launch advertisement in its own navigation controller is the root.
    shell.reset();
    auto advertisement = PTLNavigationController::create(ui::ViewController::create());
    window->setRootViewController(advertisement);

    open({{"_j_msgid", "1"}, {"JumpPage", "2"}});
    settle();
    EXPECT_EQ(advertisement->viewControllers().size(), 1u);

    buildShell();
    PushManager::routePendingPush();
    settle();
    auto page = pushedScreen();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->url, std::string(kServerBase) + "/app/xq/html/login.html");
}

TEST_F(PushManagerTest, MainShellMessageAtColdStartBuildsTheShellOnce) {
    shell.reset();
    window->setRootViewController(ui::ViewController::create());
    open({{"_j_msgid", "1"}, {"JumpPage", "1"}});
    EXPECT_EQ(beginPages, 0);

    buildShell();
    PushManager::routePendingPush();
    EXPECT_EQ(beginPages, 1);
    EXPECT_FALSE(PushManager::hasPendingPush());
}

TEST_F(PushManagerTest, HintIsArmedOnlyByAPositiveCountAndRefreshesTheShell) {
    PushManager::updateNewMyVCMsgHint(0);
    PushManager::updateNewMyVCMsgHint(-3);
    EXPECT_EQ(flag(PushManager::kMyVCNewIconKey), std::nullopt);

    hintRefreshes = 0;
    PushManager::updateNewMyVCMsgHint(2);
    EXPECT_EQ(flag(PushManager::kMyVCNewIconKey), "YES");
    EXPECT_EQ(hintRefreshes, 1);

    PushManager::clearNewMyVCIconHint();
    EXPECT_EQ(flag(PushManager::kMyVCNewIconKey), "NO");
    EXPECT_EQ(hintRefreshes, 2);
}

TEST_F(PushManagerTest, HintShowsOnlyWhileSomethingIsUnread) {
    PushManager::updateNewMyVCMsgHint(1);
    EXPECT_FALSE(PushManager::isNewMyVCIconHint());

    PushManager::insertNotificationData({{"_j_msgid", "1"}}, std::string("x"));
    EXPECT_TRUE(PushManager::isNewMyVCIconHint());

    PushManager::upDateWithState(std::string("1"), std::string("1"));  // the state text is not passed on
    EXPECT_FALSE(PushManager::isNewMyVCIconHint());
}

TEST_F(PushManagerTest, UnreadDotCountsTheConversationWhileItIsShown) {
    PushManager::isUpdateShowCustomerService("YES");
    const struct {
        const char* name;
        bool chatLoggedIn;
        std::shared_ptr<kit::Message> latest;
        bool dot;
    } cases[] = {
        {"chat account not logged in yet", false, nullptr, true},
        {"conversation without messages", true, nullptr, true},
        {"latest message unread", true, kvntest::chatMessage(1, "a", false), true},
        {"latest message read", true, kvntest::chatMessage(1, "a", true), false},
    };
    for (const auto& c : cases) {
        chatLoggedIn = c.chatLoggedIn;
        conversation->latest = c.latest;
        EXPECT_EQ(PushManager::isShowMsgDot(), c.dot) << c.name;
    }
    EXPECT_EQ(conversationAsked, std::string(kCustomerService) + "/0");

    conversation->latest = kvntest::chatMessage(1, "a", false);
    PushManager::isUpdateShowCustomerService("NO");
    EXPECT_FALSE(PushManager::isShowMsgDot());
}

TEST_F(PushManagerTest, LateChatLoginHasNoEffectOnTheConversationAsked) {
    chatLoggedIn = false;
    EXPECT_EQ(PushManager::getCustomerConversation(), nullptr);
    ASSERT_TRUE(pendingChatLogin);
    conversationAsked.clear();
    pendingChatLogin(true);
    EXPECT_TRUE(conversationAsked.empty());

    chatLoggedIn = true;
    EXPECT_EQ(PushManager::getCustomerConversation(), conversation);
}

TEST_F(PushManagerTest, MessageStoreIsClearedOncePerInstallation) {
    PushManager::insertNotificationData({{"_j_msgid", "1"}}, std::string("x"));
    PushManager::fristUpdateMsgClearOldData();
    EXPECT_EQ(storedCount(), 0u);
    EXPECT_EQ(flag(PushManager::kUpdateMsgClearKey), "YES");

    PushManager::insertNotificationData({{"_j_msgid", "2"}}, std::string("y"));
    PushManager::fristUpdateMsgClearOldData();
    EXPECT_EQ(storedCount(), 1u);
}

TEST_F(PushManagerTest, UnreadablePreferencesAreNoFirstRunAndKeepTheMessages) {
    PushManager::insertNotificationData({{"_j_msgid", "1"}}, std::string("x"));
    auto& defaults = fnd::UserDefaults::standard();
    defaults.set("anything", "so that the file exists");
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(defaults.filePath(), "{ not json"));
    defaults.reloadFromDisk();

    PushManager::fristUpdateMsgClearOldData();
    EXPECT_EQ(storedCount(), 1u);
    EXPECT_EQ(flag(PushManager::kUpdateMsgClearKey), "YES");
}

TEST_F(PushManagerTest, IntroMarkerFollowsTheRunningVersion) {
    EXPECT_FALSE(PushManager::isNewAppVersion());
    PushManager::saveAppNewVersion();
    EXPECT_TRUE(PushManager::isNewAppVersion());
    fnd::UserDefaults::standard().set(PushManager::kAppVersionKey, "0.0.1");
    EXPECT_FALSE(PushManager::isNewAppVersion());
}

TEST_F(PushManagerTest, AppKeyOfTheRunningBundleIdentifier) {
    const std::string name = "PushAppKey." + fnd::Bundle::bundleIdentifier();
    setSetting(name, "0123456789abcdef01234567");
    EXPECT_EQ(PushManager::getJpushKey(), "0123456789abcdef01234567");
    setSetting(name, nullptr);
    EXPECT_EQ(PushManager::getJpushKey(), "");
}

TEST_F(PushManagerTest, ChatMessagesAreCustomerServiceModels) {
    EXPECT_TRUE(PushManager::isCustomerServiceModel(kvntest::chatMessage(1, "a")));
    EXPECT_FALSE(PushManager::isCustomerServiceModel(std::make_shared<NewInfomationModel>()));
    EXPECT_FALSE(PushManager::isCustomerServiceModel(std::any()));
}

}  // namespace
