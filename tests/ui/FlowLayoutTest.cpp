/*
 * Checks how a flow layout places a collection view's items in lines, and how big it makes the
 * content, both from its own properties and from a delegate's answers. The Grid fixture hands out
 * item sizes and optional insets and spacings; lay() builds a new layout and collection view
 * around the shared grid and reloads, and frame() reads back one item's placed rectangle. Cases
 * cover wrapping, exact fits within a tolerance, horizontal strips, insets, centring across a
 * line, broken sizes, rectangle queries and sections with header gaps.
 */
#include "platform/ui/CollectionView.h"
#include "platform/ui/FlowLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "support/VirtualClock.h"

namespace ui {
// Readable failure messages (internal to this file).
static void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}
// These sit in ui beside Rect and Size so gtest finds them by argument-dependent lookup; without
// them a failed comparison prints raw bytes.
static void PrintTo(const Size& s, std::ostream* os) { *os << s.width << " x " << s.height; }
}  // namespace ui

namespace {

using namespace ui;

// Items of given sizes; the delegate answers the insets and spacings it is given.
struct Grid : CollectionViewDataSource, CollectionViewDelegateFlowLayout {
    // One entry per item: its length is also the item count the data source reports.
    std::vector<Size> sizes;
    // When false, the size callback answers nullopt and the layout's own itemSize applies, 50 × 50
    // by default.
    bool answersSizes = true;
    // An empty optional answers nullopt, which lets the matching layout property apply instead.
    std::optional<EdgeInsets> inset;
    std::optional<double> lineSpacing;
    std::optional<double> itemSpacing;

    int numberOfItemsInSection(CollectionView&, int) override { return static_cast<int>(sizes.size()); }
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& cv, const IndexPath& ip) override {
        return cv.dequeueReusableCellWithReuseIdentifier("cell", ip);
    }
    std::optional<Size> sizeForItemAtIndexPath(CollectionView&, const FlowLayout&, const IndexPath& ip) override {
        if (!answersSizes) return std::nullopt;
        // The item index picks the size; the section is ignored.
        return sizes[static_cast<std::size_t>(ip.item())];
    }
    std::optional<EdgeInsets> insetForSectionAtIndex(CollectionView&, const FlowLayout&, int) override { return inset; }
    std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView&, const FlowLayout&, int) override {
        return lineSpacing;
    }
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(CollectionView&, const FlowLayout&, int) override {
        return itemSpacing;
    }
};

// Cycles through the pattern until count entries are made: a pattern of three and a count of 5
// gives a, b, c, a, b.
std::vector<Size> repeat(std::vector<Size> pattern, std::size_t count) {
    std::vector<Size> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(pattern[i % pattern.size()]);
    return out;
}

class FlowLayoutTest : public kvntest::VirtualClockTest {
protected:
    // A new layout and collection view each call, so earlier property changes do not carry over;
    // the grid is shared, so its fields stay as last set.
    void lay(Size viewSize, ScrollDirection direction = ScrollDirection::Vertical) {
        layout = std::make_shared<FlowLayout>();
        layout->setScrollDirection(direction);
        cv = CollectionView::create(Rect::make(0, 0, viewSize.width, viewSize.height), layout);
        cv->setDataSource(grid);
        cv->setDelegate(grid);
        cv->reloadData();
    }
    // A missing item fails the check but still returns an empty Rect, so later comparisons still
    // run.
    Rect frame(int item) const {
        auto attributes = cv->layoutAttributesForItemAtIndexPath(IndexPath::forItem(item, 0));
        EXPECT_TRUE(attributes) << "item " << item;
        return attributes ? attributes->frame : Rect{};
    }
    // How many items share the first line.
    int firstLineCount() const {
        // Counts from item 0 while the y matches item 0's; the size check comes first, so no items
        // gives 0.
        int n = 0;
        while (n < static_cast<int>(grid->sizes.size()) && frame(n).y() == frame(0).y()) ++n;
        return n;
    }

    std::shared_ptr<Grid> grid = std::make_shared<Grid>();
    std::shared_ptr<FlowLayout> layout;
    std::shared_ptr<CollectionView> cv;
};

