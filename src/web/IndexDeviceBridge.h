#pragma once
// What the web page screen does with the phone for its page: the image callback of
// the side the page named, the document camera and the album with its crop step,
// the contact pickers, the position and the city. One per screen, made on first use;
// it acts only while its screen lives.

#include "platform/device/LocationManager.h"
#include "platform/ui/ContactPickers.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageCropViewController.h"
#include "platform/ui/ImagePickerController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Image;
}

namespace kvn {

class IndexViewController;

class IndexDeviceBridge : public ui::ImagePickerControllerDelegate,
                          public ui::ImageCropViewControllerDelegate,
                          public ui::PeoplePickerNavigationControllerDelegate,
                          public ui::ContactPickerDelegate,
                          public device::LocationManagerDelegate,
                          public std::enable_shared_from_this<IndexDeviceBridge> {
public:
    using ImageCallback = std::function<void(const std::optional<std::string>& text)>;
    // The customer-service number "openPhone" dials.
    static constexpr const char* kHotline = "10958";
    // The page handler of each side.
    static std::optional<std::string> pageHandlerForSide(const std::string& side);

    explicit IndexDeviceBridge(std::weak_ptr<IndexViewController> screen) : screen_(std::move(screen)) {}

    void upShowImage(const std::string& side);
    const ImageCallback& imageCallback() const { return imageCallback_; }
    void getCamera(const std::string& side);
    void getPhotoAlbum(const std::string& side);
    void showContactView();
    void local_init();
    // The last known position as "longitude, latitude" with six decimals each.
    std::string positionText() const;
    const std::shared_ptr<device::LocationManager>& locationManager() const { return location_; }

    // ui::ImagePickerControllerDelegate
    void imagePickerControllerDidFinishPickingMedia(ui::ImagePickerController& picker,
                                                    const ui::ImagePickerInfo& info) override;
    // ui::ImageCropViewControllerDelegate
    void imageCropViewControllerDidCropImage(ui::ImageCropViewController& controller,
                                             std::shared_ptr<ui::Image> croppedImage) override;
    void imageCropViewControllerDidCancel(ui::ImageCropViewController& controller) override;
    // ui::PeoplePickerNavigationControllerDelegate
    bool peoplePickerShouldContinueAfterSelectingPerson(ui::PeoplePickerNavigationController&,
                                                        const device::AddressBookContact&) override {
        return true;
    }
    bool peoplePickerShouldContinueAfterSelectingPerson(ui::PeoplePickerNavigationController& picker,
                                                        const device::AddressBookContact& person,
                                                        const std::string& property, std::int32_t identifier) override;
    void peoplePickerNavigationControllerDidCancel(ui::PeoplePickerNavigationController& picker) override;
    // ui::ContactPickerDelegate
    void contactPickerDidSelectContactProperty(ui::ContactPickerViewController& picker,
                                               const ui::ContactProperty& property) override;
    void contactPickerDidCancel(ui::ContactPickerViewController& picker) override;
    // device::LocationManagerDelegate
    void locationManagerDidUpdateLocations(device::LocationManager& manager,
                                           const std::vector<device::Location>& locations) override;
    void locationManagerDidFailWithError(device::LocationManager& manager, const device::LocationError& error) override;

    // The city text of a geocoder's places: "name|pinyin" (blanks removed from the
    // pinyin), the name the first place's locality or else its administrative area;
    // empty without a place or a name.
    static std::string cityText(const std::vector<device::Placemark>& places);

private:
    // Sends a picked contact number to the page; false (and the alert) when it is not one.
    bool takeContactNumber(const std::optional<std::string>& number);

    std::weak_ptr<IndexViewController> screen_;
    ImageCallback imageCallback_;
    std::shared_ptr<device::LocationManager> location_;
};

}  // namespace kvn
