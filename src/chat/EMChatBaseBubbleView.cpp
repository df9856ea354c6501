/*
 * Builds the common part of every chat bubble. setup adds a custom button as the stretched bubble
 * picture, filling the bounds and taking no touches, and puts a tap recognizer on the view itself.
 * setModel chooses the sender or receiver image pair for the normal and highlighted states, so
 * setup must have run before it. A tap calls the virtual bubbleViewPressed, and routeEvent hands
 * this view, the event name and a map holding the model to UIResponderRouter.
 */
#include "chat/EMChatBaseBubbleView.h"

#include "chat/UIResponderRouter.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

namespace kvn {

namespace {

// Gives null when the named image is missing, and the button then has no background. Example: a
// 40×50 image with caps 17 and 28 gets insets top 28, left 17, bottom 50-28-1=21 and right
// 40-17-1=22. std::max keeps an inset at 0 when the image is smaller than its caps.
std::shared_ptr<ui::Image> stretched(const std::string& name, double leftCap, double topCap) {
    auto image = ui::Image::named(name);
    if (!image) return nullptr;
    const ui::Size size = image->size();
    // A cap leaves the one-point middle that stretches.
    return image->resizableImage(ui::EdgeInsets{topCap, leftCap, std::max(0.0, size.height - topCap - 1),
                                                std::max(0.0, size.width - leftCap - 1)});
}

}  // namespace

double EMChatBaseBubbleView::screenWidth() { return ui::Screen::main().size().width; }

void EMChatBaseBubbleView::setup() {
    ui::View::setup();
    setUserInteractionEnabled(true);
    setBackgroundColor(ui::Color::clear());
    backImageView_ = ui::Button::create(ui::ButtonType::Custom, bounds());
    backImageView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    backImageView_->setClipsToBounds(true);
    // The button takes no touches, so a tap reaches the view's own recognizer.
    backImageView_->setUserInteractionEnabled(false);
    addSubview(backImageView_);
    // The recognizer holds the view only weakly, so the two never keep each other alive; a tap
    // after the view is gone does nothing.
    std::weak_ptr<ui::View> weak = weak_from_this();
    addGestureRecognizer(ui::TapGestureRecognizer::create([weak](ui::GestureRecognizer& recognizer) {
        auto self = std::dynamic_pointer_cast<EMChatBaseBubbleView>(weak.lock());
        if (self) self->bubbleViewPressed(recognizer.locationInView(self.get()));
    }));
}

void EMChatBaseBubbleView::setModel(const std::shared_ptr<MessageModel>& model) {
    model_ = model;
    // A null model is drawn as the receiver's side.
    const bool sender = model && model->isSender;
    if (sender) {
        backImageView_->setBackgroundImage(stretched("我的聊天气泡", 17, 28), ui::ControlStateNormal);
        backImageView_->setBackgroundImage(stretched("我的聊天气泡-点击", 17, 28), ui::ControlStateHighlighted);
    } else {
        backImageView_->setBackgroundImage(stretched("客服聊天气泡", 25, 25), ui::ControlStateNormal);
        backImageView_->setBackgroundImage(stretched("客服聊天气泡-点击", 25, 25), ui::ControlStateHighlighted);
    }
}

void EMChatBaseBubbleView::bubbleViewPressed(ui::Point) { routeEvent(kRouterEventChatCellBubbleTapEventName); }

void EMChatBaseBubbleView::routeEvent(const std::string& name, const std::map<std::string, std::any>& extra) {
    // A "message" key passed in `extra` is overwritten by the model.
    RouterUserInfo info = extra;
    info["message"] = model_;
    UIResponderRouter::routerEventWithName(shared_from_this(), name, info);
}

}  // namespace kvn
