#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopEventSource.h"
#include "platform/foundation/RunLoopIo.h"

#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <source_location>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using fnd::Clock;
using fnd::RunLoop;
using fnd::Timer;
using kvntest::VirtualClock;

RunLoop& loop() { return RunLoop::main(); }

TEST(Clock, VirtualTimeMovesOnlyWhenAdvanced) {
    Clock::useVirtual(1000.0);
    EXPECT_TRUE(Clock::isVirtual());
    EXPECT_EQ(Clock::now(), 1000.0);
    Clock::advanceVirtual(2.5);
    EXPECT_EQ(Clock::now(), 1002.5);
    Clock::advanceVirtual(-1);   // time never runs backwards
    EXPECT_EQ(Clock::now(), 1002.5);

    Clock::useReal();
    EXPECT_FALSE(Clock::isVirtual());
    const double system =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(Clock::now(), system, 5.0);
}

class RunLoopTest : public kvntest::VirtualClockTest {
protected:
    std::vector<std::string> log;
    std::function<void()> note(std::string what) {
        return [this, what] { log.push_back(what); };
    }
};

TEST_F(RunLoopTest, BlocksRunInOrderAndNestedPostsRunAfterQueuedOnes) {
    loop().post([this] {
        log.push_back("a");
        loop().post([this] {
            log.push_back("c");
            loop().post(note("d"));
        });
    });
    loop().post(note("b"));
    EXPECT_EQ(loop().runPending(), 4u);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(loop().runPending(), 0u);
}

TEST_F(RunLoopTest, PostsFromManyThreadsAllRunInEachThreadsOrder) {
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&seen, t] {
            for (int i = 0; i < kEach; ++i) fnd::dispatch::main([&seen, t, i] { seen[t].push_back(i); });
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(loop().runPending(), std::size_t{kThreads * kEach});
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), std::size_t{kEach});
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST_F(RunLoopTest, MainThreadIsTheThreadRunningTheLoop) {
    loop().runPending();
    EXPECT_TRUE(loop().isMainThread());
    bool onOther = true;
    std::thread([&] { onOther = loop().isMainThread(); }).join();
    EXPECT_FALSE(onOther);
}

TEST_F(RunLoopTest, OneShotTimerFiresOnceAtItsFireDate) {
    const double start = now();
    std::vector<double> firedAt;
    auto timer = Timer::scheduled(1.5, false, [&](Timer& t) {
        firedAt.push_back(now());
        EXPECT_TRUE(t.isValid());   // invalid only once the callback has returned
    });
    EXPECT_EQ(timer->fireDate(), start + 1.5);
    EXPECT_EQ(timer->interval(), 1.5);

    advance(1.0);
    EXPECT_TRUE(firedAt.empty());
    EXPECT_EQ(now(), start + 1.0);
    advance(1.0);
    EXPECT_EQ(firedAt, std::vector<double>{start + 1.5});
    EXPECT_EQ(now(), start + 2.0);
    EXPECT_FALSE(timer->isValid());
    advance(10);
    EXPECT_EQ(firedAt.size(), 1u);
}

