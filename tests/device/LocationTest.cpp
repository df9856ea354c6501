// Positioning and reverse geocoding: the local service from settings, the manager's
// outcomes and the local place table.

#include "platform/device/Authorization.h"
#include "platform/device/LocationManager.h"
#include "support/FakeLocation.h"
#include "support/ScopedSettings.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

namespace location_test {

using namespace device;

// Records each delegate callback in arrival order so the tests can compare whole sequences.
struct Recorder : LocationManagerDelegate {
    std::vector<Location> updates;
    std::vector<int> failures;
    std::vector<LocationAuthorizationStatus> changes;
    void locationManagerDidUpdateLocations(LocationManager&, const std::vector<Location>& l) override {
        // One callback can carry several locations, and all of them are appended.
        updates.insert(updates.end(), l.begin(), l.end());
    }
    void locationManagerDidFailWithError(LocationManager&, const LocationError& e) override { failures.push_back(e.code); }
    void locationManagerDidChangeAuthorizationStatus(LocationManager&, LocationAuthorizationStatus s) override {
        changes.push_back(s);
    }
};

class LocationTest : public ::testing::Test {
protected:
    kvntest::VirtualClock clock_;
    // The defaults give a working service: access granted, services on and a valid position. Each
    // test changes only what it needs.
    kvntest::ScopedSettings settings_{{"LocationAccess", "authorizedAlways"},
                                      {"LocationServicesEnabled", true},
                                      {"DeviceLocation", {{"latitude", 30.2741}, {"longitude", 120.1551}}}};
};

TEST_F(LocationTest, TheFirstUpdateComesOneLoopTurnAfterTheStart) {
    // A failure of −1 means no failure is expected. Denied or restricted access, or disabled
    // services, fail with code 1. A missing, non-numeric or out-of-range position fails with code
    // 0; latitude 95 is beyond 90. An enabled value of "YES" counts as on. notDetermined gives
    // neither an update nor a failure.
    const struct { const char* access; fnd::Json enabled; fnd::Json position; int failure; bool updated; } cases[] = {
        {"authorizedAlways", true, {{"latitude", 30.2741}, {"longitude", 120.1551}}, -1, true},
        {"authorizedWhenInUse", "YES", {{"latitude", 30.2741}, {"longitude", 120.1551}}, -1, true},
        {"denied", true, {{"latitude", 30.2741}, {"longitude", 120.1551}}, 1, false},
        {"restricted", true, {{"latitude", 30.2741}, {"longitude", 120.1551}}, 1, false},
        {"authorizedAlways", false, {{"latitude", 30.2741}, {"longitude", 120.1551}}, 1, false},
        {"authorizedAlways", true, nullptr, 0, false},
        {"authorizedAlways", true, {{"latitude", "30"}, {"longitude", 120}}, 0, false},
        {"authorizedAlways", true, {{"latitude", 95}, {"longitude", 120}}, 0, false},
        {"notDetermined", true, {{"latitude", 30.2741}, {"longitude", 120.1551}}, -1, false},
    };
    for (const auto& c : cases) {
        settings_.set("LocationAccess", c.access);
        settings_.set("LocationServicesEnabled", c.enabled);
        settings_.set("DeviceLocation", c.position);
        // A fresh manager and recorder for each case, so earlier outcomes cannot leak into later
        // ones.
        auto manager = LocationManager::create();
        auto recorder = std::make_shared<Recorder>();
        manager->setDelegate(recorder);
        manager->startUpdatingLocation();
        EXPECT_TRUE(recorder->updates.empty());
        // One loop turn with no time passing is enough to deliver the first update or the failure.
        clock_.advance(0);
        EXPECT_EQ(recorder->updates.size(), c.updated ? 1u : 0u) << c.access << " " << c.position.dump();
        EXPECT_EQ(recorder->failures, c.failure < 0 ? std::vector<int>{} : std::vector<int>{c.failure})
            << c.access << " " << c.position.dump();
        // location() holds a value only when an update was delivered.
        EXPECT_EQ(manager->location().has_value(), c.updated);
        if (c.updated) {
            EXPECT_DOUBLE_EQ(manager->location()->latitude, 30.2741);
            EXPECT_DOUBLE_EQ(manager->location()->longitude, 120.1551);
        }
    }
}

TEST_F(LocationTest, StoppingBeforeTheUpdateCancelsIt) {
    auto manager = LocationManager::create();
    auto recorder = std::make_shared<Recorder>();
    manager->setDelegate(recorder);
    manager->startUpdatingLocation();
    // Stopping before the scheduled turn runs means the update never arrives, even after a full
    // second.
    manager->stopUpdatingLocation();
    clock_.advance(1);
    EXPECT_TRUE(recorder->updates.empty());
    EXPECT_FALSE(manager->location());
}

TEST_F(LocationTest, ARequestRecordsItsKindAndTellsTheDelegateOfTheChange) {
    settings_.set("LocationAccess", "notDetermined");
    settings_.set("LocationAccessAnswer", "granted");
    auto manager = LocationManager::create();
    auto recorder = std::make_shared<Recorder>();
    manager->setDelegate(recorder);
    // With the answer set to granted, the status settles to when-in-use at once, before any loop
    // turn.
    manager->requestWhenInUseAuthorization();
    EXPECT_EQ(Authorization::requestedKind("Location"), "whenInUse");
    EXPECT_EQ(LocationManager::authorizationStatus(), LocationAuthorizationStatus::AuthorizedWhenInUse);
    // The later request still replaces the recorded kind, but the status does not change. After
    // one turn the delegate has heard exactly one change.
    manager->requestAlwaysAuthorization();   // settled already: no change
    EXPECT_EQ(Authorization::requestedKind("Location"), "always");
    clock_.advance(0);
    EXPECT_EQ(recorder->changes, std::vector<LocationAuthorizationStatus>{LocationAuthorizationStatus::AuthorizedWhenInUse});
}

TEST_F(LocationTest, LocalGeocoderFindsTheNearestPlaceWithin50Km) {
    // One degree of latitude is about 111 km. That puts 0.40 degrees at about 44 km, inside the 50
    // km limit, and 0.50 degrees at about 56 km, outside it.
    const struct { double lat, lon; std::optional<std::string> locality, area; bool found; } cases[] = {
        {30.2741, 120.1551, "杭州市", "浙江省", true},
        {39.9042, 116.4074, std::nullopt, "北京市", true},              // a municipality has no locality
        {30.2741 + 0.40, 120.1551, "杭州市", "浙江省", true},           // about 44 km north
        {30.2741 + 0.50, 120.1551, std::nullopt, std::nullopt, false},  // about 56 km north
        {0, -150, std::nullopt, std::nullopt, false},                   // the open sea
    };
    LocalGeocoder geocoder;
    for (const auto& c : cases) {
        bool done = false;
        // An ASSERT inside the handler returns only from the handler. The done flag still shows
        // whether it ran.
        geocoder.reverseGeocodeLocation(Location{c.lat, c.lon}, [&](std::vector<Placemark> marks, auto error) {
            done = true;
            if (c.found) {
                ASSERT_EQ(marks.size(), 1u);
                EXPECT_FALSE(error);
                EXPECT_EQ(marks[0].locality, c.locality);
                EXPECT_EQ(marks[0].administrativeArea, c.area);
            } else {
                EXPECT_TRUE(marks.empty());
                ASSERT_TRUE(error);
                EXPECT_EQ(error->code, kLocationErrorGeocodeFoundNoResult);
            }
        });
        // The answer always comes on a later loop turn, never during the call.
        EXPECT_FALSE(done);
        clock_.advance(0);
        EXPECT_TRUE(done) << c.lat << "," << c.lon;
    }
}

TEST_F(LocationTest, DoublesReplaceTheSharedServiceAndGeocoder) {
    // While fake exists, the manager takes its position from the double's service and
    // Geocoder::shared() uses the double's queued answers.
    kvntest::FakeLocationInstalled fake;
    fake.service().location = Location{1, 2};
    fake.geocoder().answers.push_back({{Placemark{std::nullopt, "A", "B", std::nullopt}}, std::nullopt});
    auto manager = LocationManager::create();
    auto recorder = std::make_shared<Recorder>();
    manager->setDelegate(recorder);
    manager->startUpdatingLocation();
    clock_.advance(0);
    ASSERT_EQ(recorder->updates.size(), 1u);
    EXPECT_DOUBLE_EQ(recorder->updates[0].latitude, 1);
    std::vector<Placemark> got;
    Geocoder::shared()->reverseGeocodeLocation(recorder->updates[0], [&](auto marks, auto) { got = marks; });
    clock_.advance(0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].locality, "A");
    // The double records each location it was asked about.
    EXPECT_EQ(fake.geocoder().asked.size(), 1u);
}

}  // namespace location_test
