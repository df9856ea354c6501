#pragma once
// Position doubles: a location service whose position and switch the test sets, and a
// geocoder that answers each request with the next scripted result and records the
// positions asked about. Both are installed as the shared ones for the object's life.

#include "platform/device/LocationManager.h"

#include <deque>

namespace kvntest {

class FakeLocationService : public device::LocationService {
public:
    bool servicesEnabled() override { return enabled; }
    std::optional<device::Location> currentLocation() override { return location; }

    bool enabled = true;
    std::optional<device::Location> location;
};

class FakeGeocoder : public device::Geocoder {
public:
    struct Answer {
        std::vector<device::Placemark> placemarks;
        std::optional<device::LocationError> error;
    };
    void reverseGeocodeLocation(const device::Location& location, Completion completion) override;

    // Without a scripted answer the request gets error 8 (no result).
    std::deque<Answer> answers;
    std::vector<device::Location> asked;
};

class FakeLocationInstalled {
public:
    FakeLocationInstalled();
    ~FakeLocationInstalled();
    FakeLocationService& service() { return *service_; }
    FakeGeocoder& geocoder() { return *geocoder_; }

private:
    std::shared_ptr<FakeLocationService> service_;
    std::shared_ptr<FakeGeocoder> geocoder_;
};

}  // namespace kvntest
