#pragma once
// Layout type 4: a row of picture tiles under the section header, three across the
// screen (three and a half, scrolling, with four items or more), each as high as
// its width divided by the section's aspect ratio. A ratio that is not finite or
// below 0.01 shows no row.

#include "home/CollectionLayoutCell.h"

namespace kvn {

class CollectionViewCell4 : public PictureItemCell {
public:
    using PictureItemCell::PictureItemCell;
    const std::shared_ptr<ui::View>& rightLineView() const { return rightLineView_; }
    const std::shared_ptr<ui::View>& topLineView() const { return topLineView_; }

protected:
    void setup() override;

private:
    std::shared_ptr<ui::View> rightLineView_;
    std::shared_ptr<ui::View> topLineView_;
};

class LayoutCell4 : public CollectionLayoutCell {
public:
    using CollectionLayoutCell::CollectionLayoutCell;

    // Whether an aspect ratio gives usable tiles.
    static bool isUsableScale(double cellScale);
    static double calculateHeightLayoutCell(const LayoutSection& section);

    void relayoutSubViews(const LayoutSection& section) override;

    double coloumCount() const { return coloumCount_; }
    double cellScale() const { return cellScale_; }

protected:
    void setup() override;
    ui::Size itemSize(long long index) const override;
    void fillItem(ui::CollectionViewCell& cell, const std::shared_ptr<ActivityModel>& item, long long index) override;

private:
    // The tile height (and the row's grid height): S / coloumCount / cellScale.
    double tileHeight() const;

    double coloumCount_ = 3;
    double cellScale_ = 1;
};

}  // namespace kvn