TEST_F(FlowLayoutTest, WithoutDelegateAnswersTheLayoutsPropertiesApply) {
    FlowLayout fresh;
    EXPECT_EQ(fresh.itemSize(), (Size{50, 50}));
    EXPECT_EQ(fresh.minimumLineSpacing(), 10);
    EXPECT_EQ(fresh.minimumInteritemSpacing(), 10);
    EXPECT_EQ(fresh.sectionInset(), EdgeInsets{});
    EXPECT_EQ(fresh.scrollDirection(), ScrollDirection::Vertical);

    // The sizes' values are unused here because the delegate declines to answer; only the count of
    // 7 matters.
    grid->sizes.assign(7, Size{});
    grid->answersSizes = false;
    lay({200, 400});
    // 50 + 10 + 50 + 10 + 50 = 170 fits 200; a fourth item would need 230.
    const std::vector<Rect> expected = {Rect::make(0, 0, 50, 50),  Rect::make(60, 0, 50, 50),
                                        Rect::make(120, 0, 50, 50), Rect::make(0, 60, 50, 50),
                                        Rect::make(60, 60, 50, 50), Rect::make(120, 60, 50, 50),
                                        Rect::make(0, 120, 50, 50)};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(frame(i), expected[std::size_t(i)]) << "item " << i;
    // 170 = three lines of 50 plus two gaps of 10.
    EXPECT_EQ(cv->contentSize(), (Size{200, 170}));

    // With spacing 0 and insets of 5, 190 points are left: three items take 150 and a fourth would
    // need 200.
    layout->setMinimumInteritemSpacing(0);
    layout->setSectionInset({5, 5, 5, 5});
    cv->layoutIfNeeded();
    EXPECT_EQ(frame(3), Rect::make(5, 5 + 60, 50, 50)) << "three per line in 190 points, insets and new spacing";
    // The content height is now 180.
    EXPECT_EQ(cv->contentSize(), (Size{200, 5 + 50 + 10 + 50 + 10 + 50 + 5}));
}

TEST_F(FlowLayoutTest, DelegateAnswersOverrideTheProperties) {
    // The grouped tiles: a wide tile then two narrow ones, 130 high, 0.5 apart, at 375.
    grid->sizes = repeat({{172, 130}, {100, 130}, {100, 130}}, 5);
    grid->lineSpacing = 0.5;
    grid->itemSpacing = 0.5;
    grid->inset = EdgeInsets{};
    lay({375, 400});
    // Set after lay() and re-laid below, so they are in force when the delegate's answers are
    // compared against them.
    layout->setMinimumLineSpacing(30);  // the delegate's answers still win
    layout->setMinimumInteritemSpacing(30);
    layout->setSectionInset({40, 40, 40, 40});
    cv->layoutIfNeeded();

    // 172 + 0.5 + 100 + 0.5 + 100 = 373 fits in 375; another 172 would not.
    EXPECT_EQ(firstLineCount(), 3);
    EXPECT_EQ(frame(0), Rect::make(0, 0, 172, 130));
    EXPECT_EQ(frame(1), Rect::make(172.5, 0, 100, 130));
    // 172.5 + 100 + 0.5 = 273; the 2 spare points stay at the trailing end.
    EXPECT_EQ(frame(2), Rect::make(273, 0, 100, 130)) << "packed at the minimum spacing, not spread to the edge";
    // The second line starts at 130 + 0.5.
    EXPECT_EQ(frame(3), Rect::make(0, 130.5, 172, 130));
    EXPECT_EQ(frame(4), Rect::make(172.5, 130.5, 100, 130)) << "partial last line stays at the leading edge";
    // Two lines of 130 and one gap of 0.5 with zero insets; the property's insets of 40 would have
    // added 80.
    EXPECT_EQ(cv->contentSize(), (Size{375, 260.5})) << "the delegate's insets win";
}

