// The real-name record's merges on a stored login in a temporary home: the membership
// renames, the certification variants, and the guard that keeps a reply for another
// login, a refused reply or a late one after logout from writing anything.

#include "core/RealNameRecord.h"

#include "core/EBF.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/AppLog.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using kvn::CertificationVariant;
using kvn::RealNameRecord;
using fnd::Json;

// The number and user id match LOGIN_NBR and JVR_USER_ID in storedLogin(), so the guard accepts
// replies sent with this sender.
const RealNameRecord::Sender kSender{"17012345678", "900001"};

// Each test starts from this record. The "old-..." certification values let a test see which
// fields a merge left untouched.
Json storedLogin() {
    return Json::parse(R"({"LOGIN_NBR":"17012345678","PWD":"pw","TOKEN":"tok","CUST_ID":"800001",
        "JVR_USER_ID":"900001","MOBILE_170":"17012345678","CONTRACT_ID":"C1","cnName":"旧名",
        "vipmemberType":"VIP","vipmemberLevel":"1","isRealName":"1",
        "CERTI_ZM_URL":"old-front","CERTI_FM_URL":"old-back","CERTIMELIMIT":"old-limit","CERCERTI_ADDR":"old-addr",
        "CERTI_ZY_HT_URL":"old-face"})");
}

// This builds the reply shape the merges read: a CODE and a MESSAGE that holds the message as JSON
// text. "0000" is the code these tests treat as accepted, and the guard test shows that "1001" is
// refused.
Json envelope(const Json& message, const char* code = "0000") {
    return Json{{"CODE", code}, {"MESSAGE", fnd::writeJson(message)}};
}

class RealNameRecordTest : public kvntest::TempHomeTest {
protected:
    // The log sink is silenced and the stored login is written before every test, inside the
    // temporary home the base fixture provides.
    void SetUp() override {
        fnd::AppLog::setSink([](const std::string&) {});
        kvn::EBF::InformationStringWrite(fnd::writeJson(storedLogin()));
    }
    void TearDown() override { fnd::AppLog::setSink({}); }
    // A missing login reads as a null Json. This lets the guard test compare a merge's result with
    // "no record".
    static Json stored() { return kvn::UserLoginDataManager::getUserLoginDictionary().value_or(Json()); }
};

// A received memberType replaces the stored vipmemberType only when it is non-empty text, and the
// merge then removes "memberType" from the record. An empty text, null or a number leaves "VIP" in
// place and keeps the received value under its own name.
TEST_F(RealNameRecordTest, MembershipMovesOnlyPresentTexts) {
    const struct {
        const char* name;
        Json memberType;
        Json storedVip;        // "vipmemberType" after the merge
        Json receivedKept;     // "memberType" after the merge (null: removed)
    } cases[] = {
        {"text", "SVIP", "SVIP", Json()},
        {"empty text", "", "VIP", ""},
        {"null", nullptr, "VIP", nullptr},
        {"number", 3, "VIP", 3},
    };
    for (const auto& c : cases) {
        // The login is rewritten for each row so that no row sees the record an earlier row
        // merged.
        kvn::EBF::InformationStringWrite(fnd::writeJson(storedLogin()));
        const Json message{{"memberType", c.memberType}, {"memberLevel", "4"}, {"isRealName", "0"},
                           {"userBankList", Json::array()}};
        const auto merged = RealNameRecord::mergeMembership(envelope(message), kSender);
        ASSERT_TRUE(merged) << c.name;
        // A merge returns exactly the record it stored.
        EXPECT_EQ(*merged, stored()) << c.name;
        EXPECT_EQ(stored()["vipmemberType"], c.storedVip) << c.name;
        // A null receivedKept can mean either "removed" or "kept as null", so the row name
        // separates the two cases.
        if (c.receivedKept.is_null() && c.name != std::string("null"))
            EXPECT_FALSE(stored().contains("memberType")) << c.name;
        else
            EXPECT_EQ(stored()["memberType"], c.receivedKept) << c.name;
        EXPECT_EQ(stored()["vipmemberLevel"], "4") << c.name;
        // memberLevel is always moved to vipmemberLevel, and isRealName is stored as "isrealname".
        // The camel-case key that an earlier certification merge wrote is therefore left alone.
        EXPECT_EQ(stored()["isrealname"], "0") << c.name;
        EXPECT_EQ(stored()["isRealName"], "1") << c.name << ": an earlier certification merge's key stays";
        EXPECT_EQ(stored()["userBankList"], Json::array()) << c.name;
    }
}

