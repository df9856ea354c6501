// The home tab on a running main tab shell against the in-process sandbox: the
// navigation area while scrolling, the floating advertisement, the number entry
// mode, top-up addresses, the contact pickers and the keyboard's "完成" bar.

#include "shell/RoutingFixture.h"

#include "core/BussCodeManager.h"
#include "core/PreferencesMgr.h"
#include "home/ActivityManager.h"
#include "home/HomeServices.h"
#include "home/KVNNewHomeViewController.h"
#include "platform/kits/AnalyticsClient.h"
#include "platform/kits/LocalAnalyticsClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/ContactPickers.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "shell/GuideOperationView.h"
#include "sandbox/SandboxFixture.h"
#include "support/InMemoryAddressBook.h"

namespace {

using kvn::KVNNewHomeViewController;

// Runs a real main tab shell against a sandbox server built from the current settings, with
// analytics events recorded and an address book of three contacts for the picker tests.
class KVNNewHomeViewControllerTest : public kvntest::RoutingFixture {
protected:
    void SetUp() override {
        RoutingFixture::SetUp();
        kvn::ActivityManager::reset();
        // Cells and screens are registered before any shell is built, so the home tab can create
        // them.
        kvn::registerLayoutCells();
        kvn::registerHomeScreens();
        kit::AnalyticsClient::setShared(analytics);
        auto options = sandbox::SandboxServer::optionsFrom(fnd::Settings::shared());
        ASSERT_TRUE(options);
        server = std::make_unique<sandbox::SandboxServer>(std::move(*options));
        // start must return a falsy result for the test to go on; only then is ServerBase pointed
        // at the server.
        ASSERT_FALSE(server->start());
        setSetting("ServerBase", server->url());
        // The numbers differ on purpose: the first has a +86 prefix with dashes, the second is 13
        // digits once its space is removed, and the third contact has no number at all.
        book->add("张三", {"+86 138-1234-5678"});
        book->add("李四", {"86 13812345678"});
        book->add("王五", {});
    }
    void TearDown() override {
        // Visible alerts and the keyboard state are cleared first, then the shared analytics
        // client; the window and shell are released before the server and the manager reset.
        ui::AlertView::removeAllVisibleAlerts();
        ui::Keyboard::reset();
        kit::AnalyticsClient::setShared(nullptr);
        window.reset();
        shell.reset();
        server.reset();
        kvn::ActivityManager::reset();
        RoutingFixture::TearDown();
    }

    // The home tab of a new shell, its advertisement reply in. The first-launch guide,
    // which lies over the whole window and takes every tap, has been seen unless asked for.
    std::shared_ptr<KVNNewHomeViewController> home(bool firstLaunchGuide = false) {
        if (!firstLaunchGuide) kvn::PreferencesMgr::setGuideOperationStatus(true);
        buildShell();
        settle();
        auto screen = std::dynamic_pointer_cast<KVNNewHomeViewController>(shell->currentVC());
        EXPECT_TRUE(screen);
        // The wait's result is not asserted here, so tests that need the floating picture assert
        // it themselves.
        if (screen) kvntest::VirtualClock::runUntil([&] { return screen->imgView() != nullptr; }, 10);
        return screen;
    }
    // The address of the web page on top of the shell's navigation stack; "" when none.
    std::string topPage() const {
        auto top = shell->navigationController()->topViewController();
        // Only a RecordingScreen counts as a web page, so any other screen on top also gives "".
        auto page = std::dynamic_pointer_cast<kvntest::RecordingScreen>(top);
        return page ? page->url : "";
    }
    void popAll() {
        shell->navigationController()->popToRootViewController(false);
        settle();
    }
    std::string host() const { return server->url(); }

