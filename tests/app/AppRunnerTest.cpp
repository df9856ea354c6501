// The runner's options and its set-up checks: every bad command line and every bad
// settings file ends in a message, never in a start with half the settings.

#include "app/AppRunner.h"

#include "core/CachedReplies.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/webkit/WebKitEngine.h"
#include "shell/AppDelegate.h"
#include "web/IndexViewController.h"
#include "support/ChildProcess.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using kvn::AppRunner;

TEST(AppRunnerOptions, CommandLines) {
    using Args = std::vector<std::string>;
    const struct {
        Args args;
        bool ok;
        std::string error;   // a part of the message
    } cases[] = {
        {{}, true, ""},
        {{"--home", "/tmp/h", "--config", "c.json", "--screen", "320x568", "--tour", "out"}, true, ""},
        {{"-h"}, true, ""},
        {{"--verbose"}, false, "unknown option --verbose"},
        {{"home"}, false, "unknown option home"},
        {{"--home"}, false, "--home needs a value"},
        {{"--tour", ""}, false, "--tour needs a value"},
        {{"--screen", "375x"}, false, "not a phone screen"},
        {{"--screen", "1024x768"}, false, "not a phone screen"},
        {{"--screen", "-375x667"}, false, "not a phone screen"},
        {{"--screen", "99999999999x667"}, false, "not a phone screen"},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const auto& a : c.args) trace += "[" + a + "]";
        SCOPED_TRACE(trace);
        std::string error;
        const auto options = kvn::parseAppArguments(c.args, error);
        ASSERT_EQ(options.has_value(), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }

    std::string error;
    const auto all = kvn::parseAppArguments(cases[1].args, error);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->home, std::filesystem::path("/tmp/h"));
    EXPECT_EQ(all->config, std::filesystem::path("c.json"));
    EXPECT_EQ(all->screen, (ui::Size{320, 568}));
    EXPECT_EQ(all->tour, std::filesystem::path("out"));
    EXPECT_FALSE(all->help);
    EXPECT_TRUE(kvn::parseAppArguments({"--help"}, error)->help);
}

// The help names the app home's defaults in the order they are tried.
TEST(AppUsage, NamesEachDefaultOfTheHomeInItsOrder) {
    const std::string usage = kvn::appUsage();
    std::size_t at = 0;
    for (const char* home : {"--home DIR", "$KORVENA_HOME", "$XDG_DATA_HOME/korvena", "~/.local/share/korvena"}) {
        const auto found = usage.find(home, at);
        ASSERT_NE(found, std::string::npos) << home << " missing, or out of order, in:\n" << usage;
        at = found;
    }
}

class AppRunnerPrepare : public kvntest::TempHomeTest {};

TEST_F(AppRunnerPrepare, BadSettingsFilesAreReportedAndLeaveTheSettingsAsTheyWere) {
    auto& settings = fnd::Settings::shared();
    const auto before = settings.value("AnalyticsAppKey");
    ASSERT_TRUE(before);
    const auto broken = home() / "broken.json";
    const auto notAnObject = home() / "list.json";
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(broken, R"({"AnalyticsAppKey": "x",)"));
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(notAnObject, "[1, 2]"));
    const struct {
        std::filesystem::path config;
        std::string error;
    } cases[] = {
        {home() / "missing.json", "does not exist"},
        {broken, "not valid JSON"},
        {notAnObject, "must hold a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config.string());
        AppRunner::Options options;
        options.config = c.config;
        const auto problem = AppRunner::prepare(options);
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find(c.error), std::string::npos) << *problem;
        EXPECT_EQ(settings.value("AnalyticsAppKey"), before);
    }
}

// A reply received just before a stop: the stop (every one ends in shutDown) waits for
// its file, so the next start finds it. Large, so that its write is still under way.
TEST_F(AppRunnerPrepare, AReplyCachedJustBeforeTheStopIsInItsFileAfterIt) {
    const std::string reply(48 << 20, 'r');
    kvn::CachedReplies::store("key_activity_unlogin_home", reply);
    AppRunner::shutDown();
    const auto kept = fnd::AppPaths::readFile(kvn::CachedReplies::file("key_activity_unlogin_home"));
    ASSERT_TRUE(kept) << "no file when the stop was over";
    EXPECT_EQ(kept->size(), reply.size());
    kvn::CachedReplies::waitUntilWritten();
}

TEST_F(AppRunnerPrepare, MissingLaunchSettingIsNamed) {
    auto& settings = fnd::Settings::shared();
    const std::string name = kvn::AppDelegate::requiredSettings().back();
    const auto saved = settings.value(name);
    ASSERT_TRUE(saved);
    settings.set(name, nullptr);
    const auto problem = AppRunner::prepare({});
    settings.set(name, *saved);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find(name), std::string::npos) << *problem;
}

