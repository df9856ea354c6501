/*
 * Checks how the login record is read back after EBF::InformationStringWrite stores it as text.
 * Each getter reads the latest stored text and returns one field, as text or as a number written
 * as text. Anything but a JSON object counts as no record. getMemberStatus parses a leading
 * integer from a text field and logs the raw value once per call, while isLogin looks only at the
 * flag EBF::setlogin_type stores. Tests that watch logging install a sink through fnd::AppLog and
 * clear it at the end.
 */
#include "core/UserLoginDataManager.h"

#include "core/EBF.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using kvn::EBF;
using kvn::UserLoginDataManager;
using Text = std::optional<std::string>;

class UserLoginDataManagerTest : public kvntest::TempHomeTest {};

// Each row makes its own TempHome, so it starts with no stored file and then writes its own text,
// if it has one.
TEST(UserLoginDataManager, RecordsThatAreNotAnObjectReadAsNoRecord) {
    const struct {
        const char* name;
        std::optional<std::string> file;  // none: no file at all
    } cases[] = {
        {"missing file", std::nullopt},
        {"empty file", ""},
        {"not JSON", "LOGIN_NBR=17000000001"},
        {"truncated", R"({"LOGIN_NBR":"17000000001","TOKEN":)"},
        {"array", R"(["LOGIN_NBR","17000000001"])"},
        {"text fragment", R"("17000000001")"},
        {"number fragment", "3"},
        {"null", "null"},
    };
    // An empty sink drops any log lines these rows produce; setSink({}) clears it at the end.
    fnd::AppLog::setSink([](const std::string&) {});
    for (const auto& c : cases) {
        kvntest::TempHome home;
        if (c.file) EBF::InformationStringWrite(*c.file);
        EXPECT_EQ(UserLoginDataManager::getUserLoginDictionary(), std::nullopt) << c.name;
        EXPECT_EQ(UserLoginDataManager::getLoginNum(), std::nullopt) << c.name;
        EXPECT_EQ(UserLoginDataManager::getToken(), std::nullopt) << c.name;
        // With no record the status is 0, and the two vip readers give empty texts rather than
        // nothing.
        EXPECT_EQ(UserLoginDataManager::getMemberStatus(), 0) << c.name;
        EXPECT_EQ(UserLoginDataManager::getVipmemberType(), "") << c.name;
        EXPECT_EQ(UserLoginDataManager::getVipmemberLevel(), "") << c.name;
    }
    fnd::AppLog::setSink({});
}

TEST_F(UserLoginDataManagerTest, FieldReadersGiveTextsAndNumbersOnly) {
    // Numbers become their text, 17000000001 and 12.5. null, an array, an object and true read as
    // nothing, and the empty text stays empty. The vip readers differ: 3 gives "3", but false
    // gives "" rather than nothing.
    EBF::InformationStringWrite(R"({
        "LOGIN_NBR": 17000000001, "PWD": "p&w", "CUST_NAME": "张三", "CUST_ID": 12.5,
        "MOBILE_170": null, "TOKEN": ["t"], "JVR_USER_ID": {"id": "j"}, "matchingRate": true,
        "CERNAME": "", "vipmemberType": 3, "vipmemberLevel": false, "cnName": "张三"})");

    const struct {
        const char* key;
        Text (*reader)();
        Text expected;
    } cases[] = {
        {"LOGIN_NBR", UserLoginDataManager::getLoginNum, "17000000001"},
        {"PWD", UserLoginDataManager::getPassWord, "p&w"},
        {"CUST_NAME", UserLoginDataManager::getUserName, "张三"},
        {"CUST_ID", UserLoginDataManager::getUserId, "12.5"},
        {"MOBILE_170", UserLoginDataManager::getMobile_170, std::nullopt},
        {"TOKEN", UserLoginDataManager::getToken, std::nullopt},
        {"JVR_USER_ID", UserLoginDataManager::getJvr_user_id, std::nullopt},
        {"matchingRate", UserLoginDataManager::getMatchingRate, std::nullopt},
        {"CERNAME", UserLoginDataManager::getIdName, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.reader(), c.expected) << c.key;
    EXPECT_EQ(UserLoginDataManager::getVipmemberType(), "3");
    EXPECT_EQ(UserLoginDataManager::getVipmemberLevel(), "");

    auto record = UserLoginDataManager::getUserLoginDictionary();
    ASSERT_TRUE(record);
    // The whole record is kept, so keys without a reader can still be read from it.
    EXPECT_EQ(record->at("cnName"), "张三");  // keys no reader knows stay readable
}

