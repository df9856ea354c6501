/*
 * Builds the picture bubble. Its size is the model's picture size scaled so that the longer side
 * is M (screen width/320×99), plus the arrow width. It draws its picture clipped to a rounded body
 * and an arrow, instead of using the base's bubble images. setModel clears both background images,
 * picks the picture and asks for a redraw, and draw reads that picture and the model's side. The
 * row height and sizeThatFits both go through bubbleSizeForImageSize, so the two agree for the
 * same model.
 */
#include "chat/EMChatImageBubbleView.h"

#include "chat/UIResponderRouter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Painter.h"

#include <cmath>

namespace kvn {

std::shared_ptr<EMChatImageBubbleView> EMChatImageBubbleView::create() {
    return ui::View::make<EMChatImageBubbleView>();
}

// On a 375-point-wide screen: 375/320×99 ≈ 116.0.
double EMChatImageBubbleView::maxImageSide() { return screenWidth() / 320 * 99; }

ui::Size EMChatImageBubbleView::bubbleSizeForImageSize(ui::Size size) {
    const double m = maxImageSide();
    double w = size.width, h = size.height;
    // NaN fails both comparisons, so zero, negative, NaN and infinite sides all become a square
    // M×M.
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) w = h = m;
    // With M = 99, a 200×100 picture gives 99+8 = 107 wide by 100×99/200 = 49.5 high, and a
    // 100×200 picture gives 57.5 by 99. Equal sides take the second branch, giving (M+8, M).
    if (w > h) return ui::Size{m + kArrowWidth, h * m / w};
    return ui::Size{w * m / h + kArrowWidth, m};
}

double EMChatImageBubbleView::heightForBubbleWithObject(const MessageModel& model) {
    return bubbleSizeForImageSize(ui::Size{model.size.width, model.size.height}).height;
}

void EMChatImageBubbleView::setModel(const std::shared_ptr<MessageModel>& model) {
    EMChatBaseBubbleView::setModel(model);
    // The bubble draws its picture itself.
    backImageView()->setBackgroundImage(nullptr, ui::ControlStateNormal);
    backImageView()->setBackgroundImage(nullptr, ui::ControlStateHighlighted);
    image_.reset();
    // The sender gets the full picture; other users get the thumbnail when there is one.
    if (model) image_ = model->isSender ? model->image : (model->thumbnailImage ? model->thumbnailImage : model->image);
    if (!image_) image_ = ui::Image::named(kFallbackImage);
    setNeedsDisplay();
}

ui::Size EMChatImageBubbleView::sizeThatFits(ui::Size) const {
    return bubbleSizeForImageSize(model() ? ui::Size{model()->size.width, model()->size.height} : ui::Size{});
}

void EMChatImageBubbleView::draw(ui::Painter& painter, const ui::Rect& bounds) const {
    if (!image_) return;
    const double w = bounds.width(), h = bounds.height(), r = 5;
    // The arrow needs y up to 28 and the body needs the width beyond both arrow margins; below
    // these sizes nothing is drawn.
    if (!(w > 2 * kArrowWidth) || !(h > 28)) return;
    const bool sender = model() && model()->isSender;
    // save and restore limit the clip to this one drawing.
    painter.save();
    painter.beginPath();
    // The body: from x 8 to width - 8, corners of radius 5.
    const double left = kArrowWidth, right = w - kArrowWidth;
    painter.moveTo({left + r, 0});
    painter.addArc({right - r, r}, r, -M_PI / 2, 0);
    painter.addArc({right - r, h - r}, r, 0, M_PI / 2);
    painter.addArc({left + r, h - r}, r, M_PI / 2, M_PI);
    painter.addArc({left + r, r}, r, M_PI, 3 * M_PI / 2);
    painter.closePath();
    // The arrow on the sender's side.
    if (sender) {
        // The arrow is 6 points deep, from y 16 to y 28, and is a second closed subpath of the
        // same path, so the clip keeps both the body and the arrow.
        painter.moveTo({w - 8, 16});
        painter.lineTo({w - 2, 22});
        painter.lineTo({w - 8, 28});
    } else {
        painter.moveTo({8, 16});
        painter.lineTo({2, 22});
        painter.lineTo({8, 28});
    }
    painter.closePath();
    painter.clipPath();
    // The picture is stretched over the whole bounds, and only the clipped shape shows.
    painter.drawImage(*image_, bounds);
    painter.restore();
}

void EMChatImageBubbleView::bubbleViewPressed(ui::Point) { routeEvent(kRouterEventImageBubbleTapEventName); }

}  // namespace kvn
