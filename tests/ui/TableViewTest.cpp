/*
 * Tests a table view driven by one shared Model that serves as both its data source and its
 * delegate, with animations run on a virtual clock. For each test the fixture registers
 * CountingCell by name, creates a 320 by 667 table, and load() stores row heights, wires the model
 * in and reloads. Model records every call it gets as a short string, which tests read back with
 * take() and count(). The tests check layout arithmetic, cell reuse, selection, swipe to delete,
 * scrolling, pinned headers, the section index bar, and how the table handles bad data.
 */
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "support/VirtualClock.h"

namespace {

using namespace ui;
using Log = std::vector<std::string>;

// A row cell made by class name, counting its trips through the reuse pool.
class CountingCell : public TableViewCell {
public:
    CountingCell(TableViewCellStyle style, std::string reuseIdentifier)
        : TableViewCell(style, std::move(reuseIdentifier)) {}
    // Runs the base reset first and then counts, so after one trip through the pool reuses is 1,
    // as the dequeue test expects.
    void prepareForReuse() override {
        TableViewCell::prepareForReuse();
        ++reuses;
    }
    // Number of prepareForReuse calls this cell has received since it was constructed.
    int reuses = 0;
};

// Rows of given heights per section; records what the table asks and tells.
struct Model : TableViewDataSource, TableViewDelegate {
    // Outer index is the section and inner values are row heights, so a section's row count is
    // simply how many heights it lists.
    std::vector<std::vector<double>> rows;
    // Indexed by section; a section past the end of either vector gets height 0.
    std::vector<double> headerHeights, footerHeights;
    // Used both to dequeue and to create cells; setting it to an empty string shows that cells
    // without an identifier are not pooled.
    std::string identifier = "Row";
    bool editable = true;
    std::optional<Size> cellOwnSize;  // a size the cell gives itself when filled
    // When set, cellForRowAtIndexPath logs the request and then returns nullptr, which the bad
    // data test relies on.
    bool returnNoCell = false;
    // Counts only cells created because dequeue returned none, so tests compare it with the number
    // of visible rows to prove reuse.
    int cellsMade = 0;
    Log log;
    // The y offset of every scroll callback, in the order they arrived.
    std::vector<double> scrollOffsets;
    std::vector<std::string> indexTitles;
    std::map<std::string, int> indexTargets;  // titles that lead elsewhere than their own number

    std::vector<std::string> sectionIndexTitlesForTableView(TableView&) override { return indexTitles; }
    // Falls back to the title's own position. For example, "#" at position 5 maps to 5, and "E" at
    // position 4 maps to 99, a section that does not exist.
    int sectionForSectionIndexTitle(TableView&, const std::string& title, int index) override {
        auto it = indexTargets.find(title);
        return it == indexTargets.end() ? index : it->second;
    }
    int numberOfSectionsInTableView(TableView&) override { return int(rows.size()); }
    int numberOfRowsInSection(TableView&, int s) override { return int(rows[std::size_t(s)].size()); }
    // Logs "cell" plus the path before anything else, so requests are counted even when
    // returnNoCell is set. It then tries the pool and creates a CountingCell through the registry
    // only when the pool is empty. The size from cellOwnSize is applied after the text, so tests
    // can see the table override it.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) override {
        log.push_back("cell" + ip.description());
        if (returnNoCell) return nullptr;
        auto cell = tv.dequeueReusableCellWithIdentifier(identifier);
        if (!cell) {
            cell = ClassRegistry::shared().createTableViewCell("CountingCell", TableViewCellStyle::Default, identifier);
            ++cellsMade;
        }
        cell->textLabel()->setText(ip.description());
        if (cellOwnSize) cell->setFrame(Rect{cell->frame().origin, *cellOwnSize});
        return cell;
    }
    bool canEditRowAtIndexPath(TableView&, const IndexPath&) override { return editable; }
    // Logs the request, removes the row from the model, and only then tells the table. The table
    // re-reads row counts afterwards, and the test that deletes without updating the model shows
    // what happens when they disagree.
    void commitEditingStyle(TableView& tv, TableViewCellEditingStyle style, const IndexPath& ip) override {
        log.push_back(std::string(style == TableViewCellEditingStyle::Delete ? "delete" : "other") + ip.description());
        auto& section = rows[std::size_t(ip.section)];
        section.erase(section.begin() + ip.row);
        tv.deleteRowsAtIndexPaths({ip}, TableViewRowAnimation::Fade);
    }
    // Passes the stored height through untouched, so NaN, negative and infinite heights reach the
    // table in the bad data test.
    double heightForRowAtIndexPath(TableView&, const IndexPath& ip) override {
        return rows[std::size_t(ip.section)][std::size_t(ip.row)];
    }
    double heightForHeaderInSection(TableView&, int s) override {
        return std::size_t(s) < headerHeights.size() ? headerHeights[std::size_t(s)] : 0;
    }
    double heightForFooterInSection(TableView&, int s) override {
        return std::size_t(s) < footerHeights.size() ? footerHeights[std::size_t(s)] : 0;
    }
    // The tag 100 plus the section identifies the view. The log entry lets a test prove that
    // headers of height 0 are never requested.
    std::shared_ptr<View> viewForHeaderInSection(TableView&, int s) override {
        log.push_back("header" + std::to_string(s));
        auto view = View::create(Rect::make(0, 0, 10, 5));  // its own size does not count
        view->setTag(100 + s);
        return view;
    }
    void willDisplayCell(TableView& tv, TableViewCell& cell, const IndexPath& ip) override {
        // The row's frame is already set when the delegate hears of it.
        const Rect row = tv.rectForRowAtIndexPath(ip);
        EXPECT_NEAR(cell.frame().y(), row.y(), 1e-9) << ip.description();
        EXPECT_NEAR(cell.frame().height(), row.height(), 1e-9) << ip.description();
        log.push_back("display" + ip.description());
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { log.push_back("select" + ip.description()); }
    void didDeselectRowAtIndexPath(TableView&, const IndexPath& ip) override {
        log.push_back("deselect" + ip.description());
    }
    // A fixed title that the swipe test reads back from the delete button.
    std::string titleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, const IndexPath&) override {
        return "删除";
    }
    void scrollViewDidScroll(ScrollView& sv) override { scrollOffsets.push_back(sv.contentOffset().y); }

