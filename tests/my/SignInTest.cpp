// The daily sign-in: the calendar header (day walks, items, total text, heights,
// the scroll rule, the tap gate, the flip), the pop-ups, the reward cell's tiles
// and bottom line, and the screen against the in-process sandbox logged out and
// signed in.

#include "shell/SandboxScreenFixture.h"

#include "core/CommonFunc.h"
#include "home/ActivityManager.h"
#include "home/HomeServices.h"
#include "my/MyServices.h"
#include "my/SignAlertView.h"
#include "my/SignAwardView.h"
#include "my/SignRewardCell.h"
#include "my/SignView.h"
#include "my/SignViewController.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/text.h"
#include "platform/kits/AnalyticsClient.h"
#include "platform/kits/LocalAnalyticsClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "support/LoopbackServer.h"
#include "support/ScriptedWebView.h"
#include "web/IndexViewController.h"

#include <cmath>

namespace {

using kvn::SignAlertView;
using kvn::SignRewardCell;
using kvn::SignView;
using kvn::SignViewController;

// Builds a successful sign-in reply with fixed counts: 12 days signed, 3 more to go and a prize
// detail, with the gift and signed-day lists under data. The composed total text and the run
// positions checked later depend on these values.
fnd::Json record(const std::string& time, const fnd::Json& gifts, const fnd::Json& signedDays) {
    return {{"CODE", "0000"},  {"systemTime", time},  {"dayNumSum", "12"},
            {"recentDay", "3"}, {"prizeDetail", "10元话费券"},
            {"data", {{"signDayList", gifts}, {"signTimeList", signedDays}}}};
}

// The day items of the strip, left to right (the month label left out).
std::vector<std::shared_ptr<ui::View>> dayItems(const SignView& header) {
    // Only the month label is left out, by pointer identity. Every other subview of the scroll
    // background counts as a day, so index i holds day i+1.
    std::vector<std::shared_ptr<ui::View>> items;
    for (const auto& child : header.scrollBackgroundView()->subviews())
        if (child != header.monthLabel()) items.push_back(child);
    return items;
}

// Pins the current calendar to Shanghai time, so a system time string maps to the same month and
// day on any host; TearDown clears that pin and the screen size so neither leaks into later tests.
class SignViewTest : public kvntest::RoutingFixture {
protected:
    void SetUp() override {
        RoutingFixture::SetUp();
        fnd::Calendar::setCurrent(fnd::Calendar(fnd::TimeZone::named("Asia/Shanghai")));
    }
    void TearDown() override {
        fnd::Calendar::setCurrent(std::nullopt);
        ui::Screen::resetMainSize();
        RoutingFixture::TearDown();
    }
    // The 375-point width is what the centering expectation relies on, since 187.5 is half of it.
    static std::shared_ptr<SignView> header() { return SignView::initWithFrame(ui::Rect::make(0, 0, 375, 225)); }
};

// Traced with the list 3, 7, 5, "abc", 20. Day 5 meets 7 at index 1, which is larger, so the walk
// stops before the 5 at index 2. The "abc" entry neither matches nor stops the walk, so day 20 is
// found at index 4. Day 1 stops at once on 3. The string "3" matches day 3.
TEST_F(SignViewTest, DayWalksStopAtTheFirstLargerEntry) {
    const auto gifts = *fnd::parseJson(R"([{"signDay":"3"},{"signDay":7},{"signDay":5},{"signDay":"abc"},{"signDay":20}])");
    const struct {
        int day;
        std::optional<std::size_t> gift;
    } giftCases[] = {{3, 0}, {7, 1}, {5, std::nullopt}, {20, 4}, {1, std::nullopt}, {4, std::nullopt}};
    for (const auto& c : giftCases) EXPECT_EQ(SignView::giftIndex(gifts, c.day), c.gift) << c.day;
    const auto times = *fnd::parseJson(R"([{"signTime":1},{"signTime":"2"},{"signTime":6},{"signTime":4},{"signTime":9}])");
    const struct {
        int day;
        bool isSigned;
    } signedCases[] = {{1, true}, {2, true}, {3, false}, {6, true}, {4, false}, {9, true}, {10, false}};
    for (const auto& c : signedCases) EXPECT_EQ(SignView::isSignedDay(times, c.day), c.isSigned) << c.day;
    // A non-array gift list or signed-day list never matches.
    EXPECT_FALSE(SignView::giftIndex(fnd::Json::object(), 3));
    EXPECT_FALSE(SignView::isSignedDay(fnd::Json("1"), 1));
}

// Covers month lengths of 28, 29, 30 and 31 days, with today placed at the first, middle and last
// day.
TEST_F(SignViewTest, MonthsOfEveryLengthWithTodayLabelled) {
    login(true);
    const struct {
        const char* time;
        int days, today, month;
    } cases[] = {{"2026-02-14 08:00:00", 28, 14, 2},
                 {"2028-02-29 23:59:59", 29, 29, 2},
                 {"2026-04-01 00:00:00", 30, 1, 4},
                 {"2026-01-15 09:30:00", 31, 15, 1}};
    for (const auto& c : cases) {
        auto view = header();
        view->setSignDic(record(c.time, fnd::Json::array(), fnd::Json::array()));
        const auto items = dayItems(*view);
        ASSERT_EQ(items.size(), static_cast<std::size_t>(c.days)) << c.time;
        ASSERT_TRUE(view->monthLabel());
        EXPECT_EQ(view->monthLabel()->text(), std::to_string(c.month) + "月");
        // The month label sits at y 22 and is centred horizontally over today's item. The strip
        // has a 25-point margin at both the start and the end of the content.
        EXPECT_DOUBLE_EQ(view->monthLabel()->frame().midX(), items[c.today - 1]->frame().midX()) << c.time;
        EXPECT_EQ(view->monthLabel()->frame().y(), 22);
        EXPECT_DOUBLE_EQ(items.front()->frame().x(), 25);
        EXPECT_DOUBLE_EQ(view->scrollView()->contentSize().width, items.back()->frame().maxX() + 25);
    }
}

TEST_F(SignViewTest, GiftsSignedDaysGapsAndTheButton) {
    login(true);
    auto view = header();
    // Day 15 is today, a gift day and signed; day 2 is signed.
    view->setSignDic(record("2026-01-15 09:30:00", *fnd::parseJson(R"([{"signDay":3,"prizeInfo":"5元"},{"signDay":15,"prizeInfo":"10元"}])"),
                            *fnd::parseJson(R"([{"signTime":2},{"signTime":15}])")));
    const auto items = dayItems(*view);
    // Gift days are Buttons and other days are Labels. A gift button's tag is its index in
    // signDayList, so day 3 has tag 0 and day 15 has tag 1.
    auto gift = std::dynamic_pointer_cast<ui::Button>(items[2]);
    ASSERT_TRUE(gift);
    EXPECT_EQ(gift->frame().height(), 22);
    EXPECT_EQ(gift->tag(), 0);
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Button>(items[14])->tag(), 1);
    auto two = std::dynamic_pointer_cast<ui::Label>(items[1]);
    auto four = std::dynamic_pointer_cast<ui::Label>(items[3]);
    ASSERT_TRUE(two && four);
    // A signed day is red (255, 98, 98) and an unsigned day is grey (153).
    EXPECT_EQ(two->textColor(), ui::Color::rgba(1, 98 / 255.0, 98 / 255.0));
    EXPECT_EQ(four->textColor(), ui::Color::rgba(153 / 255.0, 153 / 255.0, 153 / 255.0));
    // The spacing depends on what came before: 25 points after a number and 18 after a gift. Every
    // item is centred at midY 47.5.
    EXPECT_DOUBLE_EQ(items[1]->frame().x(), items[0]->frame().maxX() + 25) << "after a number";
    EXPECT_DOUBLE_EQ(items[3]->frame().x(), items[2]->frame().maxX() + 18) << "after a gift";
    EXPECT_DOUBLE_EQ(items[5]->frame().midY(), 95.0 / 2);
    // Today is in signTimeList, so the header starts in its signed state.
    EXPECT_TRUE(view->isTodaySign());
    EXPECT_FALSE(view->signBtn()->isEnabled());
    EXPECT_EQ(view->signBtn()->currentTitle(), "签到成功");

