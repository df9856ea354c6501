#pragma once
// The picture bubble of a chat row: the picture drawn inside a rounded body with
// an arrow on the sender's side, no bubble picture behind it.

#include "chat/EMChatBaseBubbleView.h"

namespace ui {
class Image;
}

namespace kvn {

class EMChatImageBubbleView : public EMChatBaseBubbleView {
public:
    static constexpr const char* kFallbackImage = "imageDownloadFail.png";

    static std::shared_ptr<EMChatImageBubbleView> create();
    explicit EMChatImageBubbleView(ui::Rect frame = {}) : EMChatBaseBubbleView(frame) {}

    // The picture shown: the user's own picture, else the thumbnail (then the picture),
    // else the fallback.
    const std::shared_ptr<ui::Image>& image() const { return image_; }

    void setModel(const std::shared_ptr<MessageModel>& model) override;
    ui::Size sizeThatFits(ui::Size size) const override;
    void draw(ui::Painter& painter, const ui::Rect& bounds) const override;
    // "kRouterEventImageBubbleTapEventName".
    void bubbleViewPressed(ui::Point point) override;

    // M: the longer side of a picture bubble, screen width / 320 × 99.
    static double maxImageSide();
    // The bubble for a picture of `size`; a side that is not above 0 counts as (M, M).
    static ui::Size bubbleSizeForImageSize(ui::Size size);
    static double heightForBubbleWithObject(const MessageModel& model);

private:
    std::shared_ptr<ui::Image> image_;
};

}  // namespace kvn
