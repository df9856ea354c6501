// The real-name result page: masks over UTF-16 units, the safety level and its bars,
// the reload from the sandbox that can only add factors, and where "确认" goes.

#include "realname/JVRCertiSuccessViewController.h"

#include "RealNameSandbox.h"
#include "core/EBF.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "realname/JVRSafeLevelViewController.h"

#include <gtest/gtest.h>

namespace {

using kvn::JVRCertiSuccessViewController;
using kvn::SafetyLevel;

// maskedName replaces the first UTF-16 unit with "*" and keeps the rest. Absent and empty names
// give "", and a leading surrogate pair becomes two stars.
TEST(JVRCertiSuccessMasks, NamesAndIdNumbersByUtf16Units) {
    const struct { std::optional<std::string> in; std::string name; } names[] = {
        {std::nullopt, ""}, {"", ""}, {"李", "*"}, {"张三丰", "*三丰"}, {"O'Neil \"x\"", "*'Neil \"x\""},
        {"😀明", "**明"},   // a pair at the start is hidden whole
    };
    for (const auto& c : names) EXPECT_EQ(JVRCertiSuccessViewController::maskedName(c.in), c.name);

    // maskedIdNumber keeps the first two and last two UTF-16 units around fourteen stars, even
    // when they overlap, as "12" shows. A one-unit input gives stars only, and half a pair at a
    // cut is dropped, so "1😀2" keeps only "1" and "2".
    const struct { std::optional<std::string> in; std::string id; } ids[] = {
        {std::nullopt, ""},
        {"", ""},
        {"1", "**************"},
        {"12", "12**************12"},
        {"110101199001011234", "11**************34"},
        {"1😀", "1**************😀"},
        {"😀23", "😀**************23"},
        {"3😀", "3**************😀"},
        {"1😀2", "1**************2"},   // the cuts fall inside the pair: hidden
        {"12😀3", "12**************3"},
    };
    for (const auto& c : ids) EXPECT_EQ(JVRCertiSuccessViewController::maskedIdNumber(c.in), c.id);
}

TEST(JVRCertiSuccessMasks, SafetyLevelAndBarsPerLevel) {
    // The level counts the arguments equal to "0": two of four give 2.
    EXPECT_EQ(SafetyLevel::of("", "", "", ""), 0);
    EXPECT_EQ(SafetyLevel::of("0", "", "0", ""), 2);
    EXPECT_EQ(SafetyLevel::of("0", "0", "0", "0"), 4);
    const auto grey = ui::Color::hex(0xE6E6E6);
    // Bars below the level take that level's colour and the rest stay grey, so level 0 leaves all
    // four grey.
    const struct { int level; ui::Color lit; } cases[] = {
        {0, grey}, {1, ui::Color::hex(0xF64141)}, {2, ui::Color::hex(0xFF9600)},
        {3, ui::Color::hex(0xC3E322)}, {4, ui::Color::hex(0x23E279)},
    };
    for (const auto& c : cases) {
        const auto colors = SafetyLevel::barColors(c.level);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(colors[static_cast<std::size_t>(i)], i < c.level ? c.lit : grey) << c.level;
    }
}

class JVRCertiSuccessTest : public realnametest::RealNameSandboxTest {
protected:
    // Stores the sandbox account's login record with login type "1", hosts a navigation stack in a
    // key window, and counts "updateRealName" notifications.
    void SetUp() override {
        RealNameSandboxTest::SetUp();
        login = server->account("17012345678").value()["loginRecord"];
        kvn::EBF::InformationStringWrite(fnd::writeJson(login));
        kvn::EBF::setlogin_type("1");
        window = ui::Window::create();
        root = ui::ViewController::create();
        navigation = ui::NavigationController::create(root);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        token = fnd::NotificationCenter::defaultCenter().addObserver(
            "updateRealName", [this](const fnd::Notification&) { ++updates; });
    }
    void TearDown() override {
        // Clears the web-page return hook so a test's capturing lambda does not outlive the test.
        JVRCertiSuccessViewController::setWebPageReturn({});
        RealNameSandboxTest::TearDown();
    }

    // Pushes a result page for the sandbox name and number without animation. Advancing by zero
    // runs work already queued on the clock.
    std::shared_ptr<JVRCertiSuccessViewController> push(std::optional<std::string> backUrl = std::nullopt) {
        auto page = JVRCertiSuccessViewController::create();
        page->name = "沙盒用户";
        page->idNumber = "110101199001011234";
        page->backUrl = std::move(backUrl);
        navigation->pushViewController(page, false);
        clock.advance(0);
        return page;
    }

    // Reads the bars' background colours in order, for comparison with expected colour lists.
    std::vector<ui::Color> barColours(const JVRCertiSuccessViewController& page) {
        std::vector<ui::Color> colours;
        for (const auto& bar : page.bars()) colours.push_back(bar->backgroundColor());
        return colours;
    }