    std::string prize;
    // Tapping a gift button passes that gift's prizeInfo to the block.
    view->setGiftBtnBlock([&](ui::View&, const std::string& text) { prize = text; });
    gift->sendActions(ui::ControlEventTouchUpInside);
    EXPECT_EQ(prize, "5元");
}

TEST_F(SignViewTest, TotalTextHeightsAndRuns) {
    const struct {
        const char* name;
        bool loggedIn;
        fnd::Json dic;
        std::string text;
        double height, buttonTop;
        bool prompt;
    } cases[] = {
        {"time only", true, {{"systemTime", "2026-01-15 09:30:00"}}, "", 188, 120, false},
        {"logged out", false, record("2026-01-15 09:30:00", {}, {}), "", 188, 120, false},
        {"record", true, record("2026-01-15 09:30:00", {}, {}), "本月已签到12天，再签到3天可获得10元话费券", 225, 157, true},
        {"all prizes", false, {{"systemTime", "2026-01-15 09:30:00"}, {"allPrizeInfo", "本月奖励已领完"}}, "本月奖励已领完", 225, 157, true},
    };
    // The height is 188 without total text and 225 with it. The sign button moves down by the same
    // 37 points, from 120 to 157. The text needs a login together with a record, or an
    // allPrizeInfo value, which shows even when logged out. The prompt button is visible only when
    // the text is shown.
    for (const auto& c : cases) {
        login(c.loggedIn);
        auto view = header();
        view->setSignDic(c.dic);
        EXPECT_EQ(view->totalLab()->text(), c.text) << c.name;
        EXPECT_EQ(view->frame().height(), c.height) << c.name;
        EXPECT_EQ(view->signBtn()->frame().y(), c.buttonTop) << c.name;
        EXPECT_EQ(view->promptBtn()->isHidden(), !c.prompt) << c.name;
        // None of these inputs marks today as signed, so the button stays enabled.
        EXPECT_TRUE(view->signBtn()->isEnabled()) << c.name;
    }
    // The composed text: grey 13-point up to the prize detail, white 15-point for it, counted from the end.
    login(true);
    auto view = header();
    view->setSignDic(record("2026-01-15 09:30:00", {}, {}));
    const auto& runs = view->totalLab()->attributedText();
    ASSERT_TRUE(runs);
    // Run locations count UTF-16 units. The white run is the six-unit prize detail from record()
    // at the very end, so it starts at length - 6.
    const std::size_t length = fnd::utf16Length(runs->text);
    bool white = false;
    for (const auto& run : runs->runs)
        if (run.color == ui::Color::white()) {
            white = true;
            EXPECT_EQ(run.location, length - 6);
            EXPECT_EQ(run.length, 6u);
        }
    EXPECT_TRUE(white);
    // Missing values read "(null)"; a missing prize detail counts as "".
    EXPECT_EQ(SignView::totalTextFor({{"systemTime", "x"}, {"dayNumSum", 5}}, true), "本月已签到5天，再签到(null)天可获得");
}