    // Returns the log and leaves it empty, so each step of a test sees only the calls made since
    // the previous take.
    Log take() { return std::exchange(log, {}); }
    // rfind(prefix, 0) == 0 means the entry starts with prefix. "select" therefore does not match
    // "deselect", while "cell" matches every cell request.
    int count(const std::string& prefix) const {
        return int(std::count_if(log.begin(), log.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
    }
};

// Both ends are included, so rowsOf(0, 4, 13) gives 10 paths; the result is empty when from is
// greater than to.
std::vector<IndexPath> rowsOf(int section, int from, int to) {
    std::vector<IndexPath> paths;
    for (int r = from; r <= to; ++r) paths.push_back({section, r});
    return paths;
}

// VirtualClockTest supplies advance(), which steps animations by a fixed duration.
class TableViewTest : public kvntest::VirtualClockTest {
protected:
    // The registration comes before the table exists so the model can create cells by name;
    // TearDown removes it again so each test starts fresh.
    void SetUp() override {
        ClassRegistry::shared().registerTableViewCell<CountingCell>("CountingCell");
        table = TableView::create(Rect::make(0, 0, 320, 667));
    }
    void TearDown() override { ClassRegistry::shared().unregisterClass("CountingCell"); }
    // The rows are stored before the data source is set and the table reloads, so the first reload
    // already reads them.
    void load(std::vector<std::vector<double>> rows) {
        model->rows = std::move(rows);
        table->setDataSource(model);
        table->setDelegate(model);
        table->reloadData();
    }
    std::shared_ptr<TableView> table;
    std::shared_ptr<Model> model = std::make_shared<Model>();
};

// Each section is a 22 header plus 10 rows of 44, so it is 462 tall, and all six sections are 2772
// tall.
TEST_F(TableViewTest, SectionIndexBarScrollsToTheTitlesSection) {
    model->headerHeights = std::vector<double>(6, 22);
    model->indexTitles = {"A", "B", "C", "D", "E", "#"};
    model->indexTargets = {{"#", 5}, {"E", 99}};
    load(std::vector<std::vector<double>>(6, std::vector<double>(10, 44)));
    table->setSectionIndexColor(Color::hex(0x333333));
    table->setSectionIndexBackgroundColor(Color::clear());
    table->layoutIfNeeded();
    EXPECT_EQ(table->sectionIndexTitles(), model->indexTitles);
    auto bar = table->sectionIndexView();
    ASSERT_TRUE(bar);
    // The bar runs the full height of the table at its right edge.
    EXPECT_EQ(bar->frame(), Rect::make(320 - TableView::kSectionIndexWidth, 0, TableView::kSectionIndexWidth, 667));
    EXPECT_EQ(bar->backgroundColor(), Color::clear());

    // A tap on "C" brings its header to the top; the bar stays on screen.
    ASSERT_TRUE(table->simulateTapSectionIndex(2));
    // Section 2 begins after two full sections: 2 times 462 is 924.
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 2 * (22 + 440));
    // The bar moves by the content offset, which keeps it fixed on screen.
    EXPECT_DOUBLE_EQ(bar->frame().y(), table->contentOffset().y);
    EXPECT_EQ(model->count("select"), 0);
    // Near the end the table stops at its bottom; a title without a section does nothing.
    ASSERT_TRUE(table->simulateTapSectionIndex(5));
    // Section 5 would start at 2310, but the largest offset is 2772 minus 667, which is 2105, so
    // the scroll clamps there.
    EXPECT_DOUBLE_EQ(table->contentOffset().y, table->maxContentOffset().y);
    table->setContentOffset({0, 0});
    // Title 4 is "E", which maps to section 99, and there is no title 6; both return false and
    // leave the offset unchanged.
    EXPECT_FALSE(table->scrollToSectionIndexTitle(4));
    EXPECT_FALSE(table->scrollToSectionIndexTitle(6));
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 0);

