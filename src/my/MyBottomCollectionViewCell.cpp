/*
 * Builds the row once in setup: an icon at the left, a 16pt text label, an arrow 40 points in from
 * the screen's right edge, and a right-aligned description just left of the arrow.
 * setCellSelectedColor installs a new selected-background view on each call.
 */
#include "my/MyBottomCollectionViewCell.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace kvn {

void MyBottomCollectionViewCell::setup() {
    ui::CollectionViewCell::setup();
    setBackgroundColor(ui::Color::white());
    const double width = ui::Screen::main().bounds().width();
    const auto& content = contentView();
    imgTB_ = ui::ImageView::create(ui::Rect::make(16, 12, 24, 24));
    content->addSubview(imgTB_);
    lblText_ = ui::Label::create(ui::Rect::make(56, 0, 150, 48));
    lblText_->setTextColor(ui::Color::hex(0x333333));
    lblText_->setFont(ui::Font::system(16));
    content->addSubview(lblText_);
    imgJT_ = ui::ImageView::create(ui::Rect::make(width - 40, 12, 24, 24));
    imgJT_->setImage(ui::Image::named("my-右箭头.png"));
    content->addSubview(imgJT_);
    // On a 375-wide screen the arrow's x is 335, so the description spans x 225 to 325 and ends 10
    // points before the arrow.
    lblDescription_ = ui::Label::create(ui::Rect::make(imgJT_->frame().x() - 110, 0, 100, 48));
    lblDescription_->setBackgroundColor(ui::Color::clear());
    lblDescription_->setTextColor(ui::Color::hex(0x555555));
    lblDescription_->setFont(ui::Font::system(14));
    lblDescription_->setTextAlignment(ui::TextAlignment::Right);
    content->addSubview(lblDescription_);
}

void MyBottomCollectionViewCell::setCellSelectedColor(bool on) {
    selectedColorOn_ = on;
    auto background = ui::View::create(bounds());
    background->setBackgroundColor(on ? ui::Color::rgba(239 / 255.0, 239 / 255.0, 239 / 255.0) : ui::Color::white());
    setSelectedBackgroundView(background);
}

void MyBottomCollectionViewCell::removeRowAccessories() {
    // A local copy is taken before the loop, because the loop removes views from the content view.
    const auto subviews = contentView()->subviews();
    for (const auto& view : subviews)
        if (view->tag() == kSwitchTag || view->tag() == kSpinnerTag) view->removeFromSuperview();
}

}  // namespace kvn