TEST_F(RunLoopTest, RepeatingTimerFiresEveryIntervalUntilInvalidated) {
    const double start = now();
    std::vector<double> firedAt;
    auto timer = Timer::scheduled(1.0, true, [&](Timer&) { firedAt.push_back(now() - start); });
    advance(3.5);
    EXPECT_EQ(firedAt, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(timer->fireDate(), start + 4);
    timer->invalidate();
    advance(5);
    EXPECT_EQ(firedAt.size(), 3u);
}

TEST_F(RunLoopTest, FireDatePausesAndResumesARepeatingTimer) {
    const double start = now();
    std::vector<double> firedAt;
    auto timer = Timer::scheduled(1.0, true, [&](Timer&) { firedAt.push_back(now() - start); });
    advance(2.5);
    EXPECT_EQ(firedAt, (std::vector<double>{1, 2}));
    // Paused: nothing fires however long the loop runs.
    timer->setFireDate(Timer::kDistantFuture);
    EXPECT_EQ(timer->fireDate(), Timer::kDistantFuture);
    advance(100);
    EXPECT_EQ(firedAt.size(), 2u);
    // Resumed "now": fires at the next loop turn, then every interval from there.
    timer->setFireDate(now());
    advance(0);
    advance(2.5);
    EXPECT_EQ(firedAt, (std::vector<double>{1, 2, 102.5, 103.5, 104.5}));

    // A pause from the timer's own callback holds over its next period.
    int ticks = 0;
    auto selfPausing = Timer::scheduled(1.0, true, [&](Timer& t) {
        if (++ticks == 3) t.setFireDate(Timer::kDistantFuture);
    });
    advance(10);
    EXPECT_EQ(ticks, 3);
    selfPausing->setFireDate(now());
    advance(1.5);
    EXPECT_EQ(ticks, 5);
    selfPausing->invalidate();
    selfPausing->setFireDate(now());   // an invalidated timer stays stopped
    advance(5);
    EXPECT_EQ(ticks, 5);
    timer->invalidate();
}

TEST_F(RunLoopTest, DecimalIntervalsAddUpToTheWindow) {
    int fired = 0;
    auto timer = Timer::scheduled(0.1, true, [&](Timer&) { ++fired; });
    advance(1.0);
    EXPECT_EQ(fired, 10);
    for (int i = 0; i < 10; ++i) advance(0.1);
    EXPECT_EQ(fired, 20);
}

TEST_F(RunLoopTest, RepeatingTimerSkipsIntervalsMissedWhileTheLoopWasBusy) {
    const double start = now();
    std::vector<double> firedAt;
    Timer::scheduled(1.0, true, [&](Timer&) {
        firedAt.push_back(now() - start);
        if (firedAt.size() == 1) Clock::advanceVirtual(2.5);   // a long-running callback
    });
    advance(5);
    EXPECT_EQ(firedAt, (std::vector<double>{1, 4, 5}));
}

TEST_F(RunLoopTest, ZeroIntervalRepeatingTimerDoesNotHangTheLoop) {
    int fired = 0;
    Timer::scheduled(0, true, [&](Timer&) { ++fired; });
    advance(0.01);
    EXPECT_GT(fired, 1);
    EXPECT_LE(fired, 101);
}

TEST_F(RunLoopTest, InvalidateInsideCallbackStopsTheTimerAndReleasesItsCapture) {
    auto capture = std::make_shared<int>(0);
    std::weak_ptr<int> watch = capture;
    int fired = 0;
    std::weak_ptr<Timer> weakTimer;
    {
        auto timer = Timer::scheduled(1, true, [&fired, capture](Timer& t) {
            if (++fired == 2) t.invalidate();
            EXPECT_EQ(*capture, 0);   // the capture lives until the callback returns
        });
        weakTimer = timer;
    }
    capture.reset();
    EXPECT_FALSE(watch.expired()) << "the loop keeps a scheduled timer and its callback";
    advance(10);
    EXPECT_EQ(fired, 2);
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(weakTimer.expired());
}

TEST_F(RunLoopTest, OneShotTimerIsReleasedAfterFiring) {
    std::weak_ptr<Timer> weakTimer = Timer::scheduled(1, false, [](Timer&) {});
    EXPECT_FALSE(weakTimer.expired());
    advance(1);
    EXPECT_TRUE(weakTimer.expired());
}

TEST_F(RunLoopTest, TimerWithWeakTargetStopsWhenItsOwnerGoesAway) {
    struct Owner {
        int ticks = 0;
    };
    auto owner = std::make_shared<Owner>();
    std::weak_ptr<Timer> weakTimer = Timer::scheduled(1, true, [weak = std::weak_ptr<Owner>(owner)](Timer& t) {
        if (auto self = weak.lock()) ++self->ticks;
        else t.invalidate();
    });
    advance(2);
    EXPECT_EQ(owner->ticks, 2);
    owner.reset();
    advance(1);
    EXPECT_TRUE(weakTimer.expired());
}

TEST_F(RunLoopTest, TimersAndDelayedBlocksFireByDateThenCreationOrder) {
    Timer::scheduled(2, false, [this](Timer&) { log.push_back("a@2"); });
    Timer::scheduled(1, false, [this](Timer&) { log.push_back("b@1"); });
    loop().performAfter(2, note("c@2"));
    Timer::scheduled(2, false, [this](Timer&) { log.push_back("d@2"); });
    loop().performAfter(1, note("e@1"));
    advance(3);
    EXPECT_EQ(log, (std::vector<std::string>{"b@1", "e@1", "a@2", "c@2", "d@2"}));
}

TEST_F(RunLoopTest, BlocksQueuedByATimerRunBeforeTheNextTimer) {
    Timer::scheduled(1, false, [this](Timer&) {
        log.push_back("first");
        loop().post(note("posted"));
    });
    Timer::scheduled(1, false, [this](Timer&) { log.push_back("second"); });
    advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "posted", "second"}));
}