// Today's item is placed according to where it falls in the month. Near the start the offset stays
// 0. In the middle, today's left edge is centred on the next run-loop turn, at x - 187.5. At the
// end the view scrolls to the last page immediately.
TEST_F(SignViewTest, ScrollRule) {
    login(false);
    const struct {
        const char* time;
        const char* where;
    } cases[] = {{"2026-01-02 10:00:00", "start"}, {"2026-01-15 10:00:00", "middle"}, {"2026-01-31 10:00:00", "end"}};
    for (const auto& c : cases) {
        auto view = header();
        view->setSignDic({{"systemTime", c.time}});
        const double width = view->scrollView()->contentSize().width;
        const auto items = dayItems(*view);
        // Characters 8–9 of the time string give the day of the month.
        const int today = std::stoi(std::string(c.time).substr(8, 2));
        const double x = items[today - 1]->frame().x();
        if (std::string(c.where) == "end") {
            EXPECT_DOUBLE_EQ(view->scrollView()->contentOffset().x, width - 375) << "at once";
        } else if (std::string(c.where) == "middle") {
            EXPECT_EQ(view->scrollView()->contentOffset().x, 0) << "not before the next turn";
            // A zero advance followed by runPending flushes the deferred scroll, which was queued
            // with no delay.
            kvntest::VirtualClock::advance(0);
            fnd::RunLoop::main().runPending();
            EXPECT_DOUBLE_EQ(view->scrollView()->contentOffset().x, x - 187.5);
        } else {
            fnd::RunLoop::main().runPending();
            EXPECT_EQ(view->scrollView()->contentOffset().x, 0);
        }
    }
}

