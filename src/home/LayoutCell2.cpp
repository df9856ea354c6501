/*
 * Draws layout types 2 and 7 as a horizontal strip of CollectionViewCell2 tiles, with a picture on
 * top and a title below. setup builds the collection view and two arrow images. relayoutSubViews
 * sizes the cell and the strip from the stored section, decides whether the strip scrolls, and
 * reloads it. scrollViewDidScroll then shows or hides the arrows as the offset changes. itemSize
 * and fillItem supply each tile's width and content.
 */
#include "home/LayoutCell2.h"

#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "shell/CustomView.h"

namespace kvn {

void CollectionViewCell2::setup() {
    ui::CollectionViewCell::setup();
    setBackgroundColor(ui::Color::white());
    imageView_ = ui::ImageView::create();
    contentView()->addSubview(imageView_);
    // The picture is 47 points square and 13 from the tile's top. The title sits 8 below it.
    imageView_->constraints().top(13).centerX().size({47, 47});
    titleLabel_ = CustomView::creatLabForColor(ui::Color::hex(0x666666), 11, ui::TextAlignment::Center, contentView());
    titleLabel_->constraints().centerX().below(imageView_, 8);
}

double LayoutCell2::calculateHeightLayoutCell(const LayoutSection& section) {
    // An empty or missing item list gives 0 without asking setHeightForLayoutCell.
    if (!section.activityModels || section.activityModels->empty()) return 0;
    return setHeightForLayoutCell(kHeight, &section, getLayoutMdodel(&section));
}

void LayoutCell2::setup() {
    CollectionLayoutCell::setup();
    const double s = screenWidth();
    const auto view = makeCollectionView<CollectionViewCell2>(
        ui::Rect::make(0, 0, s, kHeight), makeFlowLayout(ui::ScrollDirection::Horizontal, 10, 0),
        "CollectionViewCell2", "CollectionViewCell2");
    view->setBackgroundColor(ui::Color::white());
    stillEdges(*view);
    contentView()->addSubview(view);

    leftScrollImgeV_ = ui::ImageView::create(ui::Image::named("common_ic_indicator_left"));
    contentView()->addSubview(leftScrollImgeV_);
    leftScrollImgeV_->constraints().left(0).centerY().size({16, 16});
    rightScrollImgeV_ = ui::ImageView::create(ui::Image::named("common_ic_indicator_right"));
    contentView()->addSubview(rightScrollImgeV_);
    rightScrollImgeV_->constraints().right(0).centerY().size({16, 16});
}

void LayoutCell2::relayoutSubViews(const LayoutSection& section) {
    // The data source is stored before the height is worked out, because the height is read back
    // from dataSource().
    layoutIfNeeded();
    setDataSource(section);
    // An empty section gives 0 here, which collapses both the cell and the strip.
    const double height = calculateHeightLayoutCell(*dataSource());
    const double s = screenWidth();
    setFrame(ui::Rect::make(0, 0, s, height));
    const auto& view = collectionView();
    view->setFrame(ui::Rect::make(0, 0, s, height));
    // Scrolling turns on only for more than four items, the point where itemSize gives each tile
    // only a quarter of the width.
    const bool scrolls = getCollectionViewCountType(storedLayoutType()) > 4;
    view->setScrollEnabled(scrolls);
    // The left arrow always starts hidden. scrollViewDidScroll shows it once the offset passes 23.
    leftScrollImgeV_->setHidden(true);
    rightScrollImgeV_->setHidden(!scrolls);
    view->reloadData();
}

void LayoutCell2::scrollViewDidScroll(ui::ScrollView& view) {
    const double x = view.contentOffset().x;
    // For example, an offset of 30 (more than 23) shows the left arrow.
    leftScrollImgeV_->setHidden(!(x > kArrowMargin));
    // The right arrow stays while at least 23 points of content lie past the screen. Content 470
    // wide on a 375 screen keeps it for offsets up to 72, since 470 ≥ 72 + 375 + 23.
    rightScrollImgeV_->setHidden(!(view.contentSize().width >= x + screenWidth() + kArrowMargin));
}

ui::Size LayoutCell2::itemSize(long long) const {
    const auto count = getCollectionViewCountType(storedLayoutType());
    const double s = screenWidth();
    // Up to three items share the width equally: three items on a 375 screen are 125 wide each.
    // Four or more items are 93.75 wide each.
    return {count < 4 ? s / static_cast<double>(count) : s / 4, kHeight};
}

void LayoutCell2::fillItem(ui::CollectionViewCell& cell, const std::shared_ptr<ActivityModel>& item, long long) {
    auto& tile = static_cast<CollectionViewCell2&>(cell);
    setPicture(*tile.imageView(), item);
    // A null item, or an item without a title, clears the label.
    tile.titleLabel()->setText(item ? item->title.value_or("") : "");
}

}  // namespace kvn