TEST_F(RunLoopTest, TimerInvalidatedByAnEarlierOneAtTheSameDateNeverFires) {
    std::shared_ptr<Timer> later;
    Timer::scheduled(1, false, [&](Timer&) { later->invalidate(); });
    later = Timer::scheduled(1, false, [this](Timer&) { log.push_back("later"); });
    advance(2);
    EXPECT_TRUE(log.empty());
}

TEST_F(RunLoopTest, FireRunsTheCallbackNow) {
    const double start = now();
    int repeating = 0, oneShot = 0;
    auto every = Timer::scheduled(5, true, [&](Timer&) { ++repeating; });
    auto once = Timer::scheduled(5, false, [&](Timer&) { ++oneShot; });
    every->fire();
    once->fire();
    EXPECT_EQ(repeating, 1);
    EXPECT_EQ(oneShot, 1);
    EXPECT_EQ(every->fireDate(), start + 5) << "firing by hand keeps the schedule";
    EXPECT_FALSE(once->isValid());
    once->fire();
    advance(5);
    EXPECT_EQ(repeating, 2);
    EXPECT_EQ(oneShot, 1);
}

TEST_F(RunLoopTest, PerformAfterChainsWithinOneAdvance) {
    const double start = now();
    std::vector<double> at;
    loop().performAfter(0, [&] { at.push_back(now() - start); });
    loop().performAfter(1, [&] {
        at.push_back(now() - start);
        loop().performAfter(1, [&] { at.push_back(now() - start); });
    });
    advance(0);
    EXPECT_EQ(at, std::vector<double>{0});
    advance(1.5);
    EXPECT_EQ(at, (std::vector<double>{0, 1}));
    advance(0.5);
    EXPECT_EQ(at, (std::vector<double>{0, 1, 2}));
}

// Work that says it shows nothing makes no frame due: the count of work done stands as if
// it had not run. Work before it, and work a loop inside it runs, still counts.
TEST_F(RunLoopTest, WorkThatShowsNothingLeavesTheCountOfWorkAsItWas) {
    const auto start = fnd::runLoopWorkDone();
    loop().post([] { fnd::workShowsNothing(); });
    Timer::scheduled(1, false, [](Timer&) { fnd::workShowsNothing(); });
    loop().advance(2);
    EXPECT_EQ(fnd::runLoopWorkDone(), start);

    loop().post([] {});
    loop().post([] { fnd::workShowsNothing(); });
    loop().runPending();
    EXPECT_EQ(fnd::runLoopWorkDone(), start + 1);

    loop().post([] {
        fnd::workShowsNothing();
        loop().post([] {});
        loop().runPending();
    });
    loop().runPending();
    EXPECT_EQ(fnd::runLoopWorkDone(), start + 2);
    // The next work counts again.
    loop().post([] {});
    loop().runPending();
    EXPECT_EQ(fnd::runLoopWorkDone(), start + 3);
}

TEST_F(RunLoopTest, ResetDropsQueuedBlocksAndTimers) {
    auto timer = Timer::scheduled(1, true, [this](Timer&) { log.push_back("timer"); });
    loop().post(note("block"));
    loop().performAfter(1, note("later"));
    loop().reset();
    EXPECT_FALSE(timer->isValid());
    advance(5);
    EXPECT_TRUE(log.empty());
}

TEST_F(RunLoopTest, RunUntilReturnsAtOnceWhenThePredicateHolds) {
    const double start = now();
    loop().post(note("x"));
    EXPECT_TRUE(runUntil([this] { return !log.empty(); }, 10));
    EXPECT_EQ(now(), start);
}

TEST_F(RunLoopTest, RunUntilMovesVirtualTimeToTheTimerThatSatisfiesIt) {
    const double start = now();
    bool done = false;
    int ticks = 0;
    Timer::scheduled(1, true, [&](Timer&) { ++ticks; });
    loop().performAfter(3.5, [&] { done = true; });
    EXPECT_TRUE(runUntil([&] { return done; }, 10));
    EXPECT_EQ(now(), start + 3.5);
    EXPECT_EQ(ticks, 3);
}

