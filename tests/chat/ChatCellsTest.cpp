// Chat rows and bubbles: the row kinds and their identifiers, the bubble of each kind,
// every height rule, the delivery indicator, the hit rule of links and menu items and
// the router events that climb to the screen.

#include "ChatScreenFixture.h"

#include "chat/EMChatCustomBubbleView.h"
#include "chat/EMChatImageBubbleView.h"
#include "chat/EMChatTextBubbleView.h"
#include "chat/EMChatViewCell.h"
#include "chat/UIResponderRouter.h"
#include "core/NSLocalizedString.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace kvn;

// Takes the router events that reach it.
class EventCatcher : public ui::View, public RouterEventResponder {
public:
    // Sized as a 375×667 screen; being a view lets a test add a cell or bubble under it, so their
    // router events climb up to it.
    EventCatcher() : ui::View(ui::Rect::make(0, 0, 375, 667)) {}
    // Names and infos are appended together, so names[i] and infos[i] always describe the same
    // event.
    void routerEventWithName(const std::string& name, const RouterUserInfo& info) override {
        names.push_back(name);
        infos.push_back(info);
    }
    // A missing key reads as "-" so the failure message shows it; infos.at throws when fewer
    // events arrived, and any_cast throws when the value is not a string.
    std::string text(std::size_t i, const char* key) const {
        auto it = infos.at(i).find(key);
        return it == infos.at(i).end() ? std::string("-") : std::any_cast<std::string>(it->second);
    }
    std::vector<std::string> names;
    std::vector<RouterUserInfo> infos;
};

const fnd::Json kMenuExt = fnd::Json::parse(R"({"msgtype":{"choice":{"title":"请选择","list":["查余额","查流量"]}}})");
const fnd::Json kOrderExt = fnd::Json::parse(
    R"({"msgtype":{"order":{"title":"订单","order_title":"编号 1","desc":"套餐","price":"¥9"}},"imageName":"客服头像"})");
const fnd::Json kTrackExt =
    fnd::Json::parse(R"({"msgtype":{"track":{"title":"轨迹","desc":"已发货","price":"¥1"}},"imageName":"../x"})");
const fnd::Json kInviteExt = fnd::Json::parse(R"({"weichat":{"ctrlType":"inviteEnquiry","ctrlArgs":{"id":7}}})");

class ChatCellsTest : public kvntest::ChatScreenTest {
protected:
    // The text bubble's own measure, the base that every height rule below is written against.
    double textHeight(const std::string& text) { return EMChatTextBubbleView::textSize(text).height; }
    // Asks the cell class for the height of row 0 of a fresh table; no cell is built for it.
    double rowHeight(const MessageModel& m) {
        auto table = ui::TableView::create();
        return EMChatViewCell::tableView(*table, ui::IndexPath{0, 0}, m);
    }
};

TEST_F(ChatCellsTest, IdentifiersSeparateEveryBubbleKind) {
    // Signed in, because the invitation's kind depends on the logged-in account (checked at the
    // end).
    signIn();
    const struct {
        int type;
        bool sender;
        fnd::Json ext;
        const char* identifier;
        ChatBubbleKind kind;
    } cases[] = {
        {1, true, fnd::Json::object(), "MessageCellSenderText", ChatBubbleKind::Text},
        {1, false, kMenuExt, "MessageCellReceiverMenu", ChatBubbleKind::Menu},
        {1, false, kOrderExt, "MessageCellReceiverCustom", ChatBubbleKind::Card},
        {1, false, fnd::Json::parse(R"({"msgtype":"x"})"), "MessageCellReceiverCustom", ChatBubbleKind::Card},
        {1, false, kInviteExt, "MessageCellReceiversatisfaction", ChatBubbleKind::Satisfaction},
        {1, false, fnd::Json::parse(R"({"weichat":{"ctrlType":null}})"), "MessageCellReceiverText",
         ChatBubbleKind::Text},
        {2, true, fnd::Json::object(), "MessageCellSenderImage", ChatBubbleKind::Image},
        {3, false, fnd::Json::object(), "MessageCellReceiverVideo", ChatBubbleKind::None},
        {4, false, fnd::Json::object(), "MessageCellReceiverLocation", ChatBubbleKind::None},
        {5, true, fnd::Json::object(), "MessageCellSenderAudio", ChatBubbleKind::None},
        {9, false, fnd::Json::object(), "MessageCellReceiver", ChatBubbleKind::None},
    };
    // The identifier and kind agree for each case. A cell built from the identifier has a bubble
    // exactly when the kind is not None, and it has an activity view only for sender rows. Type 9
    // gets the bare "MessageCellReceiver"; a non-object msgtype still makes a card, and a null
    // ctrlType falls back to text.
    for (const auto& c : cases) {
        auto m = model(c.type, c.sender, "hi", c.ext);
        EXPECT_EQ(EMChatViewBaseCell::cellIdentifierForMessageModel(*m), c.identifier);
        EXPECT_EQ(EMChatViewBaseCell::bubbleKindForMessageModel(*m), c.kind) << c.identifier;
        auto cell = EMChatViewCell::initWithMessageModel(m, c.identifier);
        EXPECT_EQ(cell->bubbleView() == nullptr, c.kind == ChatBubbleKind::None) << c.identifier;
        EXPECT_EQ(cell->activityView() != nullptr, c.sender) << c.identifier;
    }
    // An invitation from the logged-in account itself is plain text.
    auto own = model(1, false, "hi", kInviteExt);
    // The same invitation ext, now sent from the login name, drops to the text kind.
    own->message->from = im->loginUsername().value();
    EXPECT_EQ(EMChatViewBaseCell::bubbleKindForMessageModel(*own), ChatBubbleKind::Text);
}

