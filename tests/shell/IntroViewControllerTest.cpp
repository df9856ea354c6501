// The intro pages: the pictures and buttons per screen class, the page dots as
// the content moves (the 80-point rule, clamped to the four dots), and the one
// ending by either button or by dragging past the last page.

#include "shell/IntroViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "shell/RoutingServices.h"
#include "shell/ShellServices.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace kvn;

// Each test gets intro pages on a screen size of its own choosing, plus a count of how often the
// shell was entered.
class IntroViewControllerTest : public kvntest::TempHomeTest {
protected:
    // Drops the window before the controller it roots, clears the routing hook that captures this
    // fixture, and restores the default screen size so later tests do not inherit it.
    void TearDown() override {
        window.reset();
        intro.reset();
        RoutingServices::reset();
        ui::Screen::resetMainSize();
    }

    // Shows new intro pages as the window's root on a screen of `size`; entering
    // the shell is counted.
    void show(ui::Size size = {375, 667}) {
        // The size must be set before the controller is created, because its pages, buttons and
        // dots are laid out for the screen size current at that point.
        ui::Screen::setMainSize(size);
        // Entering the shell is only counted here, so a test can check that the intro ended
        // exactly once.
        RoutingServices::shared().enterBeginPage = [this] { ++entered; };
        intro = IntroViewController::create();
        window = ui::Window::create();
        window->setRootViewController(intro);
        window->makeKeyAndVisible();
        // Forces layout so the frames read by the tests are already final.
        window->layoutIfNeeded();
    }
    double width() const { return ui::Screen::main().size().width; }
    void scrollTo(double x) { intro->scrollView()->setContentOffset({x, 0}); }
    int dot() const { return intro->pageControl()->currentPage(); }

    // Advanced after a drag so the scroll view's settling, and the scroll reports it sends, happen
    // before the checks.
    kvntest::VirtualClock clock_;
    std::shared_ptr<IntroViewController> intro;
    std::shared_ptr<ui::Window> window;
    // The intro stores the app's short version under this key when it ends, so nullopt means it
    // has not ended yet.
    static std::optional<std::string> seenVersion() { return fnd::UserDefaults::standard().string("kAppVersion_2.4.0"); }
    static void forgetSeenVersion() { fnd::UserDefaults::standard().remove("kAppVersion_2.4.0"); }

    int entered = 0;
};

// The expected page is floor((offset - 80) / width) + 1. For example, 455 on 375 gives
// floor(375/375) + 1 = 2, and -296 gives floor(-376/375) + 1 = -1. A zero width or a NaN offset
// yields 0, and a huge offset is capped at 1000000000.
TEST(IntroPageFormula, EightyPointsIntoTheNextPage) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct { double offset, width; long page; } cases[] = {
        {0, 375, 0},       {79, 375, 0},     {80, 375, 1},    {454, 375, 1},     {455, 375, 2},
        {1125, 375, 3},    {1204, 375, 3},   {1205, 375, 4},  {1580, 375, 5},    {-100, 375, 0},
        {-295, 375, 0},    {-296, 375, -1},   {1040, 320, 4}, {1039, 320, 3},    {1322, 414, 4},
        {100, 0, 0},       {nan, 375, 0},    {1e300, 375, 1000000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IntroViewController::pageForOffset(c.offset, c.width), c.page) << c.offset << " on " << c.width;
}

