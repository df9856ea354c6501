#include "shell/TSVRootViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "platform/kits/AnalyticsClient.h"
#include "platform/kits/LocalAnalyticsClient.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "shell/MySuperViewController.h"
#include "shell/PTLNavigationController.h"
#include "shell/StandInScreens.h"
#include "shell/TabBar.h"
#include "shell/TabBarButton.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

namespace {

using kvn::MySuperViewController;
using kvn::RootTypeMain;
using kvn::RootTypeSubNumber;
using kvn::TabBar;
using kvn::TSVRootViewController;
using Events = std::vector<std::string>;

// Stands in for the My tab and counts reloadRightBtn calls, so a test can see each time the shell
// asks the My screen to refresh.
class FakeMyScreen : public MySuperViewController, public kvn::MyTabScreen {
public:
    void reloadRightBtn() override { ++reloads; }
    int reloads = 0;
};

// The dial pad starts shown; toggleKeyBoardView flips the flag, and the shell reads it back
// through isShowKeyBoard.
class FakeDialScreen : public MySuperViewController, public kvn::DialPadScreen {
public:
    bool isShowKeyBoard() const override { return shown; }
    void toggleKeyBoardView() override { shown = !shown; }
    bool shown = true;
};

class RootTabTest : public kvntest::VirtualClockTest {
protected:
    RootTabTest() {
        // Set before any shell is built, because the bar and tab-view frames checked below are
        // measured against this size.
        ui::Screen::setMainSize({375, 667});
        ui::Application::shared().reset();
        // The local client keeps the events it is sent, and takeEvents reads their names from it.
        analytics = std::make_shared<kit::LocalAnalyticsClient>(std::make_shared<kit::CallRecorder>());
        kit::AnalyticsClient::setShared(analytics);
        auto& registry = ui::ClassRegistry::shared();
        registry.registerViewController<FakeMyScreen>("KVNNewMyViewController");
        registry.registerViewController<FakeDialScreen>("XHDialViewController");
        kvntest::registerStandInScreens();
        // The first callback tells the bar whether the My-tab dot should show; the second clears
        // the hint, counting the call and disarming the flag so later reads see false.
        TabBar::myTabHint() = {[this] { return hintArmed; }, [this] {
                                   ++hintClears;
                                   hintArmed = false;
                               }};
    }
    ~RootTabTest() override {
        TabBar::myTabHint() = {};
        TSVRootViewController::setContactPreload({});
        auto& registry = ui::ClassRegistry::shared();
        registry.unregisterClass("KVNNewMyViewController");
        registry.unregisterClass("XHDialViewController");
        kvntest::registerStandInScreens();
        kit::AnalyticsClient::setShared(nullptr);
        ui::Application::shared().reset();
        ui::Screen::resetMainSize();
    }

    // The main shell in a shown window, as the application delegate makes it.
    std::shared_ptr<TSVRootViewController> showShell(int rootType = RootTypeMain, int selectedIndex = 0) {
        tabs = TSVRootViewController::create(rootType, selectedIndex);
        // The shell sits in a navigation controller so pushes, pops and the hidden navigation bar
        // can be checked.
        nav = kvn::PTLNavigationController::create(tabs);
        window = ui::Window::create();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        // A layout pass makes the bar and tab-view frames final before any assertion reads them.
        window->layoutIfNeeded();
        return tabs;
    }
    void tap(const std::shared_ptr<TSVRootViewController>& shell, int index) {
        // Lays out again so the tap goes to a bar in its current layout; a missing button fails
        // the test rather than crashing.
        window->layoutIfNeeded();
        auto button = shell->tabBarView()->buttonAtIndex(index);
        ASSERT_NE(button, nullptr);
        button->simulateTap();
    }
    // The events reported since the last call.
    Events takeEvents() {
        Events out;
        // Only the names are kept, and clearing afterwards makes each call return just what
        // happened since the previous call.
        for (const auto& e : analytics->events()) out.push_back(e.name);
        analytics->clearEvents();
        return out;
    }
    std::shared_ptr<MySuperViewController> child(const std::shared_ptr<TSVRootViewController>& shell, int index) {
        // at throws for an index past the children; the cast gives null for a child that is not a
        // MySuperViewController.
        return std::dynamic_pointer_cast<MySuperViewController>(shell->childViewControllers().at(index));
    }
    // The views of the root view tagged as the shown tab.
    static std::vector<std::shared_ptr<ui::View>> tabViews(const std::shared_ptr<TSVRootViewController>& shell) {
        std::vector<std::shared_ptr<ui::View>> out;
        // Only direct subviews of the root view are scanned; the tests expect exactly one tagged
        // view at any time.
        for (const auto& v : shell->view()->subviews())
            if (v->tag() == TSVRootViewController::kTabViewTag) out.push_back(v);
        return out;
    }

