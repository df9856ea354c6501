/*
 * Builds the crop screen when its view loads. It hides the navigation bar and fits the picture
 * inside a margin below the top bar. A free-form CropFrameView is laid over everything under the
 * bar, and the two bar buttons are wired to the delegate. cropRect turns the frame's rectangle
 * into pixels of the picture, and the done button crops with it, handing over the uncropped
 * picture when cropping yields nothing.
 */
#include "platform/ui/ImageCropViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/CropFrameView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerBars.h"

namespace ui {

std::shared_ptr<ImageCropViewController> ImageCropViewController::create(std::shared_ptr<Image> image) {
    auto controller = ViewController::make<ImageCropViewController>();
    controller->image_ = std::move(image);
    return controller;
}

// Empty until viewDidLoad has made the crop view, or when there is no picture.
Rect ImageCropViewController::cropRect() const {
    if (!crop_ || !image_) return {};
    return crop_->cropPixels(image_->pixelWidth(), image_->pixelHeight());
}

void ImageCropViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(true);
    const Rect b = view()->bounds();
    view()->setBackgroundColor(Color::black());

    // Area inside a kMargin border below the bar; bounds of 320×568 give x 20, y 84, width 280,
    // height 464.
    const Rect area = Rect::make(kMargin, kBarHeight + kMargin, b.width() - 2 * kMargin,
                                 b.height() - kBarHeight - 2 * kMargin);
    auto shown = ImageView::create(area);
    shown->setContentMode(ContentMode::AspectFit);
    shown->setImage(image_);
    view()->addSubview(shown);
    // The picture's rectangle as the aspect-fit image view draws it; with no picture, a zero-size
    // rectangle at the area's centre.
    const Rect picture = image_ ? PickerBars::aspectFitRect(image_->size(), area) : Rect::make(area.midX(), area.midY(), 0, 0);
    // The crop view starts at the bar's bottom edge, so the picture rectangle is shifted up by
    // kBarHeight into its coordinates.
    crop_ = CropFrameView::create(CropFrameView::Mode::Free, Rect::make(0, kBarHeight, b.width(), b.height() - kBarHeight),
                                  picture.offsetBy(0, -kBarHeight));
    view()->addSubview(crop_);

    auto bar = View::create(Rect::make(0, 0, b.width(), kBarHeight));
    bar->setBackgroundColor(Color::hex(0x111111));
    view()->addSubview(bar);
    // The handlers hold the controller only weakly, so the buttons it owns do not keep it alive.
    auto weak = std::weak_ptr<ImageCropViewController>(std::static_pointer_cast<ImageCropViewController>(shared_from_this()));
    cancel_ = PickerBars::textButton("取消", Rect::make(8, 20, 60, 44), Color::white(), [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate_.lock()) d->imageCropViewControllerDidCancel(*self);
    });
    done_ = PickerBars::textButton("完成", Rect::make(b.width() - 68, 20, 60, 44), Color::hex(0xFFCC00), [weak] {
        auto self = weak.lock();
        if (!self || !self->image_) return;
        auto cropped = self->image_->cropped(self->cropRect());
        if (auto d = self->delegate_.lock()) d->imageCropViewControllerDidCropImage(*self, cropped ? cropped : self->image_);
    });
    bar->addSubview(cancel_);
    bar->addSubview(done_);
}

}  // namespace ui
