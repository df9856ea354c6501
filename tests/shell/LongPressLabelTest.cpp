// The copyable label: a long press greys it and shows the edit menu with the copy
// item only; copying puts the text on the pasteboard and clears the grey; dismissing
// the menu elsewhere keeps it grey.

#include "shell/LongPressLabel.h"

#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

using kvn::LongPressLabel;

// Each test starts and ends with the shared application, edit menu and pasteboard reset, so a
// visible menu, a first responder or copied text from one test cannot reach the next.
class LongPressLabelTest : public kvntest::VirtualClockTest {
protected:
    LongPressLabelTest() {
        ui::Application::shared().reset();
        ui::EditMenu::shared().reset();
        ui::Pasteboard::general().clear();
        // The window is made key and visible, with the screen as its root, before the label is
        // added to the screen's view, so the label sits in a shown window and touches sent to the
        // window can land on it.
        window = ui::Window::create();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        label = LongPressLabel::create(ui::Rect::make(20, 200, 200, 30));
        label->setText("17012345678");
        screen->view()->addSubview(label);
    }
    ~LongPressLabelTest() override {
        ui::EditMenu::shared().reset();
        ui::Pasteboard::general().clear();
        ui::Application::shared().reset();
    }

    // A finger held on the label past the press duration, then lifted.
    void longPress() {
        // {100, 15} is the middle of the 200 by 30 label in its own bounds; sendTouch takes window
        // points, hence the conversion.
        const ui::Point centre = label->convertPointTo({100, 15}, window.get());
        window->sendTouch(ui::TouchPhase::Began, centre);
        // The virtual clock moves only through advance, so the 0.6 seconds pass between Began and
        // Ended with no real waiting.
        advance(0.6);
        window->sendTouch(ui::TouchPhase::Ended, centre);
    }

    std::shared_ptr<ui::ViewController> screen = ui::ViewController::create();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<LongPressLabel> label;
};

TEST_F(LongPressLabelTest, OffersCopyOnly) {
    EXPECT_TRUE(label->canBecomeFirstResponder());
    EXPECT_TRUE(label->isUserInteractionEnabled());
    EXPECT_EQ(label->backgroundColor(), ui::Color::clear());
    // The empty selector checks that an unknown action is refused too; streaming the action names
    // the one that failed.
    for (const char* action : {"paste:", "select:", "selectAll:", "cut:", ""})
        EXPECT_FALSE(label->canPerformAction(action)) << action;
    EXPECT_TRUE(label->canPerformAction("copy:"));
}

TEST_F(LongPressLabelTest, LongPressGreysAndCopyPutsTheTextOnThePasteboard) {
    longPress();
    auto& menu = ui::EditMenu::shared();
    ASSERT_TRUE(menu.isMenuVisible());
    EXPECT_EQ(menu.itemTitles(), std::vector<std::string>{ui::EditMenu::kCopyTitle});
    // The menu points at the screen's view, and the label's frame is in that same view's
    // coordinates, so the frame serves as the target rect unchanged.
    EXPECT_EQ(menu.targetView(), screen->view());
    EXPECT_EQ(menu.targetRect(), label->frame());
    EXPECT_TRUE(label->isFirstResponder());
    EXPECT_EQ(label->backgroundColor(), ui::Color::lightGray());

    // simulateTapItem returns false when no item has that title, and then the remaining checks
    // would mean nothing.
    ASSERT_TRUE(menu.simulateTapItem(ui::EditMenu::kCopyTitle));
    EXPECT_EQ(ui::Pasteboard::general().string(), "17012345678");
    EXPECT_FALSE(label->isFirstResponder());
    EXPECT_EQ(label->backgroundColor(), ui::Color::clear());
}

TEST_F(LongPressLabelTest, DismissingTheMenuElsewhereKeepsTheGrey) {
    longPress();
    ASSERT_TRUE(ui::EditMenu::shared().isMenuVisible());
    // (300, 600) lies outside the label's frame, which spans x 20 to 220 and y 200 to 230.
    window->sendTouch(ui::TouchPhase::Began, {300, 600});
    window->sendTouch(ui::TouchPhase::Ended, {300, 600});
    EXPECT_FALSE(ui::EditMenu::shared().isMenuVisible());
    EXPECT_EQ(label->backgroundColor(), ui::Color::lightGray());
    // The pasteboard holds no string at all, not merely an empty one.
    EXPECT_FALSE(ui::Pasteboard::general().string());
}

TEST_F(LongPressLabelTest, ShortTapShowsNothing) {
    // simulateTap is a touch with no hold, so the long-press path never runs.
    label->simulateTap();
    EXPECT_FALSE(ui::EditMenu::shared().isMenuVisible());
    EXPECT_EQ(label->backgroundColor(), ui::Color::clear());
}

}  // namespace
