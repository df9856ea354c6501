/*
 * Tests PreferencesMgr, which keeps values in the standard user defaults under bar-separated key
 * paths and keeps some entries per logged-in number. It also moves activity replies into files
 * under the caches, reads a token from its own property list, and reports device facts, a device
 * id kept in the keychain, pinyin text and pay-order signature checks. The logged-in number comes
 * from the customer record that EBF writes, so login and logout here change which per-user entry
 * each call touches. The tests expect the defaults to start empty in the TempHomeTest home.
 */
#include "core/PreferencesMgr.h"

#include "core/AlertHook.h"
#include "core/AppMethod.h"
#include "core/CachedReplies.h"
#include "core/EBF.h"
#include "platform/device/DeviceInfo.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TempHome.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using fnd::Json;
using kvn::PreferencesMgr;

fnd::UserDefaults& defaults() { return fnd::UserDefaults::standard(); }

class PreferencesMgrTest : public kvntest::TempHomeTest {
protected:
    static void login(const std::string& number, const std::string& customerId = "") {
        Json record = {{"LOGIN_NBR", number}, {"PWD", "pw"}, {"TOKEN", "t"}};
        // CUST_ID is added only when given, because the top-up info key changes depending on
        // whether a customer id exists.
        if (!customerId.empty()) record["CUST_ID"] = customerId;
        kvn::EBF::InformationStringWrite(fnd::writeJson(record));
    }
    static void logout() { kvn::EBF::deleteCustInfo(); }
    static std::vector<std::string> contactIds() {
        std::vector<std::string> ids;
        // A contact with no recordID shows as "?", so such an entry would stand out in the
        // comparisons.
        for (const auto& contact : PreferencesMgr::selectXHContacts()) ids.push_back(contact->recordID.value_or("?"));
        return ids;
    }
};

// ---- Generic store ----------------------------------------------------------------------

TEST_F(PreferencesMgrTest, SaveKeepsSiblingsAtEveryLevel) {
    // Saving through a path creates each missing level as a dictionary, so top|mid|leaf becomes
    // {"mid":{"leaf":"v1"}} under the top-level key top.
    EXPECT_TRUE(PreferencesMgr::saveObject(Json("v1"), "top|mid|leaf"));
    EXPECT_EQ(defaults().object("top"), Json::parse(R"({"mid":{"leaf":"v1"}})"));

    EXPECT_TRUE(PreferencesMgr::saveObject(Json(2), "top|mid|other"));
    EXPECT_TRUE(PreferencesMgr::saveObject(Json::array({1, 2}), "top|side"));
    EXPECT_TRUE(PreferencesMgr::saveObject(Json::parse(R"({"x":1})"), "top|mid|leaf"));  // any kind replaced
    EXPECT_EQ(defaults().object("top"), Json::parse(R"({"mid":{"leaf":{"x":1},"other":2},"side":[1,2]})"));

    // getObject walks through dictionaries only; a path past a missing key or into a list gives
    // nullopt.
    EXPECT_EQ(PreferencesMgr::getObject("top|mid|leaf|x"), Json(1));
    EXPECT_EQ(PreferencesMgr::getObject("top|side"), Json::array({1, 2}));
    EXPECT_EQ(PreferencesMgr::getObject("top|mid|missing"), std::nullopt);
    EXPECT_EQ(PreferencesMgr::getObject("absent|mid"), std::nullopt);
    EXPECT_EQ(PreferencesMgr::getObject("top|side|0"), std::nullopt);  // a list is not a level
    // An empty path has no parts, so there is no entry to read.
    EXPECT_EQ(PreferencesMgr::getObject(""), std::nullopt);
}

TEST_F(PreferencesMgrTest, SaveRefusesToWriteThroughAValueThatIsNotADictionary) {
    defaults().set("text", "keep me");
    defaults().set("top", Json::parse(R"({"mid":"keep me too","list":[1]})"));

    const struct {
        const char* path;
    } cases[] = {{"text|k"}, {"top|mid|k"}, {"top|list|k"}, {"top|mid|deeper|k"}, {"text|a|b"}};
    // Each path crosses a text or a list before its last part. Every save returns false, and
    // nothing already stored is overwritten or turned into a dictionary.
    for (const auto& c : cases) EXPECT_FALSE(PreferencesMgr::saveObject(Json("new"), c.path)) << c.path;

    EXPECT_EQ(defaults().object("text"), Json("keep me"));
    EXPECT_EQ(defaults().object("top"), Json::parse(R"({"mid":"keep me too","list":[1]})"));
}

