#include "shell/MySuperViewController.h"

#include <gtest/gtest.h>

#include "platform/foundation/Date.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "shell/PTLNavigationController.h"
#include "shell/StandInScreens.h"
#include "shell/TSVRootViewController.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

namespace {

using kvn::MySuperViewController;

// A screen that counts what its bar's buttons reach.
class CountingScreen : public MySuperViewController {
public:
    // Counts the taps and keeps the sender, so the test can see that the right button passes
    // itself.
    void rightBarButtonItemClick(ui::Button& sender) override {
        ++rightTaps;
        lastSender = &sender;
    }
    // Replaces the close handler, whose default leaves the navigation stack unchanged.
    void close() override { ++closeTaps; }
    int rightTaps = 0;
    int closeTaps = 0;
    ui::Button* lastSender = nullptr;
};

class BaseScreenTest : public kvntest::VirtualClockTest {
protected:
    BaseScreenTest() {
        // 375 by 667 is the default size; the width-parameter tests set their own size on top of
        // it, and the destructor resets it.
        ui::Screen::setMainSize({375, 667});
        ui::Application::shared().reset();
    }
    ~BaseScreenTest() override {
        ui::Application::shared().reset();
        ui::Screen::resetMainSize();
    }
    // A base screen in a shown window, laid out.
    std::shared_ptr<MySuperViewController> shownScreen() {
        auto screen = MySuperViewController::create();
        // nav and window are kept as members, so the hierarchy outlives this call.
        nav = kvn::PTLNavigationController::create(screen);
        window = ui::Window::create();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        return screen;
    }
    // Laying out the window settles the frame of every bar subview, and the frame checks come
    // after this.
    void layout() { window->layoutIfNeeded(); }

    std::shared_ptr<kvn::PTLNavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

// ---- the bar and its parts, on a narrow and a regular screen ----

class BarOnScreenWidth : public BaseScreenTest, public ::testing::WithParamInterface<double> {};

TEST_P(BarOnScreenWidth, TitleOnlyBarIsRedAndCentred) {
    const double width = GetParam();
    // A 320-point width pairs with a 568 height, and any other width with 667.
    ui::Screen::setMainSize({width, width == 320 ? 568.0 : 667.0});
    auto screen = shownScreen();
    screen->createNavigationBarWithTitle("账户");
    layout();

    auto bar = screen->navBarView();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->superview(), screen->view());
    EXPECT_EQ(bar->frame(), ui::Rect::make(0, 0, width, 64));
    EXPECT_EQ(bar->backgroundColor(), ui::Color::hex(0xF64141));

    auto title = screen->titleLab();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->superview(), bar);
    EXPECT_EQ(title->text(), "账户");
    EXPECT_EQ(title->textColor(), ui::Color::white());
    EXPECT_EQ(title->font(), ui::Font::system(17));
    EXPECT_EQ(title->textAlignment(), ui::TextAlignment::Center);
    // The title leaves 60 points on each side, which makes it 200 wide on 320 and 255 on 375.
    EXPECT_EQ(title->frame(), ui::Rect::make(60, 20, width - 120, 44));

    // A bar with only a title gets no buttons.
    EXPECT_EQ(screen->leftBtn(), nullptr);
    EXPECT_EQ(screen->rightBtn(), nullptr);
    EXPECT_EQ(screen->closeBtn(), nullptr);
}

TEST_P(BarOnScreenWidth, BarIsMadeOnceButEveryTitleCallAddsALabel) {
    auto screen = shownScreen();
    // createNaBarView reuses the existing bar, but each title call adds a new label to it, and
    // titleLab follows the latest one.
    screen->createNaBarView();
    auto bar = screen->navBarView();
    screen->createNavigationBarWithTitle("一");
    auto first = screen->titleLab();
    screen->createNavigationBarWithTitle("二");
    screen->createNaBarView();

    EXPECT_EQ(screen->navBarView(), bar);
    int bars = 0;
    // Counts the bar by pointer among the view's subviews, to show it was added only once.
    for (const auto& v : screen->view()->subviews()) bars += v == bar;
    EXPECT_EQ(bars, 1);
    ASSERT_EQ(bar->subviews().size(), 2u);
    EXPECT_EQ(bar->subviews()[0], first);
    EXPECT_EQ(bar->subviews()[1], screen->titleLab());
    EXPECT_EQ(screen->titleLab()->text(), "二");
}