// A tap that runs the callback closes the gate for 5 seconds. A tap at 2 seconds is dropped, and
// by 5.1 seconds the gate has reopened. A tap with no callback set leaves the gate open.
TEST_F(SignViewTest, TapGateOnTheVirtualClock) {
    auto view = header();
    int taps = 0;
    // Without a callback the gate stays open.
    view->signBtnCliked(*view->signBtn());
    EXPECT_FALSE(view->closeSignBtn());
    view->setSignBtnBlock([&](ui::View&) { ++taps; });
    view->signBtnCliked(*view->signBtn());
    kvntest::VirtualClock::advance(2);
    view->signBtnCliked(*view->signBtn());
    EXPECT_EQ(taps, 1) << "a second tap within 5 seconds";
    kvntest::VirtualClock::advance(3.1);
    EXPECT_FALSE(view->closeSignBtn());
    view->signBtnCliked(*view->signBtn());
    EXPECT_EQ(taps, 2);
    // A late reply closes it again; the reset reopens it.
    kvntest::VirtualClock::advance(5.1);
    // Setting the flag directly closes the gate whatever the time, so this tap is dropped.
    view->setCloseSignBtn(true);
    view->signBtnCliked(*view->signBtn());
    EXPECT_EQ(taps, 2);
}

TEST_F(SignViewTest, FlipEndsWhereItBeganAndTheAddLabelFlies) {
    auto view = header();
    const auto start = view->addLab()->frame();
    // Element 11 of the 16-value layer matrix carries the perspective constant before any flip
    // starts.
    EXPECT_EQ(view->layerTransform()[11], SignView::kPerspective);
    // The flip disables the sign button at once. Timing is driven only by VirtualClock, so the
    // test controls every stage.
    view->signAnimateWithSignBtn();
    EXPECT_FALSE(view->signBtn()->isEnabled());
    // After the second turn the "+1" springs up, fully shown, then fades.
    kvntest::VirtualClock::advance(0.45);
    EXPECT_EQ(view->addLab()->alpha(), 1);
    EXPECT_EQ(view->addLab()->transform(), ui::AffineTransform::scale(1.5, 1.5));
    // After 3 more seconds the layer is back to perspectiveIdentity within 1e-9, and the "+1"
    // label is back at its starting frame, hidden.
    kvntest::VirtualClock::advance(3);
    const auto& t = view->layerTransform();
    const auto identity = SignView::perspectiveIdentity();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(t[i], identity[i], 1e-9) << i;
    EXPECT_EQ(view->addLab()->frame(), start);
    EXPECT_EQ(view->addLab()->alpha(), 0);
}

// Inside 375×667 the 280×180 box sits at x 47.5, which is (375 - 280) / 2. Its y is half the
// height (333.5), minus 32, minus half the box (90).
TEST_F(SignViewTest, PopUpsWithOneAndTwoButtons) {
    const ui::Rect area = ui::Rect::make(0, 0, 375, 667);
    auto rules = SignAlertView::initWithFrame(area);
    rules->setSignDefaultWithType(1);
    int taps = 0;
    auto host = ui::View::create(area);
    host->addSubview(rules);
    rules->show([&](ui::View&) { ++taps; });
    EXPECT_EQ(rules->titleLabel()->text(), SignAlertView::kRulesText);
    EXPECT_EQ(rules->alertView()->frame(), ui::Rect::make(47.5, 333.5 - 32 - 90, 280, 180));
    ASSERT_EQ(rules->buttons().size(), 1u);
    // The single button is 49 high at y 131 and ends at the box's 180-point bottom, leaving a
    // 1-point line above it.
    EXPECT_EQ(rules->buttons()[0]->frame(), ui::Rect::make(0, 131, 280, 49));
    EXPECT_EQ(rules->alpha(), 1);
    // Tapping the dimmed area leaves the pop-up in place. Only the button removes it and calls the
    // block, once.
    rules->dimView()->simulateTap();
    EXPECT_EQ(rules->superview(), host) << "the dimmed area does not close it";
    rules->buttons()[0]->sendActions(ui::ControlEventTouchUpInside);
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(rules->superview());

    // Type 2 shows promptInfoStr as the title, inset 20 points from each side of the 280-point box
    // and 130 high. With otherBtnTitle set before show, the pop-up gets two buttons of 140 points
    // each.
    auto prize = SignAlertView::initWithFrame(area);
    prize->promptInfoStr = "一张很长很长的话费券，可在当月任意一次充值时抵扣使用，过期作废，不可转赠";
    prize->setSignDefaultWithType(2);
    prize->otherBtnTitle = "去看看";
    prize->show({});
    EXPECT_EQ(prize->titleLabel()->text(), *prize->promptInfoStr);
    EXPECT_EQ(prize->titleLabel()->frame(), ui::Rect::make(20, 0, 240, 130));
    ASSERT_EQ(prize->buttons().size(), 2u);
    EXPECT_EQ(prize->buttons()[1]->frame(), ui::Rect::make(140, 131, 140, 49));
}