TEST_F(ChatCellsTest, HeightRules) {
    // Guards the premise: "你好" fits on one line (20 or less), while 400 x's wrap to more than one.
    const double oneLine = textHeight("你好");
    ASSERT_LE(oneLine, 20);
    const std::string longText(400, 'x');
    const double longHeight = textHeight(longText);
    ASSERT_GT(longHeight, 20);

    // Text: a one-line bubble is 43 while its row reserves text + 28; the shortest row is 62.
    auto shortText = model(1, false, "你好");
    auto bubble = EMChatTextBubbleView::create();
    bubble->setModel(shortText);
    // A one-line text bubble is a fixed 43 high and 42 wider than its text.
    EXPECT_DOUBLE_EQ(bubble->sizeThatFits({}).height, 43);
    EXPECT_DOUBLE_EQ(bubble->sizeThatFits({}).width, EMChatTextBubbleView::textSize("你好").width + 42);
    EXPECT_DOUBLE_EQ(rowHeight(*shortText), 62);
    auto tall = model(1, true, longText);
    bubble->setModel(tall);
    EXPECT_DOUBLE_EQ(bubble->sizeThatFits({}).height, longHeight + 28);
    // The row truncates the bubble height and adds 15: a long text 97.4 high gives a 125.4 bubble
    // and a 125 + 15 = 140 row.
    EXPECT_DOUBLE_EQ(rowHeight(*tall), std::trunc(longHeight + 28) + 15);
    // Text wraps within the screen width less 137.
    EXPECT_LE(EMChatTextBubbleView::textSize(longText).width, ui::Screen::main().size().width - 137);

    // Menu: measured over the menu text before any row exists; 1,000 items all fit in the row.
    fnd::Json bigMenu = fnd::Json::parse(R"({"msgtype":{"choice":{"title":"T","list":[]}}})");
    // 1,000 items make the menu text far taller than one line.
    for (int i = 0; i < 1000; ++i) bigMenu["msgtype"]["choice"]["list"].push_back("项" + std::to_string(i));
    auto menu = model(1, false, "", bigMenu);
    // Measures the menu's text straight from the message, as the row height does, without any
    // bubble set up.
    const double menuText = textHeight(EMChatTextMenuBubbleView::_getMessageContent(*menu->message));
    EXPECT_DOUBLE_EQ(rowHeight(*menu), std::trunc(menuText + 28) + 15);
    // More than 15 points per item, so no item is cut off.
    EXPECT_GT(rowHeight(*menu), 1000 * 15);

    // Cards: 138 with an order, 118 with only tracking.
    EXPECT_DOUBLE_EQ(rowHeight(*model(1, false, "", kOrderExt)), 153);
    EXPECT_DOUBLE_EQ(rowHeight(*model(1, false, "", kTrackExt)), 133);

    // The invitation: its bubble measures "message.satisfaction", its row the model's content.
    auto invite = model(1, false, std::string(300, 'y'), kInviteExt);
    // The row measures the model's 300-character content plus 103; the bubble measures its
    // localized text instead.
    EXPECT_DOUBLE_EQ(rowHeight(*invite), std::trunc(textHeight(invite->content) + 103) + 15);
    auto inviteBubble = EMChatSatisfactionBubbleView::create();
    inviteBubble->setModel(invite);
    const double own = textHeight(NSLocalizedString("message.satisfaction"));
    // The bubble is own + 103 once own + 28 exceeds 40, else 115: own 19 gives 47 > 40, so 122.
    EXPECT_DOUBLE_EQ(inviteBubble->sizeThatFits({}).height, own + 28 > 40 ? own + 103 : 115);

    // Video, location, voice and unknown kinds: only the head picture.
    for (int type : {3, 4, 5, 0, 77}) EXPECT_DOUBLE_EQ(rowHeight(*model(type, false)), 62) << type;
}

