/*
 * Exercises a pull-to-refresh header on a table and on plain scroll views. attach places the
 * header 54 points above the content and stands in front of the view's delegate, which still hears
 * the scrolling. The header moves between idle, pulling and refreshing as the offset passes the
 * threshold. On release or beginRefreshing, it widens the top inset and calls the handler and its
 * delegate on the next run-loop turn. detach, or simply dropping the header, leaves the inset and
 * the delegate as they were.
 */
#include "platform/ui/Label.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include "support/VirtualClock.h"

namespace {

using namespace ui;

// Serves as the table's data source and delegate and as the header's delegate. It records every
// scrolled y offset and counts the header's delegate calls.
struct Rows : TableViewDataSource, TableViewDelegate, RefreshHeaderDelegate {
    int rows = 3;
    int delegateCalls = 0;
    std::vector<double> offsets;
    int numberOfRowsInSection(TableView&, int) override { return rows; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tv, const IndexPath&) override {
        auto cell = tv.dequeueReusableCellWithIdentifier("r");
        // Dequeueing finds nothing until a cell has been made, so a new one is created.
        return cell ? cell : TableViewCell::create(TableViewCellStyle::Default, "r");
    }
    void scrollViewDidScroll(ScrollView& sv) override { offsets.push_back(sv.contentOffset().y); }
    void refreshViewBeginRefreshing(RefreshHeader&) override { ++delegateCalls; }
};

class RefreshHeaderTest : public kvntest::VirtualClockTest {
protected:
    void SetUp() override {
        table = TableView::create(Rect::make(0, 0, 320, 480));
        table->setDataSource(rows);
        table->setDelegate(rows);
        // The bottom inset of 18 lets the tests show that the header changes and restores only the
        // top inset.
        table->setContentInset({0, 0, 18, 0});
        table->reloadData();
        // The handler counts its calls, which the fixture checks against the delegate's count.
        header = RefreshHeader::attach(table, [this] { ++handlerCalls; });
        header->setDelegate(rows);
    }
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<TableView> table;
    std::shared_ptr<RefreshHeader> header;
    int handlerCalls = 0;
};

TEST_F(RefreshHeaderTest, SitsAboveTheContentAndSaysPullToRefresh) {
    EXPECT_EQ(header->superview(), table);
    // The frame sits kHeight above the content, 320 x 54, at y = -54.
    EXPECT_EQ(header->frame(), Rect::make(0, -RefreshHeader::kHeight, 320, 54));
    EXPECT_EQ(header->state(), RefreshHeader::State::Idle);
    EXPECT_EQ(header->stateText(), "下拉可以刷新");
    EXPECT_EQ(header->stateLabel()->text(), "下拉可以刷新");
    EXPECT_FALSE(header->isRefreshing());
}

TEST_F(RefreshHeaderTest, TheStateFollowsTheFingerAcrossTheThreshold) {
    const struct {
        double offset;
        RefreshHeader::State state;
        const char* text;
    } steps[] = {
        {-30, RefreshHeader::State::Idle, "下拉可以刷新"},
        {-54, RefreshHeader::State::Idle, "下拉可以刷新"},  // exactly at the threshold: not yet
        {-60, RefreshHeader::State::Pulling, "松开立即刷新"},
        {-20, RefreshHeader::State::Idle, "下拉可以刷新"},  // back up: idle again
        {-90, RefreshHeader::State::Pulling, "松开立即刷新"},
    };
    // dragTo moves the offset without releasing, so states change but nothing refreshes.
    table->beginDrag();
    for (const auto& s : steps) {
        table->dragTo({0, s.offset});
        EXPECT_EQ(header->state(), s.state) << s.offset;
        EXPECT_EQ(header->stateText(), s.text) << s.offset;
    }
    EXPECT_EQ(rows->offsets.back(), -90) << "the table's delegate still hears the scrolling";
}

TEST_F(RefreshHeaderTest, ReleasingPastTheThresholdRefreshesThroughTheRunLoop) {
    table->simulateDrag({0, -70});
    EXPECT_TRUE(header->isRefreshing());
    EXPECT_EQ(header->stateText(), "正在刷新数据中...");
    // The top inset grows by the header's 54 points, and the bottom 18 is kept.
    EXPECT_EQ(table->contentInset(), (EdgeInsets{54, 0, 18, 0})) << "the header stays in view";
    EXPECT_EQ(handlerCalls, 0) << "not from inside the drag";
    // advance(0) runs the queued turn of the run loop, which calls the handler and then the
    // delegate.
    advance(0);
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_EQ(rows->delegateCalls, 1);
    advance(ScrollView::kDecelerationDuration);
    EXPECT_EQ(table->contentOffset().y, -54) << "comes to rest showing the header";

    // Pulling again while refreshing changes nothing.
    table->simulateDrag({0, -120});
    advance(1);
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_EQ(table->contentOffset().y, -54);

    header->endRefreshing();
    EXPECT_FALSE(header->isRefreshing());
    EXPECT_EQ(header->stateText(), "下拉可以刷新");
    EXPECT_EQ(table->contentInset(), (EdgeInsets{0, 0, 18, 0}));
    // The inset is restored at once, while the offset animates back to 0.
    advance(ScrollView::kScrollAnimationDuration);  // the header slides out of view
    EXPECT_EQ(table->contentOffset().y, 0);
    header->endRefreshing();  // twice is harmless
    EXPECT_EQ(table->contentInset(), (EdgeInsets{0, 0, 18, 0}));
}

TEST_F(RefreshHeaderTest, ReleasingShortOfTheThresholdDoesNotRefresh) {
    // 40 points is short of the threshold, so release just scrolls back to 0.
    table->simulateDrag({0, -40});
    EXPECT_EQ(header->state(), RefreshHeader::State::Idle);
    advance(1);
    EXPECT_EQ(handlerCalls, 0);
    EXPECT_EQ(table->contentOffset().y, 0);
}

TEST_F(RefreshHeaderTest, BeginRefreshingInCodeShowsTheHeaderAndCallsTheHandlerOnce) {
    // The second beginRefreshing while already refreshing is ignored, so the handler runs once.
    header->beginRefreshing();
    header->beginRefreshing();
    EXPECT_TRUE(header->isRefreshing());
    EXPECT_EQ(handlerCalls, 0);
    advance(0);
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_EQ(rows->delegateCalls, 1);
    advance(ScrollView::kScrollAnimationDuration);  // the header slides into view
    EXPECT_EQ(table->contentOffset().y, -54);

    // Ended before the run loop turned: the handler is not called for it.
    header->endRefreshing();
    // The queued call for this begin is dropped because endRefreshing comes before the run loop
    // turns.
    header->beginRefreshing();
    header->endRefreshing();
    advance(1);
    EXPECT_EQ(handlerCalls, 1);
}

TEST_F(RefreshHeaderTest, DetachingLeavesTheTableAsItWas) {
    header->beginRefreshing();
    // Detaching while refreshing removes the header, restores the inset and drops the pending
    // handler call.
    header->detach();
    EXPECT_EQ(header->superview(), nullptr);
    EXPECT_EQ(header->scrollView(), nullptr);
    EXPECT_EQ(table->contentInset(), (EdgeInsets{0, 0, 18, 0}));
    advance(1);
    EXPECT_EQ(handlerCalls, 0);
    table->simulateDrag({0, -80});
    EXPECT_EQ(header->state(), RefreshHeader::State::Idle) << "no longer listening";
    // The table's delegate is rows again, not the header.
    EXPECT_EQ(table->delegate(), rows);
}

TEST(RefreshHeaderOnScrollView, WorksInFrontOfAPlainScrollViewsDelegate) {
    kvntest::VirtualClock clock;
    auto sv = ScrollView::create(Rect::make(0, 0, 320, 480));
    sv->setContentSize({320, 1000});
    auto screen = std::make_shared<Rows>();
    sv->setDelegate(screen);
    int calls = 0;
    {
        auto header = RefreshHeader::attach(sv, [&] { ++calls; });
        sv->simulateDrag({0, -80});
        EXPECT_TRUE(header->isRefreshing());
        // The first recorded offset, -20, shows the scroll view's own delegate receives the drag's
        // scrolling.
        EXPECT_EQ(screen->offsets.front(), -20) << "the scroll view's own delegate still hears it";
        clock.advance(ScrollView::kDecelerationDuration);
        EXPECT_EQ(calls, 1);
        // After deceleration, the view rests with the header's 54 points in view.
        EXPECT_EQ(sv->contentOffset().y, -54);
        header->detach();
    }
    EXPECT_EQ(sv->delegate(), screen) << "its delegate is given back";
    EXPECT_EQ(sv->contentInset().top, 0);
}

// Screens often attach the header first and set their delegate afterwards.
TEST(RefreshHeaderOnScrollView, KeepsListeningWhenTheDelegateIsSetAfterIt) {
    kvntest::VirtualClock clock;
    auto sv = ScrollView::create(Rect::make(0, 0, 320, 480));
    sv->setContentSize({320, 1000});
    int calls = 0;
    auto header = RefreshHeader::attach(sv, [&] { ++calls; });
    auto screen = std::make_shared<Rows>();
    // The delegate is set after attach. The header must still hear the drag, and must pass it on
    // to screen.
    sv->setDelegate(screen);
    sv->simulateDrag({0, -80});
    EXPECT_TRUE(header->isRefreshing());
    EXPECT_FALSE(screen->offsets.empty()) << "the delegate hears the drag too";
    clock.advance(ScrollView::kDecelerationDuration);
    EXPECT_EQ(calls, 1);
    header->detach();
    EXPECT_EQ(sv->delegate(), screen);
}

TEST(RefreshHeaderOnScrollView, DiesQuietlyWithoutDetaching) {
    kvntest::VirtualClock clock;
    auto sv = ScrollView::create(Rect::make(0, 0, 320, 480));
    sv->setContentSize({320, 1000});
    auto screen = std::make_shared<Rows>();
    sv->setDelegate(screen);
    {
        // The header is removed and released without detach. Afterwards, the scroll view keeps
        // screen as its delegate and drags still reach it.
        auto header = RefreshHeader::attach(sv, [] {});
        header->removeFromSuperview();
    }
    sv->simulateDrag({0, -80});
    clock.advance(ScrollView::kDecelerationDuration);
    EXPECT_EQ(sv->delegate(), screen);
    EXPECT_EQ(screen->offsets.front(), -20);
}

}  // namespace
