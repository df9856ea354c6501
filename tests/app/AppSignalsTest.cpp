// The app program as a process: it ends promptly on SIGTERM, SIGINT and SIGHUP,
// also when a FIFO sits where a stored file belongs or while its start waits for a
// display that says nothing, and a tour stopped by SIGTERM ends through the program's
// orderly stop. Waits are bounded.

#include "platform/foundation/AppPaths.h"
#include "support/ChildProcess.h"
#include "support/FakeDisplayServer.h"
#include "support/LoopbackServer.h"
#include "support/OfflineSettings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kvntest::ChildProcess;

class AppSignalsTest : public kvntest::TempHomeTest {
protected:
    // Starts the program on a home of its own, with the default settings pointed at a
    // port where nothing listens; its output goes to `output` (a file of the guard's own
    // when empty). Extra arguments, the carrier's server and environment may be given.
    std::unique_ptr<ChildProcess> start(const fs::path& appHome, const std::vector<std::string>& extra = {},
                                        const fs::path& output = {},
                                        const std::string& serverBase = "http://127.0.0.1:9",
                                        const std::vector<std::string>& environment = {}) {
        const fs::path config = home() / "settings.json";
        EXPECT_TRUE(kvntest::writeOfflineSettings(config, serverBase));
        std::vector<std::string> args = {KVN_APP_PROGRAM, "--home", appHome.string(), "--config", config.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        auto program = std::make_unique<ChildProcess>(args, output, environment);
        EXPECT_TRUE(program->started()) << program->error();
        return program;
    }
    // The app has launched once its preferences file is a regular file (the running
    // version is stored at launch).
    static bool launched(const fs::path& appHome, ChildProcess& program) {
        return program.waitForFile(appHome / "Library" / "Preferences" / "com.korvena.selfservice.json", 60);
    }
    static void stopAndReap(ChildProcess& program, int signal) {
        ASSERT_TRUE(program.signal(signal)) << "ended before the signal:\n" << program.output();
        const auto status = program.waitForExit(60);
        ASSERT_TRUE(status) << "still running 60 s after signal " << signal;
        EXPECT_FALSE(WIFSIGNALED(*status)) << "ended by the signal itself rather than by the app\n" << program.output();
    }
};

TEST_F(AppSignalsTest, EachStopSignalEndsARunningApp) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const fs::path appHome = home() / ("app-" + std::to_string(signal));
        const auto program = start(appHome);
        ASSERT_TRUE(program->started());
        EXPECT_TRUE(launched(appHome, *program)) << program->output();
        stopAndReap(*program, signal);
    }
}

TEST_F(AppSignalsTest, AFifoInPlaceOfTheUserDefaultsNeitherBlocksNorOutlivesSIGTERM) {
    const fs::path appHome = home() / "app";
    const fs::path preferences = appHome / "Library" / "Preferences";
    fs::create_directories(preferences);
    ASSERT_EQ(::mkfifo((preferences / "com.korvena.selfservice.json").c_str(), 0600), 0);
    const auto program = start(appHome);
    ASSERT_TRUE(program->started());
    EXPECT_TRUE(launched(appHome, *program)) << "the FIFO was not moved aside\n" << program->output();
    stopAndReap(*program, SIGTERM);
}

// A stop while the start waits for a display that takes the connection and says nothing
// (given up only after ten minutes here) ends the wait: the program ends with the
// signal's status at once, not cut short by the grace time, and says no more on why no
// window opens.
TEST_F(AppSignalsTest, AStopWhileTheStartWaitsForASilentDisplayEndsTheWait) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        kvntest::FakeDisplayServer server(kvntest::FakeDisplayServer::Mode::Silent,
                                          kvntest::FakeDisplayServer::Transport::LocalDisplay);
        ASSERT_TRUE(server.listening());
        const fs::path appHome = home() / ("silent-" + std::to_string(signal));
        const auto program = start(appHome, {}, {}, "http://127.0.0.1:9",
                                   {"DISPLAY=" + server.displayName(), "WAYLAND_DISPLAY=", "KORVENA_DISPLAY_WAIT=600"});
        ASSERT_TRUE(program->started());
        ASSERT_TRUE(program->waitFor([&server] { return server.connections() > 0; }, server.connectionEvent(), 120))
            << "the start never asked the display\n" << program->output();
        ASSERT_TRUE(program->signal(signal));
        const auto status = program->waitForExit(60);
        ASSERT_TRUE(status) << "still waiting 60 s after the signal\n" << program->output();
        EXPECT_EQ(ChildProcess::describe(*status), "exit code " + std::to_string(128 + signal)) << program->output();
        EXPECT_EQ(program->output().find("stopped by signal"), std::string::npos)
            << "cut short by the grace time:\n" << program->output();
        EXPECT_EQ(program->output().find("cannot open the window"), std::string::npos) << program->output();
    }
}