TEST_F(PreferencesMgrTest, SaveOfAMissingValueWritesNothing) {
    // A missing value and JSON null are both refused with false, on plain, nested and per-user
    // paths alike.
    EXPECT_FALSE(PreferencesMgr::saveObject(std::nullopt, "plain"));
    EXPECT_FALSE(PreferencesMgr::saveObject(Json(nullptr), "plain"));
    EXPECT_FALSE(PreferencesMgr::saveObject(std::nullopt, "nested|k"));
    EXPECT_FALSE(PreferencesMgr::saveObject(std::nullopt, "nested", "17000000001"));
    EXPECT_TRUE(PreferencesMgr::saveObject(Json("v"), ""));  // no parts: nothing to store
    EXPECT_EQ(defaults().dictionaryRepresentation(), Json::object());
}

TEST_F(PreferencesMgrTest, DeleteRemovesTheLeafOrTheWholeEntry) {
    PreferencesMgr::saveObject(Json("a"), "k|u1");
    PreferencesMgr::saveObject(Json("b"), "k|u2");
    // With a user, only that user's leaf is removed and the other user's entry stays.
    PreferencesMgr::deleteObject("k", "u1");
    EXPECT_EQ(defaults().object("k"), Json::parse(R"({"u2":"b"})"));

    // Deleting what was never stored leaves an empty dictionary behind.
    PreferencesMgr::deleteObject("RechargeHistoryNumberKey", "u1");
    EXPECT_EQ(defaults().object("RechargeHistoryNumberKey"), Json::object());

    // Without a user, the whole top-level entry is removed.
    PreferencesMgr::deleteObject("k");
    EXPECT_EQ(defaults().object("k"), std::nullopt);

    defaults().set("|odd", "x");  // a leading bar names the entry itself
    PreferencesMgr::deleteObject("|odd");
    EXPECT_EQ(defaults().object("|odd"), std::nullopt);

    defaults().set("flat", "keep me");  // a parent that is not a dictionary is left alone
    PreferencesMgr::deleteObject("flat|leaf");
    EXPECT_EQ(defaults().object("flat"), Json("keep me"));
}

// ---- Per-user entries ---------------------------------------------------------------------

TEST_F(PreferencesMgrTest, LoggedOutPerUserOperationsGiveTheirDefaults) {
    // Runs once with no record and once with a record whose number is empty. In both, the setters
    // write nothing, the contact calls return false, and each getter gives its logged-out value:
    // nullopt, "0", -1, true or an empty list.
    for (bool withRecord : {false, true}) {
        if (withRecord) login("");  // an empty login number counts as logged out
        PreferencesMgr::setRechargeHistoryNumber("13800000000");
        PreferencesMgr::setXiaoHaoFlag("1");
        PreferencesMgr::saveCaptital(5);
        PreferencesMgr::saveMoneyStatus(false);
        EXPECT_FALSE(PreferencesMgr::insertXHContact("42"));
        EXPECT_FALSE(PreferencesMgr::deleteXHContact("42"));
        EXPECT_FALSE(PreferencesMgr::isXHContact("42"));

        EXPECT_EQ(PreferencesMgr::getRechargeHistoryNumbers(), std::nullopt);
        EXPECT_EQ(PreferencesMgr::getXiaoHaoFlag(), "0");
        EXPECT_EQ(PreferencesMgr::getCaptital(), -1);
        EXPECT_EQ(PreferencesMgr::getCredit(), -1);
        EXPECT_TRUE(PreferencesMgr::getMoneyStatus());
        EXPECT_TRUE(PreferencesMgr::selectXHContacts().empty());
        EXPECT_EQ(defaults().dictionaryRepresentation(), Json::object()) << withRecord;
    }
}

TEST_F(PreferencesMgrTest, EachUserFindsOnlyItsOwnEntries) {
    login("17000000001");
    EXPECT_EQ(PreferencesMgr::getXiaoHaoFlag(), std::nullopt);  // logged in, nothing stored
    PreferencesMgr::setRechargeHistoryNumber("13800000000,13900000000");
    // Setting the flag to nullopt still stores something, since the flag then reads "0" where an
    // absent flag read nullopt.
    PreferencesMgr::setXiaoHaoFlag(std::nullopt);
    EXPECT_EQ(PreferencesMgr::getXiaoHaoFlag(), "0");

    login("17000000002");
    EXPECT_EQ(PreferencesMgr::getRechargeHistoryNumbers(), std::nullopt);
    PreferencesMgr::setRechargeHistoryNumber("13700000000");
    PreferencesMgr::setXiaoHaoFlag("1");

    login("17000000001");
    EXPECT_EQ(PreferencesMgr::getRechargeHistoryNumbers(), "13800000000,13900000000");
    // Both numbers' histories sit side by side in one dictionary keyed by login number.
    EXPECT_EQ(defaults().object("RechargeHistoryNumberKey"),
              Json::parse(R"({"17000000001":"13800000000,13900000000","17000000002":"13700000000"})"));

    PreferencesMgr::setRechargeHistoryNumber("");  // an empty text clears
    EXPECT_EQ(PreferencesMgr::getRechargeHistoryNumbers(), std::nullopt);
    login("17000000002");
    EXPECT_EQ(PreferencesMgr::getXiaoHaoFlag(), "1");
    // Clearing empties the dictionary for every number, not only the current one.
    PreferencesMgr::clearRechargeHistoryNumbers();
    EXPECT_EQ(defaults().object("RechargeHistoryNumberKey"), Json::object());
}

