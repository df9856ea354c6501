// The launch advertisement on the virtual clock: the request it sends, the
// countdown that starts only with the reply, "跳过", a tap on the picture, the
// replies that mean "no advertisement", and the timer stopped on every way out.
// Replies come from the in-process sandbox or from a loopback server that says
// exactly what a case needs.

#include "shell/PTLADViewController.h"

#include "core/BussCodeManager.h"
#include "core/CommonFunc.h"
#include "core/EBF.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sandbox/SandboxServer.h"
#include "shell/PTLNavigationController.h"
#include "shell/RoutingServices.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace kvn;
using kvntest::LoopbackResponse;
using kvntest::LoopbackServer;
using kvntest::RecordedRequest;

// Every item() points here. The tap tests only compare this URL with what makeWebPage records, and
// that hook returns a blank controller, so nothing ever loads it.
const std::string kTarget = "http://127.0.0.1:1/app/xq/html/launch_activity.html";

// Builds a reply the way the server sends one: status 200, no headers, and the serialized envelope
// turned into text by base64StringFromText with bodyKey.
// ShowsTheLaunchImageAndAsksForTheAdvertisement reverses the same pairing on the request body.
LoopbackResponse enciphered(const fnd::Json& envelope) {
    return {200, {}, CommonFunc::base64StringFromText(fnd::writeJson(envelope), CommonFunc::bodyKey())};
}

// Places the list at activityResp.mapInfo.actlist, the path firstItem reads. CODE "0000" marks the
// reply as successful; the "error reply" case uses a different code.
fnd::Json replyWith(fnd::Json list) {
    fnd::Json envelope = {{"CODE", "0000"}, {"MESSAGE", "成功"}};
    envelope["activityResp"]["mapInfo"]["actlist"] = std::move(list);
    return envelope;
}

// A tappable single-sign-on item whose picture does not load (the launch picture stays).
fnd::Json item(const fnd::Json& changes = fnd::Json::object()) {
    fnd::Json value = {{"actpurl", ""}, {"isurl", false}, {"acturl", kTarget}, {"actiontype", "sso"}};
    // Each entry in changes overrides a default. A null value erases the key, so {{"acturl",
    // nullptr}} gives an item with no acturl at all, not one whose acturl is null.
    for (const auto& [key, member] : changes.items()) {
        if (member.is_null()) value.erase(key);
        else value[key] = member;
    }
    return value;
}

// What makeWebPage received. mesStr holds "(none)" when the optional was empty, so an absent value
// stays distinguishable from an empty one.
struct OpenedPage {
    std::string urlHome;
    std::string mesStr;
};

// SetUp pins the main screen at 375x667 points. That size selects the 750-1334 launch image and
// sets the skip-button geometry checked in the sandbox test.
class PTLADViewControllerTest : public kvntest::TempHomeTest {
protected:
    void SetUp() override {
        ui::Screen::setMainSize({375, 667});
        // Keeps the current ServerBase, or null when it is absent, because show() overwrites it
        // and TearDown puts it back.
        savedBase_ = fnd::Settings::shared().value("ServerBase").value_or(fnd::Json(nullptr));
    }
    void TearDown() override {
        // Releases the window before the fixture's own pointer to the screen. The hooks that
        // show() installs capture this fixture, so RoutingServices::reset runs before the fixture
        // is destroyed.
        window.reset();
        ad.reset();
        RoutingServices::reset();
        fnd::Settings::shared().set("ServerBase", savedBase_);
        ui::Screen::resetMainSize();
    }

