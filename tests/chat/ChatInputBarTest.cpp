// The chat input bar: its height machine (keyboard, face and more panels, text growth
// to 200), sending, face append and delete, the more panel and the canned questions.

#include "ChatScreenFixture.h"

#include "chat/CustomLanguageViewController.h"
#include "chat/DXChatBarMoreView.h"
#include "chat/DXMessageToolBar.h"
#include "chat/XHMessageTextView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/Render.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace kvn;

class BarListener : public DXMessageToolBarDelegate, public DXChatBarMoreViewDelegate {
public:
    void didChangeFrameToHeight(double height) override { heights.push_back(height); }
    void inputTextViewWillBeginEditing(XHMessageTextView&) override { ++willBegin; }
    void didSendText(const std::string& text) override { sent.push_back(text); }
    void moreViewTakePicAction(DXChatBarMoreView&) override { actions.push_back("camera"); }
    void moreViewPhotoAction(DXChatBarMoreView&) override { actions.push_back("photo"); }
    void moreViewLanguageAction(DXChatBarMoreView&) override { actions.push_back("language"); }
    std::vector<double> heights;
    std::vector<std::string> sent;
    std::vector<std::string> actions;
    int willBegin = 0;
};

class ChatInputBarTest : public kvntest::ChatScreenTest {
protected:
    void SetUp() override {
        ChatScreenTest::SetUp();
        screenHeight = ui::Screen::main().size().height;
        bar = DXMessageToolBar::initWithFrame(ui::Rect::make(0, screenHeight - 42, 375, 42));
        bar->delegate = listener;
        rootScreen->view()->addSubview(bar);
        bar->moreView()->delegate = listener;
    }
    double top() const { return bar->frame().y(); }
    double height() const { return bar->frame().height(); }

    double screenHeight = 0;
    std::shared_ptr<DXMessageToolBar> bar;
    std::shared_ptr<BarListener> listener = std::make_shared<BarListener>();
};

TEST_F(ChatInputBarTest, RowLayoutAndLimits) {
    EXPECT_DOUBLE_EQ(bar->faceButton()->frame().x(), 375 - 60.5);
    EXPECT_DOUBLE_EQ(bar->moreButton()->frame().x(), 375 - 29);
    EXPECT_DOUBLE_EQ(bar->inputTextView()->frame().width(), 375 - 81.5);
    EXPECT_EQ(bar->inputTextView()->returnKeyType(), ui::ReturnKeyType::Send);
    EXPECT_TRUE(bar->inputTextView()->enablesReturnKeyAutomatically());
    EXPECT_DOUBLE_EQ(bar->backgroundImageView()->frame().height(), 43);
    bar->setFrame(ui::Rect::make(0, 10, 375, 20));
    EXPECT_DOUBLE_EQ(height(), 42);
    bar->setMaxTextInputViewHeight(500);
    EXPECT_DOUBLE_EQ(bar->maxTextInputViewHeight(), 200);
    bar->setMaxTextInputViewHeight(120);
    EXPECT_DOUBLE_EQ(bar->maxTextInputViewHeight(), 120);
}

