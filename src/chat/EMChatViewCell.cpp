/*
 * Chooses and lays out the row for one chat message. bubbleKindForMessageModel sorts a model into
 * image, menu, card, rating, text or none, and the identifier, the bubble factory and the height
 * all switch on that kind, so they agree per model. The base cell builds the head picture, the
 * group name label and the bubble in setup, then feeds the bubble the model and sizes it. Layout
 * puts the head on the right for the sender. For the sender's own messages, EMChatViewCell adds a
 * spinner and a retry button that follow the delivery status at each layout.
 */
#include "chat/EMChatViewCell.h"

#include "chat/EMChatCustomBubbleView.h"
#include "chat/EMChatImageBubbleView.h"
#include "chat/EMChatTextBubbleView.h"
#include "chat/MessageExt.h"
#include "chat/UIResponderRouter.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <cmath>

namespace kvn {

// ---- the kind of a row ----

ChatBubbleKind EMChatViewBaseCell::bubbleKindForMessageModel(const MessageModel& model) {
    // Order matters: a menu ext wins over a card's "msgtype" key, and that key wins over a rating
    // invitation. A text model with no message is plain text.
    if (model.type == kit::kMessageBodyImage) return ChatBubbleKind::Image;
    // Body types other than image and text get no bubble.
    if (model.type != kit::kMessageBodyText) return ChatBubbleKind::None;
    if (!model.message) return ChatBubbleKind::Text;
    if (EMChatTextMenuBubbleView::isMenuMessage(*model.message)) return ChatBubbleKind::Menu;
    if (model.message->ext.is_object() && model.message->ext.contains("msgtype")) return ChatBubbleKind::Card;
    if (EMChatSatisfactionBubbleView::isSatisfactionMessage(*model.message)) return ChatBubbleKind::Satisfaction;
    return ChatBubbleKind::Text;
}

std::string EMChatViewBaseCell::cellIdentifierForMessageModel(const MessageModel& model) {
    // A sender's menu message gives "MessageCellSenderMenu" and a receiver's voice message gives
    // "MessageCellReceiverAudio", so each side and bubble kind gets its own identifier.
    std::string identifier = std::string("MessageCell") + (model.isSender ? "Sender" : "Receiver");
    switch (model.type) {
        case kit::kMessageBodyText:
            switch (bubbleKindForMessageModel(model)) {
                case ChatBubbleKind::Menu: return identifier + "Menu";
                case ChatBubbleKind::Card: return identifier + "Custom";
                case ChatBubbleKind::Satisfaction: return identifier + "satisfaction";
                default: return identifier + "Text";
            }
        case kit::kMessageBodyImage: return identifier + "Image";
        case kit::kMessageBodyVideo: return identifier + "Video";
        case kit::kMessageBodyLocation: return identifier + "Location";
        case kit::kMessageBodyVoice: return identifier + "Audio";
        // Other body types get only the side prefix.
        default: return identifier;
    }
}

std::shared_ptr<EMChatBaseBubbleView> EMChatViewCell::bubbleViewForMessageModel(const MessageModel& model) {
    switch (bubbleKindForMessageModel(model)) {
        case ChatBubbleKind::Image: return EMChatImageBubbleView::create();
        case ChatBubbleKind::Menu: return EMChatTextMenuBubbleView::create();
        case ChatBubbleKind::Card: return EMChatCustomBubbleView::create();
        case ChatBubbleKind::Satisfaction: return EMChatSatisfactionBubbleView::create();
        case ChatBubbleKind::Text: return EMChatTextBubbleView::create();
        case ChatBubbleKind::None: return nullptr;
    }
    // Reached only for a value outside the enum.
    return nullptr;
}

double EMChatViewCell::bubbleViewHeightForMessageModel(const MessageModel& model) {
    switch (bubbleKindForMessageModel(model)) {
        case ChatBubbleKind::Image: return EMChatImageBubbleView::heightForBubbleWithObject(model);
        case ChatBubbleKind::Menu: return EMChatTextMenuBubbleView::heightForBubbleWithObject(model);
        case ChatBubbleKind::Card: return EMChatCustomBubbleView::heightForBubbleWithObject(model);
        case ChatBubbleKind::Satisfaction: return EMChatSatisfactionBubbleView::heightForBubbleWithObject(model);
        case ChatBubbleKind::Text: return EMChatTextBubbleView::heightForBubbleWithObject(model);
        case ChatBubbleKind::None: return kHeadSize;  // the head picture only
    }
    return kHeadSize;
}

double EMChatViewCell::tableView(ui::TableView&, const ui::IndexPath&, const MessageModel& model) {
    const double bubble = bubbleViewHeightForMessageModel(model);
    // The bubble height is truncated toward zero (a non-finite height counts as 0) and
    // kCellPadding is added, so 87.6 gives 87 + kCellPadding. The row is at least kMinRowHeight,
    // or 20 more for others' messages in a group, where the name label sits under the head.
    const double height = (std::isfinite(bubble) ? std::trunc(bubble) : 0) + kCellPadding;
    const double least = model.isChatGroup && !model.isSender ? kMinRowHeight + 20 : kMinRowHeight;
    return std::max(height, least);
}

// ---- the row ----

EMChatViewBaseCell::EMChatViewBaseCell(std::shared_ptr<MessageModel> model, std::string identifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(identifier)), messageModel_(std::move(model)) {}

void EMChatViewBaseCell::setup() {
    ui::TableViewCell::setup();
    setBackgroundColor(ui::Color::clear());
    contentView()->setBackgroundColor(ui::Color::clear());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    headImageView_ = ui::ImageView::create(ui::Rect::make(kHeadPadding, kCellPadding, kHeadSize, kHeadSize));
    headImageView_->setBackgroundColor(ui::Color::clear());
    headImageView_->setUserInteractionEnabled(true);
    headImageView_->setCornerRadius(3);
    headImageView_->setClipsToBounds(true);
    // The head tap holds the cell only weakly, so a tap after the cell is gone does nothing.
    std::weak_ptr<ui::View> weak = weak_from_this();
    headImageView_->addGestureRecognizer(ui::TapGestureRecognizer::create([weak](ui::GestureRecognizer&) {
        if (auto self = std::dynamic_pointer_cast<EMChatViewBaseCell>(weak.lock())) self->headImagePressed();
    }));
    contentView()->addSubview(headImageView_);
    nameLabel_ = ui::Label::create();
    nameLabel_->setBackgroundColor(ui::Color::clear());
    nameLabel_->setTextColor(ui::Color::gray());
    nameLabel_->setTextAlignment(ui::TextAlignment::Center);
    nameLabel_->setFont(ui::Font::system(12));
    contentView()->addSubview(nameLabel_);
    // Without a model here no bubble is ever made, and later setMessageModel calls only update the
    // name label.
    if (messageModel_) {
        // The bubble class is fixed by the model given at setup; a later model reuses this bubble.
        bubbleView_ = EMChatViewCell::bubbleViewForMessageModel(*messageModel_);
        if (bubbleView_) contentView()->addSubview(bubbleView_);
        setMessageModel(messageModel_);
    }
}

void EMChatViewBaseCell::setMessageModel(const std::shared_ptr<MessageModel>& model) {
    messageModel_ = model;
    const bool group = model && model->isChatGroup;
    nameLabel_->setHidden(!group);
    // Only other users' messages in a group get this fixed name.
    if (group && !model->isSender) nameLabel_->setText("演示客户");
    if (bubbleView_) {
        bubbleView_->setModel(model);
        // sizeToFit takes the bubble's sizeThatFits, and layoutSubviews keeps that size and moves
        // only the origin.
        bubbleView_->sizeToFit();
    }
    setNeedsLayout();
}

void EMChatViewBaseCell::headImagePressed() {
    UIResponderRouter::routerEventWithName(shared_from_this(), kRouterEventChatHeadImageTapEventName,
                                           {{"message", messageModel_}});
}

void EMChatViewBaseCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const bool sender = messageModel_ && messageModel_->isSender;
    const double width = bounds().width();
    // For the sender, the head is kHeadPadding in from the right edge and the bubble ends
    // kBubbleGap to its left; others have the head on the left and the bubble after it.
    const double headX = sender ? width - kHeadSize - kHeadPadding : kHeadPadding;
    headImageView_->setFrame(ui::Rect::make(headX, kCellPadding, kHeadSize, kHeadSize));
    nameLabel_->setFrame(ui::Rect::make(headX, headImageView_->frame().maxY(), kHeadSize, 20));
    if (!bubbleView_) return;
    const ui::Size size = bubbleView_->frame().size;
    const double x = sender ? headX - size.width - kBubbleGap : kHeadPadding + kHeadSize + kBubbleGap;
    bubbleView_->setFrame(ui::Rect::make(x, kCellPadding, size.width, size.height));
}