    // Shows a new advertisement screen inside a navigation controller; its request
    // goes to `serverBase`.
    void show(const std::string& serverBase) {
        fnd::Settings::shared().set("ServerBase", serverBase);
        auto& routing = RoutingServices::shared();
        // entered counts calls to enterBeginPage, and pages collects calls to makeWebPage. Each
        // call to show() installs fresh hooks and replaces ad, nav and window, so the looping
        // tests get a new screen per case.
        routing.enterBeginPage = [this] { ++entered; };
        routing.makeWebPage = [this](const std::string& url, const std::optional<std::string>& mesStr,
                                     const std::optional<std::string>&) {
            pages.push_back({url, mesStr.value_or("(none)")});
            return ui::ViewController::create();
        };
        ad = PTLADViewController::create();
        nav = PTLNavigationController::create(ad);
        window = ui::Window::create();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
    // Until the reply has shown the advertisement or entered the shell.
    bool waitForReply() {
        // timerBtn exists only once an advertisement reply has been shown, and entered rises on a
        // reply with no advertisement, so either outcome ends the wait. The method returns false
        // if runUntil gives up.
        return clock_.runUntil([this] { return ad->timerBtn() != nullptr || entered > 0; });
    }
    // A loopback route for the advertisement request under `prefix`; returns the base.
    std::string route(const std::string& prefix, LoopbackServer::Handler handler) {
        // Different prefixes let one server answer each case differently. For example, "/body"
        // yields the path "/body/app/activity/activitylist", and the returned base makes the
        // screen's request land on that route.
        server.on("POST", prefix + PTLADViewController::kActivityListPath, std::move(handler));
        return server.url(prefix);
    }
    std::string routeReply(const std::string& prefix, const fnd::Json& envelope) {
        return route(prefix, [envelope](const RecordedRequest&) { return enciphered(envelope); });
    }
    void logIn() {
        // Stores customer info and login type "1". The tap table needs this to reach the
        // single-sign-on rewrite; logged-out cases reset the type to "0" first.
        EBF::InformationStringWrite(R"({"LOGIN_NBR":"17000000001","PWD":"pw","TOKEN":"tok"})");
        EBF::setlogin_type("1");
    }

    kvntest::VirtualClock clock_;
    LoopbackServer server;
    std::shared_ptr<PTLADViewController> ad;
    std::shared_ptr<PTLNavigationController> nav;
    std::shared_ptr<ui::Window> window;
    int entered = 0;
    std::vector<OpenedPage> pages;

private:
    fnd::Json savedBase_;
};

TEST(PTLADViewControllerStatic, LaunchImageBySizeInPoints) {
    // Sizes are in points. 375x812 and 414x667 match none of the four known sizes and fall back to
    // the 640-960 image. Every name must also load as an image.
    const struct { double w, h; const char* name; } cases[] = {
        {320, 480, "启动广告图640-960"},   {320, 568, "启动广告图640-1136"}, {375, 667, "启动广告图750-1334"},
        {414, 736, "启动广告图1242-2208"}, {375, 812, "启动广告图640-960"},  {414, 667, "启动广告图640-960"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PTLADViewController::launchImageName(c.w, c.h), c.name) << c.w << "x" << c.h;
        EXPECT_TRUE(ui::Image::named(c.name)) << c.name;
    }
}

TEST(PTLADViewControllerStatic, FirstItemOnlyFromAnObjectInANonEmptyList) {
    const fnd::Json good = {{"actpurl", "p"}};
    auto withList = [](fnd::Json list) { return std::optional<fnd::Json>(replyWith(std::move(list))); };
    // firstItem needs objects along the whole path, a non-empty array, and an object as the first
    // element. A bad first element is not skipped: "first is text" fails even though the second
    // element is good.
    const struct { const char* name; std::optional<fnd::Json> reply; bool found; } cases[] = {
        {"first of two", withList({good, {{"actpurl", "second"}}}), true},
        {"no reply", std::nullopt, false},
        {"empty list", withList(fnd::Json::array()), false},
        {"list is text", withList("[]"), false},
        {"first is text", withList({"x", good}), false},
        {"first is null", withList({nullptr}), false},
        {"no activityResp", fnd::Json{{"CODE", "0000"}}, false},
        {"mapInfo is array", fnd::Json{{"activityResp", {{"mapInfo", fnd::Json::array()}}}}, false},
        {"reply is array", fnd::Json::array({good}), false},
    };
    for (const auto& c : cases) {
        const auto first = PTLADViewController::firstItem(c.reply);
        EXPECT_EQ(first.has_value(), c.found) << c.name;
        // Compares only when both the result and the case say found, so a negative case that
        // wrongly finds an item reports one failure, not two.
        if (first && c.found) {
            EXPECT_EQ(*first, good) << c.name;
        }
    }
}

TEST_F(PTLADViewControllerTest, ShowsTheLaunchImageAndAsksForTheAdvertisement) {
    const std::string base = routeReply("/body", replyWith(fnd::Json::array()));
    show(base);
    // These checks run before any reply: the launch picture fills the screen, takes touches, the
    // bar is hidden and the countdown still reads 3.
    ASSERT_TRUE(ad->ADView());
    EXPECT_EQ(ad->ADView()->frame(), ui::Rect::make(0, 0, 375, 667));
    EXPECT_TRUE(ad->ADView()->isUserInteractionEnabled());
    EXPECT_EQ(ad->ADView()->image(), ui::Image::named("启动广告图750-1334"));
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_EQ(ad->secondsCountDown(), 3);

    ASSERT_TRUE(waitForReply());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/body/app/activity/activitylist");
    // The request body is enciphered like replies. It must decipher with bodyKey and parse before
    // its fields are compared. Every field is sent as text, and appVersion comes from the bundle.
    const auto text = CommonFunc::textFromBase64String(requests[0].body, CommonFunc::bodyKey());
    ASSERT_TRUE(text);
    const auto body = fnd::parseJson(*text);
    ASSERT_TRUE(body);
    const fnd::Json expected = {{"acttype", "6"}, {"actchannel", "4"}, {"pagesize", "10"},
                                {"index", "0"},   {"appOs", "3"},      {"appVersion", fnd::Bundle::shortVersion()}};
    EXPECT_EQ(*body, expected);
}

TEST_F(PTLADViewControllerTest, SandboxAdvertisementCountsDownThreeTicksFromTheReply) {
    auto options = sandbox::SandboxServer::optionsFrom(fnd::Settings::shared());
    ASSERT_TRUE(options);
    sandbox::SandboxServer sandbox(*options);
    // start returns nullopt on success; any other value is an error.
    ASSERT_EQ(sandbox.start(), std::nullopt);
    show(sandbox.url());
    ASSERT_TRUE(waitForReply());
    ASSERT_EQ(entered, 0);

    // The advertisement: its picture over the launch picture, "跳过" at the top right.
    ASSERT_TRUE(ad->adData());
    // The sandbox serves an advertisement with actId 1157, whose target is the sandbox's own
    // launch_activity page.
    EXPECT_EQ(ad->adData()->value("actId", ""), "1157");
    ASSERT_TRUE(ad->adImageView());
    EXPECT_EQ(ad->adImageView()->superview(), ad->ADView());
    EXPECT_EQ(ad->acturl(), sandbox.url("/app/xq/html/launch_activity.html"));
    auto skip = ad->timerBtn();
    EXPECT_EQ(skip->superview(), ad->ADView());
    EXPECT_EQ(skip->currentTitle(), "跳过");
    EXPECT_EQ(skip->currentTitleColor(), ui::Color::hex(0xFFFFFF));
    EXPECT_EQ(skip->font().size, 14);
    EXPECT_EQ(skip->currentBackgroundImage(), ui::Image::named("ad_jump_btn_nor"));
    EXPECT_EQ(skip->backgroundImageForState(ui::ControlStateHighlighted), ui::Image::named("ad_jump_btn_pre"));
    // Size scales with screen width over 320. Width is 375/320*50 = 58.59375 and height is
    // 375/320*27 = 31.640625. That puts x at 375-15-58.59375 = 301.40625 and y fixed at 35.
    const double w = 375.0 / 320 * 50, h = 375.0 / 320 * 27;
    const ui::Rect frame = skip->frame();
    EXPECT_DOUBLE_EQ(frame.x(), 375 - 15 - w);
    EXPECT_DOUBLE_EQ(frame.y(), 35);
    EXPECT_DOUBLE_EQ(frame.width(), w);
    EXPECT_DOUBLE_EQ(frame.height(), h);

    // Three ticks of one second from the reply; the title never shows a number.
    auto timer = ad->ADTimer();
    ASSERT_TRUE(timer && timer->isValid());
    // At 2.9 s two one-second ticks have run, taking the count from 3 to 1. The third tick, at 3.0
    // s, falls inside the next 0.2 s step: it enters the shell, invalidates the timer and removes
    // every subview.
    clock_.advance(2.9);
    EXPECT_EQ(ad->secondsCountDown(), 1);
    EXPECT_EQ(entered, 0);
    EXPECT_EQ(skip->currentTitle(), "跳过");
    clock_.advance(0.2);
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(ad->secondsCountDown(), 0);
    EXPECT_FALSE(timer->isValid());
    EXPECT_FALSE(ad->ADTimer());
    EXPECT_FALSE(ad->ADView());
    EXPECT_TRUE(ad->view()->subviews().empty());
    EXPECT_EQ(skip->superview(), nullptr);
    // Ten more seconds bring no second entry, so the invalidated timer never fires again.
    clock_.advance(10);
    EXPECT_EQ(entered, 1);

    // The sandbox serves the advertised picture.
    ASSERT_TRUE(clock_.runUntil([this] { return ad->adImageView()->image() != nullptr; }));
}

TEST_F(PTLADViewControllerTest, NoAdvertisementEntersTheShellAtOnce) {
    auto options = sandbox::SandboxServer::optionsFrom(fnd::Settings::shared());
    ASSERT_TRUE(options);
    sandbox::SandboxServer sandbox(*options);
    ASSERT_EQ(sandbox.start(), std::nullopt);
    sandbox.setLaunchAdvertisement(false);

    // Returns the body raw, not enciphered, so these routes test bodies that cannot be deciphered.
    const auto plain = [](int status, std::string body) {
        return [status, body](const RecordedRequest&) { return LoopbackResponse{status, {}, body}; };
    };
    // Every case must end with exactly one entry and no button, timer or data. The cases are a
    // missing or empty list, a non-zero CODE, a non-object first item, blank or undecipherable
    // bodies, HTTP 500, and a refused connection on closedPort.
    const struct { const char* name; std::string base; } cases[] = {
        {"sandbox without advertisement", sandbox.url()},
        {"empty list", routeReply("/empty", replyWith(fnd::Json::array()))},
        {"no item list", routeReply("/nolist", {{"CODE", "0000"}})},
        {"error reply", routeReply("/error", {{"CODE", "9999"}, {"MESSAGE", "系统繁忙"}})},
        {"first item not an object", routeReply("/text", replyWith({"广告", item()}))},
        {"empty body", route("/blank", plain(200, ""))},
        {"undecipherable body", route("/html", plain(200, "<html>busy</html>"))},
        {"server error", route("/status", plain(500, "oops"))},
        {"refused", "http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort())},
    };
    for (const auto& c : cases) {
        entered = 0;
        show(c.base);
        ASSERT_TRUE(waitForReply()) << c.name;
        EXPECT_EQ(entered, 1) << c.name;
        EXPECT_FALSE(ad->timerBtn()) << c.name;
        EXPECT_FALSE(ad->ADTimer()) << c.name;
        EXPECT_FALSE(ad->adData()) << c.name;
        // One entry after five more seconds shows no timer was left running behind the immediate
        // entry.
        clock_.advance(5);
        EXPECT_EQ(entered, 1) << c.name;
    }
}

TEST_F(PTLADViewControllerTest, CountdownStartsOnlyWithTheReply) {
    const std::string base = route("/slow", [this](const RecordedRequest&) {
        // Blocks the reply while the virtual clock keeps running, until release().
        server.holdUntilReleased();
        return enciphered(replyWith({item()}));
    });
    show(base);
    // Waits until the request has arrived, then lets five seconds pass. With no timer and the
    // count still at 3, the countdown has clearly not started at show().
    ASSERT_TRUE(clock_.runUntil([this] { return !server.requests().empty(); }));
    clock_.advance(5);
    EXPECT_EQ(entered, 0);
    EXPECT_FALSE(ad->ADTimer());
    EXPECT_EQ(ad->secondsCountDown(), 3);
    EXPECT_EQ(ad->view()->subviews().size(), 1u);  // the launch picture alone

    server.release();
    ASSERT_TRUE(waitForReply());
    EXPECT_EQ(entered, 0);
    // Timing is measured from the reply, not from show(). At 2.5 s there is no entry yet; at 3.1 s
    // the third tick has run.
    clock_.advance(2.5);
    EXPECT_EQ(entered, 0);
    clock_.advance(0.6);
    EXPECT_EQ(entered, 1);
}

TEST_F(PTLADViewControllerTest, SkipInTheFirstSecondEntersOnceAndStopsTheTimer) {
    show(routeReply("/skip", replyWith({item()})));
    ASSERT_TRUE(waitForReply());
    auto timer = ad->ADTimer();
    ASSERT_TRUE(timer);
    clock_.advance(0.5);
    // The tap comes at 0.5 s, before the first tick.
    ad->timerBtn()->simulateTap();
    EXPECT_EQ(entered, 1);
    EXPECT_FALSE(timer->isValid());
    EXPECT_FALSE(ad->ADTimer());
    EXPECT_TRUE(ad->view()->subviews().empty());
    clock_.advance(5);
    EXPECT_EQ(entered, 1);
    // The tap stopped the timer before any tick, so the count stays at 3. Skip opens no page.
    EXPECT_EQ(ad->secondsCountDown(), 3);  // no tick ever ran
    EXPECT_TRUE(pages.empty());
}

TEST_F(PTLADViewControllerTest, TapOnThePictureOpensTheAdvertisedPageInsteadOfTheShell) {
    // Only an sso item opened while logged in gets its URL rewritten by BussCodeManager; every
    // other case passes kTarget unchanged. isurl values "false", 0 or missing still leave the
    // picture tappable.
    const struct { const char* name; fnd::Json changes; bool loggedIn; bool sso; } cases[] = {
        {"sso, logged in", fnd::Json::object(), true, true},
        {"sso, logged out", fnd::Json::object(), false, false},
        {"plain target, logged in", {{"actiontype", "normalUrl"}}, true, false},
        {"no action type, logged in", {{"actiontype", nullptr}}, true, false},
        {"isurl text \"false\"", {{"isurl", "false"}}, false, false},
        {"isurl 0", {{"isurl", 0}}, false, false},
        {"isurl missing", {{"isurl", nullptr}}, false, false},
    };
    // Routes accumulate on the one server, so each case gets its own prefix from n.
    int n = 0;
    for (const auto& c : cases) {
        // Clears the previous case's login so a logged-out case really is logged out.
        EBF::deleteCustInfo();
        EBF::setlogin_type("0");
        if (c.loggedIn) logIn();
        entered = 0;
        pages.clear();
        show(routeReply("/tap" + std::to_string(++n), replyWith({item(c.changes)})));
        ASSERT_TRUE(waitForReply()) << c.name;
        auto timer = ad->ADTimer();
        clock_.advance(1.5);
        ad->adImageView()->simulateTap();
        ASSERT_EQ(pages.size(), 1u) << c.name;
        // The page is opened with mesStr "ADPUSH", and opening it stops the countdown.
        EXPECT_EQ(pages[0].urlHome, c.sso ? BussCodeManager::getNewBussCodeUrlWith(kTarget) : kTarget) << c.name;
        EXPECT_EQ(pages[0].mesStr, "ADPUSH") << c.name;
        EXPECT_FALSE(timer->isValid()) << c.name;
        // The push takes a virtual second. After it, nav holds the advertisement screen and the
        // opened page.
        clock_.advance(1);  // the push finishes
        EXPECT_EQ(nav->viewControllers().size(), 2u) << c.name;
        // Ten seconds with no entry: the tap replaced entering the shell rather than running
        // before it.
        clock_.advance(10);
        EXPECT_EQ(entered, 0) << c.name;
    }
}

TEST_F(PTLADViewControllerTest, PictureWithoutTargetIgnoresTapsAndCountsDown) {
    // Each of these items ignores taps, yet its countdown still runs to the shell.
    const struct { const char* name; fnd::Json changes; } cases[] = {
        {"isurl true", {{"isurl", true}}},
        {"isurl text \"1\"", {{"isurl", "1"}}},
        {"isurl text \"YES\"", {{"isurl", "YES"}}},
        {"empty target", {{"acturl", ""}}},
        {"no target", {{"acturl", nullptr}}},
        {"target not text", {{"acturl", 42}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        entered = 0;
        pages.clear();
        show(routeReply("/notap" + std::to_string(++n), replyWith({item(c.changes)})));
        ASSERT_TRUE(waitForReply()) << c.name;
        clock_.advance(1.5);
        ad->adImageView()->simulateTap();
        // Calls the handler directly with a fresh recognizer, so the check covers the handler
        // itself and not just whether a recognizer was attached.
        ad->imageTapCliked(*ui::TapGestureRecognizer::create());
        EXPECT_TRUE(pages.empty()) << c.name;
        EXPECT_TRUE(ad->ADTimer()) << c.name;
        // 1.5 + 1.6 = 3.1 s after the reply, which is past the third tick.
        clock_.advance(1.6);
        EXPECT_EQ(entered, 1) << c.name;
    }
}

TEST_F(PTLADViewControllerTest, ScreenReleasedDuringTheCountdownStopsTheTimer) {
    show(routeReply("/gone", replyWith({item()})));
    ASSERT_TRUE(waitForReply());
    auto timer = ad->ADTimer();
    ASSERT_TRUE(timer && timer->isValid());
    // Lets the test see the screen freed once the window, nav and fixture have all dropped it.
    std::weak_ptr<PTLADViewController> weak = ad;
    window->setRootViewController(ui::ViewController::create());
    nav.reset();
    ad.reset();
    // Once the screen is released, its timer is invalid and no entry follows, so releasing the
    // screen stops the countdown.
    clock_.advance(0.5);  // the replaced root finishes leaving
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(timer->isValid());
    clock_.advance(5);
    EXPECT_EQ(entered, 0);
}

}  // namespace