TEST_F(ChatCellsTest, ImageBubbleSizes) {
    // The side of the largest picture, scaled from a 320-wide screen: on a 375-wide screen m is
    // 115.96875.
    const double m = ui::Screen::main().size().width / 320 * 99;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double w, h;
        ui::Size bubble;
    } cases[] = {
        {0, 0, {m + 8, m}},        {-5, 10, {m + 8, m}},         {nan, 10, {m + 8, m}},
        {400, 200, {m + 8, 100 * m / 200}}, {200, 400, {200 * m / 400 + 8, m}}, {300, 300, {m + 8, m}},
    };
    for (const auto& c : cases) {
        auto picture = model(2, false);
        picture->size = {c.w, c.h};
        EXPECT_EQ(EMChatImageBubbleView::bubbleSizeForImageSize({c.w, c.h}), c.bubble) << c.w << "x" << c.h;
        // The cell's height for an image message is the bubble height from the same rule.
        EXPECT_DOUBLE_EQ(EMChatViewCell::bubbleViewHeightForMessageModel(*picture), c.bubble.height);
        auto bubble = EMChatImageBubbleView::create();
        bubble->setModel(picture);
        EXPECT_TRUE(bubble->image()) << "the fallback picture stands in";
    }
}

TEST_F(ChatCellsTest, DeliveryIndicatorFollowsTheStatus) {
    auto m = model(1, true, "hi");
    auto cell = EMChatViewCell::initWithMessageModel(m, "MessageCellSenderText");
    // A 375-wide frame so the positions checked below are fixed numbers.
    cell->setFrame(ui::Rect::make(0, 0, 375, 62));
    const struct {
        int status;
        bool activityHidden, retryHidden, spinning;
    } cases[] = {
        {kit::kDelivering, false, true, true},
        {kit::kDelivered, true, true, false},
        {kit::kDeliveryFailed, false, false, false},
        {kit::kDeliveryPending, false, false, false},  // changes nothing
    };
    // Each status is written into the message and re-read by layoutSubviews. The retry button is
    // checked only while the activity view shows. Pending leaves the failed look from the case
    // before it in place.
    for (const auto& c : cases) {
        m->message->deliveryState = c.status;
        cell->layoutSubviews();
        EXPECT_EQ(cell->activityView()->isHidden(), c.activityHidden) << c.status;
        if (!c.activityHidden) {
            EXPECT_EQ(cell->retryButton()->isHidden(), c.retryHidden) << c.status;
        }
        EXPECT_EQ(cell->activtiy()->isAnimating(), c.spinning) << c.status;
    }
    // Placed 5 points left of the bubble, centred on its height; the bubble 8 left of the head.
    const ui::Rect bubble = cell->bubbleView()->frame();
    // The head sits at 321 (42 wide, 12 from the edge) and the bubble ends at 313. The 20-high
    // indicator ends 5 left of the bubble, centred on its height.
    EXPECT_DOUBLE_EQ(cell->headImageView()->frame().x(), 375 - 42 - 12);
    EXPECT_DOUBLE_EQ(bubble.maxX(), 375 - 42 - 12 - 8);
    EXPECT_DOUBLE_EQ(cell->activityView()->frame().maxX(), bubble.x() - 5);
    EXPECT_DOUBLE_EQ(cell->activityView()->frame().y(), bubble.y() + (bubble.height() - 20) / 2);

    // The retry button sends the row up the chain.
    auto catcher = ui::View::make<EventCatcher>();
    catcher->addSubview(cell);
    cell->retryButtonPressed();
    ASSERT_EQ(catcher->names, std::vector<std::string>{kResendButtonTapEventName});
    // The event's info carries the cell itself, so the screen knows which message to send again.
    EXPECT_EQ(std::any_cast<std::shared_ptr<EMChatViewCell>>(catcher->infos[0].at(kShouldResendCell)), cell);
}

TEST_F(ChatCellsTest, HitRuleCountsTheFirstCharacterOfARange) {
    signIn();
    auto catcher = ui::View::make<EventCatcher>();
    auto bubble = EMChatTextBubbleView::create();
    catcher->addSubview(bubble);
    const std::string text = "看 http://a.cn 吧";
    bubble->setModel(model(1, false, text));
    bubble->sizeToFit();
    bubble->layoutIfNeeded();
    // X positions are measured in the label's 16-point system font from its left edge; y is 8 into
    // the first line.
    const ui::Rect label = bubble->textLabel()->frame();
    const ui::Font font = ui::Font::system(16);
    auto xOf = [&](const std::string& prefix) { return label.x() + ui::TextMeasure::sizeOfText(prefix, font).width; };
    const double y = label.y() + 8;
    bubble->simulateTapAt({xOf("看 ") + 1, y});  // "h", the link's first character
    bubble->simulateTapAt({xOf("看 h") + 1, y});
    bubble->simulateTapAt({xOf("看") + 1, y});   // the space before it: nothing
    bubble->simulateTapAt({label.maxX() + 3, y});  // outside the label: nothing
    // Only the taps on the link's first two characters count; the space before it and the point
    // past the label send nothing.
    ASSERT_EQ(catcher->names.size(), 2u);
    EXPECT_EQ(catcher->names[0], kRouterEventTextURLTapEventName);
    EXPECT_EQ(catcher->text(0, "url"), "http://a.cn");
    EXPECT_EQ(catcher->text(1, "url"), "http://a.cn");
    // Each link event also carries the message model.
    EXPECT_TRUE(std::any_cast<std::shared_ptr<MessageModel>>(catcher->infos[0].at("message")));
}

