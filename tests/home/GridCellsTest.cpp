// Picture blocks, strips, grids, column grids with tags and grouped tiles: their
// numbers at three widths, their geometry, taps and reuse.

#include <gtest/gtest.h>

#include <cmath>

#include "LayoutSections.h"
#include "home/HomeServices.h"
#include "home/LayoutCell10.h"
#include "home/LayoutCell11.h"
#include "home/LayoutCell14.h"
#include "home/LayoutCell17.h"
#include "home/LayoutCell18.h"
#include "home/LayoutCell2.h"
#include "home/LayoutCell4.h"
#include "home/LayoutCell5.h"
#include "home/LayoutCell6.h"
#include "home/LayoutCell8.h"
#include "home/LayoutCell9.h"
#include "home/TrangleCustomView.h"
#include "core/EBF.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

namespace {

using kvn::ActivityModel;
using kvn::LayoutCell;
using kvn::LayoutSection;

// Absolute tolerance for geometry compared against formulas computed in doubles.
constexpr double kTolerance = 1e-4;

struct Width {
    double w, h;
};
// Three screen sizes in points: 320x568, 375x667 and 414x736. Most expected numbers below scale
// with the width.
constexpr Width kWidths[] = {{320, 568}, {375, 667}, {414, 736}};

using hometest::RecordingDelegate;
using hometest::sectionOf;

// Registers the layout cell classes before each test so getCellForTableView can hand out a cell
// for each layout type. TearDown restores the main screen size so a later test does not inherit a
// size set here.
class GridCellsTest : public kvntest::TempHomeTest {
protected:
    void SetUp() override { kvn::registerLayoutCells(); }
    void TearDown() override { ui::Screen::resetMainSize(); }
    // Cells size themselves from ui::Screen::main(), so each width needs both the screen size and
    // a table rebuilt at that size.
    void screen(const Width& w) {
        ui::Screen::setMainSize({w.w, w.h});
        table = ui::TableView::create(ui::Rect::make(0, 0, w.w, w.h));
    }
    // A filled cell of the section's class, framed at its row height and laid out.
    template <class T>
    std::shared_ptr<T> cellFor(const LayoutSection& section) {
        // Asks the registry for the cell class of the section's layout type. A wrong class makes
        // the cast null, and the failure reports that type.
        auto cell = std::dynamic_pointer_cast<T>(LayoutCell::getCellForTableView(*table, section));
        EXPECT_TRUE(cell) << section.layoutModel->layoutModel;
        if (!cell) return cell;
        cell->setDegate(delegate);
        // The cell is framed at the full screen width and at the height getCellHeight reports,
        // then laid out together with its collection view, so item frames are final before they
        // are read.
        cell->setFrame(ui::Rect::make(0, 0, ui::Screen::main().size().width, LayoutCell::getCellHeight(section)));
        cell->layoutIfNeeded();
        if (cell->collectionView()) cell->collectionView()->layoutIfNeeded();
        return cell;
    }
    // The frame of item `item` in section 0, or an empty rect when the collection view has no
    // attributes for it.
    static ui::Rect itemFrame(const LayoutCell& cell, int item) {
        const auto attributes = cell.collectionView()->layoutAttributesForItemAtIndexPath({0, item});
        return attributes ? attributes->frame : ui::Rect{};
    }
    static void expectRect(const ui::Rect& actual, const ui::Rect& expected, const std::string& what) {
        EXPECT_NEAR(actual.x(), expected.x(), kTolerance) << what;
        EXPECT_NEAR(actual.y(), expected.y(), kTolerance) << what;
        EXPECT_NEAR(actual.width(), expected.width(), kTolerance) << what;
        EXPECT_NEAR(actual.height(), expected.height(), kTolerance) << what;
    }

