#include "platform/foundation/RunLoop.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoopEventSource.h"
#include "platform/foundation/RunLoopIo.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace fnd {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::atomic<bool> gVirtual{false};
std::atomic<double> gVirtualNow{0.0};

// Fire dates this close past the end of a window still count as inside it, so
// sums of decimal intervals that round a hair over the end still fire.
constexpr double kDueSlack = 1e-6;
// The shortest repeat interval; zero or less would fire without end.
constexpr double kMinRepeatInterval = 1e-4;
// How long runUntil waits for work from other threads before it moves virtual time on.
constexpr auto kCrossThreadGrace = std::chrono::milliseconds(20);
// How long it waits for other threads when none has announced work (PendingWork).
constexpr auto kUnannouncedWait = std::chrono::milliseconds(250);

std::atomic<int> gPendingWork{0};
// The main loop's outside event source (setRunLoopEventSource).
std::atomic<RunLoopEventSource*> gEventSource{nullptr};
// runLoopWorkDone().
std::atomic<std::uint64_t> gWorkDone{0};
// Open UncountedWork scopes on this thread.
thread_local int tUncounted = 0;
// runLoopWorkShownInPart().
std::atomic<std::uint64_t> gWorkShownInPart{0};
// Set by workShowsNothing() and workShowsOnlyInPart() while a block or timer runs.
thread_local bool tShowsNothing = false;
thread_local bool tShowsInPart = false;
// Set by the loop just before its runPending(), which then leaves the outside event source
// alone: the wait that returned to it has just asked the source and dispatched what it had.
thread_local bool tOutsideAsked = false;

// Runs a block or timer of the loop, counted as work (before it runs: a frame it draws
// itself sees it) unless it is uncounted or says it showed nothing.
template <class Work>
void runAsWork(bool counted, Work&& work) {
    if (counted) gWorkDone.fetch_add(1, std::memory_order_relaxed);
    const bool outer = std::exchange(tShowsNothing, false);
    const bool outerInPart = std::exchange(tShowsInPart, false);
    work();
    if (counted && tShowsNothing) gWorkDone.fetch_sub(1, std::memory_order_relaxed);
    else if (counted && tShowsInPart) gWorkShownInPart.fetch_add(1, std::memory_order_relaxed);
    tShowsNothing = outer;
    tShowsInPart = outerInPart;
}
std::atomic<std::uint64_t> gPendingEnded{0};
// Real waits are capped so the duration arithmetic never overflows.
constexpr double kLongestWait = 24 * 3600.0;

double realNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Moves virtual time forward to `t`; never backwards.
void moveVirtualTo(double t) {
    double current = gVirtualNow.load();
    while (t > current && !gVirtualNow.compare_exchange_weak(current, t)) {
    }
}

SteadyClock::duration realSpan(double seconds) {
    seconds = std::clamp(std::isnan(seconds) ? 0.0 : seconds, 0.0, kLongestWait);
    return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}

double sanitizedSpan(double seconds) {
    return seconds > 0 ? seconds : 0.0;   // also turns NaN into 0
}

}  // namespace

// ---------------------------------------------------------------- Clock

double Clock::now() {
    return gVirtual.load() ? gVirtualNow.load() : realNow();
}

void Clock::useVirtual(double secondsSince1970) {
    gVirtualNow.store(secondsSince1970);
    gVirtual.store(true);
}

void Clock::useReal() { gVirtual.store(false); }

bool Clock::isVirtual() { return gVirtual.load(); }

void Clock::advanceVirtual(double seconds) {
    if (!(seconds > 0)) return;
    double current = gVirtualNow.load();
    while (!gVirtualNow.compare_exchange_weak(current, current + seconds)) {
    }
}

// ---------------------------------------------------------------- Timer

// All fields are guarded by the main loop's mutex.
struct Timer::State {
    double interval = 0;
    bool repeats = false;
    std::shared_ptr<TimerCallback> callback;
    bool valid = true;
    std::uint64_t order = 0;     // creation order, breaks ties between equal fire dates
    double fireDate = 0;
    double baseDate = 0;         // a repeating timer fires at baseDate + n * interval
    std::uint64_t periods = 0;
    std::uint64_t dateChanges = 0;   // setFireDate calls, to keep a date set while firing
};

