#include "platform/ui/CycleBanner.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Render.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "platform/foundation/RunLoopIo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "support/LoopbackServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

namespace {

using namespace ui;

struct Taps : CycleBannerDelegate {
    std::vector<int> indexes;
    void didSelectItemAtIndex(CycleBanner&, int index) override { indexes.push_back(index); }
};

class CycleBannerTest : public kvntest::VirtualClockTest {
protected:
    CycleBannerTest() { root->addSubview(banner); }
    // Three pages of named pictures, 3.8 s apart.
    void fill(int pages) {
        banner->setAutoScrollTimeInterval(3.8);
        banner->setImageURLStrings(std::vector<std::string>(std::size_t(pages), "placeholder"));
    }

    // A ticker of three plain pages under the banner, rolling every 3.8 s.
    std::shared_ptr<VerticalCycleBanner> addTicker() {
        auto ticker = VerticalCycleBanner::create(Rect::make(0, 180, 214, 43), 3.8);
        auto pages = std::make_shared<std::vector<std::shared_ptr<View>>>(3, nullptr);
        for (auto& page : *pages) page = View::create(Rect::make(0, 0, 214, 43));
        ticker->setPageViewCallback([pages](int index) { return (*pages)[std::size_t(index)]; });
        ticker->setPageCountCallback([pages] { return static_cast<int>(pages->size()); });
        root->addSubview(ticker);
        return ticker;
    }

    // Slides are stepped only on screen: the tests that watch one show the banner.
    void show() {
        window = Window::create(Rect::make(0, 0, 375, 667));
        window->setHidden(false);
        window->addSubview(root);
    }