TEST_F(RunLoopTest, RunUntilWaitsForAPostFromAnotherThread) {
    std::atomic<bool> started{false};
    bool done = false;
    std::thread worker([&] {
        while (!started.load()) std::this_thread::yield();
        fnd::dispatch::main([&] { done = true; });
    });
    loop().post([&] { started = true; });
    const bool held = runUntil([&] { return done; }, 30);
    worker.join();
    EXPECT_TRUE(held);
}

TEST_F(RunLoopTest, GlobalWorkReportsBackOnTheMainLoop) {
    std::thread::id workerThread;
    bool reportedOnMain = false;
    int result = 0;
    loop().runPending();
    fnd::dispatch::global([&] {
        const auto id = std::this_thread::get_id();
        const int computed = 6 * 7;
        fnd::dispatch::main([&, id, computed] {
            workerThread = id;
            reportedOnMain = loop().isMainThread();
            result = computed;
        });
    });
    ASSERT_TRUE(runUntil([&] { return result != 0; }, 30));
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(reportedOnMain);
    EXPECT_NE(workerThread, std::this_thread::get_id());
}

TEST_F(RunLoopTest, GlobalQueueRunsWorkSideBySide) {
    // Two jobs that each wait for the other: only a pool of two or more threads finishes them.
    std::mutex mutex;
    std::condition_variable cv;
    int arrived = 0, finished = 0;
    for (int i = 0; i < 2; ++i)
        fnd::dispatch::global([&] {
            bool met;
            {
                std::unique_lock lock(mutex);
                ++arrived;
                cv.notify_all();
                met = cv.wait_for(lock, std::chrono::seconds(20), [&] { return arrived == 2; });
            }
            fnd::dispatch::main([&finished, met] { finished += met ? 1 : 100; });
        });
    ASSERT_TRUE(runUntil([&] { return finished >= 2; }, 60));
    EXPECT_EQ(finished, 2);
}

// Work that may be held for ever runs on a thread of its own, which the exit does not
// wait for (the pool's workers are joined, and one held would hold the exit with it).
TEST_F(RunLoopTest, DetachedWorkRunsApartAndTheExitDoesNotWaitForIt) {
    std::thread::id worker;
    bool reported = false;
    fnd::dispatch::detached([&] {
        fnd::dispatch::main([&, id = std::this_thread::get_id()] {
            worker = id;
            reported = true;
        });
    });
    ASSERT_TRUE(runUntil([&] { return reported; }, 30));
    EXPECT_NE(worker, std::this_thread::get_id());

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(120);   // a guard: an exit that waits ends by SIGALRM, not in a hang
            int pipe[2];
            if (::pipe(pipe) != 0) std::_Exit(2);
            std::promise<void> started;
            auto held = started.get_future();
            fnd::dispatch::detached([fd = pipe[0], &started] {
                started.set_value();
                char byte;
                [[maybe_unused]] const ssize_t got = ::read(fd, &byte, 1);   // no writer ever writes
            });
            held.wait();
            std::exit(7);
        },
        ::testing::ExitedWithCode(7), "");
}

// A virtual runUntil that times out with no work announced listens for other
// threads for a quarter of a second before it gives up.
TEST_F(RunLoopTest, RunUntilTimesOutAtTheVirtualDeadline) {
    const double start = now();
    int ticks = 0;
    bool late = false;
    Timer::scheduled(1, true, [&](Timer&) { ++ticks; });
    loop().performAfter(20, [&] { late = true; });
    EXPECT_FALSE(runUntil([&] { return late; }, 4.5));
    EXPECT_EQ(now(), start + 4.5);
    EXPECT_EQ(ticks, 4);
    EXPECT_FALSE(late);
}

// The hang guard, lowered for these tests' waits that are to hang (the guard ends
// them), with a handler that records the hangs instead of failing the test; both
// restored at the end. A wait that is to end on its event gets the ordinary guard
// back: a loaded machine may take longer than the lowered one to bring the event.
class HangGuardTest : public RunLoopTest {
protected:
    static constexpr double kLoweredGuard = 0.3;
    struct Hang {
        std::string file;
        unsigned line;
    };
    std::vector<Hang> hangs;
    RunLoop::HangHandler saved;
    void SetUp() override {
        RunLoop::setHangGuard(kLoweredGuard);
        saved = RunLoop::setHangHandler([this](const std::source_location& where, double) {
            hangs.push_back({where.file_name(), where.line()});
        });
    }
    void TearDown() override {
        RunLoop::setHangHandler(saved);
        RunLoop::setHangGuard(0);
    }
};