TEST_F(ChatCellsTest, MenuItemsAreMarkedAtTheirFirstOccurrenceAndTapped) {
    auto catcher = ui::View::make<EventCatcher>();
    auto bubble = EMChatTextMenuBubbleView::create();
    catcher->addSubview(bubble);
    // "余" occurs in the title first; a one-character item is tappable too.
    auto m = model(1, false, "", fnd::Json::parse(R"({"msgtype":{"choice":{"title":"查余额","list":["余",5,"流量"]}}})"));
    bubble->setModel(m);
    // Items are joined under the title one per line; the number 5 is left out of the text and gets
    // no tappable.
    EXPECT_EQ(m->content, "查余额\n余\n流量");
    ASSERT_EQ(bubble->tappables().size(), 2u);
    // "余" is marked at index 1 in the title, not on its own line, so the tap at 1.5 characters on
    // line one hits it.
    EXPECT_EQ(bubble->tappables()[0].range, (fnd::TextRange{1, 1}));
    EXPECT_EQ(bubble->tappables()[1].value, "流量");
    bubble->sizeToFit();
    bubble->layoutIfNeeded();
    const ui::Rect label = bubble->textLabel()->frame();
    const double line = ui::TextMeasure::lineHeight(ui::Font::system(16));
    const double charWidth = ui::TextMeasure::sizeOfText("查", ui::Font::system(16)).width;
    bubble->simulateTapAt({label.x() + charWidth * 1.5, label.y() + line / 2});
    // Line three, first character: inside "流量".
    bubble->simulateTapAt({label.x() + charWidth * 0.5, label.y() + line * 2.5});
    ASSERT_EQ(catcher->names, (std::vector<std::string>{kRouterEventMenuTapEventName, kRouterEventMenuTapEventName}));
    EXPECT_EQ(catcher->text(0, "text"), "余");
    EXPECT_EQ(catcher->text(1, "text"), "流量");
    // The underline and colour mark the items.
    const auto& runs = bubble->textLabel()->attributedText()->runs;
    EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), [](const ui::TextRun& r) { return r.underline; }));
}

TEST_F(ChatCellsTest, CardsAndInvitations) {
    signIn();
    auto track = EMChatCustomBubbleView::create();
    track->setModel(model(1, false, "", kTrackExt));
    track->sizeToFit();
    track->layoutIfNeeded();
    // A tracking-only card is 232×118. Its title shows in topLabel, and titleLabel takes no
    // height.
    EXPECT_EQ(track->frame().size, (ui::Size{232, 118}));
    EXPECT_DOUBLE_EQ(track->titleLabel()->frame().height(), 0);
    EXPECT_EQ(track->topLabel()->text(), "轨迹");
    EXPECT_EQ(track->nameLabel()->text(), "已发货");
    EXPECT_EQ(track->priceLabel()->text(), "¥1");
    EXPECT_TRUE(track->cimageView()->image());  // "../x" is not looked up: the fallback

    auto catcher = ui::View::make<EventCatcher>();
    auto invite = EMChatSatisfactionBubbleView::create();
    catcher->addSubview(invite);
    invite->setModel(model(1, false, "", kInviteExt));
    invite->sizeToFit();
    invite->layoutIfNeeded();
    EXPECT_EQ(invite->textLabel()->text(), NSLocalizedString("satisfaction.message"));
    EXPECT_FALSE(invite->satisfactionBtn()->isSelected());
    // An unanswered invitation's button is unselected, and a tap sends the satisfaction event up.
    invite->satisfactionBtn()->simulateTap();
    EXPECT_EQ(catcher->names, std::vector<std::string>{kRouterEventSatisfactionBubbleTapEventName});

    fnd::Json answered = kInviteExt;
    // Enable false marks the invitation answered: the button shows selected and takes no more
    // touches.
    answered["weichat"]["enable"] = false;
    invite->setModel(model(1, false, "", answered));
    EXPECT_TRUE(invite->satisfactionBtn()->isSelected());
    EXPECT_FALSE(invite->satisfactionBtn()->isUserInteractionEnabled());
}

}  // namespace
