#pragma once
// The text bubbles of a chat row: plain text with tappable links, the robot menu
// whose items are tapped to send them back, and the rating invitation with its
// evaluate button.

#include "chat/EMChatBaseBubbleView.h"
#include "platform/foundation/text.h"

#include <string>
#include <vector>

namespace ui {
class Label;
}

namespace kvn {

class EMChatTextBubbleView : public EMChatBaseBubbleView {
public:
    static constexpr double kFontSize = 16;
    static constexpr uint32_t kTextColor = 0x393939;
    static constexpr uint32_t kTappableColor = 0x0645FB;

    // A tappable range of the shown text: a link with its address or a menu item with its text.
    struct Tappable {
        fnd::TextRange range;
        bool isLink = true;
        std::string value;
    };

    static std::shared_ptr<EMChatTextBubbleView> create();
    explicit EMChatTextBubbleView(ui::Rect frame = {}) : EMChatBaseBubbleView(frame) {}

    const std::shared_ptr<ui::Label>& textLabel() const { return textLabel_; }
    const std::vector<Tappable>& tappables() const { return tappables_; }

    void setModel(const std::shared_ptr<MessageModel>& model) override;
    ui::Size sizeThatFits(ui::Size size) const override;
    void layoutSubviews() override;
    // The first range holding the character under the touch: a link sends
    // "kRouterEventTextURLTapEventName", a menu item "kRouterEventMenuTapEventName".
    void bubbleViewPressed(ui::Point point) override;
    // The UTF-16 index of the character under `point` (bubble coordinates); none
    // outside the bubble or the label.
    std::optional<std::size_t> characterIndexAtPoint(ui::Point point) const;

    // The size of `text` in the bubble's font, at the screen width less 137, no height limit.
    static ui::Size textSize(const std::string& text);
    // The height the row reserves: the model's content height + 28.
    static double heightForBubbleWithObject(const MessageModel& model);

protected:
    void setup() override;
    // Shows `text` with the tappable ranges marked.
    void showText(const std::string& text);
    // The bubble size for a text of `textSize`.
    static ui::Size bubbleSizeForText(ui::Size textSize);
    void setTappables(std::vector<Tappable> tappables) { tappables_ = std::move(tappables); }
    // Where the label goes inside `area` (the bubble's bounds less what the kind keeps).
    ui::Rect labelFrameIn(ui::Rect area) const;

private:
    std::shared_ptr<ui::Label> textLabel_;
    std::vector<Tappable> tappables_;
};

class EMChatTextMenuBubbleView : public EMChatTextBubbleView {
public:
    static std::shared_ptr<EMChatTextMenuBubbleView> create();
    explicit EMChatTextMenuBubbleView(ui::Rect frame = {}) : EMChatTextBubbleView(frame) {}

    static bool isMenuMessage(const kit::Message& message);
    // The choice's title, then each text item on a line of its own.
    static std::string _getMessageContent(const kit::Message& message);
    // Writes the menu text into the model's content; the items become the tappable ranges.
    void setModel(const std::shared_ptr<MessageModel>& model) override;
    static double heightForBubbleWithObject(const MessageModel& model);
};

class EMChatSatisfactionBubbleView : public EMChatTextBubbleView {
public:
    // Room below the text for the evaluate button.
    static constexpr double kButtonArea = 75;

    static std::shared_ptr<EMChatSatisfactionBubbleView> create();
    explicit EMChatSatisfactionBubbleView(ui::Rect frame = {}) : EMChatTextBubbleView(frame) {}

    static bool isSatisfactionMessage(const kit::Message& message);
    const std::shared_ptr<ui::Button>& satisfactionBtn() const { return satisfactionBtn_; }

    void setModel(const std::shared_ptr<MessageModel>& model) override;
    ui::Size sizeThatFits(ui::Size size) const override;
    void layoutSubviews() override;
    static double heightForBubbleWithObject(const MessageModel& model);

protected:
    void setup() override;

private:
    std::shared_ptr<ui::Button> satisfactionBtn_;
};

}  // namespace kvn
