// The account, message, device and cipher handlers of the page bridge, and the
// answers of the handlers whose flows come later.

#include "web/WebFixture.h"

#include <regex>

#include <algorithm>
#include <filesystem>

#include "core/CommonFunc.h"
#include "core/EBF.h"
#include "core/FMDBManager.h"
#include "core/PreferencesMgr.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/LocalAnalyticsClient.h"
#include "platform/kits/LocalPushClient.h"
#include "platform/ui/WebsiteDataStore.h"
#include "web/WebBridgeHandlers.h"

namespace kvntest {
namespace {

// Fixture for the bridge handler tests: every test starts on a screen showing login.html and can
// count how often named notifications are posted while it runs.
class WebBridgeHandlersTest : public WebFixture {
protected:
    // The base SetUp runs first so that pushPage has a navigation stack to push onto; the pushed
    // screen is where every handler call in these tests is sent.
    void SetUp() override {
        WebFixture::SetUp();
        screen = pushPage(page("login.html"));
    }
    // Uses find rather than operator[], so asking about a name that was never posted returns 0 and
    // adds no entry to counts.
    int posts(const char* name) {
        auto it = counts.find(name);
        return it == counts.end() ? 0 : it->second;
    }
    // Adds one observer per name on the default center and keeps its token in tokens, so the
    // observers stay registered for the whole test; the name pointers are captured, so they must
    // outlive the test, as string literals do.
    void observe(std::initializer_list<const char*> names) {
        for (const char* name : names)
            tokens.push_back(fnd::NotificationCenter::defaultCenter().addObserver(name, [this, name](auto&) {
                ++counts[name];
            }));
    }

