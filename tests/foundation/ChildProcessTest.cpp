// The tests' guard for the programs they start: a program that would run for ever,
// with a child of its own, is gone and reaped once the guard goes, also when the test
// stopped at a failed assertion; it writes into its file, never the test's output, and
// inherits no descriptor of the test.

#include "support/ChildProcess.h"
#include "support/TempHome.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using kvntest::ChildProcess;

class ChildProcessTest : public kvntest::TempHomeTest {
protected:
    // Starts a shell that lists its descriptors, starts `sleep` in the background (its
    // pid into `grandchildFile`) and waits for ever; then stops at a failed assertion.
    void startThenFail(pid_t& child, const fs::path& grandchildFile) {
        ChildProcess shell({"/bin/sh", "-c",
                            "echo started; for f in /proc/$$/fd/*; do echo \"fd ${f##*/}\"; done; "
                            "sleep 100000 & echo $! > " + grandchildFile.string() + ".part; mv " +
                                grandchildFile.string() + ".part " + grandchildFile.string() + "; wait"},
                           home() / "shell.txt");
        ASSERT_TRUE(shell.started()) << shell.error();
        child = shell.pid();
        ASSERT_TRUE(shell.waitForFile(grandchildFile, 60)) << shell.output();
        ASSERT_TRUE(false) << "the test stops here";
    }
};

TEST_F(ChildProcessTest, AProgramAndItsChildAreGoneAfterAFailedAssertion) {
    // A descriptor of the test's own that is not closed on exec: the program gets it not.
    const int opened = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(opened, 0);
    const int stray = ::fcntl(opened, F_DUPFD, 50);
    ::close(opened);
    ASSERT_GE(stray, 50);
    const fs::path grandchildFile = home() / "grandchild.pid";
    pid_t child = -1;
    ::testing::TestPartResultArray failures;
    ::testing::internal::CaptureStdout();
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        startThenFail(child, grandchildFile);
    }
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ::close(stray);
    ASSERT_EQ(failures.size(), 1);
    ASSERT_TRUE(failures.GetTestPartResult(0).fatally_failed());
    ASSERT_NE(std::string(failures.GetTestPartResult(0).message()).find("the test stops here"), std::string::npos)
        << failures.GetTestPartResult(0).message();

    // The shell was reaped: it is no child of the test any more.
    ASSERT_GT(child, 0);
    errno = 0;
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // Its child ends (it is the init process's to reap): its process descriptor turns
    // readable when it has exited.
    pid_t grandchild = 0;
    std::ifstream(grandchildFile) >> grandchild;
    ASSERT_GT(grandchild, 0);
    const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, grandchild, 0));
    if (descriptor >= 0) {
        pollfd ended{descriptor, POLLIN, 0};
        EXPECT_EQ(::poll(&ended, 1, 30'000), 1) << "sleep (" << grandchild << ") still runs";
        ::close(descriptor);
    } else {
        EXPECT_EQ(errno, ESRCH) << "sleep (" << grandchild << ") still runs";
    }

    std::ifstream in(home() / "shell.txt");
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written.rfind("started\n", 0), 0u) << written;
    EXPECT_EQ(printed.find("started"), std::string::npos) << "the program wrote into the test's output";
    EXPECT_EQ(written.find("fd " + std::to_string(stray) + "\n"), std::string::npos) << written;
    EXPECT_NE(written.find("fd 2\n"), std::string::npos) << written;
}

TEST_F(ChildProcessTest, WaitsForTheEndAndTellsHowTheProgramEnded) {
    const struct {
        const char* script;
        const char* ended;
    } cases[] = {{"exit 3", "exit code 3"}, {"kill -9 $$", "signal 9 (Killed)"}};
    for (const auto& c : cases) {
        ChildProcess shell({"sh", "-c", c.script});
        ASSERT_TRUE(shell.started()) << shell.error();
        const auto status = shell.waitForExit(60);
        ASSERT_TRUE(status) << c.script;
        EXPECT_EQ(ChildProcess::describe(*status), c.ended);
        EXPECT_TRUE(shell.ended());
    }

    // One still running is not waited for past the limit, and is killed with the guard.
    ChildProcess sleeper({"sleep", "100000"});
    ASSERT_TRUE(sleeper.started());
    EXPECT_FALSE(sleeper.waitForExit(0.05));
    EXPECT_FALSE(sleeper.ended());
    const auto killed = sleeper.kill();
    ASSERT_TRUE(killed);
    EXPECT_TRUE(WIFSIGNALED(*killed) && WTERMSIG(*killed) == SIGKILL) << ChildProcess::describe(*killed);

    ChildProcess missing({"/nonexistent/program"});
    EXPECT_FALSE(missing.started());
    EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
}

TEST_F(ChildProcessTest, HandsOnOneDescriptorAsItsThirdAndSetsTheEnvironment) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ChildProcess shell({"sh", "-c", "echo \"$KVN_CHILD_TEST\" >&3"}, {}, {"KVN_CHILD_TEST=handed on"}, fds[1]);
    ::close(fds[1]);
    ASSERT_TRUE(shell.started()) << shell.error();
    std::string line;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fds[0]);
    EXPECT_EQ(line, "handed on") << shell.output();
    const auto status = shell.waitForExit(60);
    ASSERT_TRUE(status);
    EXPECT_EQ(ChildProcess::describe(*status), "exit code 0") << shell.output();
}

}  // namespace
