// The whole app against the in-process sandbox, launched through AppRunner in a
// temporary home on the virtual clock: the intro pages of a first launch, the
// launch advertisement of a later one, a push notification that opens the message
// centre, and the tour's pictures. Server replies arrive on real time; runUntil
// listens for them while transfers are under way.

#include "app/AppRunner.h"
#include "app/TourTabs.h"
#include "chat/ChatServices.h"
#include "chat/EMIMHelper.h"

#include "core/AlertHook.h"
#include "core/EBF.h"
#include "core/FMDBManager.h"
#include "core/UserLoginDataManager.h"
#include "platform/device/PictureCodec.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/kits/AnalyticsClient.h"
#include "platform/kits/FeedbackClient.h"
#include "platform/kits/InstantMessagingClient.h"
#include "platform/kits/PushClient.h"
#include "platform/kits/SharingClient.h"
#include "platform/kits/WeChatClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "sandbox/ChatSandbox.h"
#include "sandbox/SandboxServer.h"
#include "home/KVNNewHomeViewController.h"
#include "shell/AppDelegate.h"
#include "shell/GuideOperationView.h"
#include "shell/IntroViewController.h"
#include "shell/MessageViewController.h"
#include "shell/PTLADViewController.h"
#include "shell/PushManager.h"
#include "shell/RoutingServices.h"
#include "shell/TSVRootViewController.h"
#include "shell/TabBar.h"
#include "support/ChildProcess.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <span>
#include <variant>

namespace {

using namespace kvn;
namespace fs = std::filesystem;

// The sandbox's demo subscriber.
const std::string kSubscriber = "17012345678";
// The settings that hold the sandbox's address.
const char* const kHostSettings[] = {"ServerBase",       "GatewayBase",        "MemberBase",      "FinanceBase",
                                     "FeedbackBase",     "WeChatPayBase",      "SubNumberWebBase", "CrossBorderPayBase",
                                     "PaymentAppsBase",  "FaceCloudBase",      "AirTravelWebBase"};

class AppEndToEndTest : public kvntest::TempHomeTest {
protected:
    void SetUp() override {
        std::string missing;
        auto options = sandbox::SandboxServer::optionsFrom(fnd::Settings::shared(), &missing);
        ASSERT_TRUE(options) << missing;
        sandbox_ = std::make_unique<sandbox::SandboxServer>(std::move(*options));
        ASSERT_EQ(sandbox_->start(), std::nullopt);
        pointHostsAt(sandbox_->url());

        ui::Screen::setMainSize({375, 667});
        ui::Application::shared().reset();
        const auto problem = AppRunner::prepare({});
        ASSERT_FALSE(problem) << *problem;
    }

    void TearDown() override {
        ui::AlertView::removeAllVisibleAlerts();
        AppRunner::shutDown();
        RoutingServices::reset();
        PushManager::clearPendingPush();
        TabBar::myTabHint() = {};
        AlertHook::set({});
        FMDBManager::shareInstance().close();
        kit::PushClient::setShared(nullptr);
        kit::AnalyticsClient::setShared(nullptr);
        kit::SharingClient::setShared(nullptr);
        kit::FeedbackClient::setShared(nullptr);
        kit::InstantMessagingClient::setShared(nullptr);
        EMIMHelper::reset();
        kit::WeChatClient::setShared(nullptr);
        ui::Screen::resetMainSize();
        for (const auto& [name, value] : savedSettings_) fnd::Settings::shared().set(name, value);
        if (sandbox_) sandbox_->stop();
    }

    void pointHostsAt(const std::string& base) {
        for (const char* name : kHostSettings) setSetting(name, base);
        // The page bridge answers the sandbox's pages.
        setSetting("WebBridgeOrigins", fnd::Json::array({base}));
    }
    // Changed for this test only.
    void setSetting(const std::string& name, const fnd::Json& value) {
        auto& settings = fnd::Settings::shared();
        if (!savedSettings_.count(name)) savedSettings_[name] = settings.value(name).value_or(fnd::Json(nullptr));
        settings.set(name, value);
    }

