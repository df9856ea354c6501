#include "platform/ui/Animation.h"

#include <algorithm>
#include <memory>

#include "platform/foundation/RunLoop.h"

namespace ui {

namespace {
// Counted through a token held by the queued completion, so a run loop reset
// that drops the completion also drops the count.
int& liveCount() {
    static int count = 0;
    return count;
}
struct InFlightToken {
    InFlightToken() { ++liveCount(); }
    ~InFlightToken() { --liveCount(); }
    InFlightToken(const InFlightToken&) = delete;
    InFlightToken& operator=(const InFlightToken&) = delete;
};
}  // namespace

void Animation::animate(double duration, double delay, const std::function<void()>& changes,
                        std::function<void(bool)> completion) {
    if (changes) changes();
    auto token = std::make_shared<InFlightToken>();
    fnd::RunLoop::main().performAfter(std::max(0.0, duration) + std::max(0.0, delay),
                                      [token, completion = std::move(completion)]() {
                                          if (completion) completion(true);
                                      });
}

int Animation::inFlight() { return liveCount(); }

void Animation::animateWithSpring(double duration, double delay, double /*damping*/, double /*velocity*/,
                                  const std::function<void()>& changes, std::function<void(bool finished)> completion) {
    animate(duration, delay, changes, std::move(completion));
}

}  // namespace ui