TEST_F(PreferencesMgrTest, FiguresKeepTheirDoubleValue) {
    login("17000000001");
    PreferencesMgr::saveCaptital(1234567.89);
    PreferencesMgr::saveCredit(0.1);
    defaults().reloadFromDisk();  // read back from the file, not from memory
    EXPECT_EQ(PreferencesMgr::getCaptital(), 1234567.89);
    EXPECT_EQ(PreferencesMgr::getCredit(), 0.1);

    login("17000000002");
    EXPECT_EQ(PreferencesMgr::getCaptital(), -1);
    // Stored as the text "12", the credit is not a number and reads as -1, the value for nothing
    // stored.
    PreferencesMgr::saveObject(Json("12"), "key_caifu_credit", "17000000002");  // not a number
    EXPECT_EQ(PreferencesMgr::getCredit(), -1);
}

TEST_F(PreferencesMgrTest, MoneyStatusIsPerUserAndResetForEveryone) {
    login("17000000001");
    PreferencesMgr::saveMoneyStatus(false);
    EXPECT_FALSE(PreferencesMgr::getMoneyStatus());
    login("17000000002");
    EXPECT_TRUE(PreferencesMgr::getMoneyStatus());
    PreferencesMgr::saveMoneyStatus(false);

    // deleteMoneyStatus drops the whole key for every user, and an absent status reads as true.
    PreferencesMgr::deleteMoneyStatus();
    EXPECT_EQ(defaults().object("key_money_status"), std::nullopt);
    EXPECT_TRUE(PreferencesMgr::getMoneyStatus());
    login("17000000001");
    EXPECT_TRUE(PreferencesMgr::getMoneyStatus());
}

