/*
 * Exercises a CollectionView with a FlowLayout: loading the visible items, handing cells that
 * leave the view to items coming in, selection through touches and taps, scrolling, laying out
 * again after a resize, layout subclasses that rewrite attributes, and data sources that return
 * odd values. The fixture puts a 300×200 collection view in a 375×667 root and registers TileCell
 * in the shared ClassRegistry with the reuse identifier "Tile". One Tiles object serves as both
 * data source and delegate. With 100×100 items and no spacing, three columns and two rows fill the
 * view, and 20 items make seven rows, 700 points tall. The destructor unregisters the class names
 * because the registry outlives each test.
 */
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/FlowLayout.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/VirtualClock.h"

namespace ui {
// Readable failure messages (internal to this file).
static void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}
// googletest looks up PrintTo by argument-dependent lookup, so these overloads must live in
// namespace ui to be used in failure messages.
static void PrintTo(const IndexPath& p, std::ostream* os) { *os << p.description(); }
}  // namespace ui

namespace {

using namespace ui;

// Every test uses a single section, so item(i) is item i of section 0.
IndexPath item(int i) { return IndexPath::forItem(i, 0); }

// A tile that counts how often it was handed out again.
class TileCell : public CollectionViewCell {
public:
    // made is shared by all TileCells in every test, so tests compare it before and after instead
    // of reading it directly.
    static inline int made = 0;
    int reuses = 0;
    void setup() override {
        CollectionViewCell::setup();
        ++made;
    }
    void prepareForReuse() override {
        CollectionViewCell::prepareForReuse();
        ++reuses;
    }
};

// Square items in a grid; records what the view asked and told.
struct Tiles : CollectionViewDataSource, CollectionViewDelegateFlowLayout {
    int count = 20;
    Size size{100, 100};
    std::string identifier = "Tile";
    std::vector<int> asked;      // cellForItem, in order
    std::vector<int> selected;   // didSelect, in order
    int scrolls = 0;
    bool deselectOnSelect = false;
    // This runs before the dequeue, which lets a test call back into the view from inside
    // cell-for-item.
    std::function<void(CollectionView&, int)> onCellAsked;
    std::function<void(CollectionViewCell&, int)> fill;  // after the cell is dequeued

    // The count is returned as given; tests set it negative to check that the view clamps it.
    int numberOfItemsInSection(CollectionView&, int) override { return count; }
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& cv, const IndexPath& ip) override {
        asked.push_back(ip.item());
        if (onCellAsked) onCellAsked(cv, ip.item());
        auto cell = cv.dequeueReusableCellWithReuseIdentifier(identifier, ip);
        if (fill && cell) fill(*cell, ip.item());
        return cell;
    }
    void didSelectItemAtIndexPath(CollectionView& cv, const IndexPath& ip) override {
        selected.push_back(ip.item());
        // When enabled, the item is deselected from inside the selection callback itself.
        if (deselectOnSelect) cv.deselectItemAtIndexPath(ip, true);
    }
    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
    std::optional<Size> sizeForItemAtIndexPath(CollectionView&, const FlowLayout&, const IndexPath&) override {
        return size;
    }
    // Zero spacing packs the tiles exactly: 300 / 100 gives three columns with no gap.
    std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView&, const FlowLayout&, int) override {
        return 0.0;
    }
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(CollectionView&, const FlowLayout&, int) override {
        return 0.0;
    }
};

// Reduces index paths to item numbers, keeping their order, so whole lists can be compared.
std::vector<int> items(const std::vector<IndexPath>& paths) {
    std::vector<int> out;
    for (const auto& p : paths) out.push_back(p.item());
    return out;
}

// A tile whose title is placed by constraints, at its text's width.
class TitleCell : public CollectionViewCell {
public:
    std::shared_ptr<Label> title = Label::create();
    void setup() override {
        CollectionViewCell::setup();
        contentView()->addSubview(title);
        // The label is placed by constraints, 4 points from the left and centred vertically. The
        // tests check that its width follows each new text.
        title->constraints().left(4).centerY();
    }
};

