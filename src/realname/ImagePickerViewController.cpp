/*
 * Makes the platform picker its own delegate, so a confirmed pick arrives in
 * imagePickerControllerDidFinishPickingMedia, which dismisses the picker and forwards the edited
 * picture to the weakly held pick delegate. The delivered_ flag lets only the first finish
 * through. The static save and load operations screen the name with isUsableName before building
 * the Documents path with filePath.
 */
#include "realname/ImagePickerViewController.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace kvn {

namespace {

constexpr double kSaveQuality = 0.5;
// Grey level of the picker's backdrop, set after the base viewDidLoad.
constexpr double kBackgroundWhite = 0.875;

}  // namespace

std::shared_ptr<ImagePickerViewController> ImagePickerViewController::initWithImagePickerStyle(int style) {
    auto picker = ViewController::make<ImagePickerViewController>();
    if (style == 0)
        picker->setSourceType(ui::ImagePickerSourceType::Camera);
    else if (style == 1)
        picker->setSourceType(ui::ImagePickerSourceType::PhotoLibrary);
    return picker;
}

void ImagePickerViewController::viewDidLoad() {
    setAllowsEditing(true);
    // The picker listens to itself; shared_from_this gives the base type, so it is cast down to
    // this class and then to the delegate interface.
    setDelegate(std::static_pointer_cast<ui::ImagePickerControllerDelegate>(
        std::static_pointer_cast<ImagePickerViewController>(shared_from_this())));
    ui::ImagePickerController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white(kBackgroundWhite));
}

void ImagePickerViewController::imagePickerControllerDidFinishPickingMedia(ui::ImagePickerController& picker,
                                                                           const ui::ImagePickerInfo& info) {
    // A second finish callback is dropped outright: no second dismissal and no second delivery.
    if (delivered_) return;
    delivered_ = true;
    picker.dismissViewController(true);
    // The delegate hears of the picture once, on a later turn of the main loop.
    fnd::dispatch::main([weak = pickDelegate, image = info.editedImage] {
        // If the opener is gone by then, the picture is dropped.
        if (auto delegate = weak.lock()) delegate->imageChooseFinish(image);
    });
}

bool ImagePickerViewController::isUsableName(const std::string& name) {
    // The checks are on substrings, so "a..b" is refused as well as "../x"; a NUL byte is refused
    // too, while "jvrImage" passes.
    return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::filesystem::path ImagePickerViewController::filePath(const std::string& name) {
    // No check here; both sandbox operations call isUsableName before building the path.
    return fnd::AppPaths::documents() / name;
}

void ImagePickerViewController::saveImageToSandbox(const std::shared_ptr<ui::Image>& image, const std::string& name,
                                                   std::function<void(bool)> resultBlock) {
    if (!image || !isUsableName(name)) {
        fnd::AppLog::log("picture not saved: no picture or an unusable file name");
        return;
    }
    const auto jpeg = image->jpegData(kSaveQuality);
    // A picture that does not encode ends silently: no log and no resultBlock call.
    if (!jpeg) return;
    // A view over the JPEG buffer, not a copy; it stays valid because jpeg lives until the write
    // returns.
    const std::string_view bytes(reinterpret_cast<const char*>(jpeg->data()), jpeg->size());
    if (!fnd::AppPaths::writeFileAtomically(filePath(name), bytes)) {
        fnd::AppLog::log("picture not saved: " + name);
        return;
    }
    // Called synchronously, before this function returns, and only ever with true.
    if (resultBlock) resultBlock(true);
}

std::shared_ptr<ui::Image> ImagePickerViewController::loadImageFromSandbox(const std::string& name) {
    if (!isUsableName(name)) return nullptr;
    const auto text = fnd::AppPaths::readFile(filePath(name));
    if (!text) return nullptr;
    // fromData yields null when the bytes are not a picture.
    return ui::Image::fromData(fnd::Bytes(text->begin(), text->end()));
}

}  // namespace kvn
