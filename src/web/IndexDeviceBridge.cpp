/*
 * Carries out the screen's phone-side work for its web page, holding only a weak pointer back to
 * the screen; IndexViewController::device makes it on first use, and the screen's operations
 * forward to it. For pictures, upShowImage stores a callback bound to the page handler of a side.
 * The camera and the album both feed that callback, the album through a JPEG round trip, a
 * watermark and a crop step. The contact pickers pass the chosen number through takeContactNumber
 * to the page. local_init starts locating; the first fix is reverse-geocoded and the city text, or
 * an empty string on failure, goes to the screen.
 */
#include "web/IndexDeviceBridge.h"

#include "core/ContactPhoneNumber.h"
#include "core/IdImageHelper.h"
#include "core/PreferencesMgr.h"
#include "platform/device/SystemVersion.h"
#include "platform/foundation/AppLog.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/JsBridge.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"
#include "web/CallConfirmation.h"
#include "web/IndexViewController.h"

#include <algorithm>
#include <cstdio>

namespace kvn {

namespace {

// The camera screen is made by class name from the registry, and its callback is set through that
// class's named operation. If either is missing, getCamera logs and opens nothing.
constexpr const char* kCameraClass = "CameraViewController";
constexpr const char* kCameraSetBlock = "setBlock";
using CameraSetBlock =
    std::function<void(ui::ViewController&, std::function<void(const std::optional<std::string>&)>)>;
// Passed as the location manager's distance filter. Updates are stopped at the first delivery
// anyway.
constexpr double kDistanceFilter = 1000;
// The album picture's trip through JPEG before the watermark, and the crop's share of the size.
constexpr double kAlbumQuality = 0.5;
// scaledBy receives one third, so a crop 300 wide reaches the page about 100 wide.
constexpr double kCropScale = 1.0 / 3;

}  // namespace

// Any other side name, the empty string included, gives nullopt. A callback built from nullopt
// drops every picture.
std::optional<std::string> IndexDeviceBridge::pageHandlerForSide(const std::string& side) {
    if (side == "front") return std::string("setFrontPic");
    if (side == "back") return std::string("setBackPic");
    if (side == "hand") return std::string("setHandPic");
    return std::nullopt;
}

// ---- pictures ----

void IndexDeviceBridge::upShowImage(const std::string& side) {
    const std::weak_ptr<IndexViewController> screen = screen_;
    // The callback holds a weak screen and the handler chosen now. A later upShowImage replaces
    // it, so a picture goes to the side named last. A missing picture (nullopt text) is sent to
    // the page as JSON null.
    imageCallback_ = [screen, handler = pageHandlerForSide(side)](const std::optional<std::string>& text) {
        if (!handler) return;
        auto owner = screen.lock();   // a picture arriving after the screen has gone is dropped
        if (!owner || !owner->bridge()) return;
        // The page's answer is only logged.
        owner->bridge()->callHandler(*handler, text ? fnd::Json(*text) : fnd::Json(nullptr),
                                     [handler](const fnd::Json&) { fnd::AppLog::log(*handler + ": the page answered"); });
    };
}

void IndexDeviceBridge::getCamera(const std::string& side) {
    auto owner = screen_.lock();
    if (!owner) return;
    // The side is taken first: a picture still to come (the album's crop) goes to the side named last.
    upShowImage(side);
    // One camera at a time: a second call while a screen is presented opens none.
    if (owner->presentedViewController()) {
        fnd::AppLog::log("getCamera: a screen is presented already");
        return;
    }
    auto& registry = ui::ClassRegistry::shared();
    auto camera = registry.createViewController(kCameraClass);
    // The operation is looked up with the CameraSetBlock signature. A failed create or a missing
    // operation counts as having no camera, and by then the callback has already been replaced.
    const auto setBlock = registry.operation<CameraSetBlock>(kCameraClass, kCameraSetBlock);
    if (!camera || !setBlock) {
        fnd::AppLog::log("getCamera: no document camera");
        return;
    }
    // The camera calls whatever callback is current when its picture comes.
    const std::weak_ptr<IndexDeviceBridge> weak = weak_from_this();
    (*setBlock)(*camera, [weak](const std::optional<std::string>& text) {
        // The camera's block holds the bridge only weakly. A picture that arrives after the bridge
        // is gone, or while no callback is set, is dropped.
        if (auto self = weak.lock(); self && self->imageCallback_) self->imageCallback_(text);
    });
    owner->presentViewController(camera, true);
}

// Follows the same order as getCamera: the callback is replaced before the presented-screen check.
// Then the library picker is shown with this bridge as its weak delegate.
void IndexDeviceBridge::getPhotoAlbum(const std::string& side) {
    auto owner = screen_.lock();
    if (!owner) return;
    upShowImage(side);
    if (owner->presentedViewController()) {
        fnd::AppLog::log("getPhotoAlbum: a screen is presented already");
        return;
    }
    auto picker = ui::ImagePickerController::create();
    picker->setSourceType(ui::ImagePickerSourceType::PhotoLibrary);
    // Editing makes the picker supply an edited image, which is preferred below.
    picker->setAllowsEditing(true);
    picker->setDelegate(weak_from_this());
    owner->presentViewController(picker, true);
}

void IndexDeviceBridge::imagePickerControllerDidFinishPickingMedia(ui::ImagePickerController& picker,
                                                                   const ui::ImagePickerInfo& info) {
    // The edited image wins over the original. Each later step runs only when the step before it
    // gave a value, so any failure leaves marked null.
    auto chosen = info.editedImage ? info.editedImage : info.originalImage;
    const auto jpeg = chosen ? chosen->jpegData(kAlbumQuality) : std::nullopt;
    auto decoded = jpeg ? ui::Image::fromData(*jpeg) : nullptr;
    auto marked = decoded ? IdImageHelper::watermarked(decoded) : nullptr;
    const std::weak_ptr<IndexDeviceBridge> weak = weak_from_this();
    // The crop screen is presented from the dismissal's completion, so the screen never has the
    // picker and the crop up together. This is the same one-at-a-time rule that getCamera checks.
    picker.dismissViewController(true, [weak, marked] {
        auto self = weak.lock();
        // The bridge or the screen may have gone during the dismissal; in that case nothing is
        // shown.
        auto owner = self ? self->screen_.lock() : nullptr;
        if (!owner) return;
        if (!marked) {
            fnd::AppLog::log("getPhotoAlbum: the picture could not be read; nothing sent");
            return;
        }
        // The crop screen is wrapped in a navigation controller. That is why both crop callbacks
        // dismiss through navigationController() when there is one.
        auto crop = ui::ImageCropViewController::create(marked);
        crop->setDelegate(self);
        auto navigation = ui::NavigationController::create(crop);
        owner->presentViewController(navigation, true);
    });
}

void IndexDeviceBridge::imageCropViewControllerDidCropImage(ui::ImageCropViewController& controller,
                                                            std::shared_ptr<ui::Image> croppedImage) {
    auto presented = controller.navigationController();
    if (presented) presented->dismissViewController(true);
    else controller.dismissViewController(true);
    // A null text is logged and nothing is sent, so the page gets no answer for this pick.
    const auto text = IdImageHelper::pageImageText(IdImageHelper::scaledBy(croppedImage, kCropScale));
    if (!text) {
        fnd::AppLog::log("getPhotoAlbum: the cropped picture could not be encoded; nothing sent");
        return;
    }
    // The current callback picks the page handler, so the side is that of the latest upShowImage,
    // not always the side the album was opened for.
    if (imageCallback_) imageCallback_(text);
}

// Cancelling sends nothing to the page and leaves the callback set for a later picture.
void IndexDeviceBridge::imageCropViewControllerDidCancel(ui::ImageCropViewController& controller) {
    auto presented = controller.navigationController();
    if (presented) presented->dismissViewController(true);
    else controller.dismissViewController(true);
}

// ---- contacts ----

void IndexDeviceBridge::showContactView() {
    auto owner = screen_.lock();
    if (!owner) return;
    std::shared_ptr<ui::ViewController> picker;
    // Below system version 9.0 the people picker is used, otherwise the contact picker. Both get
    // this bridge as a weak delegate, and both end in takeContactNumber.
    if (device::SystemVersion::floatValue() < 9.0) {
        auto people = ui::PeoplePickerNavigationController::create();
        people->setPeoplePickerDelegate(weak_from_this());
        picker = people;
    } else {
        auto contacts = ui::ContactPickerViewController::create();
        contacts->setDelegate(weak_from_this());
        picker = contacts;
    }
    owner->presentViewController(picker, true);
}

// ContactPhoneNumber::pickedNumber decides what counts as a number, and nullopt reaches it too. An
// accepted number returns true even when the screen has no bridge to send it through, so the
// picker still closes.
bool IndexDeviceBridge::takeContactNumber(const std::optional<std::string>& number) {
    auto owner = screen_.lock();
    // With the screen gone, nothing is sent and no alert is shown. The people picker treats this
    // false as a refusal and stays open.
    if (!owner) return false;
    if (const auto picked = ContactPhoneNumber::pickedNumber(number)) {
        if (owner->bridge()) {
            owner->bridge()->callHandler("getContactNumber", fnd::Json(*picked), [](const fnd::Json&) {
                fnd::AppLog::log("getContactNumber: the page answered");
            });
        }
        return true;
    }
    // A refused number shows a one-button alert and returns false.
    ui::AlertView::create("错误提示", "请选择正确手机号码", {}, std::string("确定"))->show();
    return false;
}

bool IndexDeviceBridge::peoplePickerShouldContinueAfterSelectingPerson(ui::PeoplePickerNavigationController& picker,
                                                                       const device::AddressBookContact& person,
                                                                       const std::string& property,
                                                                       std::int32_t identifier) {
    // Only a phone-number property is searched, taking the number of the phone whose identifier
    // matches. Any other property, or no match, leaves nullopt, which takeContactNumber refuses.
    std::optional<std::string> number;
    if (property == ui::kContactPhoneNumbersKey) {
        for (const auto& phone : person.phones)
            if (phone.identifier == identifier) number = phone.number;
    }
    // Holds the picker for the rest of this call, so dismissing it cannot free the object this
    // method still uses.
    auto keep = picker.shared_from_this();
    // A refused choice leaves the picker open for another one.
    if (!takeContactNumber(number)) return true;
    // An accepted number closes the picker and answers false, meaning the picker should not
    // continue.
    picker.dismissViewController(true);
    return false;
}

void IndexDeviceBridge::peoplePickerNavigationControllerDidCancel(ui::PeoplePickerNavigationController& picker) {
    picker.dismissViewController(true);
}

void IndexDeviceBridge::contactPickerDidSelectContactProperty(ui::ContactPickerViewController& picker,
                                                              const ui::ContactProperty& property) {
    // The contacts picker closes once a property is chosen, taken or not.
    auto keep = picker.shared_from_this();
    picker.dismissViewController(true);
    // Only a phone-number property's value is passed. Any other key goes in as nullopt and so
    // draws the refusal alert.
    takeContactNumber(property.key == ui::kContactPhoneNumbersKey ? property.value : std::nullopt);
}

void IndexDeviceBridge::contactPickerDidCancel(ui::ContactPickerViewController& picker) {
    picker.dismissViewController(true);
}

// ---- position and city ----

void IndexDeviceBridge::local_init() {
    // The manager is made once per bridge. Later calls reuse it and only ask for authorization,
    // reset the settings and start updating again.
    if (!location_) {
        location_ = device::LocationManager::create();
        location_->setDelegate(weak_from_this());
    }
    location_->requestAlwaysAuthorization();
    location_->setDesiredAccuracy(device::LocationManager::kAccuracyBest);
    location_->setDistanceFilter(kDistanceFilter);
    // With location services off, nothing is started, and this call sends the page no city.
    if (device::LocationManager::locationServicesEnabled()) location_->startUpdatingLocation();
    else fnd::AppLog::log("location services are switched off");
}

// With no manager or no fix, both stay 0 and the text is "0.000000, 0.000000". A fix at longitude
// 116.4, latitude 39.9 gives "116.400000, 39.900000".
std::string IndexDeviceBridge::positionText() const {
    double longitude = 0, latitude = 0;
    if (location_ && location_->location()) {
        longitude = location_->location()->longitude;
        latitude = location_->location()->latitude;
    }
    char text[128];
    std::snprintf(text, sizeof text, "%f, %f", longitude, latitude);
    return text;
}

std::string IndexDeviceBridge::cityText(const std::vector<device::Placemark>& places) {
    if (places.empty()) return "";
    const auto& place = places.front();
    std::string name;
    // An empty locality counts as none. An empty administrative area, however, gives an empty name
    // and so an empty result.
    if (place.locality && !place.locality->empty()) name = *place.locality;
    else if (place.administrativeArea) name = *place.administrativeArea;
    if (name.empty()) return "";
    std::string pinyin = PreferencesMgr::transform(name);
    // For example, a transform result "ab cd" becomes "abcd", giving "name|abcd".
    pinyin.erase(std::remove(pinyin.begin(), pinyin.end(), ' '), pinyin.end());
    return name + "|" + pinyin;
}

void IndexDeviceBridge::locationManagerDidUpdateLocations(device::LocationManager& manager,
                                                          const std::vector<device::Location>& locations) {
    // Stopping at the first delivery makes each local_init lead to at most one lookup. The newest
    // location, last in the list, is geocoded, and the screen is held weakly until the answer.
    manager.stopUpdatingLocation();
    if (locations.empty()) return;
    const std::weak_ptr<IndexViewController> screen = screen_;
    device::Geocoder::shared()->reverseGeocodeLocation(
        locations.back(), [screen](std::vector<device::Placemark> places, std::optional<device::LocationError> error) {
            auto owner = screen.lock();
            if (!owner) return;
            if (error) fnd::AppLog::log("getCity: the place could not be found");
            // No place and a geocoder error answer as a failed fix does: the page stops waiting.
            owner->sendCityDataToJSWithStr(error ? std::string() : cityText(places));
        });
}

void IndexDeviceBridge::locationManagerDidFailWithError(device::LocationManager&, const device::LocationError& error) {
    fnd::AppLog::log("locating failed: " + error.description);
    if (auto owner = screen_.lock()) owner->sendCityDataToJSWithStr("");
}

// ---- the screen's operations ----

IndexDeviceBridge& IndexViewController::device() {
    // The screen owns the bridge, and the bridge points back only weakly. Every forwarding
    // operation below goes through here, so the first of them creates the bridge.
    if (!device_) device_ = std::make_shared<IndexDeviceBridge>(std::static_pointer_cast<IndexViewController>(shared_from_this()));
    return *device_;
}

void IndexViewController::upShowImage(const std::string& side) { device().upShowImage(side); }
void IndexViewController::getCamera(const std::string& side) { device().getCamera(side); }
void IndexViewController::getPhotoAlbum(const std::string& side) { device().getPhotoAlbum(side); }
void IndexViewController::showContactView() { device().showContactView(); }
void IndexViewController::local_init() { device().local_init(); }
std::string IndexViewController::positionText() { return device().positionText(); }

// Receives "name|pinyin" or an empty string from the bridge. Without a web view nothing is sent.
void IndexViewController::sendCityDataToJSWithStr(const std::string& text) {
    // The text goes in as a string literal of the script, whatever it holds.
    if (webView_) webView_->evaluateJavaScript("getCityResult(" + fnd::writeJson(fnd::Json(text)) + ")");
}

std::shared_ptr<ui::Image> IndexViewController::addImage(const std::shared_ptr<ui::Image>& image,
                                                         const std::shared_ptr<ui::Image>& overlay, ui::Rect rect) {
    return IdImageHelper::addImage(image, overlay, rect);
}

void IndexViewController::openPhone() {
    // The hotline is dialled only after the user confirms in CallConfirmation's alert.
    CallConfirmation::ask(std::string("tel:") + IndexDeviceBridge::kHotline);
}

}  // namespace kvn
