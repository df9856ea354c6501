/*
 * A pay-option cell. setup builds an icon, four labels, a selection mark and a bottom line once.
 * setCellForModel fills them from a PayMethodModel and the selected flag and records the two
 * picture names, and layoutSubviews places each view at fixed offsets, sizing the labels to their
 * text.
 */
#include "pay/SecondPayCell.h"

#include "core/UIColorTheme.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "shell/CustomView.h"

namespace kvn {

namespace {

constexpr double kIconLeft = 15;
constexpr double kTitleLeft = 66;
constexpr double kTitleTop = 24;
constexpr double kDetailGap = 5;
constexpr double kBenefitLeft = 169;
constexpr double kHintBottom = 16;
constexpr double kMarkSize = 22;
constexpr double kMarkRight = 15;
constexpr double kLineHeight = 1;

// Each label is sized by sizeThatFits with a zero size, so its frame follows its text and not the
// cell width.
ui::Size fitted(const ui::Label& label) { return label.sizeThatFits(ui::Size{0, 0}); }

}  // namespace

std::shared_ptr<SecondPayCell> SecondPayCell::create() { return ui::View::make<SecondPayCell>(); }

SecondPayCell::SecondPayCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {}

void SecondPayCell::setup() {
    ui::TableViewCell::setup();
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const auto& content = contentView();
    iconView_ = ui::ImageView::create();
    content->addSubview(iconView_);
    titleLab_ = CustomView::creatLabForColor(ui::Color::hex(0x000000), 15, ui::TextAlignment::Left, content);
    detailLab_ = CustomView::creatLabForColor(UIColorTheme::fromHexValue(0x999999), 12, ui::TextAlignment::Left, content);
    benefitLab_ = CustomView::creatLabForColor(UIColorTheme::fromHexValue(0xF74042), 13, ui::TextAlignment::Left, content);
    hintLab_ = CustomView::creatLabForColor(UIColorTheme::fromHexValue(0x666666), 10, ui::TextAlignment::Center, content);
    // The hint text is fixed here; setCellForModel only shows or hides it.
    hintLab_->setText(kHint);
    hintLab_->setHidden(true);
    selectView_ = ui::ImageView::create();
    content->addSubview(selectView_);
    lineView_ = ui::View::create();
    lineView_->setBackgroundColor(ui::Color::hex(0xEBEBEB));
    content->addSubview(lineView_);
}

void SecondPayCell::setCellForModel(const PayMethodModel& model, bool selectBl) {
    iconName_ = model.methodIconImg;
    // An empty icon name sets no picture, so layoutSubviews gives the icon a 0 × 0 frame.
    iconView_->setImage(iconName_.empty() ? nullptr : ui::Image::named(iconName_));
    titleLab_->setText(model.methodTitle);
    detailLab_->setText(model.methodDetail);
    benefitLab_->setText(model.benefitTitle);
    hintLab_->setHidden(!model.isBenefitHint);
    // The mark's name is kept so that selectImageName() reports which picture is shown.
    selectName_ = selectBl ? kSelectedImage : kUnselectedImage;
    selectView_->setImage(ui::Image::named(selectName_));
    // Texts of different lengths change the fitted frames, so layout is redone after every fill.
    setNeedsLayout();
}

void SecondPayCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double width = bounds().width();
    const double height = bounds().height();

    const auto icon = iconView_->image();
    // The icon's frame takes the picture's own size; with no picture it shrinks to a point at the
    // vertical centre.
    const ui::Size iconSize = icon ? icon->size() : ui::Size{0, 0};
    iconView_->setFrame(ui::Rect::make(kIconLeft, (height - iconSize.height) / 2, iconSize.width, iconSize.height));

    const ui::Size title = fitted(*titleLab_);
    titleLab_->setFrame(ui::Rect::make(kTitleLeft, kTitleTop, title.width, title.height));
    const ui::Size detail = fitted(*detailLab_);
    // The detail line starts at 24 + the title's height + 5, for example 24 + 18 + 5 = 47.
    detailLab_->setFrame(ui::Rect::make(kTitleLeft, kTitleTop + title.height + kDetailGap, detail.width, detail.height));

    const ui::Size benefit = fitted(*benefitLab_);
    benefitLab_->setFrame(ui::Rect::make(kBenefitLeft, (height - benefit.height) / 2, benefit.width, benefit.height));
    const ui::Size hint = fitted(*hintLab_);
    // The hint is centred under the promotion text. A 40-point text has its centre at 169 + 20 =
    // 189, so a 44-point hint starts at 167.
    const double benefitCentre = kBenefitLeft + benefit.width / 2;
    // The hint's bottom sits 16 points above the cell's bottom, so in a 75-point row a 12-point
    // hint starts at 47.
    hintLab_->setFrame(
        ui::Rect::make(benefitCentre - hint.width / 2, height - kHintBottom - hint.height, hint.width, hint.height));

    // In a 375 × 75 cell the 22-point mark sits at (338, 26.5).
    selectView_->setFrame(
        ui::Rect::make(width - kMarkRight - kMarkSize, (height - kMarkSize) / 2, kMarkSize, kMarkSize));
    // The line takes the cell's last point, so it overlaps any view laid out to the full height.
    lineView_->setFrame(ui::Rect::make(0, height - kLineHeight, width, kLineHeight));
}

}  // namespace kvn
