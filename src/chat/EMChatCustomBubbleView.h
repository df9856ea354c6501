#pragma once
// The order or tracking card of a chat row: a top line, the order's title, a
// picture, the description and the price. A tap does nothing.

#include "chat/EMChatBaseBubbleView.h"

namespace ui {
class ImageView;
class Label;
}

namespace kvn {

class EMChatCustomBubbleView : public EMChatBaseBubbleView {
public:
    static constexpr double kWidth = 232;
    static constexpr double kOrderHeight = 138;
    static constexpr double kTrackHeight = 118;

    static std::shared_ptr<EMChatCustomBubbleView> create();
    explicit EMChatCustomBubbleView(ui::Rect frame = {}) : EMChatBaseBubbleView(frame) {}

    const std::shared_ptr<ui::Label>& topLabel() const { return topLabel_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::ImageView>& cimageView() const { return cimageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& priceLabel() const { return priceLabel_; }

    void setModel(const std::shared_ptr<MessageModel>& model) override;
    ui::Size sizeThatFits(ui::Size size) const override;
    void layoutSubviews() override;
    void bubbleViewPressed(ui::Point) override {}
    static double heightForBubbleWithObject(const MessageModel& model);

protected:
    void setup() override;

private:
    bool isOrder() const;

    std::shared_ptr<ui::Label> topLabel_, titleLabel_, nameLabel_, priceLabel_;
    std::shared_ptr<ui::ImageView> cimageView_;
};

}  // namespace kvn
