/*
 * The location side of the device. A process-wide location service and a process-wide geocoder
 * each sit in a replaceable slot that defaults to the local implementation. LocationManager ties
 * them to the "Location" authorization. The local service reads its on/off flag and its position
 * from settings, and the local geocoder names the nearest entry of the bundled places.json.
 * Answers to callers and delegates go through the main run loop, holding the manager only weakly.
 * A generation counter lets stop, or a later start, cancel an update that is still queued.
 */
#include "platform/device/LocationManager.h"

#include "platform/device/Authorization.h"
#include "platform/device/DeviceSettings.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SharedSlot.h"

#include <cmath>
#include <mutex>

namespace device {
namespace {

fnd::SharedSlot<LocationService>& serviceSlot() {
    static fnd::SharedSlot<LocationService> slot([] { return std::make_shared<LocalLocationService>(); });
    return slot;
}

fnd::SharedSlot<Geocoder>& geocoderSlot() {
    static fnd::SharedSlot<Geocoder> slot([] { return std::make_shared<LocalGeocoder>(); });
    return slot;
}

// Gives none when the key is missing, not a number, not finite, or beyond ±limit (90 for
// latitudes, 180 for longitudes).
std::optional<double> coordinate(const fnd::Json& object, const char* key, double limit) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    if (!std::isfinite(v) || std::abs(v) > limit) return std::nullopt;
    return v;
}

// Great-circle distance in metres.
double distanceMetres(double lat1, double lon1, double lat2, double lon2) {
    constexpr double kEarthRadius = 6371000;
    const double rad = M_PI / 180;
    const double dLat = (lat2 - lat1) * rad, dLon = (lon2 - lon1) * rad;
    const double a = std::pow(std::sin(dLat / 2), 2) +
                     std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::pow(std::sin(dLon / 2), 2);
    // This is the haversine formula; the clamp keeps rounding from pushing the sine above 1 for
    // nearly opposite points. One degree of latitude comes out at about 111195 metres.
    return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(a)));
}

struct Place {
    Placemark mark;
    double latitude = 0, longitude = 0;
};

std::optional<std::string> textOf(const fnd::Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

const std::vector<Place>& places() {
    static std::once_flag once;
    static std::vector<Place>* table = new std::vector<Place>();   // lives for the whole run
    // Loaded once for the run. A missing or unparsable file leaves the table empty, so every
    // reverse geocode finds nothing. Entries without valid coordinates are dropped, and each of
    // the four texts may be absent.
    std::call_once(once, [] {
        const auto path = fnd::Bundle::resourceRoot() / "data" / "places.json";
        auto text = fnd::AppPaths::readFile(path);
        auto json = text ? fnd::parseJson(*text) : std::nullopt;
        if (!json || !json->is_array()) {
            settings::reportOnce("places.json", "the place table is missing or unreadable");
            return;
        }
        for (const auto& entry : *json) {
            if (!entry.is_object()) continue;
            auto lat = coordinate(entry, "latitude", 90), lon = coordinate(entry, "longitude", 180);
            if (!lat || !lon) continue;
            table->push_back(Place{Placemark{textOf(entry, "name"), textOf(entry, "locality"),
                                             textOf(entry, "administrativeArea"), textOf(entry, "country")},
                                   *lat, *lon});
        }
    });
    return *table;
}

}  // namespace

// ---- LocationService ----

std::shared_ptr<LocationService> LocationService::shared() { return serviceSlot().get(); }
void LocationService::setShared(std::shared_ptr<LocationService> service) { serviceSlot().set(std::move(service)); }

bool LocalLocationService::servicesEnabled() { return settings::flag("LocationServicesEnabled", true); }

std::optional<Location> LocalLocationService::currentLocation() {
    auto v = settings::value("DeviceLocation");
    if (!v) return std::nullopt;
    std::optional<double> lat, lon;
    // A non-object leaves both none, so it is reported the same way as bad coordinates.
    if (v->is_object()) lat = coordinate(*v, "latitude", 90), lon = coordinate(*v, "longitude", 180);
    if (!lat || !lon) {
        settings::reportOnce("DeviceLocation", "not {\"latitude\": number, \"longitude\": number}");
        return std::nullopt;
    }
    return Location{*lat, *lon, 65, fnd::Clock::now()};
}

