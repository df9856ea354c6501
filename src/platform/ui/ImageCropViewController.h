#pragma once
// A crop screen: the picture fitted under a black bar with "取消" and "完成"; a crop
// rectangle starts as the whole picture and its corners and edges are dragged. "完成"
// tells the delegate of the picture inside the rectangle (whole pixels of the
// picture), "取消" of the cancel; the delegate dismisses the screen.

#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace ui {

class Button;
class CropFrameView;
class Image;
class ImageCropViewController;

class ImageCropViewControllerDelegate {
public:
    virtual ~ImageCropViewControllerDelegate() = default;
    virtual void imageCropViewControllerDidCropImage(ImageCropViewController& controller,
                                                     std::shared_ptr<Image> croppedImage) = 0;
    virtual void imageCropViewControllerDidCancel(ImageCropViewController& controller) = 0;
};

class ImageCropViewController : public ViewController {
public:
    static std::shared_ptr<ImageCropViewController> create(std::shared_ptr<Image> image);

    const std::shared_ptr<Image>& image() const { return image_; }
    void setDelegate(std::weak_ptr<ImageCropViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // --- what a person sees and touches (for tests) ---
    const std::shared_ptr<Button>& cancelButton() const { return cancel_; }
    const std::shared_ptr<Button>& doneButton() const { return done_; }
    const std::shared_ptr<CropFrameView>& cropView() const { return crop_; }
    // The rectangle in pixels of the picture.
    Rect cropRect() const;

    void viewDidLoad() override;
    StatusBarStyle preferredStatusBarStyle() const override { return StatusBarStyle::LightContent; }

    static constexpr double kBarHeight = 64;
    static constexpr double kMargin = 20;

private:
    std::shared_ptr<Image> image_;
    std::weak_ptr<ImageCropViewControllerDelegate> delegate_;
    std::shared_ptr<Button> cancel_, done_;
    std::shared_ptr<CropFrameView> crop_;
};

}  // namespace ui