// The start button's frame is centred and sits `bottom` above the screen's foot. On 375x667 it
// comes to (87.5, 497, 200, 50), and on 320x480 to (97.5, 399, 125, 35).
TEST_F(IntroViewControllerTest, PagesAndButtonsFollowTheScreenClass) {
    const struct {
        ui::Size screen;
        const char* suffix;
        double buttonW, buttonH, bottom, font;
    } cases[] = {
        {{320, 480}, "_640_960.png", 125, 35, 46, 14},
        {{320, 568}, "_640_1136.png", 170, 45, 82, 17},
        {{375, 667}, "_750_1334.png", 200, 50, 120, 17},
        {{414, 736}, "_750_1334.png", 200, 50, 120, 17},
    };
    // Each call to show replaces the previous controller and window, so every case starts fresh at
    // its own size.
    for (const auto& c : cases) {
        show(c.screen);
        const double w = c.screen.width, h = c.screen.height;
        const std::string label = std::to_string(int(w)) + "x" + std::to_string(int(h));
        EXPECT_EQ(intro->scrollView()->frame(), ui::Rect::make(0, 0, w, h)) << label;
        EXPECT_EQ(intro->scrollView()->contentSize(), (ui::Size{4 * w, h})) << label;
        EXPECT_TRUE(intro->scrollView()->isPagingEnabled()) << label;
        EXPECT_FALSE(intro->navBarView()) << label;

        ASSERT_EQ(intro->pageViews().size(), 4u) << label;
        for (int i = 0; i < 4; ++i) {
            const auto& page = intro->pageViews()[i];
            const std::string name = "intro" + std::to_string(i + 1) + c.suffix;
            EXPECT_EQ(page->frame(), ui::Rect::make(i * w, 0, w, h)) << label << " page " << i + 1;
            ASSERT_TRUE(page->image()) << name;
            EXPECT_EQ(page->image(), ui::Image::named(name)) << name;
            EXPECT_TRUE(page->isUserInteractionEnabled()) << name;
        }

        // Skip buttons 25 from the right and 23 from the bottom of pages 1 to 3.
        ASSERT_EQ(intro->skipButtons().size(), 3u) << label;
        for (int i = 0; i < 3; ++i) {
            const auto& skip = intro->skipButtons()[i];
            EXPECT_EQ(skip->superview(), intro->pageViews()[i]) << label;
            // On 375x667 this is (310, 604, 40, 40): 25 points of margin right and 23 below, after
            // the 40-point button.
            EXPECT_EQ(skip->frame(), ui::Rect::make(w - 25 - 40, h - 23 - 40, 40, 40)) << label;
            EXPECT_EQ(skip->currentImage(), ui::Image::named("Intro_jump_btn")) << label;
        }

        // The start button, centred on page 4, which has nothing else.
        const auto& start = intro->startButton();
        ASSERT_TRUE(start) << label;
        EXPECT_EQ(intro->pageViews()[3]->subviews().size(), 1u) << label;
        EXPECT_EQ(start->superview(), intro->pageViews()[3]) << label;
        EXPECT_EQ(start->frame(), ui::Rect::make((w - c.buttonW) / 2, h - c.bottom - c.buttonH, c.buttonW, c.buttonH))
            << label;
        EXPECT_EQ(start->currentTitle(), "立即体验") << label;
        EXPECT_EQ(start->currentTitleColor(), ui::Color::hex(0xFFFFFF)) << label;
        EXPECT_EQ(start->font(), ui::Font::system(c.font)) << label;
        EXPECT_EQ(start->currentBackgroundImage(), ui::Image::named("intro_btn_nor")) << label;
        EXPECT_EQ(start->backgroundImageForState(ui::ControlStateHighlighted), ui::Image::named("intro_btn_pre"));

        // Four dots above the pages, 25 from the bottom.
        const auto& dots = intro->pageControl();
        EXPECT_EQ(dots->superview(), intro->view()) << label;
        // The dots are added last, so they are drawn above the four pages.
        EXPECT_EQ(intro->view()->subviews().back(), dots) << label;
        EXPECT_EQ(dots->numberOfPages(), 4) << label;
        EXPECT_EQ(dots->currentPage(), 0) << label;
        // On 375x667 this is (137.5, 634, 100, 8).
        EXPECT_EQ(dots->frame(), ui::Rect::make((w - 100) / 2, h - 25 - 8, 100, 8)) << label;
        EXPECT_EQ(dots->pageIndicatorTintColor(), ui::Color::hex(0xCCCCCC)) << label;
        EXPECT_EQ(dots->currentPageIndicatorTintColor(), ui::Color::hex(0xF64141)) << label;
    }
}