TEST_P(BarOnScreenWidth, RightPictureButtonIsMadeOnceAgainstTheRightEdge) {
    const double width = GetParam();
    ui::Screen::setMainSize({width, 568});
    // Buttons sit 10 points from the edge on screens 320 wide or narrower, and 15 points
    // otherwise.
    const double inset = width <= 320 ? 10 : 15;
    auto screen = shownScreen();

    // No name or an empty name makes no right button.
    screen->createNavigationBarWithTitle("t", false, std::nullopt);
    screen->createNavigationBarWithTitle("t", false, std::string());
    EXPECT_EQ(screen->rightBtn(), nullptr);

    screen->createNavigationBarWithTitle("t", false, std::string("btn_red"));
    auto right = screen->rightBtn();
    ASSERT_NE(right, nullptr);
    // A later name replaces neither the button nor its picture.
    screen->createNavigationBarWithTitle("t", false, std::string("placeholder"));
    EXPECT_EQ(screen->rightBtn(), right);
    EXPECT_EQ(right->imageForState(ui::ControlStateNormal), ui::Image::named("btn_red"));

    layout();
    const double pictureWidth = ui::Image::named("btn_red")->size().width;
    // The button is as wide as its picture, so a picture w wide on a 375 screen puts it at x 360 -
    // w.
    EXPECT_EQ(right->frame(), ui::Rect::make(width - inset - pictureWidth, 20, pictureWidth, 44));
}

TEST_P(BarOnScreenWidth, RightTextButtonIsNewOnEveryCall) {
    const double width = GetParam();
    ui::Screen::setMainSize({width, 568});
    auto screen = shownScreen();

    // Even with no title, these calls make the bar, but no button.
    screen->createRightBtnForTitle(std::nullopt, ui::Color::white(), 15);
    screen->createRightBtnForTitle(std::string(), ui::Color::white(), 15);
    ASSERT_NE(screen->navBarView(), nullptr);
    EXPECT_EQ(screen->rightBtn(), nullptr);

    screen->createRightBtnForTitle(std::string("保存"), ui::Color::hex(0x333333), 14);
    auto first = screen->rightBtn();
    // Each titled call makes a new button, and both land on the same frame.
    screen->createRightBtnForTitle(std::string("保存"), ui::Color::hex(0x333333), 14);
    auto second = screen->rightBtn();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, first);
    EXPECT_EQ(second->titleForState(ui::ControlStateNormal), "保存");
    EXPECT_EQ(second->titleColorForState(ui::ControlStateNormal), ui::Color::hex(0x333333));
    EXPECT_EQ(second->font(), ui::Font::system(14));

    layout();
    EXPECT_EQ(first->frame(), second->frame());
    EXPECT_DOUBLE_EQ(second->frame().maxX(), width - (width <= 320 ? 10 : 15));
    EXPECT_EQ(second->frame().y(), 20);
    EXPECT_EQ(second->frame().height(), 44);
}

TEST_P(BarOnScreenWidth, CalendarButtonShowsTheDayItWasMadeOn) {
    const double width = GetParam();
    ui::Screen::setMainSize({width, 568});
    struct UtcDays {
        // The default time zone is UTC for this test and is restored when utc leaves scope, so the
        // day shown does not depend on the machine's zone.
        UtcDays() { fnd::TimeZone::setDefault(fnd::TimeZone::utc()); }
        ~UtcDays() { fnd::TimeZone::setDefault(std::nullopt); }
    } utc;
    auto screen = shownScreen();
    advance(8 * 86400);  // 2026-01-09
    screen->createNavigationBarWithTitle("首页");
    screen->createleftCalendarBtn();
    auto calendar = screen->leftBtn();
    ASSERT_NE(calendar, nullptr);
    screen->createleftCalendarBtn();
    EXPECT_EQ(screen->leftBtn(), calendar);

    const bool narrow = width <= 320;
    // Narrow screens shift the picture 25 points left and make the button 20 wide; others shift it
    // 30 and make it 45 wide.
    EXPECT_EQ(calendar->imageEdgeInsets(), (ui::EdgeInsets{0, narrow ? -25.0 : -30.0, 0, 0}));
    EXPECT_FALSE(calendar->adjustsImageWhenHighlighted());
    EXPECT_EQ(calendar->imageForState(ui::ControlStateNormal), ui::Image::named("nav_btn_sign_n"));
    layout();
    EXPECT_EQ(calendar->frame(), ui::Rect::make(15, 20, narrow ? 20 : 45, 44));

    // The day number is a label inside the button's image view.
    ASSERT_EQ(calendar->imageView()->subviews().size(), 1u);
    auto day = std::dynamic_pointer_cast<ui::Label>(calendar->imageView()->subviews()[0]);
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->text(), "9");  // no leading zero
    EXPECT_EQ(day->font(), ui::Font::boldSystem(9));
    EXPECT_EQ(day->textColor(), ui::Color::white());

    // A day later, the label still shows the day the button was made.
    advance(86400);
    EXPECT_EQ(day->text(), "9");
}