    // A finger moving down the bar follows the titles under it.
    const double line = TableView::kSectionIndexLineHeight;
    // The six titles are stacked and centred vertically. Half a line below top is title 0 and 1.5
    // lines is title 1, whose section starts at 462.
    const double top = (667 - 6 * line) / 2;
    bar->sendTouch(TouchPhase::Began, Point{7, top + 0.5 * line});
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 0);
    bar->sendTouch(TouchPhase::Moved, Point{7, top + 1.5 * line});
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 22 + 440);
    bar->sendTouch(TouchPhase::Ended, Point{7, top + 1.5 * line});

    // Without titles the bar goes.
    model->indexTitles.clear();
    table->reloadData();
    // Reloading with no titles removes the bar, so index taps have nothing to hit.
    EXPECT_FALSE(table->sectionIndexView());
    EXPECT_FALSE(table->simulateTapSectionIndex(0));
}

// Twenty rows of 71.248 check that offsets are summed in double precision and are never rounded.
TEST_F(TableViewTest, DoubleRowHeightsStackExactly) {
    load({std::vector<double>(20, 71.248)});
    for (int r = 0; r < 20; ++r) {
        const Rect rect = table->rectForRowAtIndexPath({0, r});
        // DOUBLE_EQ allows for summation error in y, while the height must come back exactly as
        // given.
        EXPECT_DOUBLE_EQ(rect.y(), r * 71.248) << r;
        EXPECT_EQ(rect.height(), 71.248) << r;
        EXPECT_EQ(rect.width(), 320);
    }
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}).y(), 71.248) << "no rounding to pixels";
    EXPECT_DOUBLE_EQ(table->contentSize().height, 20 * 71.248);
    EXPECT_EQ(table->contentSize().width, 320);
    // 667 / 71.248 = 9.36: rows 0 to 9 are on screen, and only those have cells.
    EXPECT_EQ(table->indexPathsForVisibleRows(), rowsOf(0, 0, 9));
    // Row 9 starts at 641.232, inside 667, and row 10 starts at 712.48, so exactly ten cells are
    // requested.
    EXPECT_EQ(model->count("cell"), 10);
    for (const auto& cell : table->visibleCells()) {
        const auto ip = table->indexPathForCell(*cell);
        ASSERT_TRUE(ip.has_value());
        EXPECT_DOUBLE_EQ(cell->frame().y(), ip->row * 71.248);
        EXPECT_DOUBLE_EQ(cell->frame().height(), 71.248);
        EXPECT_EQ(cell->superview(), table);
    }
}

// Section 0 rows span 0 to 180, then a zero height row at 180, then 180 to 275.333. The 0.5 footer
// brings it to 275.833, the 10 header ends at 285.833, and the last two rows add 154.75.
TEST_F(TableViewTest, MixedHeightsAndSectionsStackInOrder) {
    // Zero-height rows take no room (a layout section without items) but still follow in order.
    model->headerHeights = {0, 10};
    model->footerHeights = {0.5, 0};
    load({{180, 0, 95.333333333333}, {154.5, 0.25}});
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), Rect::make(0, 180, 320, 0));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}).y(), 180);
    EXPECT_DOUBLE_EQ(table->rectForFooterInSection(0).y(), 275.333333333333);
    EXPECT_DOUBLE_EQ(table->rectForHeaderInSection(1).y(), 275.833333333333);
    EXPECT_EQ(table->rectForHeaderInSection(1).height(), 10);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({1, 0}).y(), 285.833333333333);
    EXPECT_DOUBLE_EQ(table->contentSize().height, 285.833333333333 + 154.75);
    EXPECT_EQ(table->rectForHeaderInSection(0).height(), 0) << "no header height unless the delegate gives one";
    // All five rows fit within 667, and the zero height row still counts as visible.
    EXPECT_EQ(table->indexPathsForVisibleRows().size(), 5u);
}

