/*
 * Builds layout type 14 on ColumnGridCell with two columns. Each CollectionViewCell14 tile shows a
 * picture with hairlines on its right and bottom edges. An item with discount text also gets a
 * colored triangle with the text turned across it. fill redoes the tag for every item, since a
 * reused tile may still carry another item's tag.
 */
#include "home/LayoutCell14.h"

#include "home/TrangleCustomView.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace kvn {

namespace {

constexpr uint32_t kLineColor = 0xEBEBEB;
constexpr double kTriangleWidth = 30;
constexpr double kTriangleHeight = 25;

std::shared_ptr<ui::View> hairline(const std::shared_ptr<ui::View>& superview) {
    auto line = ui::View::create();
    line->setBackgroundColor(ui::Color::hex(kLineColor));
    superview->addSubview(line);
    return line;
}

}  // namespace

void CollectionViewCell14::setup() {
    ui::CollectionViewCell::setup();
    imageView_ = ui::ImageView::create();
    contentView()->addSubview(imageView_);
    imageView_->constraints().top(0).centerX().widthEqualTo(nullptr).heightEqualTo(nullptr);
    // The hairlines are children of the picture, so they follow its edges.
    rightLineView_ = hairline(imageView_);
    rightLineView_->constraints().top(0).bottom(0).right(0).width(0.5);
    bottomLineView_ = hairline(imageView_);
    bottomLineView_->constraints().left(0).right(0).bottom(0).height(0.5);

    // A first triangle exists so that fill always has one to remove; it sits on the tile itself,
    // not the content view.
    colorBgView_ = TrangleCustomView::create(ui::Rect::make(0, 0, kTriangleWidth, kTriangleHeight));
    addSubview(colorBgView_);
    // The tag's text sits on the tile itself, above the content view.
    colorLbl_ = ui::Label::create(ui::Rect::make(-20, 5, 60, 10));
    colorLbl_->setTextAlignment(ui::TextAlignment::Center);
    colorLbl_->setTextColor(ui::Color::white());
    colorLbl_->setFont(ui::Font::system(8));
    colorLbl_->setTransformAngle(kLeftAngle);
    addSubview(colorLbl_);
}

void CollectionViewCell14::fill(const std::shared_ptr<ActivityModel>& item, double tileWidth) {
    // The previous triangle is dropped every time, and a new one is made only when there is a tag.
    // This way a reused tile never keeps an old tag's color or side.
    colorBgView_->removeFromSuperview();
    if (item && item->discountInfo && !item->discountInfo->empty()) {
        colorLbl_->setHidden(false);
        colorLbl_->setText(*item->discountInfo);
        colorBgView_ = TrangleCustomView::create();
        colorBgView_->setColorString(item->discountBgColor);
        // Position 0 puts the tag in the top-left corner; any other value puts it top-right.
        const bool left = item->discountInfoPosition == 0;
        colorBgView_->setIsLeft(left);
        contentView()->addSubview(colorBgView_);
        // The tile width less its hairline, in single precision.
        const double w = static_cast<float>(tileWidth - 0.5);
        // For a 187.5-wide tile, w is 187, so a right-hand triangle starts at x 157 and the text
        // centers at x 177.
        colorBgView_->setFrame(left ? ui::Rect::make(0, 0, kTriangleWidth, kTriangleHeight)
                                    : ui::Rect::make(w - kTriangleWidth, 0, kTriangleWidth, kTriangleHeight));
        colorLbl_->setCenter(left ? ui::Point{10, 10} : ui::Point{w - 10, 10});
        colorLbl_->setTransformAngle(left ? kLeftAngle : kRightAngle);
    } else {
        // The label lives on the tile across reuse, so it has to be hidden explicitly when there
        // is no tag.
        colorLbl_->setHidden(true);
        colorBgView_->setHidden(true);
    }
    CollectionLayoutCell::setPicture(*imageView_, item);
}

void LayoutCell14::setup() {
    ColumnGridCell::setup();
    // The column count is set to two before makeGrid builds the grid.
    coloumCount_ = 2;
    makeGrid<CollectionViewCell14>("CollectionViewCell14");
}

void LayoutCell14::fillItem(ui::CollectionViewCell& cell, const std::shared_ptr<ActivityModel>& item, long long) {
    // The column's tile width is passed on so a right-hand tag follows the column width.
    static_cast<CollectionViewCell14&>(cell).fill(item, tileWidth());
}

}  // namespace kvn