struct RunLoop::Impl {
    using TimerKey = std::pair<double, std::uint64_t>;   // fire date, creation order

    std::mutex mutex;
    std::condition_variable wake;
    // A queued block; one queued in an UncountedWork scope is no work when it runs.
    struct Block {
        std::function<void()> run;
        bool counted = true;
    };
    std::deque<Block> blocks;
    std::map<TimerKey, std::shared_ptr<Timer>> timers;
    std::uint64_t nextOrder = 0;
    std::uint64_t timerEpoch = 0;   // bumped whenever a timer is scheduled
    std::atomic<bool> stopRequested{false};
    // Registered descriptor users (guarded by `mutex`); the eventfd that ends a
    // wait on them without an event source, written only while one sleeps there.
    std::vector<RunLoopIo*> ios;
    int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::atomic<bool> pollSleeping{false};
    std::uint64_t wakes = 0;        // wake() calls
    std::atomic<double> hangGuard{RunLoop::kHangGuard};
    RunLoop::HangHandler hangHandler;   // guarded by `mutex`

    // Wakes a wait for work: on the condition variable, the eventfd or in the event source.
    // The loop's own thread looks at what it queued before it waits again (a handler the
    // event source dispatches returns to the loop first): only another thread's news has
    // a wait under way to end.
    void notify() {
        wake.notify_all();
        if (fnd::isMainThread()) return;
        if (pollSleeping.load()) writeWakeFd();
        if (auto* outside = gEventSource.load()) outside->wake();
    }
    // Async-signal-safe: a write, nothing else.
    void writeWakeFd() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wakeFd, &one, sizeof one);
    }

    // The registered users' descriptors, each user's share, and the earliest
    // deadline (real seconds, negative for none). Local to one wait, as an event
    // source's dispatch may run the loop again from inside it.
    struct IoWait {
        struct End {
            RunLoopIo* io;
            std::size_t end;
            SteadyClock::time_point due;   // max() for none
        };
        std::vector<pollfd> fds;
        std::vector<End> ends;
        double due = -1;

        explicit IoWait(const std::vector<RunLoopIo*>& list) {
            const auto now = SteadyClock::now();
            for (auto* io : list) {
                const double wanted = io->prepare(fds);
                if (wanted >= 0 && (due < 0 || wanted < due)) due = wanted;
                ends.push_back(End{io, fds.size(),
                                   wanted >= 0 ? now + realSpan(wanted) : SteadyClock::time_point::max()});
            }
        }
        // Each user's share. Its turn is no work in itself: a ready descriptor or a passed
        // deadline may run nothing (a display's own frame deadline, a wake-up); what a user
        // hands the app comes as blocks and timers, which count when they run.
        void dispatch() const {
            std::size_t begin = 0;
            for (const auto& end : ends) {
                end.io->dispatch(std::span<const pollfd>(fds.data() + begin, end.end - begin));
                begin = end.end;
            }
        }
    };

    std::vector<RunLoopIo*> currentIos() {
        std::lock_guard lock(mutex);
        return ios;
    }

    // Serves the registered users' ready descriptors and deadlines without waiting.
    void serveIo() {
        const auto list = currentIos();
        if (list.empty()) return;
        IoWait io(list);
        if (!io.fds.empty()) ::poll(io.fds.data(), io.fds.size(), 0);
        io.dispatch();
    }

    void schedule(const std::shared_ptr<Timer>& timer) {
        {
            std::lock_guard lock(mutex);
            auto& st = *timer->state_;
            const double now = Clock::now();
            st.order = nextOrder++;
            st.baseDate = now;
            st.periods = 0;
            st.fireDate = now + st.interval;
            timers.emplace(TimerKey{st.fireDate, st.order}, timer);
            ++timerEpoch;
        }
        notify();
    }

    // Takes the earliest timer due at or before `limit` off the schedule.
    std::optional<std::pair<std::shared_ptr<Timer>, double>> takeDue(double limit) {
        std::lock_guard lock(mutex);
        if (timers.empty() || timers.begin()->first.first > limit) return std::nullopt;
        auto node = timers.extract(timers.begin());
        return std::make_pair(std::move(node.mapped()), node.key().first);
    }

    std::optional<double> nextFireDate() {
        std::lock_guard lock(mutex);
        if (timers.empty()) return std::nullopt;
        return timers.begin()->first.first;
    }

    // Runs a timer's callback. `fromSchedule` is set when the loop took the timer
    // off the schedule to fire it: a repeating timer then goes back on it.
    void fireTimer(const std::shared_ptr<Timer>& timer, bool fromSchedule) {
        std::shared_ptr<TimerCallback> callback;
        std::uint64_t dateChanges = 0;
        {
            std::lock_guard lock(mutex);
            if (!timer->state_->valid) return;
            callback = timer->state_->callback;
            dateChanges = timer->state_->dateChanges;
        }
        runAsWork(true, [&] {
            if (callback && *callback) (*callback)(*timer);
        });

        std::shared_ptr<TimerCallback> dropped;
        std::shared_ptr<Timer> unscheduled;
        bool rescheduled = false;
        {
            std::lock_guard lock(mutex);
            auto& st = *timer->state_;
            if (!st.valid) return;
            if (st.repeats) {
                // A date set by the callback is already on the schedule.
                if (fromSchedule && st.dateChanges == dateChanges) {
                    // Next period after now; periods missed while the loop was busy are skipped.
                    const double now = Clock::now();
                    st.periods += 1;
                    double next = st.baseDate + static_cast<double>(st.periods) * st.interval;
                    if (next <= now && std::isfinite(now - st.baseDate)) {
                        st.periods = static_cast<std::uint64_t>(std::floor((now - st.baseDate) / st.interval)) + 1;
                        next = st.baseDate + static_cast<double>(st.periods) * st.interval;
                        while (next <= now) next = st.baseDate + static_cast<double>(++st.periods) * st.interval;
                    }
                    st.fireDate = next;
                    timers.emplace(TimerKey{st.fireDate, st.order}, timer);
                    ++timerEpoch;
                    rescheduled = true;
                }
            } else {
                st.valid = false;
                dropped = std::move(st.callback);
                auto it = timers.find(TimerKey{st.fireDate, st.order});
                if (it != timers.end() && it->second == timer) {
                    unscheduled = std::move(it->second);
                    timers.erase(it);
                }
            }
        }
        if (rescheduled) notify();
        // `dropped` and `unscheduled` are released here, outside the lock: their
        // destructors may run arbitrary code that uses the loop.
    }

    // Whether the last waitForWork() waited on the outside event source (and dispatched
    // what it had ready).
    bool outsideAsked = false;

    // Waits (real time) until a block is queued, a timer is scheduled, stop() is
    // called (when `forRun`), announced work ends, or `until` passes (never, for
    // SteadyClock's max()). Returns whether something arrived. `endedSeen` is the count
    // of ended work taken before the caller looked at its condition: work that ends
    // after that look and before this wait begins still ends the wait. With an event
    // source the wait is the source's, and the events it dispatches count as work too.
    // run()'s wait always includes the eventfd, which stop() writes (from a signal
    // handler too), so the loop wakes for nothing else.
    bool waitForWork(SteadyClock::time_point until, bool forRun = false,
                     std::optional<std::uint64_t> endedSeen = std::nullopt) {
        std::unique_lock lock(mutex);
        const std::uint64_t epoch = timerEpoch;
        const std::uint64_t ended = endedSeen.value_or(gPendingEnded.load());
        const std::uint64_t woken = wakes;
        const auto arrived = [&] {
            return !blocks.empty() || timerEpoch != epoch || gPendingEnded.load() != ended || wakes != woken ||
                   (forRun && stopRequested.load());
        };
        const bool endless = until == SteadyClock::time_point::max();
        auto* outside = gEventSource.load();
        outsideAsked = false;
        if (!outside && ios.empty() && !forRun) {
            if (!endless) return wake.wait_until(lock, until, arrived);
            wake.wait(lock, arrived);
            return true;
        }
        for (;;) {
            if (arrived()) return true;
            const auto now = SteadyClock::now();
            if (now >= until) return false;
            const auto list = ios;
            // Set before the lock is let go: a post from now on writes the eventfd.
            if (!outside) pollSleeping.store(true);
            lock.unlock();
            double seconds = endless ? std::numeric_limits<double>::infinity()
                                     : std::chrono::duration<double>(until - now).count();
            IoWait io(list);
            if (io.due >= 0) seconds = std::min(seconds, io.due);
            bool dispatched = false;
            const bool withWakeFd = !outside || forRun;
            if (withWakeFd) io.fds.push_back(pollfd{wakeFd, POLLIN, 0});
            if (outside) {
                dispatched = outside->waitAndDispatchWith(seconds, io.fds);
                outsideAsked = true;
            } else {
                const int ms = std::isinf(seconds) ? -1 : static_cast<int>(std::ceil(std::min(seconds, kLongestWait) * 1000));
                ::poll(io.fds.data(), io.fds.size(), ms);
                pollSleeping.store(false);
            }
            if (withWakeFd) {
                std::uint64_t value;
                [[maybe_unused]] auto taken = ::read(wakeFd, &value, sizeof value);
                io.fds.pop_back();
            }
            io.dispatch();
            lock.lock();
            if (dispatched) return true;
        }
    }

    // How a runUntil ended.
    enum class Wait { held, timedOut, hung };
    Wait runUntilVirtual(const std::function<bool()>& predicate, double timeout, RunLoop& loop);
    Wait runUntilReal(const std::function<bool()>& predicate, double timeout, RunLoop& loop);
    // Tells the hang handler (or the log) that a wait reached the hang guard.
    void reportHang(const std::source_location& where);
};

