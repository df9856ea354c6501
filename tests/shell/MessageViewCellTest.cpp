// A message centre row by kind: icon and its size, title, detail text and selection
// style; the chat row's first body; the layout and the height it gives.

#include <gtest/gtest.h>

#include "core/NewInfomationModel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/kits/InstantMessage.h"
#include "shell/MessageViewCell.h"
#include "shell/RoutingServices.h"

namespace {

using namespace kvn;

// Builds a stored message with a fixed detail text; in the cases below, state 1 gives the dotted
// icon and state 0 the plain one.
std::shared_ptr<NewInfomationModel> stored(std::int64_t state, std::optional<std::string> jumpPage) {
    auto model = std::make_shared<NewInfomationModel>();
    model->contentDesc = "话费充值成功";
    model->state = state;
    model->jumpPage = std::move(jumpPage);
    return model;
}

// A chat message whose bodies are given as (type, text).
std::shared_ptr<kit::Message> chat(bool read, const std::vector<std::pair<int, std::string>>& bodies) {
    // Bodies are appended in the given order, so the first pair becomes the first body, the one
    // the row shows.
    auto message = std::make_shared<kit::Message>();
    message->isRead = read;
    for (const auto& [type, text] : bodies) {
        kit::MessageBody body;
        body.type = type;
        body.text = text;
        message->messageBodies.push_back(std::move(body));
    }
    return message;
}

class MessageViewCellTest : public ::testing::Test {
protected:
    // The emoticon converter set in FilledByRowKind lives on the shared routing services, so it is
    // reset after each test.
    void TearDown() override { RoutingServices::reset(); }
};

TEST_F(MessageViewCellTest, FilledByRowKind) {
    using Style = ui::TableViewCellSelectionStyle;
    // Only "[):]" is converted and any other text passes through, so a changed detail proves the
    // chat text went through this hook.
    RoutingServices::shared().convertToSystemEmoticons = [](const std::string& text) {
        return text == "[):]" ? std::string("😊") : text;
    };
    // Stored rows expect a 26 by 24 icon and no title; chat rows expect a 23 by 20 icon and a
    // fixed title. Page "3" and "3x" give the gray selection style, while page "2" and no page
    // give none; each chat row here gives gray. A first body of type 2 shows the picture
    // placeholder even though a text body follows, and no body at all gives an empty detail.
    const struct {
        const char* name;
        MessageRow row;
        std::string icon;
        ui::Size iconSize;
        std::string title;
        std::string detail;
        Style selection;
    } cases[] = {
        {"unread stored, web page",
         stored(1, std::string("3")),
         "customerMsg_dot",
         {26, 24},
         "",
         "话费充值成功",
         Style::Gray},
        {"read stored, web page as text with a tail",
         stored(0, std::string("3x")),
         "customerMsg",
         {26, 24},
         "",
         "话费充值成功",
         Style::Gray},
        {"read stored, message centre",
         stored(0, std::string("2")),
         "customerMsg",
         {26, 24},
         "",
         "话费充值成功",
         Style::None},
        {"stored without page", stored(1, std::nullopt), "customerMsg_dot", {26, 24}, "", "话费充值成功", Style::None},
        {"unread chat text", chat(false, {{1, "[):]"}}), "customerS_dot", {23, 20}, "您的客服", "😊", Style::Gray},
        {"read chat picture",
         chat(true, {{2, ""}, {1, "later"}}),
         "customerS",
         {23, 20},
         "您的客服",
         "[图片]",
         Style::Gray},
        {"chat without body", chat(true, {}), "customerS", {23, 20}, "您的客服", "", Style::Gray},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = MessageViewCell::create();
        cell->setCellForModel(c.row);
        // The cell is framed 375 wide at its own content height and then laid out, so the icon
        // size is read from a laid-out frame.
        cell->setFrame(ui::Rect::make(0, 0, 375, cell->contentHeight()));
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->iconName(), c.icon);
        // A non-null image shows that the icon name resolved to a real picture.
        EXPECT_TRUE(cell->iconImageView()->image());
        EXPECT_EQ(cell->iconImageView()->frame().size.width, c.iconSize.width);
        EXPECT_EQ(cell->iconImageView()->frame().size.height, c.iconSize.height);
        EXPECT_EQ(cell->titleLab()->text(), c.title);
        EXPECT_EQ(cell->detailLab()->text(), c.detail);
        EXPECT_EQ(cell->selectionStyle(), c.selection);
    }
}

TEST_F(MessageViewCellTest, AnythingElseClearsTheContentAndKeepsTheSelectionStyle) {
    auto cell = MessageViewCell::create();
    cell->setCellForModel(stored(1, std::string("3")));
    // A default MessageRow is neither kind; it empties the icon, title and detail but keeps the
    // gray style set by the page "3" row before it.
    cell->setCellForModel(MessageRow{});
    EXPECT_EQ(cell->iconName(), "");
    EXPECT_EQ(cell->titleLab()->text(), "");
    EXPECT_EQ(cell->detailLab()->text(), "");
    EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::Gray);
    cell->setCellForModel(std::shared_ptr<kit::Message>());  // an empty pointer is no row either
    EXPECT_EQ(cell->iconName(), "");
}

TEST_F(MessageViewCellTest, LayoutWithAndWithoutTitle) {
    const double screenWidth = ui::Screen::main().size().width;

    auto withoutTitle = MessageViewCell::create();
    withoutTitle->setCellForModel(stored(1, std::nullopt));
    const double h1 = withoutTitle->contentHeight();
    withoutTitle->setFrame(ui::Rect::make(0, 0, screenWidth, h1));
    withoutTitle->layoutIfNeeded();
    const auto detail1 = withoutTitle->detailLab()->frame();
    // A 15-point margin, the 26-point icon and a 15-point gap put the detail at x 56.
    EXPECT_EQ(detail1.minX(), 15 + 26 + 15);
    EXPECT_EQ(detail1.minY(), 20);  // 0 + 0 + 5 + 15
    // With the detail starting at 56, a width of screenWidth - 75 leaves 19 points on the right.
    EXPECT_EQ(detail1.width(), screenWidth - 75);
    // The height is the detail's bottom plus a 12-point margin, and the icon is centred within it.
    EXPECT_DOUBLE_EQ(h1, detail1.maxY() + 12);
    EXPECT_DOUBLE_EQ(withoutTitle->iconImageView()->frame().midY(), h1 / 2);
    EXPECT_EQ(withoutTitle->lineView()->frame().height(), 1);
    // A 1-point line sits flush with the bottom of the cell.
    EXPECT_DOUBLE_EQ(withoutTitle->lineView()->frame().maxY(), h1);

    auto withTitle = MessageViewCell::create();
    withTitle->setCellForModel(chat(false, {{1, "您好"}}));
    const double h2 = withTitle->contentHeight();
    withTitle->setFrame(ui::Rect::make(0, 0, screenWidth, h2));
    withTitle->layoutIfNeeded();
    const auto title = withTitle->titleLab()->frame();
    // The chat icon is 23 wide, so the title starts at 15 + 23 + 15 = 53, and the detail then sits
    // 5 points below the title.
    EXPECT_EQ(title.minX(), 15 + 23 + 15);
    EXPECT_EQ(title.minY(), 10);
    EXPECT_GT(title.height(), 0);
    EXPECT_DOUBLE_EQ(withTitle->detailLab()->frame().minY(), title.maxY() + 5);
    EXPECT_DOUBLE_EQ(h2, withTitle->detailLab()->frame().maxY() + 12);
}

}  // namespace
