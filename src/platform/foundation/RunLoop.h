#pragma once
// The main run loop, the clock it runs on, timers and the two dispatch queues.
//
// One main run loop drives screens, timers, network completions and animations.
// The app runs it on the real clock; tests switch the clock to virtual time and
// drive the loop with advance() and runUntil(), so nothing ever sleeps in a test.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <source_location>

namespace fnd {

// Wall-clock time in seconds since 1970. Real by default; tests make it virtual.
class Clock {
public:
    static double now();
    // Switches to virtual time starting at `secondsSince1970`; time then moves
    // only through RunLoop::advance / runUntil (or advanceVirtual).
    static void useVirtual(double secondsSince1970 = 1767225600.0);  // 2026-01-01 00:00:00 UTC
    static void useReal();
    static bool isVirtual();
    static void advanceVirtual(double seconds);
};

class Timer;
class RunLoopIo;
void addRunLoopIo(RunLoopIo* io);
void removeRunLoopIo(RunLoopIo* io);
using TimerCallback = std::function<void(Timer&)>;

// A timer on the main run loop. Invalidate to stop it; a timer whose handle is
// dropped keeps running until invalidated (as on the phone); use
// Timer::scheduled with a weak target capture for timers owned by an object.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, TimerCallback callback);
    void invalidate();
    bool isValid() const;
    double interval() const;
    double fireDate() const;   // seconds since 1970
    // Moves the next firing to `date` (seconds since 1970); a repeating timer then
    // fires every interval after it. kDistantFuture pauses a timer, Clock::now()
    // fires it at the next loop turn. Set from the timer's own callback, the date
    // holds over the usual next period. Nothing for an invalidated timer.
    void setFireDate(double date);
    void fire();               // runs the callback now; a one-shot timer is then invalid
    // A date no timer reaches (the year 4001).
    static constexpr double kDistantFuture = 64092211200.0;
    ~Timer();

private:
    friend class RunLoop;
    Timer(double interval, bool repeats, TimerCallback callback);
    struct State;
    std::shared_ptr<State> state_;
};

class RunLoop {
public:
    static RunLoop& main();

    // Queues a block; thread-safe. Blocks run in the order they were queued.
    void post(std::function<void()> block);
    // Runs `block` on the loop after `delay` seconds of loop time.
    void performAfter(double delay, std::function<void()> block);

    // --- for tests (and the app's scripted tour) ---
    // Runs queued blocks and every timer due within `seconds` of clock time,
    // in due order, moving the virtual clock forward as it goes.
    void advance(double seconds);
    // Runs the loop until `predicate` holds or `timeout` seconds (virtual time
    // under the virtual clock) have gone by; returns whether it held. Work that
    // other threads post (network completions) is waited for, without sleeping;
    // a condition another thread changes without posting needs wake().
    // Under the virtual clock, virtual time never moves while announced work
    // (PendingWork) is outstanding: the loop listens for it in real time. With
    // none announced, the loop gives other threads ~20 ms of real time before it
    // moves virtual time on to the next timer, and when no timer is due before
    // the deadline it listens for them a little longer (a quarter of a second)
    // before it gives up.
    // The hang guard: a wait that has spent hangGuard() real seconds (under the
    // virtual clock), or a real-clock wait whose timeout is the guard or longer and
    // that reaches it, is hung: the hang handler hears of it, with `where`, and
    // runUntil returns false whether or not the predicate holds by then.
    bool runUntil(const std::function<bool()>& predicate, double timeout,
                  const std::source_location& where = std::source_location::current());
    // Ends the loop's current wait so that runUntil looks at its predicate again:
    // for a condition that another thread changes without posting to the loop.
    // Thread-safe.
    void wake();
    static constexpr double kHangGuard = 120;
    static double hangGuard();
    // Sets the hang guard (real seconds); zero or less restores kHangGuard.
    static void setHangGuard(double seconds);
    // Called on the loop's thread when a wait is hung; by default the wait is logged.
    // Returns the handler it replaces.
    using HangHandler = std::function<void(const std::source_location& where, double guardSeconds)>;
    static HangHandler setHangHandler(HangHandler handler);
    // Runs the blocks queued now (and those they queue), no timers. Returns the count.
    std::size_t runPending();

    // --- for the app ---
    // Until stop(). Idle, it sleeps until something comes (a block, a timer's date, an
    // event, stop()): it wakes on no clock of its own.
    void run();
    // Ends run(): thread-safe, and async-signal-safe (a flag and a write to a descriptor).
    void stop();

    // The process's main thread (see MainThread.h), the one thread that runs the loop:
    // run(), advance(), runUntil() and runPending() check it (KVN_ASSERT_MAIN_THREAD).
    bool isMainThread() const;
    // Drops queued blocks and timers (between tests).
    void reset();

    struct Impl;
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;
private:
    friend class Timer;
    friend class PendingWork;
    friend void addRunLoopIo(RunLoopIo* io);
    friend void removeRunLoopIo(RunLoopIo* io);
    RunLoop();
    std::unique_ptr<Impl> impl_;
};

// Work under way on another thread or in another process that will post back to
// the main loop (a network transfer, a pool job, a page's reply, an awaited
// stanza). While any is outstanding, runUntil under the virtual clock keeps
// listening for it in real time and holds virtual time still, so no timer of the
// loop overtakes it however slow the machine; otherwise it waits only briefly for
// unannounced posts. Hold one for the work's life.
class PendingWork {
public:
    PendingWork();
    ~PendingWork();
    PendingWork(const PendingWork&) = delete;
    PendingWork& operator=(const PendingWork&) = delete;
    static int outstanding();
};

namespace dispatch {
// Queues onto the main run loop.
void main(std::function<void()> block);
// Runs on a small shared pool of 2-4 threads. The pool is joined at exit; work
// still waiting then, or queued afterwards, is dropped.
void global(std::function<void()> block);
// Runs on a thread of its own, which the exit does not wait for: for work that may be
// held for ever (a file read from a stalled file system). Announced as pending work.
void detached(std::function<void()> block);
// Runs `block` once per flag, thread-safely.
inline void once(std::once_flag& flag, const std::function<void()>& block) { std::call_once(flag, block); }
}  // namespace dispatch

}  // namespace fnd
