// The app program as a process: it ends promptly on SIGTERM, SIGINT and SIGHUP,
// also when a FIFO sits where a stored file belongs. Waits are bounded.

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Settings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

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
    pid_t start(const fs::path& appHome) {
        const fs::path config = home() / "settings.json";
        auto settings = fnd::parseJson(fnd::AppPaths::readFile(fnd::Settings::defaultPath()).value_or("{}"));
        EXPECT_TRUE(settings);
        for (const char* name : {"ServerBase", "GatewayBase", "MemberBase"}) (*settings)[name] = "http://127.0.0.1:9";
        EXPECT_TRUE(fnd::AppPaths::writeFileAtomically(config, fnd::writeJson(*settings)));
        std::vector<std::string> args = {KVN_APP_PROGRAM, "--home", appHome.string(), "--config", config.string()};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, KVN_APP_PROGRAM, nullptr, nullptr, argv.data(), environ), 0);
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

}  // namespace