TEST_F(TableViewTest, TheTableSetsTheRowFrameOverTheCellsOwnSize) {
    // A new cell is 320 by 44 before any table places it.
    EXPECT_EQ(TableViewCell::create()->frame(), Rect::make(0, 0, 320, 44)) << "a new cell's frame";
    model->cellOwnSize = Size{100, 250};
    load({{71.248, 30}});
    // The model resized the cell to 100 by 250, but the table gives it the full width and the row
    // height.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->frame(), Rect::make(0, 0, 320, 71.248));
    EXPECT_DOUBLE_EQ(table->cellForRowAtIndexPath({0, 1})->frame().y(), 71.248);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->frame().height(), 30);
    // The content view follows the row, as subclasses build into it.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->contentView()->frame(), Rect::make(0, 0, 320, 30));
}

TEST_F(TableViewTest, DequeueGivesNoneUntilACellScrollsOffAndIsThenReused) {
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Row"), nullptr) << "empty pool";
    load({std::vector<double>(40, 71.248)});
    // Forty rows of 71.248 show rows 0 to 9 at offset 0, so ten cells are made.
    EXPECT_EQ(model->cellsMade, 10);
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Row"), nullptr) << "every cell is on screen";

    auto first = table->cellForRowAtIndexPath({0, 0});
    // Row 3 ends at 284.992, below 300, so it leaves. The bottom edge is 967, where row 13 starts
    // at 926.224 and row 14 at 997.472, so rows 4 to 13 show.
    table->setContentOffset({0, 300});  // rows 0-3 leave, rows 10-13 arrive
    EXPECT_EQ(table->indexPathsForVisibleRows(), rowsOf(0, 4, 13));
    EXPECT_EQ(model->cellsMade, 10) << "the four new rows took the four cells that left";
    EXPECT_EQ(table->indexPathForCell(*first), (IndexPath{0, 13})) << "the cell that left row 0 shows row 13";
    EXPECT_EQ(std::static_pointer_cast<CountingCell>(first)->reuses, 1);
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Row"), nullptr) << "the pool is empty again";
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr) << "rows off screen have no cell";

    // A cell without reuse identifier is dropped when it leaves.
    model->identifier = "";
    table->setContentOffset({0, 2000});
    EXPECT_EQ(model->cellsMade, 10 + 10);
    table->setContentOffset({0, 0});
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier(""), nullptr);
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Unknown"), nullptr);
}

TEST_F(TableViewTest, ReloadDataAsksAgainForTheVisibleRowsOnly) {
    load({std::vector<double>(40, 44)});
    // 440 divided by 44 is 10 and 1107 divided by 44 is 25.16, so rows 10 to 25 are on screen and
    // 16 cells exist.
    table->setContentOffset({0, 440});  // rows 10 to 25
    table->simulateTapRow({0, 12});
    model->take();
    // Thirty rows of 50 give a content height of 1500. The old offset of 440 is still within the
    // limit of 833, so it is kept.
    model->rows[0].assign(30, 50);  // new data: 30 rows of 50
    table->reloadData();
    const Log log = model->take();
    // Rows 8.8 to 22.1 of the new data: 8 to 22, each asked once, then shown.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& s) { return s.rfind("cell", 0) == 0; }), 15);
    EXPECT_EQ(log.front(), "cell{0, 8}");
    EXPECT_EQ(table->indexPathsForVisibleRows(), rowsOf(0, 8, 22));
    // The 16 old cells are more than the 15 rows needed, so no new cell is made.
    EXPECT_EQ(model->cellsMade, 16) << "the old cells were handed out again";
    EXPECT_FALSE(table->indexPathForSelectedRow().has_value()) << "reload clears the selection";
    for (const auto& cell : table->visibleCells()) EXPECT_FALSE(cell->isSelected());
    EXPECT_EQ(table->contentSize().height, 1500);
}