// The web engine has started ahead in the window (its blank page's process is up, the
// start's mark gone) and no page was opened: SIGTERM ends the run cleanly, the engine's
// views let go in order at the exit.
TEST_F(AppSignalsTest, AStopAfterTheWebEngineStartedAheadEndsCleanly) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "the suite runs under xvfb-run";
    const fs::path appHome = home() / "app";
    const fs::path mark = appHome / ".web-starting";
    const auto program = start(appHome);
    ASSERT_TRUE(program->waitForFile(mark, 300)) << "no start ahead\n" << program->output();
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{watch};
    ASSERT_GE(::inotify_add_watch(watch, appHome.c_str(), IN_DELETE | IN_MOVED_FROM), 0);
    ASSERT_TRUE(program->waitFor([&] { return !fs::exists(mark); }, watch, 300))
        << "no web process came up\n" << program->output();
    ASSERT_TRUE(program->signal(SIGTERM)) << program->output();
    const auto status = program->waitForExit(60);
    ASSERT_TRUE(status) << "still running 60 s after SIGTERM";
    EXPECT_EQ(ChildProcess::describe(*status), "exit code 0") << program->output();
}

// The message store is held locked by another process, so the push the tour opens
// (signed out, it leads to the login page) is kept in memory; the login page's request
// is held unanswered, and SIGTERM comes while the tour waits for it. The tour stops and
// the program ends through its orderly stop, which reports the push it could not store,
// neither killed by the signal nor cut short by the grace time.
TEST_F(AppSignalsTest, SIGTERMDuringATourEndsItThroughTheOrderlyStop) {
    const fs::path appHome = home() / "tour-app";
    const fs::path documents = appHome / "Documents";
    fs::create_directories(documents);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((documents / "KVN.db").c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "CREATE TABLE holder(x); BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    // The login page's request, once it comes, wakes the wait below.
    const int asked = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(asked, 0);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{asked};
    kvntest::LoopbackServer server;
    const std::string loginPath = "/app/xq/html/login.html";
    server.on("GET", loginPath, [&server, asked](const kvntest::RecordedRequest&) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(asked, &one, sizeof one);
        server.holdUntilReleased();
        return kvntest::LoopbackResponse{200, {{"Content-Type", "text/html"}}, "<p>late</p>"};
    });

    const fs::path out = home() / "tour", errors = home() / "tour-errors.txt";
    const auto program = start(appHome, {"--tour", out.string()}, errors, server.url(""));
    ASSERT_TRUE(program->started());
    auto loginAsked = [&] {
        for (const auto& request : server.requests())
            if (request.path == loginPath) return true;
        return false;
    };
    // Bounded: a sanitizer build on a loaded machine takes minutes to get there.
    const bool reached = program->waitFor(loginAsked, asked, 600);
    program->signal(SIGTERM);
    const auto status = program->waitForExit(60);
    program->kill();
    server.release();
    sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    const std::string output = fnd::AppPaths::readFile(errors).value_or("");
    ASSERT_TRUE(reached && loginAsked()) << "the tour never asked for the login page:\n" << output;
    ASSERT_TRUE(status) << "still running 60 s after SIGTERM";
    ASSERT_TRUE(WIFEXITED(*status)) << "killed by signal " << WTERMSIG(*status) << "\n" << output;
    EXPECT_EQ(WEXITSTATUS(*status), 1) << output;
    EXPECT_EQ(output.find("stopped by signal"), std::string::npos) << "cut short by the grace time:\n" << output;
    EXPECT_NE(output.find("1 push messages could not be stored"), std::string::npos) << output;
}

}  // namespace
