/*
 * Builds the panel's three image buttons with captions once, during setup, and turns each tap into
 * a call on a member of the delegate. setup runs the base setup and then setupSubviewsForType,
 * which reads the current frame width to place the buttons. The frame must therefore be set before
 * setup, and setup ends by forcing the height to kHeight. Taps are dropped once the view or its
 * delegate is gone.
 */
#include "chat/DXChatBarMoreView.h"

#include "core/NSLocalizedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

#include <functional>

namespace kvn {

std::shared_ptr<DXChatBarMoreView> DXChatBarMoreView::initWithFrame(ui::Rect frame, int) {
    return ui::View::make<DXChatBarMoreView>(frame);
}

void DXChatBarMoreView::setup() {
    ui::View::setup();
    setupSubviewsForType();
}

void DXChatBarMoreView::setupSubviewsForType() {
    setBackgroundColor(ui::Color::clear());
    const double width = frame().width();
    // Each button's handler captures this weakly, so buttons owned by the view don't keep it alive
    // through their closures.
    std::weak_ptr<ui::View> weak = weak_from_this();
    using Action = void (DXChatBarMoreViewDelegate::*)(DXChatBarMoreView&);
    // Makes a kButtonSize square at top 35 with a highlighted image named after the normal one
    // plus a suffix, and a centred caption 8 points below the button.
    auto make = [&](double x, const char* image, const char* key, Action action) {
        auto button = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(x, 35, kButtonSize, kButtonSize));
        button->setImage(ui::Image::named(image), ui::ControlStateNormal);
        button->setImage(ui::Image::named(std::string(image) + "-点击"), ui::ControlStateHighlighted);
        button->addTarget(
            [weak, action](ui::Control&) {
                // The weak pointer is of the base View type, so it is cast back. An expired
                // pointer yields null and the tap is ignored.
                auto self = std::dynamic_pointer_cast<DXChatBarMoreView>(weak.lock());
                if (!self) return;
                // std::invoke calls the chosen pointer-to-member on the delegate. The delegate's
                // defaults are empty, so an unimplemented action does nothing.
                if (auto target = self->delegate.lock()) std::invoke(action, *target, *self);
            },
            ui::ControlEventTouchUpInside);
        addSubview(button);
        auto label = ui::Label::create(ui::Rect::make(x, button->frame().maxY() + 8, kButtonSize, 20));
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setFont(ui::Font::system(16));
        label->setTextColor(ui::Color::hex(0x666666));
        label->setBackgroundColor(ui::Color::clear());
        label->setText(NSLocalizedString(key));
        addSubview(label);
        return button;
    };
    takePicButton_ = make(32, "拍照", "message.camera", &DXChatBarMoreViewDelegate::moreViewTakePicAction);
    // Centred horizontally: with width 375 it sits at (375 - 67.5) / 2 = 153.75, between the left
    // button at 32 and the right one at 375 - 32 - 67.5 = 275.5.
    photoButton_ = make((width - kButtonSize) / 2, "照片", "message.image", &DXChatBarMoreViewDelegate::moreViewPhotoAction);
    languageButton_ = make(width - 32 - kButtonSize, "常用语", "message.language",
                           &DXChatBarMoreViewDelegate::moreViewLanguageAction);
    // Whatever height was passed in becomes kHeight (259); origin and width are kept.
    ui::Rect f = frame();
    f.size.height = kHeight;
    setFrame(f);
}

}  // namespace kvn
