// The program on the desktop: closing its window (as a window manager asks it to)
// runs the termination sequence and ends the process with status 0.

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Settings.h"
#include "support/TempHome.h"

#include "XDriver.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Whether `condition` came to hold within `seconds` (bounded waits for another process).
bool within(double seconds, const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        ::poll(nullptr, 0, 20);  // a bounded wait for the child, not a test delay
    }
    return true;
}

class WindowLifeTest : public kvntest::TempHomeTest {
protected:
    // The program in its window on the display `displayName` (its output into output()), with
    // the default settings pointed at a port where nothing listens; -1 when it could not start.
    pid_t startProgram(const std::string& displayName) {
        const fs::path config = home() / "settings.json";
        auto settings = fnd::parseJson(fnd::AppPaths::readFile(fnd::Settings::defaultPath()).value_or("{}"));
        EXPECT_TRUE(settings);
        if (!settings) return -1;
        for (const char* name : {"ServerBase", "GatewayBase", "MemberBase"}) (*settings)[name] = "http://127.0.0.1:9";
        EXPECT_TRUE(fnd::AppPaths::writeFileAtomically(config, fnd::writeJson(*settings)));
        std::vector<std::string> args = {KVN_APP_PROGRAM, "--home",  (home() / "app").string(), "--config",
                                         config.string(), "--scale", "1"};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables = {"DISPLAY=" + displayName};
        for (char** variable = environ; *variable; ++variable)
            if (std::string(*variable).rfind("DISPLAY=", 0) != 0) variables.emplace_back(*variable);
        std::vector<char*> envp;
        for (auto& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, KVN_APP_PROGRAM, &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    fs::path output() const { return home() / "output.txt"; }
    // The exit status within `seconds`; the process is killed (and none returned) past them.
    static std::optional<int> waitForExit(pid_t pid, double seconds) {
        int status = 0;
        if (within(seconds, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) return status;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return std::nullopt;
    }
};

TEST_F(WindowLifeTest, ClosingTheWindowTerminatesTheAppWithStatusZero) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display) << "the suite runs under xvfb-run";
    const pid_t pid = startProgram(display);
    ASSERT_GT(pid, 0);
    unsigned long window = 0;
    if (!within(60, [&] { return (window = kvntest::XDriver::windowOfProcess(pid)) != 0; })) {
        waitForExit(pid, 0);
        FAIL() << "the program showed no window";
    }
    kvntest::XDriver x(window, 1);
    x.requestClose();

    const auto status = waitForExit(pid, 60);
    ASSERT_TRUE(status) << "the program did not end after its window was closed";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    const auto printed = fnd::AppPaths::readFile(output()).value_or("");
    EXPECT_NE(printed.find("the window was closed; the app has terminated"), std::string::npos) << printed;
}

// A display of its own (Xvfb), killed under the running app.
TEST_F(WindowLifeTest, ADisplayThatGoesAwayEndsTheAppAsATermination) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const std::string fd = std::to_string(pipeFds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "800x800x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t server = -1;
    if (posix_spawnp(&server, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) GTEST_SKIP() << "no Xvfb";
    ::close(pipeFds[1]);
    std::string number;
    char c = 0;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipeFds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb gave no display number";

    const pid_t pid = startProgram(":" + number);
    ASSERT_GT(pid, 0);
    const bool shown = within(60, [&] { return kvntest::XDriver::windowOfProcess(pid, ":" + number) != 0; });
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    ASSERT_TRUE(shown) << "the program showed no window";

    const auto status = waitForExit(pid, 60);
    ASSERT_TRUE(status) << "the program did not end when its display went away";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    const auto printed = fnd::AppPaths::readFile(output()).value_or("");
    EXPECT_NE(printed.find("the connection to the display was lost"), std::string::npos) << printed;
    // The home is whole: the stored defaults still read.
    const auto defaults = fnd::AppPaths::readFile(home() / "app" / "Library" / "Preferences" / "com.korvena.selfservice.json");
    ASSERT_TRUE(defaults);
    EXPECT_TRUE(fnd::parseJson(*defaults));
}

}  // namespace
