// The dispatcher, the base cell's header and accessors, carousels and tickers.

#include <gtest/gtest.h>

#include <cmath>

#include "LayoutSections.h"
#include "home/HomeServices.h"
#include "home/LayoutCell.h"
#include "home/LayoutCell1.h"
#include "home/LayoutCell12.h"
#include "home/LayoutCell15.h"
#include "home/LayoutCell16.h"
#include "home/LayoutCell3.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "shell/PTLNavigationController.h"
#include "shell/RoutingServices.h"
#include "shell/StandInScreens.h"
#include "shell/TSVRootViewController.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

namespace {

using kvn::ActivityModel;
using kvn::LayoutCell;
using kvn::LayoutSection;

using hometest::RecordingDelegate;
using hometest::sectionOf;

// A table showing sections through the dispatcher, one section a row.
class LayoutTable : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    // Indexed by the index path's section. numberOfSectionsInTableView reports its size, so the
    // table asks only for sections it holds.
    kvn::ActivityLayout sections;
    // One delegate is shared by every cell this source hands out, so tests can read all taps from
    // source->delegate->selected.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    int numberOfSectionsInTableView(ui::TableView&) override { return static_cast<int>(sections.size()); }
    int numberOfRowsInSection(ui::TableView&, int) override { return 1; }
    // The dispatcher picks the cell class from the section's type. The delegate is set again on
    // each call, so a cell taken back from the reuse pool still reports to this source.
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override {
        auto cell = LayoutCell::getCellForTableView(table, sections[path.section]);
        cell->setDegate(delegate);
        return cell;
    }
    double heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override {
        // Row height comes from the same static getCellHeight that shownCell uses for a cell's
        // frame, so a table row and a lone cell are laid out alike.
        return LayoutCell::getCellHeight(sections[path.section]);
    }
};

class LayoutCellTest : public kvntest::TempHomeTest {
protected:
    // Each test starts from the registered layout classes and a fresh 375-wide table. The table is
    // 2000 tall, so every row in these tests lies inside it and is built on layout.
    void SetUp() override {
        // Must run before any cell is asked for, or the dispatcher finds no class and falls back
        // to the plain LayoutCell of height 0.
        kvn::registerLayoutCells();
        table = ui::TableView::create(ui::Rect::make(0, 0, 375, 2000));
        source = std::make_shared<LayoutTable>();
        // The table is handed the same source object as its data source and its delegate. The
        // fixture keeps it alive through `source`.
        table->setDataSource(source);
        table->setDelegate(source);
    }
    void TearDown() override {
        // Several tests call setMainSize or set a tab shell; both are undone here so the next test
        // sees the defaults again.
        ui::Screen::resetMainSize();
        kvn::RoutingServices::reset();
    }
    // The cell of a lone section.
    std::shared_ptr<LayoutCell> cellFor(const LayoutSection& section) {
        // Goes straight to the dispatcher with the fixture's table, bypassing LayoutTable, so no
        // delegate is set on the returned cell.
        return LayoutCell::getCellForTableView(*table, section);
    }
    template <class T>
    std::shared_ptr<T> cellAs(const LayoutSection& section) {
        auto cell = std::dynamic_pointer_cast<T>(cellFor(section));
        // EXPECT_TRUE records a failed cast but lets the test go on, so callers get null back and
        // must check it before use.
        EXPECT_TRUE(cell);
        return cell;
    }
    // A cell framed at its row height and laid out, as the table shows it.
    template <class T>
    std::shared_ptr<T> shownCell(const LayoutSection& section) {
        auto cell = cellAs<T>(section);
        // Stops at a failed cast before the cell is framed or laid out.
        if (!cell) return cell;
        // Width follows Screen::main, so it tracks setMainSize; height is the dispatcher's row
        // height for this section.
        cell->setFrame(ui::Rect::make(0, 0, ui::Screen::main().size().width, LayoutCell::getCellHeight(section)));
        // Forces layout now, so frames read by the test are the final ones.
        cell->layoutIfNeeded();
        return cell;
    }