Timer::Timer(double interval, bool repeats, TimerCallback callback) : state_(std::make_shared<State>()) {
    interval = sanitizedSpan(interval);
    if (repeats) interval = std::max(interval, kMinRepeatInterval);
    state_->interval = interval;
    state_->repeats = repeats;
    state_->callback = std::make_shared<TimerCallback>(std::move(callback));
}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, TimerCallback callback) {
    std::shared_ptr<Timer> timer(new Timer(interval, repeats, std::move(callback)));
    RunLoop::main().impl_->schedule(timer);
    return timer;
}

void Timer::invalidate() {
    auto& impl = *RunLoop::main().impl_;
    std::shared_ptr<TimerCallback> dropped;
    std::shared_ptr<Timer> unscheduled;   // may be the last owner of this timer: released last
    {
        std::lock_guard lock(impl.mutex);
        if (!state_->valid) return;
        state_->valid = false;
        dropped = std::move(state_->callback);
        auto it = impl.timers.find(RunLoop::Impl::TimerKey{state_->fireDate, state_->order});
        if (it != impl.timers.end() && it->second.get() == this) {
            unscheduled = std::move(it->second);
            impl.timers.erase(it);
        }
    }
    dropped.reset();
    // Nothing below touches `this`: releasing `unscheduled` may destroy it.
}

