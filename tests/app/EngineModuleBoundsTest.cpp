// The engine's modules beside a copy of the program, as the program finds them first: a
// FIFO in a module's place is refused at once (opening it would wait for a writer for
// ever), so neither the run nor its stop waits on it; a module whose load never ends
// holds the start, or the first page, no longer than opening the display may take, and
// neither the stop nor the exit waits on it. A probe loads the modules as the program
// does, and the app itself, built as the optimised build makes it, is started too (the
// program of a sanitizer build links them in).

#include "platform/foundation/AppPaths.h"
#include "support/ChildProcess.h"
#include "support/OfflineSettings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The probe linked (or else copied) into `folder`, where it looks for its modules first.
fs::path probeIn(const fs::path& folder, const char* probe = KVN_ENGINE_LOAD_PROBE) {
    const fs::path copy = folder / fs::path(probe).filename();
    std::error_code error;
    fs::create_hard_link(probe, copy, error);
    if (error) fs::copy_file(probe, copy);
    return copy;
}

// What the module that never loads says as its load begins.
constexpr const char* kLoadBegun = "never-loading module: its load has begun";

// The sanitizers' options for a program that loads the modules: the leak check at exit
// misreads the loaded libraries' thread storage (see kvn_loads_engine).
std::string loadingSanitizers() {
    const char* sanitizers = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (sanitizers ? sanitizers : "") + ":detect_leaks=0";
}

// The app, loading its modules, copied into a folder of the home with the module that
// never loads in the place of `module`; run on a home of its own with settings pointed
// at a port where nothing listens, on the suite's display.
class NeverLoadingModuleTest : public kvntest::TempHomeTest {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "the suite runs under xvfb-run";
        display_ = display;
    }
    fs::path appIn(const char* module) {
        const fs::path folder = home() / "program";
        fs::create_directories(folder);
        fs::copy_file(KVN_NEVER_LOADING_MODULE, folder / module);
        return probeIn(folder, KVN_LOADING_APP_PROBE);
    }
    std::vector<std::string> run(const fs::path& app) const {
        const fs::path config = home() / "settings.json";
        EXPECT_TRUE(kvntest::writeOfflineSettings(config));
        return {app.string(), "--home", appHome().string(), "--config", config.string()};
    }
    std::vector<std::string> environment(std::vector<std::string> more = {}) const {
        more.insert(more.end(), {"DISPLAY=" + display_, "WAYLAND_DISPLAY=", loadingSanitizers()});
        return more;
    }
    fs::path appHome() const { return home() / "app"; }

    std::string display_;
};

TEST(EngineModuleBounds, AFifoInPlaceOfAModuleHoldsNeitherTheRunNorItsStop) {
    kvntest::TempHome folder;
    const fs::path probe = probeIn(folder.path());
    for (const char* name : {"libkorvena-window.so", "libkorvena-web.so"})
        ASSERT_EQ(::mkfifo((folder.path() / name).c_str(), 0600), 0) << name;
    // (The probe ends through the exit's own work.)
    kvntest::ChildProcess run({probe.string(), "--until-stopped"}, {},
                              {"DISPLAY=:77", "WAYLAND_DISPLAY=", loadingSanitizers()});
    ASSERT_TRUE(run.started()) << run.error();
    // Guards, not delays: each comes at once.
    ASSERT_TRUE(run.waitForOutput("loading", 120)) << run.output();
    const std::string beside = folder.path().string();
    const std::string loaded = "engine: the web module loaded from " KVN_WEB_MODULE " (passed over: " + beside +
                               "/libkorvena-web.so: not a regular file)";
    ASSERT_TRUE(run.waitForOutput(loaded, 120)) << "the web module's load waits\n" << run.output();
    EXPECT_NE(run.output().find("engine: the window module loaded from " KVN_WINDOW_MODULE " (passed over: " + beside +
                                "/libkorvena-window.so: not a regular file)"),
              std::string::npos)
        << run.output();
    ASSERT_TRUE(run.signal(SIGTERM));
    const auto status = run.waitForExit(120);
    ASSERT_TRUE(status) << "SIGTERM did not end it\n" << run.output();
    EXPECT_EQ(kvntest::ChildProcess::describe(*status), "exit code 0") << run.output();
}

// The window module's load is waited for as long as opening the display may take
// (KORVENA_DISPLAY_WAIT, half a second here), then the start says why there is no window.
TEST(EngineModuleBounds, AWindowModuleThatNeverLoadsHoldsTheStartOnlyForTheDisplaysBound) {
    kvntest::TempHome folder;
    const fs::path probe = probeIn(folder.path());
    fs::copy_file(KVN_NEVER_LOADING_MODULE, folder.path() / "libkorvena-window.so");
    kvntest::ChildProcess start({probe.string(), "--display"}, {},
                                {"DISPLAY=:77", "WAYLAND_DISPLAY=", "KORVENA_DISPLAY_WAIT=0.5"});
    ASSERT_TRUE(start.started()) << start.error();
    const auto status = start.waitForExit(120);   // a guard: it ends at the bound
    ASSERT_TRUE(status) << "the start waits on the load\n" << start.output();
    EXPECT_EQ(kvntest::ChildProcess::describe(*status), "exit code 0") << start.output();
    EXPECT_NE(start.output().find("display: the window's module did not load in 0.5 s"), std::string::npos)
        << start.output();
    EXPECT_NE(start.output().find("engine: the window module did not load in 0.5 s; no window will open"),
              std::string::npos)
        << start.output();
}

