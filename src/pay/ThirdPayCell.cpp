/*
 * A summary cell. setup builds two labels, a hidden arrow and a bottom line, and setCellForModel
 * writes the total and the amount to pay, each in two colours. layoutSubviews splits the row at
 * half the screen width.
 */
#include "pay/ThirdPayCell.h"

#include "core/UIColorTheme.h"
#include "platform/foundation/text.h"
#include "platform/ui/AttributedText.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "shell/CustomView.h"

namespace kvn {

namespace {

constexpr double kInset = 15;
constexpr double kFont = 15;
constexpr double kLineHeight = 1;
// The label's leading characters ("总计", "实付") in dark grey.
constexpr std::size_t kLeadUnits = 2;

// The colour ranges are counted in UTF-16 units, measured with utf16Length. The first two units
// take dark grey and the rest take the given colour.
ui::AttributedText twoColours(const std::string& text, std::uint32_t rest) {
    ui::AttributedText attributed(text);
    const std::size_t length = fnd::utf16Length(text);
    // min keeps a text shorter than two units within range, and the second range is added only
    // when text follows the lead.
    const std::size_t lead = std::min(kLeadUnits, length);
    attributed.addColor(0, lead, UIColorTheme::fromHexValue(0x333333));
    if (length > lead) attributed.addColor(lead, length - lead, UIColorTheme::fromHexValue(rest));
    return attributed;
}

}  // namespace

std::shared_ptr<ThirdPayCell> ThirdPayCell::create() { return ui::View::make<ThirdPayCell>(); }

ThirdPayCell::ThirdPayCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {}

void ThirdPayCell::setup() {
    ui::TableViewCell::setup();
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const auto& content = contentView();
    leftLab_ = CustomView::creatLabForColor(UIColorTheme::fromHexValue(0x333333), kFont, ui::TextAlignment::Left, content);
    rightLab_ =
        CustomView::creatLabForColor(UIColorTheme::fromHexValue(0x333333), kFont, ui::TextAlignment::Right, content);
    arrowView_ = ui::ImageView::create(ui::Image::named(kArrowImage));
    arrowView_->setHidden(true);
    content->addSubview(arrowView_);
    lineView_ = ui::View::create();
    lineView_->setBackgroundColor(ui::Color::hex(0xEBEBEB));
    content->addSubview(lineView_);
}

void ThirdPayCell::setCellForModel(const PayMethodModel& model, std::int64_t /*benefitCount*/) {
    // The cashier shows rows of kind 3 only; the benefit count does not change them.
    leftLab_->setAttributedText(twoColours(fnd::format("总计￥%@", model.voucherLeftTitle), 0x666666));
    rightLab_->setAttributedText(twoColours(fnd::format("实付￥%@", model.voucherRightTitle), 0xF74042));
    setNeedsLayout();
}

void ThirdPayCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double width = bounds().width();
    const double height = bounds().height();
    // The left width comes from the screen, not the cell: on a 375-point screen it is 375 / 2 - 30
    // = 157.5.
    const double leftWidth = ui::Screen::main().bounds().width() / 2 - 2 * kInset;
    // Both labels stop 1 point above the bottom, leaving the last point to the line.
    leftLab_->setFrame(ui::Rect::make(kInset, 0, leftWidth, height - kLineHeight));
    // The arrow is hidden and takes no width: the right label ends at the inset.
    const double rightX = kInset + leftWidth;
    // In a 375-point cell the right label runs from x = 15 + 157.5 = 172.5 to 15 points before the
    // edge, so it is 187.5 wide.
    rightLab_->setFrame(ui::Rect::make(rightX, 0, width - kInset - rightX, height - kLineHeight));
    arrowView_->setFrame(ui::Rect::make(width - kInset, (height - 0) / 2, 0, 0));
    lineView_->setFrame(ui::Rect::make(0, height - kLineHeight, width, kLineHeight));
}

}  // namespace kvn
