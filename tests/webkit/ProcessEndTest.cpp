// When the app ends, the engine's helper processes end with it, even a web process
// busy with a page that never gives its thread back.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The probe and every helper it reported are ended and reaped on every path.
struct Processes {
    pid_t probe = -1;
    std::vector<long> helpers;
    ~Processes() {
        if (probe > 0) {
            ::kill(probe, SIGKILL);
            ::waitpid(probe, nullptr, 0);
        }
        for (long pid : helpers) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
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

TEST(ProcessEnd, TheEnginesHelperProcessesEndWithTheApp) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for the web engine";
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char program[] = KVN_WEB_EXIT_PROBE;
    char* args[] = {program, nullptr};
    Processes processes;
    const int spawned = ::posix_spawn(&processes.probe, program, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ASSERT_EQ(spawned, 0);

    // Its report, up to its end (the pipe closes as it exits).
    std::string report;
    char buffer[256];
    for (;;) {
        pollfd watch{out[0], POLLIN, 0};
        if (::poll(&watch, 1, 120 * 1000) != 1) break;   // guard against a hang
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got <= 0) break;
        report.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    std::istringstream lines(report);
    std::string kind;
    long pid = 0;
    bool web = false;
    while (lines >> kind >> pid) {
        processes.helpers.push_back(pid);
        web = web || kind == "web";
    }
    int status = -1;
    ASSERT_EQ(::waitpid(processes.probe, &status, 0), processes.probe);
    processes.probe = -1;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "probe status " << status << "\n" << report;
    ASSERT_TRUE(web) << report;
    for (long helper : processes.helpers) EXPECT_TRUE(endsWithin(helper, 20)) << "helper " << helper << " stayed";
}

}  // namespace
