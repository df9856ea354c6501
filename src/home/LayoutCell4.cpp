/*
 * Draws layout type 4 as one row of CollectionViewCell4 picture tiles under the default header.
 * calculateHeightLayoutCell and tileHeight both divide the screen width by 3 or 3.5 and then by
 * the section's cellScale. relayoutSubViews stores cellScale_ and coloumCount_, which itemSize and
 * tileHeight read. isUsableScale guards every one of these divisions.
 */
#include "home/LayoutCell4.h"

#include <cmath>

#include "platform/ui/Constraints.h"
#include "platform/ui/ImageView.h"

namespace kvn {

namespace {

constexpr uint32_t kLineColor = 0xEBEBEB;
constexpr double kMinimumScale = 0.01;

// Titled means the model exists and has a title that is present and not empty.
bool titled(const LayoutModel* model) { return model && model->title && !model->title->empty(); }

}  // namespace

void CollectionViewCell4::setup() {
    PictureItemCell::setup();
    rightLineView_ = ui::View::create();
    rightLineView_->setBackgroundColor(ui::Color::hex(kLineColor));
    imageView()->addSubview(rightLineView_);
    // The right hairline runs the picture's full height, 1 point in from its right edge.
    rightLineView_->constraints().top(0).bottom(0).right(1).width(0.5);
    topLineView_ = ui::View::create();
    topLineView_->setBackgroundColor(ui::Color::hex(kLineColor));
    imageView()->addSubview(topLineView_);
    // Left, right and top on the picture's, each moved by +0.5.
    topLineView_->constraints().left(0.5).right(-0.5).top(0.5).height(0.5);
}

// Rejects NaN, infinities, zero and any value below 0.01. Dividing by such values would give no
// sensible height.
bool LayoutCell4::isUsableScale(double cellScale) { return std::isfinite(cellScale) && cellScale >= kMinimumScale; }

double LayoutCell4::calculateHeightLayoutCell(const LayoutSection& section) {
    const LayoutModel* model = section.layoutModel.get();
    if (!model || !isUsableScale(model->cellScale)) return 0;
    // The grid starts at 45.5 under a titled header and at 10 without one.
    const double top = titled(model) ? 45.5 : 10;
    const std::size_t count = section.activityModels ? section.activityModels->size() : 0;
    // For example, a 375 screen with 3 items and cellScale 1.25 gives 10 + 375 / 3 / 1.25 = 110
    // without a title. With four or more items the divisor is 3.5, so 375 / 3.5 / 1.25 = 85.71 is
    // added instead.
    const double height = top + screenWidth() / (count < 4 ? 3 : 3.5) / model->cellScale;
    return setHeightForLayoutCell(height, &section, getLayoutMdodel(&section));
}

void LayoutCell4::setup() {
    CollectionLayoutCell::setup();
    setBackgroundColor(ui::Color::white());
    createHomeDefaultHeaderView();
    const double s = screenWidth();
    const auto view = makeCollectionView<CollectionViewCell4>(
        ui::Rect::make(0, 45.5, s, s * 0.25), makeFlowLayout(ui::ScrollDirection::Horizontal, 0, 0),
        "CollectionViewCell4", "CollectionViewCell4");
    view->setBackgroundColor(ui::Color::white());
    stillEdges(*view);
    contentView()->addSubview(view);
}

double LayoutCell4::tileHeight() const {
    // Gives 0 for an unusable scale, which collapses the grid.
    return isUsableScale(cellScale_) ? screenWidth() / coloumCount_ / cellScale_ : 0;
}

void LayoutCell4::relayoutSubViews(const LayoutSection& section) {
    setDataSource(section);
    const auto count = getCollectionViewCountType(storedLayoutType());
    // A section without a layout model stores 0, which tileHeight treats as unusable.
    cellScale_ = section.layoutModel ? section.layoutModel->cellScale : 0;
    // With 3.5 columns each tile is 2/7 of the screen wide, so half a tile lies past the right
    // edge.
    coloumCount_ = count < 4 ? 3 : 3.5;
    const auto& view = collectionView();
    view->setScrollEnabled(count >= 4);
    // Puts the grid at y 0, replacing the 45.5 used in setup, with tileHeight as its height.
    view->setFrame(ui::Rect::make(0, 0, screenWidth(), tileHeight()));
    updateHomeDefaultHeaderViewType(storedLayoutType());
    view->reloadData();
}

ui::Size LayoutCell4::itemSize(long long) const { return {screenWidth() / coloumCount_, tileHeight()}; }

void LayoutCell4::fillItem(ui::CollectionViewCell& cell, const std::shared_ptr<ActivityModel>& item, long long) {
    auto& tile = static_cast<CollectionViewCell4&>(cell);
    // The top hairline shows only when the layout model for the stored layout type has a title.
    tile.topLineView()->setHidden(!titled(getLayoutModelType(storedLayoutType()).get()));
    setPicture(*tile.imageView(), item);
}

}  // namespace kvn
