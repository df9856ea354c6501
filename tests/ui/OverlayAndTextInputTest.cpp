// Alerts and action sheets share one presentation layer but keep apart; text views
// and text fields share one editing model but answer through their own delegates.
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "support/VirtualClock.h"
#include <gtest/gtest.h>

using namespace ui;

// Single recorder implementing all four delegate interfaces; it logs each call into told with "a",
// "s" or "f" marking alert, sheet or field, and the three allow flags answer the corresponding
// should-questions.
struct Rec : AlertViewDelegate, ActionSheetDelegate, TextViewDelegate, TextFieldDelegate {
    std::vector<std::string> told;
    bool allowBegin = true, allowEnd = true, allowChange = true;
    void clickedButtonAtIndex(AlertView&, int i) override { told.push_back("a clicked " + std::to_string(i)); }
    void didDismissWithButtonIndex(AlertView&, int i) override { told.push_back("a did " + std::to_string(i)); }
    void clickedButtonAtIndex(ActionSheet&, int i) override { told.push_back("s clicked " + std::to_string(i)); }
    void willDismissWithButtonIndex(ActionSheet&, int i) override { told.push_back("s will " + std::to_string(i)); }
    void didDismissWithButtonIndex(ActionSheet&, int i) override { told.push_back("s did " + std::to_string(i)); }
    bool textViewShouldBeginEditing(TextView&) override { return allowBegin; }
    void textViewDidBeginEditing(TextView& v) override { told.push_back("begin:" + v.text()); }
    bool textViewShouldEndEditing(TextView&) override { return allowEnd; }
    void textViewDidEndEditing(TextView&) override { told.push_back("end"); }
    // Logs the range and the replacement text; inserting "x" after "ab" logs "ask 2,0 x".
    bool shouldChangeTextInRange(TextView&, fnd::TextRange r, const std::string& s) override {
        told.push_back("ask " + std::to_string(r.location) + "," + std::to_string(r.length) + " " + s);
        return allowChange;
    }
    void textViewDidChange(TextView& v) override { told.push_back("changed:" + v.text()); }
    void textFieldDidBeginEditing(TextField& f) override { told.push_back("fbegin:" + f.text()); }
};

class OverlayAndTextInput : public kvntest::VirtualClockTest {
protected:
    // The window is created at 375 by 667 after the application and keyboard are reset, so no
    // state from an earlier test is left.
    OverlayAndTextInput() {
        Application::shared().reset();
        Keyboard::reset();
        window = Window::create(Rect::make(0, 0, 375, 667));
        window->makeKeyAndVisible();
    }
    ~OverlayAndTextInput() override {
        // Visible alerts and sheets are kept in class-wide lists, so they are removed here or they
        // would outlast the test.
        AlertView::removeAllVisibleAlerts();
        ActionSheet::removeAllVisibleSheets();
        Application::shared().reset();
        Keyboard::reset();
    }
    std::shared_ptr<Window> window;
};