    // Puts `cell` in a window: tickers roll only there.
    template <class T>
    std::shared_ptr<T> onScreen(std::shared_ptr<T> cell) {
        // The window is made once per test on the first call and shown; later calls add cells to
        // the same window.
        if (!window) {
            window = ui::Window::create(ui::Rect::make(0, 0, 375, 667));
            window->setHidden(false);
        }
        if (cell) window->addSubview(cell);
        return cell;
    }

    // Virtual time for the tests: advancing it fires the ticker rolls and the delayed page push.
    kvntest::VirtualClock clock;
    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<LayoutTable> source;
    std::shared_ptr<ui::Window> window;
};

// A class the dispatcher may find under a name it asks for.
class StandInCell : public LayoutCell {
public:
    using LayoutCell::LayoutCell;
    // Passes the section's own model type back in, so the type check in setHeightForLayoutCell
    // always matches. The height is then 33 for a section with a header and items, and 0
    // otherwise.
    static double calculateHeightLayoutCell(const LayoutSection& section) {
        return setHeightForLayoutCell(33, &section, getLayoutMdodel(&section));
    }
    // Counts each fill, so a test can prove that a reused cell was filled again.
    void relayoutSubViews(const LayoutSection& section) override {
        setDataSource(section);
        ++fills;
    }
    // Builds the common header and adds a collection view under contentView, so the header test
    // can read where the collection is moved to.
    void setup() override {
        LayoutCell::setup();
        createHomeDefaultHeaderView();
        setCollectionView(ui::CollectionView::create(ui::Rect::make(0, 0, 320, 100)));
        contentView()->addSubview(collectionView());
    }
    int fills = 0;
};

// Type n maps to "LayoutCell" plus n. Type 7 shares "LayoutCell2", and types 0 or below, 13 and 19
// fall back to the plain "LayoutCell". So 12 gives "LayoutCell12", 7 gives "LayoutCell2" and -1
// gives "LayoutCell".
TEST_F(LayoutCellTest, ClassNamesOfLayoutTypes) {
    for (int type = -1; type <= 19; ++type) {
        std::string expected = "LayoutCell" + std::to_string(type);
        if (type == 7) expected = "LayoutCell2";
        if (type <= 0 || type == 13 || type == 19) expected = "LayoutCell";
        EXPECT_EQ(LayoutCell::classNameForLayoutType(type), expected) << type;
    }
}

TEST_F(LayoutCellTest, DispatchFromMinusOneToNineteen) {
    for (int type = -1; type <= 19; ++type) {
        const auto section = sectionOf(type, 2);
        const auto cell = cellFor(section);
        const std::string name = LayoutCell::classNameForLayoutType(type);
        // A name counts as registered only when it is not the base name and ClassRegistry knows
        // it. An unregistered name must yield the base cell, with a height of 0.
        const bool registered = name != "LayoutCell" && ui::ClassRegistry::shared().isRegistered(name);
        EXPECT_EQ(cell->reuseIdentifier(), registered ? name : "LayoutCell") << type;
        // Every dispatched cell, registered or not, has no selection highlight.
        EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None) << type;
        if (!registered) EXPECT_EQ(LayoutCell::getCellHeight(section), 0) << type;
        else EXPECT_GT(LayoutCell::getCellHeight(section), 0) << type;
    }
    // Classes of this issue.
    EXPECT_TRUE(std::dynamic_pointer_cast<kvn::LayoutCell12>(cellFor(sectionOf(12, 1))));
    EXPECT_TRUE(std::dynamic_pointer_cast<kvn::LayoutCell16>(cellFor(sectionOf(16, 1))));

    // Type 7 is shown by the class registered as "LayoutCell2".
    LayoutCell::registerLayoutCell<StandInCell>("LayoutCell2");
    // StandInCell was registered under "LayoutCell2" just above, so type 7 now gets that class.
    // Its calculateHeightLayoutCell gives the 33 checked below, which shows the dispatcher takes
    // the height from the registered class.
    const auto seven = cellFor(sectionOf(7, 1));
    EXPECT_TRUE(std::dynamic_pointer_cast<StandInCell>(seven));
    EXPECT_EQ(seven->reuseIdentifier(), "LayoutCell2");
    EXPECT_EQ(LayoutCell::getCellHeight(sectionOf(7, 1)), 33);
    // Drops StandInCell and registers the layout classes again, so the later cases see the normal
    // class under "LayoutCell2".
    ui::ClassRegistry::shared().unregisterClass("LayoutCell2");
    kvn::registerLayoutCells();

    // No header: a plain, unfilled cell of height 0.
    const LayoutSection headless;
    EXPECT_EQ(cellFor(headless)->reuseIdentifier(), "LayoutCell");
    EXPECT_EQ(LayoutCell::getCellHeight(headless), 0);
}

