// The main-thread check: the main thread is the one the process started on, whoever ran
// the run loop last, and a main-thread-only call from a worker ends the process in a
// debug or sanitizer build.

#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace {

TEST(MainThread, IsTheThreadTheProcessStartedOn) {
    EXPECT_TRUE(fnd::isMainThread());
    EXPECT_TRUE(fnd::RunLoop::main().isMainThread());
    bool onWorker = true;
    bool loopOnWorker = true;
    std::thread([&] {
        onWorker = fnd::isMainThread();
        loopOnWorker = fnd::RunLoop::main().isMainThread();
    }).join();
    EXPECT_FALSE(onWorker);
    EXPECT_FALSE(loopOnWorker);
}

// The answer is kept a thread; a child forked from a worker starts on that worker's thread,
// which is the child's first.
TEST(MainThread, AChildForkedFromAWorkerStartsOnItsMainThread) {
    int status = -1;
    std::thread([&] {
        ASSERT_FALSE(fnd::isMainThread());
        const pid_t child = ::fork();
        if (child == 0) ::_exit(fnd::isMainThread() ? 0 : 1);
        ASSERT_GT(child, 0);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_FALSE(fnd::isMainThread());
    }).join();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fnd::isMainThread());
}

#ifdef KVN_MAIN_THREAD_CHECKS
TEST(MainThreadDeathTest, AMainThreadOnlyCallFromAWorkerEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([] { KVN_ASSERT_MAIN_THREAD(); }).join(), "called off the main thread");
    // A worker that turns the run loop is caught, rather than taken for the main thread.
    EXPECT_DEATH(std::thread([] { fnd::RunLoop::main().runPending(); }).join(), "runPending called off the main thread");
    EXPECT_DEATH(std::thread([] { fnd::RunLoop::main().runUntil([] { return true; }, 1); }).join(),
                 "runUntil called off the main thread");
    KVN_ASSERT_MAIN_THREAD();  // the main thread passes
}
#endif

}  // namespace