    // The window's first screen (inside its navigation controller, if any) as a T.
    template <class T>
    static std::shared_ptr<T> firstScreen(const AppDelegate& delegate) {
        auto root = delegate.window()->rootViewController();
        if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(root)) root = nav->topViewController();
        return std::dynamic_pointer_cast<T>(root);
    }

    // The main tab shell is the window's root.
    static bool inShell(const AppDelegate& delegate) {
        const auto shell = delegate.tsvBarController();
        return shell && delegate.window()->rootViewController() == shell->navigationController();
    }

    // A first launch that swipes to the last intro page and taps "立即体验", so
    // later launches show the launch advertisement.
    static std::shared_ptr<AppDelegate> launchPastIntro() {
        auto delegate = AppRunner::start();
        fnd::RunLoop::main().runPending();
        auto intro = firstScreen<IntroViewController>(*delegate);
        EXPECT_TRUE(intro);
        if (!intro) return delegate;
        auto scroll = intro->scrollView();
        for (int page = 1; page < IntroViewController::kPageCount; ++page) {
            scroll->simulateDrag({page * scroll->bounds().width(), 0});
            kvntest::VirtualClock::advance(1);
        }
        intro->startButton()->simulateTap();
        EXPECT_TRUE(inShell(*delegate));
        return delegate;
    }

    sandbox::SandboxServer& server() { return *sandbox_; }

    kvntest::VirtualClock clock_;

private:
    std::unique_ptr<sandbox::SandboxServer> sandbox_;
    std::map<std::string, fnd::Json> savedSettings_;
};

TEST_F(AppEndToEndTest, FirstLaunchSwipesThroughTheIntroPagesIntoTheTabShell) {
    auto delegate = AppRunner::start();
    fnd::RunLoop::main().runPending();
    auto intro = firstScreen<IntroViewController>(*delegate);
    ASSERT_TRUE(intro);
    EXPECT_FALSE(delegate->tsvBarController());
    ASSERT_EQ(intro->pageViews().size(), 4u);

    // Each drag turns one page; the dots follow.
    auto scroll = intro->scrollView();
    const double w = scroll->bounds().width();
    for (int page = 1; page < IntroViewController::kPageCount; ++page) {
        scroll->simulateDrag({page * w, 0});
        clock_.advance(1);
        EXPECT_EQ(scroll->contentOffset().x, page * w);
        EXPECT_EQ(intro->pageControl()->currentPage(), page);
        EXPECT_FALSE(inShell(*delegate)) << "page " << page;
    }

    // A drag past the last page ends the intro, once, in the five-tab shell.
    scroll->simulateDrag({3 * w + 120, 0});
    clock_.advance(1);
    EXPECT_TRUE(intro->hasEnded());
    ASSERT_TRUE(inShell(*delegate));
    for (int tab = 0; tab < 5; ++tab) EXPECT_TRUE(delegate->tsvBarController()->tabBarView()->buttonAtIndex(tab));
    EXPECT_TRUE(PushManager::isNewAppVersion());
}

TEST_F(AppEndToEndTest, TheToursTapOnTheShownHomeTabLeavesTheGuideAtItsFirstStep) {
    auto delegate = launchPastIntro();
    clock_.advance(1);
    const auto shell = delegate->tsvBarController();
    ASSERT_TRUE(shell);
    const auto home = std::dynamic_pointer_cast<KVNNewHomeViewController>(shell->currentVC());
    ASSERT_TRUE(home);
    const auto guide = home->guideOperationView();
    ASSERT_TRUE(guide && !guide->isFinish() && !guide->isHidden());
    EXPECT_TRUE(tapTab(*shell, 0));
    EXPECT_EQ(guide->phase(), 1) << "the guide is seen from its first step, as in the window";

    // Past the guide, the tour's finger changes tabs.
    for (int i = 0; i < GuideOperationView::kPhaseCount && !guide->isFinish(); ++i) guide->simulateTap();
    ASSERT_TRUE(guide->isFinish());
    EXPECT_TRUE(tapTab(*shell, 1));
    EXPECT_EQ(shell->tabBarView()->selectedBtn(), shell->tabBarView()->buttonAtIndex(1));
}