TEST_F(LayoutCellTest, DequeuedCellsAreFilledAgain) {
    LayoutCell::registerLayoutCell<StandInCell>("LayoutCell2");
    // With prefix "first", item i is titled "first" plus i. The refill below uses "second" with
    // three items.
    source->sections = {sectionOf(2, 2, "", 2, 1.0, "first")};
    table->layoutIfNeeded();
    const auto cell = std::dynamic_pointer_cast<StandInCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    source->sections = {sectionOf(2, 3, "", 2, 1.0, "second")};
    // Reloading makes the table dequeue by reuse identifier, so the same StandInCell returns and
    // relayoutSubViews runs a second time.
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), cell) << "the same cell, from the pool";
    EXPECT_EQ(cell->fills, 2);
    // Item index 2 exists only in the three-item refill, so its title "second2" shows the cell
    // holds the new section.
    EXPECT_EQ(cell->getActivityModel(2, 2)->title, "second2");
    EXPECT_EQ(cell->degate(), source->delegate);
    ui::ClassRegistry::shared().unregisterClass("LayoutCell2");
    kvn::registerLayoutCells();
}

TEST_F(LayoutCellTest, AccessorsAnswerOnlyForTheirOwnType) {
    auto cell = cellFor(sectionOf(16, 2));
    // Accessors return data only when the type asked for equals the section's type and the index
    // is in range. For two items of type 16, index 1 answers, while index 2, index -1 and type 15
    // give null.
    EXPECT_EQ(cell->getActivityModel(1, 16)->title, "item1");
    EXPECT_FALSE(cell->getActivityModel(2, 16));
    EXPECT_FALSE(cell->getActivityModel(-1, 16));
    EXPECT_FALSE(cell->getActivityModel(0, 15));
    EXPECT_EQ(cell->getCollectionViewCountType(16), 2);
    EXPECT_EQ(cell->getCollectionViewCountType(3), 0);
    EXPECT_EQ(cell->getLayoutModelType(16), cell->dataSource()->layoutModel);
    EXPECT_FALSE(cell->getLayoutModelType(1));

    // With a null section or one without a model, the type read is 0.
    EXPECT_EQ(LayoutCell::getLayoutMdodel(nullptr), 0);
    const LayoutSection headless;
    EXPECT_EQ(LayoutCell::getLayoutMdodel(&headless), 0);
    const auto three = sectionOf(3, 1);
    // The given height comes back only when the section is non-null, its model type equals the
    // type passed and it has at least one item. A type mismatch, a null section or zero items give
    // 0.
    EXPECT_EQ(LayoutCell::setHeightForLayoutCell(44, &three, 3), 44);
    EXPECT_EQ(LayoutCell::setHeightForLayoutCell(44, &three, 4), 0);
    EXPECT_EQ(LayoutCell::setHeightForLayoutCell(44, nullptr, 3), 0);
    const auto empty = sectionOf(3, 0);
    EXPECT_EQ(LayoutCell::setHeightForLayoutCell(44, &empty, 3), 0);
}