std::shared_ptr<EMChatViewCell> EMChatViewCell::initWithMessageModel(const std::shared_ptr<MessageModel>& model,
                                                                     const std::string& identifier) {
    return ui::View::make<EMChatViewCell>(model, identifier);
}

void EMChatViewCell::setup() {
    // The delivery indicator exists before the base shows the model.
    if (messageModel() && messageModel()->isSender) {
        activityView_ = ui::View::create(ui::Rect::make(0, 0, kActivitySize, kActivitySize));
        activityView_->setHidden(true);
        // The retry button and the spinner share the indicator box, both placed at its origin.
        retryButton_ = ui::Button::create(ui::ButtonType::System, ui::Rect::make(0, 0, kActivitySize, kActivitySize));
        retryButton_->setBackgroundImage(ui::Image::named("叹号"), ui::ControlStateNormal);
        std::weak_ptr<ui::View> weak = weak_from_this();
        retryButton_->addTarget(
            [weak](ui::Control&) {
                if (auto self = std::dynamic_pointer_cast<EMChatViewCell>(weak.lock())) self->retryButtonPressed();
            },
            ui::ControlEventTouchUpInside);
        activityView_->addSubview(retryButton_);
        activtiy_ = ui::ActivityIndicator::create(ui::ActivityIndicatorStyle::Gray);
        activtiy_->setBackgroundColor(ui::Color::clear());
        activityView_->addSubview(activtiy_);
    }
    EMChatViewBaseCell::setup();
    // Added after the base's subviews, so it is drawn above the head and the bubble.
    if (activityView_) contentView()->addSubview(activityView_);
}