    std::unique_ptr<sandbox::SandboxServer> server;
    std::shared_ptr<kit::LocalAnalyticsClient> analytics = std::make_shared<kit::LocalAnalyticsClient>(recorder);
    std::shared_ptr<kvntest::InMemoryAddressBook> book = std::make_shared<kvntest::InMemoryAddressBook>();
    kvntest::ScopedAddressBook bookScope{book};
};

TEST_F(KVNNewHomeViewControllerTest, NavigationAreaTurnsRedWhileScrollingAndFreezesWhileRefreshing) {
    auto screen = home();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->topUpBox()->frame().width(), 278);
    EXPECT_EQ(screen->topUpButton()->currentTitle(), "Tesvan，三大运营商充值优惠");
    auto& table = *screen->tableView();
    const auto& bar = screen->navBarView();
    // Each row gives a scroll offset followed by the expected alphas of the red header, the grey
    // header and the navigation bar. The red alpha is the offset over 64, capped at 1: 32 gives
    // 0.5 and 16 gives 0.25, with the grey alpha the remainder. At -10 only the bar hides, and
    // both headers keep the 0.25 and 0.75 from the row before.
    const struct {
        double y, red, grey, bar;
    } cases[] = {{32, 0.5, 0.5, 1}, {100, 1, 0, 1}, {64, 1, 0, 1}, {0, 0, 1, 1}, {16, 0.25, 0.75, 1}, {-10, 0.25, 0.75, 0}};
    for (const auto& c : cases) {
        table.setContentOffset({0, c.y});
        screen->scrollViewDidScroll(table);
        EXPECT_DOUBLE_EQ(screen->headerImageView()->alpha(), c.red) << c.y;
        EXPECT_DOUBLE_EQ(screen->grayHeaderImageView()->alpha(), c.grey) << c.y;
        EXPECT_DOUBLE_EQ(bar->alpha(), c.bar) << c.y;
    }
    // While refreshing, an offset of 40 that would otherwise show the bar leaves it hidden.
    screen->header()->beginRefreshing();
    table.setContentOffset({0, 40});
    screen->scrollViewDidScroll(table);
    EXPECT_DOUBLE_EQ(bar->alpha(), 0) << "frozen while refreshing";

    // The fresh download ends the refresh, whatever it brought.
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return !screen->header()->isRefreshing(); }, 30));
    EXPECT_FALSE(screen->dataSource().empty());
}

TEST_F(KVNNewHomeViewControllerTest, GuideIsTheWindowsTopViewAndTakesTapsAtTheCentreUntilItEnds) {
    // Here the seen flag has not been set, since home(true) skips setting it.
    ASSERT_TRUE(kvn::GuideOperationView::needShowGuideOperationView());
    auto screen = home(true);
    ASSERT_TRUE(screen);
    const auto guide = screen->guideOperationView();
    ASSERT_TRUE(guide);
    ASSERT_FALSE(window->subviews().empty());
    // The last subview is the topmost one, so the guide lies above the tab shell.
    EXPECT_EQ(window->subviews().back(), guide) << "the tab shell covers the guide";
    const ui::Point centre{window->bounds().width() / 2, window->bounds().height() / 2};
    auto hit = window->hitTest(centre);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit == guide || hit->isDescendantOf(*guide));

    // Each tap at the centre advances one phase; after kPhaseCount taps the guide is finished and
    // no longer needs showing.
    for (int phase = 1; phase <= kvn::GuideOperationView::kPhaseCount; ++phase) {
        EXPECT_EQ(guide->phase(), phase);
        window->simulateTapAt(centre);
    }
    EXPECT_TRUE(guide->isFinish());
    EXPECT_FALSE(kvn::GuideOperationView::needShowGuideOperationView());

    // A new shell on the window, as after a new login, shows no guide.
    auto again = home();
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->guideOperationView());
}

// The first view under `root` (itself included) that is a label showing `text`.
std::shared_ptr<ui::View> labelShowing(const std::shared_ptr<ui::View>& root, const std::string& text) {
    // A depth-first search that checks each view before its subviews, so the outermost matching
    // label wins.
    if (auto label = std::dynamic_pointer_cast<ui::Label>(root); label && label->text() == text) return root;
    for (const auto& sub : root->subviews())
        if (auto found = labelShowing(sub, text)) return found;
    return nullptr;
}