    std::shared_ptr<kvn::IndexViewController> screen;
    // Post counts keyed by notification name; only names passed to observe ever get an entry.
    std::map<std::string, int> counts;
    std::vector<fnd::ObserverToken> tokens;
};

TEST_F(WebBridgeHandlersTest, SetCustInfoStoresTheLoginAndLogsTheServicesIn) {
    auto push = std::make_shared<kit::LocalPushClient>(recorder);
    kit::PushClient::setShared(push);
    // Clearing chatLoggedIn first means the pendingChatLogin check below can only pass because
    // setCustInfo asked for a chat login.
    chatLoggedIn = false;
    observe({"login.user.changed.notification", "My_View_Activity_changed_notification"});
    // Stored as true so the check at the end shows that setCustInfo removes key_money_status.
    kvn::PreferencesMgr::saveMoneyStatus(true);
    // Starts signed out, so the isLogin check below can only pass because of the handler.
    login(false);

    const std::string record = R"({"LOGIN_NBR":"17000000002","PWD":"p","CUST_ID":"C2"})";
    EXPECT_EQ(answer(*screen, "setCustInfo", fnd::Json(record)), fnd::Json(""));
    // The record is stored exactly as the page sent it, not re-serialised.
    EXPECT_EQ(kvn::EBF::ReadInformationString(), record);
    EXPECT_TRUE(kvn::UserLoginDataManager::isLogin());
    EXPECT_EQ(posts("login.user.changed.notification"), 1);
    EXPECT_EQ(posts("My_View_Activity_changed_notification"), 1);
    EXPECT_EQ(push->alias(), "17000000002");
    EXPECT_TRUE(pendingChatLogin);
    EXPECT_FALSE(fnd::UserDefaults::standard().object("key_money_status"));

    // An object sent as such is its JSON text; anything not an object stores nothing.
    EXPECT_EQ(answer(*screen, "setCustInfo", fnd::Json::object({{"LOGIN_NBR", "17000000003"}})), fnd::Json(""));
    EXPECT_EQ(kvn::UserLoginDataManager::getLoginNum(), "17000000003");
    // None of these is a JSON object, whether invalid text, an array in text, a number or null, so
    // each one leaves the previous login number in place.
    for (const fnd::Json& bad : {fnd::Json("not json"), fnd::Json("[1]"), fnd::Json(7), fnd::Json()}) {
        EXPECT_EQ(answer(*screen, "setCustInfo", bad), fnd::Json(""));
        EXPECT_EQ(kvn::UserLoginDataManager::getLoginNum(), "17000000003");
    }
    // Only the two object records posted the change; none of the four rejected values posted
    // anything.
    EXPECT_EQ(posts("login.user.changed.notification"), 2);
}

TEST_F(WebBridgeHandlersTest, ReadsAndClearsTheStoredLogin) {
    observe({"loginout.user.changed.notification"});
    // No record: getCustInfo answers without data, getSession "".
    auto none = call(*screen, "getCustInfo");
    // Without a record, getCustInfo still replies exactly once but with no data, while getSession
    // answers an empty string.
    ASSERT_EQ(none.size(), 1u);
    EXPECT_FALSE(none[0].data);
    EXPECT_EQ(answer(*screen, "getSession"), fnd::Json(""));

    kvn::EBF::InformationStringWrite(R"({"CUST_ID":"客户42"})");
    EXPECT_EQ(answer(*screen, "getCustInfo"), fnd::Json(R"({"CUST_ID":"客户42"})"));
    // getSession is the base64 of the CUST_ID text, so non-ASCII ids are encoded as their bytes.
    EXPECT_EQ(answer(*screen, "getSession"), fnd::Json(kvn::CommonFunc::base64StringFromText("客户42")));

    EXPECT_EQ(answer(*screen, "login_type", fnd::Json("1")), fnd::Json(""));
    // deleteCustInfo removes the stored record and posts the logout notification once, but the
    // logged-in flag only changes when login_type is "0".
    EXPECT_EQ(answer(*screen, "deleteCustInfo"), fnd::Json(""));
    EXPECT_FALSE(kvn::EBF::ReadInformationString());
    EXPECT_TRUE(kvn::UserLoginDataManager::isLogin());   // until login_type says otherwise
    EXPECT_EQ(posts("loginout.user.changed.notification"), 1);
    EXPECT_EQ(answer(*screen, "login_type", fnd::Json("0")), fnd::Json(""));
    EXPECT_FALSE(kvn::UserLoginDataManager::isLogin());
}

TEST_F(WebBridgeHandlersTest, MessageListIsCompactTextWithTextValues) {
    EXPECT_EQ(answer(*screen, "getMessage"), fnd::Json("[]"));
    kvn::NewInfomationModel first;
    first.msgid = "m1";
    // Contains a quote, a newline and the byte 0xff, which is not valid UTF-8; the list must
    // escape the first two and turn the last into U+FFFD (EF BF BD).
    first.contentDesc = "说\"引号\"\n\xff";
    first.state = 1;
    first.date = "2026-01-01 08:00:00";
    kvn::FMDBManager::shareInstance().insertDataWithModel(first);
    kvn::NewInfomationModel second = first;
    second.msgid = "m2";
    kvn::FMDBManager::shareInstance().insertDataWithModel(second);

    // setMsgRead answers the whole list as one JSON text, not as a JSON array value.
    const auto list = answer(*screen, "setMsgRead", fnd::Json("m2"));
    ASSERT_TRUE(list.is_string());
    // No `": "` anywhere in the text is taken as proof that it is serialised compactly.
    EXPECT_EQ(list.get<std::string>().find("\": "), std::string::npos);   // compact
    const auto parsed = fnd::parseJson(list.get<std::string>());
    ASSERT_TRUE(parsed && parsed->is_array() && parsed->size() == 2);
    // Both rows were inserted with state 1; after m2 is marked, the row at index 1 reads "0". The
    // numbers come out as strings.
    EXPECT_EQ((*parsed)[0]["state"], "1");
    EXPECT_EQ((*parsed)[1]["state"], "0");
    EXPECT_EQ((*parsed)[0]["contentDesc"], "说\"引号\"\n\xEF\xBF\xBD");
    EXPECT_EQ((*parsed)[0]["date"], "2026-01-01 08:00:00");
    // The screen keeps the exact text it answered in messageList.
    EXPECT_EQ(screen->messageList, list.get<std::string>());
    // An unknown id changes nothing and still answers the whole list.
    EXPECT_EQ(answer(*screen, "setMsgRead", fnd::Json("nope")), list);
}

TEST_F(WebBridgeHandlersTest, DeviceIdentifiersStayTheSame) {
    const auto pair = answer(*screen, "getMacAddress");
    const auto parsed = fnd::parseJson(pair.get<std::string>());
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)["imei"], (*parsed)["mac"]);
    const auto stored = fnd::Keychain::get("XQDevices", "XQdeviceID");
    ASSERT_TRUE(stored);
    // The id in the keychain has 36 characters and no lowercase letters.
    EXPECT_EQ(stored->size(), 36u);
    EXPECT_TRUE(std::none_of(stored->begin(), stored->end(), [](char c) { return c >= 'a' && c <= 'z'; }));
    // Both values of the pair are the base64 of the keychain id.
    EXPECT_EQ((*parsed)["imei"], kvn::CommonFunc::base64StringFromText(*stored));
    // The app's data goes, the keychain stays: the same pair.
    fnd::AppPaths::removeContents(fnd::AppPaths::documents());
    EXPECT_EQ(answer(*screen, "getMacAddress"), pair);
    EXPECT_EQ(answer(*screen, "getDeviceId"), fnd::Json(kvn::PreferencesMgr::getDeviceId()));
    // serverVersion replies once, with the bundle's short version as its data.
    const auto version = call(*screen, "serverVersion");
    ASSERT_EQ(version.size(), 1u);
    EXPECT_EQ(version[0].data, fnd::Json(fnd::Bundle::shortVersion()));
}