bool Timer::isValid() const {
    std::lock_guard lock(RunLoop::main().impl_->mutex);
    return state_->valid;
}

double Timer::interval() const {
    std::lock_guard lock(RunLoop::main().impl_->mutex);
    return state_->interval;
}

double Timer::fireDate() const {
    std::lock_guard lock(RunLoop::main().impl_->mutex);
    return state_->fireDate;
}

void Timer::setFireDate(double date) {
    if (std::isnan(date)) return;
    auto self = weak_from_this().lock();
    if (!self) return;
    auto& impl = *RunLoop::main().impl_;
    {
        std::lock_guard lock(impl.mutex);
        auto& st = *state_;
        if (!st.valid) return;
        auto it = impl.timers.find(RunLoop::Impl::TimerKey{st.fireDate, st.order});
        if (it != impl.timers.end() && it->second == self) impl.timers.erase(it);
        st.baseDate = date;
        st.periods = 0;
        st.fireDate = date;
        ++st.dateChanges;
        impl.timers.emplace(RunLoop::Impl::TimerKey{st.fireDate, st.order}, self);
        ++impl.timerEpoch;
    }
    impl.notify();
}

void Timer::fire() {
    auto self = weak_from_this().lock();
    if (!self) return;
    RunLoop::main().impl_->fireTimer(self, false);
}

// ---------------------------------------------------------------- RunLoop

RunLoop::RunLoop() : impl_(std::make_unique<Impl>()) {}

RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
    // Never destroyed: worker threads and static destructors may still post at exit.
    static RunLoop* const loop = new RunLoop();
    return *loop;
}

void RunLoop::post(std::function<void()> block) {
    if (!block) return;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->blocks.push_back(Impl::Block{std::move(block), tUncounted == 0});
    }
    impl_->notify();
}