// ---- LocationManager ----

bool LocationManager::locationServicesEnabled() { return LocationService::shared()->servicesEnabled(); }

// The cast relies on the manager's status numbers matching Authorization's integers.
LocationAuthorizationStatus LocationManager::authorizationStatus() {
    return static_cast<LocationAuthorizationStatus>(Authorization::status("Location"));
}

void LocationManager::requestAlwaysAuthorization() { request("always", 3); }
void LocationManager::requestWhenInUseAuthorization() { request("whenInUse", 4); }

// The delegate hears only of a real change, on the main run loop, and not at all if the manager is
// gone by then. The granted status is 3 for always and 4 for when in use; deliverUpdate reads 0 as
// undecided and 1 or 2 as denied.
void LocationManager::request(const std::string& kind, int grantedStatus) {
    const int before = Authorization::status("Location");
    const int after = Authorization::request("Location", grantedStatus, kind);
    if (before == after) return;
    fnd::dispatch::main([weak = weak_from_this(), after] {
        auto self = weak.lock();
        if (!self) return;
        if (auto delegate = self->delegate_.lock())
            delegate->locationManagerDidChangeAuthorizationStatus(*self, static_cast<LocationAuthorizationStatus>(after));
    });
}

// A start while already updating is ignored; each start queues a single delivery, not a stream.
void LocationManager::startUpdatingLocation() {
    if (updating_) return;
    updating_ = true;
    const unsigned generation = ++generation_;
    fnd::dispatch::main([weak = weak_from_this(), generation] {
        if (auto self = weak.lock()) self->deliverUpdate(generation);
    });
}

void LocationManager::stopUpdatingLocation() {
    updating_ = false;
    // The bump makes any queued delivery stale: stop then start moves the generation from 1 to 3,
    // so only the delivery queued with 3 runs.
    ++generation_;
}

void LocationManager::deliverUpdate(unsigned generation) {
    if (!updating_ || generation != generation_) return;
    auto delegate = delegate_.lock();
    const int status = Authorization::status("Location");
    auto service = LocationService::shared();
    if (status == 0) return;   // nothing until access is settled
    if (status == 1 || status == 2 || !service->servicesEnabled()) {
        if (delegate) delegate->locationManagerDidFailWithError(*this, {kLocationErrorDenied, "Location access denied"});
        return;
    }
    auto fix = service->currentLocation();
    if (!fix) {
        if (delegate) delegate->locationManagerDidFailWithError(*this, {kLocationErrorLocationUnknown, "Location unknown"});
        return;
    }
    // The fix is stored before the delegate is called, so the manager already holds it during the
    // callback.
    location_ = fix;
    if (delegate) delegate->locationManagerDidUpdateLocations(*this, {*fix});
}

// ---- Geocoder ----

std::shared_ptr<Geocoder> Geocoder::shared() { return geocoderSlot().get(); }
void Geocoder::setShared(std::shared_ptr<Geocoder> geocoder) { geocoderSlot().set(std::move(geocoder)); }

void LocalGeocoder::reverseGeocodeLocation(const Location& location, Completion completion) {
    const Place* nearest = nullptr;
    // Starting at the search radius means only places within it can win; because the test is <=,
    // the later of two equally near places is chosen.
    double best = kSearchRadiusMetres;
    // A non-finite coordinate skips the search and ends in the no-result error.
    if (std::isfinite(location.latitude) && std::isfinite(location.longitude)) {
        for (const Place& place : places()) {
            const double d = distanceMetres(location.latitude, location.longitude, place.latitude, place.longitude);
            if (d <= best) best = d, nearest = &place;
        }
    }
    std::vector<Placemark> found;
    std::optional<LocationError> error;
    if (nearest) found.push_back(nearest->mark);
    else error = LocationError{kLocationErrorGeocodeFoundNoResult, "No place found"};
    // Without a completion nothing is queued; otherwise the result is handed over on the main run
    // loop, even though it is found at once.
    if (completion)
        fnd::dispatch::main([completion = std::move(completion), found = std::move(found), error = std::move(error)] {
            completion(found, error);
        });
}

}  // namespace device