// The header is 180 tall, so rows span 180 to 280, the 18 footer ends at 298, and the header is
// stretched to the table's width.
TEST_F(TableViewTest, TableHeaderHeightIsTakenWhenTheViewIsSet) {
    auto header = View::create(Rect::make(0, 0, 100, 180));
    table->setTableHeaderView(header);
    auto footer = View::create(Rect::make(0, 0, 320, 18));
    table->setTableFooterView(footer);
    load({{50, 50}});
    EXPECT_EQ(header->frame(), Rect::make(0, 0, 320, 180)) << "as wide as the table";
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).y(), 180);
    EXPECT_EQ(footer->frame().y(), 280);
    EXPECT_EQ(table->contentSize().height, 298);

    // The table keeps the height it read when the view was set, so reloading alone changes
    // nothing.
    header->setFrame(Rect::make(0, 0, 320, 250));  // grows, but the table keeps the height it took
    table->reloadData();
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).y(), 180);
    EXPECT_EQ(table->contentSize().height, 298);

    // Setting the same view again reads 250, which moves the rows to 250 and 300, the footer to
    // 350, and the end to 368.
    table->setTableHeaderView(header);  // set again: the new height counts, rows move at once
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).y(), 250);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->frame().y(), 300);
    EXPECT_EQ(footer->frame().y(), 350);
    EXPECT_EQ(table->contentSize().height, 368);

    table->setTableHeaderView(nullptr);
    EXPECT_EQ(header->superview(), nullptr);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).y(), 0);
}

// Section 0 is five rows of 100, so section 1's 30 high header sits at 500 and its rows run from
// 530 to 1530.
TEST_F(TableViewTest, SectionHeadersAreAskedOnlyWithAHeightAndPinWhileTheirSectionScrolls) {
    model->headerHeights = {0, 30};
    load({std::vector<double>(5, 100), std::vector<double>(10, 100)});
    EXPECT_EQ(model->count("header0"), 0) << "height 0: no header view asked";
    auto header = table->headerViewForSection(1);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->frame(), Rect::make(0, 500, 320, 30)) << "the delegate's height, the table's width";
    table->setContentOffset({0, 800});
    EXPECT_EQ(table->headerViewForSection(1)->frame().y(), 800) << "pinned to the top edge";
    table->setContentOffset({0, 1520});
    // At offset 1520 a pinned header would reach 1550, past the section's end at 1530, so it sits
    // at 1530 minus 30.
    EXPECT_EQ(table->headerViewForSection(1)->frame().y(), 1500) << "pushed up by the end of its section";
    table->setContentOffset({0, -60});
    EXPECT_EQ(table->headerViewForSection(1)->frame().y(), 500) << "pulled down: it stays in place";
}

TEST_F(TableViewTest, ScrollCallbacksReachTheDelegateWithNegativeOffsetsWhilePulled) {
    // Two rows of 44 are shorter than the table, yet the drag can still pull the content down to
    // -80.
    load({{44, 44}});
    table->simulateDrag({0, -80});
    ASSERT_FALSE(model->scrollOffsets.empty());
    EXPECT_EQ(*std::min_element(model->scrollOffsets.begin(), model->scrollOffsets.end()), -80);
    EXPECT_TRUE(table->isDecelerating()) << "short content still bounces";
    // After the deceleration duration the content has bounced back to rest at 0, and the last
    // callback reports that.
    advance(ScrollView::kDecelerationDuration);
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_EQ(model->scrollOffsets.back(), 0);

    // With a content inset the rest position is above the content.
    table->setContentInset({20, 0, 18, 0});
    table->setContentOffset({0, -20});
    EXPECT_EQ(table->minContentOffset().y, -20);
    EXPECT_EQ(table->indexPathsForVisibleRows(), rowsOf(0, 0, 1));
}