class CollectionViewTest : public kvntest::VirtualClockTest {
protected:
    // tiles and layout are built by their member initialisers before this body runs, so the layout
    // passed to create already exists.
    CollectionViewTest() {
        root = View::create(Rect::make(0, 0, 375, 667));
        cv = CollectionView::create(Rect::make(0, 0, 300, 200), layout);
        root->addSubview(cv);
        // The first argument is the class's name in the shared ClassRegistry, which the destructor
        // unregisters; the second is the reuse identifier the data source dequeues with.
        cv->registerClass<TileCell>("CollectionViewTest.TileCell", "Tile");
        cv->setDataSource(tiles);
        cv->setDelegate(tiles);
    }
    ~CollectionViewTest() override {
        ClassRegistry::shared().unregisterClass("CollectionViewTest.TileCell");
        ClassRegistry::shared().unregisterClass("CollectionViewTest.TitleCell");
    }

    std::shared_ptr<Tiles> tiles = std::make_shared<Tiles>();
    std::shared_ptr<FlowLayout> layout = std::make_shared<FlowLayout>();
    std::shared_ptr<View> root;
    std::shared_ptr<CollectionView> cv;
};

TEST_F(CollectionViewTest, ShowsTheVisibleItemsInCellsOfTheRegisteredClass) {
    cv->layoutIfNeeded();  // the first layout pass loads the data
    EXPECT_EQ(cv->numberOfItemsInSection(0), 20);
    // 20 items at 3 per row need ceil(20/3) = 7 rows of 100, so the content is 700 tall.
    EXPECT_EQ(cv->contentSize(), (Size{300, 700}));
    // The 200-point height shows rows 0 and 1, which hold items 0–5.
    EXPECT_EQ(items(cv->indexPathsForVisibleItems()), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(tiles->asked, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    for (int i = 0; i < 6; ++i) {
        auto cell = cv->cellForItemAtIndexPath(item(i));
        ASSERT_TRUE(std::dynamic_pointer_cast<TileCell>(cell)) << i;
        EXPECT_EQ(cell->reuseIdentifier(), "Tile");
        EXPECT_EQ(cell->superview(), cv);
        // Item i sits in column i%3 and row i/3. For example, item 4 is at (100, 100).
        EXPECT_EQ(cell->frame(), Rect::make((i % 3) * 100, (i / 3) * 100, 100, 100));
        EXPECT_EQ(cell->contentView()->frame(), Rect::make(0, 0, 100, 100)) << "content view covers the cell";
        EXPECT_EQ(cv->indexPathForCell(*cell), item(i));
    }
    EXPECT_FALSE(cv->cellForItemAtIndexPath(item(6))) << "not in view";
}

TEST_F(CollectionViewTest, CellsLeavingTheViewAreReusedForItemsComingIn) {
    cv->reloadData();
    std::vector<std::shared_ptr<CollectionViewCell>> firstRow;
    for (int i = 0; i < 3; ++i) firstRow.push_back(cv->cellForItemAtIndexPath(item(i)));
    tiles->asked.clear();
    const int madeBefore = TileCell::made;

    // The visible band y 150–350 touches rows 1, 2 and 3 (items 3–11). Row 0 ends at 100, so its
    // cells leave.
    cv->setContentOffset({0, 150});  // rows 1 to 3 in view: row 0 goes to the pool
    EXPECT_EQ(items(cv->indexPathsForVisibleItems()), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(tiles->asked, (std::vector<int>{6, 7, 8, 9, 10, 11})) << "cells still in view are kept";
    for (const auto& cell : firstRow) {
        auto shown = cv->indexPathForCell(*cell);
        ASSERT_TRUE(shown) << "a pooled cell was not handed out again";
        EXPECT_GE(shown->item(), 6);
        // Each cell from row 0 went through prepareForReuse exactly once before being handed to a
        // new item.
        EXPECT_EQ(std::static_pointer_cast<TileCell>(cell)->reuses, 1);
        EXPECT_FALSE(cell->isSelected());
    }
    // The band y 300–500 covers row 3 (300–400) and row 4 (400–500). The rows 1–2 cells go back to
    // the pool and serve row 4, so items 12–14 sit at y 400.
    cv->setContentOffset({0, 300});  // rows 3 and 4
    for (int i = 12; i < 15; ++i) {
        auto cell = std::dynamic_pointer_cast<TileCell>(cv->cellForItemAtIndexPath(item(i)));
        ASSERT_TRUE(cell);
        EXPECT_GE(cell->reuses, 1) << "item " << i << " got a new cell";
        EXPECT_EQ(cell->frame(), Rect::make((i % 3) * 100, 400, 100, 100));
    }
    // Only the jump to 150 needed more than the pool held: nine cells were wanted and three were
    // pooled, so three were built. The jump to 300 was fed entirely from the pool.
    EXPECT_EQ(TileCell::made - madeBefore, 3) << "never more cells than fit the view";
    for (const auto& cell : cv->visibleCells()) EXPECT_EQ(cell->superview(), cv);
    // Each setContentOffset call counted as one scroll for the delegate.
    EXPECT_EQ(tiles->scrolls, 2) << "the delegate hears the scrolling";
}

TEST_F(CollectionViewTest, DequeueAlwaysGivesACell) {
    cv->reloadData();
    // An unknown reuse identifier still produces a cell carrying that identifier. It is framed at
    // item 4's layout position: column 1, row 1.
    auto unknown = cv->dequeueReusableCellWithReuseIdentifier("Nobody", item(4));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->reuseIdentifier(), "Nobody");
    EXPECT_EQ(unknown->frame(), Rect::make(100, 100, 100, 100)) << "framed where the layout puts the item";

    // This class is registered as a plain View, so the collection view cannot use what it makes as
    // a cell.
    ClassRegistry::shared().registerView<View>("CollectionViewTest.NotACell");
    cv->registerClass("CollectionViewTest.NotACell", "Plain");
    auto plain = cv->dequeueReusableCellWithReuseIdentifier("Plain", item(0));
    ASSERT_TRUE(plain) << "a class that makes no cell still gives a plain cell";
    EXPECT_EQ(plain->reuseIdentifier(), "Plain");
    ClassRegistry::shared().unregisterClass("CollectionViewTest.NotACell");
}

TEST_F(CollectionViewTest, ReloadAsksAgainAndClearsTheSelection) {
    cv->reloadData();
    // A selection is made before the reload to show that the reload clears it.
    ASSERT_TRUE(cv->simulateTapOnItem(item(1)));
    tiles->count = 2;
    // 150-wide items fit two per row, so 2 items give a 300×50 content area with item 1 at x 150.
    tiles->size = {150, 50};
    tiles->asked.clear();
    cv->reloadData();
    EXPECT_EQ(cv->numberOfItemsInSection(0), 2);
    EXPECT_EQ(cv->contentSize(), (Size{300, 50}));
    EXPECT_EQ(tiles->asked, (std::vector<int>{0, 1}));
    EXPECT_EQ(cv->visibleCells().size(), 2u);
    EXPECT_EQ(cv->cellForItemAtIndexPath(item(1))->frame(), Rect::make(150, 0, 150, 50));
    EXPECT_TRUE(cv->indexPathsForSelectedItems().empty());
    EXPECT_FALSE(cv->cellForItemAtIndexPath(item(1))->isSelected());
}

TEST_F(CollectionViewTest, AReusedCellShowsItsNewTitleWhole) {
    // The reload hands the cells back in another order: a cell that showed a
    // short title gets a long one, and the other way round.
    cv->registerClass<TitleCell>("CollectionViewTest.TitleCell", "Title");
    tiles->identifier = "Title";
    tiles->count = 3;
    std::vector<std::string> titles{"活动", "免费WiFi", "活动规则"};
    // The title is set after the dequeue, so a reused cell gets the new text while its label may
    // still hold the old text's width.
    tiles->fill = [&](CollectionViewCell& cell, int i) {
        static_cast<TitleCell&>(cell).title->setText(titles[std::size_t(i)]);
    };
    auto expectWhole = [&] {
        // The cells are dequeued without their constraints applied; only the root's layout pass
        // sizes the labels.
        root->layoutIfNeeded();  // as the window does before it draws
        for (int i = 0; i < 3; ++i) {
            auto cell = std::dynamic_pointer_cast<TitleCell>(cv->cellForItemAtIndexPath(item(i)));
            ASSERT_TRUE(cell) << i;
            EXPECT_EQ(cell->title->text(), titles[std::size_t(i)]);
            // The label must be exactly as wide as its text, rounded up. A reused cell that kept
            // its old width would cut the longer title or pad the shorter one.
            EXPECT_EQ(cell->title->frame().width(),
                      std::ceil(TextMeasure::sizeOfText(titles[std::size_t(i)], cell->title->font()).width))
                << titles[std::size_t(i)];
        }
    };
    cv->reloadData();
    expectWhole();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("reload " + std::to_string(round));
        // Rotating left by one gives every item a different title on each reload, so cells move
        // between short and long titles.
        std::rotate(titles.begin(), titles.begin() + 1, titles.end());
        cv->reloadData();
        expectWhole();
    }
}

TEST_F(CollectionViewTest, TapSelectsOneItemAndShowsItsSelectedBackground) {
    cv->reloadData();
    // Each of the first three cells gets a selected-background view, whose hidden flag shows
    // whether that cell is drawn as selected.
    for (int i = 0; i < 3; ++i) cv->cellForItemAtIndexPath(item(i))->setSelectedBackgroundView(View::create());
    auto first = cv->cellForItemAtIndexPath(item(0));
    auto second = cv->cellForItemAtIndexPath(item(2));
    EXPECT_TRUE(first->selectedBackgroundView()->isHidden());

    // Finger down: highlighted only; up: selected.
    const Point centre = first->frame().center();
    // The collection view sits at the root's origin, so the cell's centre in root coordinates is
    // (50, 50).
    root->sendTouch(TouchPhase::Began, centre);
    EXPECT_TRUE(first->isHighlighted());
    // While highlighted, the cell already shows its selected background, but the delegate has not
    // yet heard of a selection.
    EXPECT_FALSE(first->selectedBackgroundView()->isHidden());
    EXPECT_TRUE(tiles->selected.empty());
    root->sendTouch(TouchPhase::Ended, centre);
    EXPECT_FALSE(first->isHighlighted());
    EXPECT_TRUE(first->isSelected());
    EXPECT_FALSE(first->selectedBackgroundView()->isHidden());
    EXPECT_EQ(tiles->selected, (std::vector<int>{0}));

    ASSERT_TRUE(cv->simulateTapOnItem(item(2)));
    // Only one item is selected at a time: selecting item 2 clears item 0 and hides its
    // background.
    EXPECT_FALSE(first->isSelected()) << "one item at a time";
    EXPECT_TRUE(first->selectedBackgroundView()->isHidden());
    EXPECT_TRUE(second->isSelected());
    ASSERT_TRUE(cv->simulateTapOnItem(item(2)));
    // Tapping the already selected item reports didSelect again.
    EXPECT_EQ(tiles->selected, (std::vector<int>{0, 2, 2})) << "every tap is told";
    EXPECT_EQ(items(cv->indexPathsForSelectedItems()), (std::vector<int>{2}));

    cv->deselectItemAtIndexPath(item(2), true);
    EXPECT_FALSE(second->isSelected());
    EXPECT_TRUE(second->selectedBackgroundView()->isHidden());
    EXPECT_TRUE(cv->indexPathsForSelectedItems().empty());

    tiles->deselectOnSelect = true;  // the list-entry grid deselects as it is told
    ASSERT_TRUE(cv->simulateTapOnItem(item(1)));
    EXPECT_FALSE(cv->cellForItemAtIndexPath(item(1))->isSelected());
    // Item 15 has no cell on screen, so it cannot be tapped.
    EXPECT_FALSE(cv->simulateTapOnItem(item(15))) << "not in view";
}

TEST_F(CollectionViewTest, ADragScrollsAndSelectsNothing) {
    cv->reloadData();
    auto cell = cv->cellForItemAtIndexPath(item(4));
    const Point start = cell->frame().center();
    root->sendTouch(TouchPhase::Began, start);
    // Moving 80 points upward turns the touch into a scroll, so the cell under the finger loses
    // its highlight and nothing is selected.
    root->sendTouch(TouchPhase::Moved, {start.x, start.y - 40});
    root->sendTouch(TouchPhase::Moved, {start.x, start.y - 80});
    root->sendTouch(TouchPhase::Ended, {start.x, start.y - 80});
    EXPECT_GT(cv->contentOffset().y, 0);
    EXPECT_FALSE(cell->isHighlighted()) << "the drag took the touch";
    EXPECT_TRUE(tiles->selected.empty());

    cv->setContentOffset({0, 0});
    // With scrolling disabled, a 200-point drag leaves the offset at zero.
    cv->setScrollEnabled(false);
    cv->simulateDrag({0, 200});
    EXPECT_EQ(cv->contentOffset(), (Point{0, 0}));
}

TEST_F(CollectionViewTest, AHorizontalStripRevealsItsLastItemsWhenScrolled) {
    auto stripLayout = std::make_shared<FlowLayout>();
    stripLayout->setScrollDirection(ScrollDirection::Horizontal);
    auto strip = CollectionView::create(Rect::make(0, 300, 375, 94), stripLayout);
    root->addSubview(strip);
    tiles->count = 6;
    tiles->size = {93.75, 94};
    // The strip registers the same registry name again; the fixture's destructor still removes it.
    strip->registerClass<TileCell>("CollectionViewTest.TileCell", "Tile");
    strip->setDataSource(tiles);
    strip->setDelegate(tiles);
    strip->reloadData();
    // 6 items × 93.75 = 562.5 points wide, and exactly 4 of them (375 points) fit the strip.
    EXPECT_EQ(strip->contentSize(), (Size{562.5, 94}));
    EXPECT_EQ(items(strip->indexPathsForVisibleItems()), (std::vector<int>{0, 1, 2, 3}));
    // 187.5 is two items and equals 562.5 - 375, the far end, so items 2–5 come into view.
    strip->simulateDrag({187.5, 0});
    EXPECT_EQ(strip->contentOffset(), (Point{187.5, 0}));
    EXPECT_EQ(items(strip->indexPathsForVisibleItems()), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_TRUE(strip->simulateTapOnItem(item(5)));
    EXPECT_EQ(tiles->selected, (std::vector<int>{5}));
}

TEST_F(CollectionViewTest, ANewSizeLaysTheItemsOutAgain) {
    cv->reloadData();
    // At 200 wide there are two columns, so 20 items make 10 rows (1000 tall). Item 2 moves to row
    // 1, column 0, and 400 points show 4 rows, which is 8 cells.
    cv->setFrame(Rect::make(0, 0, 200, 400));
    cv->layoutIfNeeded();
    EXPECT_EQ(cv->contentSize(), (Size{200, 1000}));
    EXPECT_EQ(cv->cellForItemAtIndexPath(item(2))->frame(), Rect::make(0, 100, 100, 100));
    EXPECT_EQ(cv->visibleCells().size(), 8u);
}

// Pulls each tile against the whole-point right edge of the one before it and
// narrows that one by 0.5, as the grouped tiles do.
class PullLeftLayout : public FlowLayout {
public:
    // Walks neighbouring pairs in list order. It moves each item to the truncated right edge of
    // the one before, then narrows that one by 0.5. This happens when the moved item still fits
    // the content width, or whenever the query returned exactly three attributes. m is read before
    // the narrowing, so each pull uses the unshrunk edge.
    std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const Rect& rect) const override {
        auto list = FlowLayout::layoutAttributesForElementsInRect(rect);
        for (std::size_t i = 1; i < list.size(); ++i) {
            auto& previous = list[i - 1];
            auto& current = list[i];
            const double m = std::trunc(previous.frame.maxX());
            if (m + current.frame.width() < collectionViewContentSize().width || list.size() == 3) {
                current.frame.origin.x = m;
                previous.frame.size.width -= 0.5;
            }
        }
        return list;
    }
};

TEST_F(CollectionViewTest, CellsArePlacedFromTheSubclassesReplacedAttributes) {
    auto pull = std::make_shared<PullLeftLayout>();
    cv->setCollectionViewLayout(pull);
    cv->setFrame(Rect::make(0, 0, 375, 261));
    tiles->count = 5;
    // Items 0 and 3 are 172 wide and the rest are 100, all 130 tall, with 0.5 spacing. Flow places
    // item 1 at 172.5; the subclass pulls it to trunc(172) and cuts item 0 to 171.5.
    struct Sizes : Tiles {
        std::optional<Size> sizeForItemAtIndexPath(CollectionView&, const FlowLayout&, const IndexPath& ip) override {
            return ip.item() % 3 == 0 ? Size{172, 130} : Size{100, 130};
        }
        std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView&, const FlowLayout&, int) override {
            return 0.5;
        }
        std::optional<double> minimumInteritemSpacingForSectionAtIndex(CollectionView&, const FlowLayout&,
                                                                       int) override {
            return 0.5;
        }
    };
    auto sizes = std::make_shared<Sizes>();
    sizes->count = 5;
    cv->setDataSource(sizes);
    cv->setDelegate(sizes);
    cv->reloadData();

    // Item 2 goes to x 272 (item 1's edge) and keeps 100, because item 3 at 372 + 172 exceeds 375
    // and pulls nothing. Item 4 is pulled to 172, which narrows item 3.
    const std::vector<Rect> expected = {Rect::make(0, 0, 171.5, 130), Rect::make(172, 0, 99.5, 130),
                                        Rect::make(272, 0, 100, 130), Rect::make(0, 130.5, 171.5, 130),
                                        Rect::make(172, 130.5, 100, 130)};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(cv->cellForItemAtIndexPath(item(i))->frame(), expected[std::size_t(i)]) << i;
    // layoutAttributesForItemAtIndexPath is not overridden, so the flow layout's unadjusted frame
    // at 172.5 is returned.
    EXPECT_EQ(pull->layoutAttributesForItemAtIndexPath(item(1))->frame, Rect::make(172.5, 0, 100, 130))
        << "the layout's own attributes are untouched";
    // Two rows of 130 with 0.5 between them give a height of 260.5.
    EXPECT_EQ(cv->contentSize(), (Size{375, 260.5}));
}

