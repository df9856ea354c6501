// The web page screen on a scripted web view: back modes, enterWebStr, the load
// policy, load failures, the title, notifications and the login hand-back.

#include "web/WebFixture.h"

#include <algorithm>

#include "core/BussCodeManager.h"
#include "core/PreferencesMgr.h"
#include "platform/kits/LocalWeChatClient.h"
#include "platform/ui/Animation.h"
#include "web/UrlSchemeMananger.h"

namespace kvntest {
namespace {

using kvn::IndexViewController;

// How each case leaves the screen: the left bar button, close(), or the page's own "closeWindow"
// call.
enum class Exit { Back, Close, CloseWindow };
// Whether the screen sits on the root navigation stack or is presented modally; the "shown" check
// needs this to know what to compare.
enum class Host { Pushed, Presented };

// Where the screen went: still "shown", "popped" (one screen), "root" (tab shell
// at its root), "dismissed", "begin" (new tab shell), "message" (message page
// presented over it), "recharge" (recharge page alone above the root).
struct ModeCase {
    // The back mode handed to the screen; an empty string stands for passing no mode at all.
    const char* mode;
    Host host;
    Exit exit;
    // Compared as a string below, so any word not listed above falls through to the "shown"
    // checks.
    const char* outcome;
};

// Each ModeCase row below runs as its own test on a fresh fixture.
class BackModeTest : public WebFixture, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(BackModeTest, LeavesAsTheModeSays) {
    const ModeCase c = GetParam();
    // Turning "" into nullopt keeps "no mode" apart from an unknown mode such as "elsewhere"; the
    // table shows they differ, since closeWindow pops for "" but keeps the screen for "elsewhere".
    const auto mode = std::string(c.mode).empty() ? std::nullopt : std::optional<std::string>(c.mode);
    auto screen = c.host == Host::Pushed ? pushPage(page("a.html"), mode) : presentPage(page("a.html"), mode);
    auto nav = rootNav();
    // Read after the screen is pushed, so "popped" expects exactly one controller fewer than this.
    const auto depth = nav->viewControllers().size();
    const auto shellBefore = shell;
    int realNameUpdates = 0;
    // Only the CloseWindow branch reads this count, and it expects exactly one post per
    // closeWindow call, whatever the mode.
    auto token = fnd::NotificationCenter::defaultCenter().addObserver("updateRealName", [&](auto&) { ++realNameUpdates; });

    const std::string outcome = c.outcome;
    if (c.exit == Exit::Back) {
        // Captured before leaving so the web view can still be checked once the screen has let it
        // go.
        const auto page = screen->indexWebView();
        screen->leftBarButtonItemClick(*screen->leftBtn());
        // Halfway through: a screen on its way out still shows its page's last picture; the web
        // view goes once the screen is gone, and at once from a screen that stays.
        VirtualClock::advance(ui::Animation::kTransitionDuration / 2);
        // Of the back-button rows, only the "begin" outcome keeps this screen in place, so only
        // there must the web view already be detached halfway through.
        const bool leaving = outcome == "popped" || outcome == "root" || outcome == "dismissed";
        EXPECT_EQ(page->superview(), leaving ? screen->view() : nullptr);
        if (leaving) {
            // Being still in a window at the halfway point shows the exit is animated and not
            // instant.
            EXPECT_TRUE(screen->view()->window()) << "still sliding";
        }
        settle();
        // Once everything has settled, the web view is detached in every back-button case.
        EXPECT_EQ(page->superview(), nullptr);
    } else if (c.exit == Exit::Close) {
        screen->close();
    } else {
        // closeWindow answers an empty JSON string in every mode, including the modes where the
        // screen stays.
        EXPECT_EQ(answer(*screen, "closeWindow"), fnd::Json(""));
        EXPECT_EQ(realNameUpdates, 1);
    }
    // Lets the Close and CloseWindow transitions finish before the outcome checks below.
    settle();