TEST_F(PreferencesMgrTest, ContactListKeepsNewestFirstWithoutDuplicates) {
    login("17000000001");
    EXPECT_TRUE(PreferencesMgr::insertXHContact(std::nullopt));  // nothing stored yet: nothing written
    EXPECT_EQ(defaults().object("key_xiao_hao_record"), std::nullopt);

    // A repeated id moves to the front instead of being added twice, so 1, 2, 3, 1 gives 3, 2, 1.
    for (const char* id : {"1", "2", "3", "1"}) EXPECT_TRUE(PreferencesMgr::insertXHContact(id)) << id;
    EXPECT_EQ(contactIds(), (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_TRUE(PreferencesMgr::isXHContact("2"));
    EXPECT_FALSE(PreferencesMgr::isXHContact("4"));

    // A list written directly with a duplicate shows that only the first 5 is removed. An id that
    // is not present leaves the list as it was and still returns true.
    PreferencesMgr::saveObject(Json::array({"5", "2", "5", "7"}), "key_xiao_hao_record", "17000000001");
    EXPECT_TRUE(PreferencesMgr::deleteXHContact("5"));  // only the first occurrence goes
    EXPECT_EQ(contactIds(), (std::vector<std::string>{"2", "5", "7"}));
    EXPECT_TRUE(PreferencesMgr::deleteXHContact("9"));
    EXPECT_EQ(contactIds(), (std::vector<std::string>{"2", "5", "7"}));

    login("17000000002");
    EXPECT_TRUE(contactIds().empty());
    EXPECT_TRUE(PreferencesMgr::deleteXHContact("9"));  // a missing list is stored as an empty one
    EXPECT_EQ(PreferencesMgr::getObject("key_xiao_hao_record|17000000002"), Json::array());
}

TEST_F(PreferencesMgrTest, AContactEntryThatIsNotAListIsLeftAlone) {
    login("17000000001");
    PreferencesMgr::saveObject(Json("junk"), "key_xiao_hao_record", "17000000001");
    EXPECT_TRUE(contactIds().empty());
    // A stored value that is not a list makes every contact call fail and is left untouched, and
    // the selected list is empty.
    EXPECT_FALSE(PreferencesMgr::insertXHContact("1"));
    EXPECT_FALSE(PreferencesMgr::deleteXHContact("1"));
    EXPECT_FALSE(PreferencesMgr::isXHContact("junk"));
    EXPECT_EQ(PreferencesMgr::getObject("key_xiao_hao_record|17000000001"), Json("junk"));

    // Entries that are not texts are skipped, and kept.
    PreferencesMgr::saveObject(Json::parse(R"(["1", 2, {"x":1}])"), "key_xiao_hao_record", "17000000001");
    EXPECT_EQ(contactIds(), (std::vector<std::string>{"1"}));
    // A new id goes to the front, and the skipped non-text entries keep their places.
    EXPECT_TRUE(PreferencesMgr::insertXHContact("3"));
    EXPECT_EQ(PreferencesMgr::getObject("key_xiao_hao_record|17000000001"), Json::parse(R"(["3","1",2,{"x":1}])"));
}

TEST_F(PreferencesMgrTest, ActivityRepliesAreKeptApartWhileLoggedOut) {
    // While logged out, replies go under a separate logged-out name. An empty text, an empty page
    // name or a missing text is not saved.
    PreferencesMgr::saveActivities(R"({"CODE":"0000"})", "home");
    PreferencesMgr::saveActivities("", "home");             // ignored
    PreferencesMgr::saveActivities("{}", std::string());    // ignored
    PreferencesMgr::saveActivities(std::nullopt, "wealth");  // ignored
    EXPECT_EQ(PreferencesMgr::getActivities("home"), R"({"CODE":"0000"})");

    // Logging in switches to the number's own entry, which starts empty; logging out brings the
    // logged-out reply back.
    login("17000000001");
    EXPECT_EQ(PreferencesMgr::getActivities("home"), std::nullopt);
    PreferencesMgr::saveActivities("mine", "home");

    logout();
    EXPECT_EQ(PreferencesMgr::getActivities("home"), R"({"CODE":"0000"})");
    login("17000000001");
    EXPECT_EQ(PreferencesMgr::getActivities("home"), "mine");

    // Each in a private file of its own under the caches; none in the defaults.
    kvn::CachedReplies::waitUntilWritten();
    const auto folder = fnd::AppPaths::caches() / "Activities";
    // The bar in the per-user name appears as %7C in the file name, and each file has mode 0600,
    // readable and writable by its owner only.
    EXPECT_EQ(fnd::AppPaths::listRecursive(folder),
              (std::vector<std::filesystem::path>{folder / "key_activity_home%7C17000000001",
                                                  folder / "key_activity_unlogin_home"}));
    EXPECT_EQ(fnd::AppPaths::readFile(folder / "key_activity_home%7C17000000001"), "mine");
    EXPECT_EQ(kvntest::modeOf(folder / "key_activity_unlogin_home"), 0600u);
    EXPECT_EQ(defaults().dictionaryRepresentation(), Json::object());
}

TEST_F(PreferencesMgrTest, DeletingActivitiesWithoutAPageClearsTheFiveDownloadedPages) {
    const std::vector<std::string> pages = {"home", "wealth", "mywealth", "my", "superrecharge", "mysign"};
    for (const auto& page : pages) PreferencesMgr::saveActivities("{}", page);
    // Without a page, five of these pages are cleared; mysign is not among them and keeps its
    // reply.
    PreferencesMgr::deleteActivities();
    for (const auto& page : pages)
        EXPECT_EQ(PreferencesMgr::getActivities(page).has_value(), page == "mysign") << page;

    login("17000000001");
    PreferencesMgr::saveActivities("{}", "home");
    PreferencesMgr::saveActivities("{}", "my");
    // With a page, only that page's entry for the current number goes, its file included.
    PreferencesMgr::deleteActivities("home");
    EXPECT_EQ(PreferencesMgr::getActivities("home"), std::nullopt);
    EXPECT_EQ(PreferencesMgr::getActivities("my"), "{}");
    kvn::CachedReplies::waitUntilWritten();
    EXPECT_FALSE(fnd::AppPaths::fileExists(kvn::CachedReplies::file("key_activity_home|17000000001")));
}

TEST_F(PreferencesMgrTest, LargeLayoutRepliesLeaveTheDefaultsSmallAndOutliveTheLaunch) {
    // Three pages of 1.5 MB each once made a defaults file the next launch threw away.
    const std::string reply = R"({"CODE":"0000","pad":")" + std::string(1'500'000, 'x') + R"("})";
    defaults().set("key_guide_operation_status", "2.6.0");
    // About 1.5 MB per reply goes to files, so after synchronize the defaults file stays under
    // 4096 bytes.
    for (const char* page : {"home", "wealth", "my"}) PreferencesMgr::saveActivities(reply, page);
    ASSERT_TRUE(defaults().synchronize());
    kvn::CachedReplies::waitUntilWritten();
    EXPECT_LT(std::filesystem::file_size(defaults().filePath()), 4096u);

    defaults().reloadFromDisk();  // the next launch
    // Reloading must not find the defaults file damaged, and both the plain setting and every
    // reply must come back.
    EXPECT_FALSE(defaults().startedFromDamagedFile());
    EXPECT_EQ(defaults().string("key_guide_operation_status"), "2.6.0");
    for (const char* page : {"home", "wealth", "my"}) EXPECT_EQ(PreferencesMgr::getActivities(page), reply) << page;
}

TEST_F(PreferencesMgrTest, RepliesAnEarlierVersionKeptInTheDefaultsMoveToTheirFiles) {
    // Seeds the defaults with replies stored directly under activity keys: a text for the
    // logged-out page and a dictionary keyed by login number.
    defaults().set("key_activity_unlogin_home", "logged out");
    defaults().set("key_activity_my", Json{{"17000000001", "first"}, {"17000000002", "second"}});
    defaults().set("key_activity_wealth", "not a dictionary");  // not one of ours: left alone
    defaults().set("other", 1);
    // As the next start finds them.
    fnd::AppPaths::setHome(home());
    // Reloading moves the logged-out text and the per-number dictionary into reply files and
    // removes them from the defaults. The wealth key holds no dictionary and stays, as does the
    // unrelated key.
    defaults().reloadFromDisk();

    EXPECT_EQ(PreferencesMgr::getActivities("home"), "logged out");
    EXPECT_EQ(defaults().dictionaryRepresentation(),
              (Json{{"key_activity_wealth", "not a dictionary"}, {"other", 1}}));
    login("17000000002");
    EXPECT_EQ(PreferencesMgr::getActivities("my"), "second");
    login("17000000001");
    EXPECT_EQ(PreferencesMgr::getActivities("my"), "first");
    // Each number's reply is now a file named after its per-user key.
    EXPECT_EQ(fnd::AppPaths::readFile(kvn::CachedReplies::file("key_activity_my|17000000002")), "second");
}

TEST_F(PreferencesMgrTest, PlainFlagsAndCounters) {
    PreferencesMgr::setTSVOrderInfoCount(42);
    // The order count is stored as the text "42" and read back as a number; a stored value that is
    // not a number reads as 0.
    EXPECT_EQ(defaults().object("orderInfoCount"), Json("42"));
    EXPECT_EQ(PreferencesMgr::getTSVOrderInfoCount(), 42);

    EXPECT_FALSE(PreferencesMgr::getTSVIsRead());
    // Only the text YES counts as read; NO and an absent value read as false.
    PreferencesMgr::setTSVIsRead("YES");
    EXPECT_TRUE(PreferencesMgr::getTSVIsRead());
    PreferencesMgr::setTSVIsRead("NO");
    EXPECT_FALSE(PreferencesMgr::getTSVIsRead());

    EXPECT_FALSE(PreferencesMgr::getGuideOperationStatus());
    PreferencesMgr::setGuideOperationStatus(true);
    // Setting the guide status stores the text 2.6.0, and only that text reads as true; a stored
    // boolean true reads as false.
    EXPECT_EQ(defaults().object("key_guide_operation_status"), Json("2.6.0"));
    EXPECT_TRUE(PreferencesMgr::getGuideOperationStatus());
    defaults().set("key_guide_operation_status", true);
    EXPECT_FALSE(PreferencesMgr::getGuideOperationStatus());

    PreferencesMgr::setHasNewVersion("1");
    EXPECT_EQ(defaults().object("key_has_new_version"), Json("1"));

    defaults().set("orderInfoCount", Json::array());
    EXPECT_EQ(PreferencesMgr::getTSVOrderInfoCount(), 0);
}

TEST_F(PreferencesMgrTest, TopUpProgrammeEntries) {
    PreferencesMgr::setSuperchargeActivity(Json::parse(R"({"title":"t"})"));
    EXPECT_EQ(PreferencesMgr::getSuperchargeActivity(), Json::parse(R"({"title":"t"})"));

    // Kept per customer id; without one the key reads "(null)".
    PreferencesMgr::setSuperCharageInfo(Json::parse(R"({"n":0})"));
    EXPECT_EQ(defaults().object("superCharageInfo(null)"), Json::parse(R"({"n":0})"));
    // With a customer id the key becomes superCharageInfo followed by the id, so the entry saved
    // without one is not found.
    login("17000000001", "C9");
    EXPECT_EQ(PreferencesMgr::getSuperCharageInfo(), std::nullopt);
    PreferencesMgr::setSuperCharageInfo(Json::parse(R"({"n":9})"));
    EXPECT_EQ(defaults().object("superCharageInfoC9"), Json::parse(R"({"n":9})"));
    EXPECT_EQ(PreferencesMgr::getSuperCharageInfo(), Json::parse(R"({"n":9})"));

    // A supercharge entry that is not a dictionary reads as absent.
    defaults().set("supercharge_activity", "not a dictionary");
    EXPECT_EQ(PreferencesMgr::getSuperchargeActivity(), std::nullopt);
}

TEST_F(PreferencesMgrTest, SubNumberTokenComesFromItsOwnPropertyList) {
    // The token file lives in the documents folder, outside the defaults.
    const auto file = fnd::AppPaths::documents() / "xiaohao.plist";
    login("17000000001");
    EXPECT_EQ(PreferencesMgr::getXiaoHaoToken(), std::nullopt);  // no file
    const auto plist = [](const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
    };
    const std::string mine = "<key>mdn</key><string>17000000001</string>";
    // A token is returned only when the file parses as a property-list dictionary whose token is a
    // string and whose mdn string equals the login number. XML entities are decoded, and an empty
    // token still counts as a token.
    const struct {
        std::string content;
        std::optional<std::string> token;
    } cases[] = {
        {plist("<dict><key>token</key><string>gw-token</string>" + mine + "</dict>"), "gw-token"},
        {plist("<dict>" + mine + "<key>uid</key><string>1</string><key>token</key><string>a&amp;b</string></dict>"),
         "a&b"},
        {plist("<dict><key>token</key><string></string>" + mine + "</dict>"), ""},
        // The token is the login number's only: an earlier version's file has no number.
        {plist("<dict><key>token</key><string>gw-token</string></dict>"), std::nullopt},
        {plist("<dict><key>token</key><string>gw</string><key>mdn</key><string>17000000002</string></dict>"),
         std::nullopt},
        {plist("<dict><key>token</key><string>gw</string><key>mdn</key><string></string></dict>"), std::nullopt},
        {plist("<dict><key>token</key><string>gw</string><key>mdn</key><integer>17000000001</integer></dict>"),
         std::nullopt},
        {plist("<dict><key>other</key><string>x</string>" + mine + "</dict>"), std::nullopt},  // no token
        {plist("<dict/>"), std::nullopt},
        {plist("<dict><key>token</key><integer>7</integer>" + mine + "</dict>"), std::nullopt},  // not text
        {plist("<dict><key>token</key><array><string>x</string></array>" + mine + "</dict>"), std::nullopt},
        {plist("<array><string>token</string></array>"), std::nullopt},  // not a dictionary
        {plist("<dict><key>token</key><string>x</string>" + mine), std::nullopt},  // broken XML
        {"<plist>", std::nullopt},
        {"", std::nullopt},
        {R"({"token":"gw-token","mdn":"17000000001"})", std::nullopt},  // JSON is not a property list
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(file, c.content));
        EXPECT_EQ(PreferencesMgr::getXiaoHaoToken(), c.token) << c.content;
        EXPECT_EQ(fnd::AppPaths::readFile(file), c.content) << "reading never changes the file";
    }

    // Another login, or none, does not get the number's token.
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(file, cases[0].content));
    login("17000000002");
    // The same file serves only 17000000001: another number, an empty number and no record at all
    // each read nullopt.
    EXPECT_EQ(PreferencesMgr::getXiaoHaoToken(), std::nullopt);
    login("");
    EXPECT_EQ(PreferencesMgr::getXiaoHaoToken(), std::nullopt);
    kvn::EBF::deleteCustInfo();
    EXPECT_EQ(PreferencesMgr::getXiaoHaoToken(), std::nullopt);
    login("17000000001");
    EXPECT_EQ(PreferencesMgr::getXiaoHaoToken(), "gw-token");
}

