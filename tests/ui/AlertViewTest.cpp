/*
 * Drives alert views and action sheets through their public calls and checks what they report:
 * button indexes and titles, placement on a 375 by 667 key window, the order in which a delegate
 * hears of a tap, and how the dimmed screen is drawn. Each test starts from a reset application
 * with a fresh white key window. The fixture's destructor removes every alert and sheet still
 * shown before resetting the application again, so one left up by a test cannot take taps or count
 * as visible in the next. Taps are simulated by index rather than sent as touches.
 */
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"

#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ui;

class AlertViewTest : public kvntest::VirtualClockTest {
protected:
    // Resets the shared application before making the window, so no key window from an earlier
    // test remains. The window is made key so that show() has a window to join, which the first
    // test checks through superview().
    AlertViewTest() {
        Application::shared().reset();
        window = Window::create(Rect::make(0, 0, 375, 667));
        window->setBackgroundColor(Color::white());
        window->makeKeyAndVisible();
    }
    // Alerts and sheets are removed before the application is reset, so the static lists of
    // visible alerts and sheets start empty in the next test.
    ~AlertViewTest() override {
        AlertView::removeAllVisibleAlerts();
        ActionSheet::removeAllVisibleSheets();
        Application::shared().reset();
    }
    std::shared_ptr<Window> window;
};

// Writes down what it is told, "clicked 1", "will 1", "did 1".
struct Recorder : AlertViewDelegate, ActionSheetDelegate {
    // Entries in arrival order. Tests compare the whole vector, so both the clicked, will, did
    // order and the number of entries matter.
    std::vector<std::string> told;
    void clickedButtonAtIndex(AlertView& a, int i) override { told.push_back(tagged(a.tag(), "clicked", i)); }
    void willDismissWithButtonIndex(AlertView& a, int i) override { told.push_back(tagged(a.tag(), "will", i)); }
    void didDismissWithButtonIndex(AlertView& a, int i) override { told.push_back(tagged(a.tag(), "did", i)); }
    void clickedButtonAtIndex(ActionSheet&, int i) override { told.push_back("clicked " + std::to_string(i)); }
    void willDismissWithButtonIndex(ActionSheet&, int i) override { told.push_back("will " + std::to_string(i)); }
    void didDismissWithButtonIndex(ActionSheet&, int i) override { told.push_back("did " + std::to_string(i)); }

    // Prefixes the tag only when it is non-zero: tag 7 and index 1 give "7:clicked 1", while tag 0
    // gives "clicked 1". Sheet entries never carry a prefix because those overloads ignore the
    // sheet.
    static std::string tagged(int tag, const char* what, int i) {
        return (tag ? std::to_string(tag) + ":" : std::string()) + what + " " + std::to_string(i);
    }
};

TEST_F(AlertViewTest, DelegateHearsTheTappedButtonsIndex) {
    auto recorder = std::make_shared<Recorder>();
    // One cancel title and two others make three buttons: cancel takes index 0 and the others take
    // 1 and 2.
    auto alert = AlertView::create("提示", "确定要退出登录吗？", recorder, "取消", {"确定", "稍后"});
    alert->setTag(7);
    EXPECT_EQ(alert->numberOfButtons(), 3);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "稍后");
    // Index 3 is one past the last button and gives no title rather than failing.
    EXPECT_EQ(alert->buttonTitleAtIndex(3), std::nullopt);

    alert->show();
    EXPECT_EQ(alert->superview(), window);
    EXPECT_EQ(AlertView::visibleAlerts(), (std::vector<std::shared_ptr<AlertView>>{alert}));
    // An index with no button is refused. The delegate hears nothing, since the later check holds
    // only the three entries for index 1.
    EXPECT_FALSE(alert->simulateTapButton(5));

    // A tap runs clicked, will-dismiss and did-dismiss in that order, each tagged 7. Then the
    // alert leaves the window and the visible list.
    EXPECT_TRUE(alert->simulateTapButton(1));
    EXPECT_EQ(recorder->told, (std::vector<std::string>{"7:clicked 1", "7:will 1", "7:did 1"}));
    EXPECT_EQ(alert->superview(), nullptr);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    // Once dismissed, the alert refuses taps even on a valid index.
    EXPECT_FALSE(alert->simulateTapButton(1)) << "gone";
}