    kvntest::TempHome home_;
    std::shared_ptr<kit::LocalAnalyticsClient> analytics;
    bool hintArmed = false;
    int hintClears = 0;
    std::shared_ptr<TSVRootViewController> tabs;
    std::shared_ptr<kvn::PTLNavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

TEST_F(RootTabTest, MainShellMakesFiveTabScreensAndShowsHome) {
    auto shell = showShell();
    EXPECT_TRUE(nav->isNavigationBarHidden());
    ASSERT_EQ(shell->childViewControllers().size(), 5u);
    // Only index 1, the activities tab, is marked as needing the web.
    EXPECT_EQ(shell->homeNeedWebArr(), (std::vector<std::string>{"0", "1", "0", "0", "0"}));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        auto screen = child(shell, i);
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(screen->isTabBarVC());
        EXPECT_TRUE(screen->isHome());
        EXPECT_EQ(screen->isHomeNeedWeb(), i == 1);
        EXPECT_EQ(screen->tsvTabBarController(), shell);
        // Only the home tab's view has loaded; the others load when first selected.
        EXPECT_EQ(screen->isViewLoaded(), i == 0);  // tab views load on first selection
    }
    EXPECT_NE(std::dynamic_pointer_cast<FakeMyScreen>(shell->myVC()), nullptr);
    EXPECT_EQ(shell->myVC(), child(shell, 4));
    // The main shell has no dial screen; only the sub-number shell has one.
    EXPECT_EQ(shell->dialView(), nullptr);

    EXPECT_EQ(takeEvents(), Events{"app_home"});
    EXPECT_EQ(shell->currentVC(), child(shell, 0));
    // Button tags are 200 plus the index, so 200 is the home button.
    EXPECT_EQ(shell->tabBarView()->selectedBtn()->tag(), 200);
    auto shown = tabViews(shell);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], child(shell, 0)->view());
    // The tab view is 616 high, which is 667 minus 51, even though the bar itself is 69 high and
    // overlaps it.
    EXPECT_EQ(shown[0]->frame(), ui::Rect::make(0, 0, 375, 667 - 51));
    EXPECT_EQ(child(shell, 0)->appearance(), ui::ViewController::Appearance::Appeared);
}

TEST_F(RootTabTest, TabSelectionStateMachine) {
    auto shell = showShell();
    takeEvents();
    auto homeView = child(shell, 0)->view();
    const struct {
        int tap;
        Events events;
        int shownIndex;
    } steps[] = {
        {1, {"app_conduct"}, 1}, {1, {}, 1},         {4, {"app_my"}, 4},  {2, {"topup_bottom"}, 2},
        {3, {"app_service"}, 3}, {0, {"app_home"}, 0}, {0, {}, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE("tap " + std::to_string(step.tap));
        tap(shell, step.tap);
        EXPECT_EQ(takeEvents(), step.events);
        EXPECT_EQ(shell->currentVC(), child(shell, step.shownIndex));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(shell->tabBarView()->buttonAtIndex(i)->isSelected(), i == step.shownIndex) << i;
        auto shown = tabViews(shell);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], child(shell, step.shownIndex)->view());
        const auto& subs = shell->view()->subviews();
        // The shown tab view comes before the bar in subview order, so the bar is drawn over it.
        EXPECT_LT(std::find(subs.begin(), subs.end(), shown[0]),
                  std::find(subs.begin(), subs.end(), shell->tabBarView()));
    }
    EXPECT_EQ(child(shell, 0)->view(), homeView);  // kept, only swapped in and out

    // Re-selecting the current index, or asking for one outside 0 to 4, changes nothing and
    // reports no event.
    shell->changeSelectedIndexto(0);  // already selected
    shell->changeSelectedIndexto(5);  // no such tab
    shell->changeSelectedIndexto(-1);
    EXPECT_EQ(takeEvents(), Events{});
    shell->changeSelectedIndexto(3);
    EXPECT_EQ(takeEvents(), Events{"app_service"});
    EXPECT_EQ(shell->currentVC(), child(shell, 3));
}