TEST_F(KVNNewHomeViewControllerTest, EachGuidePictureFitsItsScreenAndLightsTheControlItExplains) {
    // Each size gets a new window and a reset manager, so the layout is downloaded again for that
    // screen.
    for (const ui::Size size : {ui::Size{320, 480}, ui::Size{320, 568}, ui::Size{375, 667}, ui::Size{414, 736}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        ui::Screen::setMainSize(size);
        window = ui::Window::create();
        window->makeKeyAndVisible();
        kvn::ActivityManager::reset();
        auto screen = home();
        ASSERT_TRUE(screen);
        // The home as the sandbox's server lays it out (a pull to refresh downloads it).
        screen->header()->beginRefreshing();
        ASSERT_TRUE(kvntest::VirtualClock::runUntil(
            [&] { return !screen->header()->isRefreshing() && labelShowing(window, "通信小号") != nullptr; }, 30));
        window->layoutIfNeeded();
        // The sub-number's tile: the strip's cell that holds its title.
        auto tile = labelShowing(window, "通信小号");
        while (tile && !std::dynamic_pointer_cast<ui::CollectionViewCell>(tile)) tile = tile->superview();
        ASSERT_TRUE(tile);
        // What each step is about, in order: the number entry, the top-up tab, sign-in,
        // the sub-number, the My tab.
        const std::shared_ptr<ui::View> controls[] = {
            screen->topUpBox(), shell->tabBarView()->buttonAtIndex(2)->imageView(), screen->leftBtn()->imageView(),
            tile, shell->tabBarView()->buttonAtIndex(4)->imageView()};
        std::vector<ui::Point> centres;
        for (const auto& control : controls) {
            ASSERT_TRUE(control);
            // Centres are taken in window coordinates, the same space as the full-screen guide
            // pictures.
            centres.push_back(control->convertPointTo(control->bounds().center(), window.get()));
        }
        for (int phase = 1; phase <= kvn::GuideOperationView::kPhaseCount; ++phase) {
            SCOPED_TRACE("step " + std::to_string(phase));
            const auto picture = ui::Image::named(kvn::GuideOperationView::imageName(phase));
            ASSERT_TRUE(picture);
            // Drawn for this screen: its own aspect, nothing stretched.
            EXPECT_EQ(picture->pixelWidth(), static_cast<int>(size.width) * 2);
            EXPECT_EQ(picture->pixelHeight(), static_cast<int>(size.height) * 2);
            auto alphaAt = [&](ui::Point p) {
                // A point maps to a pixel by doubling each coordinate and truncating, for example
                // (187.5, 40) to (375, 80).
                return picture->colorAt(static_cast<int>(p.x * 2), static_cast<int>(p.y * 2)).a;
            };
            // The step's control shows through; the others lie under the dimming.
            for (std::size_t i = 0; i < centres.size(); ++i) {
                // Control i belongs to step i+1; its centre must be almost transparent, while
                // every other centre stays more than half opaque.
                if (static_cast<int>(i) + 1 == phase)
                    EXPECT_LT(alphaAt(centres[i]), 0.05) << "the lit control " << i + 1 << " at " << centres[i].x << "," << centres[i].y;
                else
                    EXPECT_GT(alphaAt(centres[i]), 0.5) << "a dimmed control " << i + 1 << " at " << centres[i].x << "," << centres[i].y;
            }
            // The caption and how to go on are written in white, away from the ring.
            const auto& lit = controls[phase - 1];
            const ui::Rect place = lit->convertRectTo(lit->bounds(), window.get());
            int ink = 0;
            for (int y = 0; y < picture->pixelHeight(); ++y) {
                // Rows from 16 points above to 16 points below the lit control are skipped; for a
                // control spanning y 100 to 140 that is pixel rows 168 to 312.
                if (y >= (place.y() - 16) * 2 && y <= (place.maxY() + 16) * 2) continue;
                for (int x = 0; x < picture->pixelWidth(); ++x) {
                    const ui::Color c = picture->colorAt(x, y);
                    // Only nearly opaque, nearly white pixels count as writing.
                    if (c.a > 0.9 && c.r > 0.9 && c.g > 0.9 && c.b > 0.9) ++ink;
                }
            }
            EXPECT_GT(ink, 1500);
        }
    }
    ui::Screen::resetMainSize();
}

TEST_F(KVNNewHomeViewControllerTest, NarrowScreenHasTheSmallerTopUpBox) {
    ui::Screen::setMainSize({320, 568});
    window = ui::Window::create();
    window->makeKeyAndVisible();
    auto screen = home();
    ASSERT_TRUE(screen);
    // 258 wide on the 320-point screen, against 278 in the default window.
    EXPECT_EQ(screen->topUpBox()->frame().width(), 258);
    ui::Screen::resetMainSize();
}

TEST_F(KVNNewHomeViewControllerTest, AdvertisementIsMadeOnceAndItsTapFollowsTheRules) {
    auto screen = home();
    ASSERT_TRUE(screen);
    const auto picture = screen->imgView();
    ASSERT_TRUE(picture);
    const auto bounds = screen->view()->bounds();
    // An 80-point square whose right edge meets the view's right edge and whose bottom lies 130
    // points above the view's bottom; a 375 by 667 view puts it at (295, 457).
    EXPECT_EQ(picture->frame(), ui::Rect::make(bounds.width() - 80, bounds.height() - 210, 80, 80));
    EXPECT_EQ(screen->acturl(), host() + "/app/xq/html/float_activity.html");
    // Creating the floating window again keeps the same picture view.
    screen->createSuspensionWindow();
    EXPECT_EQ(screen->imgView(), picture) << "one picture per screen";

    const std::string page = "http://page.test/ad";
    struct Case {
        fnd::Json item;
        bool loggedIn;
        std::string opened;
    };
    // The rows cover these rules: isLogin "0" with no address opens the login page; isLogin "1"
    // while logged out with a plain URL opens nothing; "sso" opens the page while logged out;
    // "native" or a missing actiontype opens nothing; and any non-text value counts as missing.
    const std::vector<Case> cases = {
        {{{"isLogin", "0"}, {"acturl", ""}, {"actiontype", "normalUrl"}}, false, host() + "/app/xq/html/login.html"},
        {{{"isLogin", "0"}, {"acturl", page}, {"actiontype", "normalUrl"}}, true, page},
        {{{"isLogin", "1"}, {"acturl", ""}, {"actiontype", "normalUrl"}}, false, ""},
        {{{"isLogin", "1"}, {"acturl", page}, {"actiontype", "sso"}}, false, page},
        {{{"isLogin", "1"}, {"acturl", page}, {"actiontype", "native"}}, true, ""},
        {{{"isLogin", "1"}, {"acturl", page}}, true, ""},
        // Values that are not texts count as missing.
        {{{"isLogin", 0}, {"acturl", page}, {"actiontype", "normalUrl"}}, false, page},
        {{{"isLogin", "1"}, {"acturl", 12}, {"actiontype", "normalUrl"}}, true, ""},
        {{{"isLogin", "1"}, {"acturl", page}, {"actiontype", {"normalUrl"}}}, true, ""},
    };
    for (const auto& c : cases) {
        // Each case sets its own login state, and the page it opens is popped afterwards, so the
        // cases stay independent.
        login(c.loggedIn);
        screen->setAdvertisement(c.item);
        picture->simulateTap();
        settle();
        EXPECT_EQ(topPage(), c.opened) << fnd::writeJson(c.item) << " login=" << c.loggedIn;
        popAll();
    }
    login(true);
    screen->setAdvertisement({{"isLogin", "1"}, {"acturl", page}, {"actiontype", "sso"}});
    picture->simulateTap();
    settle();
    // Signed in, an "sso" item goes through the address that BussCodeManager builds around the
    // page.
    EXPECT_EQ(topPage(), kvn::BussCodeManager::getNewBussCodeUrlWith(page));
}

TEST_F(KVNNewHomeViewControllerTest, TopUpButtonOpensThePageLoggedOutAndTheEntryLoggedIn) {
    auto screen = home();
    ASSERT_TRUE(screen);
    // Logged out, the button opens the top-up web page and stays in layout mode 0.
    login(false);
    screen->topUpButton()->simulateTap();
    settle();
    EXPECT_EQ(topPage(), host() + "/app/xq/html/recharge.html");
    EXPECT_EQ(screen->tableViewShowType(), 0);
    popAll();

    // Logged in, the button switches to entry mode 1, hides the tab bar and layouts, shows the
    // history list and uses the default status bar style; the list starts with one row.
    login(true);
    screen->topUpButton()->simulateTap();
    EXPECT_EQ(screen->tableViewShowType(), 1);
    EXPECT_TRUE(shell->tabBarView()->isHidden());
    EXPECT_TRUE(screen->tableView()->isHidden());
    EXPECT_FALSE(screen->rechargeHistoryTableView()->isHidden());
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::Default);
    ASSERT_EQ(screen->rechargeHistoryTableView()->dataSource().size(), 1u);

    // A page storing the history: the entry reloads on the notice.
    kvn::PreferencesMgr::setRechargeHistoryNumber(std::string("13987654321"));
    // The history list reloads only when the notice is posted, which then gives two rows.
    fnd::NotificationCenter::defaultCenter().post("RECHARGE_NUMBER_CHANGED");
    EXPECT_EQ(screen->rechargeHistoryTableView()->dataSource().size(), 2u);

    // A history row opens the page and leaves the entry.
    ASSERT_TRUE(screen->rechargeHistoryTableView()->historyTableView()->simulateTapRow(ui::IndexPath::forRow(0, 1)));
    settle();
    EXPECT_EQ(topPage(), host() + "/app/xq/html/recharge.html#id=13987654321");
    EXPECT_EQ(screen->tableViewShowType(), 0);
    EXPECT_FALSE(shell->tabBarView()->isHidden());
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::LightContent);
    popAll();

    // Cancel goes back to the layouts.
    screen->topUpButton()->simulateTap();
    screen->rechargeHistoryTableView()->cancelButton()->simulateTap();
    EXPECT_EQ(screen->tableViewShowType(), 0);
    EXPECT_FALSE(screen->tableView()->isHidden());
    EXPECT_TRUE(screen->rechargeHistoryTableView()->isHidden());

    std::vector<std::string> names;
    for (const auto& e : analytics->events()) names.push_back(e.name);
    // Three taps of the top-up button are recorded: one logged out, one logged in, and one before
    // Cancel.
    EXPECT_EQ(std::count(names.begin(), names.end(), "topup_top"), 3);
}