TEST_F(OverlayAndTextInput, AlertsAndSheetsKeepTheirOwnLists) {
    auto rec = std::make_shared<Rec>();
    auto alert = AlertView::create("t", "m", rec, "cancel", {"ok"});
    auto sheet = ActionSheet::create("", rec, "cancel", "del", {"one"});
    alert->show();
    sheet->showInView(window);
    EXPECT_EQ(AlertView::visibleAlerts(), (std::vector<std::shared_ptr<AlertView>>{alert}));
    EXPECT_EQ(ActionSheet::visibleSheets(), (std::vector<std::shared_ptr<ActionSheet>>{sheet}));
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    // Removing all alerts leaves the sheet up and tells the delegate nothing.
    AlertView::removeAllVisibleAlerts();
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(alert->superview(), nullptr);
    EXPECT_TRUE(rec->told.empty());
    EXPECT_TRUE(sheet->simulateTapButton(0));
    // A tapped sheet button reports clicked, then will-dismiss, then did-dismiss, each with the
    // same index.
    EXPECT_EQ(rec->told, (std::vector<std::string>{"s clicked 0", "s will 0", "s did 0"}));
    EXPECT_TRUE(ActionSheet::visibleSheets().empty());
    alert->show();
    sheet->showInView(window);
    sheet->simulateTapOutside();
    // The test expects a tap outside the sheet to dismiss it with index 2.
    EXPECT_EQ(rec->told.back(), "s did 2");
    EXPECT_EQ(AlertView::visibleAlerts().size(), 1u);
    EXPECT_TRUE(alert->simulateTapButton(1));
    EXPECT_EQ(rec->told.back(), "a did 1");
    // Buttons and separators rebuilt when the cancel index moves.
    auto s2 = ActionSheet::create("x", {}, std::nullopt, std::nullopt, {"a", "b", "c"});
    EXPECT_EQ(s2->cancelGroup()->subviews().size(), 0u);
    s2->setCancelButtonIndex(2);
    EXPECT_EQ(s2->cancelGroup()->subviews().size(), 1u);
    // With "c" moved out to the cancel group, the main group is expected to hold 1 + 2 * 2 = 5
    // subviews for the two remaining buttons.
    EXPECT_EQ(s2->group()->subviews().size(), 1u + 2 * 2);
}

TEST_F(OverlayAndTextInput, TextViewDelegateConsent) {
    auto rec = std::make_shared<Rec>();
    auto view = TextView::create(Rect::make(0, 0, 200, 80));
    window->addSubview(view);
    view->setDelegate(rec);
    view->setText("ab");
    rec->allowBegin = false;
    // While allowBegin is false, typing starts no editing, shows no keyboard and reaches no
    // delegate method.
    view->simulateTyping("x");
    EXPECT_FALSE(view->isEditing());
    EXPECT_FALSE(Keyboard::isVisible());
    rec->allowBegin = true;
    rec->allowChange = false;
    // Editing now begins ("begin:ab"), but the insertion of "x" at 2,0 is refused, so the text
    // stays "ab" and no change is reported.
    view->simulateTyping("x");
    EXPECT_TRUE(view->isEditing());
    EXPECT_TRUE(Keyboard::isVisible());
    EXPECT_EQ(view->text(), "ab");
    rec->allowChange = true;
    view->setSelectedRange({0, 1});
    // With 0,1 selected, "Z" replaces "a": the range 0,1 is asked about, the text becomes "Zb" and
    // the cursor lands at 1.
    view->simulateTyping("Z");
    EXPECT_EQ(view->text(), "Zb");
    EXPECT_EQ(view->selectedRange().location, 1u);
    // With the cursor at 1 and nothing selected, the delete asks to replace 0,1 with an empty
    // string, which leaves "b".
    view->simulateDeleteBackward();
    EXPECT_EQ(view->text(), "b");
    rec->allowEnd = false;
    EXPECT_FALSE(view->resignFirstResponder());
    EXPECT_TRUE(view->isEditing());
    // A forced resign ends editing even though allowEnd is false; the delegate is told "end"
    // without being asked.
    view->forceResignFirstResponder();
    EXPECT_FALSE(view->isEditing());
    EXPECT_FALSE(Keyboard::isVisible());
    EXPECT_EQ(rec->told, (std::vector<std::string>{"begin:ab", "ask 2,0 x", "ask 0,1 Z", "changed:Zb", "ask 0,1 ",
                                                   "changed:b", "end"}));
}

