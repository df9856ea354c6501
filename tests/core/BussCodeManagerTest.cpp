/*
 * Tests that BussCodeManager builds login addresses on the ServerBase setting from the login
 * record stored through EBF. Logged out, each missing value appears as the literal "(null)".
 * Logged in, every inserted value is percent-escaped, so data cannot add or split query
 * parameters. Each fixed getter must match the general builder for its business code.
 */
#include "core/BussCodeManager.h"

#include "core/EBF.h"
#include "platform/foundation/Settings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fnd::Json;
using kvn::BussCodeManager;

// login stores the record as JSON; each later call replaces the earlier record.
class BussCodeManagerTest : public kvntest::TempHomeTest {
protected:
    static std::string host() { return fnd::Settings::shared().string("ServerBase"); }
    static void login(const Json& record) { kvn::EBF::InformationStringWrite(fnd::writeJson(record)); }
};

// With no record written, login name, password and token all read "(null)", and a missing code
// does too.
TEST_F(BussCodeManagerTest, LoggedOutAddressesCarryNullValues) {
    ASSERT_FALSE(host().empty());
    EXPECT_EQ(BussCodeManager::getXHXHCode(),
              host() + "/app/logonin/loginJVR?loginName=(null)&pwd=(null)&bussCode=0301&token=(null)");
    EXPECT_EQ(BussCodeManager::getBussCodeUrlWith(std::nullopt),
              host() + "/app/logonin/loginJVR?loginName=(null)&pwd=(null)&bussCode=(null)&token=(null)");
    // The SSO address drops bussCode and puts the escaped target last as "backurl".
    EXPECT_EQ(BussCodeManager::getNewBussCodeUrlWith("http://h/p"),
              host() + "/app/logonin/loginJVRSSO?loginName=(null)&pwd=(null)&token=(null)&backurl=http%3A%2F%2Fh%2Fp");
}

// Space becomes %20 and "+" becomes %2B, so a "+" in the password is not read back as a space.
TEST_F(BussCodeManagerTest, EveryInsertedValueIsEscaped) {
    login({{"LOGIN_NBR", "17000000001"}, {"PWD", "p&w#d=1 +"}, {"TOKEN", "tok/en=="}});
    EXPECT_EQ(BussCodeManager::getBussCodeUrlWith("0101"),
              host() + "/app/logonin/loginJVR?loginName=17000000001&pwd=p%26w%23d%3D1%20%2B&bussCode=0101"
                       "&token=tok%2Fen%3D%3D");
    // A code that arrives as data cannot add parameters to the address.
    EXPECT_EQ(BussCodeManager::getBussCodeUrlWith("0101&backurl=http://x"),
              host() + "/app/logonin/loginJVR?loginName=17000000001&pwd=p%26w%23d%3D1%20%2B"
                       "&bussCode=0101%26backurl%3Dhttp%3A%2F%2Fx&token=tok%2Fen%3D%3D");
    // The target's own query stays inside "backurl".
    EXPECT_EQ(BussCodeManager::getNewBussCodeUrlWith("http://h/app/xq/html/a.html?id=1&n=中"),
              host() + "/app/logonin/loginJVRSSO?loginName=17000000001&pwd=p%26w%23d%3D1%20%2B&token=tok%2Fen%3D%3D"
                       "&backurl=http%3A%2F%2Fh%2Fapp%2Fxq%2Fhtml%2Fa.html%3Fid%3D1%26n%3D%E4%B8%AD");
    // A missing target gives "(null)" even when logged in.
    EXPECT_EQ(BussCodeManager::getNewBussCodeUrlWith(std::nullopt),
              host() + "/app/logonin/loginJVRSSO?loginName=17000000001&pwd=p%26w%23d%3D1%20%2B&token=tok%2Fen%3D%3D"
                       "&backurl=(null)");
}

// "before" still holds t1 after the second login, and the later call sees t2, so the token is read
// on each call and not cached.
TEST_F(BussCodeManagerTest, EachCallReadsTheLatestToken) {
    login({{"LOGIN_NBR", "17000000001"}, {"PWD", "pw"}, {"TOKEN", "t1"}});
    const std::string before = BussCodeManager::getHomePartner();
    login({{"LOGIN_NBR", "17000000001"}, {"PWD", "pw"}, {"TOKEN", "t2"}});
    EXPECT_EQ(before, host() + "/app/logonin/loginJVR?loginName=17000000001&pwd=pw&bussCode=0101&token=t1");
    EXPECT_EQ(BussCodeManager::getHomePartner(),
              host() + "/app/logonin/loginJVR?loginName=17000000001&pwd=pw&bussCode=0101&token=t2");
    EXPECT_EQ(BussCodeManager::getHomePartner(), BussCodeManager::getHomePartner());
}

TEST_F(BussCodeManagerTest, GettersUseTheirBusinessCodes) {
    login({{"LOGIN_NBR", "17000000001"}, {"PWD", "pw"}, {"TOKEN", "t"}});
    const struct {
        std::string (*getter)();
        const char* code;
    } cases[] = {
        {BussCodeManager::getHomePartner, "0101"},      {BussCodeManager::getPartnerEntrance, "0102"},
        {BussCodeManager::getPavLune, "0201"},          {BussCodeManager::getTabBarLiCaiCode, "0202"},
        {BussCodeManager::getRevenueTodayCode, "0203"}, {BussCodeManager::getMyOstreloCode, "0204"},
        {BussCodeManager::getVelmoroCode, "0205"},      {BussCodeManager::getNuVelleCude, "0206"},
        {BussCodeManager::getTongxinCode, "0207"},      {BussCodeManager::getKaQuan, "0208"},
        {BussCodeManager::getSkelvorZhuanQu, "0209"},   {BussCodeManager::getXHXHCode, "0301"},
        {BussCodeManager::getXHGRZXCode, "0302"},       {BussCodeManager::getNullBalanceCode, "0601"},
        {BussCodeManager::getWuvoCode, "0801"},         {BussCodeManager::getHdsqCode, "0901"},
        {BussCodeManager::getRimozaShangCheng, "1001"}, {BussCodeManager::getMyYueGong, "1002"},
        {BussCodeManager::getMyHuanKuan, "1003"},       {BussCodeManager::getCreditLimit, "1004"},
    };
    // Matching getBussCodeUrlWith alone would pass if both used a wrong code, so the check below
    // also looks for the code inside the address.
    for (const auto& c : cases) EXPECT_EQ(c.getter(), BussCodeManager::getBussCodeUrlWith(c.code)) << c.code;
    EXPECT_NE(BussCodeManager::getXHXHCode().find("&bussCode=0301&"), std::string::npos);
}

}  // namespace