TEST_F(ChatInputBarTest, HeightMachineFollowsKeyboardAndPanels) {
    const double bottom = screenHeight;
    auto input = bar->inputTextView();
    // Tap on the text: the keyboard arrives and the bar reaches over it.
    input->becomeFirstResponder();
    EXPECT_EQ(listener->willBegin, 1);
    EXPECT_DOUBLE_EQ(height(), 42 + ui::Keyboard::kHeight);
    EXPECT_DOUBLE_EQ(bar->frame().maxY(), bottom);
    // It moves with the keyboard: the keyboard's duration and curve, from where it is now.
    const auto moves = ui::Animation::inFlightAnimations();
    EXPECT_TRUE(std::any_of(moves.begin(), moves.end(), [](const ui::AnimationRecord& move) {
        return move.duration == ui::Keyboard::kAnimationDuration && move.delay == 0 &&
               move.options == ui::AnimationOptions{ui::Keyboard::kAnimationCurve, true};
    }));

    // Face: the keyboard goes, the face panel opens at y 43 (the background's height).
    bar->faceButton()->simulateTap();
    EXPECT_TRUE(bar->faceButton()->isSelected());
    EXPECT_FALSE(input->isFirstResponder());
    EXPECT_DOUBLE_EQ(height(), 42 + 200);
    EXPECT_EQ(bar->activityButtomView(), std::static_pointer_cast<ui::View>(bar->faceView()));
    EXPECT_DOUBLE_EQ(bar->faceView()->frame().y(), 43);

    // More: the panels swap without the keyboard.
    bar->moreButton()->simulateTap();
    EXPECT_FALSE(bar->faceButton()->isSelected());
    EXPECT_TRUE(bar->moreButton()->isSelected());
    EXPECT_DOUBLE_EQ(height(), 42 + 259);
    EXPECT_EQ(bar->faceView()->superview(), nullptr);

    // More again: the keyboard comes back and replaces the panel.
    bar->moreButton()->simulateTap();
    EXPECT_TRUE(input->isFirstResponder());
    EXPECT_DOUBLE_EQ(height(), 42 + ui::Keyboard::kHeight);
    EXPECT_EQ(bar->activityButtomView(), nullptr);
    EXPECT_EQ(bar->moreView()->superview(), nullptr);

    // End of editing: keyboard and panel gone.
    bar->faceButton()->simulateTap();
    bar->endEditing(true);
    EXPECT_FALSE(bar->faceButton()->isSelected());
    EXPECT_DOUBLE_EQ(height(), 42);
    EXPECT_DOUBLE_EQ(bar->frame().maxY(), bottom);
    // Every change reached the delegate; an end with nothing open reports nothing.
    const auto reported = listener->heights.size();
    bar->endEditing(true);
    EXPECT_EQ(listener->heights.size(), reported);
    EXPECT_EQ(listener->heights.back(), 42);
}

TEST_F(ChatInputBarTest, TextGrowsTheBarUpToTwoHundred) {
    auto input = bar->inputTextView();
    const double empty = bar->previousTextViewContentHeight();
    input->becomeFirstResponder();
    const double withKeyboard = height();
    input->setText("一\n二\n三");  // a typed line break would send
    bar->textViewDidChange(*input);
    EXPECT_GT(height(), withKeyboard);
    EXPECT_DOUBLE_EQ(bar->frame().maxY(), screenHeight);
    EXPECT_DOUBLE_EQ(bar->toolbarView()->frame().height(), 42 + bar->previousTextViewContentHeight() - empty);
    EXPECT_DOUBLE_EQ(bar->backgroundImageView()->frame().height(), bar->toolbarView()->frame().height());
    std::string many;
    for (int i = 0; i < 40; ++i) many += "行\n";
    input->setText(many);
    bar->textViewDidChange(*input);
    EXPECT_DOUBLE_EQ(bar->previousTextViewContentHeight(), 200);
    EXPECT_DOUBLE_EQ(bar->toolbarView()->frame().height(), 42 + 200 - empty);
    // A panel now opens below the grown row.
    bar->faceButton()->simulateTap();
    EXPECT_DOUBLE_EQ(bar->faceView()->frame().y(), bar->toolbarView()->frame().height());
}

// Dark pixels of `view` drawn alone inside `band` (its own coordinates).
int inkIn(ui::View& view, const ui::Rect& band) {
    auto picture = ui::Image::fromData(ui::render(view, 1));
    if (!picture) return -1;
    int ink = 0;
    for (int y = static_cast<int>(std::ceil(band.y())); y < static_cast<int>(band.maxY()); ++y)
        for (int x = static_cast<int>(std::ceil(band.x())); x < static_cast<int>(band.maxX()); ++x) {
            const ui::Color c = picture->colorAt(x, y);
            if (c.a > 0.5 && c.r + c.g + c.b < 1.5) ++ink;
        }
    return ink;
}

TEST_F(ChatInputBarTest, TheCursorsLineIsShownWhileTheTextGrowsAndThenScrolls) {
    auto input = bar->inputTextView();
    input->becomeFirstResponder();
    const double textWidth = input->frame().width() - 10;
    int lastLines = 0;
    // Half a line a round: the box grows to 200 points, then the text scrolls.
    for (int round = 0; round < 24; ++round) {
        input->simulateTyping("一段很长的消息一段很长的消息");
        const int lines = ui::TextMeasure::lineCount(input->text(), input->font(), textWidth);
        SCOPED_TRACE(std::to_string(lines) + " lines");
        // The cursor's line, in the part of the text shown.
        const ui::Rect caret = input->caretRect().offsetBy(0, -input->contentOffset().y);
        EXPECT_GE(caret.y(), 0);
        EXPECT_LE(caret.maxY(), input->bounds().height());
        // The cursor's line is drawn: the text before the cursor on it.
        if (caret.x() > 30) {
            EXPECT_GT(inkIn(*input, ui::Rect::make(5, caret.y() + 3, caret.x() - 8, caret.height() - 6)), 20);
        }
        lastLines = lines;
    }
    EXPECT_GT(lastLines, 11) << "the text went past the box's 200 points";
    EXPECT_DOUBLE_EQ(bar->previousTextViewContentHeight(), 200);
    EXPECT_GT(input->contentOffset().y, 0);
    // What is sent is the whole text.
    const std::string typed = input->text();
    input->simulateReturn();
    EXPECT_EQ(listener->sent, (std::vector<std::string>{typed}));
    EXPECT_EQ(input->contentOffset().y, 0);
}