TEST_F(OverlayAndTextInput, FieldClearsOnBegin) {
    auto rec = std::make_shared<Rec>();
    auto field = TextField::create(Rect::make(0, 0, 200, 40));
    window->addSubview(field);
    field->setDelegate(rec);
    field->setText("old");
    // The text is cleared before the delegate hears of the begin, so it is logged as "fbegin:"
    // with an empty text.
    field->setClearsOnBeginEditing(true);
    std::vector<std::string> order;
    field->addTarget([&](Control&) { order.push_back("action"); }, ControlEventEditingDidBegin);
    EXPECT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(field->selectedRange().location, 0u);
    EXPECT_EQ(rec->told, (std::vector<std::string>{"fbegin:"}));
    // The editing-did-begin target runs once.
    EXPECT_EQ(order.size(), 1u);
    EXPECT_EQ(field->font().size, 17);
    // Default fonts differ: 17 points for a field and 12 for a text view.
    EXPECT_EQ(TextView::create()->font().size, 12);
}

TEST_F(OverlayAndTextInput, TextViewKeepsTheCursorsLineInSight) {
    auto view = TextView::create(Rect::make(0, 0, 200, 60));
    view->setFont(Font::system(16));
    window->addSubview(view);
    const double line = TextMeasure::lineHeight(view->font());
    auto inSight = [&] {
        const Rect caret = view->caretRect();
        EXPECT_GE(caret.y(), view->bounds().y());
        EXPECT_LE(caret.maxY(), view->bounds().maxY());
        EXPECT_NEAR(caret.height(), line, 0.5);
    };
    view->simulateTyping("one\ntwo\nthree\nfour\nfive");
    // Five 16-point lines are taller than the 60-point view, so typing them scrolls it down.
    EXPECT_GT(view->contentOffset().y, 0);
    inSight();
    // The caret stands 5 points in from the left, after the width of "five".
    EXPECT_NEAR(view->caretRect().x(), 5 + TextMeasure::sizeOfText("five", view->font()).width, 0.01);
    view->setSelectedRange({0, 0});
    inSight();
    EXPECT_NEAR(view->caretRect().x(), 5, 0.01);
    view->setSelectedRange({9, 0});  // after "one\ntwo\nt"
    inSight();
    // A line break at the end opens an empty line, once.
    view->setSelectedRange({100, 0});
    view->simulateTyping("\n");
    inSight();
    // The typed break opens a new empty line, so the caret goes back to x 5.
    EXPECT_NEAR(view->caretRect().x(), 5, 0.01);
    view->setText("a\n");
    const double twoLines = view->contentSize().height;
    view->setText("a\nb");
    // A text ending in a break and the same text with one more character on the new line are
    // equally tall, so the trailing break adds exactly one line.
    EXPECT_EQ(view->contentSize().height, twoLines);
    view->setText("");
    EXPECT_EQ(view->contentOffset().y, 0) << "a shorter text scrolls back";
}