    std::shared_ptr<View> root = View::create(Rect::make(0, 0, 375, 667));
    std::shared_ptr<CycleBanner> banner = CycleBanner::create(Rect::make(0, 0, 375, 180));
    std::shared_ptr<Window> window;
};

TEST_F(CycleBannerTest, MovesOnEveryIntervalAndGoesRoundAfterTheLastPage) {
    constexpr double kTurn = ScrollView::kScrollAnimationDuration;
    show();
    fill(3);
    const auto offset = [&] { return banner->scrollView()->contentOffset().x; };
    EXPECT_EQ(banner->currentIndex(), 0);
    EXPECT_EQ(offset(), 375) << "a copy of the last page leads";
    advance(3.7);
    EXPECT_EQ(banner->currentIndex(), 0);
    advance(0.1);  // the turn starts: the next page slides in, the dots follow past the middle
    EXPECT_EQ(offset(), 375);
    advance(1.0 / 60);
    EXPECT_GT(offset(), 375);
    EXPECT_EQ(banner->pageControl()->currentPage(), 0);
    advance(kTurn / 2 - 1.0 / 60);
    EXPECT_GT(offset(), 375 + 375 / 2.0);
    EXPECT_LT(offset(), 750);
    EXPECT_EQ(banner->pageControl()->currentPage(), 1);
    advance(kTurn / 2);
    EXPECT_EQ(banner->currentIndex(), 1);
    EXPECT_EQ(offset(), 750);
    EXPECT_EQ(banner->pageControl()->currentPage(), 1);
    advance(3.8);
    EXPECT_EQ(banner->currentIndex(), 2);
    advance(3.8 - kTurn + kTurn / 2);
    EXPECT_EQ(banner->currentIndex(), 0) << "after the last page comes the first";
    EXPECT_GT(offset(), 3 * 375) << "moving on to the trailing copy";
    EXPECT_LT(offset(), 4 * 375);
    advance(kTurn / 2);
    EXPECT_EQ(offset(), 375) << "back on the real first page";
    EXPECT_EQ(banner->pageControl()->currentPage(), 0);
    advance(3.8);
    EXPECT_EQ(banner->currentIndex(), 1);

    // A banner that goes away stops its timer.
    root.reset();
    banner.reset();
    advance(10);
}

// In a window, a banner's turns, and the moves its scroll view animates for them, change
// only the banner: all the work of a turn says so, and notes where.
TEST_F(CycleBannerTest, TurnsInAWindowShowOnlyInTheBanner) {
    fill(3);
    auto ticker = addTicker();
    auto window = Window::create(Rect::make(0, 0, 375, 667));
    window->addSubview(root);
    advance(0);   // the window's own work for it
    const int page = banner->currentIndex(), tickerPage = ticker->currentIndex();
    takeChangedParts();
    const auto work = fnd::runLoopWorkDone(), inPart = fnd::runLoopWorkShownInPart();
    advance(3.8 + ScrollView::kScrollAnimationDuration);   // a turn of each, and its animation
    EXPECT_NE(banner->currentIndex(), page);
    EXPECT_NE(ticker->currentIndex(), tickerPage);
    EXPECT_NE(fnd::runLoopWorkDone(), work);
    EXPECT_EQ(fnd::runLoopWorkShownInPart() - inPart, fnd::runLoopWorkDone() - work) << "all of it in part";
    EXPECT_EQ(takeChangedParts(), (std::vector<Rect>{Rect::make(0, 0, 375, 180), Rect::make(0, 180, 214, 43)}));
    root->removeFromSuperview();
}

// In a window, only what moves a banner or a ticker makes a frame due: the timer that starts
// a turn moves nothing yet (the slide's first step does), so it draws no frame of its own.
TEST_F(CycleBannerTest, InAWindowOnlyTheStepsThatMoveThemMakeAFrameDue) {
    fill(3);
    auto ticker = addTicker();
    auto window = Window::create(Rect::make(0, 0, 375, 667));
    window->addSubview(root);
    advance(0);
    const auto offsets = [&] {
        return std::pair{banner->scrollView()->contentOffset().x, ticker->scrollView()->contentOffset().y};
    };
    auto seen = offsets();
    auto work = fnd::runLoopWorkDone();
    int steps = 0;
    for (int frame = 0; frame < 60 * 8; ++frame) {   // two turns of each
        advance(1.0 / 60);
        const auto now = offsets();
        if (fnd::runLoopWorkDone() != work) {
            ++steps;
            EXPECT_NE(now, seen) << "a frame's worth of work that moved neither, frame " << frame;
        }
        work = fnd::runLoopWorkDone();
        seen = now;
    }
    EXPECT_GT(steps, 20) << "the turns' slides ran";
    EXPECT_EQ(banner->currentIndex(), 2);
    EXPECT_EQ(ticker->currentIndex(), 2);
    root->removeFromSuperview();
}

// Out of sight -- out of every window (a tab not shown), or in a window the desktop does not
// show (iconified, covered) -- a banner and a ticker arm no timer and do no work; back in
// sight, each stands at once on the page its interval reached meanwhile and turns on its
// beat. Turns come at 3.8 s, 7.6 s, ... from the fill.
TEST_F(CycleBannerTest, OutOfSightTheyWakeNothingAndComeBackOnThePageTheirIntervalReached) {
    const struct {
        double shownUntil;   // in sight from the fill (0: never) ...
        double backAt;       // ... and again from here
        int page;            // the page then
    } cases[] = {
        {5, 20, 2},      // on 1 at 5 s; 7.6, 11.4, 15.2 and 19 missed
        {0, 10, 2},      // filled out of sight: 3.8 and 7.6 missed
        {5, 7, 1},       // back before the next turn was due
        {5, 7.7, 2},     // back just after it was due
        {7.7, 9.1, 2},   // left during a turn's slide (it ends at once), back before the next
    };
    for (const bool windowHidden : {false, true})
    for (const auto& c : cases) {
        SCOPED_TRACE(windowHidden ? "the window out of sight" : "out of the window");
        const double start = now();
        auto window = Window::create(Rect::make(0, 0, 375, 667));
        root = View::create(Rect::make(0, 0, 375, 667));
        banner = CycleBanner::create(Rect::make(0, 0, 375, 180));
        root->addSubview(banner);
        auto ticker = addTicker();
        const auto goOutOfSight = [&] {
            if (windowHidden) window->setInSight(false);
            else root->removeFromSuperview();
        };
        const auto comeBack = [&] {
            if (windowHidden) window->setInSight(true);
            else window->addSubview(root);
        };
        window->addSubview(root);
        if (c.shownUntil == 0) goOutOfSight();
        fill(3);
        advance(c.shownUntil);
        goOutOfSight();
        EXPECT_FALSE(banner->isAutoScrolling()) << c.shownUntil;
        EXPECT_FALSE(ticker->isRolling()) << c.shownUntil;
        advance(ScrollView::kScrollAnimationDuration);   // a slide under way ends
        const int page = banner->currentIndex(), tickerPage = ticker->currentIndex();
        const auto work = fnd::runLoopWorkDone();
        advance(start + c.backAt - now());
        EXPECT_EQ(fnd::runLoopWorkDone(), work) << "nothing ran out of sight, " << c.shownUntil;
        EXPECT_EQ(banner->currentIndex(), page);
        EXPECT_EQ(ticker->currentIndex(), tickerPage);

        comeBack();
        EXPECT_TRUE(banner->isAutoScrolling());
        EXPECT_TRUE(ticker->isRolling());
        EXPECT_EQ(banner->currentIndex(), c.page) << c.backAt;
        EXPECT_EQ(banner->pageControl()->currentPage(), c.page) << c.backAt;
        EXPECT_EQ(ticker->currentIndex(), c.page) << c.backAt;
        EXPECT_EQ(banner->scrollView()->contentOffset().x, (c.page + 1) * 375.0) << "there at once, " << c.backAt;
        EXPECT_EQ(ticker->scrollView()->contentOffset().y, c.page * 43.0) << "there at once, " << c.backAt;
        // The next turn on the beat: the first multiple of 3.8 s after coming back.
        const double next = std::ceil(c.backAt / 3.8) * 3.8;
        advance(start + next - 0.05 - now());
        EXPECT_EQ(banner->currentIndex(), c.page) << c.backAt;
        EXPECT_EQ(ticker->currentIndex(), c.page) << c.backAt;
        advance(0.05 + ScrollView::kScrollAnimationDuration);
        EXPECT_EQ(banner->currentIndex(), (c.page + 1) % 3) << c.backAt;
        EXPECT_EQ(ticker->currentIndex(), (c.page + 1) % 3) << c.backAt;
        EXPECT_EQ(ticker->scrollView()->contentOffset().y, (c.page + 1) % 3 * 43.0) << c.backAt;
        root->removeFromSuperview();
    }
}

// A ticker's roll from its last page to its first (the page moved below the last, then
// back) is drawn in part too: its layout passes change only the ticker.
TEST_F(CycleBannerTest, ATickersWrapToItsFirstPageShowsOnlyInIt) {
    auto ticker = addTicker();
    auto window = Window::create(Rect::make(0, 0, 375, 667));
    window->addSubview(root);
    advance(0);
    takeChangedParts();
    const auto work = fnd::runLoopWorkDone(), inPart = fnd::runLoopWorkShownInPart();
    std::vector<int> seen;
    for (int turn = 0; turn < 4; ++turn) {   // 1, 2, the wrap to 0, then on to 1
        advance(3.8);
        seen.push_back(ticker->currentIndex());
    }
    advance(ScrollView::kScrollAnimationDuration);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
    EXPECT_EQ(ticker->scrollView()->contentOffset().y, 43);
    EXPECT_EQ(fnd::runLoopWorkShownInPart() - inPart, fnd::runLoopWorkDone() - work) << "all of it in part";
    root->removeFromSuperview();
}

// A layout while the banner turns (any layout pass of the screen) lets the slide go on;
// one that gives the banner another size puts it on its page at once.
TEST_F(CycleBannerTest, ALayoutDuringATurnLetsTheSlideGoOn) {
    constexpr double kTurn = ScrollView::kScrollAnimationDuration;
    show();
    fill(3);
    const auto offset = [&] { return banner->scrollView()->contentOffset().x; };
    advance(3.8 + kTurn / 3);
    const double mid = offset();
    ASSERT_GT(mid, 375);
    ASSERT_LT(mid, 750);
    banner->setNeedsLayout();
    banner->layoutIfNeeded();
    EXPECT_EQ(offset(), mid);
    EXPECT_TRUE(banner->scrollView()->isMovingOnItsOwn());
    advance(1.0 / 60);
    EXPECT_GT(offset(), mid) << "still sliding";
    advance(kTurn);
    EXPECT_EQ(offset(), 750);
    EXPECT_EQ(banner->currentIndex(), 1);

    advance(3.8 - kTurn + kTurn / 3);   // the next turn, a third of the way
    ASSERT_TRUE(banner->scrollView()->isMovingOnItsOwn());
    banner->setFrame(Rect::make(0, 0, 320, 150));
    banner->layoutIfNeeded();
    EXPECT_FALSE(banner->scrollView()->isMovingOnItsOwn());
    EXPECT_EQ(offset(), (banner->currentIndex() + 1) * 320.0) << "on a page of the new size";
}

TEST_F(CycleBannerTest, OnePageShowsNoDotsAndStaysStill) {
    show();
    fill(1);
    EXPECT_TRUE(banner->pageControl()->isHidden());
    EXPECT_FALSE(banner->scrollView()->isScrollEnabled());
    EXPECT_FALSE(banner->isAutoScrolling());
    advance(10);
    EXPECT_EQ(banner->currentIndex(), 0);

    fill(2);
    EXPECT_FALSE(banner->pageControl()->isHidden());
    EXPECT_EQ(banner->pageControl()->numberOfPages(), 2);
    EXPECT_TRUE(banner->isAutoScrolling());

    banner->setHidesForSinglePage(false);
    fill(1);
    EXPECT_FALSE(banner->pageControl()->isHidden()) << "one dot when asked for";

    auto taps = std::make_shared<Taps>();
    banner->setDelegate(taps);
    banner->setImageURLStrings({});
    EXPECT_TRUE(banner->pageControl()->isHidden());
    banner->simulateTap();
    EXPECT_TRUE(taps->indexes.empty()) << "no page, nothing to report";
}

TEST_F(CycleBannerTest, ATapReportsThePageOnScreen) {
    auto taps = std::make_shared<Taps>();
    banner->setDelegate(taps);
    show();
    fill(3);
    banner->simulateTap();
    advance(3.8 * 2 + ScrollView::kScrollAnimationDuration);
    banner->simulateTap();
    advance(3.8);
    banner->simulateTap();
    EXPECT_EQ(taps->indexes, (std::vector<int>{0, 2, 0}));
    // A finger on a turn under way stops it: no tap, and the page nearest comes back.
    advance(3.8 - ScrollView::kScrollAnimationDuration + 0.05);
    ASSERT_TRUE(banner->scrollView()->isMovingOnItsOwn());
    banner->simulateTap();
    advance(ScrollView::kDecelerationDuration);
    EXPECT_EQ(taps->indexes, (std::vector<int>{0, 2, 0}));
    EXPECT_EQ(banner->scrollView()->contentOffset().x, 375);
    EXPECT_EQ(banner->currentIndex(), 0);
}

TEST_F(CycleBannerTest, AFingerPausesTheTimerAndGoesRoundBothWays) {
    show();
    fill(3);
    advance(2);
    banner->scrollView()->simulateDrag({0, 0});  // back onto the leading copy of the last page
    EXPECT_EQ(banner->currentIndex(), 2);
    EXPECT_EQ(banner->scrollView()->contentOffset().x, 3 * 375) << "on the real last page";
    advance(3.7);
    EXPECT_EQ(banner->currentIndex(), 2) << "the timer starts over when the finger lifts";
    advance(0.1 + ScrollView::kScrollAnimationDuration);
    EXPECT_EQ(banner->currentIndex(), 0);

    // Forward from the last page onto the trailing copy of the first.
    advance(3.8);
    ASSERT_EQ(banner->currentIndex(), 1);
    banner->scrollView()->setContentOffset({3 * 375, 0});
    banner->scrollView()->simulateDrag({3 * 375 + 280, 0});
    advance(ScrollView::kDecelerationDuration);
    EXPECT_EQ(banner->currentIndex(), 0);
    EXPECT_EQ(banner->scrollView()->contentOffset().x, 375) << "on the real first page";
}

TEST_F(CycleBannerTest, DotStylesAndAlignment) {
    auto solid = Image::filled(Color::white(), {8, 8});
    auto hollow = Image::filled(Color::white(1, 0.5), {8, 8});
    banner->setCurrentPageDotImage(solid);
    banner->setPageDotImage(hollow);
    fill(4);
    EXPECT_FALSE(banner->pageControl()->currentPageIndicatorImage()) << "system dots by default";

    banner->setPageControlStyle(CycleBannerPageControlStyle::Animated);
    EXPECT_EQ(banner->pageControl()->currentPageIndicatorImage(), solid);
    EXPECT_EQ(banner->pageControl()->pageIndicatorImage(), hollow);

    const Rect centred = banner->pageControl()->frame();
    EXPECT_DOUBLE_EQ(centred.midX(), 375.0 / 2);
    EXPECT_EQ(centred.maxY(), 180 - CycleBanner::kDotsMargin);
    banner->setPageControlAlignment(CycleBannerPageControlAlignment::Right);
    EXPECT_DOUBLE_EQ(banner->pageControl()->frame().maxX(), 375 - CycleBanner::kDotsMargin);
    EXPECT_EQ(banner->pageControl()->frame().width(), PageControl::sizeForNumberOfPages(4).width);
}

TEST_F(CycleBannerTest, PicturesComeByAddressOrByName) {
    kvntest::TempHome home;
    kvntest::LoopbackServer server;
    auto swatch = View::create(Rect::make(0, 0, 4, 2));
    swatch->setBackgroundColor(Color::hex(0x2AB3FC));
    const fnd::Bytes png = render(*swatch, 1);
    server.on("GET", "/ad.png", [png](const kvntest::RecordedRequest&) {
        return kvntest::LoopbackResponse{200, {{"Content-Type", "image/png"}}, std::string(png.begin(), png.end())};
    });
    ImageCache::shared().clearMemory();
    auto placeholder = Image::filled(Color::hex(0xEEEEEE), {10, 10});
    banner->setPlaceholderImage(placeholder);
    banner->setImageURLStrings({server.url("/ad.png"), "http:", "placeholder", "no such picture"});

    EXPECT_EQ(banner->imageViewAtIndex(0)->image(), placeholder) << "placeholder while loading";
    ASSERT_TRUE(runUntil([&] { return banner->imageViewAtIndex(0)->image() != placeholder; }));
    EXPECT_EQ(banner->imageViewAtIndex(0)->image()->size(), (Size{4, 2}));
    EXPECT_EQ(banner->imageViewAtIndex(1)->image(), placeholder) << "an address that cannot load keeps it";
    EXPECT_EQ(banner->imageViewAtIndex(2)->image(), Image::named("placeholder"));
    EXPECT_EQ(banner->imageViewAtIndex(3)->image(), placeholder);
    EXPECT_FALSE(banner->imageViewAtIndex(4));
    EXPECT_EQ(banner->imageViewAtIndex(0)->frame(), Rect::make(375, 0, 375, 180));
    ImageCache::shared().clearMemory();
}

// --- the vertical, callback-fed form ---

class VerticalCycleBannerTest : public kvntest::VirtualClockTest {
protected:
    VerticalCycleBannerTest() { root->addSubview(ticker); }
    // Pages of 214 × 44 (a wider last one, to show each keeps its size).
    void refill(int count) {
        auto pages = std::make_shared<std::vector<std::shared_ptr<View>>>();
        for (int i = 0; i < count; ++i) pages->push_back(View::create(Rect::make(0, 0, i == count - 1 ? 300 : 214, 44)));
        ticker->setPageViewCallback([pages](int index) { return (*pages)[std::size_t(index)]; });
        ticker->setPageCountCallback([pages] { return static_cast<int>(pages->size()); });
        ticker->setTapCallback([this](int index) { taps.push_back(index); });
    }
    double offset() const { return ticker->scrollView()->contentOffset().y; }