TEST_F(LayoutCellTest, RowHeightsAtThreeWidths) {
    const struct {
        double width;
        double banner, lowerBanner;
    } widths[] = {{320, 153.6, 95.333333333333}, {375, 180, 110}, {414, 198.72, 120.4}};
    for (const auto& w : widths) {
        // The heights read the main screen's width, so each width is set before its rows are
        // measured.
        ui::Screen::setMainSize({w.width, w.width == 320 ? 568.0 : w.width == 375 ? 667.0 : 736.0});
        EXPECT_NEAR(LayoutCell::getCellHeight(sectionOf(1, 3)), w.banner, 1e-9) << w.width;
        // A type 1 carousel keeps its banner height with no items. Types 3, 15 and 16 drop to 0
        // when empty, as checked below.
        EXPECT_NEAR(LayoutCell::getCellHeight(sectionOf(1, 0)), w.banner, 1e-9) << "a carousel without items";
        EXPECT_NEAR(LayoutCell::getCellHeight(sectionOf(12, 2)), w.lowerBanner, 1e-9) << w.width;
        EXPECT_EQ(LayoutCell::getCellHeight(sectionOf(3, 1)), 44);
        EXPECT_EQ(LayoutCell::getCellHeight(sectionOf(15, 1)), 70);
        EXPECT_EQ(LayoutCell::getCellHeight(sectionOf(16, 3)), 60);
        for (int type : {3, 15, 16}) EXPECT_EQ(LayoutCell::getCellHeight(sectionOf(type, 0)), 0) << type;
        // These types fall back to the base cell, whose height is 0 whatever the item count.
        for (int type : {13, 0, -1, 19}) EXPECT_EQ(LayoutCell::getCellHeight(sectionOf(type, 2)), 0) << type;
    }
}

TEST_F(LayoutCellTest, CommonHeaderShowsTitleInItsColourAndMovesTheCollection) {
    LayoutCell::registerLayoutCell<StandInCell>("LayoutCell2");
    const struct {
        std::optional<std::string> title;
        std::optional<std::string> color;
        bool shown;
        ui::Color expected;
    } cases[] = {
        {"精选", std::nullopt, true, ui::Color::rgba(0x2a / 255.0, 0xb3 / 255.0, 0xfc / 255.0)},
        {"精选", std::string(""), true, ui::Color::clear()},
        {"精选", std::string("#FF0000"), true, ui::Color::rgba(1, 0, 0)},
        {"精选", std::string("red"), true, ui::Color::clear()},
        {std::string(""), std::string("#FF0000"), false, ui::Color::clear()},
        {std::nullopt, std::nullopt, false, ui::Color::clear()},
    };
    // A missing colour gives the default tint and a "#RRGGBB" string is read as hex. An empty or
    // non-hex colour comes out clear. A missing or empty title hides the header.
    for (const auto& c : cases) {
        auto section = sectionOf(2, 2);
        section.layoutModel->title = c.title;
        section.layoutModel->titleColor = c.color;
        auto cell = std::dynamic_pointer_cast<StandInCell>(cellFor(section));
        ASSERT_TRUE(cell);
        // Applies the title and colour of the type-2 model just edited in the section.
        cell->updateHomeDefaultHeaderViewType(2);
        cell->setFrame(ui::Rect::make(0, 0, 375, 200));
        cell->layoutIfNeeded();
        const auto container = cell->headerView()->superview();
        EXPECT_EQ(container->frame().height(), 45) << "the container keeps its height";
        // When the header is shown, the collection sits at 45.5, just under the 45-point
        // container. When hidden, it moves up to 10.
        EXPECT_EQ(cell->collectionView()->frame().y(), c.shown ? 45.5 : 10);
        EXPECT_EQ(cell->headerView()->frame().height(), c.shown ? 35 : 0);
        EXPECT_EQ(cell->headerView()->isHidden(), !c.shown);
        if (!c.shown) continue;
        // Rounds each channel to 0–255, so small float differences from parsing colours do not
        // fail the comparison.
        const auto tint = [](const ui::Color& k) { return std::array{std::lround(k.r * 255), std::lround(k.g * 255),
                                                                      std::lround(k.b * 255), std::lround(k.a * 255)}; };
        EXPECT_EQ(tint(cell->headerTitleLab()->textColor()), tint(c.expected)) << c.color.value_or("nil");
        EXPECT_EQ(tint(cell->leftLineView()->backgroundColor()), tint(c.expected));
        EXPECT_EQ(tint(cell->rightLineView()->backgroundColor()), tint(c.expected));
        EXPECT_EQ(cell->headerTitleLab()->text(), "精选");
        // The header is as wide as its title, centred, with the lines 16 points outside it.
        const auto header = cell->headerView()->frame();
        EXPECT_NEAR(header.x() + header.width() / 2, 375.0 / 2, 1e-9);
        EXPECT_EQ(header.width(), cell->headerTitleLab()->frame().width());
        // Line frames are measured from the header's left edge: the left line ends 16 points
        // before it and the right line starts 16 points past its width.
        EXPECT_EQ(cell->leftLineView()->frame().maxX(), -16);
        EXPECT_EQ(cell->rightLineView()->frame().x(), header.width() + 16);
    }
    ui::ClassRegistry::shared().unregisterClass("LayoutCell2");
    kvn::registerLayoutCells();
}