namespace {

// A finger on the window: down at `from`, through `steps` moves to `to`, up; a frame apart.
void fingerAlong(Window& window, Point from, Point to, int steps) {
    window.sendTouch(TouchPhase::Began, from);
    // Each move is 1/60 s after the one before; for example 8 steps from y 150 to y 110 move the
    // finger 5 points each.
    for (int i = 1; i <= steps; ++i) {
        kvntest::VirtualClock::advance(1.0 / 60);
        window.sendTouch(TouchPhase::Moved,
                         Point{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    }
    kvntest::VirtualClock::advance(0.2);  // rests before lifting: nothing is thrown
    window.sendTouch(TouchPhase::Ended, to);
}

}  // namespace

TEST_F(OverlayAndTextInput, TextViewScrollsUnderADragAndStaysWhereItWasLeft) {
    auto view = TextView::create(Rect::make(0, 100, 200, 60));
    view->setFont(Font::system(16));
    window->addSubview(view);
    view->setText("1\n2\n3\n4\n5\n6\n7\n8");
    window->layoutIfNeeded();
    // The furthest the text can scroll: its fitted height less the view's 60-point height.
    const double most = view->sizeThatFits(Size{}).height - 60;
    ASSERT_GT(most, 60);

    // A finger drags the text up 40 points (less the slop before it follows): no editing starts.
    fingerAlong(*window, {100, 150}, {100, 110}, 8);
    advance(1);
    // The 40-point drag is expected to scroll more than 20 points once the slop is taken off.
    EXPECT_GT(view->contentOffset().y, 20);
    EXPECT_FALSE(view->isFirstResponder());

    // While editing, the cursor's line shows after an edit; a drag back to the top stays there.
    view->becomeFirstResponder();
    view->simulateTyping("9");
    EXPECT_GT(view->contentOffset().y, 0);
    // After the edit the caret's line ends within the 60 points shown.
    EXPECT_LE(view->caretRect().maxY(), view->contentOffset().y + 60);
    const fnd::TextRange cursor = view->selectedRange();
    // Each drag pulls the text down 53 points; the test expects three to bring it back to the top,
    // where the offset stays at 0.
    fingerAlong(*window, {100, 105}, {100, 158}, 8);
    fingerAlong(*window, {100, 105}, {100, 158}, 8);
    fingerAlong(*window, {100, 105}, {100, 158}, 8);
    advance(1);
    window->layoutIfNeeded();
    EXPECT_EQ(view->contentOffset().y, 0);
    EXPECT_EQ(view->selectedRange().location, cursor.location) << "a drag moves no cursor";
    EXPECT_TRUE(view->isFirstResponder());
}

TEST_F(OverlayAndTextInput, ATapPutsTheTextViewsCursorWhereItLands) {
    auto view = TextView::create(Rect::make(0, 100, 200, 60));
    view->setFont(Font::system(16));
    window->addSubview(view);
    const std::string text = "one\ntwo\nthree\nfour\nfive";
    view->setText(text);
    window->layoutIfNeeded();
    // Where the cursor stands before `index`, on the window, a point to the right of it
    // and halfway down its line.
    auto pointBefore = [&](std::size_t index) {
        const fnd::TextRange was = view->selectedRange();
        view->setSelectedRange({index, 0});
        const Rect caret = view->caretRect();
        view->setSelectedRange(was);
        return view->convertPointTo(Point{caret.x() + 1, caret.midY()}, window.get());
    };
    auto tap = [&](Point at) {
        window->sendTouch(TouchPhase::Began, at);
        advance(0.05);
        window->sendTouch(TouchPhase::Ended, at);
    };

    // Not editing yet: the tap starts editing with the cursor where it landed, not at the
    // end, and the text does not move.
    tap(pointBefore(5));  // "one\nt|wo"
    ASSERT_TRUE(view->isFirstResponder());
    EXPECT_EQ(view->selectedRange().location, 5u);
    EXPECT_EQ(view->contentOffset().y, 0);
    // "one\n" and "two\n" take 8 characters, so "three" starts at 8: tapping left of the line
    // holding index 9 gives 8, and tapping at x 190 on the first line gives 3, just before its
    // break.
    const struct { Point at; std::size_t index; const char* what; } cases[] = {
        {pointBefore(1), 1, "inside the first line"},
        {pointBefore(0), 0, "at the start"},
        {Point{190, pointBefore(2).y}, 3, "right of a line's end: before its break"},
        {Point{0.5, pointBefore(9).y}, 8, "left of a line: its start"},
    };
    for (const auto& c : cases) {
        tap(c.at);
        EXPECT_EQ(view->selectedRange().location, c.index) << c.what;
        EXPECT_EQ(view->selectedRange().length, 0u) << c.what;
    }
    // Scrolled to the end: a tap lands on the line shown under the finger.
    view->setSelectedRange({fnd::utf16Length(text), 0});
    ASSERT_GT(view->contentOffset().y, 0);
    // 23 - 2 = 21 is between "fi" and "ve" on the last line.
    tap(pointBefore(text.size() - 2));  // "fi|ve"
    EXPECT_EQ(view->selectedRange().location, text.size() - 2);
    // Below the text: on its last line.
    tap(view->convertPointTo(Point{190, view->bounds().maxY() - 1}, window.get()));
    EXPECT_EQ(view->selectedRange().location, text.size());
}