TEST_F(RealNameRecordTest, CertificationVariants) {
    const Json message = Json::parse(R"({"cnName":"张三","isRealName":"0","userBankList":[],
        "certificationInfo":{"name":"张三","certiAddr":"%E5%8C%97%E4%BA%AC","timelimit":"20200101-20400101",
        "certiZmUrl":"front","certiFmUrl":"","zyCertiHtUrl":"face-1","dtCertiHtUrl":null,"certiHtScore":92.5}})");

    // ResultPage maps present texts to the stored upper-case keys and drops empty ones. It keeps
    // the address percent-encoded and writes userBankList as null. Received names such as
    // isRealName pass through, but the name is not copied to CERNAME.
    const auto result = RealNameRecord::certificationCopy(message, CertificationVariant::ResultPage);
    EXPECT_EQ(result["CERTI_ZM_URL"], "front");
    EXPECT_FALSE(result.contains("CERTI_FM_URL")) << "an empty text is not present";
    EXPECT_EQ(result["CERTIMELIMIT"], "20200101-20400101");
    EXPECT_EQ(result["CERCERTI_ADDR"], "%E5%8C%97%E4%BA%AC") << "stored still encoded";
    EXPECT_EQ(result["CERTI_ZY_HT_URL"], "face-1");
    // In ResultPage the three face URLs that are absent from the reply are still written, as null,
    // so older stored values are cleared.
    for (const char* key : {"CERTI_DT_HT_URL", "CERTI_YT_HT_URL", "CERTT_TI_HT_URL"}) {
        ASSERT_TRUE(result.contains(key)) << key;
        EXPECT_TRUE(result[key].is_null()) << key;
    }
    EXPECT_TRUE(result["userBankList"].is_null());
    EXPECT_EQ(result["isRealName"], "0") << "received names stay";
    EXPECT_FALSE(result.contains("CERNAME"));
    EXPECT_FALSE(result.contains("certiHtScore"));

    // InfoPage adds the certified name as CERNAME. Like ResultPage, it drops a numeric score.
    const auto info = RealNameRecord::certificationCopy(message, CertificationVariant::InfoPage);
    EXPECT_EQ(info["CERNAME"], "张三");
    EXPECT_FALSE(info.contains("certiHtScore")) << "a number counts as empty";

    // PersonalCentre also sets CERNAME but leaves out cnName, and it writes only the face URLs the
    // reply holds. It also keeps the received userBankList array.
    const auto centre = RealNameRecord::certificationCopy(message, CertificationVariant::PersonalCentre);
    EXPECT_EQ(centre["CERNAME"], "张三");
    EXPECT_FALSE(centre.contains("cnName")) << "the stored cnName keeps its value";
    EXPECT_FALSE(centre.contains("CERTI_DT_HT_URL")) << "the personal centre stores only present faces";
    EXPECT_EQ(centre["userBankList"], Json::array());

    // The score is kept when it arrives as text. The literal text "null" counts as absent, so no
    // CERNAME is written.
    auto textScore = message;
    textScore["certificationInfo"]["certiHtScore"] = "92.5";
    textScore["certificationInfo"]["name"] = "null";
    const auto infoText = RealNameRecord::certificationCopy(textScore, CertificationVariant::InfoPage);
    EXPECT_EQ(infoText["certiHtScore"], "92.5");
    EXPECT_FALSE(infoText.contains("CERNAME"));
}

// The address is stored, still encoded, when it is non-empty text. Malformed escapes such as "%ZZ"
// or a lone "%" still count as present. Empty text, null and a number store nothing.
TEST_F(RealNameRecordTest, AddressStoredWhenItsDecodedFormIsPresent) {
    const struct { Json address; std::optional<std::string> stored; } cases[] = {
        {"%E5%8C%97", "%E5%8C%97"}, {"", std::nullopt}, {"%ZZ", "%ZZ"}, {"%", "%"}, {nullptr, std::nullopt},
        {12, std::nullopt},
    };
    for (const auto& c : cases) {
        const Json message{{"certificationInfo", {{"certiAddr", c.address}}}};
        const auto copy = RealNameRecord::certificationCopy(message, CertificationVariant::ResultPage);
        if (c.stored)
            EXPECT_EQ(copy.value("CERCERTI_ADDR", Json()), *c.stored) << c.address.dump();
        else
            EXPECT_FALSE(copy.contains("CERCERTI_ADDR")) << c.address.dump();
    }
}

