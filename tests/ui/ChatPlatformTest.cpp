// The platform pieces the chat relies on: the pan recogniser, the keyboard's
// frame-change notice, the character under a point, the responder chain and the
// text view's return key.

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include "support/VirtualClock.h"

namespace {

using namespace ui;

// The fixture clears process-wide UI state on teardown, because focus and the keyboard outlive any
// single test.
class ChatPlatformTest : public kvntest::VirtualClockTest {
protected:
    ~ChatPlatformTest() override {
        // A view left focused by a test is made to resign with the forcing call, and
        // Keyboard::reset() clears the keyboard's static state, so the next test starts with no
        // first responder and a hidden keyboard.
        if (auto responder = View::currentFirstResponder()) responder->forceResignFirstResponder();
        Keyboard::reset();
    }
};

TEST_F(ChatPlatformTest, PanBeginsPastTheSlopChangesWithEachMoveAndEndsOnLift) {
    auto window = Window::create(Rect::make(0, 0, 320, 480));
    window->setHidden(false);
    auto target = View::create(Rect::make(10, 10, 200, 40));
    window->addSubview(target);
    std::vector<std::pair<GestureState, Point>> heard;
    int taps = 0;
    // Both recognisers sit on the same view, so one touch sequence must reach only one of them.
    // Locations are read in the target's coordinates.
    target->addGestureRecognizer(PanGestureRecognizer::create(
        [&](GestureRecognizer& r) { heard.push_back({r.state(), r.locationInView(target.get())}); }));
    target->addGestureRecognizer(TapGestureRecognizer::create([&](GestureRecognizer&) { ++taps; }));

    window->sendTouch(TouchPhase::Began, {20, 20});
    // A 5-point move is expected to stay inside the slop, so the pan must not report yet.
    window->sendTouch(TouchPhase::Moved, {25, 20});  // within the slop
    EXPECT_TRUE(heard.empty());
    // Window x 60 minus the target's origin x 10 gives the 50 checked below for Began.
    window->sendTouch(TouchPhase::Moved, {60, 22});
    // The pan keeps reporting outside the view's bounds: 400 - 10 = 390.
    window->sendTouch(TouchPhase::Moved, {400, 22});  // past the view's edge
    window->sendTouch(TouchPhase::Ended, {400, 22});
    // Exactly three callbacks: Began at the first move past the slop, Changed at 400, and Ended on
    // the lift. The Ended move itself adds no extra Changed.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].first, GestureState::Began);
    EXPECT_EQ(heard[1].first, GestureState::Changed);
    EXPECT_EQ(heard[2].first, GestureState::Ended);
    EXPECT_DOUBLE_EQ(heard[0].second.x, 50);
    EXPECT_DOUBLE_EQ(heard[1].second.x, 390);
    // Because the touch moved, the tap recogniser never fired.
    EXPECT_EQ(taps, 0);

    // A touch that does not move is a tap, not a pan.
    heard.clear();
    // A stationary touch goes to the tap recogniser only; the pan stays silent.
    target->simulateTap();
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(taps, 1);
}

// Focusing a text view shows the keyboard and resigning hides it. Each change posts one
// will-change-frame notice whose begin and end frames swap between hidden and shown.
TEST_F(ChatPlatformTest, KeyboardAnnouncesEveryShowAndHideAsAFrameChange) {
    std::vector<std::pair<Rect, Rect>> frames;
    std::vector<std::optional<int>> curves;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kKeyboardWillChangeFrameNotification, [&](const fnd::Notification& n) {
            // value() would throw, and so fail the test, if a notice came without a frame.
            frames.push_back({Keyboard::beginFrame(n).value(), Keyboard::endFrame(n).value()});
            curves.push_back(Keyboard::animationCurve(n));
        });
    auto input = TextView::create(Rect::make(0, 0, 100, 30));
    input->becomeFirstResponder();
    input->resignFirstResponder();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].first, Keyboard::hiddenFrame());
    EXPECT_EQ(frames[0].second, Keyboard::shownFrame());
    EXPECT_EQ(frames[1].first, Keyboard::shownFrame());
    EXPECT_EQ(frames[1].second, Keyboard::hiddenFrame());
    EXPECT_EQ(curves[0], Keyboard::kAnimationCurve);
    // The curve is given as the text "7" rather than a number, so animationCurve must give none
    // instead of converting it.
    fnd::Notification bad{kKeyboardWillChangeFrameNotification, {}, fnd::Json{{"curve", "7"}}};
    EXPECT_FALSE(Keyboard::animationCurve(bad));
}