TEST_F(RootTabTest, MyTabHintShowsTheDotUntilTheMyTabIsSelected) {
    hintArmed = true;
    auto shell = showShell();
    auto dot = shell->tabBarView()->myVCHitView();
    ASSERT_NE(dot, nullptr);
    EXPECT_FALSE(dot->isHidden());
    auto my = std::dynamic_pointer_cast<FakeMyScreen>(shell->myVC());

    // Selecting a tab other than My leaves the dot up and the hint uncleared.
    tap(shell, 3);
    EXPECT_FALSE(dot->isHidden());
    EXPECT_EQ(hintClears, 0);
    // Selecting My calls the clear callback once, and the dot hides.
    tap(shell, 4);
    EXPECT_EQ(hintClears, 1);
    EXPECT_TRUE(dot->isHidden());

    hintArmed = true;
    // Each reloadMyVCViewHint call rereads the hint for the dot and also reloads the My screen's
    // right button.
    shell->reloadMyVCViewHint();
    EXPECT_FALSE(dot->isHidden());
    EXPECT_EQ(my->reloads, 1);
    hintArmed = false;
    shell->reloadMyVCViewHint();
    EXPECT_TRUE(dot->isHidden());
    EXPECT_EQ(my->reloads, 2);
}

TEST_F(RootTabTest, MainBarLayoutOnEachScreen) {
    const ui::Size sizes[] = {{320, 480}, {320, 568}, {375, 667}, {414, 736}};
    for (const auto size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        ui::Screen::setMainSize(size);
        auto shell = showShell();
        auto bar = shell->tabBarView();
        // The main bar is 69 high: an 18-point clear band, a 1-point line at y 18, and a 50-point
        // white strip at y 19.
        EXPECT_EQ(shell->getHeight(), 69);
        EXPECT_EQ(bar->frame(), ui::Rect::make(0, size.height - 69, size.width, 69));
        EXPECT_TRUE(bar->backgroundColor().isClear());

        auto line = bar->viewWithTag(TabBar::kMainLineTag);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->frame(), ui::Rect::make(0, 18, size.width, 1));
        EXPECT_EQ(line->backgroundColor(), ui::Color::hex(0xDDDDDD));
        ASSERT_GE(bar->subviews().size(), 2u);
        EXPECT_EQ(bar->subviews()[1]->frame(), ui::Rect::make(0, 19, size.width, 50));
        EXPECT_EQ(bar->subviews()[1]->backgroundColor(), ui::Color::white());

        ASSERT_EQ(bar->buttons().size(), 5u);
        // The width is split into five; at 375 wide each button is 75 wide. Button 2 starts at y 0
        // and is 69 high, while the others start at y 18 and are 51 high.
        const float w = static_cast<float>(size.width) / 5.0f;
        for (int i = 0; i < 5; ++i) {
            auto button = bar->buttonAtIndex(i);
            const double y = i == 2 ? 0 : 18;  // the raised centre button
            const float x = static_cast<float>(i) * static_cast<float>(size.width) / 5.0f;
            EXPECT_EQ(button->frame(), ui::Rect::make(x, y, w, 69 - y)) << i;
            EXPECT_EQ(button->tag(), 200 + i);
            EXPECT_EQ(button->btnImage(), button->imageForState(ui::ControlStateNormal));
            EXPECT_EQ(button->btnSelectImage(), button->imageForState(ui::ControlStateSelected));
        }
        EXPECT_EQ(bar->buttonAtIndex(2)->btnImage(), ui::Image::named("tsv_icon"));
        EXPECT_EQ(bar->buttonAtIndex(4)->btnSelectImage(), ui::Image::named("tab_btn_member_s"));

        auto dot = bar->myVCHitView();
        ASSERT_NE(dot, nullptr);
        EXPECT_EQ(dot->superview(), bar->buttonAtIndex(4));
        const ui::Rect picture = bar->buttonAtIndex(4)->imageView()->frame();
        // The 7 by 7 dot sits 15 points left of the image view's right edge at y 7; a radius of 3
        // with clipping makes it round.
        EXPECT_EQ(dot->frame(), ui::Rect::make(picture.maxX() - 15, 7, 7, 7));
        EXPECT_EQ(dot->backgroundColor(), ui::Color::hex(0xF64141));
        EXPECT_EQ(dot->cornerRadius(), 3);
        EXPECT_TRUE(dot->clipsToBounds());
        EXPECT_TRUE(dot->isHidden());
    }
}