TEST_F(LayoutCellTest, HeaderPagesOpenOnTheTabShellsNavigation) {
    kvntest::registerStandInScreens();
    auto shell = kvn::TSVRootViewController::create(kvn::RootTypeMain);
    auto nav = kvn::PTLNavigationController::create(shell);
    // Pages open on the navigation stack of whatever tab shell this closure returns; TearDown
    // clears it.
    kvn::RoutingServices::shared().tabShell = [shell] { return shell; };
    auto section = sectionOf(16, 1);
    section.layoutModel->url = "";
    auto cell = cellFor(section);
    // With an empty url nothing is pushed and the stack keeps only the shell.
    cell->gotoLayoutModelType(16);
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "an empty url opens nothing";
    section.layoutModel->url = "http://carrier.test/more.html";
    // Asked again, so the cell is filled from the section that now carries the url.
    cell = cellFor(section);
    cell->gotoLayoutModelType(15);
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "another type opens nothing";
    cell->gotoLayoutModelType(16);
    // The push is seen only after virtual time runs, so the clock moves 1 second before the top
    // screen is read.
    clock.advance(1);
    auto page = std::dynamic_pointer_cast<kvntest::StandInWebPage>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->urlHome(), "http://carrier.test/more.html");
    // The pushed page gets only the url: no message and no title.
    EXPECT_FALSE(page->mesStr());
    EXPECT_FALSE(page->STitle());
}

// ---- carousels ----------------------------------------------------------------------