    fnd::Json login;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> navigation;
    fnd::ObserverToken token;
    int updates = 0;
};

TEST_F(JVRCertiSuccessTest, TheReloadBringsFourGreenBars) {
    auto page = push();
    // Only the first of the four characters is masked.
    EXPECT_EQ(page->nameLabel()->text(), "*盒用户");
    EXPECT_EQ(page->idNumberLabel()->text(), "11**************34");

    // The reload from the sandbox raises the level to 4, so all four bars turn green.
    ASSERT_TRUE(clock.runUntil([&] { return page->safetyLevel() == 4; }));
    EXPECT_EQ(barColours(*page), std::vector<ui::Color>(4, ui::Color::hex(0x23E279)));
    // Bars are 16×8, step 20 points apart, and a single level label remains after the rebuild.
    EXPECT_EQ(page->bars()[1]->frame().size, (ui::Size{16, 8}));
    EXPECT_EQ(page->bars()[1]->frame().x() - page->bars()[0]->frame().x(), 20);
    EXPECT_EQ(page->levelLabelCount(), 1);
    // The reload also writes the certification picture address and the bank list into the stored
    // login dictionary.
    const auto stored = kvn::UserLoginDataManager::getUserLoginDictionary().value();
    EXPECT_TRUE(stored["CERTI_ZM_URL"].is_string());
    EXPECT_TRUE(stored["userBankList"].is_array());
    std::size_t barViews = 0;
    for (const auto& bar : page->bars()) barViews += bar->superview() ? 1 : 0;
    EXPECT_EQ(barViews, 4u);   // the old bars were replaced, not stacked
}

TEST_F(JVRCertiSuccessTest, AFailedReloadKeepsWhatThePageBuilt) {
    // With the server stopped the reload fails; 40 s is allowed for that failure.
    server->stop();
    auto page = push();
    clock.advance(40);
    EXPECT_EQ(page->safetyLevel(), 1);   // the phone alone
    ASSERT_EQ(page->bars().size(), 4u);
    // Level 1 lights only the first bar, in red.
    EXPECT_EQ(barColours(*page)[0], ui::Color::hex(0xF64141));
    EXPECT_EQ(barColours(*page)[1], ui::Color::hex(0xE6E6E6));
    // A failed reload leaves the stored login exactly as SetUp wrote it.
    EXPECT_EQ(kvn::UserLoginDataManager::getUserLoginDictionary().value(), login);
}

TEST_F(JVRCertiSuccessTest, ConfirmPostsThenReturnsWhereTheStackAllows) {
    int hookCalls = 0;
    std::shared_ptr<ui::ViewController> returnedTo;
    // The hook records the screen it was given and accepts only the allowed address.
    JVRCertiSuccessViewController::setWebPageReturn([&](ui::ViewController& screen, const std::string& url) {
        ++hookCalls;
        returnedTo = screen.shared_from_this();
        return url == "https://web.example/ok";
    });
    // In these cases the stack goes back to position 1 only when there is a real back address, the
    // hook accepts it and position 1 is not root. "(null)" counts as no address, and every other
    // case returns to root.
    const struct { std::optional<std::string> backUrl; int screensBelow; bool toWebPage; } cases[] = {
        {std::nullopt, 2, false},
        {"(null)", 2, false},
        {"https://web.example/ok", 0, false},            // the page at position 1: root
        {"https://web.example/ok", 2, true},
        {"https://elsewhere.example/x", 2, false},       // not on the allow-list: root
    };
    for (const auto& c : cases) {
        // Each case starts from the root alone.
        navigation->popToRootViewController(false);
        clock.advance(1);
        std::vector<std::shared_ptr<ui::ViewController>> below;
        for (int i = 0; i < c.screensBelow; ++i) {
            below.push_back(ui::ViewController::create());
            navigation->pushViewController(below.back(), false);
        }
        auto page = push(c.backUrl);
        const int before = updates;
        returnedTo.reset();
        page->completeButton()->sendActions(ui::ControlEventTouchUpInside);
        clock.advance(1);
        // Confirm posts exactly one "updateRealName" in every case.
        EXPECT_EQ(updates, before + 1);
        const auto stack = navigation->viewControllers();
        if (c.toWebPage) {
            ASSERT_EQ(stack.size(), 2u);
            // The stack is cut back to root plus the screen at position 1, and that screen is the
            // one the hook was given.
            EXPECT_EQ(stack[1], below[0]);
            EXPECT_EQ(returnedTo, below[0]);
        } else {
            EXPECT_EQ(stack.size(), 1u) << c.backUrl.value_or("none");
        }
    }
}

TEST_F(JVRCertiSuccessTest, TheArrowOpensTheSafetyLevelPageWithTheMarks) {
    // Without a reload the marks come from the login alone: phone "0", and no ID or bank mark.
    server->stop();
    auto page = push();
    page->arrowButton()->sendActions(ui::ControlEventTouchUpInside);
    clock.advance(1);
    // The stack is root, the result page and the safety-level page.
    EXPECT_EQ(navigation->viewControllers().size(), 3u);
    auto level = std::dynamic_pointer_cast<kvn::JVRSafeLevelViewController>(navigation->topViewController());
    ASSERT_TRUE(level);
    EXPECT_EQ(level->teleString, "0");
    EXPECT_EQ(level->idString, "");
    EXPECT_EQ(level->bankString, "");
}

}  // namespace