TEST_F(PreferencesMgrTest, SavedSubNumberTokenReplacesTheFileWhole) {
    const auto file = fnd::AppPaths::documents() / "xiaohao.plist";
    login("17000000001");
    // Starting from a broken file shows that saving does not need to read the old content.
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(file, "<plist><dict><key>token</key>"));  // broken
    ASSERT_TRUE(PreferencesMgr::saveXiaoHaoToken("first", std::string("17000000001")));
    ASSERT_TRUE(PreferencesMgr::saveXiaoHaoToken("令牌<&>", std::string("17000000001")));
    EXPECT_EQ(PreferencesMgr::getXiaoHaoToken(), "令牌<&>");
    // The file holds only token and mdn, and the text survives XML escaping both ways.
    EXPECT_EQ(fnd::PropertyList::read(file), (Json{{"token", "令牌<&>"}, {"mdn", "17000000001"}}));
    // A token requested without a login number is kept without one, and is nobody's.
    ASSERT_TRUE(PreferencesMgr::saveXiaoHaoToken("anonymous", std::nullopt));
    // The mdn key is absent, not empty, when no number is given, so no login matches it.
    EXPECT_EQ(fnd::PropertyList::read(file), (Json{{"token", "anonymous"}}));
    EXPECT_EQ(PreferencesMgr::getXiaoHaoToken(), std::nullopt);
}