TEST_F(WebBridgeHandlersTest, CiphersRoundTripAndEmptyGivesEmpty) {
    const auto cipher = answer(*screen, "encrypDataWithdes", fnd::Json("登录 {\"a\":1}"));
    ASSERT_TRUE(cipher.is_string());
    // The cipher text must differ from the input, and deciphering it gives back the mixed-script
    // input exactly.
    EXPECT_NE(cipher, fnd::Json("登录 {\"a\":1}"));
    EXPECT_EQ(answer(*screen, "decrypDataWithdes", cipher), fnd::Json("登录 {\"a\":1}"));
    EXPECT_EQ(answer(*screen, "encrypDataWithdes", fnd::Json("")), fnd::Json(""));
    EXPECT_EQ(answer(*screen, "decrypDataWithdes", fnd::Json("")), fnd::Json(""));
    // A call with no argument is treated like an empty text.
    EXPECT_EQ(answer(*screen, "encrypDataWithdes"), fnd::Json(""));
    // A text that does not decipher gives what the cipher helper gives for it: "".
    EXPECT_EQ(answer(*screen, "decrypDataWithdes", fnd::Json("!!not base64")), fnd::Json(""));
}

TEST_F(WebBridgeHandlersTest, RechargeHistoryTakesTextsOnly) {
    login(true);
    observe({"RECHARGE_NUMBER_CHANGED"});
    EXPECT_EQ(answer(*screen, "getRechargeHistory"), fnd::Json(""));
    // setRechargeHistory sends no reply at all.
    EXPECT_TRUE(call(*screen, "setRechargeHistory", fnd::Json("17000000001,17000000002")).empty());
    EXPECT_EQ(answer(*screen, "getRechargeHistory"), fnd::Json("17000000001,17000000002"));
    // None of these values is a text, so each is ignored: the history keeps its value and
    // RECHARGE_NUMBER_CHANGED is not posted again.
    for (const fnd::Json& ignored : {fnd::Json(170), fnd::Json(true), fnd::Json(), fnd::Json::object()})
        call(*screen, "setRechargeHistory", ignored);
    EXPECT_EQ(posts("RECHARGE_NUMBER_CHANGED"), 1);
    // An empty text is still a text: it clears the history and posts a second time.
    call(*screen, "setRechargeHistory", fnd::Json(""));
    EXPECT_EQ(posts("RECHARGE_NUMBER_CHANGED"), 2);
    EXPECT_EQ(answer(*screen, "getRechargeHistory"), fnd::Json(""));
}

