/*
 * A two-label cell. setup creates a bold title with fixed text and a one-line name label, and
 * setCellName fills in the name and asks for layout. layoutSubviews then stacks the two labels by
 * their fitted heights.
 */
#include "pay/FirstPayCell.h"

#include "core/UIColorTheme.h"
#include "platform/ui/Label.h"
#include "shell/CustomView.h"

namespace kvn {

namespace {

constexpr double kLeft = 15;
constexpr double kTitleTop = 18;
constexpr double kGap = 5;
constexpr double kTitleFont = 15;
constexpr double kNameFont = 14;

}  // namespace

std::shared_ptr<FirstPayCell> FirstPayCell::create() { return ui::View::make<FirstPayCell>(); }

FirstPayCell::FirstPayCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {}

void FirstPayCell::setup() {
    ui::TableViewCell::setup();
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    titleLab_ = CustomView::creatLabForColorBold(UIColorTheme::fromHexValue(0x333333), kTitleFont,
                                                 ui::TextAlignment::Left, contentView());
    titleLab_->setText(kTitle);
    nameLab_ = CustomView::creatLabForColor(UIColorTheme::fromHexValue(0x666666), kNameFont, ui::TextAlignment::Left,
                                            contentView());
    nameLab_->setNumberOfLines(1);
}

void FirstPayCell::setCellName(const std::string& name) {
    nameLab_->setText(name);
    setNeedsLayout();
}

void FirstPayCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    // Both labels get the cell width less 15 points on each side, so a 375-point cell gives 345.
    const double width = bounds().width() - 2 * kLeft;
    // A height of 0 in the size asks only for the height the text needs at that width.
    const double titleHeight = titleLab_->sizeThatFits(ui::Size{width, 0}).height;
    titleLab_->setFrame(ui::Rect::make(kLeft, kTitleTop, width, titleHeight));
    const double nameHeight = nameLab_->sizeThatFits(ui::Size{width, 0}).height;
    // The name's top follows the title's fitted height, for example 18 + 18 + 5 = 41 for an
    // 18-point title.
    nameLab_->setFrame(ui::Rect::make(kLeft, kTitleTop + titleHeight + kGap, width, nameHeight));
}

}  // namespace kvn