TEST_F(AppEndToEndTest, LaterLaunchShowsTheAdvertisementPictureAndCountdownThenTheShell) {
    launchPastIntro();

    auto delegate = AppRunner::start();
    auto ad = firstScreen<PTLADViewController>(*delegate);
    ASSERT_TRUE(ad);
    ASSERT_TRUE(clock_.runUntil([&] { return ad->timerBtn() || inShell(*delegate); }, 30));
    ASSERT_TRUE(ad->timerBtn()) << "the sandbox sent no advertisement";

    // The picture comes from the sandbox while the countdown stands still.
    auto picture = ad->adImageView();
    ASSERT_TRUE(picture);
    ASSERT_TRUE(clock_.runUntil([&] { return picture->image() != nullptr; }, 0.05));
    EXPECT_EQ(picture->superview(), ad->ADView());
    EXPECT_EQ(ad->adData()->value("actpurl", ""), server().url("/img/launch_ad_750x1334.png"));
    EXPECT_GT(picture->image()->size().width, 0);
    EXPECT_EQ(ad->timerBtn()->currentTitle(), "跳过");
    EXPECT_EQ(ad->timerBtn()->superview(), ad->ADView());
    EXPECT_FALSE(inShell(*delegate));

    // Three seconds after the reply the shell replaces it.
    clock_.advance(2.9);
    EXPECT_FALSE(inShell(*delegate));
    clock_.advance(0.2);
    EXPECT_TRUE(inShell(*delegate));
    EXPECT_FALSE(ad->ADTimer());
}

TEST_F(AppEndToEndTest, OpenedPushWithJumpPage2PresentsTheMessageCentreListingIt) {
    auto delegate = launchPastIntro();
    const auto account = server().account(kSubscriber);
    ASSERT_TRUE(account);
    EBF::InformationStringWrite(fnd::writeJson((*account)["loginRecord"]));
    EBF::setlogin_type("1");

    const fnd::Json push = {{"_j_msgid", 4711},
                            {"aps", {{"alert", "您本月的账单已出"}, {"badge", 1}, {"sound", "default"}}},
                            {"JumpPage", "2"}};
    AppRunner::openRemoteNotification(push);
    clock_.advance(1);
    EXPECT_EQ(ui::Application::shared().state(), ui::ApplicationState::Active);

    auto presented = delegate->window()->rootViewController()->presentedViewController();
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(presented);
    ASSERT_TRUE(nav) << "the message centre is not presented in a navigation controller";
    auto centre = std::dynamic_pointer_cast<MessageViewController>(nav->topViewController());
    ASSERT_TRUE(centre);
    ASSERT_EQ(centre->dataArr().size(), 1u);
    const auto* stored = std::get_if<std::shared_ptr<NewInfomationModel>>(&centre->dataArr()[0]);
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ((*stored)->contentDesc, "您本月的账单已出");
    EXPECT_EQ((*stored)->msgid, "4711");
    EXPECT_EQ((*stored)->jumpPage, "2");
}

