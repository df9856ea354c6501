#pragma once
// Descriptors the main run loop waits on besides its own queue and its event
// source: a network engine's sockets. Before the loop waits it asks each
// registered RunLoopIo for its descriptors and deadline, waits on all of them at
// once (with the event source's, when there is one) and hands them back with the
// events that came. At every turn it also looks at them without waiting, so a
// busy loop still serves them. Every call comes on the thread that runs the loop.

#include <poll.h>

#include <cstdint>
#include <span>
#include <vector>

namespace fnd {

class RunLoopIo {
public:
    virtual ~RunLoopIo() = default;
    // Appends the descriptors to wait on; returns how long (real seconds) until it
    // wants a turn even without events, or a negative number for no deadline.
    virtual double prepare(std::vector<pollfd>& fds) = 0;
    // Serves what is ready: the descriptors prepare() gave, with their events
    // (none after a look that found none), and any deadline that has passed.
    virtual void dispatch(std::span<const pollfd> fds) = 0;
};

// Registers and unregisters (on the loop's thread; the object outlives its registration).
void addRunLoopIo(RunLoopIo* io);
void removeRunLoopIo(RunLoopIo* io);

// How much work the main loop has run so far: queued blocks, timers, events of its
// event source, descriptors that were ready and deadlines that passed (counted before
// their user's dispatch runs). A turn that only woke up to look moves nothing; a
// display redraws after it moves.
std::uint64_t runLoopWorkDone();

}  // namespace fnd
