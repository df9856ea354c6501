#pragma once
// The ID screens' picture picker: the platform picker (ui::ImagePickerController) with
// the editing step on, opened on the camera (style 0) or the photo library (style 1;
// any other style keeps the platform's default, the library). The confirmed, edited
// picture goes to the pick delegate; cancelling only dismisses the picker.
//
// Three class-level operations keep a picture as a JPEG file directly in Documents
// (the ID screens' saved copies "jvrImage" and "hmjhImage") and read it back.

#include "platform/ui/ImagePickerController.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace ui {
class Image;
}

namespace kvn {

class RVDImagePickerVCDelegate {
public:
    virtual ~RVDImagePickerVCDelegate() = default;
    // The cropped picture the user confirmed.
    virtual void imageChooseFinish(const std::shared_ptr<ui::Image>& image) = 0;
};

class ImagePickerViewController : public ui::ImagePickerController, public ui::ImagePickerControllerDelegate {
public:
    static std::shared_ptr<ImagePickerViewController> initWithImagePickerStyle(int style);

    // Not owned: the opener outlives the picker. Set before presenting it.
    std::weak_ptr<RVDImagePickerVCDelegate> pickDelegate;

    void viewDidLoad() override;
    void imagePickerControllerDidFinishPickingMedia(ui::ImagePickerController& picker,
                                                    const ui::ImagePickerInfo& info) override;

    // JPEG of quality 0.5 written atomically (0600) as Documents/`name`, replacing an
    // earlier file; `resultBlock` gets true when the write succeeded and is not called
    // otherwise. A name that is empty or holds "/" or ".." is refused.
    static void saveImageToSandbox(const std::shared_ptr<ui::Image>& image, const std::string& name,
                                   std::function<void(bool)> resultBlock);
    // The picture in Documents/`name`; none when missing, unreadable or not a picture.
    static std::shared_ptr<ui::Image> loadImageFromSandbox(const std::string& name);
    // Documents joined with `name`.
    static std::filesystem::path filePath(const std::string& name);

    // Whether `name` may name a file directly in Documents.
    static bool isUsableName(const std::string& name);

    // For make(); use initWithImagePickerStyle.
    ImagePickerViewController() = default;

private:
    bool delivered_ = false;
};

}  // namespace kvn