// A launch with a stored login logs the chat account in against the sandbox's chat
// server: the account exists there already (1007), and the greeting the server kept
// for its first login arrives and raises the My tab's hint.
TEST_F(AppEndToEndTest, ALaunchWithAStoredLoginLogsTheChatInAndTheGreetingRaisesTheHint) {
    std::string missing;
    auto options = sandbox::ChatSandbox::optionsFrom(fnd::Settings::shared(),
                                                     sandbox::SandboxServer::defaultFixtureDir(), &missing);
    ASSERT_TRUE(options) << missing;
    options->subscribers = {"17012345678"};
    sandbox::ChatSandbox chat(std::move(*options));
    if (auto error = chat.start()) GTEST_SKIP() << "no chat server: " << *error;
    const fnd::Json chatSettings = chat.appSettings();
    for (const auto& [name, value] : chatSettings.items()) setSetting(name, value);
    installChatServices();  // now with the XMPP kit

    EBF::InformationStringWrite(R"({"LOGIN_NBR":"17012345678","CUST_NAME":"沙盒用户"})");
    EBF::setlogin_type("1");
    auto delegate = AppRunner::launch(10);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([] { return PushManager::isShowCustomerService(); }, 30));
    EXPECT_TRUE(PushManager::isNewMyVCIconHint());
    EXPECT_TRUE(EMIMHelper::defaultHelper().isLoginSDK());
    EXPECT_EQ(EMIMHelper::defaultHelper().username, std::optional<std::string>("17012345678"));
    const auto conversation = PushManager::getCustomerConversation();
    ASSERT_TRUE(conversation);
    const auto greeting = conversation->latestMessage();
    ASSERT_TRUE(greeting);
    EXPECT_NE(greeting->messageBodies.front().text.find("欢迎"), std::string::npos);
}

// The pictures of the tour, with the sandbox and with no server at all (the
// advertisement request fails and the shell follows at once). The layout gallery
// takes as many screenfuls as its pages need; one name per page stands for them here.
struct ExpectedTourPictures {
    std::vector<std::string> withSandbox;
    std::vector<std::string> offline;
};