// ---- Device facts ----------------------------------------------------------------------------

class FakeDevice : public device::DeviceInfo {
public:
    // Each override reads these fields when it is called, so a test can change them between
    // checks.
    std::string identifier = "iPhone7,1";
    int network = 0;
    std::optional<std::string> carrier;
    std::string hardwareIdentifier() const override { return identifier; }
    // Casts the raw int, so a test can pass values outside the enum's named ones, such as -1.
    device::NetworkType networkType() const override { return static_cast<device::NetworkType>(network); }
    std::optional<std::string> carrierName() const override { return carrier; }
};

class PreferencesMgrDeviceTest : public PreferencesMgrTest {
protected:
    // Installs the fake for the life of the test and clears it in the destructor, so later tests
    // read the real device again.
    PreferencesMgrDeviceTest() { device::DeviceInfo::setCurrent(fake); }
    ~PreferencesMgrDeviceTest() override { device::DeviceInfo::setCurrent(nullptr); }
    std::shared_ptr<FakeDevice> fake = std::make_shared<FakeDevice>();
};

TEST_F(PreferencesMgrDeviceTest, DeviceModelNamesAndUnknownIdentifiers) {
    // Known identifiers map to model names and both simulator identifiers to one name. Anything
    // unknown, an empty text included, is returned unchanged.
    const struct {
        const char* identifier;
        const char* name;
    } cases[] = {
        {"iPhone1,1", "iPhone 2G (A1203)"},
        {"iPhone3,2", "iPhone 4 (A1332)"},
        {"iPhone5,4", "iPhone 5c (A1507/A1516/A1526/A1529)"},
        {"iPhone7,1", "iPhone 6 Plus (A1522/A1524)"},
        {"iPhone8,2", "iPhone 6s Plus (A1634/A1687/A1690/A1699)"},
        {"iPod1,1", "iPod Touch (A1213)"},
        {"iPod7,1", "iPod Touch 6G (A1574)"},
        {"iPad1,1", "iPad (A1219/A1337)"},
        {"iPad2,4", "iPad 2 (A1395+New Chip)"},
        {"iPad2,5", "iPad mini 1G (A1432)"},
        {"iPad5,2", "iPad mini 4 (A1550)"},
        {"i386", "iPhone Simulator"},
        {"x86_64", "iPhone Simulator"},
        {"aarch64", "aarch64"},
        {"iPhone9,1", "iPhone9,1"},
        {"", ""},
    };
    for (const auto& c : cases) {
        fake->identifier = c.identifier;
        EXPECT_EQ(PreferencesMgr::getCurrentDeviceModel(), c.name) << c.identifier;
    }
}

