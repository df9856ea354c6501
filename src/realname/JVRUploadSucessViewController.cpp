/*
 * Builds a fixed page in createUI, which runs once from viewDidLoad. It shows a picture just below
 * the bar and a full-width red button centred vertically; tapping the button pops one screen.
 */
#include "realname/JVRUploadSucessViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"

namespace kvn {

namespace {

constexpr double kPictureHeight = 200;
constexpr double kButtonHeight = 44;

}  // namespace

std::shared_ptr<JVRUploadSucessViewController> JVRUploadSucessViewController::create() {
    return ViewController::make<JVRUploadSucessViewController>();
}

void JVRUploadSucessViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    setTitle("上传成功");
    createNavigationBarWithTitle("上传成功");
    view()->setBackgroundColor(ui::Color::hex(0xF0F0F0));
    createUI();
}

void JVRUploadSucessViewController::createUI() {
    const auto bounds = view()->bounds();
    picture_ = ui::ImageView::create(ui::Rect::make(0, kBarHeight, bounds.width(), kPictureHeight));
    picture_->setImage(ui::Image::named("verify_pic_finish"));
    view()->addSubview(picture_);

    // The button is centred vertically; for example, a view 667 high puts it at y = (667 - 44) / 2
    // = 311.5.
    sureBtn_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(16, (bounds.height() - kButtonHeight) / 2,
                                                                         bounds.width() - 32, kButtonHeight));
    sureBtn_->setTitle("确定");
    sureBtn_->setTitleColor(ui::Color::white());
    sureBtn_->setFont(ui::Font::system(isNarrowScreen() ? 15 : 16));
    sureBtn_->setBackgroundColor(ui::Color::hex(0xF64141));
    sureBtn_->setCornerRadius(4);
    // The target holds the controller weakly, so the button does not keep it alive, and a tap
    // after the controller is gone does nothing.
    std::weak_ptr<JVRUploadSucessViewController> weak =
        std::static_pointer_cast<JVRUploadSucessViewController>(shared_from_this());
    sureBtn_->addTarget([weak](ui::Control&) { if (auto self = weak.lock()) self->sureBtnClick(); },
                        ui::ControlEventTouchUpInside);
    view()->addSubview(sureBtn_);
}

void JVRUploadSucessViewController::sureBtnClick() {
    // Nothing happens when the page is not inside a navigation controller.
    if (auto navigation = navigationController()) navigation->popViewController(true);
}

}  // namespace kvn