ExpectedTourPictures expectedTourPictures() {
    // The first-launch guide covers the home tab until it is tapped through.
    std::vector<std::string> withSandbox = {"intro-1", "intro-2",    "intro-3", "intro-4", "home",
                                            "home-guide", "activities", "top-up", "wealth", "my"};
    std::vector<std::string> offline = withSandbox;
    const std::vector<std::string> gallery = {"layouts-home",     "layouts-superrecharge", "layouts-wealth",
                                              "layouts-mywealth", "layouts-my",            "layouts-mysign"};
    // The home tab screenful by screenful.
    for (auto* list : {&withSandbox, &offline}) list->insert(list->end(), {"home-logged-out", "top-up-logged-out"});
    // The sandbox's top-up page has an item without an address (offline the page is empty).
    withSandbox.push_back("top-up-coming-soon");
    for (auto* list : {&withSandbox, &offline}) list->push_back("wealth-logged-out");
    withSandbox.insert(withSandbox.end(), {"launch-advertisement", "after-advertisement"});
    offline.insert(offline.end(), {"after-advertisement"});
    const std::vector<std::string> homeActions = {"home-signed-in",       "home-number-entry", "home-contacts",
                                                  "home-contact-numbers", "home-recharge-page", "home-tile-page"};
    for (auto* list : {&withSandbox, &offline}) {
        list->push_back("web-login");
        list->insert(list->end(), gallery.begin(), gallery.end());
        list->insert(list->end(), homeActions.begin(), homeActions.end());
        // Without a gateway the sub-number entry opens nothing.
        if (list == &withSandbox)
            list->insert(list->end(), {"home-sub-number", "sub-number-contacts-empty", "sub-number-new-contact",
                                       "sub-number-all-contacts",
                                       "sub-number-all-contacts-search-zh", "sub-number-contacts-marked",
                                       "sub-number-dial", "sub-number-dial-search",
                                       "sub-number-dial-contact-detail", "sub-number-dial-local-row",
                                       "sub-number-dial-call-detail", "sub-number-call-detail",
                                       "sub-number-call-detail-contact",
                                       "sub-number-missed-call-detail", "sub-number-missed-call-detail-contact"});
        // The sub-number personal centre with its power switch (offline its page does not load).
        if (list == &withSandbox)
            list->insert(list->end(), {"sub-number-personal-centre", "sub-number-power-off-alert",
                                       "sub-number-personal-centre-off"});
        // The offline home layout has no activation tile.
        if (list == &withSandbox)
            list->insert(list->end(), {"activation-form", "activation-form-filled", "activation-photos", "activation-photo-source", "activation-album",
                                       "activation-crop", "activation-checked",
                                       "activation-photos-done", "activation-liveness", "activation-result"});
        list->push_back("top-up-signed-in");
        if (list == &withSandbox) list->push_back("top-up-coming-soon");
        // The wealth tab with its eye and the my-wealth page; the wallet from its home tile
        // (the offline home layouts have none).
        list->insert(list->end(), {"wealth-signed-in", "wealth-amounts-hidden", "my-wealth"});
        if (list == &withSandbox) list->push_back("wallet");
        // The daily sign-in; offline no date arrives and the screen stays empty.
        list->push_back("sign-in");
        if (list == &withSandbox) list->insert(list->end(), {"sign-gift", "sign-rules", "sign-signed", "sign-rewards"});
    }
    // Signed in, the app opened again (no chat server here: no greeting picture).
    withSandbox.push_back("launch-advertisement");
    for (auto* list : {&withSandbox, &offline}) list->insert(list->end(), {"web-message", "message-centre"});
    withSandbox.insert(withSandbox.end(), {"cashier", "pay-result", "cashier-from-page", "share-menu"});
    // The partner tab, full-page on one of its own pages, and the order pages.
    withSandbox.insert(withSandbox.end(), {"partner-tab", "partner-full", "orders-grid", "orders-chooser"});
    // The real-name road of the subscriber awaiting certification (offline its page does not load).
    withSandbox.insert(withSandbox.end(), {"realname-page", "realname-certification", "realname-camera-front",
                                           "realname-certification-front", "realname-camera-back", "realname-certified",
                                           "realname-liveness", "realname-liveness-motion", "realname-result",
                                           "realname-safety-level"});
    // The ID-photo page from its home tile and the password reset from its "忘记密码" (the
    // subscriber is real-named by now: the liveness check comes first).
    withSandbox.insert(withSandbox.end(), {"idphotos-page", "idphotos-camera", "idphotos-crop", "idphotos-both",
                                           "reset-identity", "reset-liveness", "reset-new-password", "reset-done"});
    // The My tab with the VPN switched on, the personal centre, the settings and the feedback
    // form (sent only where a feedback service answers), then the logout onto the login page.
    for (auto* list : {&withSandbox, &offline}) {
        list->insert(list->end(), {"my-signed-in", "my-vpn-connecting", "my-vpn-on", "my-personal-centre"});
        // With the sandbox the user is verified: the real-name info page, then a verified
        // subscriber without ID-card pictures from the safety level page to the ID-card camera.
        if (list == &withSandbox)
            list->insert(list->end(), {"my-realname-info", "realname-info-no-id-images", "realname-safety-no-id-images",
                                       "realname-certification-from-safety", "realname-camera-from-safety"});
        list->insert(list->end(), {"my-settings", "my-feedback"});
        if (list == &withSandbox) list->push_back("my-feedback-sent");
        list->insert(list->end(), {"my-logout-alert", "my-logout-login-page", "my-logged-out"});
    }

    return {withSandbox, offline};
}