TEST_F(PreferencesMgrDeviceTest, NetworkTypesAndCarrier) {
    // Types 0 to 5 map to these texts in order; 6 and an out-of-range -1 both give an empty text.
    const char* names[] = {"无服务", "2G", "3G", "4G", "LTE", "Wifi", ""};
    for (int type = 0; type <= 6; ++type) {
        fake->network = type;
        EXPECT_EQ(PreferencesMgr::networktype(), names[type]) << type;
    }
    fake->network = -1;
    EXPECT_EQ(PreferencesMgr::networktype(), "");

    // A device with no carrier gives nullopt, not an empty text.
    EXPECT_EQ(PreferencesMgr::getCarrierName(), std::nullopt);
    fake->carrier = "中国联通";
    EXPECT_EQ(PreferencesMgr::getCarrierName(), "中国联通");
}

TEST_F(PreferencesMgrTest, ThisMachineIsOnWifiWithAnUnnamedCarrier) {
    // Without a fake, the facts of the machine running the tests are read.
    EXPECT_EQ(PreferencesMgr::networktype(), "Wifi");
    EXPECT_EQ(PreferencesMgr::getCarrierName(), "");
    EXPECT_FALSE(PreferencesMgr::getCurrentDeviceModel().empty());
}

TEST_F(PreferencesMgrTest, DeviceIdIsCreatedOnceAndKeptInTheKeychain) {
    // The keychain service name comes from the app settings, and the test stops if it is empty.
    const std::string service = fnd::Settings::shared().string("DeviceIdKeychainService");
    ASSERT_FALSE(service.empty());

    const std::string id = PreferencesMgr::getDeviceId();
    // The id is 32 lower-case hex digits, kept under the uuid item of that service.
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(fnd::Keychain::get(service, "uuid"), id);

    // Clearing the documents folder and changing the defaults leave the id as it was, so it is
    // read from the keychain alone.
    fnd::AppPaths::removeContents(fnd::AppPaths::documents());  // the app's own files do not matter
    defaults().set("x", 1);
    EXPECT_EQ(PreferencesMgr::getDeviceId(), id);

    ASSERT_TRUE(fnd::Keychain::set(service, "uuid", ""));  // an empty item is replaced
    const std::string replaced = PreferencesMgr::getDeviceId();
    EXPECT_EQ(replaced.size(), 32u);
    // A new id is generated, and it differs from the first one.
    EXPECT_NE(replaced, id);
}