TEST_F(KVNNewHomeViewControllerTest, TopUpAddressesCarryTheNumberWithoutSpacesEscaped) {
    // Missing, empty and blank numbers give the bare page; spaces are removed; any other character
    // is percent-encoded as UTF-8, so "#" and "&" can't add parts of their own to the fragment.
    const std::string base = host() + "/app/xq/html/recharge.html";
    const struct {
        std::optional<std::string> number;
        std::string url;
    } cases[] = {
        {std::nullopt, base},
        {"", base},
        {"   ", base},
        {"138 1234 5678", base + "#id=13812345678"},
        {"13812345678#x=1", base + "#id=13812345678%23x%3D1"},
        {"138&cb=javascript:alert(1)", base + "#id=138%26cb%3Djavascript%3Aalert%281%29"},
        {"１３８", base + "#id=%EF%BC%91%EF%BC%93%EF%BC%98"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KVNNewHomeViewController::rechargeUrl(c.number), c.url) << c.number.value_or("(none)");
}

TEST_F(KVNNewHomeViewControllerTest, PickerFollowsTheSystemVersionAndTakesOnlyElevenDigits) {
    auto screen = home();
    ASSERT_TRUE(screen);

    // From 9.0 the contacts picker: a good number opens the page and closes it.
    setSetting("SystemVersion", "10.3");
    screen->contactButton()->simulateTap();
    settle();
    auto contacts = std::dynamic_pointer_cast<ui::ContactPickerViewController>(screen->presentedViewController());
    ASSERT_TRUE(contacts);
    // The 13-digit number is refused with an error alert, and the picker stays open for another
    // choice.
    ASSERT_TRUE(contacts->simulateSelectContact(1));  // 李四: "86 13812345678", 13 units
    ASSERT_TRUE(contacts->simulateSelectPhone(0));
    settle();
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::visibleAlerts()[0]->title(), "错误提示");
    EXPECT_EQ(ui::AlertView::visibleAlerts()[0]->message(), "请选择正确手机号码");
    EXPECT_EQ(screen->presentedViewController(), contacts) << "the picker stays";
    ui::AlertView::removeAllVisibleAlerts();
    // A property that is not a phone number also brings up one alert.
    ASSERT_TRUE(contacts->simulateSelectOtherProperty("emailAddresses", "a@b.test"));
    EXPECT_EQ(ui::AlertView::visibleAlerts().size(), 1u) << "not a phone number";
    ui::AlertView::removeAllVisibleAlerts();
    contacts->simulateBack();
    // The +86 prefix and the dashes are dropped, leaving 13812345678, which is accepted: the
    // picker closes and the page opens.
    ASSERT_TRUE(contacts->simulateSelectContact(0));  // 张三: "+86 138-1234-5678"
    ASSERT_TRUE(contacts->simulateSelectPhone(0));
    settle();
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_EQ(topPage(), host() + "/app/xq/html/recharge.html#id=13812345678");
    popAll();

    // Below 9.0 the address-book picker answers whether it goes on.
    setSetting("SystemVersion", "8.4");
    screen->rechargeHistoryTableView()->contactButton()->simulateTap();
    settle();
    auto people = std::dynamic_pointer_cast<ui::PeoplePickerNavigationController>(screen->presentedViewController());
    ASSERT_TRUE(people);
    ASSERT_TRUE(people->simulateSelectContact(2));  // 王五: no number
    // A contact with no number has no phone row to select.
    EXPECT_FALSE(people->simulateSelectPhone(0));
    people->simulateBack();
    ASSERT_TRUE(people->simulateSelectContact(1));
    ASSERT_TRUE(people->simulateSelectPhone(0));
    // Answering true keeps the picker open; the 13-digit number is refused again and its alert is
    // cleared.
    EXPECT_EQ(people->lastPropertyAnswer(), true);
    ui::AlertView::removeAllVisibleAlerts();
    people->simulateBack();
    ASSERT_TRUE(people->simulateSelectContact(0));
    ASSERT_TRUE(people->simulateSelectPhone(0));
    // Answering false ends the picking with a valid number, which closes the picker and opens the
    // page.
    EXPECT_EQ(people->lastPropertyAnswer(), false);
    settle();
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_EQ(topPage(), host() + "/app/xq/html/recharge.html#id=13812345678");
    popAll();

    // Cancel dismisses.
    screen->contactButton()->simulateTap();
    settle();
    auto picker = std::dynamic_pointer_cast<ui::ContactListPicker>(screen->presentedViewController());
    ASSERT_TRUE(picker);
    picker->simulateCancel();
    settle();
    EXPECT_FALSE(screen->presentedViewController());
}

