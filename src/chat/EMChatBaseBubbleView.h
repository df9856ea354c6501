#pragma once
// The bubble of a chat row: a view that shows one message model over a stretched
// bubble picture and turns a tap into a router event. The kinds derive from it; each
// answers setModel, sizeThatFits, layout, the tap and the class-level height.

#include "chat/MessageModel.h"
#include "platform/ui/View.h"

#include <memory>

namespace ui {
class Button;
}

namespace kvn {

class EMChatBaseBubbleView : public ui::View {
public:
    // The side of the arrow, taken from the bubble's width.
    static constexpr double kArrowWidth = 8;
    static constexpr double kViewPadding = 14;

    explicit EMChatBaseBubbleView(ui::Rect frame = {}) : ui::View(frame) {}

    const std::shared_ptr<MessageModel>& model() const { return model_; }
    // Shows `model`: the bubble picture of its side, normal and highlighted.
    virtual void setModel(const std::shared_ptr<MessageModel>& model);
    const std::shared_ptr<ui::Button>& backImageView() const { return backImageView_; }

    // A tap at `point` (the bubble's coordinates).
    virtual void bubbleViewPressed(ui::Point point);
    // Sends a router event with {"message": the model} and `extra` up the chain.
    void routeEvent(const std::string& name, const std::map<std::string, std::any>& extra = {});

    // The width of the screen the chat is shown on.
    static double screenWidth();

protected:
    void setup() override;

private:
    std::shared_ptr<MessageModel> model_;
    std::shared_ptr<ui::Button> backImageView_;
};

}  // namespace kvn