TEST_F(ChatInputBarTest, SendKeysSendUntrimmedTextAndClearIt) {
    auto input = bar->inputTextView();
    input->becomeFirstResponder();
    input->simulateTyping("  ");
    input->simulateReturn();
    EXPECT_EQ(listener->sent, std::vector<std::string>{"  "});
    EXPECT_EQ(input->text(), "");
    input->simulateReturn();  // the return key is off without text
    bar->sendFace();          // the face panel's send: nothing without text
    EXPECT_EQ(listener->sent.size(), 1u);
    input->setText("你好😀");
    bar->sendFace();
    EXPECT_EQ(listener->sent.back(), "你好😀");
    EXPECT_EQ(input->text(), "");
}

TEST_F(ChatInputBarTest, FacesAppendAtTheEndAndDeleteWholeCodePoints) {
    auto input = bar->inputTextView();
    const std::string smile = "\xF0\x9F\x98\x8A";  // a panel emoji
    ASSERT_TRUE(DXFaceView::stringIsFace(smile));
    const struct {
        std::string before;
        std::optional<std::string> face;
        bool isDelete;
        std::string after;
    } cases[] = {
        {"ab", smile, false, "ab" + smile},
        {"ab" + smile, std::nullopt, true, "ab"},
        {"ab" + smile, std::string(""), false, "ab"},
        {"a\xF0\x9F\x8D\x94", std::nullopt, true, "a"},  // not a panel emoji: the whole code point
        {"a中", std::nullopt, true, "a"},
        {"", std::nullopt, true, ""},
    };
    for (const auto& c : cases) {
        input->setText(c.before);
        input->setSelectedRange({0, 0});  // the cursor elsewhere
        bar->selectedFacialView(c.face, c.isDelete);
        EXPECT_EQ(input->text(), c.after) << c.before;
        EXPECT_TRUE(fnd::isValidUtf8(input->text()));
    }
}

TEST_F(ChatInputBarTest, MorePanelButtonsAndCannedQuestions) {
    auto more = bar->moreView();
    EXPECT_DOUBLE_EQ(more->frame().height(), 259);
    EXPECT_DOUBLE_EQ(more->photoButton()->frame().x(), (375 - 67.5) / 2);
    EXPECT_DOUBLE_EQ(more->languageButton()->frame().x(), 375 - 32 - 67.5);
    more->takePicButton()->simulateTap();
    more->photoButton()->simulateTap();
    more->languageButton()->simulateTap();
    EXPECT_EQ(listener->actions, (std::vector<std::string>{"camera", "photo", "language"}));

    auto list = CustomLanguageViewController::create();
    std::string picked;
    list->languageBlock = [&](const std::string& q) { picked = q; };
    nav->pushViewController(list, false);
    ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 10);
    list->tableView()->layoutIfNeeded();
    // Full-width separators of 0xC5C5C5, rows without margins.
    const auto first = list->tableView()->cellForRowAtIndexPath(ui::IndexPath{0, 0});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->separatorColor(), ui::Color::hex(0xC5C5C5));
    EXPECT_EQ(first->separatorRect(), ui::Rect::make(0, 49.5, list->tableView()->bounds().width(), 0.5));
    EXPECT_EQ(first->layoutMargins(), ui::EdgeInsets{});
    ASSERT_TRUE(list->tableView()->simulateTapRow(ui::IndexPath{0, 9}));
    EXPECT_EQ(picked, "Nuvelle的礼包什么时候发货？");
    fnd::RunLoop::main().advance(1);
    EXPECT_EQ(nav->topViewController(), rootScreen);
}

}  // namespace