TEST_F(RootTabTest, SubNumberBarLayout) {
    auto main = showShell();
    auto sub = TSVRootViewController::create(RootTypeSubNumber);
    nav->pushViewController(sub, false);
    window->layoutIfNeeded();
    auto bar = sub->tabBarView();
    // The sub-number bar is 49 high and white, with its line at y minus 2, just above the bar.
    EXPECT_EQ(sub->getHeight(), 49);
    EXPECT_EQ(bar->frame(), ui::Rect::make(0, 667 - 49, 375, 49));
    EXPECT_EQ(bar->backgroundColor(), ui::Color::white());
    auto line = bar->viewWithTag(TabBar::kSubNumberLineTag);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->frame(), ui::Rect::make(0, -2, 375, 1));
    EXPECT_EQ(line->backgroundColor(), ui::Color::hex(0xDDDDDD));
    ASSERT_EQ(bar->buttons().size(), 3u);
    // Three buttons share 375 points, so each is 125 wide and starts at 0, 125 and 250.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bar->buttonAtIndex(i)->frame(), ui::Rect::make(i * 125.0, 0, 125, 49)) << i;
    EXPECT_EQ(bar->buttonAtIndex(1)->btnImage(), ui::Image::named("联系人"));
    EXPECT_EQ(bar->titles(), (std::vector<std::string>{"拨号", "联系人", "个人中心"}));
    EXPECT_EQ(bar->myVCHitView(), nullptr);
    // The content view is still 616 high, as in the main shell, even though this bar is only 49
    // high.
    EXPECT_EQ(sub->currentVC()->view()->frame(), ui::Rect::make(0, 0, 375, 667 - 51));
}

TEST_F(RootTabTest, SubNumberModeOpenedOnThePersonalCentre) {
    std::atomic<int> preloads{0};
    // Preloads are counted in an atomic and awaited with runUntil instead of being checked
    // straight away.
    TSVRootViewController::setContactPreload([&preloads] { ++preloads; });
    auto main = showShell();
    takeEvents();
    auto sub = TSVRootViewController::create(RootTypeSubNumber, 2);
    nav->pushViewController(sub, true);
    // Runs the push animation to its end before checking the effects of the opening.
    advance(ui::Animation::kTransitionDuration);

    // Opening on index 2 reports that tab's event once.
    EXPECT_EQ(takeEvents(), Events{"app_xh_sms"});
    ASSERT_EQ(sub->childViewControllers().size(), 3u);
    EXPECT_EQ(sub->currentVC(), child(sub, 2));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(child(sub, i)->isHome()) << i;
        EXPECT_TRUE(child(sub, i)->isTabBarVC()) << i;
    }
    EXPECT_EQ(sub->myVC(), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<FakeDialScreen>(sub->dialView()), nullptr);
    EXPECT_TRUE(runUntil([&] { return preloads.load() == 1; }));
    EXPECT_EQ(main->childViewControllers().size(), 5u);  // the main shell stays below

    // Without a dot or a My screen, reloading the hint neither fails nor reports anything.
    sub->reloadMyVCViewHint();  // no dot and no My screen here: nothing breaks
    EXPECT_EQ(takeEvents(), Events{});
}