// Only exactly 320x480 and 320x568 select the small picture sets. A screen that matches in just
// one side, such as 320x500 or 375x480, falls to the 750x1334 set.
TEST_F(IntroViewControllerTest, OnlyBothSidesExactMakeTheSmallScreenClasses) {
    const struct { double w, h; const char* first; } cases[] = {
        {320, 480, "intro1_640_960.png"}, {320, 568, "intro1_640_1136.png"}, {320, 500, "intro1_750_1334.png"},
        {375, 480, "intro1_750_1334.png"}, {414, 736, "intro1_750_1334.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IntroViewController::pageImageName(IntroViewController::screenClass(c.w, c.h), 1), c.first)
            << c.w << "x" << c.h;
}

// The dot follows the 80-point rule but is clamped to 0..3. At w = 375, an offset of -500 would
// give -1 and shows 0, and 3w + 79 = 1204 would give 4 and shows 3. Scrolling alone must neither
// enter the shell nor store the version.
TEST_F(IntroViewControllerTest, DotsFollowTheOffsetWithinTheFourPages) {
    show();
    const double w = width();
    const struct { double x; int dot; } steps[] = {
        {-500, 0}, {-120, 0}, {79, 0}, {80, 1}, {w + 79, 1}, {w + 80, 2}, {3 * w, 3}, {3 * w + 79, 3}, {2 * w, 2},
    };
    for (const auto& s : steps) {
        scrollTo(s.x);
        EXPECT_EQ(dot(), s.dot) << s.x;
    }
    EXPECT_EQ(entered, 0);
    EXPECT_EQ(seenVersion(), std::nullopt);
}

// Dragging left of the first page bounces the content back to 0 and keeps the first dot, while
// each full-width drag moves exactly one page.
TEST_F(IntroViewControllerTest, SwipingMovesThePagesAndBouncingTheFirstKeepsTheFirstDot) {
    show();
    intro->scrollView()->simulateDrag({-150, 0});
    clock_.advance(1);
    EXPECT_EQ(intro->scrollView()->contentOffset().x, 0);
    EXPECT_EQ(dot(), 0);

    for (int page = 1; page <= 3; ++page) {
        intro->scrollView()->simulateDrag({page * width(), 0});
        clock_.advance(1);
        EXPECT_EQ(intro->scrollView()->contentOffset().x, page * width());
        EXPECT_EQ(dot(), page);
    }
    EXPECT_EQ(entered, 0);
}

// A drag 79 points beyond the last page does nothing, but one 200 points beyond ends the intro at
// once. After that, a second scroll past the end, a start-button tap and a direct btnCliked call
// must neither re-enter nor store the version again.
TEST_F(IntroViewControllerTest, DraggingPastTheLastPageEndsOnce) {
    show();
    scrollTo(3 * width());
    // 80 points into the bounce area is not enough ...
    intro->scrollView()->simulateDrag({3 * width() + 79, 0});
    clock_.advance(1);
    EXPECT_EQ(entered, 0);
    // ... beyond it ends the intro, although every step of the drag reports a scroll.
    EXPECT_EQ(seenVersion(), std::nullopt);
    intro->scrollView()->simulateDrag({3 * width() + 200, 0});
    EXPECT_TRUE(intro->hasEnded());
    EXPECT_EQ(seenVersion(), fnd::Bundle::shortVersion());
    EXPECT_EQ(entered, 1);
    // Clearing the stored version makes any second ending visible as a freshly stored value.
    forgetSeenVersion();
    clock_.advance(1);  // the snap back reports again
    scrollTo(3 * width() + 100);
    intro->startButton()->simulateTap();
    intro->btnCliked();
    EXPECT_EQ(seenVersion(), std::nullopt);
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(dot(), 3);
}

// Each pass starts from a forgotten version, so defaultIsNewAppVersion turns from false to true
// only because of the tap. The two passes cover the first page's skip button and the last page's
// start button.
TEST_F(IntroViewControllerTest, EitherButtonEndsAtOnceAndMarksTheVersionSeen) {
    for (const bool skipOnFirstPage : {true, false}) {
        forgetSeenVersion();
        ASSERT_FALSE(ShellServices::defaultIsNewAppVersion());
        entered = 0;
        show();
        if (skipOnFirstPage) {
            intro->skipButtons()[0]->simulateTap();
        } else {
            scrollTo(3 * width());
            intro->startButton()->simulateTap();
        }
        // Both buttons end the intro immediately, with no clock advance needed.
        EXPECT_EQ(entered, 1) << skipOnFirstPage;
        EXPECT_EQ(seenVersion(), fnd::Bundle::shortVersion()) << skipOnFirstPage;
        // The next launch of this version shows the launch advertisement.
        EXPECT_TRUE(ShellServices::defaultIsNewAppVersion());
    }
}

}  // namespace
