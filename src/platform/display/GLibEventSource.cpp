#include "platform/display/GLibEventSource.h"

#include <algorithm>
#include <cmath>

namespace display {

namespace {
// Ready sources dispatched in one go before the loop's own queue gets its turn.
constexpr int kMostPerTurn = 64;
}  // namespace

GLibEventSource::GLibEventSource() : context_(g_main_context_ref(g_main_context_default())) {}

GLibEventSource::~GLibEventSource() { g_main_context_unref(context_); }

bool GLibEventSource::dispatchReady() {
    bool any = false;
    for (int i = 0; i < kMostPerTurn && g_main_context_iteration(context_, FALSE); ++i) any = true;
    return any;
}

bool GLibEventSource::waitAndDispatch(double seconds) { return waitAndDispatchWith(seconds, {}); }

bool GLibEventSource::waitAndDispatchWith(double seconds, std::span<pollfd> extra) {
    if (!g_main_context_acquire(context_)) {
        const bool any = dispatchReady();
        if (!extra.empty()) ::poll(extra.data(), extra.size(), 0);
        return any;
    }
    gint maxPriority = 0;
    g_main_context_prepare(context_, &maxPriority);
    gint timeout = -1;
    if (fds_.empty()) fds_.resize(16);
    gint count = 0;
    while ((count = g_main_context_query(context_, maxPriority, &timeout, fds_.data(),
                                         static_cast<gint>(fds_.size()))) > static_cast<gint>(fds_.size()))
        fds_.resize(static_cast<std::size_t>(count));
    // The loop's own descriptors wait in the same poll, after the context's.
    fds_.resize(static_cast<std::size_t>(count) + extra.size());
    for (std::size_t i = 0; i < extra.size(); ++i)
        fds_[static_cast<std::size_t>(count) + i] = GPollFD{extra[i].fd, static_cast<gushort>(extra[i].events), 0};
    // No limit of its own for an endless wait: only the context's sources end it then.
    gint wait = timeout;
    if (!std::isinf(seconds) || seconds < 0) {
        const double capped = std::clamp(std::isnan(seconds) ? 0.0 : seconds, 0.0, 3600.0);
        wait = static_cast<gint>(std::ceil(capped * 1000));
        if (timeout >= 0) wait = std::min(wait, timeout);
    }
    g_poll(fds_.data(), static_cast<guint>(fds_.size()), wait);
    for (std::size_t i = 0; i < extra.size(); ++i)
        extra[i].revents = static_cast<short>(fds_[static_cast<std::size_t>(count) + i].revents);
    const bool ready = g_main_context_check(context_, maxPriority, fds_.data(), count);
    if (ready) g_main_context_dispatch(context_);
    g_main_context_release(context_);
    return ready;
}

void GLibEventSource::wake() { g_main_context_wakeup(context_); }

}  // namespace display