INSTANTIATE_TEST_SUITE_P(Widths, BarOnScreenWidth, ::testing::Values(320.0, 375.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });

TEST_F(BaseScreenTest, BackButtonIsMadeOnceAndShownAgain) {
    auto screen = shownScreen();
    // Passing true adds the back button.
    screen->createNavigationBarWithTitle("详情", true);
    auto back = screen->leftBtn();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->titleForState(ui::ControlStateNormal), "返回");
    EXPECT_EQ(back->titleColorForState(ui::ControlStateNormal), ui::Color::white());
    EXPECT_EQ(back->titleColorForState(ui::ControlStateHighlighted), ui::Color::red());
    EXPECT_EQ(back->imageForState(ui::ControlStateNormal), ui::Image::named("white_back_icon"));
    EXPECT_EQ(back->font(), ui::Font::system(16));
    EXPECT_EQ(back->titleEdgeInsets(), (ui::EdgeInsets{0, 0, 0, 10}));
    // The content moves 10 points left, and the title keeps 10 points clear on its right.
    EXPECT_EQ(back->contentEdgeInsets(), (ui::EdgeInsets{0, -10, 0, 0}));
    layout();
    EXPECT_EQ(back->frame(), ui::Rect::make(15, 20, 64, 44));

    // After being hidden, the button comes back: the second call reuses it and unhides it.
    back->setHidden(true);
    screen->createLeftBackBtn();
    EXPECT_EQ(screen->leftBtn(), back);
    EXPECT_FALSE(back->isHidden());
}

TEST_F(BaseScreenTest, BackAfterCalendarShowsTheCalendar) {
    auto screen = shownScreen();
    screen->createNavigationBarWithTitle("首页");
    screen->createleftCalendarBtn();
    auto calendar = screen->leftBtn();
    // With the calendar in the left slot, createLeftBackBtn unhides the calendar and makes no back
    // button.
    calendar->setHidden(true);
    screen->createLeftBackBtn();
    EXPECT_EQ(screen->leftBtn(), calendar);
    EXPECT_FALSE(calendar->isHidden());
    EXPECT_EQ(screen->navBarView()->subviews().size(), 2u);  // title and calendar, no back button
}

TEST_F(BaseScreenTest, CloseButtonSitsBesideTheLeftButton) {
    auto screen = shownScreen();
    screen->createNavigationBarWithTitle("网页", true);
    screen->createCloseBtn();
    auto closeButton = screen->closeBtn();
    ASSERT_NE(closeButton, nullptr);
    EXPECT_EQ(closeButton->titleForState(ui::ControlStateNormal), "关闭");
    EXPECT_EQ(closeButton->font(), ui::Font::system(16));
    layout();
    const ui::Rect left = screen->leftBtn()->frame();
    // The close button starts 5 points right of the left button and shares its top and bottom.
    EXPECT_DOUBLE_EQ(closeButton->frame().x(), left.maxX() + 5);
    EXPECT_EQ(closeButton->frame().y(), left.y());
    EXPECT_EQ(closeButton->frame().maxY(), left.maxY());

    closeButton->setHidden(true);
    // As with the back button, a second call reuses the button and unhides it.
    screen->createCloseBtn();
    EXPECT_EQ(screen->closeBtn(), closeButton);
    EXPECT_FALSE(closeButton->isHidden());
}

// ---- handlers ----

TEST_F(BaseScreenTest, BackPopsAndTheOtherHandlersDoNothingByDefault) {
    auto root = shownScreen();
    auto detail = MySuperViewController::create();
    nav->pushViewController(detail, false);
    detail->createNavigationBarWithTitle("详情", true);
    detail->createCloseBtn();
    detail->createRightBtnForTitle(std::string("完成"), ui::Color::white(), 15);
    layout();

    // Neither default handler changes the stack.
    detail->rightBtn()->simulateTap();
    detail->closeBtn()->simulateTap();
    EXPECT_EQ(nav->viewControllers().size(), 2u);

    detail->leftBtn()->simulateTap();
    // The back pop is animated, so the clock must pass the transition before the stack shrinks.
    advance(ui::Animation::kTransitionDuration);
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ui::ViewController>>{root}));
}

