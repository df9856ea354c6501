#pragma once
// The time row of the chat: one centred grey line.

#include "platform/ui/TableViewCell.h"

namespace ui {
class Label;
}

namespace kvn {

class EMChatTimeCell : public ui::TableViewCell {
public:
    static constexpr const char* kIdentifier = "MessageCellTime";
    static constexpr double kHeight = 35;

    static std::shared_ptr<EMChatTimeCell> create();
    EMChatTimeCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kIdentifier) {}

    const std::shared_ptr<ui::Label>& timeLab() const { return timeLab_; }

protected:
    void setup() override;

private:
    std::shared_ptr<ui::Label> timeLab_;
};

}  // namespace kvn
