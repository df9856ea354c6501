// The sandbox's sign-in service: the configuration without a body, the record
// per subscriber, one sign a day, the failure switch.

#include "SandboxFixture.h"

using sandboxtest::kMember;
using sandboxtest::kPlain;

namespace {

// Each test gets a fresh sandbox, so a sign made in one test never shows up in another.
class SignInServiceTest : public sandboxtest::SandboxFixture {};

TEST_F(SignInServiceTest, ConfigurationNeedsNoBodyAndComesEnciphered) {
    // Sent with no body and no key. The reply must still decipher through getResultData, since the
    // configuration is served enciphered.
    const auto outcome = post("/app/signConfigs/getsignconfigslist", std::nullopt, std::nullopt);
    ASSERT_TRUE(outcome.reply);
    const auto envelope = kvn::PostHttpRequest::getResultData(outcome.reply);
    ASSERT_TRUE(envelope);
    EXPECT_EQ((*envelope)["CODE"], "0000");
    EXPECT_EQ((*envelope)["data"]["systemTime"], "2026-01-15 09:30:00");
    // The configuration lists four entries.
    EXPECT_EQ((*envelope)["data"]["list"].size(), 4u);
    EXPECT_TRUE((*envelope)["data"]["prizeDescription"].is_string());
}

TEST_F(SignInServiceTest, RecordsPerSubscriber) {
    const auto member = api("/app/signConfigs/getUserSignInfo", {{"mobile", kMember}, {"custId", "800001"}});
    ASSERT_TRUE(member);
    EXPECT_EQ((*member)["CODE"], "0000");
    EXPECT_EQ((*member)["systemTime"], "2026-01-15 09:30:00");
    // The member's fixture record starts at 12 days and carries no allPrizeInfo. The plain
    // subscriber's record has a non-empty one. A number outside the fixtures gets CODE 1002.
    EXPECT_EQ((*member)["dayNumSum"], "12");
    EXPECT_FALSE(member->contains("allPrizeInfo"));
    EXPECT_EQ((*member)["data"]["signDayList"].size(), 4u);
    const auto plain = api("/app/signConfigs/getUserSignInfo", {{"mobile", kPlain}, {"custId", "800002"}});
    ASSERT_TRUE(plain);
    EXPECT_FALSE((*plain)["allPrizeInfo"].get<std::string>().empty());
    const auto unknown = api("/app/signConfigs/getUserSignInfo", {{"mobile", "17099999999"}, {"custId", ""}});
    ASSERT_TRUE(unknown);
    EXPECT_EQ((*unknown)["CODE"], "1002");
}

TEST_F(SignInServiceTest, OneSignADay) {
    const fnd::Json body = {{"mobile", kMember}, {"custId", "800001"}, {"deviceId", "0C5C8D2E-1111-4222-8333-444455556666"},
                            {"prizeType", "1"}};
    const auto first = api("/app/signConfigs/sign", body);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["CODE"], "0000");
    const auto record = api("/app/signConfigs/getUserSignInfo", {{"mobile", kMember}, {"custId", "800001"}});
    // One sign raises the count from 12 to 13 and adds the sandbox's current day, 15, to
    // signTimeList.
    EXPECT_EQ((*record)["dayNumSum"], "13");
    const auto& days = (*record)["data"]["signTimeList"];
    EXPECT_TRUE(std::any_of(days.begin(), days.end(), [](const fnd::Json& d) { return d["signTime"] == 15; }));
    const auto again = api("/app/signConfigs/sign", body);
    ASSERT_TRUE(again);
    EXPECT_NE((*again)["CODE"], "0000");
    // A second sign on the same day is refused with rspErrCode 7000.
    EXPECT_EQ((*again)["rspErrCode"], "7000");
    EXPECT_TRUE((*again)["MESSAGE"].is_string());

    // With the failure switch on, the plain subscriber, who has not yet signed, gets 9999.
    server().setSignFails(true);
    fnd::Json plainBody = body;
    plainBody["mobile"] = kPlain;
    const auto failed = api("/app/signConfigs/sign", plainBody);
    EXPECT_EQ((*failed)["CODE"], "9999");
    fnd::Json noDevice = body;
    noDevice.erase("deviceId");
    // The member has already signed and the switch is still on, yet the missing deviceId yields
    // 9002. The device check comes before both the failure switch and the once-a-day rule.
    EXPECT_EQ((*api("/app/signConfigs/sign", noDevice))["CODE"], "9002");
}

}  // namespace