TEST_F(TableViewTest, ScrollToRowPlacesItAtTheAskedPosition) {
    auto window = Window::create(Rect::make(0, 0, 320, 667));
    window->addSubview(table);
    load({std::vector<double>(40, 50)});
    // Each case starts at the offset in from, scrolls without animation to row * 50, and expects
    // the offset given; row 20 spans 1000 to 1050.
    const struct {
        int row;
        TableViewScrollPosition position;
        double from, offset;
    } cases[] = {
        {20, TableViewScrollPosition::Top, 0, 1000},
        {20, TableViewScrollPosition::Middle, 0, 1025 - 333.5},
        {20, TableViewScrollPosition::Bottom, 0, 1050 - 667},
        {20, TableViewScrollPosition::None, 0, 1050 - 667},  // below: to the bottom edge
        {2, TableViewScrollPosition::None, 500, 100},         // above: to the top edge
        {5, TableViewScrollPosition::None, 0, 0},             // already in view: no move
        {39, TableViewScrollPosition::Top, 0, 2000 - 667},    // never past the end
    };
    // Middle centres the row at 1025 minus half the height. Bottom and a row below the view both
    // give 1050 minus 667. Row 2 at 100 is above an offset of 500, so it goes to the top edge. Row
    // 5 is already in view. Row 39 clamps at 1333.
    for (const auto& c : cases) {
        table->setContentOffset({0, c.from});
        table->scrollToRowAtIndexPath({0, c.row}, c.position, false);
        EXPECT_DOUBLE_EQ(table->contentOffset().y, c.offset) << c.row << " " << int(c.position);
        EXPECT_NE(table->cellForRowAtIndexPath({0, c.row}), nullptr);
    }

    // Animated, the rows slide by, those passing made as they come into view.
    table->setContentOffset({0, 0});
    table->scrollToRowAtIndexPath({0, 20}, TableViewScrollPosition::Top, true);
    EXPECT_EQ(table->contentOffset().y, 0);
    advance(ScrollView::kScrollAnimationDuration / 2);
    const double mid = table->contentOffset().y;
    EXPECT_GT(mid, 500);
    EXPECT_LT(mid, 1000);
    // The row just below the midpoint's top row must already have a cell while the animation is
    // running.
    EXPECT_NE(table->cellForRowAtIndexPath({0, int(mid / 50) + 1}), nullptr);
    advance(ScrollView::kScrollAnimationDuration / 2);
    EXPECT_EQ(table->contentOffset().y, 1000);
    EXPECT_NE(table->cellForRowAtIndexPath({0, 20}), nullptr);
}

// Five rows of 60 place y 190 in row 3, which spans 180 to 240.
TEST_F(TableViewTest, TappingARowSelectsItAndDeselectsTheOneBefore) {
    load({std::vector<double>(5, 60)});
    model->take();
    EXPECT_TRUE(table->simulateTapRow({0, 1}));
    auto cell = table->cellForRowAtIndexPath({0, 1});
    EXPECT_TRUE(cell->isSelected());
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
    ASSERT_FALSE(cell->subviews().empty());
    // Selecting inserts a background view behind the content view that fills the cell's bounds.
    EXPECT_EQ(cell->subviews().front()->frame(), cell->bounds()) << "the selected background fills the cell";
    EXPECT_NE(cell->subviews().front(), cell->contentView());

    // A real finger on row 3 (through the view's touch delivery).
    table->sendTouch(TouchPhase::Began, {100, 3 * 60 + 10});
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 3})->isHighlighted());
    table->sendTouch(TouchPhase::Ended, {100, 3 * 60 + 10});
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 3})->isHighlighted());
    // The delegate hears the old row's deselection before the new row's selection.
    EXPECT_EQ(model->take(), (Log{"select{0, 1}", "deselect{0, 1}", "select{0, 3}"}));
    EXPECT_FALSE(cell->isSelected());

    table->deselectRowAtIndexPath({0, 3}, true);
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 3})->isSelected());
    EXPECT_FALSE(table->indexPathForSelectedRow().has_value());
    // Deselecting from code sends no delegate call.
    EXPECT_TRUE(model->take().empty()) << "deselecting in code tells no one";

    // Selection style None shows no background; a custom selected background is used when set.
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->setSelected(true);
    EXPECT_EQ(cell->subviews().front(), cell->contentView());
    auto custom = View::create();
    cell->setSelectionStyle(TableViewCellSelectionStyle::Default);
    cell->setSelectedBackgroundView(custom);
    EXPECT_EQ(cell->subviews().front(), custom);
    EXPECT_FALSE(table->simulateTapRow({0, 30})) << "no such row on screen";
}