TEST_F(LayoutCellTest, CarouselShowsOnePicturePerItemPlaceholderForMissingOnes) {
    auto section = sectionOf(1, 3);
    (*section.activityModels)[1]->picUrl = "";
    (*section.activityModels)[2]->picUrl = std::nullopt;
    auto cell = cellAs<kvn::LayoutCell1>(section);
    const auto& banner = cell->cycleScrollView();
    EXPECT_EQ(banner->imageURLStrings(),
              (std::vector<std::string>{"http://pictures.test/0.png", "http:", "http:"}));
    EXPECT_EQ(banner->autoScrollTimeInterval(), 3.8);
    EXPECT_EQ(banner->pageControlStyle(), ui::CycleBannerPageControlStyle::Animated);
    EXPECT_EQ(banner->pageControlAlignment(), ui::CycleBannerPageControlAlignment::Center);
    EXPECT_EQ(banner->placeholderImage(), ui::Image::named("默认占位图片"));
    // The placeholder must also resolve to a real image, not just compare equal to another failed
    // lookup.
    EXPECT_TRUE(banner->placeholderImage());
    EXPECT_EQ(banner->currentPageDotImage(), ui::Image::named("paging_solid_white"));

    cell->setDegate(source->delegate);
    cell->didSelectItemAtIndex(*banner, 2);
    ASSERT_EQ(source->delegate->selected.size(), 1u);
    EXPECT_EQ(source->delegate->selected[0], (*section.activityModels)[2]);
    // Index 3 is past the three items, so the delegate hears nothing.
    cell->didSelectItemAtIndex(*banner, 3);
    EXPECT_EQ(source->delegate->selected.size(), 1u) << "past the items: nothing";

    const auto single = cellAs<kvn::LayoutCell1>(sectionOf(1, 1));
    EXPECT_EQ(single->cycleScrollView()->numberOfPages(), 1);
}

TEST_F(LayoutCellTest, LowerCarouselSitsUnderTheGrayBandWithGrayDots) {
    auto cell = cellAs<kvn::LayoutCell12>(sectionOf(12, 2));
    cell->setFrame(ui::Rect::make(0, 0, 375, 110));
    cell->layoutIfNeeded();
    const auto& banner = cell->cycleScrollView();
    // The banner starts 10 points down, leaving the band of contentView's colour above it. 10 +
    // 100 is the 110 row height at width 375.
    EXPECT_EQ(banner->frame(), ui::Rect::make(0, 10, 375, 100));
    EXPECT_EQ(banner->currentPageDotImage(), ui::Image::named("paging_solid_gray"));
    EXPECT_EQ(banner->pageDotImage(), ui::Image::named("paging_hollow_gray"));
    EXPECT_EQ(cell->contentView()->backgroundColor(), ui::Color::hex(0xEDEDED));
    EXPECT_EQ(cell->contentView()->subviews().back(), banner) << "in front of the band";
    EXPECT_EQ(banner->placeholderImage(), ui::Image::named("默认占位图片")) << "set after the dots";
}

// ---- tickers ------------------------------------------------------------------------

TEST_F(LayoutCellTest, TickerWidthsComeFromTheCellsOwnWidth) {
    const struct {
        double screen;
        double three, fifteen, sixteen;
    } cases[] = {{320, 164, 160, 160}, {375, 214, 180, 180}, {414, 214, 180, 180}};
    for (const auto& c : cases) {
        ui::Screen::setMainSize({c.screen, c.screen == 320 ? 568.0 : c.screen == 375 ? 667.0 : 736.0});
        // New cells: the ticker width is fixed when a cell is made.
        table = ui::TableView::create(ui::Rect::make(0, 0, c.screen, 600));
        const auto three = cellAs<kvn::LayoutCell3>(sectionOf(3, 2));
        EXPECT_EQ(three->tickerWidth(), c.three);
        // Type 3's ticker starts 106 points in; types 15 and 16 start at 95. All start half a
        // point down.
        EXPECT_EQ(three->mainScorllView()->frame(), ui::Rect::make(106, 0.5, c.three, 43));
        const auto fifteen = cellAs<kvn::LayoutCell15>(sectionOf(15, 2));
        EXPECT_EQ(fifteen->mainScorllView()->frame(), ui::Rect::make(95, 0.5, c.fifteen, 59));
        const auto sixteen = cellAs<kvn::LayoutCell16>(sectionOf(16, 2));
        EXPECT_EQ(sixteen->mainScorllView()->frame(), ui::Rect::make(95, 0.5, c.sixteen, 59));
        // A winners page is as wide as the ticker but 60 tall, one point more than the 59-point
        // ticker frame.
        EXPECT_EQ(sixteen->mainScorllView()->pageAtIndex(0)->frame().size, (ui::Size{c.sixteen, 60}));
    }
}