// The names of the tour's pictures, checked to be numbered in order from 01 in
// `out`; the screenfuls of a scrolled page stand as the page's name once.
std::vector<std::string> tourPictureNames(const std::vector<fs::path>& written, const fs::path& out) {
    std::vector<std::string> names;
    std::map<std::string, int> screenfuls;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const auto& path = written[i];
        const std::string file = path.filename().string();
        // "NN-" (three digits from the hundredth picture on).
        std::string prefix = std::to_string(i + 1);
        if (prefix.size() < 2) prefix.insert(0, 1, '0');
        prefix += '-';
        EXPECT_EQ(file.substr(0, prefix.size()), prefix) << file;
        EXPECT_EQ(path.parent_path(), out);
        std::ifstream png(path, std::ios::binary);
        char signature[8] = {};
        png.read(signature, sizeof signature);
        EXPECT_EQ(std::string(signature + 1, 3), "PNG") << path;
        std::string name = file.substr(prefix.size(), file.size() - prefix.size() - 4);
        if (name.rfind("layouts-", 0) == 0 || name.rfind("home-logged-out-", 0) == 0 ||
            name.rfind("home-signed-in-", 0) == 0 || name.rfind("top-up-logged-out-", 0) == 0 ||
            name.rfind("top-up-signed-in-", 0) == 0 || name.rfind("wealth-logged-out-", 0) == 0 ||
            name.rfind("wealth-signed-in-", 0) == 0) {
            const auto dash = name.rfind('-');
            const std::string page = name.substr(0, dash);
            EXPECT_EQ(name.substr(dash + 1), std::to_string(++screenfuls[page])) << file;
            if (screenfuls[page] > 1) continue;
            name = page;
        }
        names.push_back(name);
    }
    return names;
}

// gtest shortens long lists: on a mismatch, every picture is named.
std::string joinedTourNames(const std::vector<std::string>& names) {
    std::string seen;
    for (const auto& name : names) seen += name + " ";
    return seen;
}

// The pictures whose web page area (frames in window points) is all one colour: a
// page that had not arrived when its picture was taken.
std::vector<std::string> emptyWebPages(const AppRunner::TourWebPages& webPages, const fs::path& out,
                                       double windowWidth) {
    std::vector<std::string> empty;
    for (const auto& [file, frames] : webPages) {
        if (frames.empty()) continue;
        const auto bytes = fnd::AppPaths::readFile(out / file, 64u << 20);
        const auto bitmap = bytes ? device::decodePng(std::span(
                                        reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()))
                                  : std::nullopt;
        if (!bitmap) {
            empty.push_back(file + " (unreadable)");
            continue;
        }
        const double scale = bitmap->width / windowWidth;
        for (const auto& frame : frames) {
            const int left = std::clamp(static_cast<int>(frame.x() * scale), 0, bitmap->width);
            const int top = std::clamp(static_cast<int>(frame.y() * scale), 0, bitmap->height);
            const int right = std::clamp(static_cast<int>((frame.x() + frame.width()) * scale), 0, bitmap->width);
            const int bottom = std::clamp(static_cast<int>((frame.y() + frame.height()) * scale), 0, bitmap->height);
            if (left >= right || top >= bottom) continue;
            const uint32_t first = bitmap->pixels[static_cast<std::size_t>(top) * bitmap->width + left];
            bool oneColour = true;
            for (int y = top; y < bottom && oneColour; ++y)
                for (int x = left; x < right && oneColour; ++x)
                    oneColour = bitmap->pixels[static_cast<std::size_t>(y) * bitmap->width + x] == first;
            if (oneColour) {
                empty.push_back(file);
                break;
            }
        }
    }
    return empty;
}

