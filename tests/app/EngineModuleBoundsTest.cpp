// The engine's modules beside a copy of the program, as the program finds them first: a
// FIFO in a module's place is refused at once (opening it would wait for a writer for
// ever), so neither the run nor its stop waits on it; a window module whose load never
// ends holds the start no longer than opening the display may take. A probe loads the
// modules as the program does (the program itself in a sanitizer build links them in).

#include "platform/foundation/AppPaths.h"
#include "support/ChildProcess.h"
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

// The probe copied into `folder`, where it looks for its modules first.
fs::path probeIn(const fs::path& folder) {
    const fs::path copy = folder / "engine_load_probe";
    fs::copy_file(KVN_ENGINE_LOAD_PROBE, copy);
    return copy;
}

TEST(EngineModuleBounds, AFifoInPlaceOfAModuleHoldsNeitherTheRunNorItsStop) {
    kvntest::TempHome folder;
    const fs::path probe = probeIn(folder.path());
    for (const char* name : {"libkorvena-window.so", "libkorvena-web.so"})
        ASSERT_EQ(::mkfifo((folder.path() / name).c_str(), 0600), 0) << name;
    // (The probe ends through the exit's own work; the sanitizers' leak check then
    // misreads the loaded libraries' thread storage, see kvn_loads_engine.)
    const char* sanitizers = std::getenv("ASAN_OPTIONS");
    kvntest::ChildProcess run({probe.string(), "--until-stopped"}, {},
                              {"DISPLAY=:77", "WAYLAND_DISPLAY=",
                               std::string("ASAN_OPTIONS=") + (sanitizers ? sanitizers : "") + ":detect_leaks=0"});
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

}  // namespace