void RunLoop::performAfter(double delay, std::function<void()> block) {
    if (!block) return;
    Timer::scheduled(delay, false, [block = std::move(block)](Timer&) { block(); });
}

std::size_t RunLoop::runPending() {
    KVN_ASSERT_MAIN_THREAD();
    // Not asked again right after a wait on it: each frame of a slide had asked GLib once
    // more for nothing (a poll and two reads of the X connection). What the wait's own
    // handlers made ready since is taken by the next wait, which then does not sleep.
    const bool asked = std::exchange(tOutsideAsked, false);
    if (auto* outside = gEventSource.load(); outside && !asked) outside->dispatchReady();
    impl_->serveIo();
    std::size_t count = 0;
    for (;;) {
        Impl::Block block;
        {
            std::lock_guard lock(impl_->mutex);
            if (impl_->blocks.empty()) break;
            block = std::move(impl_->blocks.front());
            impl_->blocks.pop_front();
        }
        runAsWork(block.counted, block.run);
        ++count;
    }
    return count;
}

void RunLoop::advance(double seconds) {
    seconds = sanitizedSpan(seconds);
    if (!Clock::isVirtual()) {
        runUntil([] { return false; }, seconds);
        return;
    }
    KVN_ASSERT_MAIN_THREAD();
    const double end = Clock::now() + seconds;
    runPending();
    while (auto due = impl_->takeDue(end + kDueSlack)) {
        moveVirtualTo(due->second);
        impl_->fireTimer(due->first, true);
        runPending();
    }
    moveVirtualTo(end);
    runPending();
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, double timeout, const std::source_location& where) {
    KVN_ASSERT_MAIN_THREAD();
    timeout = sanitizedSpan(timeout);
    const std::function<bool()> never = [] { return false; };
    const auto& pred = predicate ? predicate : never;
    const auto ended = Clock::isVirtual() ? impl_->runUntilVirtual(pred, timeout, *this)
                                          : impl_->runUntilReal(pred, timeout, *this);
    if (ended == Impl::Wait::hung) impl_->reportHang(where);
    return ended == Impl::Wait::held;
}

void RunLoop::wake() {
    {
        std::lock_guard lock(impl_->mutex);
        ++impl_->wakes;
    }
    impl_->notify();
}

double RunLoop::hangGuard() { return main().impl_->hangGuard.load(); }

void RunLoop::setHangGuard(double seconds) {
    main().impl_->hangGuard.store(seconds > 0 ? std::min(seconds, kLongestWait) : kHangGuard);
}

RunLoop::HangHandler RunLoop::setHangHandler(HangHandler handler) {
    auto& impl = *main().impl_;
    std::lock_guard lock(impl.mutex);
    return std::exchange(impl.hangHandler, std::move(handler));
}

void RunLoop::Impl::reportHang(const std::source_location& where) {
    HangHandler handler;
    {
        std::lock_guard lock(mutex);
        handler = hangHandler;
    }
    const double guard = hangGuard.load();
    if (handler) {
        handler(where, guard);
        return;
    }
    AppLog::log(std::string("run loop: the wait at ") + where.file_name() + ":" + std::to_string(where.line()) +
                " reached its hang guard");
}