TEST(PreferencesMgrTransform, MandarinBecomesLatinWithoutToneMarks) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"中国", "zhong guo"},
        {"绿色", "lu se"},
        {"abc 123", "abc 123"},
        {"", ""},
    };
    // Han characters become space-separated syllables without tone marks; Latin letters and digits
    // pass through, and an empty text stays empty.
    for (const auto& c : cases) EXPECT_EQ(PreferencesMgr::transform(c.in), c.out) << c.in;
}

// ---- Pay-order signature ----------------------------------------------------------------------

class PayOrderSignTest : public ::testing::Test {
protected:
    PayOrderSignTest() {
        // Records every alert as title|message|button instead of showing it; the destructor
        // removes the hook.
        kvn::AlertHook::set([this](const std::string& title, const std::string& message, const std::string& button) {
            alerts.push_back(title + "|" + message + "|" + button);
        });
    }
    ~PayOrderSignTest() override { kvn::AlertHook::set({}); }

    static Json order() {
        return {{"pay_fee", "0.01"}, {"order_id", "A1001"}, {"pay_type", "OnlyAliPay"},
                {"notify_url", "http://127.0.0.1/notify?a=1"}};
    }
    static std::string digest() {
        // The signed text is pay_fee, order_id, pay_type and notify_url joined in that order,
        // followed by the salt from settings, then hashed by signString.
        return kvn::AppMethod::signString("0.01A1001OnlyAliPayhttp://127.0.0.1/notify?a=1" +
                                          fnd::Settings::shared().string("PayOrderSalt"));
    }
    std::vector<std::string> alerts;
};

TEST_F(PayOrderSignTest, UnsignedOrdersPassUnchecked) {
    // An order with no sign key is accepted as is, and so are an empty object and an array.
    EXPECT_TRUE(PreferencesMgr::validateSignWithData(order()));
    EXPECT_TRUE(PreferencesMgr::validateSignWithData(Json::object()));
    EXPECT_TRUE(PreferencesMgr::validateSignWithData(Json::array({"sign"})));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(PayOrderSignTest, OnlyTheExactUpperCaseDigestPasses) {
    // Checks the salt setting's length before any digest is compared, so a missing or changed salt
    // shows up here.
    ASSERT_EQ(fnd::Settings::shared().string("PayOrderSalt").size(), 13u);
    Json signedOrder = order();
    signedOrder["sign"] = digest();
    EXPECT_TRUE(PreferencesMgr::validateSignWithData(signedOrder));
    EXPECT_TRUE(alerts.empty());

    std::string lower = digest();
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    Json missingField = signedOrder;
    missingField.erase("order_id");
    Json numberFee = signedOrder;
    numberFee["pay_fee"] = 0.01;
    Json otherFee = signedOrder;
    otherFee["pay_fee"] = "100";

    // Each case must return false and raise exactly one alert. The digest must match character for
    // character, so lower case fails, and a numeric fee fails because each signed field must be a
    // text.
    const struct {
        const char* name;
        Json order;
    } failing[] = {
        {"lower-case sign", [&] { Json o = signedOrder; o["sign"] = lower; return o; }()},
        {"sign not a text", [&] { Json o = signedOrder; o["sign"] = 1; return o; }()},
        {"field changed", otherFee},
        {"field missing", missingField},
        {"field not a text", numberFee},
    };
    for (const auto& c : failing) {
        alerts.clear();
        EXPECT_FALSE(PreferencesMgr::validateSignWithData(c.order)) << c.name;
        EXPECT_EQ(alerts, std::vector<std::string>{"提示|支付订单异常，请重新下单|确定"}) << c.name;
    }
}

TEST_F(PayOrderSignTest, AMissingOrNonTextNotifyAddressIsSignedAsEmpty) {
    const std::string emptyNotify =
        kvn::AppMethod::signString("0.01A1001OnlyAliPay" + fnd::Settings::shared().string("PayOrderSalt"));
    const struct {
        const char* name;
        std::optional<Json> notify;
    } cases[] = {{"missing", std::nullopt}, {"empty", Json("")}, {"number", Json(5)}, {"null", Json(nullptr)}};
    // A missing, empty, numeric or null notify_url adds nothing to the signed text, so all four
    // match the digest built without it.
    for (const auto& c : cases) {
        Json o = order();
        o.erase("notify_url");
        if (c.notify) o["notify_url"] = *c.notify;
        o["sign"] = emptyNotify;
        EXPECT_TRUE(PreferencesMgr::validateSignWithData(o)) << c.name;
    }
    EXPECT_TRUE(alerts.empty());
}

}  // namespace