void EMChatViewCell::retryButtonPressed() {
    // The event carries this cell under kShouldResendCell.
    UIResponderRouter::routerEventWithName(shared_from_this(), kResendButtonTapEventName,
                                           {{kShouldResendCell, std::static_pointer_cast<EMChatViewCell>(
                                                                    shared_from_this())}});
}

void EMChatViewCell::layoutSubviews() {
    EMChatViewBaseCell::layoutSubviews();
    if (!activityView_ || !messageModel()) return;
    // The box goes kActivityGap to the left of the bubble, or of the head when there is no bubble,
    // centred on it: a bubble at y 10, 60 high, puts a box of side s at y 10 + (60 − s)/2.
    const ui::Rect bubble = bubbleView_ ? bubbleView_->frame() : headImageView()->frame();
    activityView_->setFrame(ui::Rect::make(bubble.x() - kActivityGap - kActivitySize,
                                           bubble.y() + (bubble.height() - kActivitySize) / 2, kActivitySize,
                                           kActivitySize));
    // The status is read again at each layout, so a change shows only after the cell lays out
    // again. Delivering shows the spinner, delivered hides the whole box, and failed swaps the
    // spinner for the retry button; any other status leaves the box as it was.
    switch (messageModel()->status()) {
        case kit::kDelivering:
            activityView_->setHidden(false);
            retryButton_->setHidden(true);
            activtiy_->setHidden(false);
            activtiy_->startAnimating();
            break;
        case kit::kDelivered:
            activtiy_->stopAnimating();
            activityView_->setHidden(true);
            break;
        case kit::kDeliveryFailed:
            activityView_->setHidden(false);
            activtiy_->stopAnimating();
            activtiy_->setHidden(true);
            retryButton_->setHidden(false);
            break;
        default: break;
    }
}

}  // namespace kvn
