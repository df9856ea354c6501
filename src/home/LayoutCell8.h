#pragma once
// Layout type 8: under the gray band, a two-column grid of wide pictures.

#include "home/GridLayoutCell.h"

namespace kvn {

class CollectionViewCell8 : public PictureItemCell {
public:
    using PictureItemCell::PictureItemCell;

protected:
    void setup() override;
    std::optional<ui::Rect> pictureFrame() const override;
};

class LayoutCell8 : public TwoColumnGridCell {
public:
    using TwoColumnGridCell::TwoColumnGridCell;
    static double tileHeight();
    static double calculateHeightLayoutCell(const LayoutSection& section);

protected:
    void setup() override;
    double sectionHeight(const LayoutSection& section) const override { return calculateHeightLayoutCell(section); }
    ui::Size itemSize(long long index) const override;
};

}  // namespace kvn
