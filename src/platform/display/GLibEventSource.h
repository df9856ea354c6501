#pragma once
// GLib's default main context as an event source of the main run loop: each
// loop turn dispatches what is ready, an idle loop waits on the context's
// file descriptors, the loop's own (RunLoopIo) and its queue at once.

#include <glib.h>

#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopEventSource.h"

namespace display {

class GLibEventSource : public fnd::RunLoopEventSource {
public:
    GLibEventSource();
    ~GLibEventSource() override;
    bool dispatchReady() override;
    bool waitAndDispatch(double seconds) override;
    bool waitAndDispatchWith(double seconds, std::span<pollfd> fds) override;
    void wake() override;

private:
    GMainContext* context_;
    std::vector<GPollFD> fds_;
};

}  // namespace display