// Swiping shows a button aligned to the right edge and slides the content view left by the
// button's width.
TEST_F(TableViewTest, SwipeAndTapDeleteRemovesTheRowWithAFade) {
    load({std::vector<double>(5, 60)});
    auto doomed = table->cellForRowAtIndexPath({0, 2});
    auto next = table->cellForRowAtIndexPath({0, 3});
    ASSERT_TRUE(table->simulateSwipeToDelete({0, 2}));
    EXPECT_EQ(table->indexPathForDeleteConfirmation(), (IndexPath{0, 2}));
    auto button = doomed->deleteConfirmationButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->currentTitle(), "删除");
    EXPECT_EQ(button->frame().maxX(), 320);
    EXPECT_EQ(doomed->contentView()->frame().x(), -button->frame().width()) << "the content moves aside";
    model->take();

    // The model deletes row 2. Rows 3 and 4 move up, so next now starts at 120, and four rows of
    // 60 make 240.
    ASSERT_TRUE(table->simulateTapDeleteConfirmation());
    EXPECT_EQ(model->take(), (Log{"delete{0, 2}"}));
    EXPECT_FALSE(table->indexPathForDeleteConfirmation().has_value());
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2}), next) << "the rows below move up";
    EXPECT_EQ(next->frame().y(), 120);
    EXPECT_EQ(table->contentSize().height, 240);
    // The deleted cell fades out, then returns to the pool.
    EXPECT_FALSE(table->indexPathForCell(*doomed).has_value());
    EXPECT_EQ(doomed->alpha(), 0);
    EXPECT_EQ(doomed->superview(), table);
    advance(TableView::kRowAnimationDuration);
    EXPECT_EQ(doomed->superview(), nullptr);
    auto reused = table->dequeueReusableCellWithIdentifier("Row");
    EXPECT_EQ(reused, doomed);
    // Being prepared for reuse restores alpha and closes the delete confirmation.
    EXPECT_EQ(reused->alpha(), 1) << "prepared for reuse";
    EXPECT_FALSE(reused->isShowingDeleteConfirmation());
}

// Five rows of 60 put y 250 in row 4, so this touch lands on a different row from the swiped one.
TEST_F(TableViewTest, TheDeleteButtonAnswersARealTapAndOtherTouchesCloseIt) {
    load({std::vector<double>(5, 60)});
    ASSERT_TRUE(table->simulateSwipeToDelete({0, 0}));
    // A touch on another row only closes the button.
    table->sendTouch(TouchPhase::Began, {100, 250});
    table->sendTouch(TouchPhase::Ended, {100, 250});
    EXPECT_FALSE(table->indexPathForDeleteConfirmation().has_value());
    EXPECT_EQ(model->count("select"), 0);
    // Starting to scroll closes it too.
    ASSERT_TRUE(table->simulateSwipeToDelete({0, 0}));
    // A drag closes the button; the offset is then reset so row 4 is in place for the real tap.
    table->simulateDrag({0, 10});
    EXPECT_FALSE(table->indexPathForDeleteConfirmation().has_value());
    table->setContentOffset({0, 0});

    ASSERT_TRUE(table->simulateSwipeToDelete({0, 4}));
    auto button = table->cellForRowAtIndexPath({0, 4})->deleteConfirmationButton();
    // Tapping the button itself commits the delete through the model, which leaves four rows.
    button->simulateTap();
    EXPECT_EQ(model->count("delete{0, 4}"), 1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
}

// When rows cannot be edited there is no swipe, and so there is nothing to confirm; a row that
// does not exist also refuses.
TEST_F(TableViewTest, RowsThatCannotBeEditedOfferNoDelete) {
    model->editable = false;
    load({{60, 60}});
    EXPECT_FALSE(table->simulateSwipeToDelete({0, 0}));
    EXPECT_FALSE(table->simulateTapDeleteConfirmation());
    model->editable = true;
    EXPECT_FALSE(table->simulateSwipeToDelete({0, 9})) << "no such row";
}

// The table is told that one row went, but the model still reports five. The table ends up
// re-reading all five rows and requesting five cells.
TEST_F(TableViewTest, DeletingWithoutUpdatingTheDataReadsEverythingAgain) {
    load({std::vector<double>(5, 60)});
    model->take();
    table->deleteRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::Fade);  // the model still has 5 rows
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);
    EXPECT_EQ(model->count("cell"), 5);
    EXPECT_EQ(table->visibleCells().size(), 5u);
}