TEST_F(KVNNewHomeViewControllerTest, FinishBarRidesOnTheKeyboardWhileTheTabIsVisible) {
    // Signing in first makes the top-up button open the number entry instead of the web page.
    login(true);
    auto screen = home();
    ASSERT_TRUE(screen);
    const double height = screen->view()->bounds().height();
    // The bar starts just below the screen's bottom edge, 375 by 44.
    EXPECT_EQ(screen->finishView()->frame(), ui::Rect::make(0, ui::Screen::main().size().height, 375, 44));
    screen->topUpButton()->simulateTap();
    auto field = screen->rechargeHistoryTableView()->textField();
    field->simulateTyping("1381234");
    // With the keyboard up, the bar sits 10 points below the keyboard's top edge; once the
    // keyboard is lowered it sits 10 points below the view's bottom.
    EXPECT_EQ(screen->finishView()->frame().y(), height - ui::Keyboard::kHeight + 10);
    field->resignFirstResponder();
    EXPECT_EQ(screen->finishView()->frame().y(), height + 10);

    field->simulateTyping("5678");
    // The typed text 1381234 and 5678 join to 13812345678, which the bar's button opens before
    // clearing the field.
    screen->finishButton()->simulateTap();
    settle();
    EXPECT_EQ(topPage(), host() + "/app/xq/html/recharge.html#id=13812345678");
    EXPECT_EQ(field->text(), "");
    popAll();

    // While another screen shows, the bar does not move.
    screen->viewWillDisappear(false);
    // Once the screen has disappeared, a keyboard notice with a new end frame leaves the bar where
    // it was.
    const double before = screen->finishView()->frame().y();
    fnd::NotificationCenter::defaultCenter().post(ui::kKeyboardWillShowNotification, {},
                                                  fnd::Json{{"endFrame", {0, 451, 375, 216}}});
    EXPECT_EQ(screen->finishView()->frame().y(), before);
}