// The result page's "确认" sets the address of the web page below it only for a web page
// screen and an address on the bridge's allow-list.
TEST_F(AppRunnerPrepare, ReturnToWebPageTakesOnlyAllowedAddressesOnAWebPage) {
    auto& settings = fnd::Settings::shared();
    const auto saved = settings.value("WebBridgeOrigins");
    settings.set("WebBridgeOrigins", fnd::Json::array({"http://127.0.0.1:18080"}));
    const std::string before = "http://127.0.0.1:18080/start.html";
    auto page = kvn::IndexViewController::create();
    page->urlHome = before;
    auto plain = ui::ViewController::make<ui::ViewController>();

    EXPECT_FALSE(AppRunner::returnToWebPage(*plain, "http://127.0.0.1:18080/back.html")) << "not a web page";
    for (const char* refused : {"http://evil.test/back.html", "https://127.0.0.1:18080/back.html",
                                "http://127.0.0.1:18081/back.html", "javascript:alert(1)", ""}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(AppRunner::returnToWebPage(*page, refused));
        EXPECT_EQ(page->urlHome, before);
    }
    EXPECT_TRUE(AppRunner::returnToWebPage(*page, "http://127.0.0.1:18080/back.html?x=1"));
    EXPECT_EQ(page->urlHome, "http://127.0.0.1:18080/back.html?x=1");
    settings.set("WebBridgeOrigins", saved ? *saved : fnd::Json(nullptr));
}

// A launch that shows no web page leaves the web engine's toolkit unstarted (it would
// open the display and load what goes with it for nothing); the first web view starts
// it. Checked in a process of its own: other cases in this one may have started it.
TEST_F(AppRunnerPrepare, TheWebEngineStartsWithTheFirstWebViewNotAtLaunch) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            fnd::Clock::useVirtual();
            fnd::Settings::shared().set("ServerBase", "http://127.0.0.1:9");
            if (AppRunner::prepare({})) std::_Exit(2);
            const auto delegate = AppRunner::launch(10);
            if (!delegate->tsvBarController()) std::_Exit(3);
            if (webkit::hasStarted()) std::_Exit(4);
            const auto view = ui::WebView::create(ui::Rect{{0, 0}, {320, 480}});
            std::_Exit(view && webkit::hasStarted() ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "");
}

// The app's program loads the engine's modules when it first needs them: before, neither
// they nor their toolkits are in the process. The first web view or website-data call
// loads the web module (and the window module under it); a run that is to open the
// window loads the window module alone on a worker from its start, and opening the
// window loads it alone too, with GDK and without GTK, which waits for the window's first
// frame. A probe linked as the program is checks each path (the
// program itself in a sanitizer build links the modules in).
TEST(EngineModule, LoadsTheWebModuleWithTheFirstPageAndTheWindowModuleAloneForTheWindow) {
    const char* codes = "2: loaded too early, 3: no web view or window, 4: no web module after, "
                        "5: no window module after, 6: the window brought the web module or GTK";
    for (const char* path : {static_cast<const char*>(nullptr), "--data", "--in-background", "--window"}) {
        std::vector<std::string> args = {KVN_ENGINE_LOAD_PROBE};
        if (path) args.emplace_back(path);
        kvntest::ChildProcess probe(args);
        ASSERT_TRUE(probe.started()) << probe.error();
        // Bounded: the probe starts the engine's toolkits in a sanitizer build.
        const auto status = probe.waitForExit(300);
        ASSERT_TRUE(status) << "the probe did not end:\n" << probe.output();
        EXPECT_EQ(kvntest::ChildProcess::describe(*status), "exit code 0")
            << (path ? path : "(web view)") << ": " << codes << "\n" << probe.output();
    }
}

// The program copied away from its build, damaged modules beside it: each is refused
// before it is loaded (loading maps the file, and a file cut short ends the program
// then), the log says why, and the build's own modules, which carry the program's
// stamp, are loaded and named instead.
TEST(EngineModule, ADamagedModuleBesideTheProgramIsRefusedAndTheOneLoadedIsNamed) {
    namespace fs = std::filesystem;
    kvntest::TempHome folder;
    const fs::path copy = folder.path() / "engine_load_probe";
    fs::copy_file(KVN_ENGINE_LOAD_PROBE, copy);
    const auto web = fnd::AppPaths::readFile(KVN_WEB_MODULE);
    ASSERT_TRUE(web && web->size() > 4096);
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(folder.path() / "libkorvena-web.so", web->substr(0, 4096)));
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(folder.path() / "libkorvena-window.so", "not a library\n"));

    kvntest::ChildProcess probe({copy.string(), "--data"});
    ASSERT_TRUE(probe.started()) << probe.error();
    const auto status = probe.waitForExit(300);
    ASSERT_TRUE(status) << "the probe did not end:\n" << probe.output();
    EXPECT_EQ(kvntest::ChildProcess::describe(*status), "exit code 0") << probe.output();
    const std::string printed = probe.output();
    const std::string beside = folder.path().string();
    for (const std::string& said :
         {"engine: the window module loaded from " KVN_WINDOW_MODULE " (passed over: " + beside +
              "/libkorvena-window.so: not an ELF file)",
          "engine: the web module loaded from " KVN_WEB_MODULE " (passed over: " + beside +
              "/libkorvena-web.so: cut short: 4096 bytes of at least "})
        EXPECT_NE(printed.find(said), std::string::npos) << said << "\n" << printed;
}

}  // namespace