// Each case's items add up to the line width give or take floating error: 187.254 × 2 + 0.5 =
// 375.008 still fits, while 187.3 × 2 + 0.5 = 375.1 wraps, so the tolerance lies between 0.008 and
// 0.1.
TEST_F(FlowLayoutTest, ItemsThatFillTheLineExactlyStayOnIt) {
    const struct {
        const char* name;
        double width;
        std::vector<Size> sizes;
        double spacing;
        int firstLine;
    } cases[] = {
        {"two 187.25 with 0.5 at 375", 375, repeat({{187.25, 71.808}}, 4), 0.5, 2},
        {"three thirds of 320", 320, repeat({{320.0 / 3, 60}}, 6), 0, 3},
        {"two (320 - 0.5) / 2 with 0.5", 320, repeat({{(320 - 0.5) / 2, 61.248}}, 3), 0.5, 2},
        {"four (375 - 75) / 4 in 300", 300, repeat({{(375.0 - 75) / 4, 60}}, 5), 0, 4},
        {"within the tolerance", 375, repeat({{187.254, 50}}, 3), 0.5, 2},
        {"past the tolerance", 375, repeat({{187.3, 50}}, 3), 0.5, 1},
    };
    for (const auto& c : cases) {
        grid->sizes = c.sizes;
        grid->itemSpacing = c.spacing;
        grid->lineSpacing = c.spacing;
        lay({c.width, 500});
        EXPECT_EQ(firstLineCount(), c.firstLine) << c.name;
    }
    // No rounding: the thirds sit at their exact places.
    grid->sizes = repeat({{320.0 / 3, 60}}, 3);
    grid->itemSpacing = 0;
    lay({320, 100});
    // EXPECT_DOUBLE_EQ allows only a few units of rounding, so the thirds are not snapped to whole
    // points.
    EXPECT_DOUBLE_EQ(frame(1).x(), 320.0 / 3);
    EXPECT_DOUBLE_EQ(frame(2).x(), 2 * 320.0 / 3);
}

// In a horizontal strip each item is as tall as the view, so every column holds one; line spacing
// then separates columns and the 0.5 item spacing never comes into play.
TEST_F(FlowLayoutTest, HorizontalStripPutsOneItemPerColumn) {
    const struct {
        const char* name;
        Size view;
        Size item;
        double lineSpacing;
        int count;
        double contentWidth;
    } cases[] = {
        {"six quarters of 375", {375, 94}, {93.75, 94}, 0, 6, 562.5},
        {"five tiles 0.5 apart", {300, 60}, {75, 60}, 0.5, 5, 5 * 75 + 4 * 0.5},
        {"three thirds", {375, 94}, {125, 94}, 0, 3, 375},
    };
    for (const auto& c : cases) {
        grid->sizes.assign(std::size_t(c.count), c.item);
        grid->lineSpacing = c.lineSpacing;
        grid->itemSpacing = 0.5;
        lay(c.view, ScrollDirection::Horizontal);
        for (int k = 0; k < c.count; ++k)
            EXPECT_EQ(frame(k), Rect::make(k * (c.item.width + c.lineSpacing), 0, c.item.width, c.item.height))
                << c.name << ", column " << k;
        // For example 6 × 93.75 = 562.5, and 5 × 75 + 4 × 0.5 = 377.
        EXPECT_DOUBLE_EQ(cv->contentSize().width, c.contentWidth) << c.name;
        // A horizontal layout keeps the view's own height as its content height.
        EXPECT_EQ(cv->contentSize().height, c.view.height) << c.name;
    }
}

TEST_F(FlowLayoutTest, ContentSizeIsInsetsLinesAndSpacings) {
    // The two-column list: 187 × 72 entries 1 apart, insets 8 above and 0.5 below.
    grid->sizes.assign(5, Size{375.0 / 2 - 0.5, 72});
    grid->inset = EdgeInsets{8, 0, 0.5, 0};
    grid->lineSpacing = 1;
    grid->itemSpacing = 1;
    lay({375, 216});
    EXPECT_EQ(frame(0), Rect::make(0, 8, 187, 72));
    EXPECT_EQ(frame(1), Rect::make(188, 8, 187, 72));
    // Item 4 starts the third line at 8 + 2 × (72 + 1) = 154.
    EXPECT_EQ(frame(4), Rect::make(0, 8 + 2 * 73, 187, 72));
    // 8 + 216 + 2 + 0.5 = 226.5.
    EXPECT_EQ(cv->contentSize(), (Size{375, 8 + 3 * 72 + 2 * 1 + 0.5}));

    // Horizontal insets: left and right around the columns, top starts each column.
    grid->sizes.assign(3, Size{40, 30});
    grid->inset = EdgeInsets{5, 7, 5, 9};
    grid->lineSpacing = 2;
    // The view is 40 high and insets of 5 above and below leave 30, exactly one item per column.
    lay({100, 40}, ScrollDirection::Horizontal);
    EXPECT_EQ(frame(0), Rect::make(7, 5, 40, 30));
    EXPECT_EQ(frame(2), Rect::make(7 + 2 * 42, 5, 40, 30));
    // 7 + 120 + 4 + 9 = 140.
    EXPECT_EQ(cv->contentSize(), (Size{7 + 3 * 40 + 2 * 2 + 9, 40}));

    // No items: the insets alone.
    grid->sizes.clear();
    grid->inset = EdgeInsets{10, 0, 4, 0};
    lay({375, 100});
    // 10 above plus 4 below; the line spacing adds nothing without lines.
    EXPECT_EQ(cv->contentSize(), (Size{375, 14}));
}