// Only the height of 44 is usable. NaN, -20 and infinity each take no room, so row 3 starts at 0
// and the content is 44 tall.
TEST_F(TableViewTest, BadDataNeverBreaksTheTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    model->returnNoCell = true;
    load({{nan, -20, inf, 44}});
    // Heights that are not usable take no room; a missing cell becomes a blank row.
    EXPECT_EQ(table->contentSize().height, 44);
    // Each of the four rows has a cell even though the model returned none.
    EXPECT_EQ(table->visibleCells().size(), 4u);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 3}).y(), 0);
    // Paths outside the data give an empty rect, and unknown sections have no rows.
    EXPECT_EQ(table->rectForRowAtIndexPath({3, 0}), Rect{});
    EXPECT_EQ(table->rectForRowAtIndexPath({0, -1}), Rect{});
    EXPECT_EQ(table->numberOfRowsInSection(7), 0);
    EXPECT_FALSE(table->indexPathForRowAtPoint({10, 900}).has_value());
    // y 900 lies below the 44 of content, while y 20 falls in row 3, the only row with height.
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 20}), (IndexPath{0, 3}));
    // Deleting and scrolling to paths that do not exist leave the table as it was.
    table->deleteRowsAtIndexPaths({{5, 5}}, TableViewRowAnimation::Fade);
    table->scrollToRowAtIndexPath({9, 9}, TableViewScrollPosition::Top, true);
    EXPECT_EQ(table->contentOffset().y, 0);

    // No data source at all: an empty table.
    auto bare = TableView::create(Rect::make(0, 0, 320, 480));
    bare->reloadData();
    EXPECT_EQ(bare->numberOfSections(), 0);
    EXPECT_TRUE(bare->visibleCells().empty());
}

TEST_F(TableViewTest, AppearanceSettingsReachTheRows) {
    load({{60, 60}});
    for (const auto& cell : table->visibleCells()) EXPECT_TRUE(cell->showsSeparator());
    // The separator starts 15 in from the left, runs to the right edge, and sits at the bottom 0.5
    // of a 60 tall row.
    EXPECT_EQ(table->visibleCells().front()->separatorRect(), Rect::make(15, 59.5, 305, 0.5));
    table->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    for (const auto& cell : table->visibleCells()) {
        EXPECT_FALSE(cell->showsSeparator());
        EXPECT_TRUE(cell->separatorRect().isEmpty());
    }
    // The separator style is kept on the table, so cells shown after a reload follow it too.
    table->reloadData();
    for (const auto& cell : table->visibleCells()) EXPECT_FALSE(cell->showsSeparator()) << "new rows too";

    auto background = View::create();
    table->setBackgroundView(background);
    table->setBackgroundColor(Color::hex(0xEDEDED));
    EXPECT_EQ(table->subviews().front(), background) << "behind the rows";
    table->setContentOffset({0, -40});
    // The background moves with the offset, so at -40 it still covers the visible 320 by 667.
    EXPECT_EQ(background->frame(), Rect::make(0, -40, 320, 667)) << "fills what is visible";

    auto cell = table->visibleCells().front();
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    // A disclosure indicator narrows the content view by the accessory width.
    EXPECT_EQ(cell->contentView()->frame().width(), 320 - TableViewCell::kAccessoryWidth);
}

// Cells are made without a table, so the default frame of 320 by 44 applies.
TEST_F(TableViewTest, DefaultCellStylesLayOutTheirLabels) {
    auto plain = TableViewCell::create(TableViewCellStyle::Default, "a");
    EXPECT_EQ(plain->detailTextLabel(), nullptr);
    plain->textLabel()->setText("话费");
    // The text label is inset 15 on each side, 320 minus 30, and fills the height.
    EXPECT_EQ(plain->textLabel()->frame(), Rect::make(15, 0, 290, 44));

    auto value = TableViewCell::create(TableViewCellStyle::Value1, "b");
    value->textLabel()->setText("余额");
    value->detailTextLabel()->setText("12.50");
    value->setFrame(Rect::make(0, 0, 375, 50));
    const Rect detail = value->detailTextLabel()->frame();
    // In Value1 the detail label ends 15 from the right edge, and the text label must end before
    // it starts.
    EXPECT_EQ(detail.maxX(), 375 - 15);
    EXPECT_GT(detail.width(), 0);
    EXPECT_LE(value->textLabel()->frame().maxX(), detail.minX());

    auto subtitle = TableViewCell::create(TableViewCellStyle::Subtitle, "c");
    subtitle->textLabel()->setText("标题");
    subtitle->detailTextLabel()->setText("说明");
    const Rect title = subtitle->textLabel()->frame(), note = subtitle->detailTextLabel()->frame();
    EXPECT_DOUBLE_EQ(title.maxY(), note.minY()) << "one above the other";
    // In Subtitle the two labels touch and are centred as a pair: the space above the title equals
    // the space below the note.
    EXPECT_DOUBLE_EQ(title.minY(), 44 - note.maxY()) << "centred together";
    EXPECT_LT(note.height(), title.height());
}

}  // namespace
