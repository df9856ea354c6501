// The app program as a process: it ends promptly on SIGTERM, SIGINT and SIGHUP,
// also when a FIFO sits where a stored file belongs, and a tour stopped by SIGTERM
// ends through the program's orderly stop. Waits are bounded.

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Settings.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

class AppSignalsTest : public kvntest::TempHomeTest {
protected:
    // Starts the program on a home of its own, with the default settings pointed at a
    // port where nothing listens.
    // Extra arguments, a file for its standard error and the carrier's server may be given.
    pid_t start(const fs::path& appHome, const std::vector<std::string>& extra = {},
                 const std::optional<fs::path>& errors = std::nullopt,
                 const std::string& serverBase = "http://127.0.0.1:9") {
        const fs::path config = home() / "settings.json";
        auto settings = fnd::parseJson(fnd::AppPaths::readFile(fnd::Settings::defaultPath()).value_or("{}"));
        EXPECT_TRUE(settings);
        for (const char* name : {"ServerBase", "GatewayBase", "MemberBase"}) (*settings)[name] = "http://127.0.0.1:9";
        (*settings)["ServerBase"] = serverBase;
        EXPECT_TRUE(fnd::AppPaths::writeFileAtomically(config, fnd::writeJson(*settings)));
        std::vector<std::string> args = {KVN_APP_PROGRAM, "--home", appHome.string(), "--config", config.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (errors) posix_spawn_file_actions_addopen(&actions, 2, errors->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, KVN_APP_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    // Whether `condition` came to hold within `seconds`.
    static bool waitUntil(const std::function<bool()>& condition, double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= until) return false;
            ::poll(nullptr, 0, 20);  // a bounded wait for the child, not a test delay
        }
        return true;
    }
    // The app has launched once its preferences file is a regular file (the running
    // version is stored at launch).
    static bool launched(const fs::path& appHome, pid_t pid) {
        const fs::path file = appHome / "Library" / "Preferences" / "com.korvena.selfservice.json";
        return waitUntil([&] { return fs::is_regular_file(file) || ::waitpid(pid, nullptr, WNOHANG) == pid; }, 20) &&
               fs::is_regular_file(file);
    }
    // The exit status, or none when the process is still there after `seconds`.
    static std::optional<int> waitForExit(pid_t pid, double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) return status;
            ::poll(nullptr, 0, 20);  // a bounded wait for the child, not a test delay
        }
        return std::nullopt;
    }
    static void stopAndReap(pid_t pid, int signal) {
        ::kill(pid, signal);
        const auto status = waitForExit(pid, 20);
        if (!status) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ASSERT_TRUE(status) << "still running 20 s after signal " << signal;
        EXPECT_FALSE(WIFSIGNALED(*status)) << "ended by the signal itself rather than by the app";
    }
};

TEST_F(AppSignalsTest, EachStopSignalEndsARunningApp) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const fs::path appHome = home() / ("app-" + std::to_string(signal));
        const pid_t pid = start(appHome);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(launched(appHome, pid));
        stopAndReap(pid, signal);
    }
}

TEST_F(AppSignalsTest, AFifoInPlaceOfTheUserDefaultsNeitherBlocksNorOutlivesSIGTERM) {
    const fs::path appHome = home() / "app";
    const fs::path preferences = appHome / "Library" / "Preferences";
    fs::create_directories(preferences);
    ASSERT_EQ(::mkfifo((preferences / "com.korvena.selfservice.json").c_str(), 0600), 0);
    const pid_t pid = start(appHome);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(launched(appHome, pid)) << "the FIFO was not moved aside";
    stopAndReap(pid, SIGTERM);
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
    kvntest::LoopbackServer server;
    const std::string loginPath = "/app/xq/html/login.html";
    server.on("GET", loginPath, [&server](const kvntest::RecordedRequest&) {
        server.holdUntilReleased();
        return kvntest::LoopbackResponse{200, {{"Content-Type", "text/html"}}, "<p>late</p>"};
    });

    const fs::path out = home() / "tour", errors = home() / "tour-errors.txt";
    const pid_t pid = start(appHome, {"--tour", out.string()}, errors, server.url(""));
    ASSERT_GT(pid, 0);
    auto loginAsked = [&] {
        for (const auto& request : server.requests())
            if (request.path == loginPath) return true;
        return false;
    };
    // Bounded: a sanitizer build on a loaded machine takes minutes to get there.
    const bool reached = waitUntil([&] { return loginAsked() || ::waitpid(pid, nullptr, WNOHANG) == pid; }, 600);
    ::kill(pid, SIGTERM);
    const auto status = waitForExit(pid, 60);
    if (!status) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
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