    void show() {
        window = Window::create(Rect::make(0, 0, 375, 667));
        window->setHidden(false);
        window->addSubview(root);
    }

    std::shared_ptr<View> root = View::create(Rect::make(0, 0, 375, 667));
    std::shared_ptr<VerticalCycleBanner> ticker = VerticalCycleBanner::create(Rect::make(106, 0.5, 214, 43), 4.0);
    std::shared_ptr<Window> window;
    std::vector<int> taps;
};

TEST_F(VerticalCycleBannerTest, RollsUpOnePageEveryIntervalFromOneIntervalAfterTheFill) {
    show();
    refill(3);
    for (int i = 0; i < 3; ++i) {
        auto page = ticker->pageAtIndex(i);
        EXPECT_EQ(page->frame(), Rect::make(0, i * 43, i == 2 ? 300 : 214, 44)) << "page " << i;
        EXPECT_EQ(page->superview(), ticker->scrollView());
    }
    advance(3.9);
    EXPECT_EQ(ticker->currentIndex(), 0);
    advance(0.1 + ScrollView::kScrollAnimationDuration / 2);
    EXPECT_EQ(ticker->currentIndex(), 1);
    EXPECT_GT(offset(), 0) << "rolling up";
    EXPECT_LT(offset(), 43);
    advance(ScrollView::kScrollAnimationDuration / 2);
    EXPECT_EQ(offset(), 43);
    advance(4);
    EXPECT_EQ(offset(), 86);
    advance(4 - ScrollView::kScrollAnimationDuration / 2);
    EXPECT_EQ(ticker->currentIndex(), 0) << "the page after the last is the first";
    EXPECT_GT(offset(), 2 * 43) << "moving up onto the first page, waiting below the last";
    EXPECT_LT(offset(), 3 * 43);
    EXPECT_EQ(ticker->pageAtIndex(0)->frame().y(), 3 * 43);
    advance(ScrollView::kScrollAnimationDuration / 2);
    EXPECT_EQ(offset(), 0);
    EXPECT_EQ(ticker->pageAtIndex(0)->frame().y(), 0);
    ticker->simulateTap();
    advance(4);
    ticker->simulateTap();
    EXPECT_EQ(taps, (std::vector<int>{0, 1}));
}

// The index moves on as a roll starts; a tap reports the page the ticker shows (most of),
// also while it wraps from the last page round to the first.
TEST_F(VerticalCycleBannerTest, ATapDuringARollReportsThePageOnScreen) {
    show();
    refill(3);
    const double roll = ScrollView::kScrollAnimationDuration;
    advance(roll);   // the rolls then start at 4 s, 8 s and 12 s
    for (const int from : {0, 1, 2}) {
        advance(4 - roll + 0.02);   // just after the roll starts
        ASSERT_TRUE(ticker->scrollView()->isMovingOnItsOwn()) << from;
        ASSERT_EQ(ticker->currentIndex(), (from + 1) % 3);
        ticker->simulateTap();
        advance(roll - 0.02 - 1.0 / 60);   // the last step before its end
        ticker->simulateTap();
        advance(1.0 / 60);
        ticker->simulateTap();
    }
    EXPECT_EQ(taps, (std::vector<int>{0, 1, 1, 1, 2, 2, 2, 0, 0}));
}

// A layout while the ticker rolls, onto the next page or round onto the first, lets the
// roll go on.
TEST_F(VerticalCycleBannerTest, ALayoutDuringARollLetsItGoOn) {
    show();
    refill(3);
    const double half = ScrollView::kScrollAnimationDuration / 2;
    advance(half + half);   // the rolls then start at 4 s, 8 s and 12 s
    for (const double to : {43.0, 86.0, 0.0}) {
        advance(4 - half);   // half-way through the next roll
        const double mid = offset();
        ASSERT_TRUE(ticker->scrollView()->isMovingOnItsOwn()) << to;
        ticker->setNeedsLayout();
        ticker->layoutIfNeeded();
        EXPECT_EQ(offset(), mid) << to;
        advance(half);
        EXPECT_EQ(offset(), to);
        EXPECT_EQ(ticker->pageAtIndex(0)->frame().y(), 0) << "the first page back on top";
    }
}

TEST_F(VerticalCycleBannerTest, ARefillKeepsTheIndexAndTheRunningTimer) {
    show();
    refill(4);
    advance(4 * 2 + 1);  // on page 2, next roll at 12 s
    ASSERT_EQ(ticker->currentIndex(), 2);
    refill(4);
    EXPECT_EQ(ticker->currentIndex(), 2);
    EXPECT_EQ(offset(), 2 * 43);
    advance(3);
    EXPECT_EQ(ticker->currentIndex(), 3) << "the timer was not restarted by the refill";

    refill(2);
    EXPECT_EQ(ticker->currentIndex(), 0) << "fewer pages than the index: back to the first";
    EXPECT_EQ(offset(), 0);
    EXPECT_TRUE(ticker->isRolling());

    refill(0);
    EXPECT_FALSE(ticker->isRolling());
    EXPECT_EQ(ticker->numberOfPages(), 0);
    ticker->simulateTap();
    EXPECT_TRUE(taps.empty());
    advance(10);

    refill(2);
    advance(3.9);
    EXPECT_EQ(ticker->currentIndex(), 0) << "pages again: one interval before the first roll";
    advance(0.1);
    EXPECT_EQ(ticker->currentIndex(), 1);
}

TEST_F(VerticalCycleBannerTest, TheUserCannotScrollItAndANewTickerWithoutPagesWaits) {
    show();
    refill(0);
    EXPECT_FALSE(ticker->isRolling());
    refill(3);
    ticker->scrollView()->simulateDrag({0, 43});
    EXPECT_EQ(offset(), 0);
    EXPECT_FALSE(ticker->scrollView()->isScrollEnabled());

    // A single page rolls onto itself.
    refill(1);
    advance(4);
    EXPECT_EQ(ticker->currentIndex(), 0);
    advance(ScrollView::kScrollAnimationDuration);
    EXPECT_EQ(offset(), 0);
    EXPECT_EQ(ticker->pageAtIndex(0)->frame().y(), 0);
}

}  // namespace
