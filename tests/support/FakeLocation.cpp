/*
 * The geocoder double records each location asked about, takes the next scripted answer or a
 * no-result error, and delivers it later through fnd::dispatch::main, never within the call.
 * FakeLocationInstalled installs both doubles as the shared ones and sets those to null when it
 * goes.
 */
#include "support/FakeLocation.h"

#include "platform/foundation/RunLoop.h"

namespace kvntest {

void FakeGeocoder::reverseGeocodeLocation(const device::Location& location, Completion completion) {
    asked.push_back(location);
    // The default when no answer is queued.
    Answer answer{{}, device::LocationError{device::kLocationErrorGeocodeFoundNoResult, "No result"}};
    if (!answers.empty()) {
        answer = std::move(answers.front());
        answers.pop_front();
    }
    // With no completion the answer is still used up, but nothing is dispatched.
    if (completion)
        fnd::dispatch::main([completion = std::move(completion), answer = std::move(answer)] {
            completion(answer.placemarks, answer.error);
        });
}

FakeLocationInstalled::FakeLocationInstalled()
    : service_(std::make_shared<FakeLocationService>()), geocoder_(std::make_shared<FakeGeocoder>()) {
    device::LocationService::setShared(service_);
    device::Geocoder::setShared(geocoder_);
}

FakeLocationInstalled::~FakeLocationInstalled() {
    device::LocationService::setShared(nullptr);
    device::Geocoder::setShared(nullptr);
}

}  // namespace kvntest