TEST_F(FlowLayoutTest, ItemsOfALineAreCentredAcrossIt) {
    grid->sizes = {{100, 40}, {100, 80}, {100, 20}};
    grid->itemSpacing = 0;
    grid->lineSpacing = 0;
    lay({300, 200});
    // The line is as high as its tallest item, 80, so a 40-high item sits at (80 − 40) / 2 = 20
    // and a 20-high one at 30.
    EXPECT_EQ(frame(0).y(), 20);
    EXPECT_EQ(frame(1).y(), 0);
    EXPECT_EQ(frame(2).y(), 30);
    EXPECT_EQ(cv->contentSize().height, 80);
}

TEST_F(FlowLayoutTest, OversizedAndBrokenSizesNeverBreakTheLayout) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Item 0 at 500 is wider than the 200-point view; items 2 and 3 carry a negative, NaN and
    // infinite size.
    grid->sizes = {{500, 50}, {50, 50}, {-20, 30}, {nan, inf}, {50, 50}};
    grid->itemSpacing = nan;
    grid->lineSpacing = -5;
    grid->inset = EdgeInsets{nan, -3, 0, 0};
    lay({200, 300});
    EXPECT_EQ(frame(0), Rect::make(0, 0, 500, 50)) << "too wide: a line of its own";
    EXPECT_EQ(frame(1), Rect::make(0, 50, 50, 50));
    // Width −20 acts as 0, and the 30-high item is centred in the 50-high line: 50 + (50 − 30) / 2
    // = 60; the NaN item spacing acts as 0, so x stays at 50.
    EXPECT_EQ(frame(2), Rect::make(50, 60, 0, 30)) << "negative size taken as 0";
    // NaN and infinity become a 0 × 0 item, centred at 50 + 25 = 75.
    EXPECT_EQ(frame(3), Rect::make(50, 75, 0, 0));
    EXPECT_EQ(frame(4), Rect::make(50, 50, 50, 50));
    EXPECT_TRUE(std::isfinite(cv->contentSize().height));
    // Item 5 and section 1 do not exist, so neither has attributes.
    EXPECT_FALSE(cv->layoutAttributesForItemAtIndexPath(IndexPath::forItem(5, 0)));
    EXPECT_FALSE(cv->layoutAttributesForItemAtIndexPath(IndexPath::forItem(0, 1)));
}

TEST_F(FlowLayoutTest, ElementsInRectAreCopiesInItemOrder) {
    grid->sizes.assign(12, Size{100, 100});
    grid->itemSpacing = 0;
    grid->lineSpacing = 0;
    // Twelve 100-point items in 300 give three per line and four lines, content height 400.
    lay({300, 200});
    auto inRect = layout->layoutAttributesForElementsInRect(Rect::make(0, 150, 300, 100));
    // The band from 150 to 250 crosses the lines at 100–200 and 200–300, which hold items 3 to 8.
    ASSERT_EQ(inRect.size(), 6u) << "rows 1 and 2";
    for (std::size_t i = 0; i < inRect.size(); ++i) EXPECT_EQ(inRect[i].indexPath.item(), int(i) + 3);
    // Editing the returned copy must leave the layout's stored frame at 0.
    inRect[0].frame.origin.x = 999;
    EXPECT_EQ(layout->layoutAttributesForElementsInRect(Rect::make(0, 150, 300, 100))[0].frame.x(), 0);
    // The band starts where the last line ends, at 400; a shared edge alone yields no item.
    EXPECT_TRUE(layout->layoutAttributesForElementsInRect(Rect::make(0, 400, 300, 100)).empty());
}

}  // namespace

