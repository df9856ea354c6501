#pragma once
// Virtual time for one test: the clock stands still at a fixed date and moves
// only when the test drives the main run loop (advance, runUntil). On the way
// out the blocks and timers the test left on the main loop are dropped and the
// clock goes back to real time.

#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <source_location>

namespace kvntest {

class VirtualClock {
public:
    static constexpr double kStart = 1767225600.0;   // 2026-01-01 00:00:00 UTC

    explicit VirtualClock(double start = kStart) {
        fnd::RunLoop::main().reset();
        fnd::Clock::useVirtual(start);
    }
    ~VirtualClock() {
        fnd::RunLoop::main().reset();
        fnd::Clock::useReal();
    }
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    static double now() { return fnd::Clock::now(); }
    static void advance(double seconds) { fnd::RunLoop::main().advance(seconds); }
    static bool runUntil(const std::function<bool()>& predicate, double timeout = 10,
                         const std::source_location& where = std::source_location::current()) {
        return fnd::RunLoop::main().runUntil(predicate, timeout, where);
    }
};

// For TEST_F: every test of the suite runs on its own virtual clock.
class VirtualClockTest : public ::testing::Test {
protected:
    static double now() { return VirtualClock::now(); }
    static void advance(double seconds) { VirtualClock::advance(seconds); }
    static bool runUntil(const std::function<bool()>& predicate, double timeout = 10,
                         const std::source_location& where = std::source_location::current()) {
        return VirtualClock::runUntil(predicate, timeout, where);
    }

private:
    VirtualClock clock_;
};

}  // namespace kvntest