// The cases show the rule. Up to four tiles split the width equally: 414 / 3 = 138. Five or more
// use a fifth of the width but never less than 75: 414 / 5 = 82.8, while 320 gives 75 rather than
// 64. The height scales 32 points per 320 of width, plus 85.
TEST_F(SignViewTest, RewardTilesShareTheWidth) {
    const struct {
        double width;
        std::size_t count;
        double tile;
    } cases[] = {{320, 1, 320}, {320, 4, 80},  {320, 5, 75},  {320, 6, 75},  {375, 2, 187.5},
                 {375, 5, 75},  {375, 6, 75},  {414, 3, 138}, {414, 5, 82.8}, {414, 6, 82.8}};
    for (const auto& c : cases) {
        const auto size = SignRewardCell::tileSize(c.count, c.width);
        EXPECT_DOUBLE_EQ(size.width, c.tile) << c.width << "/" << c.count;
        EXPECT_DOUBLE_EQ(size.height, c.width * 32 / 320 + 85);
    }
    ui::Screen::setMainSize({375, 667});
    // The cell adds 80 points to a tile's height: 37.5 + 165 = 202.5 at 375 wide.
    EXPECT_DOUBLE_EQ(SignRewardCell::calculateHeightLayoutCell(), 375.0 * 32 / 320 + 165);
    auto cell = SignRewardCell::initWithStyle(ui::TableViewCellStyle::Default, SignRewardCell::kReuseIdentifier);
    // The list comes from data.list. The bottom line is a fixed prefix, four spaces and
    // prizeDescription, and its last run covers the six-unit description.
    cell->relayoutSubViews(*fnd::parseJson(R"({"CODE":"0000","data":{"prizeDescription":"每月1日清零","list":[{"prizeName":"a","dayNumSum":3},{"prizeName":"b"}]}})"));
    EXPECT_EQ(cell->list().size(), 2u);
    const auto& line = cell->bottomLab()->attributedText();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text, "Korvena移动用户独享语音奖励    每月1日清零");
    EXPECT_EQ(line->runs.back().location, fnd::utf16Length(line->text) - 6);
    // A reply without data empties the list, and the description reads "(null)".
    cell->relayoutSubViews(fnd::Json::object());
    EXPECT_TRUE(cell->list().empty());
    EXPECT_EQ(cell->bottomLab()->attributedText()->text, "Korvena移动用户独享语音奖励    (null)");
    int selected = 0;
    // The bottom button calls the block with no index path, so only 1 is added; a path would add
    // 10.
    cell->setSignRewardCellSelectBlock([&](const std::optional<ui::IndexPath>& path) { selected += path ? 10 : 1; });
    cell->bottomButton()->sendActions(ui::ControlEventTouchUpInside);
    EXPECT_EQ(selected, 1);
}

// ---- the screen against the sandbox ------------------------------------------------------