TEST_F(UserLoginDataManagerTest, MemberStatusReadsOnlyATextAndLogsIt) {
    // Only a text is parsed, from its leading digits: "2" gives 2, "12abc" gives 12 and "abc"
    // gives 0, while the number 2 gives 0. Each call logs one line holding " memberStatus =" and
    // the raw value followed by a newline, with <null> for a JSON null and (null) for a missing
    // key.
    const struct {
        const char* record;
        std::int64_t status;
        const char* logged;
    } cases[] = {
        {R"({"memberStatus":"2"})", 2, "memberStatus =2"},
        {R"({"memberStatus":2})", 0, "memberStatus =2"},
        {R"({"memberStatus":"101"})", 101, "memberStatus =101"},
        {R"({"memberStatus":"12abc"})", 12, "memberStatus =12abc"},
        {R"({"memberStatus":"abc"})", 0, "memberStatus =abc"},
        {R"({"memberStatus":null})", 0, "memberStatus =<null>"},
        {R"({"LOGIN_NBR":"1"})", 0, "memberStatus =(null)"},
    };
    std::vector<std::string> lines;
    fnd::AppLog::setSink([&](const std::string& line) { lines.push_back(line); });
    for (const auto& c : cases) {
        EBF::InformationStringWrite(c.record);
        lines.clear();
        EXPECT_EQ(UserLoginDataManager::getMemberStatus(), c.status) << c.record;
        ASSERT_EQ(lines.size(), 1u) << c.record;
        EXPECT_NE(lines[0].find(std::string(" ") + c.logged + "\n"), std::string::npos) << lines[0];
    }
    fnd::AppLog::setSink({});
}

TEST_F(UserLoginDataManagerTest, OnlyAFlagOfExactlyOneIsLoggedIn) {
    // Only the exact flag "1" counts as logged in. A trailing newline, a leading space, 11 or YES
    // all read as logged out, as does no file at all.
    EXPECT_FALSE(UserLoginDataManager::isLogin());  // no file
    const struct {
        const char* flag;
        bool loggedIn;
    } cases[] = {{"1", true}, {"1\n", false}, {" 1", false}, {"", false}, {"0", false}, {"11", false}, {"YES", false}};
    for (const auto& c : cases) {
        EBF::setlogin_type(c.flag);
        EXPECT_EQ(UserLoginDataManager::isLogin(), c.loggedIn) << '"' << c.flag << '"';
    }
}

TEST_F(UserLoginDataManagerTest, EveryReadSeesTheLatestWrite) {
    // The login page hands over the record; a refresh replaces the token.
    EBF::setlogin_type("1");
    // A refreshed token is seen by the very next read.
    EBF::InformationStringWrite(R"({"LOGIN_NBR":"17000000001","PWD":"pw","TOKEN":"t1"})");
    EXPECT_EQ(UserLoginDataManager::getToken(), "t1");
    EBF::InformationStringWrite(R"({"LOGIN_NBR":"17000000001","PWD":"pw","TOKEN":"t2"})");
    EXPECT_EQ(UserLoginDataManager::getToken(), "t2");

    // A real-name merge reads, adds and writes back the whole object.
    auto record = UserLoginDataManager::getUserLoginDictionary();
    // The number, password and token written before the merge must still read the same afterwards,
    // along with the new isrealname.
    ASSERT_TRUE(record);
    (*record)["isrealname"] = "0";
    EBF::InformationStringWrite(fnd::writeJson(*record));
    EXPECT_EQ(UserLoginDataManager::getLoginNum(), "17000000001");
    EXPECT_EQ(UserLoginDataManager::getPassWord(), "pw");
    EXPECT_EQ(UserLoginDataManager::getToken(), "t2");
    EXPECT_EQ(UserLoginDataManager::getUserLoginDictionary()->at("isrealname"), "0");
}

}  // namespace