// A condition that another thread makes true while announced work is outstanding:
// with a wake-up the wait ends on it; without one it ends only at the guard, and is
// then a hang even though the condition holds.
TEST_F(HangGuardTest, AVirtualWaitEndsOnAWakeUpAndOtherwiseHangsAtTheGuard) {
    for (const bool wakes : {true, false}) {
        hangs.clear();
        RunLoop::setHangGuard(wakes ? 0 : kLoweredGuard);
        auto work = std::make_unique<fnd::PendingWork>();
        std::atomic<bool> flag{false};
        std::atomic<bool> waiting{false};
        std::thread worker([&] {
            while (!waiting.load()) std::this_thread::yield();
            flag = true;
            if (wakes) loop().wake();
        });
        loop().post([&] { waiting = true; });
        const unsigned line = __LINE__ + 1;
        const bool held = runUntil([&] { return flag.load(); }, 10);
        worker.join();
        EXPECT_EQ(held, wakes) << "woken " << wakes;
        ASSERT_EQ(hangs.size(), wakes ? 0u : 1u) << "woken " << wakes;
        if (!wakes) {
            EXPECT_EQ(hangs[0].line, line);
            EXPECT_NE(hangs[0].file.find("RunLoopTest.cpp"), std::string::npos);
        }
    }
}

// Work announced and never ended holds virtual time still only up to the guard.
TEST_F(HangGuardTest, AnnouncedWorkThatNeverEndsIsAHang) {
    const double start = now();
    bool late = false;
    loop().performAfter(1, [&] { late = true; });
    fnd::PendingWork never;
    EXPECT_FALSE(runUntil([&] { return late; }, 5));
    EXPECT_EQ(hangs.size(), 1u);
    EXPECT_EQ(now(), start);
    EXPECT_FALSE(late);
}

// On the real clock a wait as long as the guard is no deadline of its own: reaching
// it is a hang; a shorter timeout is the step's own deadline.
TEST_F(HangGuardTest, ARealWaitAsLongAsTheGuardHangsAtIt) {
    Clock::useReal();
    std::atomic<bool> flag{false};
    std::thread worker([&] { flag = true; });   // no post, no wake-up
    worker.join();
    EXPECT_FALSE(loop().runUntil([] { return false; }, 0.05));
    EXPECT_TRUE(hangs.empty());
    EXPECT_FALSE(loop().runUntil([] { return false; }, RunLoop::hangGuard()));
    EXPECT_EQ(hangs.size(), 1u);
    std::thread waker([&] { loop().wake(); });
    EXPECT_TRUE(loop().runUntil([&] { return flag.load(); }, RunLoop::hangGuard()));
    waker.join();
    EXPECT_EQ(hangs.size(), 1u);
    Clock::useVirtual();
}

// Announced work that ends after a wait has looked at its condition and before it
// sleeps (a transfer's reply is posted and run, and its work ends a moment later on
// the transfer's thread) still ends the wait: the count of ended work is taken
// before the look. Missed, the wait sleeps to the guard and is a hang.
TEST_F(HangGuardTest, WorkThatEndsBetweenTheLookAndTheSleepEndsTheWait) {
    RunLoop::setHangGuard(0);
    Clock::useReal();
    auto work = std::make_unique<fnd::PendingWork>();
    const auto allEnded = [&] {
        const bool ended = fnd::PendingWork::outstanding() == 0;
        work.reset();  // ends right after the look, before the wait sleeps
        return ended;
    };
    EXPECT_TRUE(loop().runUntil(allEnded, RunLoop::hangGuard()));
    EXPECT_TRUE(hangs.empty());
    Clock::useVirtual();
}

// --- the real clock, as the app runs it

TEST(RunLoopRealClock, RunReturnsWhenStopped) {
    Clock::useReal();
    loop().reset();
    std::vector<std::string> log;
    loop().post([&] {
        log.push_back("a");
        Timer::scheduled(0, false, [&](Timer&) {
            log.push_back("timer");
            std::thread([] { loop().stop(); }).join();
        });
    });
    loop().run();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "timer"}));
    loop().reset();
}

TEST(RunLoopRealClock, RunUntilWaitsForAnotherThread) {
    Clock::useReal();
    loop().reset();
    bool done = false;
    std::thread worker([&] { fnd::dispatch::main([&] { done = true; }); });
    EXPECT_TRUE(loop().runUntil([&] { return done; }, 30));
    worker.join();
    loop().reset();
}

}  // namespace

