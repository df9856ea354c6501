#pragma once
// A row of the message centre: an icon, a bold title and a detail text of any
// number of lines, over a 1-point line along the bottom. It shows a stored push
// message (the text, with a dot on the icon while unread) or the customer-service
// conversation's latest chat message ("您的客服" and the message's first body).
// The cell shows no time or date.
//
//   icon    left 15, centred vertically; 26 × 24 (stored), 23 × 20 (chat), else 22 × 22
//   title   bold system 14, #555555; left = icon's right + 15; top 10 (0 when empty)
//   detail  system 13, #555555; left with the title; width = screen width − 75;
//           top = title's bottom + 5 (+ 15 when the title is empty); 12 above the bottom

#include <memory>
#include <string>
#include <variant>

#include "platform/ui/TableViewCell.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

namespace kit {
struct Message;
}

namespace kvn {

struct NewInfomationModel;

// One element of the message centre's list: a stored message or a chat message
// (none: an empty row).
using MessageRow = std::variant<std::monostate, std::shared_ptr<NewInfomationModel>, std::shared_ptr<kit::Message>>;

class MessageViewCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "MessageViewCell";
    static constexpr const char* kChatTitle = "您的客服";
    static constexpr const char* kPictureText = "[图片]";

    static std::shared_ptr<MessageViewCell> create(ui::TableViewCellStyle style = ui::TableViewCellStyle::Subtitle,
                                                   const std::string& reuseIdentifier = kReuseIdentifier);
    explicit MessageViewCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Subtitle,
                             std::string reuseIdentifier = kReuseIdentifier);

    // Fills the cell from either kind of row.
    void setCellForModel(const MessageRow& model);

    // The height the layout gives for the content filled in now (the detail is as wide
    // as the screen less 75 points, whatever the cell's width).
    double contentHeight() const;

    const std::shared_ptr<ui::ImageView>& iconImageView() const { return iconImageView_; }
    const std::shared_ptr<ui::Label>& titleLab() const { return titleLab_; }
    const std::shared_ptr<ui::Label>& detailLab() const { return detailLab_; }
    const std::shared_ptr<ui::View>& lineView() const { return lineView_; }
    // The picture name the icon shows ("" for none).
    const std::string& iconName() const { return iconName_; }

    void layoutSubviews() override;

protected:
    void setup() override;

private:
    struct Layout {
        ui::Rect icon;
        ui::Rect title;
        ui::Rect detail;
        double height = 0;
    };
    Layout computeLayout(double cellHeight) const;
    void setIcon(const std::string& name, double width, double height);

    std::shared_ptr<ui::ImageView> iconImageView_;
    std::shared_ptr<ui::Label> titleLab_;
    std::shared_ptr<ui::Label> detailLab_;
    std::shared_ptr<ui::View> lineView_;
    std::string iconName_;
    ui::Size iconSize_{22, 22};
};

}  // namespace kvn