// The three rows cover certificationInfo being absent, text or an array. In each case the face URL
// is nulled and the other stored certification fields keep their old values.
TEST_F(RealNameRecordTest, NoCertificationInfoNullsTheFacesAndKeepsTheRest) {
    for (const Json& info : {Json(), Json("text"), Json::array()}) {
        kvn::EBF::InformationStringWrite(fnd::writeJson(storedLogin()));
        Json message{{"cnName", "张三"}};
        // In the null row the key is left out entirely rather than set to null.
        if (!info.is_null()) message["certificationInfo"] = info;
        ASSERT_TRUE(RealNameRecord::mergeCertification(envelope(message), kSender, CertificationVariant::InfoPage));
        const auto record = stored();
        EXPECT_TRUE(record["CERTI_ZY_HT_URL"].is_null()) << info.dump();
        EXPECT_EQ(record["CERTI_ZM_URL"], "old-front");
        EXPECT_EQ(record["CERTI_FM_URL"], "old-back");
        EXPECT_EQ(record["CERTIMELIMIT"], "old-limit");
        EXPECT_EQ(record["CERCERTI_ADDR"], "old-addr");
    }
}

TEST_F(RealNameRecordTest, GuardWritesNothingForRefusedForeignOrUnreadableReplies) {
    // The stored text is taken before the loop and compared byte for byte after each row, so any
    // write at all fails the test.
    const std::string before = kvn::EBF::ReadInformationString().value_or("");
    const Json news{{"cnName", "新名"}, {"memberType", "SVIP"}};
    const struct {
        const char* name;
        std::optional<Json> envelope;
        RealNameRecord::Sender sender;
    } cases[] = {
        {"refused", envelope(news, "1001"), kSender},
        {"no code", Json{{"MESSAGE", fnd::writeJson(news)}}, kSender},
        {"another user id", envelope(news), {"17012345678", "900002"}},
        {"another number", envelope(news), {"17000000000", "900001"}},
        {"message not JSON", Json{{"CODE", "0000"}, {"MESSAGE", "系统繁忙"}}, kSender},
        {"message an array text", Json{{"CODE", "0000"}, {"MESSAGE", "[1]"}}, kSender},
        {"message a number", Json{{"CODE", "0000"}, {"MESSAGE", 3}}, kSender},
        {"message the text null", Json{{"CODE", "0000"}, {"MESSAGE", "null"}}, kSender},
        {"message missing", Json{{"CODE", "0000"}}, kSender},
        {"reply not deciphered", std::nullopt, kSender},
    };
    for (const auto& c : cases) {
        // Every row is run through both merges, so each guard check covers both entry points.
        const auto membership = RealNameRecord::mergeMembership(c.envelope, c.sender);
        const auto certification =
            RealNameRecord::mergeCertification(c.envelope, c.sender, CertificationVariant::ResultPage);
        EXPECT_EQ(kvn::EBF::ReadInformationString().value_or(""), before) << c.name;
        // A refused or unreadable reply still returns the unchanged stored record, not nullopt.
        EXPECT_EQ(membership, stored()) << c.name << ": success gets the stored record";
        EXPECT_EQ(certification, stored()) << c.name;
    }
}

// Keys that identify the login are ignored in a reply. Only cnName changes, so the whole record
// must equal the old login with the new name.
TEST_F(RealNameRecordTest, LoginKeysAreNeverReplaced) {
    const Json message{{"LOGIN_NBR", "1"}, {"PWD", "x"}, {"TOKEN", "x"}, {"CUST_ID", "x"}, {"JVR_USER_ID", "x"},
                       {"MOBILE_170", "x"}, {"CONTRACT_ID", "x"}, {"cnName", "新名"}};
    RealNameRecord::mergeMembership(envelope(message), kSender);
    auto expected = storedLogin();
    expected["cnName"] = "新名";
    EXPECT_EQ(stored(), expected);
}

// After logout both merges give nullopt, and the information file must not be created again.
TEST_F(RealNameRecordTest, LateReplyAfterLogoutCreatesNoLogin) {
    kvn::EBF::deleteCustInfo();
    EXPECT_EQ(RealNameRecord::mergeMembership(envelope(Json{{"cnName", "x"}}), kSender), std::nullopt);
    EXPECT_EQ(RealNameRecord::mergeCertification(envelope(Json{{"cnName", "x"}}), kSender,
                                                  CertificationVariant::PersonalCentre),
              std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(kvn::EBF::InformationText()));
}

TEST_F(RealNameRecordTest, SenderReadsNumbersAsTheLoginReadersDo) {
    // LOGIN_NBR is stored here as a number, not text.
    kvn::EBF::InformationStringWrite(R"({"LOGIN_NBR":17012345678,"JVR_USER_ID":"900001"})");
    const auto sender = RealNameRecord::currentSender();
    // The number is read back as the text "17012345678". The sender therefore matches the stored
    // login and the merge that follows is accepted.
    EXPECT_EQ(sender.loginNumber, "17012345678");
    EXPECT_EQ(sender.jvrUserId, "900001");
    EXPECT_TRUE(RealNameRecord::mergeMembership(envelope(Json{{"cnName", "新"}}), sender));
    EXPECT_EQ(stored()["cnName"], "新");
}

}  // namespace
