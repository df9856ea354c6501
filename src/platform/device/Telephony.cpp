/*
 * Keeps a weak list of call centres and plays each dial's script as timers on the run loop, with
 * every event reaching the centres through notify. A generation counter is taken when an event is
 * scheduled and compared when it fires, so reset silences everything already queued. dial reads
 * the script setting once per call, so a change to it only affects later calls.
 */
#include "platform/device/Telephony.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"

#include <algorithm>
#include <cmath>

namespace device {

namespace {

// Script defaults in seconds: answer after 3, talk for 20, ring for 30 when unanswered.
constexpr double kAnswerAfter = 3, kTalkFor = 20, kRingFor = 30;

// A field of the script in seconds: the default when missing, none (-1) when null or
// not a finite number of 0 or more.
double seconds(const fnd::Json& script, const char* key, double fallback) {
    // A missing key gives the default, while a present but unusable value gives -1. For example,
    // {"answerAfter": null} means nobody answers, and {"talkFor": 1e9} is capped at 86400 seconds.
    if (!script.is_object() || !script.contains(key)) return fallback;
    const auto& value = script[key];
    if (!value.is_number()) return -1;
    const double v = value.get<double>();
    return std::isfinite(v) && v >= 0 ? std::min(v, 86400.0) : -1;
}

void later(double delay, std::function<void()> block) {
    fnd::Timer::scheduled(std::max(0.0, delay), false, [block = std::move(block)](fnd::Timer&) { block(); });
}

}  // namespace

// The constructor is private, so every centre comes from here and is registered. Expired entries
// are pruned on each creation so the list does not fill with dead centres.
std::shared_ptr<CallCenter> CallCenter::create() {
    std::shared_ptr<CallCenter> centre(new CallCenter());
    auto& centres = Telephony::shared().centres_;
    centres.erase(std::remove_if(centres.begin(), centres.end(), [](const auto& c) { return c.expired(); }),
                  centres.end());
    centres.push_back(centre);
    return centre;
}

CallCenter::CallCenter() = default;
CallCenter::~CallCenter() = default;

void CallCenter::setCallEventHandler(Handler handler) { handler_ = std::move(handler); }

Telephony& Telephony::shared() {
    static Telephony* const telephony = new Telephony();  // lives for the run
    return *telephony;
}

void Telephony::notify(const CallEvent& event) {
    // Strong copies are taken first, so a handler that releases its own centre or creates a new
    // one does not disturb the loop.
    std::vector<std::shared_ptr<CallCenter>> live;
    for (const auto& weak : centres_)
        if (auto centre = weak.lock()) live.push_back(std::move(centre));
    for (const auto& centre : live)
        if (centre->handler_) centre->handler_(event);
}

void Telephony::deliver(const CallEvent& event) {
    // If a reset happens before the main loop's next turn, the captured generation no longer
    // matches and the event is dropped.
    const unsigned generation = generation_;
    fnd::dispatch::main([this, event, generation] {
        if (generation == generation_) notify(event);
    });
}

void Telephony::dial(const std::string& number) {
    dialled_.push_back(number);
    // reset does not clear nextCall_, so the first dial is "call-1" and ids stay unique across
    // resets.
    const std::string id = "call-" + std::to_string(++nextCall_);
    const auto script = fnd::Settings::shared().value("TelephonyScript").value_or(fnd::Json(nullptr));
    const double answer = seconds(script, "answerAfter", kAnswerAfter);
    // An unusable talkFor or ringFor gives -1, and the max turns it into 0. For example,
    // answerAfter 3 with talkFor null sends connected and disconnected both at 3 seconds.
    const double talk = std::max(0.0, seconds(script, "talkFor", kTalkFor));
    const double ring = std::max(0.0, seconds(script, "ringFor", kRingFor));
    const unsigned generation = generation_;
    auto at = [this, id, generation](double delay, CallState state) {
        later(delay, [this, id, generation, state] {
            if (generation == generation_) notify({id, state});
        });
    };
    deliver({id, CallState::Dialing});
    if (answer >= 0) {
        at(answer, CallState::Connected);
        at(answer + talk, CallState::Disconnected);
    } else {
        at(ring, CallState::Disconnected);
    }
}

void Telephony::reset() {
    dialled_.clear();
    ++generation_;
}

}  // namespace device
