/*
 * Builds the tile in setup. The icon, the name and description labels and a hidden VIP mark go in
 * the content view, while the ribbon triangle and its white 8pt label go on the cell itself,
 * turned for the left corner. showDiscountCorner adds a triangle given by the caller to the
 * content view and makes it colorBgView_. It then moves and turns the existing label for the
 * chosen corner and brings the label to the front of the cell's subviews so it draws above.
 */
#include "my/MyMidCollectionViewCell.h"

#include "home/TrangleCustomView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace kvn {

void MyMidCollectionViewCell::setup() {
    ui::CollectionViewCell::setup();
    setBackgroundColor(ui::Color::white());
    const auto& content = contentView();
    imgTB_ = ui::ImageView::create(ui::Rect::make(16, 18, 24, 24));
    content->addSubview(imgTB_);
    lblName_ = ui::Label::create(ui::Rect::make(56, 18, 100, 16));
    lblName_->setBackgroundColor(ui::Color::clear());
    lblName_->setFont(ui::Font::system(15));
    lblName_->setTextColor(ui::Color::hex(0x333333));
    content->addSubview(lblName_);
    lblDescription_ = ui::Label::create(ui::Rect::make(56, 38, 100, 16));
    lblDescription_->setBackgroundColor(ui::Color::clear());
    lblDescription_->setTextColor(ui::Color::hex(0x555555));
    lblDescription_->setFont(ui::Font::system(12));
    content->addSubview(lblDescription_);
    // The VIP mark sits after the tile's name.
    vipmemberImg_ = ui::ImageView::create(ui::Rect::make(124, 18, 16, 16));
    vipmemberImg_->setImage(ui::Image::named("member_ic_vip_svip.png"));
    // Only a caller can show it, through vipmemberImg().
    vipmemberImg_->setHidden(true);
    content->addSubview(vipmemberImg_);

    colorBgView_ = TrangleCustomView::create(ui::Rect::make(0, 0, 30, 25));
    addSubview(colorBgView_);
    colorLbl_ = ui::Label::create(ui::Rect::make(-20, 5, 60, 10));
    colorLbl_->setTextAlignment(ui::TextAlignment::Center);
    colorLbl_->setText("");
    colorLbl_->setTextColor(ui::Color::white());
    colorLbl_->setFont(ui::Font::system(8));
    colorLbl_->setTransformAngle(kLeftAngle);
    addSubview(colorLbl_);
}

void MyMidCollectionViewCell::showDiscountCorner(const std::shared_ptr<TrangleCustomView>& corner, bool left,
                                                 double tileWidth) {
    contentView()->addSubview(corner);
    colorBgView_ = corner;
    // The turn is cleared before the frame is set and set again afterwards, so each new frame is
    // applied to an unturned label.
    colorLbl_->setTransformAngle(0);
    if (left) {
        corner->setFrame(ui::Rect::make(0, 0, 30, 25));
        colorLbl_->setFrame(ui::Rect::make(-20, 5, 60, 10));
        colorLbl_->setTransformAngle(kLeftAngle);
    } else {
        // Right corner with a tileWidth of 170: the triangle spans x 140 to 170 and the label
        // spans x 130 to 190.
        corner->setFrame(ui::Rect::make(tileWidth - 30, 0, 30, 25));
        colorLbl_->setFrame(ui::Rect::make(tileWidth - 40, 5, 60, 10));
        colorLbl_->setTransformAngle(kRightAngle);
    }
    corner->setHidden(false);
    colorLbl_->setHidden(false);
    bringSubviewToFront(colorLbl_);
}

void MyMidCollectionViewCell::setCellSelectedColor(bool on) {
    selectedColorOn_ = on;
    auto background = ui::View::create(bounds());
    background->setBackgroundColor(on ? ui::Color::rgba(239 / 255.0, 239 / 255.0, 239 / 255.0) : ui::Color::white());
    setSelectedBackgroundView(background);
}

}  // namespace kvn
