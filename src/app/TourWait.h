#pragma once
// The tour's waits. A stop signal during a tour ends the wait under way and every
// later one at once, answering false as a wait that ran out does, and the tour's next
// picture fails: the tour unwinds through its steps' own failure paths and the
// program ends through its orderly stop.

#include <functional>

namespace fnd {
class RunLoop;
}

namespace kvn {

// RunLoop::runUntil, ended early (false) once the tour has been stopped.
bool tourWait(fnd::RunLoop& loop, const std::function<bool()>& predicate, double seconds);
// Stops the tour (any thread).
void stopTour();
bool tourStopped();

}  // namespace kvn