TEST_F(WebBridgeHandlersTest, ClearingHandlers) {
    // clearWebCache answers first and reloads once the clearing has finished.
    auto store = std::make_shared<ui::CountingWebsiteDataStore>();
    ui::WebsiteDataStore::setShared(store);
    const auto id = web(*screen).callHandler("clearWebCache");
    // The reply is already there before settle runs, while the reload only happens after the
    // clearing finishes during settle.
    ASSERT_EQ(web(*screen).replies(id).size(), 1u);
    EXPECT_EQ(web(*screen).reloads(), 0);
    settle();
    EXPECT_EQ(web(*screen).reloads(), 1);
    EXPECT_EQ(store->cookieClears, 1);
    EXPECT_FALSE(store->cachesResponses());
    // Resets the shared store so the counting store is not used after this point.
    ui::WebsiteDataStore::setShared(nullptr);

    // clearUserInfo empties Documents without an answer; the keychain stays.
    login(true);
    // A stored message makes the empty select below show that the message table was cleared.
    kvn::FMDBManager::shareInstance().insertDataWithModel(kvn::NewInfomationModel{});
    // The known "KEPT" value shows that clearUserInfo does not touch the keychain.
    fnd::Keychain::set("XQDevices", "XQdeviceID", "KEPT");
    EXPECT_TRUE(call(*screen, "clearUserInfo").empty());
    EXPECT_FALSE(kvn::UserLoginDataManager::isLogin());
    EXPECT_FALSE(kvn::EBF::ReadInformationString());
    EXPECT_TRUE(kvn::FMDBManager::shareInstance().select().empty());
    EXPECT_EQ(fnd::Keychain::get("XQDevices", "XQdeviceID"), "KEPT");
    // Temporary files are removed later; the virtual clock runs until tmp is empty or no longer
    // exists.
    ASSERT_TRUE(VirtualClock::runUntil([] {
        return std::filesystem::is_empty(fnd::AppPaths::tmp()) || !std::filesystem::exists(fnd::AppPaths::tmp());
    }));
}

TEST_F(WebBridgeHandlersTest, TheTableAnswersAsItSays) {
    // A setting that is an object is answered as its compact JSON text; a null setting gives "".
    setSetting("NPWLoginSession", fnd::Json::object({{"body", fnd::Json::object({{"token", "T"}})}}));
    EXPECT_EQ(answer(*screen, "getNPWLoginSession"), fnd::Json(R"({"body":{"token":"T"}})"));
    setSetting("NPWLoginSession", nullptr);
    EXPECT_EQ(answer(*screen, "getNPWLoginSession"), fnd::Json(""));

    auto analytics = std::make_shared<kit::LocalAnalyticsClient>(recorder);
    kit::AnalyticsClient::setShared(analytics);
    // The argument becomes the name of exactly one recorded analytics event.
    EXPECT_EQ(answer(*screen, "umenganalytics", fnd::Json("event_1")), fnd::Json(""));
    ASSERT_EQ(analytics->events().size(), 1u);
    EXPECT_EQ(analytics->events()[0].name, "event_1");
    kit::AnalyticsClient::setShared(nullptr);

    // Every name is registered; the later flows answer "" or nothing, as their rows say.
    const auto names = kvn::webBridgeHandlerNames();
    // There are 44 registered names, and each one must have a handler on the screen's bridge.
    EXPECT_EQ(names.size(), 44u);
    for (const auto& name : names) EXPECT_TRUE(screen->bridge()->hasHandler(name)) << name;
    for (const char* name : {"getPhotoAlbum", "callUniPay", "callUniShare", "alibabaPay", "getCity"})
        EXPECT_EQ(answer(*screen, name), fnd::Json("")) << name;
    // The position as "longitude, latitude" (the getCity above may have located it already).
    const auto position = answer(*screen, "localInfo");
    // Each coordinate is a signed number with exactly six decimals, joined by a comma and a space.
    EXPECT_TRUE(position.is_string() &&
                std::regex_match(position.get<std::string>(), std::regex(R"(-?\d+\.\d{6}, -?\d+\.\d{6})")))
        << position;
    // These handlers send no reply.
    for (const char* name : {"setShareContent", "makemoney", "onlineService", "openPhone", "getCamera", "wxpay",
                             "phoneBook", "toVelMora", "gotoXiaoHao", "getVerifiedSuccessData", "goHomePage",
                             "copyContentToPasteboard", "callNumberActivation", "callModifyNumberActivationOrder",
                             "pullUpRealName", "updateRealName", "forgetPassword"})
        EXPECT_TRUE(call(*screen, name).empty()) << name;
    // A name with no handler is answered with "received".
    EXPECT_EQ(answer(*screen, "noSuchHandler"), fnd::Json("received"));

    // A new load through the screen makes a new bridge; the old one is dropped.
    auto old = screen->bridge();
    // Reloading the page gives the screen a new bridge and makes the old bridge inactive.
    screen->loadPage();
    EXPECT_NE(screen->bridge(), old);
    EXPECT_FALSE(old->isActive());

    // Calls after the screen is gone are dropped.
    auto view = screen->indexWebView();
    rootNav()->popViewController(false);
    screen.reset();
    settle();
    static_cast<ScriptedWebView&>(*view).callHandler("getMessage");
}

}  // namespace
}  // namespace kvntest