TEST_F(CollectionViewTest, MisbehavingDataSourcesLeaveTheViewWhole) {
    struct Empty : Tiles {
        std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView&, const IndexPath& ip) override {
            asked.push_back(ip.item());
            return nullptr;
        }
    };
    auto empty = std::make_shared<Empty>();
    // A negative count must come out as zero items.
    empty->count = -4;
    cv->setDataSource(empty);
    cv->reloadData();
    EXPECT_EQ(cv->numberOfItemsInSection(0), 0) << "a negative count is none";
    empty->count = 3;
    cv->reloadData();
    // Each of the 3 items was asked once; since no cell came back, none is shown.
    EXPECT_EQ(empty->asked.size(), 3u);
    EXPECT_TRUE(cv->visibleCells().empty()) << "no cell, no item shown";

    // Reloading from inside cell-for-item waits for the current pass.
    int reloads = 0;
    tiles->onCellAsked = [&](CollectionView& view, int) {
        // Only the first callback reloads, so a deferred reload cannot repeat without end. After
        // the pass, all six visible cells are present.
        if (reloads++ == 0) view.reloadData();
    };
    cv->setDataSource(tiles);
    cv->reloadData();
    EXPECT_EQ(cv->visibleCells().size(), 6u);

    // A data source that went away shows nothing.
    tiles.reset();
    cv->reloadData();
    EXPECT_EQ(cv->numberOfItemsInSection(0), 0);
    EXPECT_TRUE(cv->visibleCells().empty());
}

}  // namespace
