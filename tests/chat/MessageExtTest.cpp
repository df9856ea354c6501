/*
 * Checks the helpers that read and build message ext JSON. It covers how a text message's kind is
 * picked from its ext and sender, the customer-service ext made from the login record, the rating
 * reply made from an invitation, and robot-menu and service-card reading. Each case parses a JSON
 * literal and wraps it with textMessage in a one-body text message.
 */
#include "ChatFixture.h"

#include "chat/MessageExt.h"

#include <gtest/gtest.h>

using namespace kvn;

namespace {

// The sender defaults to "kvnservice", so a case changes only the ext unless it passes another
// sender.
kit::Message textMessage(const fnd::Json& ext, std::string from = "kvnservice") {
    kit::Message m;
    m.from = std::move(from);
    m.ext = ext;
    m.messageBodies.push_back(kit::MessageBody::makeText("hi"));
    return m;
}

fnd::Json parse(const char* text) { return fnd::Json::parse(text); }

class MessageExtTest : public kvntest::ChatTest {};

}  // namespace

// The order of cases shows the precedence. A "choice" under msgtype makes a menu even when "order"
// is present. A bare msgtype makes a card. Only a weichat object with ctrlType "inviteEnquiry",
// not sent by the own login number, makes a rating invitation.
TEST_F(MessageExtTest, KindPrecedence) {
    logIn();
    // The kind checks need the kit login, because the own-account case compares the sender with
    // the logged-in number.
    ASSERT_TRUE(chatLogin());
    struct Case {
        const char* name;
        const char* ext;
        const char* from;
        TextMessageKind kind;
    };
    const Case cases[] = {
        {"menu and order: a menu", R"({"msgtype":{"choice":{"title":"t"},"order":{}}})", "kvnservice",
         TextMessageKind::RobotMenu},
        {"msgtype alone: a card", R"({"msgtype":{}})", "kvnservice", TextMessageKind::Card},
        {"invitation", R"({"weichat":{"ctrlType":"inviteEnquiry"}})", "kvnservice",
         TextMessageKind::RatingInvitation},
        {"null ctrlType", R"({"weichat":{"ctrlType":null}})", "kvnservice", TextMessageKind::PlainText},
        {"other ctrlType", R"({"weichat":{"ctrlType":"enquiry"}})", "kvnservice", TextMessageKind::PlainText},
        {"from the own account", R"({"weichat":{"ctrlType":"inviteEnquiry"}})", kNumber,
         TextMessageKind::PlainText},
        {"weichat not an object", R"({"weichat":"inviteEnquiry"})", "kvnservice", TextMessageKind::PlainText},
        {"no ext", "{}", "kvnservice", TextMessageKind::PlainText},
    };
    // Each failure prints the case's name.
    for (const auto& c : cases) EXPECT_EQ(textMessageKind(textMessage(parse(c.ext), c.from)), c.kind) << c.name;

    // The enable flag alone decides this: false means answered, and a missing flag reads as
    // unanswered.
    EXPECT_TRUE(RatingInvitationExt::isAnswered(textMessage(parse(R"({"weichat":{"enable":false}})"))));
    EXPECT_FALSE(RatingInvitationExt::isAnswered(textMessage(parse(R"({"weichat":{}})"))));
}

// The argument picks the queue: 0 gives "shouqian", 1 gives "shouhou", and 2 leaves queueName out.
// The visitor's name fills both trueName and userNickname.
TEST_F(MessageExtTest, CustomerServiceExtFollowsTheLoginRecord) {
    logIn();
    EXPECT_EQ(CustomerServiceExt::ext(0).dump(),
              R"({"weichat":{"visitor":{"trueName":"张三","phone":"17000000001","userNickname":"张三"},"queueName":"shouqian"}})");
    EXPECT_EQ(CustomerServiceExt::ext(1)["weichat"]["queueName"], "shouhou");
    EXPECT_FALSE(CustomerServiceExt::ext(2)["weichat"].contains("queueName"));
    // A record without name or number sends empty texts.
    kvn::EBF::InformationStringWrite("{}");
    EXPECT_EQ(CustomerServiceExt::ext(0)["weichat"]["visitor"].dump(),
              R"({"trueName":"","phone":"","userNickname":""})");
}

// The reply copies every invitation ctrlArg and overwrites summary with the score as text (4
// becomes "4") and detail with the comment. ctrlType becomes "enquiry".
TEST_F(MessageExtTest, RatingReplyKeepsTheInvitationArguments) {
    const auto invitation = parse(R"({"weichat":{"ctrlType":"inviteEnquiry",
        "ctrlArgs":{"inviteId":7,"serviceSessionId":"s1","summary":"old","detail":"old"}}})");
    auto reply = RatingReplyExt::weichat(invitation, 4, "很好");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->dump(),
              R"({"ctrlType":"enquiry","ctrlArgs":{"inviteId":7,"serviceSessionId":"s1","summary":"4","detail":"很好"}})");
    // With no ctrlArgs, or ctrlArgs that are not an object, no reply is built.
    EXPECT_FALSE(RatingReplyExt::weichat(parse(R"({"weichat":{"ctrlType":"inviteEnquiry"}})"), 5, ""));
    EXPECT_FALSE(RatingReplyExt::weichat(parse(R"({"weichat":{"ctrlArgs":[1]}})"), 5, ""));
}

// Only string list entries are shown and become items, so the 3 is dropped. The lines are joined
// with "\n" after the title.
TEST_F(MessageExtTest, RobotMenuTextAndRanges) {
    const auto ext = parse(R"({"msgtype":{"choice":{"title":"请选择😊话费","list":["话费",3,"流量"]}}})");
    EXPECT_EQ(RobotMenuExt::shownText(ext), "请选择😊话费\n话费\n流量");
    const auto items = RobotMenuExt::items(ext);
    ASSERT_EQ(items.size(), 2u);
    // The first occurrence, inside the title, counted in UTF-16 units (the emoji is two).
    EXPECT_EQ(items[0].text, "话费");
    EXPECT_EQ(items[0].range, (fnd::TextRange{5, 2}));
    // "请选择😊话费" is 7 units, then "\n" is 1 and "话费" is 2, then "\n" is 1, so "流量" starts at 11.
    EXPECT_EQ(items[1].range, (fnd::TextRange{11, 2}));
    // A title that is not text shows "".
    EXPECT_EQ(RobotMenuExt::shownText(parse(R"({"msgtype":{"choice":{"title":5,"list":["a"]}}})")), "\na");
}

// When both are present, the order card wins. imageName comes from the ext, or
// "imageDownloadFail.png" when it is absent.
TEST_F(MessageExtTest, ServiceCards) {
    auto both = ServiceCardExt::card(parse(R"({"msgtype":{"order":{"title":"订单","price":"¥9"},"track":{"title":"物流"}},"imageName":"card.png"})"));
    EXPECT_TRUE(both.isOrder);
    EXPECT_EQ(both.title, "订单");
    EXPECT_EQ(both.price, "¥9");
    EXPECT_EQ(both.imageName, "card.png");
    auto track = ServiceCardExt::card(parse(R"({"msgtype":{"track":{"title":"物流","desc":"在途"}}})"));
    EXPECT_FALSE(track.isOrder);
    EXPECT_EQ(track.desc, "在途");
    EXPECT_EQ(track.imageName, "imageDownloadFail.png");
    auto empty = ServiceCardExt::card(parse(R"({"msgtype":{}})"));
    EXPECT_EQ(empty.title, "");
    EXPECT_EQ(empty.imageName, "imageDownloadFail.png");
}