TEST_F(BaseScreenTest, OverriddenHandlersHearTheirButtons) {
    // make builds the subclass, so its overrides receive the taps; the setup repeats shownScreen
    // by hand because that helper builds the base class.
    auto screen = ui::ViewController::make<CountingScreen>();
    nav = kvn::PTLNavigationController::create(screen);
    window = ui::Window::create();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // The picture name gives a right button, and true gives the left back button.
    screen->createNavigationBarWithTitle("t", true, std::string("btn_red"));
    screen->createCloseBtn();
    layout();

    screen->rightBtn()->simulateTap();
    screen->closeBtn()->simulateTap();
    screen->closeBtn()->simulateTap();
    EXPECT_EQ(screen->rightTaps, 1);
    EXPECT_EQ(screen->lastSender, screen->rightBtn().get());
    EXPECT_EQ(screen->closeTaps, 2);
    screen->leftBtn()->simulateTap();  // the root: nothing to pop
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(BaseScreenTest, ReturningHidesTheSystemBarAgain) {
    auto root = shownScreen();
    // The base screen keeps the system navigation bar hidden, and showing it for a plain pushed
    // screen does not last past the pop back.
    EXPECT_TRUE(nav->isNavigationBarHidden());
    auto detail = ui::ViewController::create();
    nav->pushViewController(detail, false);
    nav->setNavigationBarHidden(false);
    nav->popViewController(false);
    EXPECT_TRUE(nav->isNavigationBarHidden());
}

TEST_F(BaseScreenTest, TableBelowTheBarWithTheScreenAsItsSource) {
    auto screen = shownScreen();
    // The table spans the screen's full width, from the given top, with the given height.
    screen->addTableViewTop(64, 603);
    auto table = screen->tableView();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->frame(), ui::Rect::make(0, 64, 375, 603));
    EXPECT_EQ(table->superview(), screen->view());
    EXPECT_EQ(table->dataSource().get(), static_cast<ui::TableViewDataSource*>(screen.get()));
    EXPECT_EQ(table->delegate().get(), static_cast<ui::TableViewDelegate*>(screen.get()));
    EXPECT_EQ(table->separatorStyle(), ui::TableViewCellSeparatorStyle::None);
    EXPECT_TRUE(table->backgroundColor().isClear());
    EXPECT_EQ(table->autoresizingMask(), ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    // The base class answers as an empty source: no rows and no cell.
    EXPECT_EQ(screen->numberOfRowsInSection(*table, 0), 0);
    EXPECT_EQ(screen->cellForRowAtIndexPath(*table, ui::IndexPath{0, 0}), nullptr);

    // A second call makes a new table.
    screen->addTableViewTop(0, 100);
    EXPECT_NE(screen->tableView(), table);
}

// ---- where pushes go ----

class PushTargetTest : public BaseScreenTest {
protected:
    void SetUp() override {
        kvntest::registerStandInScreens();
        tabs = kvn::TSVRootViewController::create(kvn::RootTypeMain);
        nav = kvn::PTLNavigationController::create(tabs);
        window = ui::Window::create();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
    kvntest::TempHome home_;  // the analytics kit logs tab selections under the app home
    std::shared_ptr<kvn::TSVRootViewController> tabs;
};

TEST_F(PushTargetTest, TabScreenPushesOntoTheShellsNavigationController) {
    // The first tab child is a base screen marked as a tab screen.
    auto home = std::dynamic_pointer_cast<MySuperViewController>(tabs->childViewControllers().at(0));
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(home->isTabBarVC());
    auto detail = MySuperViewController::create();
    // A tab screen pushes onto the outer navigation controller that holds the tabs, not onto one
    // of its own.
    home->pushViewController(detail);
    advance(ui::Animation::kTransitionDuration);

    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ui::ViewController>>{tabs, detail}));
    // The pushed screen hides the bottom bar and gets a left bar button from the navigation
    // controller.
    EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
    EXPECT_NE(nav->leftBarButtonFor(*detail), nullptr);
    EXPECT_EQ(tabs->view()->superview(), nullptr);  // the tab bar went away with the shell
}

TEST_F(PushTargetTest, OtherScreensPushOntoTheirOwnNavigationController) {
    // A screen shown modally in its own navigation controller.
    auto modalRoot = MySuperViewController::create();
    auto modalNav = kvn::PTLNavigationController::create(modalRoot);
    // Presented without animation, so the modal controller is up at once.
    tabs->presentViewController(modalNav, false);
    auto detail = MySuperViewController::create();
    modalRoot->pushViewController(detail);
    advance(ui::Animation::kTransitionDuration);
    EXPECT_EQ(modalNav->topViewController(), detail);
    // The outer stack still holds only the tabs.
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    // Pushed screens push onward on the same stack.
    auto next = MySuperViewController::create();
    detail->pushViewController(next);
    advance(ui::Animation::kTransitionDuration);
    // Root, detail and next make three.
    EXPECT_EQ(modalNav->viewControllers().size(), 3u);

    // A screen on no navigation controller pushes nowhere.
    auto loose = MySuperViewController::create();
    // This push is dropped, so the modal stack stays at three.
    loose->pushViewController(MySuperViewController::create());
    EXPECT_EQ(modalNav->viewControllers().size(), 3u);
}

}  // namespace
