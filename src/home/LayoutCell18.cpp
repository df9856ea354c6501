/*
 * Draws layout type 18 as a column grid of CollectionViewCell18 tiles. LayoutCell18::setup sets
 * three columns and builds a grid that does not scroll. For each tile, fillItem reads the item
 * count and colNum from the stored section and passes them to CollectionViewCell18::fill. fill
 * shows the picture and title, toggles the discount bubble, and asks showsBottomLine whether the
 * tile keeps its bottom hairline.
 */
#include "home/LayoutCell18.h"

#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "shell/CustomView.h"

namespace kvn {

namespace {

constexpr uint32_t kLineColor = 0xEBEBEB;
constexpr double kIcon = 24;
constexpr double kTitleGap = 10;

}  // namespace

void CollectionViewCell18::setup() {
    ui::CollectionViewCell::setup();
    const auto& content = contentView();
    // centerView_ holds the icon and the title, so the two can be centred together inside the
    // tile.
    centerView_ = ui::View::create();
    content->addSubview(centerView_);
    imageView_ = ui::ImageView::create();
    centerView_->addSubview(imageView_);
    imageView_->constraints().top(0).centerX().size({kIcon, kIcon});
    titleLabel_ = CustomView::creatLabForColor(ui::Color::rgba(0.2, 0.2, 0.2), 14, ui::TextAlignment::Center,
                                               centerView_);
    titleLabel_->constraints().below(imageView_, kTitleGap).left(0).right(0);
    // The icon and the title, centred as a pair; the title 8 inside the tile's edges.
    const double titleHeight = titleLabel_->font().size * 1.2;
    centerView_->constraints().center().left(8).right(8).height(kIcon + kTitleGap + titleHeight);
    titleLabel_->constraints().height(titleHeight);

    rightLineView_ = ui::View::create();
    rightLineView_->setBackgroundColor(ui::Color::hex(kLineColor));
    content->addSubview(rightLineView_);
    rightLineView_->constraints().top(0).bottom(0).right(0).width(0.5);
    bottomLineView_ = ui::View::create();
    bottomLineView_->setBackgroundColor(ui::Color::hex(kLineColor));
    content->addSubview(bottomLineView_);
    bottomLineView_->constraints().left(0).right(0).bottom(0).height(0.5);

    scriptImgView_ = ui::ImageView::create();
    scriptImgView_->setImage(ui::Image::named("tsv_ic_bubble.png"));
    centerView_->addSubview(scriptImgView_);
    // The bubble's left edge meets the icon's right edge and its bottom meets the icon's top,
    // which puts it off the icon's upper right corner.
    scriptImgView_->constraints()
        .size({32, 19})
        .equal(ui::LayoutAttribute::Left, imageView_, ui::LayoutAttribute::Right)
        .equal(ui::LayoutAttribute::Bottom, imageView_, ui::LayoutAttribute::Top);
    scriptLabel_ = CustomView::creatLabForColor(ui::Color::white(), 10, ui::TextAlignment::Center, scriptImgView_);
    // The text is lifted 2 points above the bubble's centre and is 28 wide inside the 32-wide
    // bubble.
    scriptLabel_->constraints().centerX().centerY(-2).width(28);
}

void CollectionViewCell18::fill(const std::shared_ptr<ActivityModel>& item, long long row, long long filledCount,
                                long long columns) {
    // The bubble shows only when discountInfo exists and is not empty. Otherwise it is hidden and
    // its label keeps its earlier text unseen.
    const bool tagged = item && item->discountInfo && !item->discountInfo->empty();
    scriptImgView_->setHidden(!tagged);
    if (tagged) scriptLabel_->setText(*item->discountInfo);
    bottomLineView_->setHidden(!LayoutCell18::showsBottomLine(row, filledCount, columns));
    CollectionLayoutCell::setPicture(*imageView_, item);
    // A null item, or an item without a title, clears the title label.
    titleLabel_->setText(item ? item->title.value_or("") : "");
}

bool LayoutCell18::showsBottomLine(long long row, long long filledCount, long long columns) {
    // Zero or negative columns keep the hairline, and this also avoids dividing by zero below.
    if (columns <= 0) return true;
    // The right side uses whole-number division. For 6 tiles in 3 columns it is 6/3 − 1 = 1: row 2
    // gives 3/3 = 1.0 and keeps its line, while row 3 gives 1.33 and loses it, as do rows 4 and 5.
    // For 7 tiles the bound is 7/3 − 1 = 1, so tiles 3 to 6 lose the line.
    return !(static_cast<double>(row + 1) / static_cast<double>(columns) > static_cast<double>(filledCount / columns - 1));
}

void LayoutCell18::setup() {
    ColumnGridCell::setup();
    // Sets three columns before the grid is built.
    coloumCount_ = 3;
    makeGrid<CollectionViewCell18>("CollectionViewCell18")->setScrollEnabled(false);
}

void LayoutCell18::fillItem(ui::CollectionViewCell& cell, const std::shared_ptr<ActivityModel>& item,
                            long long index) {
    const auto& section = dataSource();
    // filled is the section's item count, or 0 without a section or item list.
    const long long filled = section && section->activityModels ? static_cast<long long>(section->activityModels->size()) : 0;
    // The column count comes from the section's colNum, not from coloumCount_. It is 0 without a
    // layout model, and showsBottomLine then keeps every hairline.
    const long long columns = section && section->layoutModel ? section->layoutModel->colNum : 0;
    static_cast<CollectionViewCell18&>(cell).fill(item, index, filled, columns);
}

}  // namespace kvn
