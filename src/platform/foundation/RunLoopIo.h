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

// How much work the main loop has run so far: queued blocks and timers (each counted
// before it runs; a block or timer that calls workShowsNothing() is taken off again once
// it has run) and events of its event source that reached the app (eventReachedApp). A
// turn that only woke up to look moves nothing, and neither does a registered user's turn
// (a ready descriptor or a passed deadline: what it hands the app comes as blocks), nor an
// event source's own traffic (the toolkit's timers, the web engine talking to its
// processes). A display draws a frame after it moves.
std::uint64_t runLoopWorkDone();

// Called from the block or timer the main loop is running: what it does shows nowhere (it
// moves only views that are in no window, such as a banner's turn on a tab not shown), so
// it makes no frame due. Work the loop ran before it still does, and so does an event
// that reached the app.
void workShowsNothing();

// Called from the block or timer the main loop is running: what it changes is drawn only
// within the parts of the window it has noted for the display (a banner's turn changes
// only the banner), so the next frame may redraw only those. Work that says nothing, an
// event that reached the app, or anything run meanwhile that did not say so, still makes
// the whole window due.
void workShowsOnlyInPart();

// How much of runLoopWorkDone() said it showed only in part (workShowsOnlyInPart). When it
// grew by as much as the work done since a frame, all that work did.
std::uint64_t runLoopWorkShownInPart();

// Called by a handler the main loop's event source dispatches to (a window's input, the
// web engine's callbacks into a page): what it runs may change what is drawn, so it
// counts as work. Any thread; usually the loop's own.
void eventReachedApp();

// While one lives, blocks the loop's thread queues are no work when they run: what a
// display's frame sets off (a picture cache marking the turn it was drawn in) does not
// make the next frame due. Blocks other threads queue meanwhile still count. Scopes nest.
class UncountedWork {
public:
    UncountedWork();
    ~UncountedWork();
    UncountedWork(const UncountedWork&) = delete;
    UncountedWork& operator=(const UncountedWork&) = delete;
};

}  // namespace fnd