    kvntest::VirtualClock clock;
    // The initial table is 375x667; screen() replaces it.
    std::shared_ptr<ui::TableView> table = ui::TableView::create(ui::Rect::make(0, 0, 375, 667));
    // Collects every item a cell reports as selected, in order.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(GridCellsTest, PictureBlocksAtThreeWidths) {
    for (const auto& width : kWidths) {
        screen(width);
        const double s = width.w;
        // Type 5 uses a tall tile over 0.4 of the width and a wide tile above two small ones in
        // the remaining 0.6, with half-point gaps. At 375: u = 150, w = 225, small = (225 - 1) / 2
        // = 112.
        const double u = 0.4 * s, w = 0.6 * s, small = (w - 1) / 2;
        const auto cell = cellFor<kvn::LayoutCell5>(sectionOf(5, 4, "精选"));
        // The tall tile's 144.5 equals the wide row of 73, the 0.5 gap and the small row of 71.
        expectRect(cell->tile(0)->frame(), ui::Rect::make(0, 0, u, 144.5), "tall tile");
        expectRect(cell->tile(1)->frame(), ui::Rect::make(u + 0.5, 0, w - 0.5, 73), "wide tile");
        expectRect(cell->tile(2)->frame(), ui::Rect::make(u + 0.5, 73.5, small, 71), "small tile");
        expectRect(cell->tile(3)->frame(), ui::Rect::make(u + 1 + small, 73.5, small, 71), "last tile");
        // The last tile ends at the width: 0.4s + 1 + 2 * (0.6s - 1) / 2 = s.
        EXPECT_NEAR(cell->tile(3)->frame().maxX(), s, kTolerance) << "ends at the right edge";
        // A type 17 cell is 115/375 of the width high even with no items, e.g. 115 at 375 and
        // about 98.13 at 320.
        EXPECT_NEAR(LayoutCell::getCellHeight(sectionOf(17, 0)), s * 115 / 375, kTolerance);
    }
    screen(kWidths[1]);
    const auto cell = cellFor<kvn::LayoutCell5>(sectionOf(5, 4, "精选"));
    expectRect(cell->tile(0)->frame(), ui::Rect::make(0, 0, 150, 144.5), "375");
    expectRect(cell->tile(1)->frame(), ui::Rect::make(150.5, 0, 224.5, 73), "375");
    expectRect(cell->tile(2)->frame(), ui::Rect::make(150.5, 73.5, 112, 71), "375");
    // With a title the block starts at 45.5, so the cell is 45.5 + 144.5 = 190. Without a title it
    // starts at 10, giving 154.5. With no items the cell is 0.
    EXPECT_EQ(cell->collecView()->frame().y(), 45.5);
    EXPECT_EQ(LayoutCell::getCellHeight(sectionOf(5, 4, "精选")), 190);
    const auto untitled = cellFor<kvn::LayoutCell5>(sectionOf(5, 3));
    EXPECT_EQ(untitled->collecView()->frame().y(), 10);
    EXPECT_EQ(LayoutCell::getCellHeight(sectionOf(5, 3)), 154.5);
    EXPECT_EQ(LayoutCell::getCellHeight(sectionOf(5, 0, "精选")), 0);
}

TEST_F(GridCellsTest, PictureBlockTapsAndReuse) {
    screen(kWidths[1]);
    auto section = sectionOf(5, 4);
    (*section.activityModels)[3]->picUrl = "http://127.0.0.1:1/none.png";
    auto cell = cellFor<kvn::LayoutCell5>(section);
    EXPECT_TRUE(cell->tile(3)->image()) << "the type's placeholder";
    // Tag 502 reports item2, the third item; tag 503 addresses the fourth tile.
    cell->tapCliked(502);
    ASSERT_EQ(delegate->selected.size(), 1u);
    EXPECT_EQ(delegate->selected[0]->title, "item2");
    // Refilled with three items: the fourth tile is cleared and reports nothing.
    cell->relayoutSubViews(sectionOf(5, 3));
    EXPECT_FALSE(cell->tile(3)->image());
    // After the refill, tag 503 points past the three items, so the delegate receives nothing.
    cell->tapCliked(503);
    EXPECT_EQ(delegate->selected.size(), 1u);

    // Type 17 shows and reports its first item; without items it keeps its height.
    auto banner = sectionOf(17, 2);
    auto wide = cellFor<kvn::LayoutCell17>(banner);
    wide->imgViewTap();
    ASSERT_EQ(delegate->selected.size(), 2u);
    EXPECT_EQ(delegate->selected[1]->title, "item0");
    // The type 17 image shows the named default placeholder.
    EXPECT_EQ(wide->imgView()->image(), ui::Image::named("默认占位图"));
    wide->relayoutSubViews(sectionOf(17, 0));
    wide->imgViewTap();
    EXPECT_EQ(delegate->selected.size(), 2u);
}

// Types 2 and 7 share LayoutCell2. Up to four tiles split the 375 width, e.g. 375 / 3 = 125 and
// 375 / 4 = 93.75. Beyond four, tiles stay 93.75 wide, and both scrolling and the right arrow turn
// on.
TEST_F(GridCellsTest, StripsShareTheWidthAndScrollPastFour) {
    screen(kWidths[1]);
    const struct {
        int items;
        double width;
        bool scrolls;
    } strips[] = {{1, 375, false}, {3, 125, false}, {4, 93.75, false}, {6, 93.75, true}};
    for (int type : {2, 7}) {
        for (const auto& c : strips) {
            const auto cell = cellFor<kvn::LayoutCell2>(sectionOf(type, c.items));
            EXPECT_EQ(cell->reuseIdentifier(), "LayoutCell2");
            EXPECT_NEAR(itemFrame(*cell, 0).width(), c.width, kTolerance) << c.items;
            EXPECT_EQ(itemFrame(*cell, 0).height(), 94);
            EXPECT_EQ(cell->collectionView()->isScrollEnabled(), c.scrolls) << c.items;
            // The left arrow is hidden at offset zero in every case.
            EXPECT_TRUE(cell->leftScrollImgeV()->isHidden());
            EXPECT_EQ(cell->rightScrollImgeV()->isHidden(), !c.scrolls) << c.items;
        }
    }
    // A strip is 94 high whatever its count, and 0 when empty.
    EXPECT_EQ(LayoutCell::getCellHeight(sectionOf(2, 6)), 94);
    EXPECT_EQ(LayoutCell::getCellHeight(sectionOf(7, 0)), 0);
}

TEST_F(GridCellsTest, StripArrowsFollowTheScrollPosition) {
    screen(kWidths[1]);
    const auto cell = cellFor<kvn::LayoutCell2>(sectionOf(2, 6));
    const auto& view = cell->collectionView();
    // Six tiles of 93.75 make content 562.5 wide, so the largest offset is 562.5 - 375 = 187.5.
    ASSERT_NEAR(view->contentSize().width, 562.5, kTolerance);
    const struct {
        double x;
        bool left, right;
    } positions[] = {{0, false, true}, {23, false, true}, {23.5, true, true}, {164.5, true, true}, {165, true, false},
                     {187.5, true, false}};
    for (const auto& p : positions) {
        view->setContentOffset({p.x, 0});
        EXPECT_EQ(!cell->leftScrollImgeV()->isHidden(), p.left) << p.x;
        EXPECT_EQ(!cell->rightScrollImgeV()->isHidden(), p.right) << p.x;
    }
    // A refill keeps the scroll position and resets the arrows.
    cell->relayoutSubViews(sectionOf(2, 6));
    // The refill keeps the offset at the end, 187.5, while the arrows return to their starting
    // state.
    EXPECT_EQ(view->contentOffset().x, 187.5);
    EXPECT_TRUE(cell->leftScrollImgeV()->isHidden());
    EXPECT_FALSE(cell->rightScrollImgeV()->isHidden());
}

// Type 4 tiles are width / 3 wide for three items and width / 3.5 for more, leaving half a tile in
// view. Tile height is tile width / ratio, and the row adds 45.5 with a title or 10 without. For
// five items at ratio 2: 107.14 wide, 53.57 high, row 99.07.
TEST_F(GridCellsTest, TileRowsTakeTheirHeightFromTheRatio) {
    screen(kWidths[1]);
    const struct {
        int items;
        double ratio;
        std::string title;
        double tileW, tileH, row;
        bool scrolls;
    } cases[] = {
        {3, 1.0, "精选", 125, 125, 170.5, false},
        {5, 2.0, "精选", 375 / 3.5, 375 / 3.5 / 2, 45.5 + 375 / 3.5 / 2, true},
        {3, 1.0, "", 125, 125, 135, false},
        {3, 0.0, "精选", 0, 0, 0, false},
        {3, std::nan(""), "精选", 0, 0, 0, false},
        {3, 1e-30, "精选", 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        const auto section = sectionOf(4, c.items, c.title, 2, c.ratio);
        EXPECT_NEAR(LayoutCell::getCellHeight(section), c.row, kTolerance) << c.items << "/" << c.ratio;
        const auto cell = cellFor<kvn::LayoutCell4>(section);
        EXPECT_EQ(cell->collectionView()->isScrollEnabled(), c.scrolls);
        // A zero-height row has no tile geometry worth checking.
        if (c.row == 0) continue;
        EXPECT_NEAR(itemFrame(*cell, 0).width(), c.tileW, kTolerance);
        EXPECT_NEAR(itemFrame(*cell, 0).height(), c.tileH, kTolerance);
        EXPECT_NEAR(cell->collectionView()->frame().height(), c.tileH, kTolerance) << "one item fills each column";
        EXPECT_NEAR(cell->collectionView()->frame().y(), c.title.empty() ? 10 : 45.5, 1e-9);
        const auto tile = std::dynamic_pointer_cast<kvn::CollectionViewCell4>(
            cell->collectionView()->cellForItemAtIndexPath({0, 0}));
        ASSERT_TRUE(tile);
        // The tile's top hairline shows only when the section has a title.
        EXPECT_EQ(tile->topLineView()->isHidden(), c.title.empty());
    }
}

TEST_F(GridCellsTest, GridNumbersAtThreeWidths) {
    for (const auto& width : kWidths) {
        screen(width);
        const double w = width.w;
        const struct {
            int type;
            double tileW, tileH;
        } tiles[] = {
            {8, (w - 0.5) / 2, (w / 2 - 0.5) * 144 / 375},
            {9, (w - 0.5) / 2, (w - 0.5) / 2 * 360 / 375},
            {10, w / 2 - 0.5, 72},
            {11, (w - 75) / 4, 60},
        };
        for (const auto& t : tiles) {
            const auto section = sectionOf(t.type, 4);
            const auto cell = std::dynamic_pointer_cast<kvn::CollectionLayoutCell>(
                LayoutCell::getCellForTableView(*table, section));
            ASSERT_TRUE(cell);
            cell->collectionView()->layoutIfNeeded();
            const auto frame = itemFrame(*cell, 0);
            EXPECT_NEAR(frame.width(), t.tileW, kTolerance) << "type " << t.type << " at " << w;
            EXPECT_NEAR(frame.height(), t.tileH, kTolerance) << "type " << t.type << " at " << w;
        }
    }
    // Whole cell heights on a 375-point screen: type 8 with three tiles is two rows of
    // 71.808 and its 10-point band; type 9 with four, two rows of 179.76 under its
    // 40-point header and 10-point band; type 10 with five, three rows of 72; type 11
    // is 70 even when empty, the others 0. Then the tile heights of types 8 and 9 on a
    // 414-point screen.
    screen(kWidths[1]);
    // Type 8 with three tiles: 2 * 71.808 + 10 = 153.616.
    EXPECT_NEAR(LayoutCell::getCellHeight(sectionOf(8, 3)), 153.616, kTolerance);
    // Type 9 with four tiles: 40 + 10 + 2 * 179.76 = 409.52.
    EXPECT_NEAR(LayoutCell::getCellHeight(sectionOf(9, 4)), 409.52, kTolerance);
    EXPECT_NEAR(LayoutCell::getCellHeight(sectionOf(10, 5)), 216, kTolerance);
    EXPECT_EQ(LayoutCell::getCellHeight(sectionOf(11, 0)), 70);
    for (int type : {8, 9, 10}) EXPECT_EQ(LayoutCell::getCellHeight(sectionOf(type, 0)), 0) << type;
    screen(kWidths[2]);
    // At 414: (207 - 0.5) * 144 / 375 = 79.296, and 413.5 / 2 * 360 / 375 = 198.48.
    EXPECT_NEAR(kvn::LayoutCell8::tileHeight(), 79.296, kTolerance);
    EXPECT_NEAR(kvn::LayoutCell9::tileHeight(), 198.48, kTolerance);
}

TEST_F(GridCellsTest, AnOddCountLeavesTheRightHalfOfTheLastRowEmpty) {
    screen(kWidths[1]);
    for (int type : {8, 9, 10}) {
        const auto cell = cellFor<kvn::CollectionLayoutCell>(sectionOf(type, 3));
        const auto last = itemFrame(*cell, 2);
        // The third of three tiles wraps to a second row at x = 0. No filler item is added, so the
        // right half of that row stays empty.
        EXPECT_EQ(last.x(), 0) << type;
        EXPECT_GT(last.y(), itemFrame(*cell, 0).y()) << type;
        EXPECT_EQ(cell->collectionView()->numberOfItemsInSection(0), 3) << type;
        EXPECT_EQ(cell->frame().height(), LayoutCell::getCellHeight(sectionOf(type, 3))) << "the refill sets the frame";
    }
}

TEST_F(GridCellsTest, WealthHeaderEntriesAndTitleButton) {
    screen(kWidths[1]);
    auto nine = sectionOf(9, 2, "理财精选");
    nine.layoutModel->titleColor = std::nullopt;
    nine.layoutModel->subTitle = "更多";
    auto cell9 = cellFor<kvn::LayoutCell9>(nine);
    EXPECT_EQ(cell9->titleLbl()->text(), "理财精选");
    EXPECT_EQ(cell9->subTitleLbl()->text(), "更多");
    // A missing title colour gives an opaque bar.
    EXPECT_EQ(cell9->verView()->backgroundColor().a, 1) << "absent colour: the blue";
    // The collection view fills the cell height minus 50, which is the 40-point header plus the
    // 10-point band.
    EXPECT_NEAR(cell9->collectionView()->frame().height(), LayoutCell::getCellHeight(nine) - 50, kTolerance);
    nine.layoutModel->titleColor = "";
    cell9 = cellFor<kvn::LayoutCell9>(nine);
    EXPECT_TRUE(cell9->verView()->backgroundColor().isClear()) << "an empty colour text is clear";

    // Type 10 shows the display name only while logged in and when it is not empty.
    auto ten = sectionOf(10, 2);
    (*ten.activityModels)[0]->showName = "尊享";
    (*ten.activityModels)[0]->introduction = "介绍";
    (*ten.activityModels)[1]->showName = "";
    (*ten.activityModels)[1]->introduction = "第二";
    auto subtitles = [&] {
        auto cell = cellFor<kvn::LayoutCell10>(ten);
        std::vector<std::string> out;
        for (int i = 0; i < 2; ++i) {
            auto entry = std::dynamic_pointer_cast<kvn::CollectionViewCell10>(
                cell->collectionView()->cellForItemAtIndexPath({0, i}));
            out.push_back(entry ? entry->subTitleLbl()->text() : "(none)");
        }
        return out;
    };
    EXPECT_EQ(subtitles(), (std::vector<std::string>{"介绍", "第二"}));
    // Login type "1" counts as logged in here. The first entry then shows its display name, while
    // the second keeps its introduction because its display name is empty.
    kvn::EBF::setlogin_type("1");
    EXPECT_EQ(subtitles(), (std::vector<std::string>{"尊享", "第二"}));

    // Type 11: the button is enabled only with a page, scrolling from five items.
    auto eleven = sectionOf(11, 4, "更多\n活动");
    auto cell11 = cellFor<kvn::LayoutCell11>(eleven);
    EXPECT_FALSE(cell11->rightTitleBtn()->isEnabled());
    EXPECT_FALSE(cell11->collectionView()->isScrollEnabled());
    eleven = sectionOf(11, 5, "更多");
    eleven.layoutModel->url = "http://carrier.test/more.html";
    cell11 = cellFor<kvn::LayoutCell11>(eleven);
    EXPECT_TRUE(cell11->rightTitleBtn()->isEnabled());
    EXPECT_TRUE(cell11->collectionView()->isScrollEnabled());
    // The collection view is 300 wide, which is 375 minus the same 75 the type 11 tile formula
    // subtracts, placed at y = 10 and 60 high.
    EXPECT_EQ(cell11->collectionView()->frame(), ui::Rect::make(0, 10, 300, 60));
}

TEST_F(GridCellsTest, ColumnGridsFollowColumnsAndRatio) {
    const struct {
        Width screen;
        int columns;
        double ratio;
        int items;
        double tileW, tileH, row;
    } cases[] = {
        {kWidths[1], 2, 1.0, 5, 187.5, 187.5, 572.5},
        {kWidths[1], 3, 1.0, 5, 125, 125, 260},
        {kWidths[1], 4, 0.8, 5, 93.75, 93.75 / 0.800000011920929, 10 + 2 * 93.75 / 0.800000011920929},
        {kWidths[0], 2, 1.5, 5, 160, 160 / 1.5, 330},
    };
    for (const auto& c : cases) {
        screen(c.screen);
        // The ratio is passed at float precision, which is why the 0.8 case expects 93.75 /
        // 0.800000011920929.
        const double ratio = static_cast<float>(c.ratio);
        for (int type : {14, 18}) {
            const auto section = sectionOf(type, c.items, "", c.columns, ratio);
            EXPECT_NEAR(LayoutCell::getCellHeight(section), c.row, kTolerance) << type << " " << c.columns;
            const auto cell = cellFor<kvn::ColumnGridCell>(section);
            EXPECT_NEAR(itemFrame(*cell, 0).width(), c.tileW, kTolerance);
            EXPECT_NEAR(itemFrame(*cell, 0).height(), c.tileH, kTolerance);
            // The collection view is the cell height minus the 10-point band.
            EXPECT_NEAR(cell->collectionView()->frame().height(), c.row - 10, kTolerance);
        }
    }
}

TEST_F(GridCellsTest, ColumnGridsWithoutUsableSizesShowTheBandAlone) {
    screen(kWidths[1]);
    const struct {
        int columns;
        double ratio;
    } cases[] = {{0, 1}, {-3, 1}, {1000000000, 1}, {101, 1}, {2, 0}, {2, -1}, {2, std::nan("")}, {2, INFINITY},
                 {2, 1e-30}};
    for (const auto& c : cases) {
        for (int type : {14, 18}) {
            const auto section = sectionOf(type, 1000, "", c.columns, c.ratio);
            EXPECT_EQ(LayoutCell::getCellHeight(section), 10) << type << " " << c.columns << "/" << c.ratio;
            const auto cell = cellFor<kvn::ColumnGridCell>(section);
            EXPECT_EQ(cell->collectionView()->frame().height(), 0);
            EXPECT_EQ(cell->collectionView()->numberOfItemsInSection(0), 0);
            EXPECT_EQ(cell->dataSource()->activityModels->size(), 1000u) << "no filler";
        }
    }
}

TEST_F(GridCellsTest, FilledUpLastRowAndItsHairlines) {
    screen(kWidths[1]);
    const auto cell = cellFor<kvn::LayoutCell18>(sectionOf(18, 4, "", 3, 1.0));
    // Four items in three columns are padded with two blank fillers to six, which completes the
    // last row.
    ASSERT_EQ(cell->dataSource()->activityModels->size(), 6u);
    EXPECT_EQ(cell->collectionView()->numberOfItemsInSection(0), 6);
    for (int row = 0; row < 6; ++row) {
        const auto tile = std::dynamic_pointer_cast<kvn::CollectionViewCell18>(
            cell->collectionView()->cellForItemAtIndexPath({0, row}));
        ASSERT_TRUE(tile) << row;
        // Hairlines show under the first row (tiles 0 to 2) and hide under the last row (tiles 3
        // to 5).
        EXPECT_EQ(tile->bottomLineView()->isHidden(), row >= 3) << row;
        EXPECT_EQ(tile->titleLabel()->text(), row < 4 ? "item" + std::to_string(row) : "") << row;
    }
    // A filler is selectable and reports its blank item.
    ASSERT_TRUE(cell->collectionView()->simulateTapOnItem({0, 5}));
    ASSERT_EQ(delegate->selected.size(), 1u);
    EXPECT_FALSE(delegate->selected[0]->title);
    // Real division on the left, whole-number on the right: tile 4 of 8 in 4 columns is in the last row.
    EXPECT_FALSE(kvn::LayoutCell18::showsBottomLine(4, 8, 4));
    // Tile 3 of 8 in 4 columns sits in the first row, so it keeps its line.
    EXPECT_TRUE(kvn::LayoutCell18::showsBottomLine(3, 8, 4));
}

TEST_F(GridCellsTest, CornerTagsSitAndTurnByPosition) {
    screen(kWidths[1]);
    auto section = sectionOf(14, 3, "", 2, 1.0);
    (*section.activityModels)[0]->discountInfo = "8折";
    (*section.activityModels)[0]->discountInfoPosition = 0;
    (*section.activityModels)[1]->discountInfo = "新";
    (*section.activityModels)[1]->discountInfoPosition = -1;
    (*section.activityModels)[1]->discountBgColor = "#12";
    auto cell = cellFor<kvn::LayoutCell14>(section);
    auto tile = [&](int i) {
        return std::dynamic_pointer_cast<kvn::CollectionViewCell14>(cell->collectionView()->cellForItemAtIndexPath({0, i}));
    };
    const auto left = tile(0);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->colorBgView()->frame(), ui::Rect::make(0, 0, 30, 25));
    EXPECT_TRUE(left->colorBgView()->isLeft());
    // The 30x25 triangle sits in the tile's content view. Its label is added to the tile itself,
    // so it stays above the triangle.
    EXPECT_EQ(left->colorBgView()->superview(), left->contentView());
    EXPECT_EQ(left->colorLbl()->center(), (ui::Point{10, 10}));
    EXPECT_EQ(left->colorLbl()->transformAngle(), -0.7053981633974483);
    EXPECT_EQ(left->colorLbl()->superview(), left) << "above the content view";
    const auto right = tile(1);
    // The tile width of 187.5 - 0.5, rounded through float. The right-hand triangle covers the
    // last 30 points, and its label centre sits 10 in from that edge.
    const double w = static_cast<float>(187.5 - 0.5);
    EXPECT_EQ(right->colorBgView()->frame(), ui::Rect::make(w - 30, 0, 30, 25));
    EXPECT_EQ(right->colorLbl()->center(), (ui::Point{w - 10, 10}));
    EXPECT_EQ(right->colorLbl()->transformAngle(), 0.8653981633974482);
    EXPECT_TRUE(tile(2)->colorLbl()->isHidden());

    // Reused for an item without a tag: no triangle left behind.
    auto plain = sectionOf(14, 3, "", 2, 1.0);
    cell->relayoutSubViews(plain);
    cell->collectionView()->layoutIfNeeded();
    for (int i = 0; i < 3; ++i) {
        // After a refill with untagged items, every label is hidden and no triangle remains in any
        // content view, so a reused tile does not keep an old tag.
        EXPECT_TRUE(tile(i)->colorLbl()->isHidden()) << i;
        for (const auto& view : tile(i)->contentView()->subviews())
            EXPECT_FALSE(std::dynamic_pointer_cast<kvn::TrangleCustomView>(view)) << i;
    }
}

TEST_F(GridCellsTest, TrianglePointsAndDefaultColour) {
    auto triangle = kvn::TrangleCustomView::create();
    triangle->setIsLeft(true);
    const auto leftPoints = triangle->points();
    // A left triangle has corners at (0,25) and (30,0); set to the right, its first point moves to
    // (30,25).
    EXPECT_EQ(leftPoints[1], (ui::Point{0, 25}));
    EXPECT_EQ(leftPoints[2], (ui::Point{30, 0}));
    triangle->setIsLeft(false);
    EXPECT_EQ(triangle->points()[0], (ui::Point{30, 25}));
    EXPECT_TRUE(triangle->backgroundColor().isClear());
}

TEST_F(GridCellsTest, GroupedTilesArePackedPerRow) {
    const struct {
        Width screen;
        double wide, narrow, height;
        std::vector<double> xs, widths;
        double end;
    } cases[] = {
        {kWidths[1], 172, 100, 130, {0, 172, 272}, {171.5, 99.5, 100}, 372},
        {kWidths[0], 146, 86, 320.0 / 375 * 130, {0, 146, 232}, {145.5, 85.5, 86}, 318},
        {kWidths[2], 189, 111, 414.0 / 375 * 130, {0, 189, 300}, {188.5, 110.5, 111}, 411},
    };
    for (const auto& c : cases) {
        screen(c.screen);
        const auto cell = cellFor<kvn::LayoutCell6>(sectionOf(6, 5, "超市惠"));
        const auto list = cell->collectionView()->collectionViewLayout()->layoutAttributesForElementsInRect(
            ui::Rect::make(0, 0, c.screen.w, 1000));
        ASSERT_EQ(list.size(), 5u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(list[i].frame.x(), c.xs[i], kTolerance) << c.screen.w << " tile " << i;
            EXPECT_NEAR(list[i].frame.width(), c.widths[i], kTolerance) << c.screen.w << " tile " << i;
            EXPECT_NEAR(list[i].frame.height(), c.height, kTolerance);
        }
        EXPECT_NEAR(list[2].frame.maxX(), c.end, kTolerance);
        // The lone last row: its two tiles packed from the left.
        EXPECT_EQ(list[3].frame.x(), 0);
        // The second tile of the lone last row starts at the truncated sum of the first tile's x
        // and the wide slot, e.g. 172 at 375.
        EXPECT_NEAR(list[4].frame.x(), std::trunc(list[3].frame.x() + c.wide), kTolerance);
    }
    screen(kWidths[1]);
    // With a title: 45.5 + 2 * 130 = 305.5. Without a title: 10 + 260 = 270.
    EXPECT_NEAR(LayoutCell::getCellHeight(sectionOf(6, 5, "超市惠")), 305.5, kTolerance);
    EXPECT_NEAR(LayoutCell::getCellHeight(sectionOf(6, 5)), 270, kTolerance);
    screen(kWidths[0]);
    // At 320 with three tiles: 45.5 + 110.933 = 156.433.
    EXPECT_NEAR(LayoutCell::getCellHeight(sectionOf(6, 3, "超市惠")), 156.4333333, kTolerance);
    // Exactly three: the second and third are pulled whatever their widths.
    const auto three = cellFor<kvn::LayoutCell6>(sectionOf(6, 3));
    const auto list = three->collectionView()->collectionViewLayout()->layoutAttributesForElementsInRect(
        ui::Rect::make(0, 0, 320, 1000));
    ASSERT_EQ(list.size(), 3u);
    // At 320 the second of exactly three tiles starts at 146, the wide slot width there.
    EXPECT_EQ(list[1].frame.x(), 146);
    EXPECT_EQ(three->collectionView()->frame().y(), 10);
}

TEST_F(GridCellsTest, TapsReportTheirItems) {
    screen(kWidths[1]);
    for (int type : {2, 4, 6, 8, 9, 10, 11, 14}) {
        delegate->selected.clear();
        const auto cell = cellFor<kvn::CollectionLayoutCell>(sectionOf(type, 3, "标题"));
        // For every type in the list, tapping index 2 reports item2 through the delegate.
        ASSERT_TRUE(cell->collectionView()->simulateTapOnItem({0, 2})) << type;
        ASSERT_EQ(delegate->selected.size(), 1u) << type;
        EXPECT_EQ(delegate->selected[0]->title, "item2") << type;
    }
}

}  // namespace