RunLoop::Impl::Wait RunLoop::Impl::runUntilVirtual(const std::function<bool()>& predicate, double timeout, RunLoop& loop) {
    const double deadline = Clock::now() + timeout;
    const auto guard = SteadyClock::now() + realSpan(hangGuard.load());
    // The moments other threads are given before virtual time moves on, and before the
    // wait gives up. Each is measured from the last step of virtual time (or the end of
    // announced work): what arrives meanwhile, the outside source's events and the
    // blocks they post (a window's frames come many times a second), ends a wait so
    // the predicate is looked at, but it does not hold virtual time still.
    std::optional<SteadyClock::time_point> graceEnd, giveUpAt;
    const auto ranWork = [&] {
        graceEnd.reset();
        giveUpAt.reset();
    };
    for (;;) {
        loop.runPending();
        // Taken before the predicate and the count of announced work are looked at.
        const std::uint64_t ended = gPendingEnded.load();
        // Past the guard the wait is hung, even if the predicate holds by now: it
        // came true without waking the loop, or the work it waited on never ended.
        if (SteadyClock::now() >= guard) return Wait::hung;
        if (predicate()) return Wait::held;
        if (auto due = takeDue(Clock::now() + kDueSlack)) {
            fireTimer(due->first, true);
            continue;
        }
        // Idle. Work announced on other threads or processes (a transfer, a page's
        // reply, a stanza) is listened for while virtual time stands still: a slow
        // machine must not let the loop's own timers overtake it.
        if (gPendingWork.load() > 0) {
            waitForWork(guard, false, ended);
            ranWork();
            continue;
        }
        // Otherwise other threads get a moment to post before virtual time moves on.
        if (!graceEnd) graceEnd = std::min(SteadyClock::now() + kCrossThreadGrace, guard);
        if (SteadyClock::now() < *graceEnd && waitForWork(*graceEnd, false, ended)) continue;
        if (auto due = takeDue(deadline + kDueSlack)) {
            moveVirtualTo(due->second);
            fireTimer(due->first, true);
            ranWork();
            continue;
        }
        // Nothing is due before the deadline: only another thread can help now,
        // and one that announced no work gets only a short while.
        if (!giveUpAt) giveUpAt = std::min(guard, SteadyClock::now() + kUnannouncedWait);
        if (SteadyClock::now() < *giveUpAt && waitForWork(*giveUpAt, false, ended)) continue;
        if (gPendingWork.load() > 0) continue;
        break;
    }
    moveVirtualTo(deadline);
    loop.runPending();
    return predicate() ? Wait::held : Wait::timedOut;
}

RunLoop::Impl::Wait RunLoop::Impl::runUntilReal(const std::function<bool()>& predicate, double timeout, RunLoop& loop) {
    // A timeout of the guard or longer is no deadline of the step's own: reaching it is a hang.
    const double guardSeconds = hangGuard.load();
    const bool guarded = timeout >= guardSeconds;
    const double deadline = Clock::now() + std::min(timeout, guardSeconds);
    for (;;) {
        loop.runPending();
        const std::uint64_t ended = gPendingEnded.load();
        if (guarded && Clock::now() >= deadline) return Wait::hung;
        if (predicate()) return Wait::held;
        if (auto due = takeDue(Clock::now())) {
            fireTimer(due->first, true);
            continue;
        }
        const double now = Clock::now();
        if (now >= deadline) break;
        const double wakeAt = std::min(deadline, nextFireDate().value_or(deadline));
        waitForWork(SteadyClock::now() + realSpan(wakeAt - now), false, ended);
        tOutsideAsked = outsideAsked;   // for the runPending() that follows at once
    }
    return predicate() ? Wait::held : Wait::timedOut;
}

void RunLoop::run() {
    KVN_ASSERT_MAIN_THREAD();
    // A stop() of an earlier run (or before a reset) left its wake-up behind: the flag
    // alone tells whether this one is to stop.
    std::uint64_t stale;
    [[maybe_unused]] auto taken = ::read(impl_->wakeFd, &stale, sizeof stale);
    while (!impl_->stopRequested.load()) {
        runPending();
        if (impl_->stopRequested.load()) break;
        if (auto due = impl_->takeDue(Clock::now())) {
            impl_->fireTimer(due->first, true);
            continue;
        }
        // No deadline but the next timer's: stop() wakes the wait itself.
        auto until = SteadyClock::time_point::max();
        if (!Clock::isVirtual()) {
            if (auto next = impl_->nextFireDate()) until = SteadyClock::now() + realSpan(*next - Clock::now());
        }
        impl_->waitForWork(until, true);
        tOutsideAsked = impl_->outsideAsked;   // for the runPending() that follows at once
    }
    tOutsideAsked = false;
    impl_->stopRequested.store(false);
}

void RunLoop::stop() {
    // Only a lock-free flag and a write to the eventfd run()'s wait always includes:
    // safe from any thread and from a signal handler.
    static_assert(std::atomic<bool>::is_always_lock_free);
    impl_->stopRequested.store(true);
    impl_->writeWakeFd();
}

std::uint64_t runLoopWorkDone() { return gWorkDone.load(std::memory_order_relaxed); }

void workShowsNothing() { tShowsNothing = true; }

std::uint64_t runLoopWorkShownInPart() { return gWorkShownInPart.load(std::memory_order_relaxed); }

void workShowsOnlyInPart() { tShowsInPart = true; }

void eventReachedApp() { gWorkDone.fetch_add(1, std::memory_order_relaxed); }