class SignScreenTest : public kvntest::SandboxScreenFixture {
protected:
    // These four request paths are the ones sent() counts for this screen.
    SignScreenTest() : SandboxScreenFixture({"getsignconfigslist", "getUserSignInfo", "signConfigs/sign", "queryActivityList"}) {}
    void SetUp() override {
        SandboxScreenFixture::SetUp();
        fnd::Calendar::setCurrent(fnd::Calendar(fnd::TimeZone::named("Asia/Shanghai")));
        // The web view, the analytics recorder and the registrations must be in place before
        // open() creates the controller by name through the registry.
        kvntest::ScriptedWebView::install();
        kit::AnalyticsClient::setShared(std::make_shared<kit::LocalAnalyticsClient>(recorder));
        kvn::registerLayoutCells();
        kvn::registerMyScreens();
    }
    void TearDown() override {
        // Pop-ups are removed here so that visibleAlerts in the next test starts empty.
        ui::AlertView::removeAllVisibleAlerts();
        kit::AnalyticsClient::setShared(nullptr);
        kvntest::ScriptedWebView::uninstall();
        fnd::Calendar::setCurrent(std::nullopt);
        SandboxScreenFixture::TearDown();
    }
    // The screen is pushed without animation, and drain() lets its first requests finish before
    // any assertion.
    std::shared_ptr<SignViewController> open() {
        auto screen = std::dynamic_pointer_cast<SignViewController>(
            ui::ClassRegistry::shared().createViewController("SignViewController"));
        EXPECT_TRUE(screen);
        shell->navigationController()->pushViewController(screen, false);
        drain();
        return screen;
    }
    // Returns null when the top controller is not a RecordingScreen.
    std::shared_ptr<kvntest::RecordingScreen> topPage() const {
        return std::dynamic_pointer_cast<kvntest::RecordingScreen>(shell->navigationController()->topViewController());
    }
};

// Logged out, only the config list is requested. The header takes its month from the server's time
// and has no total text, so its height is 188.
TEST_F(SignScreenTest, LoggedOutShowsTheServersMonthAndAsksForLogin) {
    login(false);
    auto screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(sent("getUserSignInfo"), 0);
    EXPECT_EQ(sent("getsignconfigslist"), 1);
    ASSERT_TRUE(screen->signView());
    EXPECT_EQ(dayItems(*screen->signView()).size(), 31u) << "January of the sandbox's date";
    EXPECT_EQ(screen->signView()->monthLabel()->text(), "1月");
    EXPECT_EQ(screen->signView()->frame().height(), 188);
    EXPECT_TRUE(screen->signView()->signBtn()->isEnabled());
    EXPECT_TRUE(screen->isHasSignCofigs());
    EXPECT_FALSE(screen->hud()->alpha() > 0 && screen->hud()->superview());
    // Reward cell first, then the layouts.
    ASSERT_GE(screen->dataSource().size(), 2u);
    EXPECT_TRUE(screen->dataSource()[0].configs);
    EXPECT_TRUE(screen->dataSource()[1].layout);

    // Logged out, the sign button pushes the login page instead of sending a request. After
    // popping back, the rewards button also opens a page, and the overlay is never built.
    screen->signView()->signBtnCliked(*screen->signView()->signBtn());
    settle();
    ASSERT_TRUE(topPage());
    EXPECT_EQ(topPage()->url, server->url("/app/xq/html/login.html"));
    shell->navigationController()->popViewController(false);
    settle();
    screen->rightBarButtonItemClick(*screen->rightBtn());
    settle();
    ASSERT_TRUE(topPage());
    EXPECT_FALSE(screen->signAwardView());
}

