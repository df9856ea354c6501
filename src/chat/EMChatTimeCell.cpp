/*
 * Builds the time row: a clear cell that cannot be selected, with one centred 12-point grey label
 * 12 high at y 15. The label is as wide as the main screen at the moment setup runs.
 */
#include "chat/EMChatTimeCell.h"

#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace kvn {

std::shared_ptr<EMChatTimeCell> EMChatTimeCell::create() { return ui::View::make<EMChatTimeCell>(); }

void EMChatTimeCell::setup() {
    ui::TableViewCell::setup();
    setBackgroundColor(ui::Color::clear());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    timeLab_ = ui::Label::create(ui::Rect::make(0, 15, ui::Screen::main().size().width, 12));
    timeLab_->setBackgroundColor(ui::Color::clear());
    timeLab_->setTextAlignment(ui::TextAlignment::Center);
    timeLab_->setFont(ui::Font::system(12));
    timeLab_->setTextColor(ui::Color::hex(0x999999));
    contentView()->addSubview(timeLab_);
}

}  // namespace kvn