// The first page asks for the web module while its load never ends: it waits no longer
// than the bound, and the page has no web view ("web pages will not show").
TEST(EngineModuleBounds, AWebModuleThatNeverLoadsHoldsTheFirstPageOnlyForTheBound) {
    kvntest::TempHome folder;
    const fs::path probe = probeIn(folder.path());
    fs::copy_file(KVN_NEVER_LOADING_MODULE, folder.path() / "libkorvena-web.so");
    // The window module first, then the web view (its module alone then loads).
    kvntest::ChildProcess page({probe.string(), "--in-background"}, {},
                               {"DISPLAY=:77", "WAYLAND_DISPLAY=", "KORVENA_DISPLAY_WAIT=2"});
    ASSERT_TRUE(page.started()) << page.error();
    const auto status = page.waitForExit(120);   // a guard: it ends at the bound
    ASSERT_TRUE(status) << "the page waits on the load\n" << page.output();
    EXPECT_EQ(kvntest::ChildProcess::describe(*status), "exit code 3") << page.output();
    const std::string output = page.output();
    EXPECT_NE(output.find(kLoadBegun), std::string::npos) << output;
    EXPECT_NE(output.find("engine: the web module did not load in 2 s; web pages will not show"), std::string::npos)
        << output;
}

// The web engine starts ahead after the window's first frame, and its module's load
// never ends. SIGTERM ends the app all the same, its exit not held by the load (which
// holds the loader's lock), and its clean stop takes the start's mark away: the start
// was not seen to fail, and the next run starts ahead again.
TEST_F(NeverLoadingModuleTest, AWebModuleStillLoadingHoldsNeitherTheStopNorTheNextStartAhead) {
    const fs::path app = appIn("libkorvena-web.so");
    const fs::path mark = appHome() / ".web-starting";
    for (const char* which : {"first", "second"}) {
        kvntest::ChildProcess run(this->run(app), home() / (std::string(which) + ".txt"), environment());
        ASSERT_TRUE(run.started()) << run.error();
        ASSERT_TRUE(run.waitForOutput(kLoadBegun, 300)) << "the " << which << " run did not start ahead\n"
                                                         << run.output();
        EXPECT_TRUE(fs::exists(mark)) << run.output();
        ASSERT_TRUE(run.signal(SIGTERM)) << run.output();
        const auto status = run.waitForExit(120);   // a guard: it ends within the stop's bound
        ASSERT_TRUE(status) << "the " << which << " run outlived SIGTERM\n" << run.output();
        EXPECT_EQ(kvntest::ChildProcess::describe(*status), "exit code 0") << run.output();
        EXPECT_FALSE(fs::exists(mark)) << "the clean stop left the mark\n" << run.output();
        EXPECT_EQ(run.output().find("is not started ahead"), std::string::npos) << run.output();
    }
}

// The window module's load never ends: the start says why no window opens within the
// bound and ends, whatever the launch that runs meanwhile waits on.
TEST_F(NeverLoadingModuleTest, AWindowModuleThatNeverLoadsGetsTheAppsWordWithinTheBound) {
    kvntest::ChildProcess run(this->run(appIn("libkorvena-window.so")), home() / "output.txt",
                              environment({"KORVENA_DISPLAY_WAIT=1"}));
    ASSERT_TRUE(run.started()) << run.error();
    const auto status = run.waitForExit(120);   // a guard: it ends at the bound
    ASSERT_TRUE(status) << "no word, no end\n" << run.output();
    EXPECT_EQ(kvntest::ChildProcess::describe(*status), "exit code 1") << run.output();
    EXPECT_NE(run.output().find("korvena: cannot open the window: the window's module did not load in 1 s"),
              std::string::npos)
        << run.output();
}

// The window module's load never ends (its bound ten minutes here), and SIGTERM comes
// meanwhile: the start's waits end, and with them the app, with the signal's status,
// within the start's short bound (the load holds the loader's lock, which the launch
// meanwhile may wait on), not the grace time.
TEST_F(NeverLoadingModuleTest, AStopWhileTheWindowModuleLoadsEndsTheStart) {
    kvntest::ChildProcess run(this->run(appIn("libkorvena-window.so")), home() / "output.txt",
                              environment({"KORVENA_DISPLAY_WAIT=600"}));
    ASSERT_TRUE(run.started()) << run.error();
    ASSERT_TRUE(run.waitForOutput(kLoadBegun, 300)) << run.output();
    ASSERT_TRUE(run.signal(SIGTERM)) << run.output();
    const auto status = run.waitForExit(120);   // a guard: it ends at once
    ASSERT_TRUE(status) << "the start outlived SIGTERM\n" << run.output();
    EXPECT_EQ(kvntest::ChildProcess::describe(*status), "exit code " + std::to_string(128 + SIGTERM)) << run.output();
    const std::string output = run.output();
    if (output.find("stopped by signal") != std::string::npos) {
        EXPECT_NE(output.find("korvena: stopped by signal 15 while the window was starting"), std::string::npos)
            << "cut short by the grace time:\n" << output;
    }
}

}  // namespace