namespace {

// An outside source whose events the test makes ready; waits never block long.
class FakeEventSource : public fnd::RunLoopEventSource {
public:
    std::atomic<int> ready{0};
    std::atomic<int> dispatched{0};
    std::atomic<int> wakes{0};
    bool dispatchReady() override {
        bool any = false;
        while (ready > 0) {
            --ready;
            ++dispatched;
            any = true;
        }
        return any;
    }
    bool waitAndDispatch(double seconds) override {
        longestWait = std::max(longestWait, seconds);
        return dispatchReady();
    }
    void wake() override { ++wakes; }
    double longestWait = 0;   // main thread
};

// Each turn dispatches the source. Another thread's post wakes it; the loop's own
// thread's need not, as the loop looks at its queue before it waits again.
TEST(RunLoopEventSourceTest, EachTurnDispatchesTheSourceAndPostsWakeIt) {
    kvntest::VirtualClock clock;
    auto source = std::make_shared<FakeEventSource>();
    fnd::setRunLoopEventSource(source);
    source->ready = 2;
    fnd::RunLoop::main().runPending();
    EXPECT_EQ(source->dispatched, 2);
    const int wakes = source->wakes;
    fnd::dispatch::main([] {});
    EXPECT_EQ(source->wakes, wakes);
    std::thread([] { fnd::dispatch::main([] {}); }).join();
    EXPECT_GT(source->wakes, wakes);
    // An idle wait dispatches the source's events.
    bool fired = false;
    fnd::RunLoop::main().performAfter(1, [&] { fired = true; });
    source->ready = 1;
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return fired; }, 2));
    EXPECT_EQ(source->dispatched, 3);
    fnd::setRunLoopEventSource(nullptr);
}

// A block the loop's thread queues, from a handler the source dispatches or from a block,
// runs at once: the loop never waits on the source with it queued (real time here).
TEST(RunLoopEventSourceTest, WhatTheLoopsOwnThreadQueuesRunsWithoutAWait) {
    struct Posting : FakeEventSource {
        std::function<void()> onDispatch;
        bool dispatchReady() override {
            if (ready > 0 && onDispatch) onDispatch();
            return FakeEventSource::dispatchReady();
        }
    };
    auto source = std::make_shared<Posting>();
    fnd::setRunLoopEventSource(source);
    int ran = 0;
    source->onDispatch = [&] { fnd::dispatch::main([&] { fnd::dispatch::main([&] { ++ran; }); }); };
    source->ready = 1;
    source->longestWait = 0;
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return ran == 1; }, 30));
    EXPECT_LT(source->longestWait, 1) << "waited on the source with a block queued";
    fnd::setRunLoopEventSource(nullptr);
}

// The turn that follows a wait on the source does not ask it again (the wait has just
// dispatched what it had); one a timer ran in does (real time here).
TEST(RunLoopEventSourceTest, ATurnAfterAWaitOnTheSourceDoesNotAskItAgain) {
    struct Logging : FakeEventSource {
        std::string log;   // 'w' a wait (one letter for waits in a row), 'a' an ask, 't' a timer
        bool dispatchReady() override {
            log += 'a';
            return FakeEventSource::dispatchReady();
        }
        bool waitAndDispatch(double) override {
            if (log.empty() || log.back() != 'w') log += 'w';
            return FakeEventSource::dispatchReady();
        }
    };
    auto source = std::make_shared<Logging>();
    fnd::setRunLoopEventSource(source);
    int ticks = 0;
    auto timer = fnd::Timer::scheduled(0.002, true, [&](fnd::Timer&) {
        source->log += 't';
        ++ticks;
    });
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return ticks >= 10; }, 30));
    timer->invalidate();
    // Each wait was followed by an ask before; a turn that finds no timer due yet and
    // goes back to a wait that ends at once (clocks rounding apart) may still ask once.
    const auto count = [&](const std::string& run) {
        std::size_t n = 0;
        for (auto at = source->log.find(run); at != std::string::npos; at = source->log.find(run, at + 1)) ++n;
        return n;
    };
    EXPECT_LT(count("wa") * 2, count("w")) << source->log;
    EXPECT_NE(source->log.find("ta"), std::string::npos) << source->log;
    fnd::setRunLoopEventSource(nullptr);
}