// Indices count UTF-16 units: "a" is 1 unit, the emoji is a surrogate pair of 2, then "b", "c" and
// "\n", so the second line starts at 1+2+1+1+1 = 6.
TEST_F(ChatPlatformTest, CharacterUnderAPointCountsUtf16UnitsLineByLine) {
    TextStyle style;
    style.font = Font::system(16);
    style.lineBreakMode = LineBreakMode::CharWrap;
    const AttributedText text("a😀bc\n第二行");
    // y = line/2 is the middle of the first line and line*1.5 the middle of the second.
    const double line = TextMeasure::lineHeight(style.font);
    // Left edge of the first line: index 0; the emoji takes two units, so "b" is 3.
    EXPECT_EQ(TextMeasure::characterIndexAtPoint(text, style, 200, {0.5, line / 2}), 0u);
    // emojiWidth is the width of "a😀", so it marks where "b" starts. A point 1 past aWidth lies
    // inside the emoji (index 1); a point 1 past emojiWidth lies inside "b" (index 3).
    const double aWidth = TextMeasure::sizeOfText("a", style.font).width;
    const double emojiWidth = TextMeasure::sizeOfText("a😀", style.font).width;
    EXPECT_EQ(TextMeasure::characterIndexAtPoint(text, style, 200, {aWidth + 1, line / 2}), 1u);
    EXPECT_EQ(TextMeasure::characterIndexAtPoint(text, style, 200, {emojiWidth + 1, line / 2}), 3u);
    // Second line: "第" starts after "a😀bc\n" (6 units).
    EXPECT_EQ(TextMeasure::characterIndexAtPoint(text, style, 200, {1, line * 1.5}), 6u);
    // Past the right end of a line, below the text, and empty text: none.
    EXPECT_FALSE(TextMeasure::characterIndexAtPoint(text, style, 200, {199, line / 2}));
    // y = line*5 is below both laid-out lines, and y = -3 is above the first.
    EXPECT_FALSE(TextMeasure::characterIndexAtPoint(text, style, 200, {1, line * 5}));
    EXPECT_FALSE(TextMeasure::characterIndexAtPoint(AttributedText(""), style, 200, {0, 0}));
    EXPECT_FALSE(TextMeasure::characterIndexAtPoint(text, style, 200, {1, -3}));
}

// Next responders run bubble → row → the screen's root view → the screen's controller → the window
// → end.
TEST_F(ChatPlatformTest, ResponderChainRunsFromViewToScreenToItsSuperview) {
    auto window = Window::create(Rect::make(0, 0, 320, 480));
    auto screen = ViewController::create();
    window->addSubview(screen->view());
    auto row = View::create();
    auto bubble = View::create();
    screen->view()->addSubview(row);
    row->addSubview(bubble);

    auto step = nextResponder(*bubble);
    EXPECT_EQ(std::get<std::shared_ptr<View>>(step), row);
    // Two steps: row to the controller's root view, then from that root view to its controller.
    step = nextResponder(nextResponder(step));
    EXPECT_EQ(std::get<std::shared_ptr<ViewController>>(step), screen);
    step = nextResponder(step);
    // The window is compared as a View because the step holds a shared_ptr<View>.
    EXPECT_EQ(std::get<std::shared_ptr<View>>(step), std::static_pointer_cast<View>(window));
    step = nextResponder(step);
    EXPECT_TRUE(isEndOfChain(step));
}

// The delegate counts return presses, which arrive as a "\n" replacement.
TEST_F(ChatPlatformTest, ReturnKeyWorksOnlyWithTextWhenAutomatic) {
    struct Recorder : TextViewDelegate {
        int returns = 0;
        bool shouldChangeTextInRange(TextView&, fnd::TextRange, const std::string& r) override {
            // Any other replacement is allowed through, so typing and setText still change the
            // text.
            if (r != "\n") return true;
            ++returns;
            // Refusing the newline keeps the text on one line while still counting the press.
            return false;
        }
    };
    auto delegate = std::make_shared<Recorder>();
    auto input = TextView::create(Rect::make(0, 0, 100, 30));
    input->setDelegate(delegate);
    input->setEnablesReturnKeyAutomatically(true);
    input->becomeFirstResponder();
    // With automatic enabling and empty text, the return key is disabled, so the delegate is never
    // asked.
    input->simulateReturn();
    EXPECT_EQ(delegate->returns, 0);
    input->simulateTyping("x");
    // Typing one character is enough to enable the key.
    EXPECT_TRUE(input->isReturnKeyEnabled());
    input->setText("hi");
    input->simulateReturn();
    EXPECT_EQ(delegate->returns, 1);
}

}  // namespace