    if (outcome == "popped") {
        EXPECT_EQ(nav->viewControllers().size(), depth - 1);
    } else if (outcome == "root") {
        // However deep the screen was pushed, only the root controller may remain.
        EXPECT_EQ(rootNav()->viewControllers().size(), 1u);
    } else if (outcome == "dismissed") {
        EXPECT_EQ(presented(), nullptr);
    } else if (outcome == "begin") {
        // Exactly one new tab shell, counted by the fixture.
        EXPECT_EQ(beginPages, 1);
    } else if (outcome == "message") {
        // The message page is presented by this screen itself, so the screen must still be alive
        // and presenting.
        auto message = std::dynamic_pointer_cast<IndexViewController>(screen->presentedViewController());
        ASSERT_TRUE(message);
        EXPECT_EQ(message->urlHome, IndexViewController::messagePageAddress());
        // The message page carries "messBack", and the table shows closeWindow in that mode keeps
        // the screen, so message pages do not stack on each other.
        EXPECT_EQ(message->mesStr, "messBack");
    } else if (outcome == "recharge") {
        auto stack = rootNav()->viewControllers();
        ASSERT_EQ(stack.size(), 2u);
        // Index 1 sits directly above the root, so the tsv screen has been replaced and not kept
        // beneath the recharge page.
        auto recharge = std::dynamic_pointer_cast<IndexViewController>(stack[1]);
        ASSERT_TRUE(recharge);
        EXPECT_EQ(recharge->urlHome, IndexViewController::rechargePageAddress());
        EXPECT_TRUE(recharge->isMyOrder);
    } else {   // "shown"
        // "shown" means nothing changed: same stack depth for a pushed screen, same presented
        // screen for a modal one.
        if (c.host == Host::Pushed) {
            EXPECT_EQ(nav->viewControllers().size(), depth);
        } else {
            EXPECT_EQ(presented(), screen);
        }
        // Also rules out a tab-shell restart, which "shown" must not trigger.
        EXPECT_EQ(beginPages, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BackModeTest,
    ::testing::Values(ModeCase{"mesStr", Host::Presented, Exit::Back, "dismissed"},
                      ModeCase{"mesStr", Host::Presented, Exit::Close, "dismissed"},
                      ModeCase{"mesStr", Host::Presented, Exit::CloseWindow, "message"},
                      ModeCase{"messBack", Host::Presented, Exit::Back, "dismissed"},
                      ModeCase{"messBack", Host::Presented, Exit::CloseWindow, "shown"},
                      ModeCase{"velmora", Host::Presented, Exit::Back, "dismissed"},
                      ModeCase{"velmora", Host::Presented, Exit::Close, "dismissed"},   // a pop without a stack
                      ModeCase{"velmora", Host::Presented, Exit::CloseWindow, "dismissed"},
                      ModeCase{"tsv", Host::Pushed, Exit::Back, "root"},
                      ModeCase{"tsv", Host::Pushed, Exit::Close, "popped"},
                      ModeCase{"tsv", Host::Pushed, Exit::CloseWindow, "recharge"},
                      ModeCase{"successPayResult", Host::Pushed, Exit::Back, "root"},
                      ModeCase{"successPayResult", Host::Pushed, Exit::Close, "root"},
                      ModeCase{"successPayResult", Host::Pushed, Exit::CloseWindow, "shown"},
                      ModeCase{"failPayResult", Host::Pushed, Exit::Back, "popped"},
                      ModeCase{"failPayResult", Host::Pushed, Exit::CloseWindow, "shown"},
                      ModeCase{"ADPUSH", Host::Presented, Exit::Back, "begin"},
                      ModeCase{"ADPUSH", Host::Presented, Exit::CloseWindow, "shown"},
                      ModeCase{"signAward", Host::Pushed, Exit::Close, "popped"},
                      ModeCase{"", Host::Pushed, Exit::Back, "popped"},
                      ModeCase{"", Host::Pushed, Exit::CloseWindow, "popped"},
                      ModeCase{"elsewhere", Host::Pushed, Exit::Back, "popped"},
                      ModeCase{"elsewhere", Host::Pushed, Exit::Close, "popped"},
                      ModeCase{"elsewhere", Host::Pushed, Exit::CloseWindow, "shown"}));

// Fixture for the single-scenario tests below.
class IndexViewControllerTest : public WebFixture {};

TEST_F(IndexViewControllerTest, BackWalksTheHistoryFirstAndCloseActsAtOnce) {
    auto screen = pushPage(page("a.html"));
    // Navigating to a second page gives the screen history, so the first back click walks it
    // instead of leaving.
    ASSERT_TRUE(web(*screen).navigate(page("b.html")));
    settle();
    // The close button stays hidden here and only appears once the back button has stepped back
    // through the history.
    EXPECT_TRUE(screen->closeBtn()->isHidden());
    const auto depth = rootNav()->viewControllers().size();
    screen->leftBarButtonItemClick(*screen->leftBtn());
    settle();
    EXPECT_FALSE(screen->closeBtn()->isHidden());
    EXPECT_EQ(web(*screen).mainDocumentURL(), page("a.html"));
    // Going back within the history must not change the stack depth.
    EXPECT_EQ(rootNav()->viewControllers().size(), depth);
    // At the start of the history the back button leaves, taking the web view away.
    screen->leftBarButtonItemClick(*screen->leftBtn());
    settle();
    EXPECT_EQ(screen->indexWebView()->superview(), nullptr);
    EXPECT_EQ(rootNav()->viewControllers().size(), depth - 1);

    // "closeWindow" in the default mode pops even with history; a forum page pops to the root.
    auto forum = pushPage(IndexViewController::forumListAddress());
    // Only a forum-list address gives the screen this strip.
    ASSERT_TRUE(forum->forumStrip());
    web(*forum).navigate(page("b.html"));
    settle();
    // The strip keeps this colour after the screen navigates away from the forum list.
    EXPECT_EQ(forum->forumStrip()->backgroundColor(), ui::Color::hex(0xE24A55));
    call(*forum, "closeWindow");
    // closeWindow on a forum screen pops all the way to the root, even with history and with
    // earlier screens on the stack.
    EXPECT_EQ(rootNav()->viewControllers().size(), 1u);

    // customLeftItem: back only pops.
    auto chat = pushPage(page("a.html"));
    web(*chat).navigate(page("b.html"));
    settle();
    // After customLeftItem, a single back click pops the screen although it has history to walk.
    chat->customLeftItem();
    const auto before = rootNav()->viewControllers().size();
    chat->leftBarButtonItemClick(*chat->leftBtn());
    settle();
    EXPECT_EQ(rootNav()->viewControllers().size(), before - 1);
}

TEST_F(IndexViewControllerTest, EnterWebStrPresentsWithTheModeOfTheAddress) {
    login(true);
    // Each address is paired with the mode the presented screen must carry; nullopt means it gets
    // none.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {IndexViewController::messagePageAddress(), "messBack"},
        {IndexViewController::loginPageAddress(), "velmora"},
        {kvn::BussCodeManager::getBussCodeUrlWith("0205"), "velmora"},
        {kvn::BussCodeManager::getBussCodeUrlWith("0206"), std::nullopt},
    };
    for (const auto& [address, mode] : cases) {
        auto screen = pushPage(page("a.html"));
        // enterWebStr presents the new screen rather than pushing it, which is why
        // presentedViewController is checked.
        screen->enterWebStr(address);
        settle();
        auto shown = std::dynamic_pointer_cast<IndexViewController>(screen->presentedViewController());
        ASSERT_TRUE(shown) << address;
        EXPECT_EQ(shown->urlHome, address);
        EXPECT_EQ(shown->mesStr, mode) << address;
        // Dismissing without animation leaves nothing presented before the next case starts.
        screen->dismissViewController(false);
        settle();
    }
}

// The login pseudo-URL opens a login screen only as the top frame's own navigation on
// a carrier page, only at the start of the address, and never over another one.
TEST_F(IndexViewControllerTest, LoginPseudoUrlCountsOnlyAsTheCarrierTopFramesOwnOnce) {
    // The text after "?" is a business code; the hand-back in the next test loads that code's URL.
    const std::string pseudo = std::string(kPseudo) + "?0205";
    // The rows cover the top frame versus a sub-frame, the source origin, the shown page's origin,
    // and where in the URL the pseudo-URL appears.
    const struct {
        const char* name;
        const char* pageAddress;   // the page shown; empty: a carrier page
        std::string url;
        bool mainFrame;
        std::optional<std::string> source;   // none: the shown page's origin
        // Whether exactly one login screen must be pushed.
        bool opens;
    } cases[] = {
        {"top frame of a carrier page", "", pseudo, true, std::nullopt, true},
        {"pseudo-URL with a path", "", std::string(kPseudo) + "/?0205", true, std::nullopt, true},
        {"frame inside a carrier page", "", pseudo, false, std::nullopt, false},
        {"frame of another origin", "", pseudo, true, std::string("http://evil.test:80"), false},
        {"page of another origin", "http://evil.test/a.html", pseudo, true, std::nullopt, false},
        {"pseudo-URL inside the query", "", page("b.html") + "?next=" + pseudo, true, std::nullopt, false},
        {"longer host", "", std::string(kPseudo) + ".evil.test/?0205", true, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty pageAddress falls back to the fixture's carrier page a.html.
        auto screen = pushPage(*c.pageAddress ? std::string(c.pageAddress) : page("a.html"));
        const auto depth = rootNav()->viewControllers().size();
        // Arguments after the URL: navigation type, no user gesture, the main-frame flag and the
        // requesting origin.
        web(*screen).navigate(c.url, ui::WebNavigationType::Other, false, c.mainFrame, c.source);
        settle();
        auto top = std::dynamic_pointer_cast<IndexViewController>(rootNav()->topViewController());
        // A pushed screen only counts as a login screen if it also carries a tagString, so an
        // ordinary page push would not pass.
        const bool opened = rootNav()->viewControllers().size() == depth + 1 && top && top->tagString;
        EXPECT_EQ(opened, c.opens);
        if (opened) {
            EXPECT_EQ(top->urlHome, IndexViewController::loginPageAddress());
        }
        // Popping to the root after each case keeps depth counts from piling up across cases.
        rootNav()->popToRootViewController(false);
        settle();
    }

    // A page that asks a thousand times, from frames and from the top frame, gets one login screen.
    auto screen = pushPage(page("a.html"));
    const auto depth = rootNav()->viewControllers().size();
    for (int i = 0; i < 1000; ++i) {
        // Even i navigate the top frame, odd i a sub-frame; every one of them is refused whether
        // or not it opens anything.
        EXPECT_FALSE(web(*screen).navigate(pseudo + std::to_string(i), ui::WebNavigationType::Other, false, i % 2 == 0));
        // Settling every hundred requests lets some arrive while a login screen is already up and
        // others before it appears.
        if (i % 100 == 0) settle();
    }
    settle();
    // A thousand requests still produce exactly one login screen.
    EXPECT_EQ(rootNav()->viewControllers().size(), depth + 1);
    // The login page itself asking for it opens none over itself.
    auto loginScreen = std::dynamic_pointer_cast<IndexViewController>(rootNav()->topViewController());
    ASSERT_TRUE(loginScreen);
    // A login screen asking for the pseudo-URL must stay on top with nothing pushed over it.
    web(*loginScreen).navigate(pseudo);
    settle();
    EXPECT_EQ(rootNav()->topViewController(), loginScreen);
}

TEST_F(IndexViewControllerTest, LoginPseudoUrlOpensTheLoginPageAndTheHandBackLoadsTheCodesPage) {
    login(true);
    auto first = pushPage(page("a.html"));
    const std::string pseudo = std::string(kPseudo) + "?0205";
    // The pseudo-URL itself is refused; the login screen opens in its place.
    EXPECT_FALSE(web(*first).navigate(pseudo));
    settle();
    auto loginScreen = std::dynamic_pointer_cast<IndexViewController>(rootNav()->topViewController());
    ASSERT_TRUE(loginScreen);
    EXPECT_EQ(loginScreen->urlHome, IndexViewController::loginPageAddress());
    // The full pseudo-URL is kept on the login screen, so the hand-back can read the business code
    // from it.
    EXPECT_EQ(loginScreen->tagString, pseudo);

    // The login page stores a new login; the waiting screen then loads with it.
    const std::string record = R"({"LOGIN_NBR":"17000000009","PWD":"new","TOKEN":"t9"})";
    // Storing the login sends the waiting screen straight to the business-code URL for the code
    // after "?".
    EXPECT_EQ(answer(*loginScreen, "setCustInfo", fnd::Json(record)), fnd::Json(""));
    EXPECT_EQ(web(*first).loads().back(), kvn::BussCodeManager::getBussCodeUrlWith("0205"));
    // The newly stored login name is carried in the query of the loaded URL.
    EXPECT_NE(web(*first).loads().back().find("loginName=17000000009"), std::string::npos);
    EXPECT_EQ(rootNav()->topViewController(), loginScreen);   // the login screen stays

    // Without text after "?", or once the waiting screen is gone, nothing is loaded.
    const auto loads = web(*first).loads().size();
    // Both calls have no text after "?", so the load count must stay where it was.
    first->indexViewEndFinish(kPseudo);
    first->indexViewEndFinish(std::string(kPseudo) + "?");
    EXPECT_EQ(web(*first).loads().size(), loads);
    // A login screen whose waiting screen is released at the end of the block below.
    auto orphan = makePage(IndexViewController::loginPageAddress());
    orphan->tagString = pseudo;
    {
        auto gone = makePage(page("gone.html"));
        // When the block ends, the only screen this delegate refers to is no longer held by the
        // test.
        orphan->SSdeleagte = std::static_pointer_cast<kvn::IndexViewEndFinishing>(gone);
    }
    rootNav()->pushViewController(orphan, false);
    settle();
    // setCustInfo still answers normally with the waiting screen gone.
    EXPECT_EQ(answer(*orphan, "setCustInfo", fnd::Json(record)), fnd::Json(""));

    // On a presented screen the login page is presented as enterWebStr would.
    auto modal = presentPage(page("m.html"), "mesStr");
    web(*modal).navigate(pseudo);
    settle();
    auto modalLogin = std::dynamic_pointer_cast<IndexViewController>(modal->presentedViewController());
    ASSERT_TRUE(modalLogin);
    // Same mode as enterWebStr gives the login page address, matching the table in the earlier
    // test.
    EXPECT_EQ(modalLogin->mesStr, "velmora");
    EXPECT_EQ(modalLogin->tagString, pseudo);
}

TEST_F(IndexViewControllerTest, SignInOverlayDivertsMainFrameNavigationsOnly) {
    auto overlay = makePage(IndexViewController::signAwardPageAddress(), "signAward");
    // Touching view() loads the screen's views before the checks.
    overlay->view();
    settle();
    EXPECT_TRUE(overlay->navBarView()->isHidden());
    // A non-opaque web view lets the overlay show the screen beneath it.
    EXPECT_FALSE(web(*overlay).isOpaque());
    const auto depth = rootNav()->viewControllers().size();

    // A main-frame tap is refused on the overlay and opened as a new pushed page instead.
    EXPECT_FALSE(web(*overlay).navigate(page("prize.html")));   // a tap
    settle();
    ASSERT_EQ(rootNav()->viewControllers().size(), depth + 1);
    EXPECT_EQ(std::dynamic_pointer_cast<IndexViewController>(rootNav()->topViewController())->urlHome, page("prize.html"));
    // A script's redirect is refused at its response; a frame's page passes.
    EXPECT_TRUE(web(*overlay).navigate(page("redirect.html"), ui::WebNavigationType::Other, false));
    settle();
    EXPECT_EQ(rootNav()->viewControllers().size(), depth + 2);
    EXPECT_EQ(web(*overlay).mainDocumentURL(), IndexViewController::signAwardPageAddress());
    // A sub-frame's navigation is let through without pushing anything.
    EXPECT_TRUE(web(*overlay).navigate(page("frame.html"), ui::WebNavigationType::Other, false, false));
    EXPECT_EQ(rootNav()->viewControllers().size(), depth + 2);
    // The page's viewport is fixed after each load.
    const auto scripts = web(*overlay).scripts();
    EXPECT_TRUE(std::any_of(scripts.begin(), scripts.end(), [](const std::string& script) {
        return script.find("width='+'100%'+',initial-scale=1,minimum-scale=1") != std::string::npos;
    }));
}

TEST_F(IndexViewControllerTest, AppCallLinksAreHandedOnOnlyFromCarrierPages) {
    auto screen = pushPage(page("a.html"));
    // A link in the app's own scheme from a carrier page is stored by the scheme manager as is.
    web(*screen).navigate("korvena://pay?x=1");
    EXPECT_EQ(kvn::UrlSchemeMananger::shareInstance().urlString(), "korvena://pay?x=1");
    auto foreign = pushPage("http://elsewhere.test/");
    web(*foreign).navigate("korvena://pay?x=2");
    // The stored link is still the first one, so a page of another origin cannot hand links on.
    EXPECT_EQ(kvn::UrlSchemeMananger::shareInstance().urlString(), "korvena://pay?x=1");
}

TEST_F(IndexViewControllerTest, PagesDialOnlyAfterATapInTheCarrierTopFrameAndTheUsersYes) {
    // Both schemes are marked openable, so any refusal below can only come from the screen's own
    // policy.
    ui::Application::shared().setSchemeOpenable("tel", true);
    ui::Application::shared().setSchemeOpenable("weixin", true);
    constexpr const char* kForeign = "http://elsewhere.test:80";
    const struct {
        const char* name;
        std::string shown;
        std::string url;
        bool gesture;
        bool mainFrame;
        std::optional<std::string> source;   // none: the shown page's origin
        // Whether the link is acted on: a call prompt for tel:, an opened URL for anything else.
        bool followed;
    } cases[] = {
        {"a tap in the carrier page", page("a.html"), "tel:10010", true, true, std::nullopt, true},
        {"another app's link, tapped", page("a.html"), "weixin://dl/x", true, true, std::nullopt, true},
        {"a page of another origin", "http://elsewhere.test/", "tel:10011", true, true, std::nullopt, false},
        {"a foreign frame in the carrier page", page("a.html"), "tel:10012", true, false, kForeign, false},
        {"a foreign frame sending the top frame", page("a.html"), "tel:10013", true, true, kForeign, false},
        {"a carrier frame in the carrier page", page("a.html"), "tel:10014", true, false, std::nullopt, false},
        {"the carrier page without a tap", page("a.html"), "tel:10015", false, true, std::nullopt, false},
        {"another app's link without a tap", page("a.html"), "weixin://dl/y", false, true, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing alerts keeps a prompt left by the previous case from counting in this one.
        ui::AlertView::removeAllVisibleAlerts();
        auto screen = pushPage(c.shown);
        const auto before = ui::Application::shared().openedURLs();
        // Every link is refused by the web view, whether or not the screen acts on it.
        EXPECT_FALSE(web(*screen).navigate(c.url, ui::WebNavigationType::LinkClicked, c.gesture, c.mainFrame, c.source));
        settle();
        // tel: links only ask the user, while other schemes are opened at once.
        const bool call = c.url.starts_with("tel:");
        // The prompt holds the number without the scheme, e.g. "tel:10010" gives substr(4) =
        // "10010".
        EXPECT_EQ(callsAsked(), c.followed && call ? std::vector<std::string>{c.url.substr(4)}
                                                   : std::vector<std::string>{});
        auto expected = before;
        if (c.followed && !call) expected.push_back(c.url);
        EXPECT_EQ(ui::Application::shared().openedURLs(), expected);
        EXPECT_TRUE(device::Telephony::shared().dialledNumbers().empty()) << "nothing dialled before the user's yes";
    }

    // "取消" leaves it; "呼叫" dials.
    auto screen = pushPage(page("a.html"));
    web(*screen).navigate("tel:10086");
    // The cancel answer closes the prompt and dials nothing.
    answerCall("取消");
    EXPECT_TRUE(callsAsked().empty());
    EXPECT_TRUE(device::Telephony::shared().dialledNumbers().empty());
    web(*screen).navigate("tel://10086");
    ASSERT_EQ(callsAsked(), std::vector<std::string>{"10086"});
    answerCall("呼叫");
    EXPECT_TRUE(callsAsked().empty());
    // The call answer dials the number exactly once.
    EXPECT_EQ(device::Telephony::shared().dialledNumbers(), std::vector<std::string>{"10086"});
}

TEST_F(IndexViewControllerTest, OnlyUnexpectedFailuresShowTheFallbackPage) {
    // Only the last two errors, -1009 and -1004, show the fallback page; the other three URL
    // errors and the WebKit error leave the screen as it is.
    const std::vector<std::pair<ui::WebError, bool>> cases = {
        {{ui::kWebURLErrorDomain, -999, ""}, false},  {{ui::kWebURLErrorDomain, -1003, ""}, false},
        {{ui::kWebURLErrorDomain, -1017, ""}, false}, {{ui::kWebKitErrorDomain, 102, ""}, false},
        {{ui::kWebURLErrorDomain, -1009, ""}, true},  {{ui::kWebURLErrorDomain, -1004, ""}, true},
    };
    for (const auto& [error, fallback] : cases) {
        // Makes every load of broken.html fail with the given error.
        ScriptedWebView::setSharedPage(page("broken.html"), {"", error});
        auto screen = pushPage(page("broken.html"));
        // The screen loads HTML directly only when it shows the fallback page.
        EXPECT_EQ(web(*screen).htmlShown().has_value(), fallback) << error.code;
        if (fallback) {
            EXPECT_NE(web(*screen).htmlShown()->find("<html"), std::string::npos);
        }
    }
}

TEST_F(IndexViewControllerTest, TitleFollowsThePageUnlessItIsOneOfTheKeptOnes) {
    // The shared page answers this title once loaded.
    ScriptedWebView::setSharedPage(page("t.html"), {"页面标题", std::nullopt});
    // An opener's fixed title, as the routing passes it, lasts until the first load finishes.
    auto screen = std::dynamic_pointer_cast<kvn::IndexViewController>(
        kvn::RoutingServices::shared().makeWebPage(page("t.html"), std::nullopt, "开场"));
    ASSERT_TRUE(screen);
    screen->view();
    // Before any load finishes, the opener's fixed title is shown.
    EXPECT_EQ(title(*screen), "开场");
    settle();
    EXPECT_EQ(title(*screen), "页面标题");

    auto kept = makePage(page("t.html"));
    // A kept title set before loading is not overwritten by the page's own title.
    kept->STitle = "Korvena通信";
    kept->view();
    settle();
    EXPECT_EQ(title(*kept), "Korvena通信");

    // A title that arrives after a newer load started is dropped.
    auto late = makePage(page("t.html"));
    late->view();
    auto& view = web(*late);
    // With autoFinish off, the test decides when the load finishes.
    view.autoFinish = false;
    settle();
    // The page answers "旧" for document.title and nothing for any other script.
    view.scriptAnswer = [](const std::string& script) -> std::optional<std::string> {
        return script == "document.title" ? std::optional<std::string>("旧") : std::nullopt;
    };
    view.finishLoad();
    // Starting a newer load makes the pending title answer stale.
    late->didStartLoad(view);   // a newer load starts before the title's answer arrives
    settle();
    EXPECT_NE(title(*late), "旧");

    // "titleName" answers first, then sets the title.
    auto replies = call(*screen, "titleName", fnd::Json("新标题"));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(title(*screen), "新标题");
}

TEST_F(IndexViewControllerTest, NotificationsAreObservedOncePerScreen) {
    auto wechat = std::make_shared<kit::LocalWeChatClient>(recorder);
    // Not installed at first, so the first appearance must not enable pay results.
    wechat->setWXAppInstalled(false);
    kit::WeChatClient::setShared(wechat);
    auto screen = pushPage(page("a.html"));
    // Shown three times: one reload per "cleanWeb".
    for (int i = 0; i < 2; ++i) {
        rootNav()->pushViewController(kvn::MySuperViewController::create(), false);
        rootNav()->popViewController(false);
        settle();
    }
    fnd::NotificationCenter::defaultCenter().post("cleanWeb");
    EXPECT_EQ(web(*screen).reloads(), 1);
    // Pay results only once an appearance found WeChat installed.
    fnd::NotificationCenter::defaultCenter().post("ORDER_PAY_NOTIFICATION", std::string("0"));
    // No appearance has found WeChat installed yet, so the pay result stays unset.
    EXPECT_FALSE(screen->payResult);
    wechat->setWXAppInstalled(true);
    rootNav()->pushViewController(kvn::MySuperViewController::create(), false);
    rootNav()->popViewController(false);
    settle();
    // Codes "0" and "-2" pass through unchanged, while "5" becomes "-1".
    for (const auto& [code, result] : std::vector<std::pair<std::string, std::string>>{{"0", "0"}, {"-2", "-2"}, {"5", "-1"}}) {
        fnd::NotificationCenter::defaultCenter().post("ORDER_PAY_NOTIFICATION", code);
        EXPECT_EQ(screen->payResult, result);
        // The result reaches the page as a returnWX call with the result quoted.
        EXPECT_EQ(web(*screen).scripts().back(), "returnWX(\"" + result + "\")");
    }
}

TEST_F(IndexViewControllerTest, LoadStartDropsTheShareDataAndFinishingTheOrdersPageMarksThemRead) {
    auto screen = pushPage(page("a.html"));
    // The first script the screen runs on its page.
    EXPECT_EQ(web(*screen).scripts().front(), "a(\"123\")");
    screen->setShareDictionary(fnd::Json::object({{"url", "x"}}));
    // Sharing shows the right button, which the next load start must hide again.
    screen->callUniShare(*screen->shareDictionary());
    EXPECT_FALSE(screen->rightBtn()->isHidden());
    web(*screen).navigate(page("b.html"));
    settle();
    // A load start drops the share data along with the button.
    EXPECT_FALSE(screen->shareDictionary());
    EXPECT_TRUE(screen->rightBtn()->isHidden());

    kvn::PreferencesMgr::setTSVIsRead("YES");
    // Loading the all-orders page clears the flag set to "YES" just before.
    pushPage(IndexViewController::allOrdersPageAddress());
    EXPECT_FALSE(kvn::PreferencesMgr::getTSVIsRead());
}

}  // namespace
}  // namespace kvntest
