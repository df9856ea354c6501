#pragma once
// The message row of the chat: the head picture on its sender's side, the bubble of
// the message's kind and, for the user's own messages, the delivery indicator with
// its retry button. The bubble kind is fixed when the row is made, so the reuse
// identifier separates every kind.

#include "chat/EMChatBaseBubbleView.h"
#include "chat/MessageModel.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

namespace ui {
class ActivityIndicator;
class Button;
class ImageView;
class Label;
class TableView;
struct IndexPath;
}

namespace kvn {

// The bubble kinds, tested in this order.
enum class ChatBubbleKind { Image, Menu, Card, Satisfaction, Text, None };

class EMChatViewBaseCell : public ui::TableViewCell {
public:
    static constexpr double kHeadSize = 42;
    static constexpr double kHeadPadding = 12;
    static constexpr double kCellPadding = 15;
    static constexpr double kBubbleGap = 8;

    static ChatBubbleKind bubbleKindForMessageModel(const MessageModel& model);
    static std::string cellIdentifierForMessageModel(const MessageModel& model);

    EMChatViewBaseCell(std::shared_ptr<MessageModel> model, std::string identifier);

    const std::shared_ptr<MessageModel>& messageModel() const { return messageModel_; }
    virtual void setMessageModel(const std::shared_ptr<MessageModel>& model);
    const std::shared_ptr<ui::ImageView>& headImageView() const { return headImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<EMChatBaseBubbleView>& bubbleView() const { return bubbleView_; }

    // "kRouterEventChatHeadImageTapEventName".
    void headImagePressed();
    bool canBecomeFirstResponder() const override { return true; }
    void layoutSubviews() override;

protected:
    void setup() override;
    std::shared_ptr<EMChatBaseBubbleView> bubbleView_;

private:
    std::shared_ptr<MessageModel> messageModel_;
    std::shared_ptr<ui::ImageView> headImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
};

class EMChatViewCell : public EMChatViewBaseCell {
public:
    static constexpr double kActivitySize = 20;
    static constexpr double kActivityGap = 5;
    static constexpr double kMinRowHeight = 62;

    static std::shared_ptr<EMChatViewCell> initWithMessageModel(const std::shared_ptr<MessageModel>& model,
                                                                const std::string& identifier);
    EMChatViewCell(std::shared_ptr<MessageModel> model, std::string identifier)
        : EMChatViewBaseCell(std::move(model), std::move(identifier)) {}

    // The bubble of the model's kind; none for video, location and voice.
    static std::shared_ptr<EMChatBaseBubbleView> bubbleViewForMessageModel(const MessageModel& model);
    static double bubbleViewHeightForMessageModel(const MessageModel& model);
    // The row height: the bubble height truncated, plus 15, at least 62 (82 for a
    // received message of a group chat).
    static double tableView(ui::TableView& tableView, const ui::IndexPath& indexPath, const MessageModel& model);

    // None for rows of received messages.
    const std::shared_ptr<ui::View>& activityView() const { return activityView_; }
    const std::shared_ptr<ui::ActivityIndicator>& activtiy() const { return activtiy_; }
    const std::shared_ptr<ui::Button>& retryButton() const { return retryButton_; }

    // "kResendButtonTapEventName" with the row.
    void retryButtonPressed();
    void layoutSubviews() override;

protected:
    void setup() override;

private:
    std::shared_ptr<ui::View> activityView_;
    std::shared_ptr<ui::ActivityIndicator> activtiy_;
    std::shared_ptr<ui::Button> retryButton_;
};

}  // namespace kvn
