#pragma once
// An outside source of events that the main run loop also waits on, e.g.
// GLib's main context that the web engine's callbacks come through. The loop
// lets it dispatch what is ready at every turn and, when idle, waits on it and
// on its own queue at once (no polling), and on the loop's descriptors (RunLoopIo).

#include <poll.h>

#include <memory>
#include <span>

namespace fnd {

class RunLoopEventSource {
public:
    virtual ~RunLoopEventSource() = default;
    // Dispatches the events that are ready now without waiting; whether any ran.
    virtual bool dispatchReady() = 0;
    // Waits until an event is ready, wake() is called or `seconds` pass (infinity: no
    // limit), then dispatches what is ready; whether any ran.
    virtual bool waitAndDispatch(double seconds) = 0;
    // As waitAndDispatch, also ending the wait when one of `fds` is ready (their
    // revents are filled in). The default looks at `fds` in short slices between
    // dispatches; a source that can should wait on both at once.
    virtual bool waitAndDispatchWith(double seconds, std::span<pollfd> fds);
    // Ends a wait under way (or the next one); called from any thread.
    virtual void wake() = 0;
};

// Installs the main run loop's outside event source (main thread; an empty
// pointer removes it). The loop keeps every source it was given for good.
void setRunLoopEventSource(std::shared_ptr<RunLoopEventSource> source);

}  // namespace fnd