// While the keyboard is up its 完成 bar lies above every view of the window: the floating
// advertisement, arriving after the keyboard came up, stays beneath it where they overlap.
TEST_F(KVNNewHomeViewControllerTest, FinishBarLiesAboveTheFloatingPictureWhileTheKeyboardIsUp) {
    login(true);
    kvn::PreferencesMgr::setGuideOperationStatus(true);
    // The shell is built here rather than through home(), so the keyboard can be up before the
    // floating picture arrives.
    buildShell();
    settle();
    auto screen = std::dynamic_pointer_cast<KVNNewHomeViewController>(shell->currentVC());
    ASSERT_TRUE(screen);
    screen->topUpButton()->simulateTap();
    screen->rechargeHistoryTableView()->textField()->simulateTyping("138");
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return screen->imgView() != nullptr; }, 10));
    settle();
    const auto window = screen->view()->window();
    ASSERT_TRUE(window);
    // While the keyboard is up, the bar is the window's topmost subview rather than a subview of
    // the screen.
    EXPECT_EQ(window->subviews().back(), screen->finishView());
    const ui::Rect bar = screen->finishView()->convertRectTo(screen->finishView()->bounds(), nullptr);
    const auto ad = screen->imgView();
    const ui::Rect picture = ad->convertRectTo(ad->bounds(), nullptr);
    // A point 5 points inside the top-left corner of where the two rectangles overlap, checked to
    // lie in both.
    const ui::Point inBoth{std::max(bar.x(), picture.x()) + 5, std::max(bar.y(), picture.y()) + 5};
    ASSERT_TRUE(bar.contains(inBoth) && picture.contains(inBoth));
    const auto hit = window->hitTest(inBoth);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit == screen->finishView() || hit->isDescendantOf(*screen->finishView()));

    // Lowered, the bar goes back below the screen, under the tab's own views.
    screen->rechargeHistoryTableView()->textField()->resignFirstResponder();
    // Lowering the keyboard moves the bar back into the screen's own view.
    EXPECT_EQ(screen->finishView()->superview(), screen->view());
}

}  // namespace