TEST_F(LayoutCellTest, ASingleItemRollsBetweenTwoPagesForTypesThreeAndFifteen) {
    for (int type : {3, 15}) {
        const auto section = sectionOf(type, 1);
        auto cell = type == 3 ? std::static_pointer_cast<kvn::TickerLayoutCell>(shownCell<kvn::LayoutCell3>(section))
                              : std::static_pointer_cast<kvn::TickerLayoutCell>(shownCell<kvn::LayoutCell15>(section));
        ASSERT_TRUE(cell);
        // A single item is listed twice in communityTitleArr, so the ticker has two pages to roll
        // between, while the section keeps its one item.
        EXPECT_EQ(cell->communityTitleArr().size(), 2u) << type;
        EXPECT_EQ(cell->mainScorllView()->numberOfPages(), 2) << type;
        EXPECT_EQ(section.activityModels->size(), 1u) << "the section itself is not changed";
        cell->setDegate(source->delegate);
        source->delegate->selected.clear();
        cell->mainScorllView()->simulateTap();
        // 4.5 seconds covers the 4-second roll interval plus its animation. Whichever page is then
        // current, both taps must report the one item.
        clock.advance(4.5);  // the roll and its animation
        cell->mainScorllView()->simulateTap();
        ASSERT_EQ(source->delegate->selected.size(), 2u) << type;
        EXPECT_EQ(source->delegate->selected[0], section.activityModels->front());
        EXPECT_EQ(source->delegate->selected[1], section.activityModels->front());
    }
    auto sixteen = cellAs<kvn::LayoutCell16>(sectionOf(16, 1));
    // Type 16 does not duplicate a single item.
    EXPECT_EQ(sixteen->communityTitleArr().size(), 1u);
}

TEST_F(LayoutCellTest, NewsFlashPagesShowBadgeAndTitle) {
    auto cell = cellAs<kvn::LayoutCell3>(sectionOf(3, 3));
    ASSERT_EQ(cell->mainScorllView()->numberOfPages(), 3);
    const auto page = cell->mainScorllView()->pageAtIndex(2);
    ASSERT_EQ(page->subviews().size(), 2u);
    const auto badge = std::dynamic_pointer_cast<ui::Label>(page->subviews()[0]);
    const auto title = std::dynamic_pointer_cast<ui::Label>(page->subviews()[1]);
    EXPECT_EQ(badge->text(), "精");
    // The badge is 13 wide and the title starts at 23, leaving 10 points between them. The title's
    // width is the ticker width less 43, here 214 − 43 = 171.
    EXPECT_EQ(badge->frame(), ui::Rect::make(0, 0, 13, 44));
    EXPECT_EQ(title->text(), "item2");
    EXPECT_EQ(title->frame(), ui::Rect::make(23, 0, 214 - 43, 44));
    EXPECT_EQ(title->textColor(), ui::Color::hex(0x333333));
}

TEST_F(LayoutCellTest, WinnersListShowsTwoItemsAPageAndReportsTheFirst) {
    // onScreen is needed here: the tap after the clock advance depends on the ticker having
    // rolled.
    auto cell = onScreen(shownCell<kvn::LayoutCell16>(sectionOf(16, 3)));
    const auto& ticker = cell->mainScorllView();
    // Two items a page, so three items make ceil(3/2) = 2 pages. The second page keeps its empty
    // second row of labels.
    ASSERT_EQ(ticker->numberOfPages(), 2);
    auto texts = [&](int pageIndex) {
        std::vector<std::string> out;
        for (const auto& view : ticker->pageAtIndex(pageIndex)->subviews())
            if (auto label = std::dynamic_pointer_cast<ui::Label>(view)) out.push_back(label->text());
        return out;
    };
    EXPECT_EQ(texts(0), (std::vector<std::string>{"item0", "item0 intro", "item1", "item1 intro"}));
    EXPECT_EQ(texts(1), (std::vector<std::string>{"item2", "item2 intro", "", ""})) << "an empty second row";
    EXPECT_EQ(ticker->pageAtIndex(1)->subviews().size(), 6u) << "two dots and four labels";

    cell->setDegate(source->delegate);
    ticker->simulateTap();
    clock.advance(4.5);  // the roll and its animation
    EXPECT_EQ(ticker->currentIndex(), 1);
    ticker->simulateTap();
    ASSERT_EQ(source->delegate->selected.size(), 2u);
    EXPECT_EQ(source->delegate->selected[0]->title, "item0");
    // A tap reports the first item of the current page: page 1 reports item 1 × 2 = 2.
    EXPECT_EQ(source->delegate->selected[1]->title, "item2") << "page 1 reports item 2";

    // With 4 items, two full pages.
    cell = cellAs<kvn::LayoutCell16>(sectionOf(16, 4));
    // Four items fill exactly two pages, so the count matches the three-item case.
    EXPECT_EQ(cell->mainScorllView()->numberOfPages(), 2);
}