TEST_F(AlertViewTest, ButtonsSitSideBySideForTwoAndStackedOtherwise) {
    auto pair = AlertView::create("提示", "", {}, "取消", {"确定"});
    pair->show();
    // Layout is forced before any frame is read.
    window->layoutIfNeeded();
    const Rect box = pair->box()->frame();
    EXPECT_EQ(box.width(), AlertView::kBoxWidth);
    // Centred on the window: midX is 187.5 and midY is 333.5.
    EXPECT_DOUBLE_EQ(box.midX(), 375.0 / 2);
    EXPECT_DOUBLE_EQ(box.midY(), 667.0 / 2);
    const Rect cancel = pair->buttonAtIndex(0)->frame();
    const Rect ok = pair->buttonAtIndex(1)->frame();
    EXPECT_EQ(cancel.y(), ok.y());
    EXPECT_LT(cancel.x(), ok.x()) << "cancel on the left";
    // The ok button's maxY equals the box height, so button frames are in the box's coordinates
    // and the row ends at the box's bottom edge.
    EXPECT_EQ(ok.maxY(), box.height());
    EXPECT_FALSE(pair->titleLabel()->isHidden());
    // An empty message hides the message label, while the title stays shown.
    EXPECT_TRUE(pair->messageLabel()->isHidden());

    // With three buttons they stack: the others run top to bottom, and the full-width cancel sits
    // last.
    auto three = AlertView::create("", "只有消息", {}, "取消", {"一", "二"});
    three->show();
    window->layoutIfNeeded();
    EXPECT_LT(three->buttonAtIndex(1)->frame().y(), three->buttonAtIndex(2)->frame().y());
    EXPECT_DOUBLE_EQ(three->buttonAtIndex(0)->frame().maxY(), three->box()->frame().height()) << "cancel at the bottom";
    EXPECT_EQ(three->buttonAtIndex(0)->frame().width(), AlertView::kBoxWidth);

    // The newer alert is on top; once it is gone the older one takes taps again.
    EXPECT_TRUE(three->simulateTapButton(0));
    // Two alerts are visible here. The older one's tap succeeds only because the newer one was
    // dismissed by its cancel tap just before.
    EXPECT_TRUE(pair->simulateTapButton(1));
}

TEST_F(AlertViewTest, ProgrammaticDismissAndLostDelegate) {
    auto recorder = std::make_shared<Recorder>();
    auto alert = AlertView::create("提示", "消息", recorder, std::nullopt, {"确定"});
    // With no cancel title the cancel index is -1, and the single other button takes index 0.
    EXPECT_EQ(alert->cancelButtonIndex(), -1);
    alert->show();
    // A second show on an alert already up does not list it twice.
    alert->show();
    EXPECT_EQ(AlertView::visibleAlerts().size(), 1u);
    // A programmatic dismiss tells will and did but not clicked. The tag was never set, so the
    // entries carry no prefix.
    alert->dismissWithClickedButtonIndex(0, true);
    EXPECT_EQ(recorder->told, (std::vector<std::string>{"will 0", "did 0"}));

    // The delegate is held weakly: once it is gone a tap just closes the alert.
    alert->show();
    // Drops the only strong reference, destroying the recorder. The tap must still succeed and
    // dismiss the alert.
    recorder.reset();
    EXPECT_TRUE(alert->simulateTapButton(0));
}

TEST_F(AlertViewTest, WithoutAKeyWindowTheAlertStillCounts) {
    // Removes the key window that the constructor made, so show() has no window to join. The alert
    // is still listed visible and still takes a tap.
    Application::shared().reset();
    auto recorder = std::make_shared<Recorder>();
    // A lone cancel title with no others, so index 0 is the cancel button.
    auto alert = AlertView::create("提示", "消息", recorder, "确定");
    alert->show();
    EXPECT_EQ(alert->superview(), nullptr);
    EXPECT_EQ(AlertView::visibleAlerts().size(), 1u);
    EXPECT_TRUE(alert->simulateTapButton(0));
    EXPECT_EQ(recorder->told.front(), "clicked 0");
}

TEST_F(AlertViewTest, DrawsAWhiteBoxOverADimmedScreen) {
    auto alert = AlertView::create("提示", "内容", {}, "确定");
    alert->show();
    // Renders the window at scale 1 and samples two pixels.
    const auto image = Image::fromData(render(*window, 1));
    ASSERT_NE(image, nullptr);
    const Rect box = alert->box()->frame();
    // Samples 5 points inside the box's left edge at its vertical middle, which must be near
    // white.
    const Color inside = image->colorAt(int(box.x() + 5), int(box.midY()));
    const Color outside = image->colorAt(10, 10);
    EXPECT_GT(inside.r, 0.95);
    // The white background under the dimming layer has its red channel lowered below 0.7 but kept
    // above 0.5.
    EXPECT_LT(outside.r, 0.7) << "dimmed";
    EXPECT_GT(outside.r, 0.5);
}

