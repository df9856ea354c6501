/*
 * Builds the order or tracking card bubble. setup creates four labels and a picture, setModel
 * fills them from the card parsed from the message's ext, and layoutSubviews stacks them at fixed
 * offsets. Whether the card is an order decides both the title line and the height: 138 for an
 * order and 118 otherwise. sizeThatFits and the static row height give the same value for the same
 * message. bubbleViewPressed is an empty override, so the base's tap event is never routed.
 */
#include "chat/EMChatCustomBubbleView.h"

#include "chat/MessageExt.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace kvn {

namespace {

std::shared_ptr<ui::Label> cardLabel(double fontSize) {
    auto label = ui::Label::create();
    label->setFont(ui::Font::system(fontSize));
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

}  // namespace

std::shared_ptr<EMChatCustomBubbleView> EMChatCustomBubbleView::create() {
    return ui::View::make<EMChatCustomBubbleView>();
}

void EMChatCustomBubbleView::setup() {
    EMChatBaseBubbleView::setup();
    // This text is replaced by the card's title as soon as setModel runs.
    topLabel_ = cardLabel(14);
    topLabel_->setText("我正在看");
    titleLabel_ = cardLabel(12);
    nameLabel_ = cardLabel(13);
    nameLabel_->setNumberOfLines(2);
    priceLabel_ = cardLabel(13);
    priceLabel_->setTextColor(ui::Color::red());
    cimageView_ = ui::ImageView::create();
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{topLabel_, titleLabel_, cimageView_,
                                                                             nameLabel_, priceLabel_})
        addSubview(view);
}

bool EMChatCustomBubbleView::isOrder() const {
    // Parses the ext again on every call, layout included; a missing model or message counts as
    // tracking.
    return model() && model()->message && ServiceCardExt::card(model()->message->ext).isOrder;
}

double EMChatCustomBubbleView::heightForBubbleWithObject(const MessageModel& model) {
    return model.message && ServiceCardExt::card(model.message->ext).isOrder ? kOrderHeight : kTrackHeight;
}

void EMChatCustomBubbleView::setModel(const std::shared_ptr<MessageModel>& model) {
    EMChatBaseBubbleView::setModel(model);
    // With no model or message a default Card is used, so the labels get its default strings.
    const auto card = model && model->message ? ServiceCardExt::card(model->message->ext) : ServiceCardExt::Card{};
    topLabel_->setText(card.title);
    titleLabel_->setText(card.orderTitle);
    nameLabel_->setText(card.desc);
    priceLabel_->setText(card.price);
    // An empty image name and a name that fails to load both fall back to the card's fallback
    // picture; if that also fails, the view shows no picture.
    auto picture = ui::Image::named(card.imageName.empty() ? ServiceCardExt::kFallbackImage : card.imageName);
    if (!picture) picture = ui::Image::named(ServiceCardExt::kFallbackImage);
    cimageView_->setImage(picture);
}

ui::Size EMChatCustomBubbleView::sizeThatFits(ui::Size) const {
    return ui::Size{kWidth, isOrder() ? kOrderHeight : kTrackHeight};
}

void EMChatCustomBubbleView::layoutSubviews() {
    const double width = bounds().width();
    topLabel_->setFrame(ui::Rect::make(10, 5, 100, 20));
    titleLabel_->setFrame(ui::Rect::make(10, 25, width - 20, isOrder() ? 20 : 0));
    // A label of no height shows nothing.
    titleLabel_->setHidden(!isOrder());
    // The hidden title is 0 high, so `below` is 25+5=30 for tracking and 25+20+5=50 for an order.
    // The 70-point picture then ends at 100 or 120, which is 18 short of the 118 or 138 height in
    // both cases.
    const double below = titleLabel_->frame().maxY() + 5;
    cimageView_->setFrame(ui::Rect::make(10, below, 40, 70));
    nameLabel_->setFrame(ui::Rect::make(cimageView_->frame().maxX() + 5, below, 150, 35));
    // The price goes 5 below the name's bottom, at below+40, beside the picture.
    priceLabel_->setFrame(ui::Rect::make(cimageView_->frame().maxX() + 5, nameLabel_->frame().maxY() + 5, 150, 15));
}

}  // namespace kvn