// The tour's pictures, in order and numbered from 01: with the sandbox, and with no
// server at all, one after the other in this process. With the sandbox every web page
// in sight in a picture has arrived (its area is not all one colour).
TEST_F(AppEndToEndTest, TourWritesAPictureOfEveryScreenItReaches) {
    const auto [withSandbox, offline] = expectedTourPictures();
    const struct {
        const char* name;
        bool serverUp;
        std::vector<std::string> pictures;
    } cases[] = {{"sandbox", true, withSandbox}, {"offline", false, offline}};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.serverUp) server().stop();  // its port now refuses connections
        // A fresh app home for each tour.
        fnd::AppPaths::setHome(home() / c.name);
        const fs::path out = home() / c.name / "tour";
        std::string error;
        AppRunner::TourWebPages webPages;
        const auto written = AppRunner::runTour(out, error, &webPages);
        ASSERT_TRUE(written) << error;

        const auto names = tourPictureNames(*written, out);
        EXPECT_EQ(names, c.pictures) << "pictures written: " << joinedTourNames(names);
        if (c.serverUp) {
            const auto empty = emptyWebPages(webPages, out, ui::Screen::main().bounds().width());
            EXPECT_TRUE(empty.empty()) << "pictures with an empty web page: " << joinedTourNames(empty);
            // Pictures named for a web page show one.
            for (const char* page : {"activities", "web-login", "web-message", "home-recharge-page",
                                     "home-tile-page", "sign-rewards", "my-logout-login-page"}) {
                const auto shown = std::find_if(webPages.begin(), webPages.end(), [&](const auto& entry) {
                    const auto& file = entry.first;
                    return file.size() > 4 && file.substr(file.find('-') + 1) == std::string(page) + ".png";
                });
                EXPECT_TRUE(shown != webPages.end() && !shown->second.empty()) << page << " shows no web page";
            }
        }
        // The tour ends with the logout: the user logged out, the login record gone.
        EXPECT_FALSE(UserLoginDataManager::isLogin());
        EXPECT_FALSE(UserLoginDataManager::getUserLoginDictionary());
        AppRunner::shutDown();
        FMDBManager::shareInstance().close();
        ASSERT_FALSE(AppRunner::prepare({}));
    }
}

// Every loopback server address in `value` moved to `base`.
void moveLoopbackServers(fnd::Json& value, const std::string& base) {
    static const std::regex server(R"(^http://127\.0\.0\.1:[0-9]+)");
    if (value.is_string()) {
        value = std::regex_replace(value.get<std::string>(), server, base);
    } else if (value.is_array() || value.is_object()) {
        for (auto& item : value) moveLoopbackServers(item, base);
    }
}

// The offline tour as the program runs it, alone in a fresh process: no earlier tour
// has started the web engine's processes or filled its caches. Without a server the
// web pages show their fallback page, which the tour photographs before going on.
TEST_F(AppEndToEndTest, OfflineTourRunsWholeInAProgramOfItsOwn) {
    // Every server address of the default settings on the sandbox's port, which
    // refuses connections once it has stopped.
    const std::string closed = server().url();
    server().stop();
    const fs::path config = home() / "offline-config" / "settings.json";
    fs::create_directories(config.parent_path());
    const fs::path defaults = fnd::Settings::defaultPath();
    auto settings = fnd::parseJson(fnd::AppPaths::readFile(defaults).value_or(""));
    ASSERT_TRUE(settings && settings->is_object()) << defaults;
    moveLoopbackServers(*settings, closed);
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(config, fnd::writeJson(*settings)));
    // Files the settings name beside themselves (the payment key) go along.
    for (const auto& entry : fs::directory_iterator(defaults.parent_path()))
        if (entry.is_regular_file() && entry.path().extension() != ".json")
            fs::copy_file(entry.path(), config.parent_path() / entry.path().filename());

    const fs::path out = home() / "offline-program" / "tour";
    std::vector<std::string> args = {KVN_APP_PROGRAM, "--home", (home() / "offline-program").string(),
                                     "--config", config.string(), "--tour", out.string()};
    kvntest::ChildProcess program(args, home() / "offline-program.txt");
    ASSERT_TRUE(program.started()) << program.error();
    // Bounded: a sanitizer build on a loaded machine takes minutes at most.
    const auto status = program.waitForExit(600);
    ASSERT_TRUE(status) << "the offline tour was still running after ten minutes:\n" << program.output();
    ASSERT_EQ(kvntest::ChildProcess::describe(*status), "exit code 0") << "the tour failed:\n" << program.output();

    // The pictures in their numbered order ("NN-", three digits from the hundredth on).
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(out)) written.push_back(entry.path());
    std::sort(written.begin(), written.end(), [](const fs::path& a, const fs::path& b) {
        return std::atoi(a.filename().c_str()) < std::atoi(b.filename().c_str());
    });
    const auto names = tourPictureNames(written, out);
    EXPECT_EQ(names, expectedTourPictures().offline) << "pictures written: " << joinedTourNames(names);
}

}  // namespace