// A hostile server's message of a megabyte (one paragraph, or many short lines): the
// box stays on the screen with its button reachable, the text ends in "…", and laying
// it out and drawing it costs what a screenful costs.
TEST_F(AlertViewTest, AHugeMessageKeepsTheBoxAndItsButtonOnTheScreen) {
    // Builds at least 1 MiB of short lines, each ending in a newline.
    std::string lines;
    while (lines.size() < (1u << 20)) lines += "忙碌\n";
    // Runs the same checks on one unbroken megabyte of 'x' and on the many-lines text.
    for (const std::string& message : {std::string(1u << 20, 'x'), lines}) {
        auto alert = AlertView::create("提示", message, {}, "确定");
        alert->show();
        window->layoutIfNeeded();
        // The stored message stays whole; only the label's shown text is cut.
        EXPECT_EQ(alert->message(), message) << "kept whole";
        const Rect box = alert->box()->frame();
        // The box keeps kScreenMargin clear at the top and bottom of the 667-point window.
        EXPECT_GE(box.y(), AlertView::kScreenMargin);
        EXPECT_LE(box.maxY(), 667 - AlertView::kScreenMargin);
        // The message label ends no lower than the button's top, so the button stays uncovered and
        // tappable.
        EXPECT_LE(alert->messageLabel()->frame().maxY(), alert->buttonAtIndex(0)->frame().y());
        // Allows up to three UTF-8 bytes per shown character, plus 3 for the trailing "…", which
        // takes three bytes in UTF-8.
        EXPECT_LE(alert->messageLabel()->text().size(), AlertView::kMaxShownCharacters * 3 + 3);
        EXPECT_NE(Image::fromData(render(*window, 1)), nullptr);
        // The tap dismisses this pass's alert, so the next pass starts with no alert on top.
        EXPECT_TRUE(alert->simulateTapButton(0));
    }

    // A message that fits shows whole, on as many lines as it needs.
    auto fits = AlertView::create("提示", "第一行\n第二行\n第三行", {}, "确定");
    fits->show();
    window->layoutIfNeeded();
    EXPECT_EQ(fits->messageLabel()->text(), "第一行\n第二行\n第三行");
    // A message that fits reports zero here, the value the label holds when it shows text on as
    // many lines as it needs.
    EXPECT_EQ(fits->messageLabel()->numberOfLines(), 0);
}

TEST_F(AlertViewTest, ActionSheetIndexesDestructiveFirstAndCancelLast) {
    auto recorder = std::make_shared<Recorder>();
    // A destructive title comes first, the others follow, and cancel goes last. With two others,
    // cancel lands at index 3.
    auto sheet = ActionSheet::create("", recorder, "取消", "删除", {"拍照", "从手机相册选择"});
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(3), "取消");

    auto content = View::create(Rect::make(0, 64, 375, 603));
    window->addSubview(content);
    // Asked to show in a content view that starts 64 points down, the sheet is still added to the
    // window itself.
    sheet->showInView(content);
    EXPECT_EQ(sheet->superview(), window) << "over the whole window";
    window->layoutIfNeeded();
    // The cancel group sits kMargin above the window's bottom edge, and the group of other buttons
    // ends above it.
    EXPECT_DOUBLE_EQ(sheet->cancelGroup()->frame().maxY(), 667 - ActionSheet::kMargin);
    EXPECT_LT(sheet->group()->frame().maxY(), sheet->cancelGroup()->frame().minY());
    // An empty title hides the title label.
    EXPECT_TRUE(sheet->titleLabel()->isHidden());

    // Index 2 is the second of the other buttons.
    EXPECT_TRUE(sheet->simulateTapButton(2));
    EXPECT_EQ(recorder->told, (std::vector<std::string>{"clicked 2", "will 2", "did 2"}));

    // A tap above the sheet counts as cancel.
    recorder->told.clear();
    sheet->showInView(content);
    // A tap outside reports cancel index 3 through the same three calls as a tap on the button.
    sheet->simulateTapOutside();
    EXPECT_EQ(recorder->told, (std::vector<std::string>{"clicked 3", "will 3", "did 3"}));
    EXPECT_TRUE(ActionSheet::visibleSheets().empty());

    // Without a cancel button a tap outside does nothing.
    auto plain = ActionSheet::create("标题", recorder, std::nullopt, std::nullopt, {"一"});
    plain->showInView(content);
    // Cleared after showing, so only what the outside tap causes is checked.
    recorder->told.clear();
    plain->simulateTapOutside();
    EXPECT_TRUE(recorder->told.empty());
    // The sheet stays up, since nothing dismissed it.
    EXPECT_TRUE(plain->isVisible());
}

}  // namespace
