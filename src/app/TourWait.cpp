/*
 * A single atomic flag, once set by stopTour from any thread, turns the wait under way and every
 * later tourWait into a false answer.
 */
#include "app/TourWait.h"

#include "platform/foundation/RunLoop.h"

#include <atomic>

namespace kvn {

namespace {
std::atomic<bool> gStopped{false};
}  // namespace

bool tourWait(fnd::RunLoop& loop, const std::function<bool()>& predicate, double seconds) {
    if (gStopped.load()) return false;
    const bool held = loop.runUntil([&] { return gStopped.load() || (predicate && predicate()); }, seconds);
    // A predicate that held still counts as false when the stop came during the wait.
    return held && !gStopped.load();
}

void stopTour() {
    gStopped.store(true);
    fnd::RunLoop::main().stop();
}

bool tourStopped() { return gStopped.load(); }

}  // namespace kvn