TEST_F(RootTabTest, SecondTapOnTheDialButtonTogglesThePad) {
    // Here the sub-number shell itself becomes the navigation root.
    showShell(RootTypeSubNumber);
    auto sub = tabs;
    takeEvents();
    auto dial = std::dynamic_pointer_cast<FakeDialScreen>(sub->dialView());
    ASSERT_NE(dial, nullptr);
    auto dialButton = sub->tabBarView()->buttonAtIndex(0);
    // The dial button's selected image follows the pad state, and the pad starts shown.
    EXPECT_EQ(dialButton->imageForState(ui::ControlStateSelected), ui::Image::named("收起拨号盘"));

    // Tapping the dial tab while it is already selected toggles the pad and swaps the image,
    // without reporting an event.
    tap(sub, 0);  // pad shown → hidden
    EXPECT_FALSE(dial->shown);
    EXPECT_EQ(dialButton->imageForState(ui::ControlStateSelected), ui::Image::named("弹出拨号"));
    tap(sub, 0);  // hidden → shown
    EXPECT_TRUE(dial->shown);
    EXPECT_EQ(dialButton->imageForState(ui::ControlStateSelected), ui::Image::named("收起拨号盘"));
    EXPECT_EQ(takeEvents(), Events{});

    tap(sub, 1);
    tap(sub, 1);  // a second tap on contacts does nothing
    EXPECT_EQ(takeEvents(), Events{"app_xh_contact"});
    EXPECT_TRUE(dial->shown);
    // Moving from another tab to dial only selects it and reports its event; the pad keeps its
    // state.
    tap(sub, 0);  // coming back to the dial tab selects it, no toggle
    EXPECT_EQ(takeEvents(), Events{"app_xh_dial"});
    EXPECT_TRUE(dial->shown);
}

TEST_F(RootTabTest, WebTabFillsTheViewOnlyOnTheActivitiesTab) {
    auto shell = showShell();
    const ui::Rect content = ui::Rect::make(0, 0, 375, 616);
    // activityHiddenBar only acts while tab 1 is current, so on home the frame and the bar stay as
    // they were.
    shell->activityHiddenBar(true);  // home tab: nothing
    EXPECT_EQ(shell->currentVC()->view()->frame(), content);
    EXPECT_FALSE(shell->tabBarView()->isHidden());

    tap(shell, 1);
    auto web = shell->currentVC();
    shell->activityHiddenBar(true);
    // On the activities tab the view fills all 375 by 667 points and the bar hides; false restores
    // the 616-point frame.
    EXPECT_EQ(web->view()->frame(), ui::Rect::make(0, 0, 375, 667));
    EXPECT_TRUE(shell->tabBarView()->isHidden());
    shell->activityHiddenBar(false);
    EXPECT_EQ(web->view()->frame(), content);
    EXPECT_FALSE(shell->tabBarView()->isHidden());

    // hidesTabBar hides or shows the bar whatever tab is selected.
    shell->hidesTabBar(true, true);
    EXPECT_TRUE(shell->tabBarView()->isHidden());
    shell->hidesTabBar(false, false);
    EXPECT_FALSE(shell->tabBarView()->isHidden());
}