// The source's own traffic (a toolkit's timers, an engine talking to its processes) is
// no work a window draws for; an event a handler hands the app is, counted once each.
TEST(RunLoopEventSourceTest, OnlyEventsThatReachTheAppCountAsWork) {
    kvntest::VirtualClock clock;
    struct Handing : FakeEventSource {
        int reaching = 0;
        bool dispatchReady() override {
            for (; reaching > 0; --reaching) fnd::eventReachedApp();
            return FakeEventSource::dispatchReady();
        }
    };
    auto source = std::make_shared<Handing>();
    fnd::setRunLoopEventSource(source);
    const auto start = fnd::runLoopWorkDone();
    source->ready = 3;
    fnd::RunLoop::main().runPending();
    EXPECT_EQ(source->dispatched, 3);
    EXPECT_EQ(fnd::runLoopWorkDone(), start);
    source->ready = 2;
    source->reaching = 2;
    fnd::RunLoop::main().runPending();
    EXPECT_EQ(fnd::runLoopWorkDone(), start + 2);
    fnd::setRunLoopEventSource(nullptr);
}

// Another thread's or process's reply that comes however late: while the work is
// announced, the loop listens for it and no timer of its own overtakes it.
class ListeningSource : public FakeEventSource {
public:
    double longestWait = 0;
    std::function<void()> duringWait;   // the reply, arriving while the loop waits
    bool waitAndDispatch(double seconds) override {
        longestWait = std::max(longestWait, seconds);
        if (auto reply = std::exchange(duringWait, {})) reply();
        return dispatchReady();
    }
};

// A window draws frames many times a second: its source has events at every turn.
// They are dispatched, but they hold virtual time still no longer than other threads'
// moment of grace, so the loop's timers go on and the wait ends on its own event.
class BusySource : public FakeEventSource {
public:
    bool dispatchReady() override {
        ++dispatched;
        return true;
    }
    bool waitAndDispatch(double) override { return dispatchReady(); }
};

TEST(RunLoopEventSourceTest, AnOutsideSourceBusyAtEveryTurnDoesNotHoldVirtualTimeStill) {
    kvntest::VirtualClock clock;
    auto source = std::make_shared<BusySource>();
    fnd::setRunLoopEventSource(source);
    const double start = fnd::Clock::now();
    bool fired = false;
    fnd::RunLoop::main().performAfter(3, [&] { fired = true; });
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return fired; }, 10));
    EXPECT_EQ(fnd::Clock::now(), start + 3);
    // With nothing due, the wait still gives up at its deadline.
    EXPECT_FALSE(fnd::RunLoop::main().runUntil([] { return false; }, 1));
    EXPECT_EQ(fnd::Clock::now(), start + 4);
    EXPECT_GT(source->dispatched, 0);
    fnd::setRunLoopEventSource(nullptr);
}

TEST(RunLoopEventSourceTest, AnnouncedWorkHoldsVirtualTimeStillUntilItsReplyComes) {
    kvntest::VirtualClock clock;
    auto source = std::make_shared<ListeningSource>();
    fnd::setRunLoopEventSource(source);
    const double start = fnd::Clock::now();
    int ticks = 0;
    fnd::Timer::scheduled(0.05, true, [&](fnd::Timer&) { ++ticks; });
    auto pending = std::make_unique<fnd::PendingWork>();
    bool replied = false;
    source->duringWait = [&] {
        fnd::dispatch::main([&] { replied = true; });
        pending.reset();
    };
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return replied; }, 10));
    // It listened (not a moment's grace before moving on), and virtual time stood still.
    EXPECT_GE(source->longestWait, 1.0);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(fnd::Clock::now(), start);
    // With nothing announced, the timers run on again.
    EXPECT_FALSE(fnd::RunLoop::main().runUntil([] { return false; }, 0.5));
    EXPECT_EQ(ticks, 10);
    fnd::setRunLoopEventSource(nullptr);
}

}  // namespace

