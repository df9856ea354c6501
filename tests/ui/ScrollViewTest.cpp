#include "platform/ui/Control.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

#include "platform/foundation/RunLoopIo.h"

#include <gtest/gtest.h>

#include "support/VirtualClock.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using namespace ui;
using Log = std::vector<std::string>;
using kvntest::VirtualClock;

struct Recorder : ScrollViewDelegate {
    Log log;
    int scrolls = 0;
    std::optional<Point> redirect;
    void scrollViewDidScroll(ScrollView&) override {
        ++scrolls;
        if (log.empty() || log.back() != "scroll") log.push_back("scroll");  // runs collapse
    }
    void scrollViewWillBeginDragging(ScrollView& sv) override {
        EXPECT_TRUE(sv.isDragging());
        log.push_back("beginDrag");
    }
    void scrollViewWillEndDragging(ScrollView&, Point, Point& target) override {
        log.push_back("willEndDrag");
        if (redirect) target = *redirect;
    }
    void scrollViewDidEndDragging(ScrollView& sv, bool decelerate) override {
        EXPECT_FALSE(sv.isDragging());
        log.push_back(decelerate ? "endDrag(decelerate)" : "endDrag");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { log.push_back("beginDecel"); }
    void scrollViewDidEndDecelerating(ScrollView& sv) override {
        EXPECT_FALSE(sv.isDecelerating());
        log.push_back("endDecel");
    }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { log.push_back("endAnimation"); }
    Log take() { return std::exchange(log, {}); }
};

class ScrollViewTest : public kvntest::VirtualClockTest {
protected:
    void SetUp() override {
        sv = ScrollView::create(Rect::make(0, 0, 320, 400));
        sv->setContentSize({320, 1000});
        sv->setDelegate(recorder);
    }
    std::shared_ptr<ScrollView> sv;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(ScrollViewTest, DragInsideTheContentStopsWhereTheFingerLifts) {
    sv->simulateDrag({0, 250});
    EXPECT_EQ(recorder->take(), (Log{"beginDrag", "scroll", "willEndDrag", "endDrag"}));
    EXPECT_EQ(sv->contentOffset(), (Point{0, 250}));
    EXPECT_FALSE(sv->isDecelerating());
    EXPECT_EQ(sv->bounds().origin, (Point{0, 250}));
    advance(1);
    EXPECT_TRUE(recorder->take().empty());
}

TEST_F(ScrollViewTest, ObserversHearWhatTheDelegateHearsUntilRemovedOrGone) {
    auto observer = std::make_shared<Recorder>();
    auto gone = std::make_shared<Recorder>();
    sv->addScrollObserver(observer);
    sv->addScrollObserver(gone);
    gone.reset();
    sv->setDelegate(std::make_shared<Recorder>());  // expires at once: no delegate
    sv->setDelegate(recorder);                      // set after the observers, replacing none of them
    sv->simulateDrag({0, -50});
    advance(ScrollView::kDecelerationDuration);
    const Log bounce{"beginDrag", "scroll", "willEndDrag", "endDrag(decelerate)", "beginDecel", "scroll", "endDecel"};
    EXPECT_EQ(recorder->take(), bounce);
    EXPECT_EQ(observer->take(), bounce);
    observer->redirect = Point{0, 100};
    sv->simulateDrag({0, 50});
    EXPECT_EQ(sv->contentOffset().y, 50) << "still moving";
    advance(ScrollView::kDecelerationDuration);
    EXPECT_EQ(sv->contentOffset().y, 100) << "an observer may move the resting place too";
    observer->take();
    sv->removeScrollObserver(observer.get());
    sv->setContentOffset({0, 10});
    EXPECT_TRUE(observer->take().empty());
    EXPECT_EQ(recorder->take().back(), "scroll");
}

TEST_F(ScrollViewTest, OverscrollBouncesBackOrIsHeldAtTheEdge) {
    sv->simulateDrag({0, -80});
    EXPECT_EQ(sv->contentOffset(), (Point{0, -80}));
    EXPECT_EQ(recorder->take(), (Log{"beginDrag", "scroll", "willEndDrag", "endDrag(decelerate)", "beginDecel"}));
    EXPECT_TRUE(sv->isDecelerating());
    advance(ScrollView::kDecelerationDuration);
    EXPECT_EQ(recorder->take(), (Log{"scroll", "endDecel"}));
    EXPECT_EQ(sv->contentOffset(), (Point{0, 0}));

    sv->setBounces(false);
    sv->simulateDrag({0, 900});  // the end is 1000 - 400
    EXPECT_EQ(sv->contentOffset(), (Point{0, 600}));
    EXPECT_EQ(recorder->take(), (Log{"beginDrag", "scroll", "willEndDrag", "endDrag"}));

    // Sideways does not move content that is no wider than the view.
    sv->simulateDrag({100, 600});
    EXPECT_EQ(sv->contentOffset(), (Point{0, 600}));
}

TEST_F(ScrollViewTest, PagingSnapsToTheNextPageAtMost) {
    auto pager = ScrollView::create(Rect::make(0, 0, 375, 200));
    pager->setContentSize({375 * 4, 200});
    pager->setPagingEnabled(true);
    pager->setDelegate(recorder);
    const struct { double dragTo; double rest; } cases[] = {
        {150, 0}, {200, 375}, {1000, 750}, {-100, 375},
    };
    for (const auto& c : cases) {
        pager->simulateDrag({c.dragTo, 0});
        advance(ScrollView::kDecelerationDuration);
        EXPECT_EQ(pager->contentOffset().x, c.rest) << c.dragTo;
        EXPECT_EQ(pager->contentOffset().y, 0) << c.dragTo;
    }
    recorder->take();
    pager->simulateDrag({375 + 10, 0});  // not far enough: back to the page
    EXPECT_EQ(recorder->take(), (Log{"beginDrag", "scroll", "willEndDrag", "endDrag(decelerate)", "beginDecel"}));
    advance(ScrollView::kDecelerationDuration);
    EXPECT_EQ(recorder->take(), (Log{"scroll", "endDecel"}));

    recorder->redirect = Point{1125, 0};  // the delegate chooses where it rests
    pager->simulateDrag({400, 0});
    advance(ScrollView::kDecelerationDuration);
    EXPECT_EQ(pager->contentOffset().x, 1125);
}

TEST_F(ScrollViewTest, InsetsWidenTheRangeAndDisabledScrollingIgnoresDrags) {
    sv->setContentInset({64, 0, 49, 0});
    EXPECT_EQ(sv->minContentOffset(), (Point{0, -64}));
    EXPECT_EQ(sv->maxContentOffset(), (Point{0, 649}));
    sv->setBounces(false);
    sv->simulateDrag({0, -500});
    EXPECT_EQ(sv->contentOffset(), (Point{0, -64}));

    recorder->take();
    sv->setScrollEnabled(false);
    sv->simulateDrag({0, 100});
    EXPECT_TRUE(recorder->take().empty());
    EXPECT_EQ(sv->contentOffset(), (Point{0, -64}));
    sv->setContentOffset({0, 100});  // code may still move it
    EXPECT_EQ(recorder->take(), (Log{"scroll"}));
}

// The moves a scroll view makes on its own slide a step a frame on an ease-out curve,
// telling didScroll each step, and tell their end as the offset arrives.
TEST_F(ScrollViewTest, MovesOnItsOwnSlideAStepAFrameEasingOut) {
    auto pager = ScrollView::create(Rect::make(0, 0, 375, 200));
    pager->setContentSize({375 * 4, 200});
    pager->setPagingEnabled(true);
    auto window = Window::create(Rect::make(0, 0, 375, 667));
    window->addSubview(pager);
    window->addSubview(sv);
    const struct {
        const char* name;
        std::shared_ptr<ScrollView> view;
        std::function<void()> start;
        Point from, to;
        double duration;
        Log notices;  // from the start to the end
    } cases[] = {
        {"a paging release", pager, [&] { pager->simulateDrag({200, 0}); }, {200, 0}, {375, 0},
         ScrollView::kDecelerationDuration,
         {"beginDrag", "scroll", "willEndDrag", "endDrag(decelerate)", "beginDecel", "scroll", "endDecel"}},
        {"a bounce back", sv, [&] { sv->simulateDrag({0, -80}); }, {0, -80}, {0, 0}, ScrollView::kDecelerationDuration,
         {"beginDrag", "scroll", "willEndDrag", "endDrag(decelerate)", "beginDecel", "scroll", "endDecel"}},
        {"an animated offset", sv, [&] { sv->setContentOffset({0, 300}, true); }, {0, 0}, {0, 300},
         ScrollView::kScrollAnimationDuration, {"scroll", "endAnimation"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.view->setContentOffset({0, 0});
        c.view->setDelegate(recorder);
        recorder->take();
        c.start();
        const double began = now();
        EXPECT_EQ(c.view->contentOffset(), c.from) << "the move starts from where the content is";
        EXPECT_TRUE(c.view->isMovingOnItsOwn());
        const double length = std::hypot(c.to.x - c.from.x, c.to.y - c.from.y);
        const auto gone = [&] { return std::hypot(c.view->contentOffset().x - c.from.x, c.view->contentOffset().y - c.from.y); };
        double last = 0;
        int steps = 0;
        while (now() - began < c.duration - 1.5 / 60) {
            const int scrolls = recorder->scrolls;
            advance(1.0 / 60);
            ++steps;
            EXPECT_EQ(recorder->scrolls, scrolls + 1) << "didScroll each step, step " << steps;
            EXPECT_GT(gone(), last) << "step " << steps;
            EXPECT_LT(gone(), length) << "step " << steps;
            if (std::abs(now() - began - c.duration / 2) < 0.5 / 60) {
                EXPECT_GT(gone(), length / 2) << "eased out: more than half the way in half the time";
            }
            last = gone();
        }
        EXPECT_GE(steps, 15);
        EXPECT_TRUE(c.view->isMovingOnItsOwn());
        advance(began + c.duration - now());
        EXPECT_EQ(c.view->contentOffset(), c.to);
        EXPECT_FALSE(c.view->isMovingOnItsOwn());
        EXPECT_EQ(recorder->take(), c.notices);
        advance(1);
        EXPECT_TRUE(recorder->take().empty());
        EXPECT_EQ(c.view->contentOffset(), c.to);
    }
    sv->setContentOffset({0, 300}, true);  // already there
    advance(1);
    EXPECT_TRUE(recorder->take().empty());
}

// Moves under way step together: a banner and the tickers turning with it change in one
// turn of the loop, and one frame shows them. A move started meanwhile takes its first
// step with the others; an eased move still ends on its time.
TEST_F(ScrollViewTest, MovesUnderWayStepTogether) {
    struct Times : ScrollViewDelegate {
        std::vector<double> steps;
        void scrollViewDidScroll(ScrollView&) override { steps.push_back(VirtualClock::now()); }
    };
    auto window = Window::create(Rect::make(0, 0, 320, 480));
    auto other = ScrollView::create(Rect::make(0, 0, 320, 100));
    other->setContentSize({320, 1000});
    window->addSubview(sv);
    window->addSubview(other);
    auto first = std::make_shared<Times>(), second = std::make_shared<Times>();
    sv->setDelegate(first);
    other->setDelegate(second);
    const double began = now();
    sv->setContentOffset({0, 300}, true);
    advance(0.005);
    other->setContentOffset({0, 300}, true);
    advance(1);
    ASSERT_GE(first->steps.size(), 15u);
    ASSERT_GE(second->steps.size(), 15u);
    EXPECT_DOUBLE_EQ(first->steps.front(), began + 1.0 / 60);
    EXPECT_DOUBLE_EQ(second->steps.front(), began + 1.0 / 60) << "its first step with the other's";
    for (const double at : second->steps) {
        if (at >= first->steps.back()) break;
        EXPECT_NE(std::find(first->steps.begin(), first->steps.end(), at), first->steps.end())
            << "a step on its own at " << at - began;
    }
    EXPECT_NEAR(first->steps.back(), began + ScrollView::kScrollAnimationDuration, 1e-6);
    EXPECT_NEAR(second->steps.back(), began + 0.005 + ScrollView::kScrollAnimationDuration, 1e-6);
    EXPECT_EQ(sv->contentOffset(), (Point{0, 300}));
    EXPECT_EQ(other->contentOffset(), (Point{0, 300}));
}

// The frame that shows a step sets the next step a display frame after that frame began,
// so that the step and the frame showing it come in one turn of the loop; a frame with no
// step since (input) leaves it, and an eased move still ends on its time.
TEST_F(ScrollViewTest, TheNextStepKeepsTimeWithTheFrameThatShowedTheLast) {
    auto window = Window::create(Rect::make(0, 0, 320, 480));
    window->addSubview(sv);
    const double began = now();
    sv->setContentOffset({0, 300}, true);
    advance(1.0 / 60);
    EXPECT_EQ(recorder->scrolls, 1);
    advance(0.005);
    const double frame = now();
    ScrollView::keepTimeWithFrame(frame);   // the frame showing the step, 5 ms on
    advance(0.003);
    ScrollView::keepTimeWithFrame(now());   // a frame for input: no step since
    advance(began + 2.0 / 60 + 0.001 - now());
    EXPECT_EQ(recorder->scrolls, 1) << "not at the step's first time";
    advance(frame + 1.0 / 60 - now());
    EXPECT_EQ(recorder->scrolls, 2) << "a display frame after the frame that showed the last step";
    advance(began + ScrollView::kScrollAnimationDuration - 0.005 - now());
    ScrollView::keepTimeWithFrame(now());
    advance(0.005);
    EXPECT_FALSE(sv->isMovingOnItsOwn()) << "ended on its time";
    EXPECT_EQ(sv->contentOffset(), (Point{0, 300}));
    EXPECT_EQ(recorder->take(), (Log{"scroll", "endAnimation"}));
}

// Out of any window (a banner on a tab not shown) a timed move is seen by no one: it
// goes to its end at its first step, with the same notices, instead of a step a frame.
TEST_F(ScrollViewTest, OutOfAnyWindowATimedMoveEndsAtItsFirstStep) {
    const struct {
        const char* name;
        std::function<void()> start;
        Point to;
        Log notices;
    } cases[] = {
        {"an animated offset", [&] { sv->setContentOffset({0, 300}, true); }, {0, 300}, {"scroll", "endAnimation"}},
        {"a bounce back", [&] { sv->simulateDrag({0, -80}); }, {0, 0},
         {"beginDrag", "scroll", "willEndDrag", "endDrag(decelerate)", "beginDecel", "scroll", "endDecel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sv->setContentOffset({0, 0});
        recorder->take();
        c.start();
        const auto work = fnd::runLoopWorkDone();
        advance(1.0 / 60);
        EXPECT_EQ(sv->contentOffset(), c.to);
        EXPECT_FALSE(sv->isMovingOnItsOwn());
        EXPECT_EQ(recorder->take(), c.notices);
        advance(1);
        EXPECT_TRUE(recorder->take().empty());
        EXPECT_EQ(fnd::runLoopWorkDone(), work) << "no frame is due for it";
    }
}

// A finger touching down stops a move where it is and holds the content (no end
// notice); lifting it lets the content settle as after any drag. A view the user
// cannot scroll goes on moving under a finger.
TEST_F(ScrollViewTest, AFingerStopsAMoveWhereItIs) {
    auto window = Window::create(Rect::make(0, 0, 320, 480));
    window->setHidden(false);
    auto pager = ScrollView::create(Rect::make(0, 0, 320, 400));
    window->addSubview(pager);
    pager->setContentSize({320 * 4, 400});
    pager->setPagingEnabled(true);
    pager->setDelegate(recorder);
    const auto catchIt = [&](double from, double to) {
        advance(0.1);
        const double x = pager->contentOffset().x;
        EXPECT_GT(x, std::min(from, to));
        EXPECT_LT(x, std::max(from, to));
        recorder->take();
        window->sendTouch(TouchPhase::Began, {100, 100});
        EXPECT_TRUE(pager->isDragging());
        EXPECT_FALSE(pager->isMovingOnItsOwn());
        EXPECT_FALSE(pager->isDecelerating());
        advance(1);
        EXPECT_EQ(pager->contentOffset().x, x) << "held where the finger caught it";
        EXPECT_EQ(recorder->take(), (Log{"beginDrag"})) << "a stopped move tells no end";
        window->sendTouch(TouchPhase::Ended, {100, 100});
        EXPECT_EQ(recorder->take(), (Log{"willEndDrag", "endDrag(decelerate)", "beginDecel"}));
        advance(ScrollView::kDecelerationDuration);
        EXPECT_EQ(recorder->take(), (Log{"scroll", "endDecel"}));
        EXPECT_EQ(pager->contentOffset().x, std::round(x / 320) * 320) << "on the page nearest the finger";
    };
    pager->simulateDrag({100, 0});  // short of half a page: back to the first
    catchIt(100, 0);
    pager->setContentOffset({960, 0}, true);
    catchIt(0, 960);  // an animated move stops as well

    pager->setScrollEnabled(false);
    pager->setContentOffset({0, 0}, true);
    advance(0.1);
    window->sendTouch(TouchPhase::Began, {100, 100});
    advance(ScrollView::kScrollAnimationDuration);
    window->sendTouch(TouchPhase::Ended, {100, 100});
    EXPECT_EQ(pager->contentOffset().x, 0);
    EXPECT_EQ(recorder->take(), (Log{"scroll", "endAnimation"}));
}

TEST_F(ScrollViewTest, AFingerDragOverAButtonScrollsAndCancelsTheButton) {
    auto window = Window::create(Rect::make(0, 0, 320, 480));
    window->setHidden(false);
    window->addSubview(sv);
    auto button = Control::create(Rect::make(0, 100, 320, 44));
    sv->addSubview(button);
    std::vector<std::string> events;
    button->addTarget([&](Control&) { events.push_back("up"); }, ControlEventTouchUpInside);
    button->addTarget([&](Control&) { events.push_back("cancel"); }, ControlEventTouchCancel);

    window->sendTouch(TouchPhase::Began, {100, 120});
    EXPECT_TRUE(button->isHighlighted());
    window->sendTouch(TouchPhase::Moved, {100, 115});  // within the slop: still the button's
    EXPECT_EQ(recorder->take(), Log{});
    window->sendTouch(TouchPhase::Moved, {100, 60});
    EXPECT_EQ(events, (std::vector<std::string>{"cancel"}));
    window->sendTouch(TouchPhase::Moved, {100, 20});
    window->sendTouch(TouchPhase::Ended, {100, 20});
    EXPECT_EQ(sv->contentOffset(), (Point{0, 40}));
    EXPECT_EQ(recorder->take(), (Log{"beginDrag", "scroll", "willEndDrag", "endDrag"}));
    EXPECT_EQ(events, (std::vector<std::string>{"cancel"}));

    // The content moved: the button is now under y = 60..104 of the window.
    window->simulateTapAt({100, 70});
    EXPECT_EQ(events, (std::vector<std::string>{"cancel", "up"}));
}

// A finger moving 20 points each 1/60 s (1,200 points a second) up the content, then
// lifting at once or after resting `rest` seconds.
void flingUp(Window& window, double rest) {
    window.sendTouch(TouchPhase::Began, {100, 300});
    for (int i = 1; i <= 6; ++i) {
        kvntest::VirtualClock::advance(1.0 / 60);
        window.sendTouch(TouchPhase::Moved, {100, 300 - 20.0 * i});
    }
    kvntest::VirtualClock::advance(rest);
    window.sendTouch(TouchPhase::Ended, {100, 180});
}

TEST_F(ScrollViewTest, AThrownContentGlidesOnSlowingDownUntilItRestsOrAFingerStopsIt) {
    auto window = Window::create(Rect::make(0, 0, 320, 480));
    window->setHidden(false);
    window->addSubview(sv);
    sv->setContentSize({320, 5000});

    flingUp(*window, 0);
    const double lifted = sv->contentOffset().y;
    EXPECT_EQ(lifted, 100);  // the finger's way since it passed the 10-point slop
    EXPECT_TRUE(sv->isDecelerating());
    EXPECT_EQ(recorder->take(), (Log{"beginDrag", "scroll", "willEndDrag", "endDrag(decelerate)", "beginDecel"}));
    // Each quarter second takes it less far than the one before.
    double last = lifted, step = 1e9;
    for (int quarter = 0; quarter < 4; ++quarter) {
        advance(0.25);
        const double moved = sv->contentOffset().y - last;
        EXPECT_GT(moved, 0) << "quarter " << quarter;
        EXPECT_LT(moved, step) << "quarter " << quarter;
        step = moved;
        last = sv->contentOffset().y;
    }
    ASSERT_TRUE(runUntil([&] { return !sv->isDecelerating(); }, 10));
    // About its speed times half a second further: 1,200 × 0.4995.
    EXPECT_NEAR(sv->contentOffset().y, lifted + 599.4, 0.5);
    EXPECT_EQ(recorder->take(), (Log{"scroll", "endDecel"}));

    // Past the end it stops at the end.
    sv->setContentSize({320, 1000});
    sv->setContentOffset({0, 500});
    recorder->take();
    flingUp(*window, 0);
    ASSERT_TRUE(runUntil([&] { return !sv->isDecelerating(); }, 10));
    EXPECT_EQ(sv->contentOffset().y, 600);

    // A finger that rested before lifting throws nothing; one that goes down mid-glide
    // stops the content and holds it (no tap reaches the content under it).
    sv->setContentOffset({0, 0});
    flingUp(*window, 0.2);
    EXPECT_FALSE(sv->isDecelerating());
    EXPECT_EQ(sv->contentOffset().y, 100);
    sv->setContentOffset({0, 0});
    flingUp(*window, 0);
    advance(0.1);
    window->sendTouch(TouchPhase::Began, {100, 300});
    const double caught = sv->contentOffset().y;
    EXPECT_FALSE(sv->isDecelerating());
    EXPECT_TRUE(sv->isDragging());
    advance(1);
    EXPECT_EQ(sv->contentOffset().y, caught);
    window->sendTouch(TouchPhase::Moved, {100, 290});  // no slop now: it follows the finger
    EXPECT_EQ(sv->contentOffset().y, caught + 10);
    window->sendTouch(TouchPhase::Ended, {100, 290});
    EXPECT_FALSE(sv->isDragging());
    EXPECT_FALSE(sv->isDecelerating());
}

TEST_F(ScrollViewTest, AFastThrowTurnsAPageShortOfHalfway) {
    auto window = Window::create(Rect::make(0, 0, 320, 480));
    window->setHidden(false);
    window->addSubview(sv);
    sv->setPagingEnabled(true);
    sv->setContentSize({320, 4000});
    flingUp(*window, 0);  // 100 points of a 400-point page
    advance(ScrollView::kDecelerationDuration);
    EXPECT_EQ(sv->contentOffset().y, 400);
    flingUp(*window, 0.2);  // the same way, slowly: back to the page it started on
    advance(ScrollView::kDecelerationDuration);
    EXPECT_EQ(sv->contentOffset().y, 400);
}

}  // namespace