TEST_F(RootTabTest, ReturningToTheShellPlacesTheBarAgain) {
    auto shell = showShell();
    auto bar = shell->tabBarView();
    // The bar is moved off screen; popping back to the shell has to put it back at y 598, which is
    // 667 minus 69, and hide the navigation bar again.
    bar->setFrame(ui::Rect::make(0, 700, 375, 69));
    auto detail = MySuperViewController::create();
    child(shell, 0)->pushViewController(detail);
    nav->setNavigationBarHidden(false);
    nav->popViewController(false);
    EXPECT_EQ(bar->frame().y(), 667 - 69);
    EXPECT_TRUE(nav->isNavigationBarHidden());
}

TEST_F(RootTabTest, NavigationGivesPushedScreensABackButtonAndGuardsTheSwipe) {
    auto shell = showShell();
    // The root screen gets no back button, and the swipe back is refused while it is the only
    // screen.
    EXPECT_EQ(nav->leftBarButtonFor(*shell), nullptr);
    EXPECT_FALSE(nav->shouldBeginInteractivePop(*nav));
    EXPECT_FALSE(nav->simulateInteractivePop());

    auto detail = MySuperViewController::create();
    nav->pushViewController(detail, false);
    // Pushed screens hide the bottom bar, but the shell itself does not.
    EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
    EXPECT_FALSE(shell->hidesBottomBarWhenPushed());
    auto back = nav->leftBarButtonFor(*detail);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->titleForState(ui::ControlStateNormal), "返回");
    EXPECT_EQ(back->imageForState(ui::ControlStateNormal), ui::Image::named("white_back_icon"));
    EXPECT_EQ(back->titleColorForState(ui::ControlStateHighlighted), ui::Color::red());
    EXPECT_EQ(back->font(), ui::Font::system(16));
    EXPECT_EQ(back->titleEdgeInsets(), (ui::EdgeInsets{0, 0, 0, 10}));
    EXPECT_EQ(back->contentEdgeInsets(), (ui::EdgeInsets{0, -10, 0, 0}));

    // The back button's action pops the screen once the transition time has passed.
    back->sendActions(ui::ControlEventTouchUpInside);
    advance(ui::Animation::kTransitionDuration);
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    nav->pushViewController(MySuperViewController::create(), false);
    // With a screen above the root, the swipe back is allowed and returns to the shell.
    EXPECT_TRUE(nav->shouldBeginInteractivePop(*nav));
    EXPECT_TRUE(nav->simulateInteractivePop());
    advance(ui::Animation::kTransitionDuration);
    EXPECT_EQ(nav->topViewController(), shell);
}

TEST_F(RootTabTest, StandInsCarryTheTabTitles) {
    auto shell = showShell();
    const char* titles[] = {"首页", "活动", "充值", "理财"};
    for (int i = 0; i < 4; ++i) {
        tap(shell, i);
        auto screen = shell->currentVC();
        ASSERT_NE(screen->titleLab(), nullptr) << i;
        EXPECT_EQ(screen->titleLab()->text(), titles[i]);
        EXPECT_EQ(screen->leftBtn(), nullptr) << i;  // tabs have no back button
    }
    // A stand-in opened as a detail screen has a back button.
    auto page = ui::ClassRegistry::shared().createViewControllerAs<MySuperViewController>("IndexViewController");
    ASSERT_NE(page, nullptr);
    child(shell, 0)->pushViewController(page);
    advance(ui::Animation::kTransitionDuration);
    ASSERT_NE(page->leftBtn(), nullptr);
    EXPECT_EQ(page->leftBtn()->titleForState(ui::ControlStateNormal), "返回");
    nav->popViewController(false);

    // The sub-number tabs lead back to the main shell.
    auto sub = TSVRootViewController::create(RootTypeSubNumber, 1);
    nav->pushViewController(sub, false);
    window->layoutIfNeeded();
    auto contacts = sub->currentVC();
    ASSERT_NE(contacts->leftBtn(), nullptr);
    EXPECT_EQ(contacts->titleLab()->text(), "联系人");
    // Sub-number tabs are not home, so each has a back button; tapping it pops the whole
    // sub-number shell.
    contacts->leftBtn()->simulateTap();
    advance(ui::Animation::kTransitionDuration);
    EXPECT_EQ(nav->topViewController(), shell);
}

}  // namespace
