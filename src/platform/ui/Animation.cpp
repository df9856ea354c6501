#include "platform/ui/Animation.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace ui {

namespace {
// Held by the queued completion, so a run loop reset that drops the completion
// also drops the record.
std::vector<const AnimationRecord*>& live() {
    static std::vector<const AnimationRecord*> records;
    return records;
}
struct InFlightToken {
    explicit InFlightToken(AnimationRecord r) : record(r) { live().push_back(&record); }
    ~InFlightToken() { std::erase(live(), &record); }
    InFlightToken(const InFlightToken&) = delete;
    InFlightToken& operator=(const InFlightToken&) = delete;
    AnimationRecord record;
};
}  // namespace

void Animation::animate(double duration, double delay, const std::function<void()>& changes,
                        std::function<void(bool)> completion) {
    animate(duration, delay, AnimationOptions{}, changes, std::move(completion));
}

void Animation::animate(double duration, double delay, const AnimationOptions& options,
                        const std::function<void()>& changes, std::function<void(bool)> completion) {
    duration = std::max(0.0, duration);
    delay = std::max(0.0, delay);
    if (changes) changes();
    auto token = std::make_shared<InFlightToken>(AnimationRecord{duration, delay, options});
    fnd::RunLoop::main().performAfter(duration + delay, [token, completion = std::move(completion)]() {
        if (completion) completion(true);
    });
}

int Animation::inFlight() { return static_cast<int>(live().size()); }

std::vector<AnimationRecord> Animation::inFlightAnimations() {
    std::vector<AnimationRecord> records;
    for (const auto* record : live()) records.push_back(*record);
    return records;
}

void Animation::animateWithSpring(double duration, double delay, double /*damping*/, double /*velocity*/,
                                  const std::function<void()>& changes, std::function<void(bool finished)> completion) {
    animate(duration, delay, changes, std::move(completion));
}

}  // namespace ui
