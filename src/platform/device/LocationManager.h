#pragma once
// The position: a LocationService (the positioning hardware, shared and replaceable)
// and the LocationManager that screens make, with a delegate told of updates and
// failures on the main run loop.
//
// Authorization is the "Location" kind (Authorization.h); "LocationServicesEnabled"
// (default yes) switches positioning on the whole machine on or off.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace device {

struct Location {
    double latitude = 0;
    double longitude = 0;
    double horizontalAccuracy = 0;   // metres
    double timestamp = 0;            // seconds since 1970
};

enum class LocationAuthorizationStatus : int {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    AuthorizedAlways = 3,
    AuthorizedWhenInUse = 4,
};

// Failure codes of positioning and geocoding.
enum LocationErrorCode : int {
    kLocationErrorLocationUnknown = 0,
    kLocationErrorDenied = 1,
    kLocationErrorGeocodeFoundNoResult = 8,
};

struct LocationError {
    int code = kLocationErrorLocationUnknown;
    std::string description;
};

class LocationService {
public:
    virtual ~LocationService() = default;
    virtual bool servicesEnabled() = 0;
    // Where the machine is now; none when it cannot tell.
    virtual std::optional<Location> currentLocation() = 0;

    static std::shared_ptr<LocationService> shared();
    // Installs `service` as shared(); an empty pointer goes back to a fresh local one.
    static void setShared(std::shared_ptr<LocationService> service);
};

// The position of this machine: the setting "DeviceLocation" {"latitude", "longitude"}
// (none when missing or unusable, logged once), "LocationServicesEnabled".
class LocalLocationService : public LocationService {
public:
    bool servicesEnabled() override;
    std::optional<Location> currentLocation() override;
};

class LocationManager;

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void locationManagerDidUpdateLocations(LocationManager&, const std::vector<Location>&) {}
    virtual void locationManagerDidFailWithError(LocationManager&, const LocationError&) {}
    virtual void locationManagerDidChangeAuthorizationStatus(LocationManager&, LocationAuthorizationStatus) {}
};

class LocationManager : public std::enable_shared_from_this<LocationManager> {
public:
    static std::shared_ptr<LocationManager> create() { return std::make_shared<LocationManager>(); }

    static bool locationServicesEnabled();
    static LocationAuthorizationStatus authorizationStatus();

    void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Settle a request while not determined (the kind asked for is recorded); a change
    // of status is told to the delegate on the main run loop.
    void requestAlwaysAuthorization();
    void requestWhenInUseAuthorization();

    double desiredAccuracy() const { return desiredAccuracy_; }
    void setDesiredAccuracy(double metres) { desiredAccuracy_ = metres; }
    double distanceFilter() const { return distanceFilter_; }
    void setDistanceFilter(double metres) { distanceFilter_ = metres; }

    // One loop turn after the start the delegate hears of the position, or of a
    // failure: 1 (denied) when access is refused or positioning is off, 0 (unknown)
    // when the position cannot be told. While access is not determined nothing comes.
    // Stopping before then cancels it.
    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const { return updating_; }

    // The last position heard; none before the first update.
    const std::optional<Location>& location() const { return location_; }

    static constexpr double kAccuracyBest = -1;

private:
    void request(const std::string& kind, int grantedStatus);
    void deliverUpdate(unsigned generation);

    std::weak_ptr<LocationManagerDelegate> delegate_;
    double desiredAccuracy_ = 100;
    double distanceFilter_ = -1;   // none
    bool updating_ = false;
    unsigned generation_ = 0;
    std::optional<Location> location_;
};

struct Placemark {
    std::optional<std::string> name;
    std::optional<std::string> locality;
    std::optional<std::string> administrativeArea;
    std::optional<std::string> country;
};

class Geocoder {
public:
    using Completion = std::function<void(std::vector<Placemark> placemarks, std::optional<LocationError> error)>;
    virtual ~Geocoder() = default;
    // The places at a position; the completion runs on the main run loop (error 8 when
    // there is none).
    virtual void reverseGeocodeLocation(const Location& location, Completion completion) = 0;

    static std::shared_ptr<Geocoder> shared();
    // Installs `geocoder` as shared(); an empty pointer goes back to a fresh local one.
    static void setShared(std::shared_ptr<Geocoder> geocoder);
};

// The nearest place within 50 km in resources/data/places.json ([{"name", "locality",
// "administrativeArea", "country", "latitude", "longitude"}]).
class LocalGeocoder : public Geocoder {
public:
    void reverseGeocodeLocation(const Location& location, Completion completion) override;
    static constexpr double kSearchRadiusMetres = 50000;
};

}  // namespace device