TEST_F(LayoutCellTest, ATapPastTheItemsReachesTheDelegateWithNone) {
    // A refill with fewer items while the ticker stands on a later page.
    auto cell = onScreen(cellAs<kvn::LayoutCell15>(sectionOf(15, 3)));
    cell->setDegate(source->delegate);
    // Rolls fall at 4 and 8 seconds, so 8.5 leaves the ticker on page 2 once the second animation
    // ends.
    clock.advance(8.5);   // the second roll and its animation
    ASSERT_EQ(cell->mainScorllView()->currentIndex(), 2);
    // The refill has two items while the ticker still stands on page 2, so the tap below has no
    // item and the delegate gets null.
    cell->setDataSource(sectionOf(15, 2));
    cell->mainScorllView()->simulateTap();
    ASSERT_EQ(source->delegate->selected.size(), 1u);
    EXPECT_FALSE(source->delegate->selected[0]);
}

TEST_F(LayoutCellTest, TickersRollEveryFourSecondsAfterAFill) {
    auto cell = onScreen(cellAs<kvn::LayoutCell15>(sectionOf(15, 3)));
    const auto& ticker = cell->mainScorllView();
    // The first roll comes 4 seconds after the fill, so at 3.9 seconds the ticker has not moved
    // and at 4.1 it has.
    clock.advance(3.9);
    EXPECT_EQ(ticker->currentIndex(), 0);
    clock.advance(0.2);
    EXPECT_EQ(ticker->currentIndex(), 1);
    clock.advance(4);
    EXPECT_EQ(ticker->currentIndex(), 2);
    // An empty refill stops the rolling.
    cell->relayoutSubViews(sectionOf(15, 0));
    // Zero items leave no pages, and the timer is stopped rather than rolling over nothing.
    EXPECT_EQ(ticker->numberOfPages(), 0);
    EXPECT_FALSE(ticker->isRolling());
}

TEST_F(LayoutCellTest, LongWinnerNamesAreMaskedInUtf16Units) {
    const struct {
        std::optional<std::string> title;
        std::optional<std::string> shown;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"123456789", "123456789"},
        {"1234567890", "12******90"},
        {"13812345678", "13******678"},
        {"张三丰李四王五赵六钱", "张三******六钱"},
        // A pair cut by the mask's edge is covered whole (one "*" a unit).
        {"1😀345678901", "1*******8901"},
        {"1234567😀01", "12*******01"},
        {"12😀4567890", "12******890"},
    };
    // Names of nine units or fewer are kept whole. Ten units keep 2 + 6 stars + 2, and eleven keep
    // 2 + 6 + 3, counted in UTF-16 units. In "1234567😀01" the last three units start inside the
    // emoji, so the mask grows over it to 7 stars and "01" is kept.
    for (const auto& c : cases) EXPECT_EQ(kvn::LayoutCell16::maskedName(c.title), c.shown) << c.title.value_or("nil");
}

}  // namespace
