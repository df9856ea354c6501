// Reading push payloads leniently: the message-id test, the target page as an
// integer from a text or a number, the texts stored, Apple's part, and the id an
// in-app message gets.

#include <gtest/gtest.h>

#include "core/PushPayload.h"

namespace {

using fnd::Json;
using kvn::PushPayload;

TEST(PushPayload, MessageIdMarksThePushService) {
    EXPECT_TRUE(PushPayload::isJpush({{"_j_msgid", "1"}}));
    EXPECT_TRUE(PushPayload::isJpush({{"_j_msgid", nullptr}}));  // the key is what counts
    EXPECT_FALSE(PushPayload::isJpush({{"aps", {{"alert", "x"}}}}));
    EXPECT_FALSE(PushPayload::isJpush(Json::array({"_j_msgid"})));
    EXPECT_FALSE(PushPayload::isJpush("_j_msgid"));
    EXPECT_FALSE(PushPayload::isJpush(nullptr));
}

// Each row is wrapped as the "JumpPage" value of an object. The expected numbers show the rules:
// leading digits are read and the rest ignored ("3abc" gives 3, " 1" gives 1). Fractions are cut
// off (2.9 gives 2), and true counts as 1. A value beyond the 64-bit range is clamped (1e300 gives
// the largest int64_t). Text without digits, null, arrays and objects give 0.
TEST(PushPayload, JumpPageIsAnIntegerFromATextOrANumber) {
    const struct {
        Json page;
        std::int64_t expected;
    } cases[] = {
        {"3", 3},
        {"2", 2},
        {" 1", 1},
        {"3abc", 3},
        {"abc", 0},
        {"", 0},
        {3, 3},
        {2.9, 2},
        {true, 1},
        {nullptr, 0},
        {Json::array({3}), 0},
        {Json::object(), 0},
        {1e300, std::numeric_limits<std::int64_t>::max()},
    };
    // The dumped page is printed on failure so that a broken row can be told apart from the
    // others.
    for (const auto& c : cases) EXPECT_EQ(PushPayload::jumpPage({{"JumpPage", c.page}}), c.expected) << c.page.dump();
    // A missing key and a payload that is not an object both give 0, not an error.
    EXPECT_EQ(PushPayload::jumpPage(Json::object()), 0);
    EXPECT_EQ(PushPayload::jumpPage("3"), 0);
}

// text() returns a string value as it is and gives nullopt for null or a missing key. Any other
// kind is written out as JSON text, so 1.5 becomes "1.5" and an array becomes "[1]".
TEST(PushPayload, TextsKeepTextsAndWriteOtherValues) {
    const Json payload = {{"_j_msgid", 123456789012345},
                          {"JumpUrl", "http://x/p"},
                          {"SSOCode", nullptr},
                          {"BussCode", 1.5},
                          {"JumpPage", Json::array({1})}};
    // The 15-digit id must come back with every digit, not in exponent form, because it is the
    // message id.
    EXPECT_EQ(PushPayload::text(payload, "_j_msgid"), "123456789012345");
    EXPECT_EQ(PushPayload::text(payload, "JumpUrl"), "http://x/p");
    EXPECT_EQ(PushPayload::text(payload, "SSOCode"), std::nullopt);
    EXPECT_EQ(PushPayload::text(payload, "BussCode"), "1.5");
    EXPECT_EQ(PushPayload::text(payload, "JumpPage"), "[1]");
    EXPECT_EQ(PushPayload::text(payload, "content"), std::nullopt);
    // Values come back unconverted.
    EXPECT_EQ(PushPayload::value(payload, "_j_msgid"), Json(123456789012345));
}

// The alert and badge are read from the nested "aps" object. A badge is accepted as a number or as
// numeric text ("7" gives 7). A non-object "aps" gives 0 or nullopt instead of throwing.
TEST(PushPayload, ApsAlertAndBadge) {
    const Json payload = {{"aps", {{"alert", "您有新消息"}, {"badge", 4}}}};
    EXPECT_EQ(PushPayload::alertText(payload), "您有新消息");
    EXPECT_EQ(PushPayload::badge(payload), 4);
    EXPECT_EQ(PushPayload::badge({{"aps", {{"badge", "7"}}}}), 7);
    EXPECT_EQ(PushPayload::badge({{"aps", "broken"}}), 0);
    EXPECT_EQ(PushPayload::alertText({{"aps", "broken"}}), std::nullopt);
    EXPECT_EQ(PushPayload::alertText(Json::object()), std::nullopt);
}

TEST(PushPayload, InAppMessageGetsTheCurrentSecondsAsItsId) {
    const fnd::Date now(1767225600.6);
    // With now at 1767225600.6 the id is "1767225601": the fraction moves it up rather than being
    // cut off, and the id is stored as text.
    EXPECT_EQ(PushPayload::withMessageId({{"content", "c"}}, now)["_j_msgid"], "1767225601");
    // An id it has is kept, whatever its kind.
    EXPECT_EQ(PushPayload::withMessageId({{"_j_msgid", 5}}, now)["_j_msgid"], 5);
    // A payload that is not an object is returned unchanged, with no id added.
    EXPECT_EQ(PushPayload::withMessageId(Json::array(), now), Json::array());
}

}  // namespace
