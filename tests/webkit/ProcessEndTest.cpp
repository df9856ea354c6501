// When the app ends, the engine's helper processes end with it, even a web process
// busy with a page that never gives its thread back.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

// The probe and every helper it reported are ended and reaped on every path. With
// `adopting`, this process takes in the probe's children when the probe ends (as their
// nearest subreaper, instead of the system's first process), so a helper's wait status
// tells what ended it.
struct Processes {
    pid_t probe = -1;
    std::vector<long> helpers;
    const bool adopting;
    explicit Processes(bool adopt = false) : adopting(adopt && ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0) {}
    ~Processes() {
        if (probe > 0) {
            ::kill(probe, SIGKILL);
            ::waitpid(probe, nullptr, 0);
        }
        for (long pid : helpers) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
            if (adopting) ::waitpid(static_cast<pid_t>(pid), nullptr, 0);   // at once for one reaped already
        }
        if (adopting) ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    Processes(const Processes&) = delete;
    Processes& operator=(const Processes&) = delete;
};

// Whether the process ends within `seconds` (a guard against a hang): waits on its pidfd.
bool endsWithin(long pid, int seconds) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0) return errno == ESRCH;   // gone already
    pollfd watch{fd, POLLIN, 0};
    int ready = 0;
    do ready = ::poll(&watch, 1, seconds * 1000);
    while (ready < 0 && errno == EINTR);
    ::close(fd);
    return ready == 1;
}

// How an adopted process ended, once it has (the guard only stops a hang): "killed" for
// SIGKILL, else its signal or exit code; "no child of the test" when it was not adopted.
std::string endOf(long pid, int guardSeconds) {
    if (!endsWithin(pid, guardSeconds)) return "still running after " + std::to_string(guardSeconds) + " s";
    int status = 0;
    if (::waitpid(static_cast<pid_t>(pid), &status, 0) != pid) return "no child of the test";
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGKILL ? "killed" : "signal " + std::to_string(WTERMSIG(status));
    return "exit code " + std::to_string(WEXITSTATUS(status));
}

// The probe's helpers, reported, once it has ended (with status 0); `how` is its argument.
std::vector<std::pair<std::string, long>> runProbe(Processes& processes, const char* how) {
    std::vector<std::pair<std::string, long>> helpers;
    int out[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    if (::testing::Test::HasFailure()) return helpers;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char program[] = KVN_WEB_EXIT_PROBE;
    std::string argument = how ? how : "";
    char* args[] = {program, how ? argument.data() : nullptr, nullptr};
    const int spawned = ::posix_spawn(&processes.probe, program, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    EXPECT_EQ(spawned, 0);
    if (spawned != 0) {
        ::close(out[0]);
        return helpers;
    }

    // Its report, up to its end (its helpers may hold the pipe open after it).
    std::string report;
    char buffer[256];
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, processes.probe, 0));
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    for (bool done = false; !done;) {
        pollfd watch[2] = {{out[0], POLLIN, 0}, {ended, POLLIN, 0}};
        if (::poll(watch, ended >= 0 ? 2 : 1, 120 * 1000) <= 0) break;   // guard against a hang
        done = ended >= 0 && (watch[1].revents & POLLIN);
        ssize_t got = 0;
        while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<std::size_t>(got));
        if (got == 0) done = true;
    }
    if (ended >= 0) ::close(ended);
    ::close(out[0]);
    std::istringstream lines(report);
    std::string kind;
    long pid = 0;
    while (lines >> kind >> pid) {
        processes.helpers.push_back(pid);
        helpers.emplace_back(kind, pid);
    }
    int status = -1;
    EXPECT_EQ(::waitpid(processes.probe, &status, 0), processes.probe);
    processes.probe = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "probe status " << status << "\n" << report;
    return helpers;
}

bool hasWeb(const std::vector<std::pair<std::string, long>>& helpers) {
    return std::any_of(helpers.begin(), helpers.end(), [](const auto& h) { return h.first == "web"; });
}

TEST(ProcessEnd, TheEnginesHelperProcessesEndWithTheApp) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for the web engine";
    Processes processes;
    const auto helpers = runProbe(processes, nullptr);
    ASSERT_TRUE(hasWeb(helpers));
    for (long helper : processes.helpers) EXPECT_TRUE(endsWithin(helper, 20)) << "helper " << helper << " stayed";
}

// An app that ends at once, without its exit handlers (as when its display goes away):
// its busy web process is ended by the app's guard process (SIGKILL), not by the engine's
// own notice of the app's end, which a busy page puts off by some 20 seconds and which
// ends the process otherwise (its error handler's trap). The probe's children come to the
// test when it ends, so the web process's wait status says which of the two ended it.
TEST(ProcessEnd, ABusyWebProcessEndsWithAnAppThatEndsAtOnce) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for the web engine";
    Processes processes(true);
    ASSERT_TRUE(processes.adopting);
    const auto helpers = runProbe(processes, "--at-once");
    ASSERT_TRUE(hasWeb(helpers));
    const auto start = std::chrono::steady_clock::now();
    for (const auto& [kind, pid] : helpers) {
        if (kind == "web") {
            EXPECT_EQ(endOf(pid, 120), "killed") << "web process " << pid << ": not ended by the app's guard";
        }
    }
    std::cout << "[ web process ] ended "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
              << " s after the app\n";
}

}  // namespace