// A member's first load asks for the record once and gets the 225-point header with the total
// text.
TEST_F(SignScreenTest, SignedInSignsOnceAndTheSecondShowsTheMessage) {
    signInAs(sandboxtest::kMember);
    auto screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(sent("getUserSignInfo"), 1);
    const auto& header = screen->signView();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame().height(), 225);
    EXPECT_NE(header->totalLab()->text().find("本月已签到12天"), std::string::npos);
    EXPECT_TRUE(header->signBtn()->isEnabled());

    clearRequests();
    // One tap sends a single sign request and then reloads the record. It also logs a success
    // event and raises the count from 12 to 13.
    header->signBtnCliked(*header->signBtn());
    drain();
    EXPECT_EQ(sent("signConfigs/sign"), 1);
    EXPECT_EQ(sent("getUserSignInfo"), 1) << "the record reloaded";
    bool success = false;
    for (const auto& call : recorder->calls("Analytics"))
        if (call.text().find("sign_success") != std::string::npos) success = true;
    EXPECT_TRUE(success);
    EXPECT_FALSE(header->signBtn()->isEnabled());
    EXPECT_EQ(header->signBtn()->currentTitle(), "签到成功");
    EXPECT_NE(header->totalLab()->text().find("本月已签到13天"), std::string::npos);

    // Signed today already: the server's message, and the record again.
    clearRequests();
    // Advancing 6 seconds moves past the 5-second gate. requestNewsign is called directly, so the
    // sandbox's refusal shows its message and the record is fetched once more.
    kvntest::VirtualClock::advance(6);
    screen->requestNewsign();
    drain();
    const auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "提示");
    EXPECT_EQ(alerts[0]->message(), "今天已经签到过了，明天再来吧");
    EXPECT_EQ(sent("getUserSignInfo"), 1);
    EXPECT_FALSE(header->closeSignBtn()) << "the gate reopens after a refusal";
}

// Only a string or a number in MESSAGE becomes the alert text. A missing MESSAGE, null or an array
// gives an empty message.
TEST_F(SignScreenTest, RefusalWithoutAMessageTextShowsAnEmptyAlert) {
    signInAs(sandboxtest::kMember);
    auto screen = open();
    ASSERT_TRUE(screen);
    // The sign requests go to a server whose refusals carry these messages.
    const struct {
        const char* reply;
        const char* message;
    } cases[] = {
        {R"({"CODE":"9999"})", ""},
        {R"({"CODE":"9999","MESSAGE":null})", ""},
        {R"({"CODE":"9999","MESSAGE":["a"]})", ""},
        {R"({"CODE":"9999","MESSAGE":3})", "3"},
        {R"({"CODE":"9999","MESSAGE":"签到失败"})", "签到失败"},
    };
    // The loopback handler runs off the test thread, so the reply text is swapped under a mutex.
    // Bodies are encoded with bodyKey, the same way the app expects them.
    kvntest::LoopbackServer refusing;
    std::string reply;
    std::mutex replyMutex;
    refusing.on("POST", "/app/signConfigs/sign", [&](const kvntest::RecordedRequest&) {
        std::lock_guard lock(replyMutex);
        return kvntest::LoopbackResponse{200, {}, kvn::CommonFunc::base64StringFromText(reply, kvn::CommonFunc::bodyKey())};
    });
    // Pointing ServerBase at the loopback server sends the following sign requests there.
    setSetting("ServerBase", refusing.url(""));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        {
            std::lock_guard lock(replyMutex);
            reply = c.reply;
        }
        // Calling requestNewsign directly skips the 5-second tap gate, so every case is sent.
        screen->requestNewsign();
        drain();
        const auto alerts = ui::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->message(), c.message);
        // Clearing the pop-ups after each case keeps exactly one visible for the next case.
        ui::AlertView::removeAllVisibleAlerts();
    }
}

// The rewards button shows an overlay whose page loads the reward address.
TEST_F(SignScreenTest, RewardsOverlayReloadsTheRecordWhenClosed) {
    signInAs(sandboxtest::kMember);
    auto screen = open();
    ASSERT_TRUE(screen);
    screen->rightBarButtonItemClick(*screen->rightBtn());
    const auto overlay = screen->signAwardView();
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(overlay->indexVC());
    EXPECT_EQ(overlay->indexVC()->urlHome, server->url("/app/xq/html/signAward.html"));
    EXPECT_FALSE(overlay->isHidden());
    const auto first = overlay->indexVC();
    clearRequests();
    // A tap on the dimmed area at (5, 600) hides the overlay and reloads the record once. The
    // close button does the same.
    overlay->dimView()->simulateTapAt({5, 600});
    drain();
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_EQ(sent("getUserSignInfo"), 1);
    // Opening the overlay again builds a new page controller instead of reusing the hidden one.
    screen->rightBarButtonItemClick(*screen->rightBtn());
    EXPECT_NE(overlay->indexVC(), first) << "a fresh page every time";
    clearRequests();
    overlay->closeButton()->sendActions(ui::ControlEventTouchUpInside);
    drain();
    EXPECT_EQ(sent("getUserSignInfo"), 1);
}

}  // namespace
