// The suites' launcher (own_display): the program it runs is on an X server of its own,
// not on the display the launcher was started on, and ends as the program did; the
// server never outlives the launcher, also when the launcher is killed outright (as
// ctest's time limit kills a suite).

#include "platform/engine/DisplayProbe.h"
#include "support/ChildProcess.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kvntest::ChildProcess;

// What the program says as it starts: its display, its own pid and the pids of the
// launcher's children (the program and the display's server).
constexpr const char* kLaunchedSaysWhere =
    R"sh(printf '%s %s %s\n' "$DISPLAY" "$$" "$(cat /proc/$PPID/task/$PPID/children)"; )sh";

struct LaunchedWhere {
    std::string display;
    pid_t program = 0;
    pid_t server = 0;
};

LaunchedWhere launchedWhere(const std::string& output) {
    LaunchedWhere where;
    std::istringstream words(output);
    words >> where.display >> where.program;
    for (pid_t child = 0; words >> child;) {
        if (child != where.program) where.server = child;
    }
    return where;
}

class OwnDisplayTest : public kvntest::TempHomeTest {
protected:
    std::unique_ptr<ChildProcess> launch(const std::string& script) {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{KVN_OWN_DISPLAY, "/bin/sh", "-c", std::string(kLaunchedSaysWhere) + script},
            home() / "output.txt");
    }
    static bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }
};

TEST_F(OwnDisplayTest, TheProgramRunsOnAServerOfItsOwnAndTheLauncherEndsAsTheProgramDid) {
    const char* shared = std::getenv("DISPLAY");
    const struct {
        const char* end;
        bool signalled;
        int code;  // the exit code, or the signal
    } cases[] = {
        {"exit 0", false, 0},
        {"exit 7", false, 7},
        {"kill -ABRT $$", true, SIGABRT},  // as a sanitizer's report ends a suite
        {"kill -KILL $$", true, SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        const auto launcher = launch(c.end);
        ASSERT_TRUE(launcher->started()) << launcher->error();
        const auto status = launcher->waitForExit(120);
        ASSERT_TRUE(status) << "the launcher did not end:\n" << launcher->output();
        if (c.signalled) {
            ASSERT_TRUE(WIFSIGNALED(*status)) << ChildProcess::describe(*status) << "\n" << launcher->output();
            EXPECT_EQ(WTERMSIG(*status), c.code);
        } else {
            ASSERT_TRUE(WIFEXITED(*status)) << ChildProcess::describe(*status) << "\n" << launcher->output();
            EXPECT_EQ(WEXITSTATUS(*status), c.code) << launcher->output();
        }
        const LaunchedWhere where = launchedWhere(launcher->output());
        ASSERT_EQ(where.display.rfind(':', 0), 0u) << launcher->output();
        if (shared) {
            EXPECT_NE(where.display, shared);
        }
        ASSERT_GT(where.server, 0) << launcher->output();
        EXPECT_TRUE(gone(where.server)) << "the server outlived the launcher";
    }
}

TEST_F(OwnDisplayTest, KilledOutrightTheLauncherTakesItsServerAndItsProgramWithIt) {
    const auto launcher = launch("exec sleep 600");
    ASSERT_TRUE(launcher->started()) << launcher->error();
    ASSERT_TRUE(launcher->waitForOutput("\n", 120)) << launcher->output();
    const LaunchedWhere where = launchedWhere(launcher->output());
    ASSERT_GT(where.server, 0) << launcher->output();
    ASSERT_GT(where.program, 0) << launcher->output();
    // The server lets a client in while the program runs.
    const auto answer = engine::askDisplay(where.display, 30);
    ASSERT_TRUE(answer) << where.display;
    EXPECT_EQ(answer->kind, engine::ServerAnswer::Kind::Accepted) << answer->reason;

    // The launcher alone, as ctest's time limit kills a suite (the guard's own kill
    // would take its whole process group).
    const int server = static_cast<int>(::syscall(SYS_pidfd_open, where.server, 0));
    const int program = static_cast<int>(::syscall(SYS_pidfd_open, where.program, 0));
    ASSERT_GE(server, 0);
    ASSERT_GE(program, 0);
    ASSERT_TRUE(launcher->signal(SIGKILL));
    // Both end (their descriptors turn readable); a minute's limit as a guard against a hang.
    // (Not waited for through the guard: once the launcher has ended, the guard kills what
    // is left of its process group.)
    pollfd ended[2] = {{server, POLLIN, 0}, {program, POLLIN, 0}};
    for (int left = 2; left > 0;) {
        const int ready = ::poll(ended, 2, 60'000);
        if (ready <= 0) break;
        for (auto& fd : ended) {
            if (fd.fd >= 0 && fd.revents) {
                fd.fd = -1;
                --left;
            }
        }
    }
    EXPECT_EQ(ended[0].fd, -1) << "the server outlived the launcher";
    EXPECT_EQ(ended[1].fd, -1) << "the program outlived the launcher";
    ::close(server);
    ::close(program);
}

}  // namespace