namespace {

// Sections of given item counts, each with its own header size.
struct SectionedGrid : ui::CollectionViewDataSource, ui::CollectionViewDelegateFlowLayout {
    // Item count per section; headers below has one size per section.
    std::vector<int> counts;
    std::vector<ui::Size> headers;
    int numberOfSectionsInCollectionView(ui::CollectionView&) override { return static_cast<int>(counts.size()); }
    int numberOfItemsInSection(ui::CollectionView&, int section) override { return counts[std::size_t(section)]; }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& cv,
                                                                   const ui::IndexPath& ip) override {
        return cv.dequeueReusableCellWithReuseIdentifier("cell", ip);
    }
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView& cv, const ui::FlowLayout&,
                                                   const ui::IndexPath& ip) override {
        const double w = cv.bounds().width();
        // Section 1 gets two items per line, 187 wide with 1 between them at 375; section 0 is one
        // full-width item 160 high, the rest 48 high.
        return ip.section == 1 ? ui::Size{w * 0.5 - 0.5, 72} : ui::Size{w, ip.section == 0 ? 160.0 : 48.0};
    }
    std::optional<ui::Size> referenceSizeForHeaderInSection(ui::CollectionView&, const ui::FlowLayout&,
                                                            int section) override {
        // In a vertical layout the header's height becomes a gap before the section's first line.
        return headers[std::size_t(section)];
    }
};

TEST_F(FlowLayoutTest, SectionsStartNewLinesAfterTheirHeaderGap) {
    auto sections = std::make_shared<SectionedGrid>();
    sections->counts = {1, 4, 2};
    sections->headers = {{0, 0}, {0, 0}, {375, 16}};
    layout = std::make_shared<FlowLayout>();
    layout->setMinimumLineSpacing(1);
    layout->setMinimumInteritemSpacing(1);
    cv = CollectionView::create(Rect::make(0, 0, 375, 600), layout);
    cv->setDataSource(sections);
    cv->setDelegate(sections);
    cv->reloadData();
    const auto at = [&](int item, int section) {
        auto attributes = cv->layoutAttributesForItemAtIndexPath(IndexPath::forItem(item, section));
        EXPECT_TRUE(attributes) << item << "," << section;
        return attributes ? attributes->frame : Rect{};
    };
    EXPECT_EQ(cv->numberOfSections(), 3);
    EXPECT_EQ(at(0, 0), Rect::make(0, 0, 375, 160));
    EXPECT_EQ(at(0, 1), Rect::make(0, 160, 187, 72)) << "a new section starts a new line, no line spacing before it";
    EXPECT_EQ(at(1, 1), Rect::make(188, 160, 187, 72));
    // The second line of section 1 is at 160 + 72 + 1 = 233.
    EXPECT_EQ(at(3, 1), Rect::make(188, 233, 187, 72));
    // Section 1 ends at 233 + 72 = 305, and the 16-point header moves section 2 to 321.
    EXPECT_EQ(at(0, 2), Rect::make(0, 305 + 16, 375, 48)) << "the header is a 16-point gap";
    EXPECT_EQ(at(1, 2), Rect::make(0, 321 + 49, 375, 48));
    // The last item ends at 370 + 48 = 418.
    EXPECT_EQ(cv->contentSize(), (Size{375, 370 + 48}));
    EXPECT_FALSE(cv->layoutAttributesForItemAtIndexPath(IndexPath::forItem(2, 2)));
    EXPECT_FALSE(cv->layoutAttributesForItemAtIndexPath(IndexPath::forItem(0, 3)));
    EXPECT_EQ(cv->numberOfItemsInSection(1), 4);
    EXPECT_TRUE(cv->cellForItemAtIndexPath(IndexPath::forItem(1, 2))) << "cells of later sections are placed";

    sections->counts = {1, 0, 1};
    cv->reloadData();
    // With section 1 empty, section 2 follows section 0 directly: 160 plus its 16-point header.
    EXPECT_EQ(at(0, 2), Rect::make(0, 160 + 16, 375, 48)) << "an empty section takes no room";
}

}  // namespace