namespace {

// The read end of a pipe that the loop waits on; each byte read posts a block.
// prepare() lets a writer know the loop is about to wait.
class PipeIo : public fnd::RunLoopIo {
public:
    PipeIo() {
        EXPECT_EQ(::pipe2(ends_, O_NONBLOCK | O_CLOEXEC), 0);
        fnd::addRunLoopIo(this);
    }
    ~PipeIo() override {
        fnd::removeRunLoopIo(this);
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    double prepare(std::vector<pollfd>& fds) override {
        fds.push_back(pollfd{ends_[0], POLLIN, 0});
        {
            std::lock_guard lock(mutex_);
            ++prepared_;
        }
        changed_.notify_all();
        return -1;
    }
    void dispatch(std::span<const pollfd> fds) override {
        ASSERT_EQ(fds.size(), 1u);
        if (!(fds[0].revents & POLLIN)) return;
        char byte;
        while (::read(ends_[0], &byte, 1) == 1) fnd::dispatch::main([this, byte] { got += byte; });
    }
    // Blocks until the loop has asked for the descriptors `count` times.
    void awaitPrepared(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return prepared_ >= count; });
    }
    // The times the loop has asked once `span` has passed, or sooner, once it asks again.
    int preparedWithin(std::chrono::milliseconds span) {
        std::unique_lock lock(mutex_);
        const int seen = prepared_;
        changed_.wait_for(lock, span, [&] { return prepared_ > seen; });
        return prepared_;
    }
    void write(char byte) { ASSERT_EQ(::write(ends_[1], &byte, 1), 1); }
    std::string got;

private:
    int ends_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable changed_;
    int prepared_ = 0;
};

// The idle loop wakes for a descriptor, not only for posts and timers: the byte
// is written only once the loop waits, and no timer is due before the time-out.
TEST(RunLoopIoTest, IdleWaitWakesForADescriptor) {
    for (const bool withSource : {false, true}) {
        kvntest::VirtualClock clock;
        auto source = std::make_shared<FakeEventSource>();
        if (withSource) fnd::setRunLoopEventSource(source);
        {
            PipeIo io;
            // Announced, so the loop keeps listening however late the writer runs.
            auto pending = std::make_unique<fnd::PendingWork>();
            std::thread writer([&] {
                io.awaitPrepared(2);  // one look at a turn, then the wait
                io.write('x');
            });
            EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return io.got == "x"; }, 30)) << withSource;
            writer.join();
            pending.reset();
            // Bytes already waiting are served at the next turn, without a wait.
            io.write('y');
            fnd::RunLoop::main().runPending();
            EXPECT_EQ(io.got, "xy") << withSource;
        }
        fnd::setRunLoopEventSource(nullptr);
        fnd::RunLoop::main().reset();
    }
}


// Blocked in run() with nothing to do, the loop sleeps until stop() wakes it: from another
// thread, or from a signal handler (a write to a descriptor, nothing else). It wakes on no
// clock of its own meanwhile: each of its waits asks the registered user for descriptors,
// and none is asked for while the loop is idle.
void stopTheMainLoop(int) { RunLoop::main().stop(); }

TEST(RunLoopRealClock, AnIdleRunSleepsUntilItsStopFromAThreadOrASignalHandler) {
    constexpr int kStopSignal = SIGUSR2;
    struct sigaction action {}, previous{};
    action.sa_handler = stopTheMainLoop;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(kStopSignal, &action, &previous), 0);
    const pthread_t mainThread = ::pthread_self();
    for (const bool fromSignal : {false, true}) {
        Clock::useReal();
        loop().reset();
        PipeIo io;
        std::mutex mutex;
        std::condition_variable changed;
        bool returned = false, rescued = false;
        int turnsWhileIdle = -1;
        std::thread stopper([&] {
            // The loop's first turn and its wait ask for the descriptors (see PipeIo).
            io.awaitPrepared(2);
            // A stretch of real time in which an idle loop asks for nothing more; a loop that
            // looks at its stop flag on a clock of its own asks again within it.
            turnsWhileIdle = io.preparedWithin(std::chrono::milliseconds(500)) - 2;
            if (fromSignal)
                ::pthread_kill(mainThread, kStopSignal);
            else
                loop().stop();
            std::unique_lock lock(mutex);
            // A guard against a hang only: a wait that did not wake is ended by a post.
            if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return returned; })) {
                rescued = true;
                loop().post([] { RunLoop::main().stop(); });
            }
        });
        loop().run();
        {
            std::lock_guard lock(mutex);
            returned = true;
        }
        changed.notify_all();
        stopper.join();
        EXPECT_FALSE(rescued) << "the stop did not wake the idle loop" << (fromSignal ? " (signal)" : " (thread)");
        EXPECT_EQ(turnsWhileIdle, 0) << "turns of the idle loop before its stop" << (fromSignal ? " (signal)" : "");
        loop().reset();
    }
    ::sigaction(kStopSignal, &previous, nullptr);
}

}  // namespace