UncountedWork::UncountedWork() { ++tUncounted; }

UncountedWork::~UncountedWork() { --tUncounted; }

bool RunLoop::isMainThread() const { return fnd::isMainThread(); }

void RunLoop::reset() {
    // Callbacks are released outside the lock (their captures may post or
    // invalidate); whatever that queues is dropped on the next round.
    for (int round = 0; round < 8; ++round) {
        std::deque<Impl::Block> blocks;
        std::map<Impl::TimerKey, std::shared_ptr<Timer>> timers;
        std::vector<std::shared_ptr<TimerCallback>> callbacks;
        {
            std::lock_guard lock(impl_->mutex);
            blocks.swap(impl_->blocks);
            timers.swap(impl_->timers);
            for (auto& [key, timer] : timers) {
                timer->state_->valid = false;
                callbacks.push_back(std::move(timer->state_->callback));
            }
            impl_->stopRequested.store(false);
        }
        if (blocks.empty() && timers.empty()) break;
    }
}

void setRunLoopEventSource(std::shared_ptr<RunLoopEventSource> source) {
    // Never destroyed, so other threads may wake the current one without a lock, also
    // while the process's exit runs (worker threads and static destructors still post).
    static auto* const mutex = new std::mutex;
    static auto* const kept = new std::vector<std::shared_ptr<RunLoopEventSource>>;
    std::lock_guard lock(*mutex);
    if (source) kept->push_back(source);
    gEventSource.store(source.get());
}

bool RunLoopEventSource::waitAndDispatchWith(double seconds, std::span<pollfd> fds) {
    if (fds.empty()) return waitAndDispatch(seconds);
    // Without a wait of its own over `fds`: short slices, so neither side waits long.
    const bool any = dispatchReady();
    const double slice = any ? 0.0 : std::clamp(std::isnan(seconds) ? 0.0 : seconds, 0.0, 0.01);
    ::poll(fds.data(), fds.size(), static_cast<int>(std::ceil(slice * 1000)));
    return any;
}

void addRunLoopIo(RunLoopIo* io) {
    auto& impl = *RunLoop::main().impl_;
    {
        std::lock_guard lock(impl.mutex);
        impl.ios.push_back(io);
    }
    impl.notify();
}

void removeRunLoopIo(RunLoopIo* io) {
    auto& impl = *RunLoop::main().impl_;
    std::lock_guard lock(impl.mutex);
    std::erase(impl.ios, io);
}

// ---------------------------------------------------------------- PendingWork

PendingWork::PendingWork() { gPendingWork.fetch_add(1); }

PendingWork::~PendingWork() {
    gPendingWork.fetch_sub(1);
    auto& impl = *RunLoop::main().impl_;
    {
        std::lock_guard lock(impl.mutex);
        gPendingEnded.fetch_add(1);
    }
    impl.notify();
}

int PendingWork::outstanding() { return gPendingWork.load(); }

// ---------------------------------------------------------------- dispatch

namespace {

std::atomic<bool> gPoolClosed{false};

// A small fixed pool of worker threads, joined at exit. Work still queued
// then is dropped; work already running finishes first.
class WorkerPool {
public:
    WorkerPool() {
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned count = std::clamp(cores, 2u, 4u);
        for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { work(); });
    }

    ~WorkerPool() {
        gPoolClosed.store(true);
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            dropped.swap(jobs_);
        }
        ready_.notify_all();
        dropped.clear();
        for (auto& worker : workers_) worker.join();
    }

    void submit(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            jobs_.push_back(std::move(job));
        }
        ready_.notify_one();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (stopping_) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

WorkerPool& workerPool() {
    static WorkerPool pool;
    return pool;
}

}  // namespace

namespace dispatch {

void main(std::function<void()> block) { RunLoop::main().post(std::move(block)); }

void global(std::function<void()> block) {
    if (!block || gPoolClosed.load()) return;
    auto pending = std::make_shared<PendingWork>();
    workerPool().submit([block = std::move(block), pending]() mutable {
        block();
        pending.reset();
    });
}

void detached(std::function<void()> block) {
    if (!block) return;
    std::thread([block = std::move(block), pending = std::make_shared<PendingWork>()]() mutable {
        block();
        pending.reset();
    }).detach();
}

}  // namespace dispatch

}  // namespace fnd
